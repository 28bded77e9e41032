#pragma once

// "Advanced Axis Configuration": the axis options of one motor row of the machine
// configuration (ConfigAxisOptions): the step/dir signal mode, the MODBUS position register
// (picked in the I/O assignment dialog's register picker) and the homing option of
// absolute-encoder drives. Save writes them into the live Modbus table and machine
// configuration, and the homing option into the configuration dialog's working copy too,
// and saves both files at once; Cancel leaves everything as it was.
//
// Made for one use by the configuration dialog: SetAxis, ShowModal, destroyed. GUI thread
// only.

#include "config/ConfigAxisOptions.h"
#include "coregui/DialogBase.h"

#include <array>

class MachineConfig;
class wxButton;
class wxRadioButton;
class wxTextCtrl;

class AxisOptionsDialog : public DialogBase {
public:
    struct Controls {
        wxTextCtrl* selectedAxis = nullptr;
        std::array<wxRadioButton*, 3> stepModes{}; // by step mode
        wxTextCtrl* deviceName = nullptr;
        wxTextCtrl* deviceAddress = nullptr;
        wxTextCtrl* registerName = nullptr;
        wxTextCtrl* registerNumber = nullptr;
        wxButton* change = nullptr;
        std::array<wxRadioButton*, 3> homing{}; // by homing option
        wxButton* save = nullptr;
    };

    // `working` is the configuration dialog's working copy, which takes the homing option.
    AxisOptionsDialog(wxWindow* parent, MachineConfig& working);

    // The motor (0..7) and the text of "Selected Axis".
    void SetAxis(int motor, const wxString& title);

    const Controls& GetControls() const { return c_; }
    const ConfigAxisOptions& GetValues() const { return values_; }

private:
    void ShowValues() override;
    void ApplyChange() override;
    void ShowOptions();
    void ReadSignalMode();
    void ReadHomingOption();
    void OnChangeRegister(wxCommandEvent& event);

    MachineConfig& working_;
    ConfigAxisOptions values_;
    Controls c_;
};
