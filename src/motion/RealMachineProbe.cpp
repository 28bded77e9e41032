// The real machine's probing moves: a straight move towards a target that ends where a
// stop condition fires (a probe input, a home switch, a limit). The interpreter's probing
// lines and homing use them; the wait for standstill after the move clears the module's
// buffer and resynchronises the machine with the position reached. Worker thread only.

#include "motion/RealMachine.h"

#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/Condition.h"

#include <cmath>

namespace {

// The stop condition fired: the expected end of a probing move.
constexpr std::int32_t StopConditionReached = -102;
// Probing moves run at the full speed asked for.
constexpr double FullOverride = 100.0;

} // namespace

void RealMachine::MoveToProbe(const AxisVector& target, double feed, Condition* condition)
{
    // The machine's own stop inputs stay watched; a single input test becomes the module's
    // stop on that input reaching the state the program waits for.
    StopCondition probe = stopCond_;
    std::int32_t signal = 0;
    bool state = false;
    if (condition && condition->GetSingleInput(signal, state)) probe.AddInput(signal, false, !state);
    MoveToProbe(target, feed, probe);
}

void RealMachine::MoveToProbe(const AxisVector& target, double velocity, StopCondition condition)
{
    LogMessage(LogPositionMessage, "MoveToProbe");
    DoPollIo(true);
    if (condition.Check(false) != StopCondition::NoMatch) return;

    PlannerState& s = Planner().State();
    // The module watches a copy the machine owns, so that the active condition outlives
    // this call while homing keeps it in force.
    probeCond_ = condition;
    homingActive_ = true;
    activeStopCond_ = &probeCond_;
    probeCond_.SetStopCondition();
    Error_t error(0);
    try {
        Planner().Moves().PointToPointMove(target, velocity, FullOverride);
    } catch (const Error_t& e) {
        SetFlags(stateCatch);
        homingActive_ = false;
        if (!keepStopCond_) activeStopCond_ = &stopCond_;
        error = e;
        LogMessage(LogPositionMessage, "MoveToProbe catch err=%d", e.GetCode());
        if (e.GetCode() == UserBreakError) Planner().CatchBreak();
    }
    homingActive_ = false;
    if (!keepStopCond_) activeStopCond_ = &stopCond_;
    {
        // The wait clears the probe's own stop: that is the probe's end, not an error.
        probeEnding_ = true;
        struct EndOfWait {
            bool& flag;
            ~EndOfWait() { flag = false; }
        } endOfWait{probeEnding_};
        Planner().WaitStop(false);
    }
    ClearFlags(stateBreak | stateCatch);
    if (error.GetCode() != 0 && error.GetCode() != StopConditionReached) throw error;

    const AxisVector actual = actPos_;
    LogMessage(LogPositionMessage, "MTP actPos: X%1.3f Y%1.3f Z%1.3f", actual[0], actual[1], actual[2]);
    LogMessage(LogPositionMessage, "MTP nomPos: X%1.3f Y%1.3f Z%1.3f", s.nomPos[0], s.nomPos[1], s.nomPos[2]);
}

bool RealMachine::MoveToProbeRelative(int axis, double distance, double velocity, const StopCondition& condition)
{
    AxisVector target = Planner().State().nomPos;
    target[axis] += distance;
    LogMessage(LogBufferMessage, "MoveToProbe s=%1.3f, v=%1.3f", distance, velocity);
    MoveToProbe(target, velocity, condition);
    const AxisVector actual = actPos_;
    return std::fabs(target[axis] - actual[axis]) > TheMachineConfig.PositionTolerance;
}
