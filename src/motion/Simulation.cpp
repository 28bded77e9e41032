#include "motion/Simulation.h"

#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "core/FillText.h"
#include "core/Language.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "interpreter/InterpreterErrors.h"
#include "io/IoMapping.h"
#include "io/SignalNames.h"
#include "machine/JogTarget.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/StateChange.h"
#include "machine/Transformation.h"
#include "machine/WorkCmd.h"
#include "motion/ProgramRunner.h"
#include "motion/SafetyHost.h"
#include "motion/TickClock.h"
#include "motion/ToolAtStandstill.h"

#include <algorithm>
#include <cmath>

namespace {

// A piece of a cut-up line or arc is accepted when it covers this share of one tick's
// distance; otherwise its step is corrected and it is taken again.
constexpr double PieceMin = 0.7;
constexpr double PieceMax = 1.4;

double Tolerance()
{
    return TheMachineConfig.PositionTolerance;
}

double MaxVelocity(int axis)
{
    return TheMachineConfig.Axes[static_cast<std::size_t>(axis)].MaxVelocity;
}

bool IsSpeed(double v)
{
    return v > 0.0 && std::isfinite(v);
}

// Where an axis with a home switch (modes 1 to 4) stands after homing.
double HomeEndPosition(const AxisParams& params)
{
    switch (params.HomeSwitchMode) {
    case 1: return params.MinPosition;
    case 2: return params.MaxPosition;
    default: return params.HomePosition;
    }
}

} // namespace

Simulation::Simulation(ProgramRunner* runner, TickClock* clock)
    : runner_(runner), clock_(clock ? clock : &TickClock::RealTime())
{
    nomS_ = TheGeneralConfig.DefaultRPM;
    AttachWorker(this);
}

Simulation::~Simulation()
{
    StopThread();
}

// ---- Worker thread ----------------------------------------------------------------------

void Simulation::ThreadLoop()
{
    while (!(state_ & stateQuit)) DispatchCmd();
}

void Simulation::DispatchCmd()
{
    if (WorkCmd* cmd = WaitCmd()) Dispatch(*cmd);
}

std::int32_t Simulation::Poll(std::int32_t)
{
    if (CmdPending()) {
        DispatchCmd();
        ThrowIfStopped();
    }
    return static_cast<std::int32_t>(state_.load());
}

void Simulation::Dispatch(WorkCmd& cmd)
{
    if (ApplyStateCommand(cmd, GetExecMode())) {
        cmd.Reply();
        return;
    }
    switch (cmd.type) {
    case CmdStopStanding:
        // The spindle and the coolant are off where the machine stands.
        if (ApplyStandingStop()) SwitchOffStanding();
        break;
    case CmdRunProgram:
        Run(cmd);
        return;
    case CmdJog:
        Jog(cmd);
        return;
    case CmdDirectMove:
        Move(cmd);
        return;
    case CmdHome:
        Home(cmd);
        return;
    case CmdSetThc:
        thc.SetEnable(cmd.flag);
        break;
    default:
        // Nothing to do without hardware.
        break;
    }
    cmd.Reply();
}

void Simulation::Run(WorkCmd& cmd)
{
    if (!BeginActivity(false)) {
        cmd.Reply(); // a second run while busy is ignored
        return;
    }
    carryTime_ = 0.0;
    // The text is the sender's and gone once the command is replied to.
    const bool hasText = cmd.text != nullptr;
    const std::string text = hasText ? cmd.text : "";
    cmd.Reply();

    runActive_ = true;
    const RunEnd end = RunGuarded(runner_, *this, hasText ? &text : nullptr);
    runActive_ = false;
    curFeed_ = 0.0;
    progFeed_ = 0.0;
    // A text (an MDI line, a macro) has no stop macro: stopped, it leaves no tool on.
    if (hasText && (state_ & stateBreak)) {
        SwitchOffStanding();
        for (const int output : {SafetySignal::SpindleForwardOut, SafetySignal::SpindleReverseOut}) SetOutput(output, false);
    }
    EndRunAfter(end == RunEnd::Error);
}

// ---- The tool of a torch, a beam or a jet at a standstill --------------------------------

bool Simulation::ToolIsLit()
{
    return !(state_ & stateToolOut) && ToolBurnsWhereItStands() && spindleSpeed_ != 0.0;
}

std::int64_t Simulation::PierceDelayMs()
{
    return ::PierceDelayMs(GetMachineState());
}

