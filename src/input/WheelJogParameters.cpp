/*
 * Picks one of four configured speed and step pairs from the axis type and the mode, then resolves
 * each half separately. A negative position selects the set's own value; otherwise the speed comes
 * from the caller's lookup and the step from the JogStep table.
 */
#include "input/WheelJogParameters.h"

#include "core/AxisAssignment.h"
#include "core/AxisIds.h"
#include "core/MachineConfig.h"

#include <array>

namespace {

struct WheelSet {
    const SharedValue<int>& speedPosition;
    const SharedValue<double>& speedValue;
    const SharedValue<int>& stepPosition;
    const SharedValue<double>& stepValue;
};

constexpr double PitchDivisor = 4.0;

} // namespace

bool ComputeWheelJogParameters(double& step, double& speed, int axis, int mode, const JogSpeedOfPosition& speedOf)
{
    if (mode != 0 && mode != 1) return false;
    const MachineConfig& c = TheMachineConfig;
    const std::array<WheelSet, 4> sets = {{
        {c.WheelLinSpeed1, c.WheelLinSpeed1v, c.WheelLinStep1, c.WheelLinStep1v},
        {c.WheelLinSpeed2, c.WheelLinSpeed2v, c.WheelLinStep2, c.WheelLinStep2v},
        {c.WheelRotSpeed1, c.WheelRotSpeed1v, c.WheelRotStep1, c.WheelRotStep1v},
        {c.WheelRotSpeed2, c.WheelRotSpeed2v, c.WheelRotStep2, c.WheelRotStep2v},
    }};
    const bool rotary = IsRotaryAxisId(TheAxisAssignment.GetAxisId(axis));
    // Linear sets are 0 and 1, rotary ones 2 and 3: a rotary axis in mode 1 gives 1 + 2 = 3.
    const WheelSet& set = sets[static_cast<size_t>(mode + (rotary ? 2 : 0))];
    const int speedPosition = set.speedPosition.Get();
    speed = speedPosition < 0 ? set.speedValue.Get() : speedOf(speedPosition);
    // An axis outside the table keeps speed 0.
    if (speed == 0.0 && axis >= 0 && axis < NumAxes) speed = c.Axes[static_cast<size_t>(axis)].MaxVelocity.Get();
    const int stepPosition = set.stepPosition.Get();
    // A position past the end of JogStep gives step 0.
    if (stepPosition < 0)
        step = set.stepValue.Get();
    else
        step = stepPosition < MachineConfig::NumJogEntries ? c.JogStep[static_cast<size_t>(stepPosition)].Get() : 0.0;
    if (c.WheelPitch4Steps.Get()) step /= PitchDivisor;
    return true;
}
