#pragma once

// Pin model of the handwheel and handset panels: variant 0 the handwheel module (30
// pins), variant 1 the handset module (40 pins) and variant 2 a key-matrix panel (40
// pins; the registry never makes one). Buttons are inputs, LEDs outputs; inputs are not
// counted, outputs are booked.
//
// Threads: as IoModuleBase.

#include "io/IoModule.h"

#include <bitset>

class ZemtModule : public IoModuleBase {
public:
    static constexpr int HandwheelVariant = 0;
    static constexpr int HandsetVariant = 1;
    static constexpr int KeyMatrixVariant = 2;

    explicit ZemtModule(int variant);

    int GetVariant() const { return variant_; }

    int NextFreeOutput(int after) const override;
    int NextFreeInput(int after) const override;
    std::string GetPinName(int pin) const override;
    int GetPinCount() const override;
    bool AllocateOutput(int pin) override;
    bool AllocateInput(int pin) override;
    void ReleaseOutput(int pin) override;
    void ReleaseInput(int pin) override {}
    bool CanAssignInput(int signal, int pin) const override;
    bool CanAssignOutput(int signal, int pin) const override;
    int GetInputBit(int pin) const override;
    int GetOutputBit(int pin) const override;

private:
    static constexpr int ModelPins = 40;

    // Whether the pin is a button of this variant.
    bool IsInput(int pin) const;

    const int variant_;
    const std::bitset<ModelPins> outputCapable_;
    const std::bitset<ModelPins> inputCapable_; // variants 1 and 2; variant 0 has pins 1..12
    std::bitset<ModelPins> freeOutputs_;
};
