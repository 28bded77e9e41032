#pragma once

// The modal dialog through which the operator binds one machine signal to hardware: an
// input to a module input pin, a net of the logic array or a bit of a Modbus read
// register; an output to a module output pin or a bit of a Modbus write register. A
// signal is digital (one bit, inputs optionally active low) or analogue (a register
// scaled from a register range to a value range). The same dialog picks a Modbus read
// register (SelectModbusRegister). While it is open it shows the live state of the listed
// input pins (every 100 ms) and switches output pins on the module at once when their box
// is toggled.
//
// The caller creates it, calls one mode (which shows it modally) and destroys it; the
// dialog changes no mapping: the caller applies the result through TheIoMapping
// (AssignIoSignal below does it for an input or an output and repeats the dialog while
// the mapping refuses). GUI thread only.

#include "coregui/DialogBase.h"
#include "io/IoAssignLists.h"
#include "io/IoPin.h"

#include <wx/timer.h>

#include <string>
#include <vector>

class ModbusDevice;
class ModbusRegister;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxCommandEvent;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class IoAssignDialog : public DialogBase {
public:
    // Kinds of the chosen entry, with the IoPin type numbers.
    static constexpr int PinTypeNone = 0;
    static constexpr int PinTypeModule = IoPin::ModulePin;
    static constexpr int PinTypeNet = IoPin::LogicNet;
    static constexpr int PinTypeModbus = IoPin::ModbusRegister;
    static constexpr int StateTimerMs = 100;
    static constexpr int EstopSignal = 1;
    static constexpr int RegisterBits = 16;

    explicit IoAssignDialog(wxWindow* parent, const wxPoint& position = wxDefaultPosition);
    ~IoAssignDialog() override;

    // The range settings of an existing signal, before EditInput or EditOutput.
    void SetScaling(bool analog, double valueFrom, double valueTo, int registerFrom, int registerTo);
    // True when OK was pressed with an entry of the module list chosen; the outputs are
    // then set (the range through GetScaling).
    bool EditInput(bool isNew, int& signal, IoPin& pin, std::string& name, bool& activeLow);
    bool EditOutput(bool isNew, int& signal, IoPin& pin, std::string& name, int safetyLevel);
    bool IsAnalog() const { return Analog; }
    void GetScaling(double& valueFrom, double& valueTo, int& registerFrom, int& registerTo) const;
    // True when OK was pressed with a Modbus device and one of its read registers chosen
    // and that register exists; `reg` is then the chosen one.
    bool SelectModbusRegister(ModbusRegister*& reg);

    // The controls, for the tests.
    wxTextCtrl* GetSignalField() const { return signalField_; }
    wxChoice* GetTypeChoice() const { return typeChoice_; }
    wxCheckBox* GetActiveLowBox() const { return activeLow_; }
    wxCheckBox* GetClearedOnEstopBox() const { return clearedOnEstop_; }
    wxTextCtrl* GetDescriptionField() const { return description_; }
    wxTextCtrl* GetRangeField(int n) const { return rangeFields_[n]; }
    wxListBox* GetModuleList() const { return moduleList_; }
    wxListBox* GetRegisterList() const { return registerList_; }
    wxCheckListBox* GetPinList() const { return pinList_; }
    wxStaticText* GetPinLabel() const { return pinLabel_; }
    // The module-list entry of the chosen target, -1 for none.
    int GetSelectedEntry() const { return SelectedEntry; }
    // The live state of the pin list now (the timer's step).
    void RefreshPinStates();

private:
    void FillModuleList();
    void SetPin(const IoPin& pin);
    // Empties the pin and register lists; the chosen entry, null for none.
    const IoAssignEntry* ClearPins();
    void FillInputPins();
    void FillOutputPins();
    // The register list of the chosen device, the bit list beside it.
    void FillRegisters(bool write);
    void ApplyType();
    // The read-back of the fields after OK, for an input or an output.
    bool ReadResult(int& signal, IoPin& pin, std::string& name);
    const IoAssignEntry* ChosenEntry() const;
    IoModuleBase* ChosenModule() const;
    std::string ConstantStateText() const;

    void OnTypeChanged(wxCommandEvent& event);
    void OnActiveLowChanged(wxCommandEvent& event);
    void OnModuleSelected(wxCommandEvent& event);
    void OnRegisterSelected(wxCommandEvent& event);
    void OnPinToggled(wxCommandEvent& event);
    void OnStateTimer(wxTimerEvent& event);
    void OnOk(wxCommandEvent& event);

    std::vector<int> PinEntries;
    std::vector<ModbusRegister*> RegisterEntries;
    std::vector<IoAssignEntry> Entries; // the module-list entries (modules and devices)
    int SelectedEntry = -1;
    int SelectedPin = 0;
    int SelectedRegister = -1;
    int SelectedBit = 0;
    bool ConstantEntry = false;
    bool IsEstop = false;
    bool ForOutput = false;
    bool LatencyHint = false;
    bool Analog = false;
    bool SavedActiveLow = false;
    bool ModbusOnly = false;
    int PinType = PinTypeNone;
    double ValueFrom = 0.0;
    double ValueTo = 1.0;
    int RegisterFrom = 0;
    int RegisterTo = 1;

    wxTextCtrl* signalField_ = nullptr;
    wxChoice* typeChoice_ = nullptr;
    wxCheckBox* activeLow_ = nullptr;
    wxTextCtrl* description_ = nullptr;
    wxCheckBox* clearedOnEstop_ = nullptr;
    wxTextCtrl* rangeFields_[4] = {};
    wxListBox* moduleList_ = nullptr;
    wxListBox* registerList_ = nullptr;
    wxCheckListBox* pinList_ = nullptr;
    wxStaticText* pinLabel_ = nullptr;
    wxTimer timer_;
};

// The caller's side for an input or an output (isNew: a signal that does not exist yet):
// shows the mode, applies the choice through TheIoMapping (analogue: the register form),
// and while the mapping refuses it says "Input pin assignment not possible" (or "Output
// ...") and shows the mode again with the values entered. True when a signal was
// assigned; false when the operator cancelled.
bool AssignIoSignal(IoAssignDialog& dialog, bool output, bool isNew, int& signal, IoPin& pin, std::string& name,
                    bool& activeLow, int safetyLevel);
