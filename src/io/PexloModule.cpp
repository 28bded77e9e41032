/*
 * Answers which pins of the module can carry inputs or outputs, and which bit each one has. Only
 * outputs are booked, in a bit set of free pins that AllocateOutput and ReleaseOutput change and
 * NextFreeOutput searches. The input methods and the CanAssign checks look at pin ranges alone.
 */
#include "io/PexloModule.h"

namespace {

constexpr int FirstPin = 1;
constexpr int LastInOutPin = 8;
constexpr int LastInputPin = 16;

bool IsInOutPin(int pin)
{
    return pin >= FirstPin && pin <= LastInOutPin;
}

bool IsInputPin(int pin)
{
    return pin >= FirstPin && pin <= LastInputPin;
}

} // namespace

PexloModule::PexloModule()
{
    // Pin 0 and the pins from 9 up are never set, so the search for a free output passes over them
    // without a range check.
    for (int pin = FirstPin; pin <= LastInOutPin; ++pin) freeOutputs_.set(static_cast<size_t>(pin));
}

int PexloModule::NextFreeOutput(int after) const
{
    for (int pin = after < -1 ? 0 : after + 1; pin < PinCount; ++pin)
        if (freeOutputs_[static_cast<size_t>(pin)]) return pin;
    return -1;
}

int PexloModule::NextFreeInput(int after) const
{
    // Inputs are not booked, so this just counts on: 0 gives 1, 15 gives 16, and 16 gives -1.
    const int pin = after < FirstPin ? FirstPin : after + 1;
    return pin <= LastInputPin ? pin : -1;
}

std::string PexloModule::GetPinName(int pin) const
{
    if (pin < 0 || pin >= PinCount) return "???";
    if (pin <= LastInOutPin) return "InOut Pin" + std::to_string(pin);
    // Input names start again at 1: pin 9 is "Input Pin1".
    return "Input Pin" + std::to_string(pin - LastInOutPin);
}

bool PexloModule::AllocateOutput(int pin)
{
    if (!IsInOutPin(pin) || !freeOutputs_[static_cast<size_t>(pin)]) return false;
    freeOutputs_.reset(static_cast<size_t>(pin));
    return true;
}

bool PexloModule::AllocateInput(int pin)
{
    return IsInputPin(pin);
}

void PexloModule::ReleaseOutput(int pin)
{
    if (IsInOutPin(pin)) freeOutputs_.set(static_cast<size_t>(pin));
}

bool PexloModule::CanAssignInput(int, int pin) const
{
    return IsInputPin(pin);
}

bool PexloModule::CanAssignOutput(int, int pin) const
{
    // Tells only whether the pin is capable; one already booked passes here and is refused by
    // AllocateOutput.
    return IsInOutPin(pin);
}

int PexloModule::GetInputBit(int pin) const
{
    // Pin 1 is bit 0 and pin 16 bit 15; pin 0 gives -1, the same as a pin out of range.
    return pin >= 0 && pin < PinCount ? pin - 1 : -1;
}

int PexloModule::GetOutputBit(int pin) const
{
    return GetInputBit(pin);
}
