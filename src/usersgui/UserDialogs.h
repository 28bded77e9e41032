#pragma once

// The dialogs of the user accounts offered to the user management: the login, the rename,
// the password (always in reset mode) and the user dialog, each made for one question
// with the main window as parent and destroyed afterwards. Around each the main window's
// input devices are paused (the hook given), so that no hotkey or pendant acts while it
// stands. GUI thread only.

#include "users/UserPrompts.h"

#include <functional>

class wxWindow;

class UserDialogs : public UserPrompts {
public:
    // `modalSection(true)` before a dialog, `modalSection(false)` after it; may be empty.
    UserDialogs(wxWindow* parent, std::function<void(bool entering)> modalSection = {});

    bool AskLogin(const std::vector<LoginChoice>& choices, int selected, int& key, std::string& password) override;
    bool AskUserName(const std::string& current, std::string& name) override;
    bool AskNewPassword(bool allowEmpty, std::string& password) override;
    bool RunUserDialog(UserManagement& users) override;

private:
    // Runs the dialog between the two calls of the modal section.
    int Show(wxWindow& dialog);

    wxWindow* parent_;
    std::function<void(bool)> modalSection_;
};
