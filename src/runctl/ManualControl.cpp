/*
 * Carries out the operator's manual actions: jogging, homing, direct moves, feed hold and
 * switching outputs. An action typically passes the user right, homing and machine state checks
 * before a command goes to the back end. The mode shared with the owner through manualMode_ tells
 * what is in progress; most starts require ManualNone, and the stop paths set it back. Direct
 * moves are first planned as lift, travel and lowering, tested against the keep-out areas, and
 * then started. The back end and machine state are loaded from shared pointers that can be null,
 * so they are tested before use.
 */
#include "runctl/ManualControl.h"

#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/Transformation.h"
#include "runctl/JogSettings.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"

#include <algorithm>
#include <cstdio>

namespace {

// The same value serves as a bit mask in HomeAxes, where -1 has every bit set.
constexpr int AllAxes = -1;
constexpr int HighestHomingAxis = 9;
constexpr int CameraOffsetX = 978;
constexpr int CameraOffsetY = 979;
constexpr int G53 = 0;

// Whether a leg changes anything: the keep-out test skips legs that do not move.
bool Differs(double a, double b) { return a != b; }

} // namespace

// The state, host, jog settings and mode are held by reference, so they must outlive this object.
// A change of the mode by either side is seen by the other at once.
ManualControl::ManualControl(PrgExecState& state, ManualControlHost& host, JogSettings& jog, int& manualMode)
    : state_(state), host_(host), jog_(jog), manualMode_(manualMode)
{
}

// ---- Guards ---------------------------------------------------------------------------

bool ManualControl::IsReadyState(int state, bool allowMaintenance, bool allowDoorOpen, int safetyDoorMode)
{
    // An open door needs two consents: the caller's and the configured door mode. States not named
    // here count as not ready.
    switch (state) {
    case RunControl::EStopReady:
    case RunControl::EStopHandwheel:
    case RunControl::EStopDemo:
        return true;
    case RunControl::EStopDoorOpen:
        return allowDoorOpen && safetyDoorMode == DoorModeJogAllowed;
    case RunControl::EStopMaintenance:
        return allowMaintenance;
    default:
        return false;
    }
}

bool ManualControl::CheckMachineReady(bool allowMaintenance, bool allowDoorOpen)
{
    // This check uses the state the window shows, whereas ComputeEnables asks the back end
    // directly.
    if (IsReadyState(host_.GetShownEStopState(), allowMaintenance, allowDoorOpen,
                     TheGeneralConfig.SafetyDoorMode.Get()))
        return true;
    // The back end's safety status supplies the reason shown to the operator; without a back end,
    // error 0 is looked up.
    BackEnd* backEnd = ActiveBackEnd.load();
    const std::string text = GetErrorText(Error_t(backEnd ? backEnd->GetSafetyStatus() : 0));
    LogMessage(LogUserMessage, "%s", text.c_str());
    host_.Print(text);
    return false;
}

bool ManualControl::CheckHoming(bool proceed)
{
    // True lets the caller's action go on. Where homing has to be asked for, `proceed` decides
    // whether the answer "no homing" may continue the action straight away. JogStart passes false,
    // so its jog has to be started again after the question; the direct moves pass true.
    MachineState* view = ActiveMachineState.load();
    if ((view && view->TestFlag(FlagHomed)) || TheGeneralConfig.WarnHomeMode.Get() == WarnHomeNever ||
        TheGeneralConfig.GetFlag0())
        return true;
    BackEnd* backEnd = ActiveBackEnd.load();
    // The machine reports that it homed itself, so the output is set as confirmation and no
    // question is asked.
    if (backEnd && backEnd->GetInput(InputAutoHomingDone)) {
        backEnd->SetOutput(OutputHomingCompleted, true);
        return true;
    }
    // At a red light the action is refused without a question.
    if (host_.GetTrafficLight() == RunControl::LightRed) return false;
    LogMessage(LogUserWarning, "CheckHoming enter");
    const ManualControlHost::HomingAnswer answer = host_.AskHoming();
    bool success = false;
    if (answer == ManualControlHost::HomeNow) {
        LogMessage(LogUserWarning, "CheckHoming start homing");
        manualMode_ = RunControl::ManualHoming;
        if (backEnd) backEnd->HomeAxes(AllAxes);
        // The action waits for the homing: it is repeated once the machine is homed, also
        // when a homing without motion (axes without switches) has ended already.
        success = false;
        LogMessage(LogUserWarning, "CheckHoming homing return early");
    } else if (answer == ManualControlHost::NoHoming) {
        // Declining marks the machine as homed, so the next check passes without asking again.
        if (view) view->SetFlag(FlagHomed);
        if (backEnd) backEnd->SetOutput(OutputHomingCompleted, true);
        success = true;
    }
    LogMessage(LogUserWarning, "CheckHoming answer=%d success=%d", static_cast<int>(answer), success ? 1 : 0);
    if (host_.IsCameraOpen()) host_.EnableJogging();
    return success && proceed;
}

