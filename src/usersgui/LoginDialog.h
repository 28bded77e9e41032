#pragma once

// The login dialog: a choice of user names and a password field. The user management fills
// the names, each with a key of its own (its position in the user list), selects the first
// choice, shows the dialog and reads the chosen key and the password as typed; every rule
// about accounts (the attempts, the lock-out, the check of the password) is its own.
// Enter in the password field and "Login" end the dialog with OK, the close box and Esc
// with Cancel. GUI thread only.

#include "coregui/DialogBase.h"

#include <cstdint>

class wxChoice;
class wxTextCtrl;

class LoginDialog : public DialogBase {
public:
    LoginDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Appends a name with its key; returns the index of the new entry.
    int AddUser(const wxString& name, std::intptr_t key);
    // Chooses the entry of that index.
    void SelectUser(int index);
    // The key of the chosen entry (-1 when none is) and the password field's text.
    void GetLogin(std::intptr_t& key, wxString& password) const;

    wxChoice* GetUserChoice() const { return users_; }
    wxTextCtrl* GetPasswordField() const { return password_; }

private:
    void OnUserChosen(wxCommandEvent& event);
    void OnPasswordEnter(wxCommandEvent& event);

    wxChoice* users_ = nullptr;
    wxTextCtrl* password_ = nullptr;
};
