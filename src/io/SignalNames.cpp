/*
 * Supplies the standard inputs and outputs with their English names, and the translated texts
 * under which signals are shown. The lists are built once on first use and hold untranslated
 * names; the two name functions translate at the time of display. Per-motor inputs and handwheel
 * signals get their shown text from the number alone, and the motor inputs name the axis that the
 * motor drives at that moment.
 */
#include "io/SignalNames.h"

#include "core/AxisAssignment.h"
#include "core/FillText.h"
#include "core/Language.h"
#include "io/IoModule.h"

#include <wx/translation.h>

namespace {

// Each motor group uses the last digits 0 to 8 of its ten numbers, which leaves 49 free for a
// signal of its own.
constexpr int Motors = 9;
constexpr int ServoReadyInputs = 10;
constexpr int LimitMinusInputs = 20;
constexpr int HomeSwitchInputs = 30;
constexpr int LimitPlusInputs = 40;
constexpr int FirstJogKeyInput = 72;
constexpr int FirstAxisLedOutput = 61;
constexpr int LastAxisLedOutput = 66;

// The number in place of the first "%d" of a (translated) pattern.
std::string FillNumber(const std::string& pattern, int number)
{
    return FillFirst(pattern, "%d", std::to_string(number));
}

// The per-motor groups: first signal, stored name, the text shown with the axis.
struct MotorGroup {
    // The stored name carries the motor number (%d), the shown text the axis (%s), so the two
    // patterns are separate entries for translation.
    int first;
    const char* stored;
    const char* shown;
};

// The row order matters: GetInputSignalName takes the tens digit of the signal number less one as
// the index, so the rows must stay in the order 10, 20, 30, 40.
constexpr MotorGroup MotorGroups[] = {
    {ServoReadyInputs, wxTRANSLATE("servo ready axis%d"), wxTRANSLATE("servo ready axis %s")},
    {LimitMinusInputs, wxTRANSLATE("limit- axis%d"), wxTRANSLATE("limit- axis %s")},
    {HomeSwitchInputs, wxTRANSLATE("home switch axis%d"), wxTRANSLATE("home switch axis %s")},
    {LimitPlusInputs, wxTRANSLATE("limit+ axis%d"), wxTRANSLATE("limit+ axis %s")},
};

std::vector<StandardSignal> MakeInputSignals()
{
    // wxTRANSLATE only marks a text for the translation catalogue and returns it unchanged, so the
    // names stay English here.
    std::vector<StandardSignal> signals = {
        {1, wxTRANSLATE("emergency stop"), 1},    {2, wxTRANSLATE("alarm 1"), 0},
        {3, wxTRANSLATE("alarm 2"), 0},           {4, wxTRANSLATE("tool length probe"), 0},
        {5, wxTRANSLATE("stand still"), 1},       {6, wxTRANSLATE("safety loop 1"), 0},
        {7, wxTRANSLATE("safety loop 2"), 0},     {8, wxTRANSLATE("air pressure OK"), 1},
        {9, wxTRANSLATE("3D/edge probe"), 0},
    };
    // Adds 10..18, 20..28, 30..38 and 40..48, with names such as "servo ready axis0", where the
    // number is the motor and not an axis.
    for (const MotorGroup& group : MotorGroups)
        for (int m = 0; m < Motors; ++m)
            signals.push_back({group.first + m, FillNumber(group.stored, m),
                               group.first == ServoReadyInputs ? 1 : 0});
    const std::vector<StandardSignal> rest = {
        {49, wxTRANSLATE("VFD speed OK"), 0},       {50, wxTRANSLATE("tool clamped"), 1},
        {51, wxTRANSLATE("tool released"), 1},      {52, wxTRANSLATE("toolchanger open"), 1},
        {53, wxTRANSLATE("toolchanger closed"), 1}, {54, wxTRANSLATE("plasma THC up"), 0},
        {55, wxTRANSLATE("plasma THC down"), 0},    {56, wxTRANSLATE("plasma touch probe"), 0},
        {57, wxTRANSLATE("plasma arc OK"), 1},      {58, wxTRANSLATE("safety door open 1"), 0},
        {59, wxTRANSLATE("safety door open 2"), 0}, {80, wxTRANSLATE("VFD load"), 0},
        {81, wxTRANSLATE("auto homing done"), 0},
    };
    signals.insert(signals.end(), rest.begin(), rest.end());
    return signals;
}

std::vector<StandardSignal> MakeOutputSignals()
{
    // The handwheel LEDs, 61 to 66, are not in this list; GetOutputSignalName makes their text
    // from the number.
    return {
        {1, wxTRANSLATE("servo enable"), 0},
        {2, wxTRANSLATE("current reduction"), 3},
        {3, wxTRANSLATE("spindle forward"), 0},
        {4, wxTRANSLATE("spindle reverse"), 0},
        {5, wxTRANSLATE("PWM output"), 0},
        {6, wxTRANSLATE("charge pump"), 3},
        {7, wxTRANSLATE("mist coolant"), 0},
        {8, wxTRANSLATE("flood coolant"), 0},
        {9, wxTRANSLATE("holding brake"), 3},
        {10, wxTRANSLATE("unlock door"), 3},
        {11, wxTRANSLATE("safety loop 1"), 3},
        {12, wxTRANSLATE("safety loop 2"), 3},
        {13, wxTRANSLATE("open toolchanger"), 0},
        {14, wxTRANSLATE("tool unclamp"), 0},
        {15, wxTRANSLATE("tool clean air"), 0},
        {16, wxTRANSLATE("sealing air"), 0},
        {17, wxTRANSLATE("servo enable inverted"), 3},
        {18, wxTRANSLATE("current reduction inverted"), 0},
        {19, wxTRANSLATE("automatic lubrication"), 0},
        {20, wxTRANSLATE("mist coolant X+"), 0},
        {21, wxTRANSLATE("mist coolant X-"), 0},
        {22, wxTRANSLATE("mist coolant Y+"), 0},
        {23, wxTRANSLATE("mist coolant Y-"), 0},
        {24, wxTRANSLATE("traffic light red"), 3},
        {25, wxTRANSLATE("traffic light yellow"), 0},
        {26, wxTRANSLATE("traffic light green"), 0},
        {27, wxTRANSLATE("homing completed"), 3},
    };
}

// The motor's axis: its name, with "(m)" or "(s)" when two motors drive it; the motor
// number when it drives none.
std::string AxisText(int motor, const AxisAssignment& axes)
{
    const int axis = axes.GetMotorAxis(motor);
    // A negative axis means that the motor drives none.
    if (axis < 0) return std::to_string(motor);
    std::string text = axes.GetAxisName(axis);
    if (axes.GetMasterMotor(axis) >= 0)
        text += Translate(motor == axes.GetSlaveMotor(axis) ? wxTRANSLATE("(m)") : wxTRANSLATE("(s)"));
    return text;
}

} // namespace