void Simulation::HoldTick(double speed)
{
    const bool program = runActive_ && GetExecMode() == ExecModeProgram;
    if (speed > 0.0) {
        heldMs_ = 0;
        // The feed was resumed after the tool went out in the hold: the run ends here to
        // light it again where it stands (as the real machine does).
        if (IsToolOutInHold() && program) BreakToRelight();
        return;
    }
    if (!program || !ToolIsLit()) {
        heldMs_ = 0;
        return;
    }
    heldMs_ += TickMs;
    if (heldMs_ >= PierceDelayMs()) PutToolOut(true);
}

void Simulation::PutToolOut(bool hold)
{
    Print(ToolOutText(hold));
    spindleSpeed_ = 0.0;
    for (const int output : {SafetySignal::SpindleForwardOut, SafetySignal::SpindleReverseOut}) SetOutput(output, false);
    heldMs_ = 0;
    MarkToolOut(hold);
}

void Simulation::OnPauseStep()
{
    pausedMs_ += PauseStepMs;
    if (runActive_ && ToolIsLit() && pausedMs_ >= PierceDelayMs()) PutToolOut(false);
}

void Simulation::Jog(WorkCmd& cmd)
{
    if (!BeginActivity(false)) {
        cmd.Reply();
        return;
    }
    const int axis = cmd.axis;
    const int axis2 = cmd.axis2;
    const bool positive = cmd.flag;
    const bool positive2 = cmd.flag2;
    const double distance = cmd.value;
    const double speed = cmd.value2;
    const bool snap = cmd.flag3;
    cmd.Reply();
    ExecuteJog(axis, positive, axis2, positive2, distance, speed, snap);
    EndAction();
}

void Simulation::Move(WorkCmd& cmd)
{
    if (!BeginActivity(false)) {
        cmd.Reply();
        return;
    }
    const AxisVector target = cmd.position;
    const double speed = cmd.value;
    const double safeHeight = cmd.value2;
    const bool direct = cmd.flag;
    cmd.Reply();
    ExecuteDirectMove(target, safeHeight, speed, direct);
    EndAction();
}

void Simulation::Home(WorkCmd& cmd)
{
    if (!BeginActivity(false)) {
        cmd.Reply();
        return;
    }
    const int mask = cmd.axis;
    cmd.Reply();
    ExecuteHome(mask);
    EndAction();
}

void Simulation::SleepTick()
{
    clock_.load()->Sleep(TickMs);
}

void Simulation::SetClock(TickClock* clock)
{
    clock_ = clock ? clock : &TickClock::RealTime();
}

// ---- Paced motion -----------------------------------------------------------------------

void Simulation::AddLineInternal(const AxisVector& move, double length, bool rapid)
{
    if (!rapid) {
        double limit = feedLimit_;
        LimitFeedToAxes(move, limit);
        feedLimit_ = limit;
        if (curFeed_ > limit) curFeed_ = limit;
    }
    // A move without length or speed would never end, or end by a division by zero: it
    // is refused, and the caller puts the machine at the end point. A move held by the
    // override at 0 % (a feed hold) has its speed: it waits where it stands.
    const bool hasSpeed = IsSpeed(progFeed_) && IsSpeed(feedLimit_);
    CORVA_ASSERT_MSG(length > 0.0 && std::isfinite(length) && hasSpeed, "Assert failure");
    if (!(length > 0.0 && std::isfinite(length) && hasSpeed)) return;

    const AxisVector start = actPos_;
    double speed = curFeed_;
    double s = carryTime_ * speed;
    while (s < length) {
        actPos_ = start + move * (s / length);
        // The override may have changed the speed since the last tick. At 0 % the
        // motion holds (polling, so a stop still ends it) until it is raised again.
        speed = curFeed_;
        HoldTick(speed);
        s += speed * TickSeconds;
        SleepTick();
        Poll(GetLine());
    }
    const double carry = speed > 0.0 ? (s - length) / speed : 0.0;
    CORVA_ASSERT_MSG(carry >= 0.0, "Assert failure");
    carryTime_ = std::clamp(carry, 0.0, TickSeconds);
}

void Simulation::SetFeeds(double programmed, double limit)
{
    progFeed_ = programmed;
    feedLimit_ = limit;
    curFeed_ = std::min(feedOvrFactor_ * programmed, limit);
}

