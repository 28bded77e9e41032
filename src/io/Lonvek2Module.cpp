/*
 * Names the pins of the 50-pin controller, decides which signal may drive which output pin, and
 * looks up each pin's input and output bit in constant tables.
 */
#include "io/Lonvek2Module.h"

namespace {

constexpr int EstopPin = 20;
constexpr int PwmSignal = 5;
constexpr int PwmPin = 17;
constexpr int SecondPwmPin = 9;

constexpr PinBitTable<50> InputBits = {{20, 1, 1}, {21, 3, 1}, {22, 2, 1}, {23, 0, 1},
                                       {24, 4, 3}, {27, 8, 10}, {37, 18, 6}};
constexpr PinBitTable<50> OutputBits = {{1, 0, 8}, {9, 14, 1}, {10, 8, 6}, {16, 15, 1}, {17, 17, 1}};

// A name with a number counted from the first pin of its group.
std::string Numbered(const char* word, int number)
{
    return word + std::to_string(number);
}

} // namespace

Lonvek2Module::Lonvek2Module()
    : ConnectorModule("00000001111111111111111111111100000000000000000000",
                      "00000000000000000000000000000000111111111111111110", EstopPin)
{
}

std::string Lonvek2Module::GetPinName(int pin) const
{
    if (pin >= 1 && pin <= 9) return Numbered("Output", pin);
    // Subtracting the pin before the group makes each group count from 1: pin 12 is "Enable3", pin
    // 27 is "Input1".
    if (pin >= 10 && pin <= 15) return Numbered("Enable", pin - 9);
    if (pin == 16) return "WDog";
    if (pin == 17) return "PWM";
    if (pin == 20) return "EStop";
    if (pin >= 21 && pin <= 26) return Numbered("RefSw", pin - 20);
    if (pin >= 27 && pin <= 36) return Numbered("Input", pin - 26);
    if (pin >= 37 && pin <= 42) return Numbered("Status", pin - 36);
    // Pins outside the named groups, such as 18 and 19, end here.
    return "???";
}

bool Lonvek2Module::CanAssignOutput(int signal, int pin) const
{
    if (!IsOutputCapable(pin)) return false;
    // Pin 9 accepts signal 5 but stays open to other signals, whereas pin 17 refuses them in the
    // line below.
    if (signal == PwmSignal) return pin == PwmPin || pin == SecondPwmPin;
    return pin != PwmPin;
}

int Lonvek2Module::GetInputBit(int pin) const
{
    return InputBits.At(pin);
}

int Lonvek2Module::GetOutputBit(int pin) const
{
    return OutputBits.At(pin);
}