// ---- Jogging --------------------------------------------------------------------------

int ManualControl::JogRightOfAxis(int axis)
{
    // Axis ids count from 1. An id outside 1..NumAxes is replaced by the axis' own place, so the
    // right computed below stays within the known axes.
    int id = TheAxisAssignment.GetAxisId(axis);
    if (id < 1 || id > NumAxes) id = axis + 1;
    // The jog rights lie 100 apart: id 1 is RightJogX itself and id 3 is RightJogX + 200.
    return RightJogX + (id - 1) * 100;
}

void ManualControl::JogStart(int axis, int direction, int speedPosition, int axis2, int direction2)
{
    LogMessage(LogUserMessage, "Hotkey_JogStart a=%d", manualMode_);
    // A further start during a jog, such as a repeating key, is ignored until the mode is
    // ManualNone again.
    if (manualMode_ != RunControl::ManualNone) return;
    // A negative axis2 means a jog of one axis, so it is checked only against the upper bound.
    if (axis < 0 || axis >= NumAxes || axis2 >= NumAxes) return;
    if (!host_.CheckRight(JogRightOfAxis(axis), false)) return;
    if (axis2 >= 0 && !host_.CheckRight(JogRightOfAxis(axis2), false)) return;
    if (!CheckMachineReady(true, true)) return;
    const double speed = speedPosition < 0 ? jog_.GetSpeed() : jog_.SpeedValue(speedPosition, jog_.GetSpeed());
    // Slow jogs need no homing. A table speed of 900 per minute is 15 per second and passes, while
    // 1200 is 20 and requires the check, as does rapid, whose value 0 is not a slow speed. Writing
    // the test as a negated range also sends NaN to the check.
    if (!(speed > 0.0 && speed <= JogSettings::SafeJogSpeed) && !CheckHoming(false)) return;
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return;
    // The handwheel mode and the timer are touched only after the last refusal, so a rejected jog
    // leaves them as they were.
    host_.ResetHandwheelMode(false);
    host_.StartTimer1();
    const bool round = host_.IsRoundPosition();
    if (axis2 >= 0)
        backEnd->JogTwoAxes(axis, direction > 0, axis2, direction2 > 0, jog_.GetStep(), speed, round);
    else
        backEnd->JogAxis(axis, direction > 0, jog_.GetStep(), speed, round);
    manualMode_ = RunControl::ManualMove;
    state_.MarkMoved();
}

void ManualControl::JogStop()
{
    LogMessage(LogUserMessage, "Hotkey_JogStop a=%d", manualMode_);
    // Homing and MDI commands are not ended by releasing a jog key. A direct move also runs as
    // ManualMove and would be stopped here.
    if (manualMode_ != RunControl::ManualMove) return;
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->StopJog();
    manualMode_ = RunControl::ManualNone;
}

void ManualControl::FeedHold()
{
    // During MDI and homing the hold acts as an abort, and no override is remembered for a resume.
    if (manualMode_ == RunControl::ManualMdi || manualMode_ == RunControl::ManualHoming) {
        LogMessage(LogUserMessage, "UserAction: Abort (ESC)");
        if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->StopJog();
        manualMode_ = RunControl::ManualNone;
        return;
    }
    const double current = host_.GetFeedOverride();
    if (current > 0.0) {
        LogMessage(LogUserMessage, "UserAction: FeedHold");
        // Stored before the override drops to 0, so that a NoteFeedOverride for this change finds
        // a held value and keeps it. A second hold at override 0 does not reach this line and
        // cannot overwrite the value with 0.
        heldFeedOverride_ = current;
        host_.SetFeedOverride(0.0);
    }
}

void ManualControl::FeedResume()
{
    if (heldFeedOverride_ > 0.0) {
        LogMessage(LogUserMessage, "UserAction: FeedResume");
        GiveBackHeldFeed();
    }
}

