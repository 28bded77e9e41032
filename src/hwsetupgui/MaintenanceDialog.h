#pragma once

// "Maintenance Mode": the danger warning an operator confirms before the machine may be
// operated with the safety door open. Its OK button stays disabled until "I have read and
// understood this" is ticked (and is disabled again when the tick is taken away); the
// dialog only collects the confirmation. The main window creates it for one request to
// enter maintenance mode, shows it modally and reads IsConfirmed afterwards. GUI thread
// only.

#include "coregui/DialogBase.h"

class wxButton;
class wxCheckBox;

class MaintenanceDialog : public DialogBase {
public:
    // The id, position and size are not used.
    explicit MaintenanceDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                               const wxSize& size = wxDefaultSize);

    // The check box is ticked (read after the modal loop; OK alone does not confirm).
    bool IsConfirmed() const;

    // The controls, for the tests.
    wxCheckBox* GetConfirmBox() const { return confirm_; }
    wxButton* GetOkButton() const { return ok_; }

private:
    void OnConfirmChanged(wxCommandEvent& event);

    wxCheckBox* confirm_ = nullptr;
    wxButton* ok_ = nullptr;
};
