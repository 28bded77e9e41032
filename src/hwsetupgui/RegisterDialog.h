#pragma once

// The Modbus register dialog: the seven values of one holding register (its device's name
// and address, its name and number, poll interval, read or write, 16 or 32 bits), opened
// by the Modbus configuration's register "Edit" and "Add", which sets the caption.
// SetValues fills it, GetValues reads it after OK; the caller decides what becomes of the
// values. OK refuses a device address outside 1 to 255, a register number outside 0 to
// 65535 and a poll interval that is no whole number of 0 or more, each with a message. The
// number form is TheModbus's display flag at construction. GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/ModbusTableEdit.h"

class wxChoice;
class wxTextCtrl;

class RegisterDialog : public DialogBase {
public:
    RegisterDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    void SetValues(const ModbusRegisterValues& values);
    void GetValues(ModbusRegisterValues& values) const;

private:
    void OnOk(wxCommandEvent& event);

    bool hex_ = true;
    wxTextCtrl* deviceName_ = nullptr;
    wxTextCtrl* deviceAddress_ = nullptr;
    wxTextCtrl* registerName_ = nullptr;
    wxTextCtrl* number_ = nullptr;
    wxTextCtrl* interval_ = nullptr;
    wxChoice* access_ = nullptr;
    wxChoice* size_ = nullptr;
};