void ManualControl::NoteFeedOverride(double before, double after)
{
    const auto now = clock_();
    // Remembers the last override that stood for at least SettledFeedTime. When a slider is pulled
    // quickly from 100 over 60 and 20 to 0, only the first change meets a settled value, so a
    // resume returns to 100 and not to 20.
    if (before > 0.0 && now - lastFeedChange_ >= SettledFeedTime) feedRanAt_ = before;
    lastFeedChange_ = now;
    if (after == 0.0 && before > 0.0) {
        // A value already stored by FeedHold takes precedence.
        if (heldFeedOverride_ == 0.0) heldFeedOverride_ = feedRanAt_;
    } else if (before == 0.0 && after > 0.0 && heldFeedOverride_ > 0.0) {
        // The operator has chosen a new override, so the held one is discarded instead of being
        // restored later.
        LogMessage(LogUserMessage, "FeedHold ended by the override (%g %%)", after);
        heldFeedOverride_ = 0.0;
    }
}

void ManualControl::EndFeedHold()
{
    if (heldFeedOverride_ > 0.0) {
        LogMessage(LogUserMessage, "FeedHold ended by the stop");
        GiveBackHeldFeed();
    }
}

void ManualControl::GiveBackHeldFeed()
{
    const double held = heldFeedOverride_;
    // Cleared before the override is set; otherwise NoteFeedOverride would see a rise from 0 with
    // a hold pending and log it as ended by the override.
    heldFeedOverride_ = 0.0;
    host_.SetFeedOverride(held);
}

int ManualControl::UnlockDoorWhenIdle()
{
    // A result other than ManualNone tells the caller that the door was left locked because of
    // that activity.
    if (manualMode_ != RunControl::ManualNone) return manualMode_;
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->UnlockDoor();
    return manualMode_;
}

// ---- Homing ---------------------------------------------------------------------------

void ManualControl::HomeAxes(int axis)
{
    if (axis > HighestHomingAxis) return;
    if (!host_.CheckRight(RightHoming, false)) return;
    BackEnd* backEnd = ActiveBackEnd.load();
    // A single axis becomes one bit: axis 2 gives 1 << 2 = 4. The bound above limits the shift to
    // 9.
    const int mask = axis < 0 ? AllAxes : 1 << axis;
    host_.ResetHandwheelMode(false);
    // A second homing request while homing runs stops it. The mode is left as it is here.
    if (manualMode_ == RunControl::ManualHoming) {
        if (backEnd) backEnd->StopJog();
        return;
    }
    if (manualMode_ != RunControl::ManualNone) return;
    if (axis >= 0 && !host_.ConfirmAxisHoming(TheAxisAssignment.GetAxisName(axis))) return;
    // A passed switch check replaces the ready test, so homing is possible in states that would
    // otherwise be refused.
    if (!host_.IsSwitchCheckPassed() && !CheckMachineReady(true, false)) return;
    manualMode_ = RunControl::ManualHoming;
    if (TheMachineConfig.HomingOrder.Get() == MachineConfig::CustomHomingOrder) {
        // The custom order runs through the G74 command instead of the back end's homing; for an
        // axis named Z the text is "G74 Z0".
        std::string text = "G74";
        if (axis >= 0) text += " " + TheAxisAssignment.GetAxisName(axis) + "0";
        host_.RunMdiCommand(text);
    } else if (backEnd) {
        backEnd->HomeAxes(mask);
    }
    host_.EnableJogging();
}

// ---- Direct moves ---------------------------------------------------------------------

