/*
 * Packs register references into sortable keys and compares pins by the fields that count for
 * their type.
 */
#include "io/IoPin.h"

std::uint32_t MakeModbusKey(int device, int reg, int direction)
{
    // Device 1, register 2, write: 0x20000 | 4 | 1 = 0x20005.
    return (static_cast<std::uint32_t>(device) & 0xFFu) << 17 |
           (static_cast<std::uint32_t>(reg) & 0xFFFFu) << 1 | (static_cast<std::uint32_t>(direction) & 1u);
}

bool IoPin::Equals(const IoPin& other) const
{
    if (type_ != other.type_) return false;
    switch (type_) {
    case ModulePin:
    case LogicNet: return pin_ == other.pin_;
    case ModbusRegister:
    case ModbusRegisterAlt: return device_ == other.device_ && reg_ == other.reg_ && bit_ == other.bit_;
    default: return false;
    }
}
