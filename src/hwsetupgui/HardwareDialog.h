#pragma once

// "Select Controller Hardware": where the operator decides which Ethernet modules the
// machine uses. The detected list shows the modules that answer a scan and are not in
// use, the in-use list the modules configured (the first is the primary module, an axis
// controller). The operator identifies a module (it blinks fast while the box stands),
// updates its firmware, names, connects, orders and disconnects modules, or ticks demo
// mode. Run shows the dialog and then commits the selection on "Save" (after a changed
// primary module passed the e-stop test) or puts the configured modules back.
//
// The lists' rules are HardwareSelection's, the commit HardwareCommit's; this window
// shows them and talks to the modules through TheDriver. GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/HardwareCommit.h"
#include "hwsetup/HardwareSelection.h"

#include <wx/timer.h>

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;

class HardwareDialog : public DialogBase, private HardwareSelectionHost, private HardwareCommitHost {
public:
    static constexpr int IdentifyTickMs = 100;

    explicit HardwareDialog(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~HardwareDialog() override;

    // Shows the dialog and commits or restores; true when a valid selection was
    // committed (and its e-stop test, when needed, passed).
    bool Run();
    // Whether "Save" chose another primary module than the one configured before.
    bool GetSelection() const { return primaryChanged_; }

    const HardwareSelection& Selection() const { return selection_; }

private:
    // HardwareSelectionHost
    void Notify(const std::string& caption, const std::string& text) override;
    bool Confirm(const std::string& caption, const std::string& text) override;
    bool AskName(const std::string& label, const std::string& preset, std::string& name) override;
    void CloseModule(ModuleId id) override;
    // HardwareCommitHost
    bool RunEstopTest() override;
    void WarnTypeChange() override;

    void LoadInUseList();
    int ScanNetwork();
    // The lists, the status text, the buttons and the "Demo mode" box as the rules say.
    void ShowState();
    // Opens a detected module for the identification or a test: whether it is live, and
    // whether it was opened here (to be closed again).
    bool OpenForAWhile(const ModuleInfoRecord& record, bool& openedHere);

    void OnDetectedSelect(wxCommandEvent& event);
    void OnInUseSelect(wxCommandEvent& event);
    void OnScanButton(wxCommandEvent& event);
    void OnIdentifyButton(wxCommandEvent& event);
    void OnIdentifyTimer(wxTimerEvent& event);
    void OnTestButton(wxCommandEvent& event);
    void OnUpdateButton(wxCommandEvent& event);
    void OnRenameButton(wxCommandEvent& event);
    void OnConnectButton(wxCommandEvent& event);
    void OnUpButton(wxCommandEvent& event);
    void OnDownButton(wxCommandEvent& event);
    void OnDisconnectButton(wxCommandEvent& event);
    void OnDemoModeCheck(wxCommandEvent& event);

    wxListBox* detectedList_ = nullptr;
    wxListBox* inUseList_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxButton* scan_ = nullptr;
    wxButton* identify_ = nullptr;
    wxButton* test_ = nullptr;
    wxButton* update_ = nullptr;
    wxButton* rename_ = nullptr;
    wxButton* connect_ = nullptr;
    wxButton* up_ = nullptr;
    wxButton* down_ = nullptr;
    wxButton* disconnect_ = nullptr;
    wxCheckBox* demo_ = nullptr;
    wxTimer identifyTimer_;
    ModuleId identifying_ = 0;

    HardwareSelection selection_;
    HardwareStart start_;
    bool primaryChanged_ = false;
};