void Simulation::AddLine(const AxisVector& target, double feed, bool rapid, Condition*, bool turnC)
{
    MachineState* state = GetMachineState();
    CORVA_ASSERT_MSG(state, "the simulated machine has no view");
    if (!state) return;
    const Transformation& transformation = state->GetCurrentTransformation();
    const AxisVector machineTarget = transformation.ToMachine(target);
    AxisVector start = actPos_;
    const bool knife = IsTangentialTool();
    // Without its own turn the knife's C takes no part in the move's length and time.
    if (knife && !turnC) start[AxisC] = target[AxisC];
    AxisVector move = machineTarget - start;
    const double length = move.Length();
    if (length < Tolerance()) return;
    state->SetCurrLine(GetLine());

    if (rapid) {
        // The knife turns the short way.
        if (knife && std::fabs(move[AxisC]) > Tolerance()) move[AxisC] = std::remainder(move[AxisC], 360.0);
        // The speed at which the most demanding axis runs at its maximum.
        double time = 0.0;
        for (int i = 0; i < NumAxes; ++i)
            if (MaxVelocity(i) > 0.0) time = std::max(time, std::fabs(move[i]) / MaxVelocity(i));
        const double speed = time > 0.0 ? length / time : 0.0;
        SetFeeds(speed, speed);
    } else {
        double limit = FeedCeiling * feed;
        LimitFeedToAxes(move, limit);
        SetFeeds(feed, limit);
        if (knife) {
            AxisVector at = actPos_;
            at[AxisC] = target[AxisC];
            actPos_ = at;
        }
    }

    if (!rapid && transformation.IsMapped())
        AddMappedLine(target);
    else
        AddLineInternal(move, length, rapid);
    state->SetPosition(target);
    actPos_ = machineTarget;
}

void Simulation::AddMappedLine(const AxisVector& target)
{
    MachineState& state = *GetMachineState();
    const Transformation& transformation = state.GetCurrentTransformation();
    const AxisVector p0 = state.GetPosition();
    const AxisVector v = target - p0;
    const double lp = v.Length();
    double step = progFeed_ * TickSeconds / transformation.GetScale();
    if (!IsSpeed(step) || !(lp > 0.0)) return; // the caller jumps to the end
    double t = step;
    while (t <= lp) {
        const double e = curFeed_ * TickSeconds;
        if (!(e > 0.0)) { // held at 0 % override
            SleepTick();
            Poll(GetLine());
            continue;
        }
        const AxisVector m = transformation.ToMachine(p0 + v * (t / lp));
        const AxisVector d = m - actPos_;
        const double l = d.Length();
        if (l < Tolerance()) {
            step *= 2.0; // the map stands still here: take a longer step
        } else if (l > PieceMax * e || l < PieceMin * e) {
            t -= step;
            step *= e / l;
        } else {
            const int code = CheckLineKeepout(state, false, actPos_, m, true);
            if (code != LimitOk) throw Error_t(InterpreterError::LimitError(code));
            AddLineInternal(d, l, false);
            actPos_ = m;
        }
        t += step;
    }
    // The rest, under one tick, is the caller's jump to the end.
}

