/*
 * Lays out a name choice, a password field and a Login button, and carries the caller's key for
 * each name through the choice control. The caller adds the names and selects one before the modal
 * run, then reads key and password together with GetLogin. Choosing a name only moves the focus on
 * to the password.
 */
#include "usersgui/LoginDialog.h"

#include "core/GuiParameters.h"
#include "coregui/WindowPlacement.h"
#include "coregui/myTextCtrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

LoginDialog::LoginDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Login"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    // Cells fill row by row: label, choice, spacer, then label, password, button. The spacer holds
    // the third cell of the first row; without it the Password label would move up there.
    auto* grid = new wxFlexGridSizer(2, 3, 0, 0);
    grid->AddGrowableCol(1);
    const int border = wxALL | wxEXPAND;
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Username"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"), 0,
              wxALL | wxALIGN_CENTER_VERTICAL, 5);
    users_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                          "ID_CHOICE1");
    grid->Add(users_, 1, border, 5);
    grid->Add(panel->ConvertDialogToPixels(wxSize(60, 4)).GetWidth(), panel->ConvertDialogToPixels(wxSize(60, 4)).GetHeight(), 0,
              wxALL, 5);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Password"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2"), 0,
              wxALL | wxALIGN_CENTER_VERTICAL, 5);
    password_ = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL2");
    grid->Add(password_, 1, border, 5);
    auto* login = new wxButton(panel, wxID_OK, _("Login"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "ID_BUTTON1");
    grid->Add(login, 1, border, 5);
    panel->SetSizer(grid);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);

    users_->Bind(wxEVT_CHOICE, &LoginDialog::OnUserChosen, this);
    password_->Bind(wxEVT_TEXT_ENTER, &LoginDialog::OnPasswordEnter, this);
    // Centred, unless the operator left it elsewhere last time.
    FinishLayout(top);
    RememberPlacement(UserLoginSizeId);
    LoadWindowPos(this, UserLoginSizeId);
    password_->SetFocus();
}

int LoginDialog::AddUser(const wxString& name, std::intptr_t key)
{
    // The key itself is stored in the pointer value. It points at nothing, so it must not be
    // dereferenced, and there is nothing to free.
    return users_->Append(name, reinterpret_cast<void*>(key));
}

void LoginDialog::SelectUser(int index)
{
    users_->SetSelection(index);
}

void LoginDialog::GetLogin(std::intptr_t& key, wxString& password) const
{
    const int chosen = users_->GetSelection();
    // The selection decides whether there is a key, not the stored pointer: key 0 is stored as a
    // null pointer and is still valid.
    key = chosen == wxNOT_FOUND ? -1 : reinterpret_cast<std::intptr_t>(users_->GetClientData(static_cast<unsigned>(chosen)));
    password = password_->GetValue();
}

void LoginDialog::OnUserChosen(wxCommandEvent&)
{
    password_->SetFocus();
}

void LoginDialog::OnPasswordEnter(wxCommandEvent&)
{
    ConfirmNow();
}
