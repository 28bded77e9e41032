#pragma once

// The hardware reference behind a machine signal: a pin of a hardware I/O module (by its
// global pin number), a net of the logic array, or a bit (or the whole value) of a
// register of a Modbus device behind the primary module. A plain value, copied freely;
// the I/O mapping tables (IoMapping) hold the pins of every signal.
//
// Global pin numbers: the pins of all opened modules form one range, each module owning
// first pin .. first pin + pin count - 1 (IoModuleBase); global number 0 is no pin.
//
// No state of its own beyond the five fields: safe wherever its owner is.

#include <cstdint>

// The key of a Modbus register, shared with the Modbus table and its schedule: the device
// address, then the register number, then the direction (0 read, 1 write), so that keys
// order registers by device, number and direction.
std::uint32_t MakeModbusKey(int device, int reg, int direction);

// Directions of a Modbus register.
constexpr int ModbusRead = 0;
constexpr int ModbusWrite = 1;

class IoPin {
public:
    enum Type : int {
        None = 0,
        ModulePin = 1,
        LogicNet = 2,
        ModbusRegister = 3,
        // Compared like a register; never produced by the mapping file's reader.
        ModbusRegisterAlt = 4,
    };

    IoPin() = default;
    IoPin(int type, int pin, int device = 0, int reg = 0, int bit = 0)
        : type_(type), pin_(pin), device_(device), reg_(reg), bit_(bit)
    {
    }
    virtual ~IoPin() = default;
    IoPin(const IoPin&) = default;
    IoPin& operator=(const IoPin&) = default;

    int GetType() const { return type_; }
    // Type 1: the global pin number; type 2: the net number.
    int GetPinNumber() const { return pin_; }
    int GetNetNumber() const { return pin_; }
    // Type 3: slave address, register number and the bit inside the register's value.
    int GetDevice() const { return device_; }
    int GetRegister() const { return reg_; }
    int GetBit() const { return bit_; }

    // A pin of a type above 1, or with a pin number other than 0.
    bool IsAssigned() const { return type_ > ModulePin || pin_ != 0; }
    bool IsModulePin() const { return type_ == ModulePin; }
    bool IsLogicNet() const { return type_ == LogicNet; }
    bool IsModbus() const { return type_ == ModbusRegister; }

    // The key of the pin's register in that direction: inputs read (0), outputs write (1).
    std::uint32_t GetModbusKey(int direction) const { return MakeModbusKey(device_, reg_, direction); }

    // Module pins and nets are equal by number, registers by device, register and bit;
    // pins of different types, and pins of any other type (two unassigned pins
    // included), are never equal.
    bool Equals(const IoPin& other) const;
    bool NotEquals(const IoPin& other) const { return !Equals(other); }

private:
    int type_ = None;
    int pin_ = 0;
    int device_ = 0;
    int reg_ = 0;
    int bit_ = 0;
};