void Simulation::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                        bool clockwise)
{
    MachineState* state = GetMachineState();
    CORVA_ASSERT_MSG(state, "the simulated machine has no view");
    if (!state) return;
    const Transformation& transformation = state->GetCurrentTransformation();
    const int p = normalAxis;
    const int a = (p + 1) % 3;
    const int b = (p + 2) % 3;
    const AxisVector p0 = state->GetPosition();
    const ArcTangents arc = GetArcTangents(p0[a], p0[b], centre[a], centre[b], target[a], target[b], clockwise);
    const double r = arc.radius;
    const double a0 = arc.startAngle;
    const double a1 = arc.endAngle;

    const bool knife = IsTangentialTool();
    double knifeTime = 0.0;
    if (knife) {
        if (p != 2) throw Error_t(InterpreterError::KnifeArcNotXY);
        if (MaxVelocity(AxisC) > 0.0) knifeTime = arc.sweep / MaxVelocity(AxisC);
    }
    const Point3D startXyz = Point3D::FromAxes(p0);
    const Point3D endXyz = Point3D::FromAxes(target);
    const int code = CheckArcKeepout(*state, startXyz, centre, endXyz, clockwise, p, r, a0, a1, arc.sweep);
    if (code != LimitOk) throw Error_t(InterpreterError::LimitError(code, InterpreterError::ArcOutOfRange));

    const double k = transformation.GetScale();
    const double bigR = r * k;
    const double height = target[p] - p0[p];
    const double arcLength = std::fabs(a1 - a0) * r * DegToRad;
    const double path = Hypot2(arcLength, height);
    const double machinePath = path * k;
    if (machinePath < Tolerance()) return;
    if (arc.sweep < 90.0 && (1.0 - std::cos(arc.sweep * DegToRad)) * bigR < Tolerance()) {
        AddLine(target, feed, false, nullptr, false);
        return;
    }

    state->SetCurrLine(GetLine());
    // An arc without speed would never end: refused, the machine is put at its end.
    CORVA_ASSERT_MSG(IsSpeed(feed), "Assert failure");
    if (IsSpeed(feed)) {
        const double time = std::max(machinePath / feed, knifeTime);
        const double knifeOffset = a1 > a0 ? 90.0 : -90.0;
        double limit = FeedCeiling * feed;
        CheckCircularVelocity(transformation, p, arcLength * k, height * k, bigR, limit);
        SetFeeds(feed, limit);
        const double f0 = TickSeconds / time;

        if (!transformation.IsDistortedOrMapped()) {
            // Stepped by angle; the override scales each step.
            const double dh = height * f0;
            const double da = (a1 - a0) * f0;
            double speed = curFeed_;
            double s = carryTime_ * speed;
            const double u0 = carryTime_ / TickSeconds;
            double h = p0[p] + u0 * dh;
            double angle = a0 + u0 * da;
            while (s < path) {
                AxisVector m = transformation.ToMachine(ArcPoint(p0, centre, r, angle, h, p));
                if (knife) m[AxisC] = angle + knifeOffset;
                actPos_ = m;
                speed = curFeed_;
                HoldTick(speed);
                const double q = speed / progFeed_;
                s += speed * TickSeconds;
                h += dh * q;
                angle += da * q;
                SleepTick();
                Poll(GetLine());
            }
            carryTime_ = speed > 0.0 ? std::clamp((s - path) * k / speed, 0.0, TickSeconds) : 0.0;
        } else {
            // Under a distorting or mapped transformation: straight pieces of one tick.
            double f = f0;
            double u = f;
            AxisVector last = actPos_;
            while (u <= 1.0) {
                const double e = curFeed_ * TickSeconds;
                HoldTick(curFeed_);
                if (!(e > 0.0)) {
                    SleepTick();
                    Poll(GetLine());
                    continue;
                }
                const double angle = a0 + (a1 - a0) * u;
                AxisVector m = transformation.ToMachine(ArcPoint(p0, centre, r, angle, p0[p] + height * u, p));
                if (knife) m[AxisC] = angle + knifeOffset;
                const AxisVector d = m - last;
                const double l = d.Length();
                if (l < Tolerance()) {
                    u -= f;
                    f *= 2.0;
                } else if (l > PieceMax * e || l < PieceMin * e) {
                    u -= f;
                    f *= e / l;
                } else {
                    const int pieceCode = CheckLineKeepout(*state, false, last, m, true);
                    if (pieceCode != LimitOk) throw Error_t(InterpreterError::LimitError(pieceCode));
                    AddLineInternal(d, l, false);
                    last = m;
                    actPos_ = m;
                }
                u += f;
            }
        }
    }
    state->SetPosition(target);
    actPos_ = transformation.ToMachine(target);
}

void Simulation::SetMotionStart(const Point3D& start, int gNumber, int tag)
{
    MachineState* state = GetMachineState();
    if (!state) return;
    state->SetMotionStart(start, tag);
    state->SetLetterVar('G', gNumber);
}

void Simulation::WaitIdle()
{
    MachineState* state = GetMachineState();
    if (state) state->SetPosition(state->GetCurrentTransformation().ToProgram(actPos_));
}

// ---- Commands of the program ------------------------------------------------------------