const std::vector<StandardSignal>& StandardInputSignals()
{
    // Built on the first call, which C++ guards against concurrent callers, and kept until the
    // program ends, so callers may hold on to the reference.
    static const std::vector<StandardSignal> signals = MakeInputSignals();
    return signals;
}

const std::vector<StandardSignal>& StandardOutputSignals()
{
    static const std::vector<StandardSignal> signals = MakeOutputSignals();
    return signals;
}

std::string GetInputSignalName(const Signal& signal, const AxisAssignment* axes)
{
    const int number = signal.number;
    // User signals keep their name exactly as stored; it is not looked up for translation.
    if (IsUserSignal(number)) return signal.name;
    const int group = number / 10;
    const int motor = number % 10;
    // Signal 23 has group 2 and motor 3 and so uses the second row, "limit- axis %s". Signal 49
    // has the digit 9, fails the motor test and goes on to the plain translation at the end.
    if (motor < Motors && group >= 1 && group <= 4) {
        // A caller can pass an assignment of its own; null stands for the global one.
        const std::string axis = AxisText(motor, axes ? *axes : TheAxisAssignment);
        // The pattern is translated before the axis is filled in, since the catalogue knows only
        // the text with its placeholder.
        return FillText(Translate(MotorGroups[group - 1].shown), {axis});
    }
    // The number of key names sets the end of this range, so a longer list takes in more signal
    // numbers after 72.
    if (number >= FirstJogKeyInput && number < FirstJogKeyInput + static_cast<int>(JogKeyNames.size()))
        return FillText(Translate(wxTRANSLATE("handwheel %s button")),
                        {JogKeyNames[static_cast<size_t>(number - FirstJogKeyInput)]});
    return Translate(signal.name);
}

std::string GetOutputSignalName(const Signal& signal)
{
    const int number = signal.number;
    if (IsUserSignal(number)) return signal.name;
    if (number >= FirstAxisLedOutput && number <= LastAxisLedOutput)
        return FillNumber(Translate(wxTRANSLATE("handwheel axis%d LED")), number - FirstAxisLedOutput + 1);
    return Translate(signal.name);
}

bool NeedsLatencyHint(int number)
{
    // Meant for input numbers: the tool length probe (4), the 3D/edge probe (9) and the home
    // switches 30 to 38. Outputs share these numbers with other meanings, so an output number
    // gives no useful answer.
    return number == 4 || number == 9 || (number >= HomeSwitchInputs && number < HomeSwitchInputs + Motors);
}
