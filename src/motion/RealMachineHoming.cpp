// Homing of the real machine: every selected axis moves onto its home (or limit) switch,
// leaves it slowly to find the switching point, moves back by its offset, and the
// module's step counters are set so that this point has the configured end position. A
// gantry axis finds each motor's own switch and is squared by moving each motor alone.
// Axes without a switch, excluded axes and a homing that only declares are set without
// moving. Runs on the worker thread (the home command and the interpreter's G74).

#include "motion/RealMachine.h"

#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "io/IoMapping.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The signals of motor m: limit minus, home switch, limit plus.
constexpr int LimitMinusBase = 20;
constexpr int HomeBase = 30;
constexpr int LimitPlusBase = 40;

// The order that approaches X and Y together first.
constexpr int HomingOrderXYTogether = 4;

// A translated message with one number in place of its "%f".
std::string FillNumber(const char* english, double value)
{
    char number[64];
    std::snprintf(number, sizeof number, "%f", value);
    return FillFirst(Translate(english), "%f", number);
}

// Attaches both motors of a doubled axis again however the move with one of them ends.
class DetachedMotor {
public:
    DetachedMotor(int axis, bool second) : axis_(axis)
    {
        if (second) TheAxisAssignment.DetachMaster(axis);
        else TheAxisAssignment.DetachSlave(axis);
    }
    ~DetachedMotor() { TheAxisAssignment.AttachMotors(axis_); }
    DetachedMotor(const DetachedMotor&) = delete;
    DetachedMotor& operator=(const DetachedMotor&) = delete;

private:
    const int axis_;
};

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------

bool RealMachine::GetHomingSetup(const AxisParams& params, int motor, HomingSetup& setup)
{
    const int mode = params.HomeSwitchMode;
    if (mode < 0 || mode > MaxHomeSwitchMode) return false;
    setup = HomingSetup();
    setup.homeSignal = HomeBase + motor;
    setup.endPosition = params.HomePosition;
    if (mode == 0) return true;
    const bool lower = mode == 1 || mode == 3;
    setup.homed = true;
    setup.direction = lower ? -1 : 1;
    setup.approachLimit = (lower ? LimitMinusBase : LimitPlusBase) + motor;
    setup.oppositeLimit = (lower ? LimitPlusBase : LimitMinusBase) + motor;
    if (mode == 1) setup.endPosition = params.MinPosition;
    if (mode == 2) setup.endPosition = params.MaxPosition;
    return true;
}

void RealMachine::SetHomedAxes(int mask)
{
    homedAxes_ = static_cast<std::uint32_t>(mask);
    const std::uint32_t present = TheAxisAssignment.GetAxisMask();
    if ((static_cast<std::uint32_t>(mask) & present) == present) MarkHomed();
}

void RealMachine::MarkHomed()
{
    if (MachineState* view = GetMachineState()) view->SetFlag(HomedFlag);
    if (OnWorkerThread()) InternalSetOutput(SafetySignal::HomedOut, true, false);
    else SetOutput(SafetySignal::HomedOut, true);
}

// ---- Homing ---------------------------------------------------------------------------------

void RealMachine::ExecuteHome(int mask, bool setOnly)
{
    // Without an operative link no counter can be set: refused as any motion is.
    if (!safety.IsOperative()) RefuseMotion(false);
    PlannerState& s = Planner().State();
    // The knife filter is on again afterwards only where it was set up (a knife cutter
    // with an axis C).
    const bool knifeOn = s.tangentialOn;
    s.tangentialOn = false;
    MachineState* view = GetMachineState();
    const int transNum = view ? view->GetCurrTransNum() : 0;
    const bool mapsOn = IsAnyAxisMappingEnabled();
    EnableAxisMapping(false);
    if (view) {
        view->SetCurrOffsetFromFile(0);
        view->EnableToolOffset(false);
    }

    std::uint32_t allAxes = 0;
    bool failed = false;
    try {
        // Inside the guard, so that a stop while the machine comes to rest still restores
        // the maps and the work offset.
        Planner().WaitStop(false);
        LogMessage(LogAlwaysError, "ExecuteHome start");
        for (int i = 0; i < NumAxes; ++i) {
            const int axis = TheAxisAssignment.GetAxisOfId(TheMachineConfig.GetHomingAxis(i) + 1);
            if (!TheAxisAssignment.HasAxis(axis)) {
                LogMessage(LogPositionInfo, "Skipping unused axis i=%d a=%d", i, axis);
                continue;
            }
            allAxes |= 1u << axis;
            if (!(static_cast<std::uint32_t>(mask) & (1u << axis))) continue;
            if (!HomeAxis(i, axis, mask, setOnly)) break;
        }
    } catch (const Error_t& error) {
        Print(GetErrorText(error));
        keepStopCond_ = false;
        failed = true;
    }
    if (!failed) {
        if ((homedAxes_ & allAxes) == allAxes) MarkHomed();
        LogMessage(LogPositionInfo, "AllFlags=%X", allAxes);
    }

    activeStopCond_ = &stopCond_;
    stopCond_.SetStopCondition();
    EndMotion();
    WriteTraceVelocity(0.0);
    s.tangentialOn = knifeOn;
    EnableAxisMapping(mapsOn);
    if (view && (transNum != 0 || mapsOn)) {
        view->SetCurrOffsetFromFile(transNum);
        Planner().WaitStop(false);
    }
    LogMessage(LogAlwaysError, "ExecuteHome end");
}