void Simulation::AddCmd(const CommandWord& word)
{
    MachineState* state = GetMachineState();
    CORVA_ASSERT_MSG(state, "the simulated machine has no view");
    if (!state) return;
    state->SetCurrLine(GetLine());
    if (word.code == 'G') {
        if (word.number == 4) Dwell(word.argument);
        if (word.number == 74) JumpHome(static_cast<int>(word.argument));
    } else if (word.code == 'M') {
        switch (word.number) {
        case 0:
        case 1:
            pausedMs_ = 0;
            WaitWhilePaused(GetLine());
            break;
        case 3:
            spindleSpeed_ = nomS_.load();
            MarkToolLitAgain();
            break;
        case 4:
            spindleSpeed_ = -nomS_;
            MarkToolLitAgain();
            break;
        case 5:
            spindleSpeed_ = 0.0;
            break;
        case 53:
            EndDeferralSection(word.subCode != 1, GetExecMode());
            break;
        default:
            break;
        }
    } else if (word.code == 'S') {
        double s = word.argument;
        const double maxS = toolMaxS_;
        if (maxS != 0.0) {
            s = std::min(s, maxS);
            if (s * spindleOvr_ / 100.0 > maxS) spindleOvr_ = 100.0;
        }
        nomS_ = s;
        if (state->TestFlag(SpindleCwFlag)) spindleSpeed_ = s;
        if (state->TestFlag(SpindleCcwFlag)) spindleSpeed_ = -s;
    }
    ExecuteStateChange(*state, word);
}

void Simulation::SwitchOffStanding()
{
    spindleSpeed_ = 0.0;
    if (MachineState* state = GetMachineState())
        for (const int flag : {SpindleCwFlag, SpindleCcwFlag, CoolantM7Flag, CoolantM8Flag}) state->ClearFlag(flag);
}

void Simulation::Dwell(double seconds)
{
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    carryTime_ += seconds;
    // Whole ticks counted at once, so that sums of hundredths do not lose one.
    const auto ticks = static_cast<long long>(std::floor(carryTime_ / TickSeconds + 1e-9));
    carryTime_ = std::max(0.0, carryTime_ - static_cast<double>(ticks) * TickSeconds);
    for (long long i = 0; i < ticks; ++i) {
        SleepTick();
        Poll(GetLine());
    }
}

void Simulation::JumpHome(int mask)
{
    AxisVector position = actPos_;
    for (int i = 0; i < NumAxes; ++i) {
        if (!TheAxisAssignment.HasAxis(i) || !(mask & (1 << i))) continue;
        const AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(i)];
        if (params.HomeSwitchMode != 0) position[i] = HomeEndPosition(params);
    }
    actPos_ = position;
}

// ---- Jog and direct move ----------------------------------------------------------------

void Simulation::MoveTo(const AxisVector& target, double speed)
{
    const AxisVector move = target - actPos_;
    const double length = move.Length();
    if (length < Tolerance() || !IsSpeed(speed)) return;
    feedLimit_ = FeedCeiling * speed;
    progFeed_ = speed;
    curFeed_ = feedOvrFactor_ * speed;
    try {
        AddLineInternal(move, length, false);
    } catch (...) {
        curFeed_ = 0.0;
        throw;
    }
    actPos_ = target;
    curFeed_ = 0.0;
}

namespace {

// A jog or direct move ends silently at a stop; any other error is told to the operator.
void ReportManualError(const Error_t& error)
{
    if (error.GetCode() != UserBreakError) Print(GetErrorText(error));
}

} // namespace

void Simulation::ExecuteJog(int axis, bool positive, int axis2, bool positive2, double distance, double speed,
                            bool snap)
{
    try {
        if (axis < 0 || axis >= NumAxes || axis2 >= NumAxes) return;
        AxisVector direction;
        direction[axis] = positive ? 1.0 : -1.0;
        if (axis2 >= 0) direction[axis2] = positive2 ? 1.0 : -1.0;
        const AxisVector start = actPos_;
        AxisVector target = CalcJogTarget(*this, start, direction, speed, distance, snap);
        MachineState* state = GetMachineState();
        if (state && state->GetSoftLimitsOn()) {
            if (LimitJogToKeepout(Point3D::FromAxes(start), target) && IsSamePosition(target, start))
                throw Error_t(InterpreterError::KeepoutCollision);
        }
        if (!state || !state->GetCurrentTransformation().IsMapped() || !IsSpeed(speed)) {
            MoveTo(target, speed);
            return;
        }
        // On a surface map the jog runs straight in program coordinates.
        const Transformation& transformation = state->GetCurrentTransformation();
        WalkJogOverSurface(transformation, transformation.ToProgram(start), target, speed, TickSeconds, Tolerance(),
                           [this] { return actPos_; },
                           [&](const AxisVector& end) {
                               const int code = CheckLineKeepout(*state, false, actPos_, end, true);
                               if (code != LimitOk) throw Error_t(InterpreterError::LimitError(code));
                               MoveTo(end, speed);
                           });
    } catch (const Error_t& error) {
        ReportManualError(error);
    }
}

