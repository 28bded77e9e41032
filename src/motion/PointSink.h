#pragma once

// The one door from the look-ahead planner, its move generation and its velocity control
// to the machine that executes their output: the position stream, the motion module's
// settings, the trace buffer and the waits for standstill. RealMachine implements it with
// the module driver; the tests implement it with a recording machine that executes every
// point at once, the benchmark with one that only counts.
//
// Every hook is required and is called on the real machine's worker thread only, from
// inside a planner, generator or velocity operation (which the interpreter's FrontEnd
// calls, or the worker's own jog, homing and wait code). A hook may call back into the
// planner's public operations (a wait for standstill sends the pending segment first);
// it may throw Error_t where its comment says so: the error unwinds the planner into the
// interpreter, which ends the run.

#include "core/Coordinates.h"
#include "core/Error_t.h"

#include <cstdint>

class Condition;
class StateChange;
class StateChangeList;

class PointSink {
public:
    virtual ~PointSink() = default;

    // ---- Position stream -------------------------------------------------------------
    // One interpolation point in machine coordinates, in a mode of PlannerState.h:
    // converted to motor steps, compensated and queued to the module. While it runs,
    // PlannerState::lastOutPos still holds the point before; the generator stores this
    // one when the call returns. PositionOptional is the exact end of a motion: nothing is
    // sent when its steps equal the last ones. Throws: -1201 (the link is lost), the stop
    // codes of CheckMachineStop, -100 (a stop while it waits for room in the buffer).
    virtual void NextPosition(const AxisVector& position, int mode) = 0;
    // The worker's command poll, after every point. Throws -100 when a stop is pending.
    virtual void Poll() = 0;
    // Before every segment: a pending e-stop (-101), servo (-105), alarm (-103, -104),
    // limit or stop-condition state (-102, -107) is thrown before a point is sent.
    virtual void CheckMachineStop() = 0;

    // ---- Motion module settings ------------------------------------------------------
    // Each returns false when the driver call failed; the sink has then reported the
    // failure and closed the link (CheckDriverError). The values are within what the
    // module's encoding holds (VelocityControl saturates them).
    // Path acceleration, velocity scale, filter time (s) and e-stop deceleration.
    virtual bool SendAcceleration(double acceleration, double vmax, double filterTime, double estopDecel) = 0;
    // Path velocity, 0..the velocity scale last sent.
    virtual bool SendVelocity(double velocity) = 0;
    // Effective overrides in percent: feed 0..100, spindle 0..150.
    virtual bool SendFeedOverride(double percent) = 0;
    virtual bool SendSpindleOverride(double percent) = 0;
    // One 16-bit parameter word of the module (4: torch voltage, 5: torch velocity).
    virtual bool SendParameterWord(int index, std::uint16_t word) = 0;

    // ---- Trace buffer ----------------------------------------------------------------
    // An entry at the reference number of the last position sent: the program line and
    // the speed shown from there on, with one change (null: none) or with every change
    // of the list (which is left empty). The changes take effect on the executing view
    // when the machine reaches that position.
    virtual void WriteTrace(std::int32_t line, double speed, StateChange* change) = 0;
    virtual void WriteTrace(std::int32_t line, double speed, StateChangeList& changes) = 0;

    // ---- Machine state and waits -----------------------------------------------------
    // The machine's state word (m_state, the BackEnd bits): the planner tests stateBreak
    // (a stop is being carried out) and logs the word.
    virtual std::uint32_t GetStateWord() = 0;
    // The waiting part of a wait for standstill, after the planner has sent its pending
    // segment and velocity 0: polls the module until it stands, and after a stop clears
    // its buffer and resynchronises (then PlannerState::lastOutPos, currVel, currAcc and
    // changeQueue describe the reached position). With forceClear the buffer is cleared
    // in any case. Throws -100 for a stop, -1201 for a lost link.
    virtual void WaitForStandstill(bool forceClear) = 0;
    // The machine position reported by the module (actPos).
    virtual AxisVector GetActualPosition() = 0;
    // The machine's part of catching a stop: the feed is held (override 0, the module
    // ramps down) and the catch is marked (stateCatch).
    virtual void HoldFeed() = 0;
    // Motion enable before a move (door, servos, brake): code 0, or the error to throw
    // (its detail names the axes whose drives are not ready).
    virtual Error_t BeginMotion(bool manual) = 0;
    // Motion enable after the run's motion has ended.
    virtual void EndMotion() = 0;
    // A probing move to the target at the feed until the condition's input fires (the
    // module's stop condition); the planner has sent everything before it and the
    // machine stands. Throws the errors of the move other than the expected stop.
    virtual void MoveToProbe(const AxisVector& target, double feed, Condition* condition) = 0;
    // Applies the averaged spindle speed now (or on the fly at the next point).
    virtual void UpdatePwmNow(bool onTheFly) = 0;
};
