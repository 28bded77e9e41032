/*
 * Describes the controller's pins by constant tables: which pins can be inputs or outputs, which
 * bit of the input or output word each one uses, and which byte pairs route a special function to
 * a pin. The methods are lookups in these tables and change nothing in the module object.
 */
#include "io/TarvikModule.h"

#include <array>

namespace {

constexpr int EstopPin = 11;
constexpr int PwmSignal = 5;
constexpr int PinsPerConnector = 20;

// Each entry is first pin, first bit and run length: {10, 0, 4} puts pins 10..13 on bits 0..3.
// Pins 22..29 appear in both tables with different bits, 16..23 as inputs and 8..15 as outputs.
constexpr PinBitTable<40> InputBits = {{10, 0, 4}, {15, 4, 1}, {22, 16, 8}, {30, 8, 4}, {35, 12, 1}};
constexpr PinBitTable<40> OutputBits = {{1, 0, 1},  {14, 1, 1}, {16, 2, 2}, {21, 4, 1},
                                        {22, 8, 8}, {34, 5, 1}, {36, 6, 2}};

// Entries of the module's pin mapping table: 2A the PWM pin, 28 and 29 the charge-pump
// pins; 18, 1B, 1F normally hold pins 1, 17 and 37 and 1A, 1E pins 16 and 36, and get 0
// while their pin carries a special function.
struct PinFunction {
    int signal;
    int pin;
    // Only the first `count` pairs are valid; shorter rows leave the rest of the array zero.
    std::array<std::uint8_t, 8> pairs;
    int count;
};

constexpr std::array<PinFunction, 8> PinFunctions = {{
    {5, 0, {0x2A, 0x00, 0x1B, 0x11, 0x1F, 0x25, 0x18, 0x01}, 4},
    {5, 1, {0x18, 0x00, 0x1B, 0x11, 0x2A, 0x01, 0x1F, 0x25}, 4},
    {5, 9, {0x2A, 0x09}, 1},
    {5, 17, {0x1B, 0x00, 0x2A, 0x11, 0x1F, 0x25, 0x18, 0x01}, 4},
    {5, 37, {0x1F, 0x00, 0x2A, 0x25, 0x1B, 0x11, 0x18, 0x01}, 4},
    {6, 0, {0x28, 0x00, 0x29, 0x00, 0x1A, 0x10, 0x1E, 0x24}, 4},
    {6, 16, {0x1A, 0x00, 0x28, 0x10}, 2},
    {6, 36, {0x1E, 0x00, 0x29, 0x24}, 2},
}};

} // namespace

TarvikModule::TarvikModule()
    : ConnectorModule("0000101111111111110000001011110000000000",
                      "0011010000111111111000110100000000000010", EstopPin)
{
}

std::string TarvikModule::GetPinName(int pin) const
{
    if (!InRange(pin)) return "???";
    // Pin 25 gives 25 / 20 + 1 = 2 and 25 % 20 = 5, so "Lpt2 pin5".
    return "Lpt" + std::to_string(pin / PinsPerConnector + 1) + " pin" + std::to_string(pin % PinsPerConnector);
}

bool TarvikModule::CanAssignOutput(int signal, int pin) const
{
    if (!IsOutputCapable(pin)) return false;
    return signal != PwmSignal || pin == 1 || pin == 17 || pin == 37;
}

int TarvikModule::GetInputBit(int pin) const
{
    return InputBits.At(pin);
}

int TarvikModule::GetOutputBit(int pin) const
{
    return OutputBits.At(pin);
}

bool TarvikModule::HasThc() const
{
    return GetLabel().find("THC") != std::string::npos;
}

bool TarvikModule::GetPinFunctionTable(int signal, int pin, const std::uint8_t*& pairs, int& count)
{
    for (const PinFunction& function : PinFunctions) {
        if (function.signal != signal || function.pin != pin) continue;
        // The caller gets a pointer into the constant table and must not free it. The loop
        // variable has to stay a reference, as a pointer into a copy would dangle.
        pairs = function.pairs.data();
        count = function.count;
        return true;
    }
    pairs = nullptr;
    count = 0;
    return false;
}
