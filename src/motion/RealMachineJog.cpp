// The real machine's jogs and direct moves: one or two axes towards a grid-snapped,
// soft-limit-bounded end point, or a move to a target (over the safe height unless it is
// direct). Both run on the worker thread through the move generation, wait for standstill
// and end the motion; a stop by the operator holds the feed and ends them quietly, every
// other error is shown. An opened safety door in door mode 3 limits their speed.

#include "motion/RealMachine.h"

#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "driver/src/CorvaDriver.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/JogTarget.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int DoorModeOpenJog = 3;
constexpr double SecondsPerMinute = 60.0;
// The jog over a surface map goes in pieces of one cycle.
constexpr double JogCycleSeconds = 0.005;
constexpr double FullOverride = 100.0;
constexpr double RapidFactor = 3.0;

} // namespace

void RealMachine::LimitJogSpeedForDoor(double& speed)
{
    const double reduced = TheGeneralConfig.ReducedSpeed / SecondsPerMinute;
    if (TheGeneralConfig.SafetyDoorMode != DoorModeOpenJog || reduced <= 0.0) return;
    if (safety.GetDoorState() != SafetyPlc::DoorLimited || speed <= reduced) return;
    speed = reduced;
    LogMessage(LogUserMessage, "Door open, reducing jog speed to %f", speed);
}

bool RealMachine::ApplyJogStopCondition(const AxisVector& target, StopCondition& condition)
{
    const PlannerState& s = Planner().State();
    condition.Clear();
    const double tolerance = TheMachineConfig.PositionTolerance;
    for (int axis = 0; axis < NumAxes; ++axis) {
        const double move = target[axis] - s.nomPos[axis];
        if (std::fabs(move) <= tolerance) continue;
        // The limit switches belong to the motors: both of a doubled axis are watched.
        for (int motor = 0; motor < NumAxes; ++motor) {
            if (TheAxisAssignment.GetMotorAxis(motor) != axis) continue;
            condition.AddInput((move > 0.0 ? LimitPlusIn : LimitMinusIn) + motor, false, false);
        }
    }
    const bool hit = condition.Check(false) != StopCondition::NoMatch || (status_ & StatusStopCondition);
    if (!hit) return false;
    activeStopCond_ = &condition;
    condition.SetStopCondition();
    ClearBufferWithSync();
    // The motion starts from the module's status after the clear, not from the stop
    // that the last poll saw.
    if (CorvaDriver* driver = TheDriver.load()) driver->Flush(moduleId_, true);
    DoPollIo(true);
    return true;
}

void RealMachine::JogOverSurface(const AxisVector& start, const AxisVector& target, double speed)
{
    PlannerState& s = Planner().State();
    LookaheadPlanner& planner = Planner();
    const Transformation& trans = planner.Trans();
    s.segPending = false;
    planner.Velocity().ChangeFeedFactor(1.0);
    s.newVmax = speed;
    s.newIsArc = false;
    planner.Velocity().ChangeFeedOvr(FullOverride);
    WalkJogOverSurface(trans, start, target, speed, JogCycleSeconds, 0.0, [&] { return s.nomPos; },
                       [&](const AxisVector& end) {
                           s.newEnd = end;
                           s.newVec = s.newEnd - s.nomPos;
                           s.newLen = s.newVec.Length();
                           if (const int code = CheckLineKeepout(planner.Lookahead(), false, s.nomPos, s.newEnd, true))
                               throw Error_t(InterpreterError::LimitError(code));
                           s.newDirStart = s.newVec;
                           NormalizeAxes(s.newDirStart);
                           s.newDirEnd = s.newDirStart;
                           planner.AddSegment();
                       });
}

void RealMachine::EndManualMotion(bool resend)
{
    EndMotion();
    WriteTraceVelocity(0.0);
    activeStopCond_ = &stopCond_;
    if (resend) stopCond_.SetStopCondition();
}