void Simulation::ExecuteDirectMove(AxisVector target, double safeHeight, double speed, bool direct)
{
    try {
        if (!IsSpeed(speed)) speed = 3.0 * TheMachineConfig.MaxAxisVelocity;
        const int w = TheAxisAssignment.GetAxisOfLetter('W');
        const bool liftW = w >= 0 && TheGeneralConfig.TreatWasZ;
        if (!direct) {
            const AxisVector now = actPos_;
            const double wLevel = liftW ? std::max(target[w], now[w]) : 0.0;
            AxisVector up = now;
            up[AxisZ] = safeHeight;
            if (liftW) up[w] = wLevel;
            MoveTo(up, speed);
            AxisVector over = target;
            over[AxisZ] = safeHeight;
            if (liftW) over[w] = wLevel;
            MoveTo(over, speed);
        }
        MoveTo(target, speed);
    } catch (const Error_t& error) {
        ReportManualError(error);
    }
}

void Simulation::ExecuteHome(int mask)
{
    std::uint32_t allAxes = 0;
    try {
        for (int step = 0; step < NumAxes; ++step) {
            const int axis = TheAxisAssignment.GetAxisOfId(TheMachineConfig.GetHomingAxis(step) + 1);
            if (!TheAxisAssignment.HasAxis(axis)) continue;
            allAxes |= 1u << axis;
            if (!(static_cast<std::uint32_t>(mask) & (1u << axis))) continue;
            const AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
            const std::string name = TheAxisAssignment.GetAxisName(axis);
            const int mode = params.HomeSwitchMode;
            if (mode < 0 || mode > AxisParams::MaxHomeSwitchMode) {
                Print(FillText(Translate("Homing axis %s refused: unknown home switch mode %s"),
                               {name, std::to_string(mode)}));
                continue;
            }
            AxisVector target = actPos_;
            target[axis] = mode == 0 ? params.HomePosition.Get() : HomeEndPosition(params);
            if (mode == 0 || (mask == -1 && params.HomeExclude)) {
                // No switch to find (or left out of homing all): declared where it ends.
                actPos_ = target;
            } else {
                Print(FillText(Translate("Homing axis %s"), {name}));
                const double speed = IsSpeed(params.RefVelocity) ? params.RefVelocity.Get() : MaxVelocity(axis);
                MoveTo(target, speed);
            }
            homedAxes_ |= 1u << axis;
        }
    } catch (const Error_t& error) {
        ReportManualError(error);
        return;
    }
    if ((homedAxes_ & allAxes) != allAxes) return;
    if (MachineState* view = GetMachineState()) view->SetFlag(HomedFlag);
    SetOutput(SafetySignal::HomedOut, true);
}

// ---- Direct operations (GUI thread) -----------------------------------------------------

// The signals live in the I/O mapping tables, which the GUI thread may change while the
// worker reads them (an IF or UNTIL on the interpreter's thread): every access holds the
// tables' lock for as long as it uses the signal.

void Simulation::SetOutput(int signal, bool on)
{
    const auto lock = TheIoMapping.Lock();
    if (OutputSignal* output = TheIoMapping.GetOutput(signal)) output->isOn = on;
}

bool Simulation::GetOutput(int signal)
{
    const auto lock = TheIoMapping.Lock();
    const OutputSignal* output = TheIoMapping.GetOutput(signal);
    return output && output->isOn;
}

bool Simulation::GetInput(int signal)
{
    // No pin is read: every input reads as if its pin were 0, which is its invert flag.
    // The emergency stop is never active on the simulated machine.
    if (signal == EmergencyStopInput) return false;
    const auto lock = TheIoMapping.Lock();
    const InputSignal* input = TheIoMapping.GetInput(signal);
    return input && input->invert;
}

void Simulation::SetFeedOverride(double percent)
{
    feedOvrFactor_ = percent / 100.0;
    curFeed_ = std::min(progFeed_ * feedOvrFactor_, feedLimit_.load());
}

void Simulation::SetSpindleOverride(double percent)
{
    const double maxS = toolMaxS_;
    const double s = nomS_;
    if (maxS != 0.0 && s * percent / 100.0 > maxS) percent = maxS / s * 100.0;
    spindleOvr_ = percent;
}
