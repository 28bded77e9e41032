#pragma once

// Pin model of the Lonvek Ethernet axis controller (also used for the Hamdrel): 40 pins
// with fixed names (Relais1, EStop, Input1, PWM, Enable, Probe, ...).
//
// Threads: as IoModuleBase.

#include "io/ConnectorModule.h"

class LonvekModule : public ConnectorModule<40> {
public:
    LonvekModule();

    std::string GetPinName(int pin) const override;
    // The PWM output (signal 5) only on pin 17, the charge pump (signal 6) only on pin 16.
    bool CanAssignOutput(int signal, int pin) const override;
    int GetInputBit(int pin) const override;
    int GetOutputBit(int pin) const override;
};
