/*
 * Asks for a new password twice and, unless the dialog opens for a reset or an account without a
 * password, for the old one first. The dialog has two phases, told apart by whether the repeat
 * field is enabled: while it is disabled, Enter and OK check the old password through the caller's
 * callback; afterwards they compare the two new entries. It closes with success only through
 * ConfirmNow, after which the caller fetches the result with GetNewPassword.
 */
#include "usersgui/ChgPwdDialog.h"

#include "core/GuiParameters.h"
#include "core/Language.h"
#include "coregui/WindowPlacement.h"
#include "coregui/myTextCtrl.h"

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ChgPwdDialog::ChgPwdDialog(wxWindow* parent, PasswordCheck checkOld, bool currentEmpty, bool allowEmpty, bool reset,
                           wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Change Password"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP, id),
      checkOld_(std::move(checkOld)), allowEmpty_(allowEmpty)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    // Adds one label and password field to the two-column grid. Only the old password's row hands
    // its label back, because that row may have to be hidden later.
    const auto row = [&](const wxString& label, const char* labelName, const char* fieldName, wxStaticText** labelOut) {
        auto* text = new wxStaticText(panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, labelName);
        grid->Add(text, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        // wxTE_PROCESS_ENTER is what makes the field send wxEVT_TEXT_ENTER; the Enter handlers
        // bound below depend on it.
        auto* field = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator, fieldName);
        grid->Add(field, 1, wxALL | wxEXPAND, 5);
        if (labelOut) *labelOut = text;
        return field;
    };
    old_ = row(_("old password"), "ID_STATICTEXT1", "ID_TEXTCTRL1", &oldLabel_);
    new_ = row(_("new password"), "ID_STATICTEXT2", "ID_TEXTCTRL2", nullptr);
    repeat_ = row(_("repeat password"), "ID_STATICTEXT3", "ID_TEXTCTRL3", nullptr);
    panel->SetSizer(grid);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    // Handles OK here and does not skip the event, so the default handler cannot close the dialog
    // before the entries are checked.
    Bind(wxEVT_BUTTON, &ChgPwdDialog::OnOk, this, wxID_OK);

    old_->Bind(wxEVT_TEXT_ENTER, &ChgPwdDialog::OnOldEnter, this);
    new_->Bind(wxEVT_TEXT_ENTER, &ChgPwdDialog::OnNewEnter, this);
    repeat_->Bind(wxEVT_TEXT_ENTER, &ChgPwdDialog::OnRepeatEnter, this);

    if (reset) {
        SetTitle(_("Reset Password"));
        AskNewPassword(true);
    } else if (currentEmpty) {
        AskNewPassword(true);
    } else {
        // Locks the new entries until OnOldEnter accepts the old password; the disabled repeat
        // field also tells OnOk which phase it is in.
        new_->Disable();
        repeat_->Disable();
    }
    FinishLayout(top);
    RememberPlacement(UserPasswordSizeId);
    LoadWindowPos(this, UserPasswordSizeId);
    (old_->IsShown() && old_->IsEnabled() ? old_ : new_)->SetFocus();
}

void ChgPwdDialog::AskNewPassword(bool hideOld)
{
    if (hideOld) {
        oldLabel_->Hide();
        old_->Hide();
    }
    new_->Enable();
    repeat_->Enable();
    new_->SetFocus();
}

// Reads the field as it stands, so the value is the agreed password only after the dialog was
// confirmed.
wxString ChgPwdDialog::GetNewPassword() const
{
    return new_->GetValue();
}

void ChgPwdDialog::OnOldEnter(wxCommandEvent&)
{
    // An empty callback counts as a wrong password, so the new fields stay locked. The callback
    // receives the typed text as UTF-8.
    if (checkOld_ && checkOld_(old_->GetValue().utf8_string())) {
        AskNewPassword(false);
        return;
    }
    wxMessageBox(_("The entered password is wrong."), wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
    old_->Clear();
}

void ChgPwdDialog::OnOk(wxCommandEvent& event)
{
    if (repeat_->IsEnabled())
        OnRepeatEnter(event);
    else
        OnOldEnter(event);
}

void ChgPwdDialog::OnNewEnter(wxCommandEvent&)
{
    repeat_->SetFocus();
}

void ChgPwdDialog::OnRepeatEnter(wxCommandEvent&)
{
    if (!repeat_->IsEnabled()) return;
    // Tested before the comparison, since two empty fields are equal and would otherwise be
    // confirmed. With allowEmpty_ set, that is how an empty password gets through.
    if (!allowEmpty_ && new_->IsEmpty()) {
        wxMessageBox(_("The passwort must not be empty."), wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
    } else if (repeat_->GetValue() == new_->GetValue()) {
        ConfirmNow();
        return;
    } else {
        // The mark in "don´t" is the acute accent, in the catalog's key too.
        wxMessageBox(wxString::FromUTF8(Translate("The new passwort don\u00b4t match.")), wxMessageBoxCaptionStr,
                     wxOK | wxCENTRE, this);
    }
    // Reached after either refusal: both new entries must be typed again, while the old password
    // stays accepted.
    new_->Clear();
    repeat_->Clear();
    new_->SetFocus();
}
