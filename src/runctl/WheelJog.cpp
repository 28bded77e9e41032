/*
 * Works out the step and speed of one handwheel jog from the configuration. The wheel mode and the
 * kind of axis pick a set, whose position fields decide between a jog list entry and a value given
 * directly. The lists are loaded anew on each call, so callers share nothing but the
 * configuration.
 */
#include "runctl/WheelJog.h"

#include "core/AxisIds.h"
#include "core/MachineConfig.h"
#include "runctl/JogSettings.h"

#include <cstddef>

namespace {

// Divisor of every step with "WheelPitch4Steps".
constexpr double PitchDivisor = 4.0;

// Holds references into the configuration, which must outlive the set; the values are read only at
// Get.
struct WheelSet {
    const SharedValue<int>& speedPosition;
    const SharedValue<double>& speedValue;
    const SharedValue<int>& stepPosition;
    const SharedValue<double>& stepValue;
};

WheelSet SetOf(const MachineConfig& c, int set)
{
    switch (set) {
    case 0: return {c.WheelLinSpeed1, c.WheelLinSpeed1v, c.WheelLinStep1, c.WheelLinStep1v};
    case 1: return {c.WheelLinSpeed2, c.WheelLinSpeed2v, c.WheelLinStep2, c.WheelLinStep2v};
    case 2: return {c.WheelRotSpeed1, c.WheelRotSpeed1v, c.WheelRotStep1, c.WheelRotStep1v};
    default: return {c.WheelRotSpeed2, c.WheelRotSpeed2v, c.WheelRotStep2, c.WheelRotStep2v};
    }
}

} // namespace

void LoadJogTables(JogSettings& jog, const MachineConfig& config)
{
    std::array<double, JogSettings::TableSize> speeds{};
    std::array<double, JogSettings::TableSize> steps{};
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        speeds[i] = config.JogSpeed[i].Get();
        steps[i] = config.JogStep[i].Get();
    }
    jog.SetTables(speeds, steps, config.JogRapid.Get());
    jog.SetSpeedCap(config.MaxAxisVelocity.Get());
}

bool ConfigWheelJog(const MachineConfig& config, int axis, int axisId, int mode, double& step, double& speed)
{
    if (mode != 0 && mode != 1) return false;
    // Mode 1 on a rotary axis gives 1 + 2 = 3, the default case of SetOf; the check above keeps
    // other modes from picking a wrong set.
    const WheelSet set = SetOf(config, mode + (IsRotaryAxisId(axisId) ? 2 : 0));
    JogSettings jog;
    LoadJogTables(jog, config);
    const int speedPosition = set.speedPosition.Get();
    speed = speedPosition < 0 ? set.speedValue.Get() : jog.SpeedValue(speedPosition, 0.0);
    // For an axis outside 0..NumAxes-1 there is no velocity to fall back on, and the speed stays
    // 0.
    if (speed == 0.0 && axis >= 0 && axis < NumAxes)
        speed = config.Axes[static_cast<std::size_t>(axis)].MaxVelocity.Get();
    const int stepPosition = set.stepPosition.Get();
    step = stepPosition < 0 ? set.stepValue.Get() : jog.StepOfRow(stepPosition);
    // Applies to list steps and direct values alike: 0.1 becomes 0.025.
    if (config.WheelPitch4Steps.Get()) step /= PitchDivisor;
    return true;
}
