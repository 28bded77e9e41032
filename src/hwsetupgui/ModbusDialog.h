#pragma once

// "MODBUS Configuration": the Modbus line's data rate and time-out, whether addresses and
// numbers are shown in hexadecimal, and the devices and holding registers of TheModbus,
// edited in place (ModbusTableEdit holds the edits; the device and register dialogs take
// one device or register each). The device list shows every device, the register list the
// selected device's registers, or all while no device is selected; every row carries its
// device's address or its register's key, by which the handlers find what they change.
//
// The caller (the main window's Modbus command) keeps the machine's Modbus schedule
// stopped while the dialog stands, calls Apply after OK (the line settings into the table
// and the table into "ModbusTable.txt") and reads the table file back after anything else.
// The dialog remembers its place (window 10 of the GUI settings). GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/ModbusTableEdit.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class ModbusRegisterList;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class ModbusDialog : public DialogBase, private ModbusEditQuestions {
public:
    ModbusDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    // Stores the line settings in TheModbus and writes the whole table to its file.
    void Apply();

    // The lists' contents are rebuilt from TheModbus (the register list of the selected
    // device; no register selected).
    void FillDeviceList();
    void FillRegisterList();
    int GetSelectedDevice() const { return selectedDevice_; }
    int GetSelectedRegister() const { return selectedRegister_; }

private:
    void SelectDevice(int row);
    void SelectRegister(int row);
    // The selected register row, -1 when none (or when the list no longer shows it selected).
    int SelectedRegisterRow() const;
    void SelectDeviceByAddress(int address);
    // The rows rebuilt after an edit, as its outcome asks.
    void ShowOutcome(const ModbusTableEdit::Outcome& outcome);
    void InsertDeviceRow(const ModbusDevice& device);

    void OnDisplayHex(wxCommandEvent& event);
    void OnDeviceSelected(wxListEvent& event);
    void OnDeviceDeselected(wxListEvent& event);
    void OnRegisterSelected(wxListEvent& event);
    void OnRegisterDeselected(wxListEvent& event);
    void OnEditDevice(wxCommandEvent& event);
    void OnCopyDevice(wxCommandEvent& event);
    void OnRemoveDevice(wxCommandEvent& event);
    void OnEditRegister(wxCommandEvent& event);
    void OnAddRegister(wxCommandEvent& event);
    void OnRemoveRegister(wxCommandEvent& event);

    bool AskRegister(RegisterMode mode, bool again, ModbusRegisterValues& values) override;
    bool AskConflict() override;
    bool AskMoveDevice() override;

    ModbusTableEdit edit_{TheModbus};
    int selectedDevice_ = -1;
    int selectedRegister_ = -1;
    bool filling_ = false; // list events of a refill are not the operator's

    wxChoice* baudrate_ = nullptr;
    wxCheckBox* hex_ = nullptr;
    wxTextCtrl* timeout_ = nullptr;
    wxListCtrl* devices_ = nullptr;
    wxButton* editDevice_ = nullptr;
    wxButton* copyDevice_ = nullptr;
    wxButton* removeDevice_ = nullptr;
    ModbusRegisterList* registers_ = nullptr;
    wxButton* editRegister_ = nullptr;
    wxButton* addRegister_ = nullptr;
    wxButton* removeRegister_ = nullptr;
};
