#pragma once

// What the I/O assignment dialog offers: the targets a signal can be bound to (the
// hardware modules of the mapping's module list, the internal logic array, the Modbus
// devices), the free pins of a module that a signal may use, the nets of the logic
// array, the registers of a device, and the signal number an operator typed. Reads
// TheIoMapping, TheLogicArray and TheModbus; GUI thread, like the tables' editors.

#include "io/Modbus.h"

#include <string>
#include <string_view>
#include <vector>

class IoModule;
class IoModuleBase;

// One entry of the module list: a hardware module, a Modbus device, or (neither) the
// logic array.
struct IoAssignEntry {
    std::string name;
    IoModule* module = nullptr;
    ModbusDevice* device = nullptr;

    bool IsLogicArray() const { return !module && !device; }
    // The module's pin model, null for a module that was not opened and for the others.
    IoModuleBase* PinModel() const;
};

// One item of the pin list: its text and its local pin, net or bit number.
struct IoPinItem {
    std::string text;
    int pin = 0;
};

// Unless modbusOnly, the modules in list order (display name: type word and alias, or
// the label); then, for an input that is not the register picker, the logic array when it
// has gates; then every Modbus device in address order ("MODBUS: <name> #<address>").
std::vector<IoAssignEntry> ListAssignEntries(bool forOutput, bool modbusOnly);

// The free input (output) pins of the module that `signal` may use, by name.
std::vector<IoPinItem> ListModulePins(const IoModuleBase& module, int signal, bool output);
// Every net of the logic array ("net #N<n>").
std::vector<IoPinItem> ListLogicNets();
// The registers of the device in key order: read registers, or write registers.
std::vector<ModbusRegister*> ListDeviceRegisters(const ModbusDevice* device, bool write);
// "#<number, 4 digits as the table shows them> <name>".
std::string RegisterItemText(const ModbusRegister& reg);

// Signal numbers an operator may enter.
constexpr int FirstSignalNumber = 0;
constexpr int LastSignalNumber = 2047;
// The whole text as a signal number 0..2047; false (number unchanged) for an empty text,
// anything that is not a number, or a number outside that range.
bool ParseSignalNumber(std::string_view text, int& number);
