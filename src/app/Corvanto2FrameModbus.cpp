// The main window's Modbus command: Configuration > "MODBUS...".

#include "app/Corvanto2Frame.h"

#include "core/Logging.h"
#include "core/ParaFile.h"
#include "hwsetupgui/ModbusDialog.h"
#include "io/Modbus.h"
#include "machine/BackEnd.h"
#include "users/UserManagement.h"

void Corvanto2Frame::MenuModbus(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuModbus");
    // The handler checks the right itself (that of "Hardware..."), whichever way its
    // command came.
    if (!CheckUserRight(SECURITY::MenuConfigHardware, false)) return;
    if (IsMachineRunning()) return;
    SuspendInputDevices();
    {
        ModbusDialog dialog(this, wxID_ANY);
        // The dialog edits the table the schedule reads: no batch goes out meanwhile.
        BackEnd* backEnd = ActiveBackEnd.load();
        if (backEnd) backEnd->EnableModbus(false);
        if (dialog.ShowModal() == wxID_OK) dialog.Apply();
        else TheModbus.ReadTable(ModbusTableFile);
        if (backEnd) backEnd->EnableModbus(true);
    }
    ResumeInputDevices();
}
