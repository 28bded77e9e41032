#pragma once

// "Edit Device": the name and slave address of one Modbus device, opened by the Modbus
// configuration's device "Edit". SetValues fills it, GetValues reads it after OK; what
// happens to the device then is the caller's. OK refuses an address outside 1 to 255 (0
// would be the broadcast address, which every device takes) with a message. The number
// form (hexadecimal or decimal) is TheModbus's display flag at construction. GUI thread
// only.

#include "coregui/DialogBase.h"

#include <string>

class wxChoice;
class wxTextCtrl;

class DeviceDialog : public DialogBase {
public:
    DeviceDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetValues(int address, const std::string& name);
    void GetValues(int& address, std::string& name) const;

private:
    void OnOk(wxCommandEvent& event);

    bool hex_ = true;
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* address_ = nullptr;
    wxChoice* interface_ = nullptr;
};
