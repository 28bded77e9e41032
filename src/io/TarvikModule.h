#pragma once

// Pin model of the Tarvik axis controller: 40 pins on two parallel-port style connectors
// ("Lpt1 pin0" .. "Lpt2 pin19"), optionally with torch-height control. Besides the pins
// it carries the table that routes the special output functions (PWM, charge pump) to a
// pin, which is sent to the module with the pin function set-up.
//
// Threads: as IoModuleBase.

#include "io/ConnectorModule.h"

#include <cstdint>

class TarvikModule : public ConnectorModule<40> {
public:
    TarvikModule();

    std::string GetPinName(int pin) const override;
    bool CanAssignOutput(int signal, int pin) const override;
    int GetInputBit(int pin) const override;
    int GetOutputBit(int pin) const override;
    // The torch-height-control version names itself with "+THC".
    bool HasThc() const override;

    // The configuration byte pairs (entry of the module's pin mapping table, pin index)
    // that route special output function `signal` (5 PWM, 6 charge pump) to the pin, or
    // switch it off with pin 0; false, no pairs and count 0 for any other combination.
    static bool GetPinFunctionTable(int signal, int pin, const std::uint8_t*& pairs, int& count);
};
