#include "dialogsgui/AskMsgDialog.h"

#include "coregui/NumberValidator.h"

#include <wx/artprov.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/windowid.h>

#include <array>

namespace {

constexpr int kHeadingPoints = 14;
constexpr int kBorder = 5;

// Every id is held by a reference: where the toolkit manages its pool of ids, the ids of
// fields a dialog did not use go back to it when the table is filled again, instead of
// running the pool dry over a long run that asks many questions.
std::array<wxWindowIDRef, AskMsgDialog::MaxFields> FieldIds;

} // namespace

wxWindowID GetAskFieldId(int n)
{
    if (n < 0 || n >= AskMsgDialog::MaxFields) return wxID_NONE;
    return FieldIds[static_cast<size_t>(n)];
}

AskMsgDialog::AskMsgDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, wxString(), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, id)
{
    topSizer_ = new wxBoxSizer(wxVERTICAL);
    panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    rowSizer_ = new wxBoxSizer(wxHORIZONTAL);
    picture_ = new wxStaticBitmap(panel_, wxID_ANY, wxArtProvider::GetBitmap(wxART_HELP, wxART_OTHER));
    rowSizer_->Add(picture_, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);

    textColumn_ = new wxBoxSizer(wxVERTICAL);
    heading_ = new wxStaticText(panel_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    heading_->SetFont(wxFont(kHeadingPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    textColumn_->Add(heading_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, kBorder);
    message_ = new wxStaticText(panel_, wxID_ANY, wxString());
    textColumn_->Add(message_, 1, wxALL | wxEXPAND, kBorder);
    fieldGrid_ = new wxFlexGridSizer(0, 2, 0, 0);
    fieldGrid_->AddGrowableCol(1);
    textColumn_->Add(fieldGrid_, 0, wxALL | wxEXPAND, kBorder);
    rowSizer_->Add(textColumn_, 1, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    panel_->SetSizer(rowSizer_);
    rowSizer_->Fit(panel_);
    rowSizer_->SetSizeHints(panel_);

    topSizer_->Add(panel_, 1, wxEXPAND);
    topSizer_->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, kBorder);

    for (wxWindowIDRef& fieldId : FieldIds) fieldId = NewControlId();
    lastField_ = 0;
    FinishLayout(topSizer_, Placement::OnScreen);
}

void AskMsgDialog::BindEnterKey(int n, bool isLast)
{
    const wxWindowID fieldId = GetAskFieldId(n);
    if (fieldId == wxID_NONE) return;
    Bind(wxEVT_TEXT_ENTER, &AskMsgDialog::OnFieldEnter, this, fieldId);
    if (isLast) lastField_ = n;
}

void AskMsgDialog::OnFieldEnter(wxCommandEvent& event)
{
    int index = -1;
    for (int i = 0; i < MaxFields && index < 0; ++i)
        if (GetAskFieldId(i) == event.GetId()) index = i;
    if (index < 0) return;
    if (index >= lastField_) {
        // As OK: a value beyond a field's range is named and the dialog stays; then the
        // field is tidied as when the focus leaves it for the OK button.
        if (!Validate()) return;
        if (auto* field = wxDynamicCast(event.GetEventObject(), wxWindow)) TidyFieldText(field);
        ConfirmNow();
        return;
    }
    if (wxWindow* next = panel_->FindWindow(GetAskFieldId(index + 1))) next->SetFocus();
}

void AskMsgDialog::FitToFields()
{
    if (!fieldGrid_->IsEmpty()) fieldGrid_->SetSizeHints(panel_);
    textColumn_->SetSizeHints(panel_);
    rowSizer_->SetSizeHints(panel_);
    topSizer_->SetSizeHints(this);
    Layout();
    CentreOnScreen();
}