ManualControl::MovePlan ManualControl::PlanDirectMove(const AxisVector& current, const AxisVector& target,
                                                      bool xyOnly, bool keepExcluded)
{
    MovePlan plan;
    plan.target = target;
    // Excluded axes keep their current place. This and the next step come before the travel
    // height, which must be based on the final Z target.
    for (int axis = 0; keepExcluded && axis < NumAxes; ++axis)
        if (TheMachineConfig.Axes[static_cast<std::size_t>(axis)].ExcludeG28.Get()) plan.target[axis] = current[axis];
    // Relies on X and Y being numbered before AxisZ: everything from Z upwards stays where it is.
    if (xyOnly)
        for (int axis = AxisZ; axis < NumAxes; ++axis) plan.target[axis] = current[axis];
    // W takes part in lifting only when it is assigned and configured to be treated as Z;
    // otherwise -1 switches off the W steps below.
    const int w = TheAxisAssignment.GetAxisOfLetter('W');
    plan.w = w >= 0 && TheGeneralConfig.TreatWasZ.Get() ? w : -1;
    // Larger Z is higher, so the travel takes place at the higher end. From Z -20 to Z -5 the tool
    // lifts to -5 first; in the opposite direction it travels at -5 and lowers at the end.
    plan.travelZ = std::max(current[AxisZ], plan.target[AxisZ]);
    if (plan.w >= 0) plan.travelW = std::max(current[plan.w], plan.target[plan.w]);
    if (const MachineState* view = ActiveMachineState.load()) {
        for (int axis = 0; axis < NumAxes; ++axis) view->FitAxisToLimits(axis, plan.target[axis]);
        // The travel height is fitted separately because it may come from the current position and
        // not from the fitted target.
        view->FitAxisToLimits(AxisZ, plan.travelZ);
        if (plan.w >= 0) view->FitAxisToLimits(plan.w, plan.travelW);
    }
    // These are the two corners of the path: `lift` is above the start and `over` is above the
    // target, both at travel height.
    AxisVector lift = current;
    AxisVector over = plan.target;
    lift[AxisZ] = over[AxisZ] = plan.travelZ;
    if (plan.w >= 0) lift[plan.w] = over[plan.w] = plan.travelW;
    const bool lifts = Differs(lift[AxisZ], current[AxisZ]) || (plan.w >= 0 && Differs(lift[plan.w], current[plan.w]));
    const bool lowers = Differs(plan.target[AxisZ], plan.travelZ) ||
                        (plan.w >= 0 && Differs(plan.target[plan.w], plan.travelW));
    // The leg between the two corners is tested in every case, the vertical legs only when they
    // move. One hit marks the whole move as blocked.
    plan.hitsKeepout = (lifts && LineHitsKeepout(Point3D::FromAxes(current), Point3D::FromAxes(lift))) ||
                       LineHitsKeepout(Point3D::FromAxes(lift), Point3D::FromAxes(over)) ||
                       (lowers && LineHitsKeepout(Point3D::FromAxes(over), Point3D::FromAxes(plan.target)));
    return plan;
}

bool ManualControl::StartPlannedMove(const MovePlan& plan)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return false;
    // A blocked move is reported before anything is sent, and the mode stays unchanged.
    if (plan.hitsKeepout) {
        const std::string text = GetErrorText(Error_t(KeepoutError));
        LogMessage(LogUserMessage, "%s", text.c_str());
        host_.Print(text);
        return false;
    }
    // The jog speed in use also drives direct moves, so the rapid value 0 is passed on as it is.
    backEnd->DirectMove(plan.target, plan.travelZ, jog_.GetSpeed(), false);
    manualMode_ = RunControl::ManualMove;
    return true;
}

bool ManualControl::DirectMove(bool start, const AxisVector& target, bool asChosen)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    // With `start` false the call is a stop request, and its result is false as well. Callers
    // therefore need their own record of whether they asked for a start.
    if (!start) {
        chosenMove_ = false;
        if (manualMode_ != RunControl::ManualNone) {
            LogMessage(LogUserMessage, "DirectMove stopped");
            if (backEnd) backEnd->StopJog();
            manualMode_ = RunControl::ManualNone;
        }
        return false;
    }
    host_.ResetHandwheelMode(true);
    if (manualMode_ != RunControl::ManualNone || !backEnd) return false;
    // A target marked as chosen is taken literally: neither the XY-only option nor the axes
    // excluded from G28 hold it back.
    const MovePlan plan =
        PlanDirectMove(backEnd->GetCurrentPosition(), target, !asChosen && host_.IsXyOnly(), !asChosen);
    host_.StartTimer1();
    const bool started = StartPlannedMove(plan);
    if (asChosen) chosenMove_ = started;
    return started;
}

void ManualControl::MoveToPark()
{
    LogMessage(LogUserMessage, "UserAction: ParkPos");
    if (!host_.CheckRight(RightMoveToPark, false)) return;
    if (!CheckHoming(true) || !CheckMachineReady(true, false)) return;
    // The same button starts and stops: while something is in progress, pressing it passes `start`
    // as false and ends the movement.
    const bool pressed = manualMode_ == RunControl::ManualNone;
    parkPressed_ = pressed;
    host_.ShowMoveButton(ManualControlHost::ParkButton, pressed);
    // DirectMove also returns false after a stop, so `pressed` separates a refused start from that
    // case.
    if (!DirectMove(pressed, TheMachineConfig.ParkPos.Get()) && pressed) {
        // Refused (keep-out): the button does not stay pressed for a move that never began.
        parkPressed_ = false;
        host_.ShowMoveButton(ManualControlHost::ParkButton, false);
    }
}

