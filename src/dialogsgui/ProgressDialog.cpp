/*
 * Builds the progress window and turns each reported position into a gauge value, a remaining time
 * and an answer whether to go on. A press of the button is handled during the yield in Update,
 * where OnAbort sets a flag that Update then returns to the owner. The parent is disabled in Show
 * and enabled again in the destructor, so hiding the window does not give the parent back.
 */
#include "dialogsgui/ProgressDialog.h"

#include "core/Language.h"
#include "core/WxString.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

constexpr int kInitialRange = 100;
constexpr int kGaugeWidthDialogUnits = 200;
constexpr int kBorder = 5;

wxString RemainingTimeText(int64_t milliseconds)
{
    return ToWxString(FormatTimeSpan(Translate("Remaining time: %H:%M:%S"), milliseconds));
}

} // namespace

ProgressDialog::ProgressDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&,
                               ProgressEstimate::Clock clock)
    : DialogBase(parent, ToWxString(Translate("Open file")), wxDEFAULT_DIALOG_STYLE, id), parent_(parent),
      estimate_(std::move(clock))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    message_ = new wxStaticText(panel, wxID_ANY, ToWxString(Translate("Building toolpath...")));
    column->Add(message_, 0, wxALL | wxEXPAND, kBorder);
    gauge_ = new wxGauge(panel, wxID_ANY, kInitialRange, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    gauge_->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(kGaugeWidthDialogUnits, 0)).x, -1));
    column->Add(gauge_, 0, wxALL | wxEXPAND, kBorder);
    remaining_ = new wxStaticText(panel, wxID_ANY, RemainingTimeText(0));
    column->Add(remaining_, 0, wxALL | wxEXPAND, kBorder);
    panel->SetSizer(column);
    top->Add(panel, 1, wxEXPAND);
    // The cancel id makes Esc and the close box press it; it aborts instead of closing.
    auto* abort = new wxButton(this, wxID_CANCEL, ToWxString(Translate("Abort")));
    abort->Bind(wxEVT_BUTTON, &ProgressDialog::OnAbort, this);
    top->Add(abort, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, kBorder);
    FinishLayout(top, Placement::OnParent);
}

ProgressDialog::~ProgressDialog()
{
    if (parent_ && !keepParentEnabled_) parent_->Enable(true);
}

bool ProgressDialog::Show(bool show)
{
    if (parent_ && !keepParentEnabled_) parent_->Enable(false);
    return DialogBase::Show(show);
}

void ProgressDialog::SetText(const wxString& text)
{
    message_->SetLabel(text);
}

wxString ProgressDialog::GetText() const
{
    return message_->GetLabel();
}

wxString ProgressDialog::GetRemainingTimeText() const
{
    return remaining_->GetLabel();
}

void ProgressDialog::SetRange(int total)
{
    estimate_.SetRange(total);
    // The gauge gets at least 1, so a total of 0 or less still gives it a usable range; the
    // estimate takes the total as given.
    gauge_->SetRange(std::max(total, 1));
}

bool ProgressDialog::Update(int position)
{
    int64_t remainingMs = 0;
    if (estimate_.Update(position, remainingMs)) remaining_->SetLabel(RemainingTimeText(remainingMs));
    // With a range of 100, position 120 shows as 100 and -5 as 0; the estimate has taken the
    // position unclamped.
    gauge_->SetValue(std::clamp(position, 0, gauge_->GetRange()));
    // Only if not inside a yield already: a nested yield would process nothing.
    wxTheApp->Yield(true);
    // Read after the yield, so an abort pressed during it is reported by this same call. The flag
    // is not cleared, so later calls report it too.
    return !aborted_;
}

void ProgressDialog::OnAbort(wxCommandEvent&)
{
    // The event is not skipped, so the default handling of the cancel id, which would close the
    // dialog, does not run.
    aborted_ = true;
}
