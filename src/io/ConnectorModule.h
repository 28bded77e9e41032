#pragma once

// The pin bookkeeping shared by the axis controllers with connector pins (TarvikModule,
// SelmarinModule, LonvekModule, Lonvek2Module): which pins can be inputs and outputs,
// which are still free, which are outputs, and how many input signals share each input
// pin. An output pin belongs to one output signal; an input pin may be shared by several
// input signals, and is no output while any of them uses it.
//
// The concrete models give the capability strings (text of '0' and '1' whose last
// character is pin 0), the names, the bits and the signal restrictions.
//
// Threads: as IoModuleBase (changed under the mapping tables' lock).

#include "io/IoModule.h"
#include "io/SignalNames.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>

// Bit positions of the pins in the module's input or output word, given as runs of
// consecutive pins with consecutive bits; -1 for every other pin.
struct PinBitRun {
    int pin;
    int bit;
    int count;
};

template <size_t N>
class PinBitTable {
public:
    constexpr PinBitTable(std::initializer_list<PinBitRun> runs)
    {
        bits_.fill(-1);
        for (const PinBitRun& run : runs)
            for (int i = 0; i < run.count; ++i)
                bits_[static_cast<size_t>(run.pin + i)] = static_cast<signed char>(run.bit + i);
    }
    constexpr int At(int pin) const
    {
        return pin >= 0 && pin < static_cast<int>(N) ? bits_[static_cast<size_t>(pin)] : -1;
    }

private:
    std::array<signed char, N> bits_{};
};

template <size_t N>
class ConnectorModule : public IoModuleBase {
public:
    int GetPinCount() const override { return static_cast<int>(N); }

    int NextFreeOutput(int after) const override { return NextIn(freeOutputs_, after); }
    int NextFreeInput(int after) const override { return NextIn(freeInputs_, after); }

    bool AllocateOutput(int pin) override
    {
        if (!InRange(pin)) return false;
        const size_t p = static_cast<size_t>(pin);
        if (!freeOutputs_[p] || inputUseCount_[p] != 0) return false;
        allocatedOutputs_.set(p);
        freeOutputs_.reset(p);
        freeInputs_.reset(p);
        return true;
    }

    bool AllocateInput(int pin) override
    {
        if (!InRange(pin)) return false;
        const size_t p = static_cast<size_t>(pin);
        if (!freeInputs_[p] || allocatedOutputs_[p]) return false;
        ++inputUseCount_[p];
        freeOutputs_.reset(p);
        return true;
    }

    void ReleaseOutput(int pin) override
    {
        if (!InRange(pin)) return;
        const size_t p = static_cast<size_t>(pin);
        if (!allocatedOutputs_[p]) return;
        allocatedOutputs_.reset(p);
        freeOutputs_.set(p);
        if (inputCapable_[p]) freeInputs_.set(p);
    }

    // A pin that no input signal uses is left alone: the count never goes below 0.
    void ReleaseInput(int pin) override
    {
        if (!InRange(pin)) return;
        const size_t p = static_cast<size_t>(pin);
        if (inputUseCount_[p] <= 0) return;
        if (--inputUseCount_[p] > 0) return;
        freeInputs_.set(p);
        if (outputCapable_[p]) freeOutputs_.set(p);
    }

    // The emergency-stop input (signal 1) only on the module's own e-stop pin; every
    // other signal on any input pin.
    bool CanAssignInput(int signal, int pin) const override
    {
        if (!InRange(pin) || !inputCapable_[static_cast<size_t>(pin)]) return false;
        return signal != EmergencyStopInput || pin == estopPin_;
    }

    bool IsOutputAllocated(int pin) const { return InRange(pin) && allocatedOutputs_[static_cast<size_t>(pin)]; }
    // How many input signals use the pin (0 outside the module).
    int GetInputUseCount(int pin) const { return InRange(pin) ? inputUseCount_[static_cast<size_t>(pin)] : 0; }

protected:
    ConnectorModule(const char* inputs, const char* outputs, int estopPin)
        : inputCapable_(inputs), freeInputs_(inputCapable_), outputCapable_(outputs),
          freeOutputs_(outputCapable_), estopPin_(estopPin)
    {
    }

    static bool InRange(int pin) { return pin >= 0 && pin < static_cast<int>(N); }
    bool IsOutputCapable(int pin) const { return InRange(pin) && outputCapable_[static_cast<size_t>(pin)]; }

private:
    static int NextIn(const std::bitset<N>& set, int after)
    {
        for (int pin = after < -1 ? 0 : after + 1; pin < static_cast<int>(N); ++pin)
            if (set[static_cast<size_t>(pin)]) return pin;
        return -1;
    }

    const std::bitset<N> inputCapable_;
    std::bitset<N> freeInputs_;
    const std::bitset<N> outputCapable_;
    std::bitset<N> freeOutputs_;
    std::bitset<N> allocatedOutputs_;
    std::array<std::int32_t, N> inputUseCount_{};
    const int estopPin_;
};