void ManualControl::MoveToZero()
{
    LogMessage(LogUserMessage, "UserAction: ZeroPos");
    if (!host_.CheckRight(RightMoveToZero, false)) return;
    if (!CheckHoming(true) || !CheckMachineReady(true, false)) return;
    const bool pressed = manualMode_ == RunControl::ManualNone;
    zeroPressed_ = pressed;
    host_.ShowMoveButton(ManualControlHost::ZeroButton, pressed);
    AxisVector target;
    // Program zero is converted by the current transformation, so the target follows the active
    // offset.
    if (const MachineState* view = ActiveMachineState.load())
        target = view->GetCurrentTransformation().ToMachine(AxisVector());
    if (!DirectMove(pressed, target) && pressed) {
        zeroPressed_ = false;
        host_.ShowMoveButton(ManualControlHost::ZeroButton, false);
    }
}

void ManualControl::MoveToCamera(bool toCamera)
{
    LogMessage(LogUserMessage, "UserAction: MoveToCamera");
    if (!CheckHoming(true) || !CheckMachineReady(true, false)) return;
    const bool start = manualMode_ == RunControl::ManualNone;
    AxisVector position;
    BackEnd* backEnd = ActiveBackEnd.load();
    MachineState* view = ActiveMachineState.load();
    if (start && backEnd && view) {
        position = backEnd->GetCurrentPosition();
        // The offset is added on the way to the camera and subtracted on the way back, so the two
        // moves cancel each other as long as the variables stay the same.
        const double sign = toCamera ? 1.0 : -1.0;
        position[AxisX] += sign * view->GetVar(CameraOffsetX);
        position[AxisY] += sign * view->GetVar(CameraOffsetY);
        cameraMove_ = true;
    }
    // On a stop request the position is not used. The mark is dropped whenever no move has begun.
    if (!DirectMove(start, position)) cameraMove_ = false;
}

void ManualControl::SetOffsetToCamera()
{
    LogMessage(LogUserMessage, "UserAction: Set Offset to Camera");
    if (!host_.CheckRight(RightChangeOffsets, false)) return;
    MachineState* view = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    // G53 has no offset to change, and the offset is not changed while a program runs.
    if (state_.IsRunning() || !view || !backEnd || view->GetCurrTransNum() == G53) return;
    host_.ResetHandwheelMode(false);
    // The same sum as in MoveToCamera towards the camera, but nothing moves: the computed point is
    // handed over for the offset.
    AxisVector p = backEnd->GetCurrentPosition();
    p[AxisX] += view->GetVar(CameraOffsetX);
    p[AxisY] += view->GetVar(CameraOffsetY);
    host_.ChangeOffsetTo(p);
}

void ManualControl::MoveAxisToZero(int axis)
{
    LogMessage(LogUserMessage, "UserAction: MoveToZero axis=%d", axis);
    BackEnd* backEnd = ActiveBackEnd.load();
    if (axis < 0) {
        // The key's release stops the move whatever the machine's state is now.
        if (manualMode_ != RunControl::ManualNone) {
            if (backEnd) backEnd->StopJog();
            manualMode_ = RunControl::ManualNone;
        }
        return;
    }
    if (manualMode_ != RunControl::ManualNone || axis >= NumAxes || !backEnd) return;
    if (!host_.CheckRight(RightMoveToZero, false)) return;
    if (!CheckHoming(true) || !CheckMachineReady(false, false)) return;
    const MachineState* view = ActiveMachineState.load();
    if (!view) return;
    const Transformation& transformation = view->GetCurrentTransformation();
    const AxisVector position = backEnd->GetCurrentPosition();
    // Zero refers to the program coordinates, so the position is converted, one coordinate is set
    // to 0 and the result is converted back. If the transformation couples axes, more than one
    // machine axis can move.
    AxisVector program = transformation.ToProgram(position);
    program[axis] = 0.0;
    host_.StartTimer1();
    StartPlannedMove(PlanDirectMove(position, transformation.ToMachine(program), false));
}

void ManualControl::EndDirectMove()
{
    // Clears the marks and releases both buttons. It neither stops the machine nor changes
    // manualMode_.
    parkPressed_ = zeroPressed_ = cameraMove_ = chosenMove_ = false;
    host_.ShowMoveButton(ManualControlHost::ParkButton, false);
    host_.ShowMoveButton(ManualControlHost::ZeroButton, false);
}

// ---- Outputs --------------------------------------------------------------------------

