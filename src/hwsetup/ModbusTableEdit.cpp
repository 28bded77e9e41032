/*
 * Applies the operator's edits to the Modbus table of devices and registers, then writes it out
 * with the line settings. Devices are found by address and registers by key, and an unknown one
 * gives an empty Outcome with nothing changed. Otherwise the Outcome tells whether the table and
 * its devices changed, with a device address or -1. Register dialogs run through OpenRegister,
 * which remembers entries for the next addition. Edits stay in memory until Apply writes the file.
 */
#include "hwsetup/ModbusTableEdit.h"

#include "core/ParaFile.h"

#include <algorithm>

using Mode = ModbusEditQuestions::RegisterMode;

// A rate that is not in the list gets the position of FallbackBaudrate.
int ModbusTableEdit::BaudrateIndex(int baudrate)
{
    const auto it = std::find(Baudrates.begin(), Baudrates.end(), baudrate);
    if (it != Baudrates.end()) return static_cast<int>(it - Baudrates.begin());
    return static_cast<int>(std::find(Baudrates.begin(), Baudrates.end(), FallbackBaudrate) - Baudrates.begin());
}

int ModbusTableEdit::ClampTimeout(int timeoutMs) { return std::clamp(timeoutMs, MinTimeoutMs, MaxTimeoutMs); }

// ---- Devices ---------------------------------------------------------------------------------

ModbusTableEdit::Outcome ModbusTableEdit::EditDevice(int address, int enteredAddress, const std::string& enteredName)
{
    ModbusDevice* device = modbus_.FindDevice(address);
    if (!device) return {};
    device->name = enteredName;
    // The name is stored in any case, but the address changes only when no other device holds the
    // new one, so two devices never come to share an address here.
    if (enteredAddress != device->GetAddress() && !modbus_.FindDevice(enteredAddress)) {
        modbus_.ChangeDeviceAddress(device, enteredAddress);
        modbus_.SortRegisters();
    }
    return {true, true, enteredAddress};
}

ModbusTableEdit::Outcome ModbusTableEdit::CopyDevice(int address)
{
    // Checked first, so that a free address is searched for only while there are fewer devices
    // than MaxDeviceAddress.
    if (modbus_.GetDeviceCount() >= MaxDeviceAddress) return {};
    ModbusDevice* device = modbus_.FindDevice(address);
    if (!device) return {};
    const int copy = modbus_.FindFreeDeviceAddress();
    modbus_.CopyDeviceRegisters(device, copy);
    return {true, true, copy};
}

ModbusTableEdit::Outcome ModbusTableEdit::RemoveDevice(int address)
{
    ModbusDevice* device = modbus_.FindDevice(address);
    if (!device) return {};
    modbus_.RemoveDevice(device);
    return {true, true, -1};
}

// ---- Registers -------------------------------------------------------------------------------

std::optional<ModbusRegisterValues> ModbusTableEdit::ValuesOf(uint32_t key) const
{
    const ModbusRegister* reg = modbus_.FindRegister(key);
    if (!reg) return std::nullopt;
    ModbusRegisterValues v;
    v.deviceAddress = reg->GetDeviceAddress();
    // A register without a device yields an empty device name.
    v.deviceName = reg->GetDevice() ? reg->GetDevice()->name : std::string();
    v.number = reg->GetNumber();
    v.registerName = reg->name;
    v.interval = reg->GetInterval();
    v.write = reg->IsWrite();
    v.wide = reg->GetSize();
    return v;
}

bool ModbusTableEdit::OpenRegister(ModbusEditQuestions& ask, Mode mode, bool again, ModbusRegisterValues& values)
{
    const bool ok = ask.AskRegister(mode, again, values);
    // Remembered even when the dialog was cancelled. The number and the register name are left
    // out, as they belong to a single register.
    remembered_.deviceAddress = values.deviceAddress;
    remembered_.deviceName = values.deviceName;
    remembered_.interval = values.interval;
    remembered_.write = values.write;
    remembered_.wide = values.wide;
    return ok;
}

