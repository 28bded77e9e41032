#pragma once

#include <wx/dialog.h>

class wxCheckBox;

// A message box with the choice "Don't display this message again": the message, an OK
// button, a Cancel button when the flags hold wxCANCEL, and the check box.
class DontAnoyMsgBox : public wxDialog {
public:
    DontAnoyMsgBox(wxWindow* parent, const wxString& message, const wxString& caption, long flags);

    bool IsDontShowAgainChecked() const;
    wxCheckBox* GetDontShowAgainBox() const { return dontShowAgain_; }

private:
    wxCheckBox* dontShowAgain_ = nullptr;
};

// Shows the message unless the user chose not to see message box `id` (0..7) again, in
// which case it answers wxID_OK at once. When the user ticks the check box the choice is
// stored and "GuiSettings.txt" saved at once. Returns wxID_OK or wxID_CANCEL.
int ShowDontAnoyMsgBox(const wxString& message, const wxString& caption, int id, long flags,
                       wxWindow* parent);
