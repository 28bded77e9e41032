/*
 * Passes typed lines and stop requests on to two callbacks and keeps the entered lines for recall.
 * Enter stores the line in history_, clears the field, enables the stop button and then calls
 * run_; the button calls stopCallback_. Nothing here notices the end of a run, so the owner has to
 * switch the input and the stop button back through EnableInput and EnableStopButton.
 */
#include "runctlgui/MdiDialog.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "coregui/myTextCtrl.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>

namespace {

constexpr int MaxWidth = 600;
// Room above and below the field and the button beyond the window's frame.
constexpr int ExtraHeight = 20;
constexpr int FieldMinWidthDialogUnits = 150;

} // namespace

MdiDialog::MdiDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : DialogBase(parent, "Corvanto2 MDI", wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP, id)
{
    SetTitle(wxString::Format(_("%s MDI"), ProgramName));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER and OnTextEnter would
    // not run.
    field_ = new myTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                            wxDefaultValidator, "ID_TEXTCTRL1");
    field_->SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    field_->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(FieldMinWidthDialogUnits, 0)).x, -1));
    sizer->Add(field_, 0, wxALL | wxEXPAND, 5);
    stop_ = new wxButton(this, wxID_ANY, _("Stop MDI Command"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                         wxDefaultValidator, "ID_BUTTON1");
    stop_->Disable();
    sizer->Add(stop_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    field_->Bind(wxEVT_TEXT_ENTER, &MdiDialog::OnTextEnter, this);
    field_->Bind(wxEVT_KEY_DOWN, &MdiDialog::OnKeyDown, this);
    stop_->Bind(wxEVT_BUTTON, &MdiDialog::OnStopButton, this);

    RememberPlacement(MdiWindowSizeId);
    FinishLayout(sizer);

    // The height is fixed; the width ranges from the fitted one to MaxWidth.
    const wxSize fitted = GetMinSize();
    // Size hints count the whole window, so title bar and borders are added to the content. With a
    // field of 30, a button of 28 and a frame of 35 the sum is 30 + 28 + 35 + 20 = 113, used
    // unless the fitted height is larger.
    const int frame = GetSize().y - GetClientSize().y;
    const int height = std::max(fitted.y, field_->GetSize().y + stop_->GetSize().y + frame + ExtraHeight);
    // Never below the fitted width, since std::clamp needs its lower bound not to exceed the upper
    // one.
    const int maxWidth = std::max(fitted.x, MaxWidth);
    SetSizeHints(fitted.x, height, maxWidth, height);
    const wxSize wanted = size == wxDefaultSize ? GetSize() : size;
    SetSize(std::clamp(wanted.x, fitted.x, maxWidth), height);
    if (pos != wxDefaultPosition) Move(pos);
}

void MdiDialog::SetCallbacks(RunCallback run, StopCallback stop)
{
    run_ = std::move(run);
    stopCallback_ = std::move(stop);
}

void MdiDialog::EnableInput(bool enable)
{
    // Tested before Enable, because a disabled field loses the focus.
    if (!enable && field_->HasFocus()) refocus_ = true;
    field_->Enable(enable);
    if (enable && refocus_) field_->SetFocus();
}

void MdiDialog::EnableStopButton(bool enable) { stop_->Enable(enable); }

void MdiDialog::ShowAndFocus()
{
    Show();
    Raise();
    field_->SetFocus();
}

void MdiDialog::OnTextEnter(wxCommandEvent&)
{
    const std::string line = MdiUpperCase(field_->GetValue().utf8_string());
    LogMessage(LogUserMessage, "UserAction: MDI line entered: %s", line.c_str());
    history_.Add(line);
    field_->ChangeValue(wxString());
    // Enabled before run_ is called, so a callback that disables the button again has the last
    // word.
    stop_->Enable();
    if (run_) run_(line);
}

// Keys handled here are not skipped, so the text control does not act on them too; all others must
// be skipped or typing would stop working.
void MdiDialog::OnKeyDown(wxKeyEvent& event)
{
    std::string text;
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE: Hide(); break;
    case WXK_UP:
        if (history_.Older(text)) {
            field_->ChangeValue(wxString::FromUTF8(text));
            field_->SetInsertionPointEnd();
        }
        break;
    case WXK_DOWN:
        // The result is not tested: if Newer leaves text empty, the field is cleared, whereas a
        // failed Older leaves the field as it is.
        history_.Newer(text);
        field_->ChangeValue(wxString::FromUTF8(text));
        field_->SetInsertionPointEnd();
        break;
    default: event.Skip(); break;
    }
}

void MdiDialog::OnStopButton(wxCommandEvent&)
{
    if (stopCallback_) stopCallback_();
}