bool RealMachine::HomeAxis(int index, int axis, int mask, bool setOnly)
{
    const AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
    const std::string name = TheAxisAssignment.GetAxisName(axis);
    HomingMotors motors;
    motors.first = TheAxisAssignment.GetSlaveMotor(axis);
    motors.second = TheAxisAssignment.GetMasterMotor(axis);
    if (!GetHomingSetup(params, motors.first, motors.setup1)) {
        // No end position can be given to an axis of an unknown mode: it stays not homed.
        Print(FillText(Translate("Homing axis %s refused: unknown home switch mode %s"),
                       {name, std::to_string(params.HomeSwitchMode.Get())}));
        return true;
    }
    if (!motors.setup1.homed || setOnly || (mask == -1 && params.HomeExclude)) {
        LogMessage(LogPositionInfo, "Skipping axis i=%d a=%d %s", index, axis, name.c_str());
        ResetPosition(axis, motors.setup1.endPosition, motors.first, motors.second);
        return true;
    }
    motors.gantry = motors.second >= 0;
    if (motors.gantry) {
        GetHomingSetup(params, motors.second, motors.setup2);
        // Both switches on one input: the axis is homed as one.
        if (TheIoMapping.SameInputPin(motors.setup1.homeSignal, motors.setup2.homeSignal)) motors.gantry = false;
    }
    motors.individual = motors.gantry && TheMachineConfig.GantryHomeMode;

    Print(FillText(Translate("Homing axis %s"), {name}));
    if (const Error_t error = BeginMotion(false); error.GetCode() != 0) throw error;
    keepStopCond_ = true;
    if (status_ & StatusStopCondition) {
        ClearStopCondition();
        LogMessage(LogIoMessage, "Home ClearStopMask");
        ClearBufferWithSync();
    }
    // From here every move of the axis is one homing sent and must be made.
    moduleStopSeen_ = false;
    if (axis == AxisX && TheMachineConfig.HomingOrder.Get() == HomingOrderXYTogether &&
        (static_cast<std::uint32_t>(mask) & (1u << AxisY)))
        ApproachXYTogether(motors);

    const bool found = FindSwitches(axis, params, motors);
    keepStopCond_ = false;
    if (!found) return false;
    return MoveHomeOffset(axis, params, motors);
}

void RealMachine::ApproachXYTogether(const HomingMotors& x)
{
    const AxisParams& py = TheMachineConfig.Axes[AxisY];
    const int y1 = TheAxisAssignment.GetSlaveMotor(AxisY);
    const int y2 = TheAxisAssignment.GetMasterMotor(AxisY);
    HomingSetup sy;
    if (y1 < 0 || !GetHomingSetup(py, y1, sy) || !sy.homed) return;
    LogMessage(LogPositionMessage, "Homing: X+Y simultanously");
    StopCondition condition;
    condition.AddInput(x.setup1.homeSignal, false, false);
    condition.AddInput(sy.homeSignal, false, false);
    condition.AddInput(x.setup1.approachLimit, true, false);
    condition.AddInput(sy.approachLimit, true, false);
    if (y2 >= 0) {
        HomingSetup sy2;
        GetHomingSetup(py, y2, sy2);
        condition.AddInput(sy2.homeSignal, false, false);
        condition.AddInput(sy2.approachLimit, true, false);
    }
    const AxisParams& px = TheMachineConfig.Axes[AxisX];
    const double length = std::min(px.MaxPosition - px.MinPosition, py.MaxPosition - py.MinPosition);
    AxisVector target = Planner().State().nomPos;
    target[AxisX] += x.setup1.direction * length;
    target[AxisY] += sy.direction * length;
    MoveToProbe(target, std::hypot(px.RefVelocity.Get(), py.RefVelocity.Get()), condition);
}

