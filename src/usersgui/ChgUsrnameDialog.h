#pragma once

// The rename dialog: the current name (shown, not editable) and a field for the new one,
// which starts with the current name. OK ends it with OK, Cancel, Esc and the close box
// with Cancel; the caller reads the new name and judges it (a name in use, a comma).
// GUI thread only.

#include "coregui/DialogBase.h"

class wxTextCtrl;

class ChgUsrnameDialog : public DialogBase {
public:
    ChgUsrnameDialog(wxWindow* parent, const wxString& name, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    wxString GetNewName() const;

    wxTextCtrl* GetOldField() const { return old_; }
    wxTextCtrl* GetNewField() const { return new_; }

private:
    wxTextCtrl* old_ = nullptr;
    wxTextCtrl* new_ = nullptr;
};
