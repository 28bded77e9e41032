#pragma once

// The password dialog: the old password (unless the current one is empty or the dialog
// resets), the new one and its repetition, without buttons. Enter moves from field to
// field; Enter in the repetition ends the dialog with OK once the new password is valid
// (not empty where an empty one is not allowed, and the same twice), and the close box or
// Esc end it with Cancel. The caller reads the new password afterwards.
//
// The old password is never handed to the dialog: a hash cannot be shown or compared as
// text. The dialog asks the caller's check with what was typed. The user management
// always opens it in reset mode ("Reset Password"), which asks only for the new password.
// GUI thread only.

#include "coregui/DialogBase.h"

#include <functional>
#include <string>

class wxStaticText;
class wxTextCtrl;

class ChgPwdDialog : public DialogBase {
public:
    // Whether a typed text is the current password.
    using PasswordCheck = std::function<bool(const std::string& typed)>;

    ChgPwdDialog(wxWindow* parent, PasswordCheck checkOld, bool currentEmpty, bool allowEmpty, bool reset,
                 wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    wxString GetNewPassword() const;

    wxTextCtrl* GetOldField() const { return old_; }
    wxTextCtrl* GetNewField() const { return new_; }
    wxTextCtrl* GetRepeatField() const { return repeat_; }
    wxStaticText* GetOldLabel() const { return oldLabel_; }

private:
    void OnOldEnter(wxCommandEvent& event);
    void OnNewEnter(wxCommandEvent& event);
    void OnRepeatEnter(wxCommandEvent& event);
    // OK does what Enter does in the field the dialog asks for now.
    void OnOk(wxCommandEvent& event);
    void AskNewPassword(bool hideOld);

    PasswordCheck checkOld_;
    bool allowEmpty_;
    wxStaticText* oldLabel_ = nullptr;
    wxTextCtrl* old_ = nullptr;
    wxTextCtrl* new_ = nullptr;
    wxTextCtrl* repeat_ = nullptr;
};
