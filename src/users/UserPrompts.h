#pragma once

// The questions the user management puts to the operator through dialogs: the login, a
// new user name, a new password, and the user management dialog itself. The main window
// installs the dialogs (UserManagement::SetPrompts); the engine knows no windows, and its
// tests answer with a script. Message boxes and yes/no questions go through the
// operator's message and question boxes (core/OperatorMessage.h).
//
// Called on the GUI thread, each call modal: it returns when the operator has answered.

#include <string>
#include <vector>

class UserManagement;

class UserPrompts {
public:
    struct LoginChoice {
        std::string name;
        int key = 0; // handed back for the chosen entry
    };

    virtual ~UserPrompts() = default;

    // The login dialog with these names, the entry `selected` chosen at first. True on
    // Login (or Enter), with the chosen entry's key and the password as typed.
    virtual bool AskLogin(const std::vector<LoginChoice>& choices, int selected, int& key, std::string& password) = 0;
    // The rename dialog with the current name; true on OK with the new name as typed.
    virtual bool AskUserName(const std::string& current, std::string& name) = 0;
    // The password dialog in reset mode (new password and its repetition); true when both
    // agree, with the new password. An empty one only where `allowEmpty` is set.
    virtual bool AskNewPassword(bool allowEmpty, std::string& password) = 0;
    // The user management dialog on the users' current state; true when it ends with Save.
    virtual bool RunUserDialog(UserManagement& users) = 0;
};