ModbusTableEdit::Outcome ModbusTableEdit::AddRegister(ModbusEditQuestions& ask, std::optional<uint32_t> selectedKey)
{
    // A selected register serves as the template with all its values. Without one, or when its key
    // no longer exists, the remembered values are used with number and name blank.
    std::optional<ModbusRegisterValues> start = selectedKey ? ValuesOf(*selectedKey) : std::nullopt;
    ModbusRegisterValues values = start.value_or(remembered_);
    if (!start) {
        values.number = 0;
        values.registerName.clear();
    }
    if (!OpenRegister(ask, Mode::Add, false, values)) return {};
    // Repeats until the key is free or the operator gives up; the table is not touched before
    // that.
    while (modbus_.FindRegister(values.Key())) {
        if (!ask.AskConflict() || !OpenRegister(ask, Mode::Add, true, values)) return {};
    }
    modbus_.AddRegister(values.deviceAddress, values.deviceName, values.number, values.registerName, values.interval,
                        values.write, values.wide);
    return {true, true, values.deviceAddress};
}

ModbusTableEdit::Outcome ModbusTableEdit::EditRegister(ModbusEditQuestions& ask, uint32_t key)
{
    ModbusRegister* edited = modbus_.FindRegister(key);
    if (!edited) return {};
    // Kept to compare with at the end, because a device move in the loop alters the register's own
    // address.
    const std::optional<ModbusRegisterValues> former = ValuesOf(key);
    ModbusRegisterValues values = *former;
    if (!OpenRegister(ask, Mode::Edit, false, values)) return {};
    Outcome outcome;
    for (;;) {
        // Changing a register's address to an unused one may mean moving its whole device. If the
        // operator agrees, all of the device moves now; if not, only this register goes to the new
        // address below.
        if (values.deviceAddress != edited->GetDeviceAddress() && !modbus_.FindDevice(values.deviceAddress) &&
            ask.AskMoveDevice()) {
            modbus_.ChangeDeviceAddress(edited->GetDevice(), values.deviceAddress);
            modbus_.SortRegisters();
            outcome = {true, true, -1};
        }
        const bool keyChanged = values.Key() != edited->GetKey();
        // An unchanged key finds the edited register itself, which is no conflict.
        if (!keyChanged || !modbus_.FindRegister(values.Key())) break;
        // Cancelling here does not undo a device move already made, so the outcome gathered so far
        // is returned.
        if (!ask.AskConflict() || !OpenRegister(ask, Mode::Edit, true, values)) return outcome;
    }
    // Read after the loop, since a device move may have changed it.
    const uint32_t editedKey = edited->GetKey();
    modbus_.AddRegister(values.deviceAddress, values.deviceName, values.number, values.registerName, values.interval,
                        values.write, values.wide);
    // Renumbering 10 to 12 adds 12 and then removes 10. With an unchanged key, the removal would
    // delete the register just written.
    if (values.Key() != editedKey) modbus_.RemoveRegister(editedKey);
    outcome.changed = true;
    outcome.devicesChanged = outcome.devicesChanged || values.deviceAddress != former->deviceAddress ||
                             values.deviceName != former->deviceName;
    return outcome;
}

ModbusTableEdit::Outcome ModbusTableEdit::RemoveRegister(uint32_t key)
{
    const ModbusRegister* reg = modbus_.FindRegister(key);
    if (!reg) return {};
    // Read before the removal, after which the register must not be used. The device list counts
    // as changed when no device is found at this address any more.
    const int address = reg->GetDeviceAddress();
    modbus_.RemoveRegister(key);
    return {true, modbus_.FindDevice(address) == nullptr, -1};
}

// ---- The line and the file -------------------------------------------------------------------

bool ModbusTableEdit::Apply(int baudrate, int timeoutMs, bool displayHex, ParaFile& file)
{
    modbus_.SetBaudrate(baudrate);
    modbus_.SetTimeout(ClampTimeout(timeoutMs));
    modbus_.SetDisplayHex(displayHex);
    // The old lines go first, so the file holds just the table written next. If writing fails, the
    // result is false, but the new line settings stay in force in memory.
    file.ClearLines();
    modbus_.WriteTable(file);
    return file.Write();
}