void RealMachine::ExecuteJog(int axis, bool positive, int axis2, bool positive2, double distance, double speed,
                             bool snap)
{
    if (axis < 0 || axis >= NumAxes || axis2 >= NumAxes) return;
    if (!enable_.BeginMotionChecked()) return;
    PlannerState& s = Planner().State();
    AxisVector direction;
    direction[axis] = positive ? 1.0 : -1.0;
    if (axis2 >= 0) direction[axis2] = positive2 ? 1.0 : -1.0;
    StopCondition limits;
    bool limitsUsed = false;
    // The temporary condition is a local: whatever ends the jog, the machine's own is the
    // active one afterwards.
    struct RestoreStopCondition {
        StopCondition*& active;
        StopCondition* own;
        ~RestoreStopCondition() { active = own; }
    } restore{activeStopCond_, &stopCond_};
    try {
        const AxisVector start = Planner().Trans().ToProgram(s.nomPos);
        AxisVector target = CalcJogTarget(*this, s.nomPos, direction, speed, distance, snap);
        LimitJogSpeedForDoor(speed);
        limitsUsed = ApplyJogStopCondition(target, limits);
        Planner().Velocity().ChangeFeedFactor(1.0);
        const MachineState* view = GetMachineState();
        if (view && view->GetSoftLimitsOn() && LimitJogToKeepout(Point3D::FromAxes(s.nomPos), target) &&
            IsSamePosition(target, s.nomPos))
            throw Error_t(InterpreterError::KeepoutCollision);
        if (!Planner().Trans().IsMapped())
            Planner().Moves().PointToPointMove(target, speed, FullOverride);
        else
            JogOverSurface(start, target, speed);
        Planner().WaitStop(false);
    } catch (const Error_t& error) {
        const std::int32_t code = error.GetCode();
        // The operator's own stop ends the jog quietly; every other error is shown.
        if (code != UserBreakError) Print(GetErrorText(error));
        if (IsBreakCode(code)) {
            if (code == UserBreakError) HoldFeed();
            s.actFeedOvr = NotSent;
            SetFlags(stateCatch);
            LogMessage(LogBufferMessage, "Jog catch, m_state|= stateCatch, actFeed=-1");
            try {
                Planner().WaitStop(false);
            } catch (const Error_t& late) {
                if (late.GetCode() != UserBreakError) Print(GetErrorText(late));
            }
        }
        if (MachineState* view = GetMachineState()) view->SetLetterVar('F', 0.0);
    }
    LogMessage(LogBufferMessage, "Jog Trace write");
    EndManualMotion(limitsUsed);
}

void RealMachine::ExecuteDirectMove(const AxisVector& target, double safeHeight, double speed, bool direct)
{
    if (!enable_.BeginMotionChecked()) return;
    PlannerState& s = Planner().State();
    const int w = TheAxisAssignment.GetAxisOfLetter('W');
    const bool liftW = w >= 0 && TheGeneralConfig.TreatWasZ;
    try {
        if (speed == 0.0) speed = RapidFactor * TheMachineConfig.MaxAxisVelocity;
        LimitJogSpeedForDoor(speed);
        Planner().Velocity().ChangeFeedFactor(1.0);
        MoveGenerator& moves = Planner().Moves();
        if (!direct) {
            const double wLevel = liftW ? std::max(target[w], s.nomPos[w]) : 0.0;
            AxisVector up = s.nomPos;
            up[AxisZ] = safeHeight;
            if (liftW) up[w] = wLevel;
            moves.PointToPointMove(up, speed, FullOverride);
            AxisVector over = target;
            over[AxisZ] = safeHeight;
            if (liftW) over[w] = wLevel;
            moves.PointToPointMove(over, speed, FullOverride);
        }
        moves.PointToPointMove(target, speed, FullOverride);
        Planner().WaitStop(false);
    } catch (const Error_t& error) {
        if (error.GetCode() != UserBreakError) {
            Print(GetErrorText(error));
        } else {
            HoldFeed();
            s.actFeedOvr = NotSent;
            try {
                Planner().WaitStop(false);
            } catch (const Error_t& late) {
                if (late.GetCode() != UserBreakError) Print(GetErrorText(late));
            }
        }
    }
    EndManualMotion(false);
}
