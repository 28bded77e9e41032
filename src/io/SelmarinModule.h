#pragma once

// Pin model of the Selmarin axis controller: one parallel-port style connector on a
// 40-pin model ("Lpt1 pin0" .. "Lpt1 pin19"; the pins from 20 up all read "Lpt1 pin24").
// It shares the Tarvik's pin function table, restricted to its own pins.
//
// Threads: as IoModuleBase.

#include "io/ConnectorModule.h"

#include <cstdint>

class SelmarinModule : public ConnectorModule<40> {
public:
    SelmarinModule();

    std::string GetPinName(int pin) const override;
    bool CanAssignOutput(int signal, int pin) const override;
    int GetInputBit(int pin) const override;
    int GetOutputBit(int pin) const override;
    bool HasThc() const override { return false; }

    // As TarvikModule::GetPinFunctionTable, for signal 5 on pins 0, 1 and 17 and signal
    // 6 on pins 0 and 16 only.
    static bool GetPinFunctionTable(int signal, int pin, const std::uint8_t*& pairs, int& count);
};