void ManualControl::ToggleOutput(int kind)
{
    int right = 0;
    int flag = 0;
    // An unknown kind returns before the right is checked, so it causes no message.
    switch (kind) {
    case KindSpindleCw: right = RightSpindleCw, flag = FlagSpindleCw; break;
    case KindSpindleCcw: right = RightSpindleCcw, flag = FlagSpindleCcw; break;
    case KindMist: right = RightMist, flag = FlagMist; break;
    case KindFlood: right = RightFlood, flag = FlagFlood; break;
    default: return;
    }
    if (!host_.CheckRight(right, false)) return;
    if (!CheckMachineReady(true, false)) return;
    MachineState* view = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!view || !backEnd) return;
    // Each spindle direction has its own flag: pressing counter-clockwise while the spindle turns
    // clockwise finds its flag clear and sends M4, not M5.
    const bool on = view->TestFlag(flag);
    const bool coolant = kind == KindMist || kind == KindFlood;
    // While a program or manual action is in progress the spindle cannot be switched here, but
    // coolant can, by setting the output directly instead of running a command line.
    if (state_.IsRunning() || manualMode_ != RunControl::ManualNone) {
        if (!coolant) return;
        backEnd->ForceOutput(kind == KindMist ? OutputMist : OutputFlood, !on);
        // The flag has to follow the forced output, because the next press reads it to decide
        // between on and off.
        view->SetFlag(flag, !on);
        host_.UpdateCoolantButtons();
        return;
    }
    // When idle, switching goes through the M codes. Mist and flood share M9 for switching off.
    switch (kind) {
    case KindSpindleCw: host_.ExecuteCommandLine(on ? "M5" : "M3"); break;
    case KindSpindleCcw: host_.ExecuteCommandLine(on ? "M5" : "M4"); break;
    case KindMist: host_.ExecuteCommandLine(on ? "M9" : "M7"); break;
    default: host_.ExecuteCommandLine(on ? "M9" : "M8"); break;
    }
    if (coolant)
        host_.UpdateCoolantButtons();
    else
        host_.UpdateSpindleButtons();
}

// ---- Enabling -------------------------------------------------------------------------

ManualEnables ManualControl::ComputeEnables() const
{
    BackEnd* backEnd = ActiveBackEnd.load();
    const int s = backEnd ? backEnd->GetEStopState() : 0;
    const int mode = manualMode_;
    ManualEnables e;
    e.running = state_.IsRunning();
    // Follows IsReadyState with both permissions given, except that the handwheel state is left
    // out, so manual operation is not enabled in that state.
    const bool stateOk = s == RunControl::EStopReady || s == RunControl::EStopMaintenance || s == RunControl::EStopDemo ||
                         (s == RunControl::EStopDoorOpen && TheGeneralConfig.SafetyDoorMode.Get() == DoorModeJogAllowed);
    e.allowed = mode == RunControl::ManualNone && !e.running && stateOk;
    // Stays enabled while homing runs, because HomeAxes uses a second press to stop it.
    e.homing = e.allowed || host_.IsSwitchCheckPassed() || mode == RunControl::ManualHoming;
    const bool idleOrMdi = mode == RunControl::ManualNone || mode == RunControl::ManualMdi;
    // A running program does not disable the outputs, which matches the direct coolant path in
    // ToggleOutput. The spindle below additionally needs an idle machine.
    e.outputs = idleOrMdi && (s == RunControl::EStopReady || s == RunControl::EStopMaintenance || s == RunControl::EStopDemo);
    e.spindle = e.outputs && !e.running && mode == RunControl::ManualNone;
    // The output list is also available in the alarm state, where the spindle and coolant buttons
    // are not.
    e.outputList = e.spindle || (s == RunControl::EStopAlarm && idleOrMdi);
    e.maintenance = s == RunControl::EStopAlarm || s == RunControl::EStopDoorOpen || s == RunControl::EStopMaintenance;
    e.macroRunning = mode == RunControl::ManualMdi;
    // An open door permits macros whatever the door mode is, unlike the test for `allowed`.
    e.macros = !e.macroRunning && mode == RunControl::ManualNone && !e.running &&
               (s == RunControl::EStopReady || s == RunControl::EStopDoorOpen || s == RunControl::EStopMaintenance ||
                s == RunControl::EStopDemo);
    // Starting a program is stricter than manual operation: maintenance and an open door rule it
    // out.
    e.startPossible = (s == RunControl::EStopReady || s == RunControl::EStopDemo) && mode == RunControl::ManualNone &&
                      state_.IsStartable();
    return e;
}
