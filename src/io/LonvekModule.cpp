/*
 * Describes the 40-pin controller through constant tables: one for pin names, two that map pins to
 * input and output bits. Output assignment starts from the pin's capability and then applies the
 * fixed pins of two signals.
 */
#include "io/LonvekModule.h"

#include <array>

namespace {

constexpr int EstopPin = 11;
constexpr int PwmSignal = 5;
constexpr int PwmPin = 17;
constexpr int ChargePumpSignal = 6;
constexpr int ChargePumpPin = 16;

constexpr PinBitTable<40> InputBits = {{10, 0, 4}, {15, 4, 1}, {31, 9, 1}, {35, 12, 1}};
constexpr PinBitTable<40> OutputBits = {{1, 0, 1},  {14, 1, 1}, {16, 2, 1},
                                        {17, 3, 1}, {21, 4, 1}, {34, 5, 1}};

struct PinName {
    int pin;
    const char* name;
};

// The array size must match the number of entries. With fewer entries the rest would be filled
// with pin 0 and a null name, which GetPinName would turn into a string.
constexpr std::array<PinName, 13> PinNames = {{{1, "Relais1"},
                                                {10, "Input3"},
                                                {11, "EStop"},
                                                {12, "Input2"},
                                                {13, "Input1"},
                                                {14, "Relais2"},
                                                {15, "Input4"},
                                                {16, "WDog"},
                                                {17, "PWM"},
                                                {21, "Enable"},
                                                {31, "DFault"},
                                                {34, "Brake"},
                                                {35, "Probe"}}};

} // namespace

LonvekModule::LonvekModule()
    : ConnectorModule("0000100010000000000000001011110000000000",
                      "0000010000000000001000110100000000000010", EstopPin)
{
}

std::string LonvekModule::GetPinName(int pin) const
{
    for (const PinName& entry : PinNames)
        if (entry.pin == pin) return entry.name;
    return "???";
}

bool LonvekModule::CanAssignOutput(int signal, int pin) const
{
    if (!IsOutputCapable(pin)) return false;
    // The tie works one way only: signals 5 and 6 are bound to their pins, but another signal is
    // accepted on pins 16 and 17 too, as long as the pin is output capable.
    if (signal == PwmSignal) return pin == PwmPin;
    if (signal == ChargePumpSignal) return pin == ChargePumpPin;
    return true;
}

int LonvekModule::GetInputBit(int pin) const
{
    return InputBits.At(pin);
}

int LonvekModule::GetOutputBit(int pin) const
{
    return OutputBits.At(pin);
}