bool RealMachine::FindSwitches(int axis, const AxisParams& params, HomingMotors& motors)
{
    const HomingSetup& h1 = motors.setup1;
    const HomingSetup& h2 = motors.setup2;
    const int direction = h1.direction;
    const int passes = motors.gantry ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        // a. A switch already active is left first.
        if (GetInput(h1.homeSignal) || (motors.gantry && GetInput(h2.homeSignal))) {
            LogMessage(LogPositionMessage, "Homing: clear switch");
            bool cleared = true;
            if (motors.individual) {
                if (pass == 2) cleared = ClearHomeSwitch(params, axis, h2);
                if (cleared) cleared = ClearHomeSwitch(params, axis, h1);
            } else {
                cleared = ClearHomeSwitch(params, axis, pass == 2 ? h2 : h1);
            }
            if (!cleared) return false;
        }

        // b. Approach: onto the pass's switch, the approach limits as emergency stops
        // unless they are the home switch itself.
        LogMessage(LogPositionMessage, "Homing: aproach switch");
        const int home = pass == 1 ? h1.homeSignal : h2.homeSignal;
        StopCondition approach;
        approach.AddInput(home, false, false);
        if (!TheIoMapping.SameInputPin(h1.approachLimit, h1.homeSignal)) approach.AddInput(h1.approachLimit, true, false);
        if (motors.individual && pass == 1) approach.AddInput(h2.homeSignal, false, false);
        if (motors.gantry && !TheIoMapping.SameInputPin(h2.approachLimit, h2.homeSignal))
            approach.AddInput(h2.approachLimit, true, false);
        const double span = 2.0 * (params.RefTolerance + params.RefOffset) + params.MaxPosition - params.MinPosition;
        MoveToProbeRelative(axis, direction * span, params.RefVelocity, approach);

        // c. Missed.
        const bool missed = motors.individual ? !GetInput(h1.homeSignal) && !GetInput(h2.homeSignal) : !GetInput(home);
        if (missed) {
            Print(Translate("Home switch not reached"));
            return false;
        }

        // d. Individual: the motor whose switch was not hit goes onto it alone.
        if (motors.individual && pass == 1) {
            if (!GetInput(h1.homeSignal)) {
                DetachedMotor second(axis, true);
                MoveToProbeRelative(axis, direction * params.RefTolerance, params.RefVelocity,
                                    StopCondition(h1.homeSignal, false, false));
            } else if (!GetInput(h2.homeSignal)) {
                DetachedMotor first(axis, false);
                MoveToProbeRelative(axis, direction * params.RefTolerance, params.RefVelocity,
                                    StopCondition(h2.homeSignal, false, false));
            }
        }

        // e. Precision inching off the switch: its switching point.
        const double inching = params.RefInching > 0.0 ? params.RefInching.Get() : params.GetRefVelocityTenth();
        LogMessage(LogPositionMessage, "Homing: precision inching");
        const bool stopped =
            MoveToProbeRelative(axis, -direction * params.RefTolerance, inching, StopCondition(home, false, true));
        if (GetInput(home) && !stopped) {
            Print(Translate("Error clearing home switch"));
            return false;
        }
        const AxisVector actual = actPos_;
        motors.switchPoint[pass - 1] = actual[axis];
    }
    return true;
}

