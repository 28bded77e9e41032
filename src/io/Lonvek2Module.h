#pragma once

// Pin model of the Lonvek2 axis controller: 50 pins, outputs Output1..9, Enable1..6,
// WDog and PWM, inputs EStop, RefSw1..6, Input1..10 and Status1..6.
//
// Threads: as IoModuleBase.

#include "io/ConnectorModule.h"

class Lonvek2Module : public ConnectorModule<50> {
public:
    Lonvek2Module();

    std::string GetPinName(int pin) const override;
    // The PWM output (signal 5) on pins 17 and 9 only; pin 17 takes nothing else.
    bool CanAssignOutput(int signal, int pin) const override;
    int GetInputBit(int pin) const override;
    int GetOutputBit(int pin) const override;
};
