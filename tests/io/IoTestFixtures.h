#pragma once

#include "io/IoMapping.h"

#include <set>
#include <tuple>

// A Modbus table of the test's own: the registers it names exist.
class FakeRegisters : public ModbusRegisterLookup {
public:
    FakeRegisters(std::initializer_list<std::tuple<int, int, int>> registers) : registers_(registers) {}
    bool HasRegister(int device, int reg, int direction) const override
    {
        return registers_.count({device, reg, direction}) != 0;
    }

private:
    std::set<std::tuple<int, int, int>> registers_;
};

// Appends a pin model with the given address text (an invalid one when empty) to the
// list and numbers the pins again; returns it.
template <typename Model, typename... Args>
Model& AddPinModel(IoMapping& mapping, const char* mac, Args... args)
{
    auto module = std::make_unique<Model>(args...);
    Model& model = *module;
    MacAddress address;
    if (*mac) address.Parse(mac);
    module->SetMac(address);
    mapping.AddModule(std::move(module));
    mapping.NumberModulePins();
    return model;
}