bool RealMachine::MoveHomeOffset(int axis, const AxisParams& params, const HomingMotors& motors)
{
    PlannerState& s = Planner().State();
    const HomingSetup& h1 = motors.setup1;
    const double end = h1.endPosition;
    const int direction = h1.direction;
    const double unit = TheGeneralConfig.DisplayInch ? MillimetresPerInch : 1.0;
    const double d1 = AxisVector(actPos_)[axis] - end;
    const double d2 = motors.switchPoint[0] - motors.switchPoint[1];

    LogMessage(LogPositionMessage, "Homing: move offset");
    StopCondition limits(h1.oppositeLimit, true, false);
    if (motors.gantry) limits.AddInput(motors.setup2.oppositeLimit, true, false);
    if (motors.gantry) {
        NextPosition(s.nomPos, PositionHoming);
        const double t1 = motors.switchPoint[0] - direction * params.RefOffset;
        const double t2 = motors.switchPoint[1] - direction * params.SlaveOffset;
        double e1 = t1 - s.nomPos[axis];
        double e2 = t2 - s.nomPos[axis];
        const double common = std::fabs(e2) < std::fabs(e1) ? e2 : e1;
        AxisVector target = s.nomPos;
        target[axis] += common;
        LogMessage(LogPositionMessage, "Homing: move offset (gantry both)");
        MoveToProbe(target, params.RefVelocity, limits);
        e1 -= common;
        e2 -= common;
        if (e1 != 0.0) {
            DetachedMotor second(axis, true);
            target[axis] += e1;
            LogMessage(LogPositionMessage, "Homing: move offset (gantry master)");
            MoveToProbe(target, params.RefVelocity, limits);
        }
        if (e2 != 0.0) {
            DetachedMotor first(axis, false);
            target[axis] += e2;
            LogMessage(LogPositionMessage, "Homing: move offset (gantry slave)");
            MoveToProbe(target, params.RefVelocity, limits);
        }
        Print(FillNumber("Homing offset (master)= %f", (d1 + d2 + params.RefOffset) / unit));
        Print(FillNumber("Homing offset (slave) = %f", (params.SlaveOffset + d1) / unit));
    } else {
        MoveToProbeRelative(axis, -direction * params.RefOffset, params.RefVelocity, limits);
        Print(FillNumber("Homing offset = %f", (AxisVector(actPos_)[axis] - end) / unit));
    }

    if (limits.Check(false) == StopCondition::EStopMatch) {
        Print(Translate("Limit triggered during homing"));
        return false;
    }
    // A move the module dropped (it stopped by itself, the safety logic cleared its buffer)
    // leaves the axis short of where homing put it: its counters are not set.
    if (moduleStopSeen_.exchange(false)) {
        Print(FillText(Translate("Homing axis %s failed: the module stopped a move by itself, which was lost"),
                       {TheAxisAssignment.GetAxisName(axis)}));
        return false;
    }
    ResetPosition(axis, end, motors.first, motors.second);
    LogMessage(LogPositionInfo, "HomeFlags=%X", homedAxes_.load());
    return true;
}

bool RealMachine::ClearHomeSwitch(const AxisParams& params, int axis, const HomingSetup& setup)
{
    // Off the switch against the approach direction: the opposite limit stops as an
    // emergency, the approach limit (and whatever shares its input) is not watched.
    StopCondition leave(setup.oppositeLimit, true, false);
    leave.RemoveInput(setup.approachLimit);
    leave.AddInput(setup.homeSignal, false, true);
    MoveToProbeRelative(axis, -setup.direction * params.RefTolerance, params.RefVelocity, leave);
    MoveToProbeRelative(axis, -setup.direction * params.RefOffset, params.RefVelocity,
                        StopCondition(setup.oppositeLimit, true, false));
    if (GetInput(setup.homeSignal)) {
        Print(Translate("Error clearing home switch"));
        return false;
    }
    return true;
}

void RealMachine::ResetPosition(int axis, double end, int first, int second)
{
    const std::int32_t c1 = PositionToCounter(axis, first, end);
    LogMessage(LogPositionMessage, "ResetPosition a=%d end=%f off=%d", axis, end, c1);
    bool ok = CallDriver([&](CorvaDriver& driver) { return driver.SetAxisPosition(moduleId_, first, c1); });
    if (ok && second >= 0) {
        const std::int32_t c2 = PositionToCounter(axis, second, end);
        LogMessage(LogPositionMessage, "ResetPosition Slave off=%d", c2);
        ok = CallDriver([&](CorvaDriver& driver) { return driver.SetAxisPosition(moduleId_, second, c2); });
    }
    if (ok) ok = CallDriver([&](CorvaDriver& driver) { return driver.Flush(moduleId_, true); });
    // Counters that were not set give no homed axis (the failed link has been reported).
    if (!ok) return;
    GetInternalActPos();
    SyncSentSteps();
    ResetTangential();
    Planner().State().nomPos[axis] = end;
    AxisVector last = lastActPos_;
    last[axis] = end;
    lastActPos_ = last;
    homedAxes_ |= 1u << axis;
}
