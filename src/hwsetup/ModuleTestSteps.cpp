#include "hwsetup/ModuleTestSteps.h"

#include <cstdio>

namespace {

// The handwheel module's buttons in the order in which they count when several are newly
// pressed together: input bit, the state it sets and the LED word it lights.
struct HandwheelButton {
    int bit;
    int state;
    int32_t output;
};
constexpr int AxisButtonBit = 1;
constexpr int AxisState = 2;
constexpr int AxisSteps = 6;
constexpr HandwheelButton HandwheelButtons[] = {
    {8, 9, 0x0400},  // park
    {9, 10, 0x0800}, // coolant
    {AxisButtonBit, AxisState, 0}, // axis: one of the six axis LEDs
    {2, 3, 0x0080},  // speed
    {0, 1, 0x0001},  // start
    {3, 4, 0x0100},  // feed
    {4, 5, 0x0200},  // spindle
    {7, 8, 0},       // zero: all off
    {10, 11, 0x1000}, // macro 1
    {11, 12, 0x2000}, // macro 2
};

// The handset's LEDs (output bits 0 to 4) and the input bits of the buttons that light each.
constexpr uint32_t HandsetLedGroups[] = {
    (1u << 0) | (1u << 22) | (1u << 15),               // start LED: start, home, X+
    (1u << 9) | (1u << 21) | (1u << 19) | (1u << 20),  // exhaust LED: exhaust, measure, Z+, Z-
    (1u << 10) | (1u << 8) | (1u << 16),               // macro 1 LED: macro 1, park, X-
    (1u << 11) | (1u << 7) | (1u << 17) | (1u << 18),  // macro 2 LED: macro 2, zero, Y+, Y-
    (1u << 5),                                         // enable LED: enable
};

// The module's display commands: a lead byte, the command, a zero.
constexpr char DisplayLead = static_cast<char>(0xFF);
constexpr char DisplayClear = 0x01;
constexpr char DisplayWrite = 0x02;

} // namespace

// ---- Handwheel module ----------------------------------------------------------------------

std::string HandwheelTestStep::ClearDisplayBytes() { return std::string{DisplayLead, DisplayClear, '\0'}; }

std::string HandwheelTestStep::DisplayLine(int state, int32_t position)
{
    char text[64];
    const int length = std::snprintf(text, sizeof text, "XXXstate = %02d      pos = %03d       ", state,
                                     static_cast<int>(position));
    std::string line(text, static_cast<size_t>(length));
    line[0] = DisplayLead;
    line[1] = DisplayWrite;
    line[2] = '\0';
    return line;
}

void HandwheelTestStep::BeginRun()
{
    output_ = 0;
    state_ = 0;
}

HandwheelTestStep::Result HandwheelTestStep::Poll(std::optional<uint32_t> inputs, std::optional<int32_t> position)
{
    Result result;
    PollButtons(inputs, result);
    PollWheel(position, result);
    return result;
}

void HandwheelTestStep::PollButtons(std::optional<uint32_t> inputs, Result& result)
{
    const uint32_t word = inputs.value_or(0);
    if (inputs) {
        result.lamps = word;
        result.redLampEnabled = (word & (1u << EnablePanicBit)) == 0;
    }
    const uint32_t pressed = word & ~previous_;
    previous_ = word;
    for (const HandwheelButton& button : HandwheelButtons) {
        if ((pressed & (1u << button.bit)) == 0) continue;
        if (button.bit == AxisButtonBit) {
            if (state_ == AxisState) step_ = (step_ + 1) % AxisSteps;
            output_ = 1 << (step_ + 1);
        } else {
            output_ = button.output;
        }
        state_ = button.state;
        break;
    }
    result.outputWord = output_;
}

void HandwheelTestStep::PollWheel(std::optional<int32_t> position, Result& result) const
{
    if (position) result.gauge = *position % CountsPerTurn;
    result.display = DisplayLine(state_, position.value_or(0));
}

// ---- Handset module ------------------------------------------------------------------------

std::array<int, 3> HandsetTestStep::Gauges(const std::array<int32_t, Counters>& counters)
{
    // Tenths rounded half up for positive counters; the division truncates toward zero.
    const auto tenths = [](int32_t counter) { return static_cast<int>((static_cast<int64_t>(counter) + 5) / 10); };
    return {tenths(counters[3]), static_cast<int>(static_cast<int64_t>(counters[5]) + 1), tenths(counters[4])};
}

int32_t HandsetTestStep::OutputWord(uint32_t inputs)
{
    int32_t word = 0;
    for (size_t led = 0; led < std::size(HandsetLedGroups); ++led)
        if ((inputs & HandsetLedGroups[led]) != 0) word |= 1 << led;
    return word;
}

HandsetTestStep::Result HandsetTestStep::Poll(std::optional<uint32_t> inputs,
                                              const std::optional<std::array<int32_t, Counters>>& counters)
{
    Result result;
    result.lamps = inputs;
    if (counters) result.gauges = Gauges(*counters);
    result.outputWord = OutputWord(inputs.value_or(0));
    return result;
}

// ---- I/O extension module ------------------------------------------------------------------

int32_t IoExtensionTestStep::Toggle(int box, bool ticked)
{
    const int32_t bit = box >= 1 && box <= Pins ? 1 << (box - 1) : 0;
    if (ticked) output_ |= bit;
    else output_ &= ~bit;
    return output_;
}
