#pragma once

// The axis options of one motor ("Advanced Axis Configuration"): its step/dir signal mode
// (incremental, or a servo whose absolute position is read from a MODBUS register), the
// register, and the homing option of absolute-encoder drives, which is one setting of the
// whole machine ("AbsEncType"). The mode and the register belong to the live Modbus table,
// the homing option to the live machine configuration; Store writes them and saves
// "ModbusTable.txt" and "ParameterTable.txt" at once. The configuration dialog's working
// copy takes the homing option too, so that its next Save keeps it.
//
// A plain value type; GUI thread only, while the machine is idle.

#include <array>
#include <string>
#include <vector>

class MachineConfig;
class Modbus;
class ModbusRegister;

class ConfigAxisOptions {
public:
    static constexpr std::array<const char*, 3> StepModeEntries{
        "Incremental (classical stepper or servo), no MODBUS", "Servo, single turn absolute, with MODBUS",
        "Servo, multi turn absolute, with MODBUS"};
    static constexpr std::array<const char*, 3> HomingEntries{
        "Homing whenever required after drive disabled/enabled", "Homing only once after power up",
        "No homing, battery buffered absolute encoder"};

    // The register's texts: device name and address, register name and number (the
    // numbers as the Modbus table shows them, hexadecimal or decimal).
    struct RegisterTexts {
        std::string device;
        std::string deviceAddress;
        std::string name;
        std::string number;

        bool operator==(const RegisterTexts&) const = default;
    };

    int motor = 0;
    int stepMode = 0;                 // 0 incremental, 1 single turn, 2 multi turn
    ModbusRegister* reg = nullptr;    // the position register, none allowed
    int homingOption = 0;             // "AbsEncType"

    // The motor's options; a MODBUS mode without an existing register opens as
    // incremental.
    void SetAxis(int motorIndex, const Modbus& modbus, const MachineConfig& live);
    // "Change..." offers the register picker in a MODBUS mode.
    bool CanChangeRegister() const { return stepMode != 0; }
    // The register's texts while a MODBUS mode and a register are chosen; the fields keep
    // what they showed otherwise.
    bool ShowsRegister() const { return stepMode != 0 && reg != nullptr; }
    RegisterTexts Texts(const Modbus& modbus) const;
    // Writes the mode and register into the table (no register clears the motor's entry,
    // mode included, before the mode is set), the homing option into the live and the
    // working configuration, and saves both files. Returns the names of the files that
    // could not be written, each told to the operator.
    std::vector<std::string> Store(Modbus& modbus, MachineConfig& live, MachineConfig& working) const;
};
