/*
 * Answers pin questions for three panel variants from one 40-pin numbering, with buttons at pins
 * 1..12 and from 30 up and LEDs from 13 to 27. The variant, fixed at construction, selects the
 * capability sets, some of the names and the output bit layout. Only freeOutputs_ changes later:
 * AllocateOutput takes an LED out of it and ReleaseOutput puts it back, while inputs can be given
 * out repeatedly.
 */
#include "io/ZemtModule.h"

#include <array>

namespace {

constexpr int HandwheelPins = 30;
constexpr int FirstLed = 13;
constexpr int LastLed = 27;
constexpr int FirstJogKey = 30;
constexpr int LastHandwheelButton = 12;
constexpr int MatrixColumns = 4;

// The buttons of the handset and of the key-matrix panel, and the LEDs of each variant.
const char* const HandsetInputs = "11111111000000000000000001111101000010";
// A bitset reads its string from the highest bit down, so the last character is pin 0, and pins
// beyond the string's length are clear. This one sets pins 1..12 and 30..33, the sixteen keys of a
// four by four matrix.
const char* const KeyMatrixInputs = "00001111000000000000000001111111111110";
const char* const HandwheelOutputs = "000111111111111110000000000000";
const char* const HandsetOutputs = "001111000000000010000000000000";

// Names of pins 1..27 and 36, 37 (index = pin); pins 10 and 24 depend on the variant.
constexpr std::array<const char*, 38> PinNames = {
    "???",           "start button",   "axis button",    "speed button",  "feed button",
    "spindle button", "enable button", "enable panic",   "zero button",   "park button",
    nullptr,         "macro 1 button", "macro 2 button", "start LED",     nullptr,
    nullptr,         nullptr,          nullptr,          nullptr,         nullptr,
    "speed LED",     "feed LED",       "spindle LED",    "park LED",      nullptr,
    "macro 1 LED",   "macro 2 LED",    "enable LED",     "???",           "???",
    nullptr,         nullptr,          nullptr,          nullptr,         nullptr,
    nullptr,         "measure button", "home button"};

// Row and column in a four-column key matrix, spelled as the panel's firmware does.
std::string MatrixName(int key)
{
    // Key 6, which is pin 7, gives row 6 / 4 + 1 = 2 and column 6 % 4 + 1 = 3.
    return "martix " + std::to_string(key / MatrixColumns + 1) + "/" + std::to_string(key % MatrixColumns + 1);
}

} // namespace

// freeOutputs_ starts as a copy of outputCapable_, so it must stay declared after it: members are
// initialised in the order of declaration.
ZemtModule::ZemtModule(int variant)
    : variant_(variant),
      outputCapable_(variant == HandsetVariant ? HandsetOutputs : HandwheelOutputs),
      inputCapable_(variant == HandsetVariant ? HandsetInputs : KeyMatrixInputs),
      freeOutputs_(outputCapable_)
{
}

int ZemtModule::GetPinCount() const
{
    return variant_ == HandwheelVariant ? HandwheelPins : ModelPins;
}

bool ZemtModule::IsInput(int pin) const
{
    if (pin < 0 || pin >= ModelPins) return false;
    // The handwheel must be decided here, because its inputCapable_ is filled with the key-matrix
    // set, which also has pins 30..33.
    if (variant_ == HandwheelVariant) return pin >= 1 && pin <= LastHandwheelButton;
    return inputCapable_[static_cast<size_t>(pin)];
}

int ZemtModule::NextFreeOutput(int after) const
{
    // The search begins just after `after`; -1 or less starts it at pin 0 and keeps the index from
    // going negative.
    for (int pin = after < -1 ? 0 : after + 1; pin < ModelPins; ++pin)
        if (freeOutputs_[static_cast<size_t>(pin)]) return pin;
    return -1;
}

int ZemtModule::NextFreeInput(int after) const
{
    for (int pin = after < -1 ? 0 : after + 1; pin < ModelPins; ++pin)
        if (IsInput(pin)) return pin;
    return -1;
}

std::string ZemtModule::GetPinName(int pin) const
{
    if (pin < 0 || pin >= ModelPins) return "???";
    if (variant_ == KeyMatrixVariant) {
        if (pin >= 1 && pin <= LastHandwheelButton) return MatrixName(pin - 1);
        // Pins 30..33 continue the count as keys 12..15, the fourth row.
        if (pin >= FirstJogKey && pin < FirstJogKey + MatrixColumns)
            return MatrixName(pin - FirstJogKey + LastHandwheelButton);
    }
    if (pin == 10) return variant_ == HandwheelVariant ? "coolant button" : "exhaust button";
    if (pin == 24) return variant_ == HandwheelVariant ? "coolant LED" : "exhaust LED";
    if (pin >= 14 && pin <= 19) return "axis" + std::to_string(pin - FirstLed) + " LED";
    if (pin >= FirstJogKey && pin < FirstJogKey + static_cast<int>(JogKeyNames.size()))
        return std::string(JogKeyNames[static_cast<size_t>(pin - FirstJogKey)]) + " button";
    if (pin >= static_cast<int>(PinNames.size())) return "???";
    // The null entries of the table must all be caught by the branches above, because building a
    // string from a null pointer is undefined.
    return PinNames[static_cast<size_t>(pin)];
}

bool ZemtModule::AllocateOutput(int pin)
{
    // The range test comes first, as the bitset's index operator does not check its bounds.
    if (pin < FirstLed || pin > LastLed || !freeOutputs_[static_cast<size_t>(pin)]) return false;
    freeOutputs_.reset(static_cast<size_t>(pin));
    return true;
}

bool ZemtModule::AllocateInput(int pin)
{
    return IsInput(pin);
}

void ZemtModule::ReleaseOutput(int pin)
{
    if (pin >= FirstLed && pin <= LastLed) freeOutputs_.set(static_cast<size_t>(pin));
}

bool ZemtModule::CanAssignInput(int, int pin) const
{
    return IsInput(pin);
}

bool ZemtModule::CanAssignOutput(int, int pin) const
{
    return pin >= FirstLed && pin <= LastLed;
}

int ZemtModule::GetInputBit(int pin) const
{
    if (!IsInput(pin)) return -1;
    // Pins 1..12 use bits 0..11 and pins from 30 continue at bit 15, so pin 36 is bit 21.
    return pin < FirstJogKey ? pin - 1 : pin - 15;
}

int ZemtModule::GetOutputBit(int pin) const
{
    if (pin < 0 || pin >= ModelPins || !outputCapable_[static_cast<size_t>(pin)]) return -1;
    // Pin 13 is bit 0 and pin 26 is bit 13 for these variants.
    if (variant_ != HandsetVariant) return pin - FirstLed;
    // The handset's LEDs: start on bit 0, pins 24..27 on bits 1..4.
    return pin == FirstLed ? 0 : pin - 23;
}
