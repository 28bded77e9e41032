/*
 * Describes the pins of one connector through two masks and two bit tables, and answers from them
 * which bit a pin has. PWM and charge pump functions are looked up in the Tarvik's table after a
 * check of the pin.
 */
#include "io/SelmarinModule.h"

#include "io/TarvikModule.h"

namespace {

constexpr int EstopPin = 11;
constexpr int PwmSignal = 5;
constexpr int ChargePumpSignal = 6;
constexpr int NamedPins = 20;

// The pins listed here and in OutputBits are those set in the constructor's masks, counted from
// the right; change them together.
constexpr PinBitTable<40> InputBits = {{10, 0, 4}, {15, 4, 1}, {35, 12, 1}};
constexpr PinBitTable<40> OutputBits = {{1, 0, 1}, {14, 1, 1}, {16, 2, 2}};

} // namespace

SelmarinModule::SelmarinModule()
    : ConnectorModule("0000100000000000000000001011110000000000",
                      "0000000000000000000000110100000000000010", EstopPin)
{
}

std::string SelmarinModule::GetPinName(int pin) const
{
    if (!InRange(pin)) return "???";
    return "Lpt1 pin" + std::to_string(pin < NamedPins ? pin : 24);
}

bool SelmarinModule::CanAssignOutput(int signal, int pin) const
{
    if (!IsOutputCapable(pin)) return false;
    // Other signals may use any output pin, but the PWM signal only pins 1 and 17.
    return signal != PwmSignal || pin == 1 || pin == 17;
}

int SelmarinModule::GetInputBit(int pin) const
{
    return InputBits.At(pin);
}

int SelmarinModule::GetOutputBit(int pin) const
{
    return OutputBits.At(pin);
}

bool SelmarinModule::GetPinFunctionTable(int signal, int pin, const std::uint8_t*& pairs, int& count)
{
    const bool ownPin = (signal == PwmSignal && (pin == 0 || pin == 1 || pin == 17)) ||
                        (signal == ChargePumpSignal && (pin == 0 || pin == 16));
    if (ownPin) return TarvikModule::GetPinFunctionTable(signal, pin, pairs, count);
    // A refused pair leaves an empty table behind, not the caller's old values.
    pairs = nullptr;
    count = 0;
    return false;
}
