/*
 * Each question builds its dialog on the stack, runs it through Show and reads the answer back
 * only after wxID_OK, so on any other ending the caller's output arguments keep their values.
 * Names and passwords are UTF-8 in std::string on the caller's side and wxString inside the
 * dialogs.
 */
#include "usersgui/UserDialogs.h"

#include "usersgui/ChgPwdDialog.h"
#include "usersgui/ChgUsrnameDialog.h"
#include "usersgui/LoginDialog.h"
#include "usersgui/UserDialog.h"

UserDialogs::UserDialogs(wxWindow* parent, std::function<void(bool)> modalSection)
    : parent_(parent), modalSection_(std::move(modalSection))
{
}

int UserDialogs::Show(wxWindow& window)
{
    // The cast is unchecked: `window` must really be a wxDialog.
    auto& dialog = static_cast<wxDialog&>(window);
    if (modalSection_) modalSection_(true);
    const int answer = dialog.ShowModal();
    if (modalSection_) modalSection_(false);
    return answer;
}

bool UserDialogs::AskLogin(const std::vector<LoginChoice>& choices, int selected, int& key, std::string& password)
{
    LoginDialog dialog(parent_);
    for (const LoginChoice& choice : choices) dialog.AddUser(wxString::FromUTF8(choice.name), choice.key);
    dialog.SelectUser(selected);
    if (Show(dialog) != wxID_OK) return false;
    std::intptr_t chosen = -1;
    wxString typed;
    dialog.GetLogin(chosen, typed);
    key = static_cast<int>(chosen);
    password = typed.utf8_string();
    return true;
}

bool UserDialogs::AskUserName(const std::string& current, std::string& name)
{
    ChgUsrnameDialog dialog(parent_, wxString::FromUTF8(current));
    if (Show(dialog) != wxID_OK) return false;
    name = dialog.GetNewName().utf8_string();
    return true;
}

bool UserDialogs::AskNewPassword(bool allowEmpty, std::string& password)
{
    ChgPwdDialog dialog(parent_, {}, false, allowEmpty, true);
    if (Show(dialog) != wxID_OK) return false;
    password = dialog.GetNewPassword().utf8_string();
    return true;
}

bool UserDialogs::RunUserDialog(UserManagement& users)
{
    UserDialog dialog(parent_, users);
    // False does not mean that nothing changed: the dialog works on `users` directly, and only
    // edited rights wait for "Save".
    return Show(dialog) == wxID_OK;
}
