/*
 * Works out the numbers behind a PWM calibration from one PwmLimits value and keeps no state
 * between calls. RepairPwmLimits gives usable starting limits, PwmPointAt turns slider positions
 * into speed, duty and voltage, and the two check functions restore the gaps after a limit was
 * entered. Which check to call depends on the side that was edited, because the other side gives
 * way first.
 */
#include "hwsetup/PwmCalibration.h"

#include "core/MachineTypes.h"

#include <algorithm>

namespace {

constexpr double SpeedGap = 1.0;
constexpr double SpeedTop = 100000.0;
constexpr double DutyGap = 0.1;
constexpr double DutyTop = 100.0;
// Duties are tenths typed as decimals: 0.2 + 0.1 lies above 0.3 in binary. A gap that is
// 0.1 as typed counts as exactly 0.1.
constexpr double DutyTolerance = 1e-9;

} // namespace

bool IsEngraverType(int machineType)
{
    return machineType == MachineTypeLaser || machineType == MachineTypeVoicecoil;
}

PwmLimits RepairPwmLimits(PwmLimits limits)
{
    // The negated comparison also catches NaN and equal limits, either of which would leave no
    // line to interpolate on.
    if (!(limits.minS < limits.maxS)) {
        limits.minS = 0.0;
        limits.maxS = 24000.0;
    }
    if (!(limits.minDuty < limits.maxDuty)) {
        limits.minDuty = 0.0;
        limits.maxDuty = 100.0;
    }
    if (!(limits.maxVolt >= 1.0)) limits.maxVolt = 10.0;
    return limits;
}

PwmPoint PwmPointAt(const PwmLimits& limits, int coarse, int fine)
{
    PwmPoint point;
    // Coarse 500 with fine -100 gives 0.5 - 0.05 = 0.45, which is speed 10800 on 0..24000; coarse
    // 1000 with fine 100 would give 1.05 and is held at 1.
    point.position = std::clamp(coarse / 1000.0 + fine / 2000.0, 0.0, 1.0);
    point.duty = limits.minDuty + (limits.maxDuty - limits.minDuty) * point.position;
    point.speed = limits.minS + point.position * (limits.maxS - limits.minS);
    point.voltage = point.duty / 100.0 * limits.maxVolt;
    return point;
}

bool CheckPwmMinLimits(PwmLimits& limits)
{
    bool changed = false;
    if (limits.minS + SpeedGap > limits.maxS) {
        limits.maxS = limits.minS + SpeedGap;
        // A minS of 99999.5 pushes maxS to 100000.5, so the pair ends as 99999 and 100000.
        if (limits.maxS > SpeedTop) {
            limits.maxS = SpeedTop;
            limits.minS = SpeedTop - SpeedGap;
        }
        changed = true;
    }
    if (limits.minDuty + DutyGap > limits.maxDuty + DutyTolerance) {
        limits.maxDuty = limits.minDuty + DutyGap;
        if (limits.maxDuty > DutyTop) {
            limits.maxDuty = DutyTop;
            limits.minDuty = DutyTop - DutyGap;
        }
        changed = true;
    }
    return changed;
}

bool CheckPwmMaxLimits(PwmLimits& limits)
{
    bool changed = false;
    if (limits.minS + SpeedGap > limits.maxS) {
        limits.minS = limits.maxS - SpeedGap;
        if (limits.minS < 0.0) {
            limits.minS = 0.0;
            limits.maxS = SpeedGap;
        }
        changed = true;
    }
    if (limits.minDuty + DutyGap > limits.maxDuty + DutyTolerance) {
        limits.minDuty = limits.maxDuty - DutyGap;
        if (limits.minDuty < 0.0) {
            limits.minDuty = 0.0;
            limits.maxDuty = DutyGap;
        }
        changed = true;
    }
    return changed;
}
