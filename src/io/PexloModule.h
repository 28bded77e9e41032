#pragma once

// Pin model of the Pexlo input/output extension: 20 pins, of which 1..8 are inputs and
// outputs ("InOut Pin1" ..) and 9..16 inputs only ("Input Pin1" ..). Only outputs are
// booked: inputs are not counted, and an input pin used as an output is not refused.
//
// Threads: as IoModuleBase.

#include "io/IoModule.h"

#include <bitset>

class PexloModule : public IoModuleBase {
public:
    static constexpr int PinCount = 20;

    PexloModule();

    int NextFreeOutput(int after) const override;
    int NextFreeInput(int after) const override;
    std::string GetPinName(int pin) const override;
    int GetPinCount() const override { return PinCount; }
    bool AllocateOutput(int pin) override;
    bool AllocateInput(int pin) override;
    void ReleaseOutput(int pin) override;
    void ReleaseInput(int pin) override {}
    bool CanAssignInput(int signal, int pin) const override;
    bool CanAssignOutput(int signal, int pin) const override;
    // Both are the pin index - 1, for every pin of the module.
    int GetInputBit(int pin) const override;
    int GetOutputBit(int pin) const override;

private:
    std::bitset<PinCount> freeOutputs_;
};
