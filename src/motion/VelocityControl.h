#pragma once

// The motion module's path velocity, acceleration, velocity scale and overrides, as the
// real machine keeps them: what was sent last (PlannerState::currVel, currAcc, currVmax,
// actFeedOvr, spindleOvrEff), what the operator asked for (feedOvr, spindleOvr) and the
// factor between planned and programmed speed (feedFactor). Every change goes to the
// module through the PointSink, and only when it changes something.
//
// The module holds these values in fixed-point words (velocities and ramps as fractions
// of the velocity scale, times in 1.25 ms units). A value beyond what its word holds is
// saturated at the word's end and logged, never handed on to wrap; a velocity above the
// scale is cut to it; a negative or undefined velocity counts as 0.
//
// Owned by LookaheadPlanner; the planner, move generation, the real machine's command
// handlers (overrides), jogs, waits and connection call it, all on the real machine's
// worker thread.

#include <cstdint>

class LookaheadPlanner;
class PointSink;
class ThcState;
struct PlannerState;

class VelocityControl {
public:
    // The module's parameter word of the torch set voltage, its scale (volts / divider x
    // scale) and the variable that shows the voltage.
    static constexpr int ThcVoltageWord = 4;
    static constexpr double ThcVoltageScale = 409.6;
    static constexpr int ThcVoltageVariable = 981;

    VelocityControl(PlannerState& state, PointSink& sink, LookaheadPlanner& planner);
    VelocityControl(const VelocityControl&) = delete;
    VelocityControl& operator=(const VelocityControl&) = delete;

    // The torch-height state of the real machine's FrontEnd (may be null: none): a
    // velocity sent while it reports a change also goes to the module as its velocity
    // word.
    void SetThcState(ThcState* thc) { thc_ = thc; }

    // A polyline's acceleration (units/s^2) and velocity scale (units/s): when they differ
    // from what was sent (a smaller vmax alone changes nothing), the machine is stopped,
    // waits for standstill and gets them with the filter time and the e-stop
    // deceleration. Throws what the wait for standstill throws.
    void ChangeAcceleration(double a, double vmax);
    // The path velocity (units/s): cut to currVmax; at 0 the last partial step is timed
    // to one cycle and the exact end point is sent. Sent at once unless a knife or
    // backlash filter delays it with its position. Throws what the stream throws.
    void ChangeVelocity(double v);
    // The operator's feed override (percent), locked to 100 by M50, times feedFactor,
    // within 0..100.
    void ChangeFeedOvr(double percent);
    // The factor applied to the feed override; a change makes the next polyline send its
    // acceleration again.
    void ChangeFeedFactor(double f);
    // A lower factor while the machine moves, towards `f` but only as far as the effective
    // override stays as it is: the override acts at once on everything the module holds,
    // sent at the factor before, and none of it may run slower for what comes later (at
    // 100 % nothing changes, at 150 % the factor goes down to two thirds). The polyline's
    // acceleration stays.
    void LowerFeedFactorInMotion(double f);
    // The operator's spindle override (percent), locked to 100 by M51, lowered to the
    // tool's speed limit, within 0..150.
    void ChangeSpindleOvr(double percent);
    // Folds the spindle override in force into the torch voltage (plasma: the override
    // scales the voltage), sends it as parameter word 4 and stores it in #981.
    void SetThcVoltageFromOverride();
    // The highest spindle speed of the current tool (0: no limit).
    void SetMaxRpm(double rpm);
    // Per-motor step scale, the look-ahead view from the executing view, the engraver
    // switch and the torch-height and mist constants. The real machine's own start-up
    // applies the PWM bias and the torch-height module check after it.
    void InitMachineValues();

    // The acceleration within what the module's ramp word holds at the velocity scale
    // vmax (at least one step of the word, at most its full scale); logged when changed.
    static double SaturateAcceleration(double a, double vmax, const char* what);
    // A filter time within what the module's time word holds (0 for an undefined one).
    static double SaturateFilterTime(double seconds);

private:
    // The feed override `percent`, or 100 where M50 locks it.
    double LockedFeedOvr(double percent) const;

    PlannerState& state_;
    PointSink& sink_;
    LookaheadPlanner& planner_;
    ThcState* thc_ = nullptr;
};
