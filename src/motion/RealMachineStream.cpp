// The real machine's position stream and its feedback from the motion module: every
// interpolated point becomes a vector of absolute motor steps queued to the module,
// throttled by the module's buffer level; the status poll reads the module back (status,
// buffer level, counters, inputs), rebuilds the actual position, lets the trace buffer
// catch up with the module and steps the safety state machine; the stop states become
// interpreter errors and a failed driver call closes the link. All of it runs on the
// machine's worker thread.

#include "motion/RealMachine.h"

#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/DriverRecords.h"
#include "interpreter/Condition.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "motion/ToolAtStandstill.h"
#include "motion/TraceBuffer.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"
#include "io/Modbus.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Always written.
constexpr std::int32_t LogAlarm = 0x8041;
constexpr std::int32_t LogStall = 0xB1;

// Machine stop codes.
constexpr std::int32_t EStopError = -101;
constexpr std::int32_t StopConditionError = -102;
constexpr std::int32_t AlarmError = -103;
constexpr std::int32_t Alarm2Error = -104;
constexpr std::int32_t ArcLostError = -107;

} // namespace

// ---- The stream ------------------------------------------------------------------------

void RealMachine::NextPosition(const AxisVector& position, int mode)
{
    PlannerState& s = Planner().State();
    if (s.engraverMode && s.pendSCount != 0) {
        // The share of this cycle's step that lies before the point of the S change.
        const double rOld = std::hypot(s.lastOutPos[0] - s.pendSStartX, s.lastOutPos[1] - s.pendSStartY);
        const double rNew = std::hypot(position[0] - s.pendSStartX, position[1] - s.pendSStartY);
        // Both on the change point: the change comes at the start of the cycle.
        s.pwmTime = rOld + rNew > 0.0 ? rOld / (rOld + rNew) : 0.0;
        LogMessage(LogPositionDebug, "NextPosition() from x=%1.3f y=%1.3f to x=%1.3f y=%1.3f", s.lastOutPos[0],
                   s.lastOutPos[1], position[0], position[1]);
    } else {
        LogMessage(LogPositionDebug, "NextPosition() x=%1.3f y=%1.3f z=%1.3f c=%1.3f", position[0], position[1],
                   position[2], position[5]);
    }
    s.lastOutPos = position;
    AxisIntVector steps = lastSentSteps_;
    ToMotorSteps(position, steps);

    // The compensation stages hand their step vectors (and the velocities that come out
    // of their delay lines) to the module here.
    class StreamSink : public CycleSink {
    public:
        StreamSink(RealMachine& machine, int mode) : machine_(machine), mode_(mode) {}
        void SendDelayedVelocity(double velocity) override { machine_.SendVelocity(velocity); }
        bool SendSteps(const AxisIntVector& cycleSteps) override
        {
            machine_.SendPosition(cycleSteps, mode_);
            return machine_.driverOk_;
        }

    private:
        RealMachine& machine_;
        const int mode_;
    } sink(*this, mode);
    CompensateCycle(steps, position, s.currVel, mode, sink);
}

void RealMachine::ToMotorSteps(const AxisVector& position, AxisIntVector& steps)
{
    AxisVector p = position;
    if (const MachineState* executing = GetMachineState()) {
        if (state_ & stateHandWheel) executing->SwapToolAxis(p);
        else executing->RemoveToolOffset(p);
    }
    p = GetConfigTransforms(TheMachineConfig).Compensation().ToMachine(p);
    const PlannerState& s = Planner().State();
    for (int motor = 0; motor < NumAxes; ++motor) {
        const int axis = TheAxisAssignment.GetMotorAxis(motor);
        if (axis < 0) continue;
        const auto m = static_cast<std::size_t>(motor);
        motorPos_[motor] = p[axis];
        steps[motor] = RoundToInt(s.countsPerUnit[m] * p[axis]);
    }
}

void RealMachine::SendPosition(const AxisIntVector& steps, int mode)
{
    PlannerState& s = Planner().State();
    if (mode == PositionOptional && (steps == lastSentSteps_ || (state_ & stateBreak))) return;
    lastSentSteps_ = steps;
    if (!safety.IsOperative()) {
        s.segPending = false;
        throw Error_t(NetworkError);
    }
    if (s.engraverMode && s.pendSCount != 0) UpdatePwmNow(true);
    ++posCount_;
    for (;;) {
        const std::int32_t fill = bufLevel_;
        const std::int32_t level = mode == PositionHoming ? (fill & BufferLevelMask) : fill;
        if (level < bufLimit_) break;
        LogMessage(LogPositionInfo, "NextPosition Sleep (40)");
        SleepMs(BufferFullSleepMs);
        Poll(GetLine());
        DoPollIo(true);
        LogMessage(LogIoInfo, "DoPollIo bufLevel= %d, status= %d", bufLevel_.load(), status_.load());
        CheckMachineStop(true);
        if (!driverOk_) {
            CheckDriverError();
            return;
        }
    }
    CorvaDriver* driver = TheDriver.load();
    std::int32_t ref = 0;
    std::int32_t fill = 0;
    const bool ok = driver && driver->SendPositions(moduleId_, steps.GetData(), numAxes_, &ref, &fill);
    driverOk_ = ok;
    streamStarted_ = true;
    if (!ok) {
        LogMessage(LogPositionError, "NextPosition SetPosition error");
        CheckDriverError();
        return;
    }
    s.refNum = ref;
    bufLevel_ = fill;
    if (fill > BufferLevelMask) {
        LogMessage(LogPositionWarning, "NextPosition Warning");
        if (mode != PositionHoming) CheckMachineStop(true);
        return;
    }
    LogMessage(LogPositionDebug, "Pos = (%d,%d,%d,%d,%d) buf=%d", steps[0], steps[1], steps[2], steps[3], steps[4],
               fill);
    if (posCount_ >= PollEveryPositions) {
        DoPollIo(false);
        CheckMachineStop(true);
        // The pause leaves the processor to the others while the module has work in hand.
        // A module that moves on less than half its buffer is filled first: a busy computer
        // wakes the thread later than asked, and a pause on every forced poll then let the
        // module run dry (a stutter of the machine). A module that stands (a stream that
        // starts, a stop it holds) has the pause as before, which gives its status the time
        // to come.
        const bool runningLow = (status_ & StatusMoving) && (bufLevel_ & BufferLevelMask) < bufLimit_ / 2;
        if (!runningLow) SleepMs(ForcedPollSleepMs);
    }
    if (s.delayCount == 0 && traceBuf_)
        traceBuf_->Write(static_cast<std::uint16_t>(ref), s.pendLine, s.execVmax * s.feedFactor, nullptr);
    if (++s.delayCount >= TraceEveryPositions) s.delayCount = 0;
}

void RealMachine::WriteTraceVelocity(double velocity)
{
    WriteTrace(Planner().State().pendLine, velocity, static_cast<StateChange*>(nullptr));
}

// ---- Feedback ---------------------------------------------------------------------------

void RealMachine::GetInternalActPos()
{
    CorvaDriver* driver = TheDriver.load();
    std::int32_t counters[MaxModuleAxes] = {};
    std::int32_t ref = 0;
    const bool ok = driver && driver->GetPositions(moduleId_, counters, numAxes_, &ref);
    driverOk_ = ok;
    LogMessage(LogPositionDebug, "GetInternalActPos ref=$%04X last=$%04X", static_cast<unsigned>(ref & 0xFFFF),
               static_cast<unsigned>(traceRef_ & 0xFFFF));
    if (!ok) return;
    AxisIntVector module = modulePos_;
    for (int i = 0; i < numAxes_ && i < MaxModuleAxes; ++i) module[i] = counters[i];
    modulePos_ = module;
    traceRef_ = ref;
    if (traceBuf_) {
        double feed = 0.0;
        traceBuf_->Read(static_cast<std::uint16_t>(ref), feed);
        actFeed_ = feed;
    }
    LogMessage(LogPositionDebug, "GetInternalActPos: ref=%d P1=%d P2=%d P3=%d P4=%d P5=%d",
               static_cast<std::int16_t>(ref), module[0], module[1], module[2], module[3], module[4]);
    PlannerState& s = Planner().State();
    if (s.tangentialOn && tangFullTurn_ > 0) {
        // The module counts the knife continuously; the program sees it within one turn.
        std::int32_t d = module[tangMotor_] - tangTurnOffset_;
        if (d >= tangFullTurn_) {
            d -= tangFullTurn_;
            tangTurnOffset_ += tangFullTurn_;
        } else if (d <= -tangFullTurn_) {
            d += tangFullTurn_;
            tangTurnOffset_ -= tangFullTurn_;
        }
        module[tangMotor_] = d;
    }
    AxisVector position;
    ReverseCompensation(module, position);
    if (MachineState* executing = GetMachineState())
        executing->SetPosition(executing->GetCurrentTransformation().ToProgram(position));
    const AxisVector last = lastActPos_;
    double travelled = 0.0;
    for (int axis = 0; axis < NumAxes; ++axis) travelled += (position[axis] - last[axis]) * (position[axis] - last[axis]);
    travelDist_.fetch_add(std::sqrt(travelled));
    UpdateMistNozzles(position - last);
    lastActPos_ = position;
    actPos_ = position;
    LogMessage(LogPositionDebug, "GetInternalActPos: X%1.3f Y%1.3f Z%1.3f C%1.3f", position[0], position[1],
               position[2], position[5]);
}

void RealMachine::DoPollIo(bool flush)
{
    if (!safety.IsOperative()) return;
    CorvaDriver* driver = TheDriver.load();
    const ModuleId id = moduleId_;
    if (driver && flush && !connLost_) driver->Flush(id, false);
    std::int32_t level = 0;
    std::int32_t flags = 0;
    bool ok = driver && driver->ReadStatus(id, &level, &flags);
    driverOk_ = ok;
    if (ok) {
        bufLevel_ = level;
        status_ = static_cast<std::uint32_t>(flags);
        if (status_ & (StatusEStop | StatusSelfStop)) moduleStopSeen_ = true;
    }
    LogMessage(LogIoDebug, "DoPollIo bufLevel= %d, status= %d", level, flags);
    if (ok) GetInternalActPos();
    if (driverOk_) CheckOutputSync();

    // The module list changes only while the machine is not operative (start-up).
    IoModule* primary = nullptr;
    bool bad = false;
    {
        const auto lock = TheIoMapping.Lock();
        primary = TheIoMapping.GetPrimaryModule();
        const IoModule* wheel = wheelModule_;
        for (IoModule* module = primary; module && driverOk_; module = TheIoMapping.NextModule(module)) {
            auto* base = dynamic_cast<IoModuleBase*>(module);
            if (!base) continue;
            const ModuleId moduleId = base->GetModuleId();
            if (driver->IsConnectionBad(moduleId)) bad = true;
            else if (flush && module != primary && module != wheel) driver->Flush(moduleId, false);
            std::uint32_t inputs = 0;
            ok = driver->GetInputs(moduleId, &inputs);
            driverOk_ = ok;
            if (ok) base->SetInputBits(inputs);
        }
    }
    connLost_ = bad;
    CheckDriverError();
    if (primary && driverOk_ && !bad) {
        PlannerState& s = Planner().State();
        safety.Update(*this, dynamic_cast<const IoModuleBase*>(primary), bufLevel_, status_);
        if (safety.IsStopState()) {
            if (s.currAcc != NotSent) LogMessage(LogAlarm, "E-Stop or Alarm!!!");
            s.currAcc = NotSent;
        }
        if (wheelModule_.load() || (state_ & stateHandWheel)) UpdateHandwheel();
        TheLogicArray.Execute();
        if (modbusOn_) TheModbus.Poll();
        CountDownLubrication();
    }
    posCount_ = 0;
}

// ---- Stops and driver errors --------------------------------------------------------------

void RealMachine::CheckMachineStop()
{
    CheckMachineStop(true);
}

void RealMachine::CheckMachineStop(bool checkServo)
{
    const std::uint32_t flags = status_;
    std::int32_t code = 0;
    std::uint32_t detail = 0;
    bool stopFirst = false;
    if (safety.IsStoppedByEstop() || (flags & StatusEStop)) {
        code = EStopError;
    } else if (const std::uint32_t notReady = checkServo ? enable_.WaitServosReady() : 0; notReady != 0) {
        code = MotionEnable::ServoNotReadyError;
        detail = notReady;
        stopFirst = true;
    } else if (safety.AlarmInput()) {
        code = GetInput(SafetySignal::Alarm2In) ? Alarm2Error : AlarmError;
        stopFirst = true;
    } else if (DoorEndsRun() || (safety.DoorStopsMotion(*this) && MotionPending())) {
        code = MotionEnable::DoorOpenError;
        stopFirst = true;
    } else if (flags & StatusStopCondition) {
        code = StopConditionError;
    } else if (ActiveStopCondition.IsSet() && ActiveStopCondition.Check(true) != StopCondition::NoMatch) {
        code = StopConditionError;
        stopFirst = true;
    }
    if (code == 0) {
        CheckHeldTorch();
        return;
    }
    ThrowMachineStop(code, detail, stopFirst);
}

bool RealMachine::MotionPending() const
{
    return (status_ & StatusMoving) != 0 || (bufLevel_ & BufferLevelMask) != 0;
}

bool RealMachine::DoorEndsRun()
{
    if (!runActive_ || (state_ & stateBreak)) return false;
    const int mode = GetExecMode();
    return (mode == ExecModeProgram || mode == ExecModeStartMacro) && safety.DoorStopsMotion(*this);
}

void RealMachine::CheckDoorAndHold()
{
    if (state_ & stateBreak) return;
    if (DoorEndsRun() || (safety.DoorStopsMotion(*this) && MotionPending()))
        ThrowMachineStop(MotionEnable::DoorOpenError, 0, true);
    CheckHeldTorch();
}

bool RealMachine::ToolIsLit()
{
    if ((state_ & stateToolOut) || !ToolBurnsWhereItStands()) return false;
    const MachineState* view = GetMachineState();
    return torchLit_ || (view && (view->TestFlag(SpindleCwFlag) || view->TestFlag(SpindleCcwFlag)));
}

bool RealMachine::InFeedHold()
{
    const std::uint32_t flags = state_;
    if (!(flags & stateBusy) || (flags & (stateBreak | stateStopping | stateQuit))) return false;
    if (GetExecMode() != ExecModeProgram) return false;
    // Held by the feed override at 0 %.
    return Planner().State().actFeedOvr == 0.0;
}

std::int64_t RealMachine::PierceDelayMs()
{
    return ::PierceDelayMs(GetMachineState());
}

void RealMachine::CheckHeldTorch()
{
    // The feed was resumed after the tool went out in the hold: the motion queued at the
    // module cannot wait for the tool's relight (the torch's probe and pierce move Z).
    const std::uint32_t flags = state_;
    if (IsToolOutInHold() && (flags & stateBusy) && !(flags & (stateBreak | stateStopping | stateQuit)) &&
        Planner().State().feedOvr > 0.0) {
        Planner().State().inWaitLoop = false;
        BreakToRelight();
    }
    if (!InFeedHold() || !ToolIsLit()) {
        heldToolSinceMs_ = -1;
        return;
    }
    // The module stands on its path while the counters of every motor but Z's stay the same
    // (the torch's height control may move Z meanwhile). Its reference number alone stays
    // the same while the module ramps down along one entry of the path.
    AxisIntVector path = modulePos_;
    for (const int motor : {TheAxisAssignment.GetSlaveMotor(AxisZ), TheAxisAssignment.GetMasterMotor(AxisZ)})
        if (motor >= 0) path[motor] = 0;
    const std::int64_t now = ClockMs();
    if (heldToolSinceMs_ < 0 || !(path == heldToolPath_)) {
        heldToolSinceMs_ = now;
        heldToolPath_ = path;
        return;
    }
    // Counters seen alike within one of the module's cycles tell no standstill.
    const std::int64_t standsMs = std::max<std::int64_t>(PierceDelayMs(), RoundToInt(2.0 * CycleSeconds * 1000.0));
    if (now - heldToolSinceMs_ < standsMs) return;
    heldToolSinceMs_ = -1;
    PutToolOut(true);
    HoldWithTheToolOut();
}

void RealMachine::HoldWithTheToolOut()
{
    // The module's output records act in step with its motion: behind the held path the
    // tool's off would wait for the resume. The head stands, so the path goes (the outputs'
    // image, the tool off, goes out again after the clear), and the run stays held here:
    // nothing of the stream is sent any more.
    WaitForStandstill(true);
    for (;;) {
        if (!safety.IsOperative()) throw Error_t(NetworkError);
        SleepMs(DelayStepMs);
        // A stop (the user break) ends the run here as in any hold, the resumed feed by
        // RelightRestart, a machine stop (the door, the e-stop) by its error.
        Poll(GetLine());
        DoPollIo(true);
        enable_.CheckEndMotionTimer();
        CheckMachineStop(false);
        if (!driverOk_) CheckDriverError();
    }
}

void RealMachine::PutToolOut(bool hold)
{
    LogMessage(LogUserMessage, "The tool stood %s longer than the pierce delay (%lld ms): it is put out",
               hold ? "in the feed hold" : "while the program waited", static_cast<long long>(PierceDelayMs()));
    Print(ToolOutText(hold));
    // The arc-OK input leaves the module's stop condition before the torch goes off (its
    // loss would stop the moves after), the module's height control goes off with it.
    TakeArcOutOfStopCondition();
    if (ThcAvailable()) {
        thc.TorchOff();
        SwitchThc();
    }
    // At once at the module, unbuffered: a write in step with the stream would stop the
    // queued motion until its next velocity (the relight or the stop clears it anyway). The
    // view keeps the tool as the program has it, which the relight starts again.
    for (const int output : {SafetySignal::SpindleForwardOut, SafetySignal::SpindleReverseOut})
        InternalSetOutput(output, false, true);
    MarkToolOut(hold);
}

void RealMachine::TakeArcOutOfStopCondition()
{
    torchLit_ = false;
    stopCond_.RemoveInput(ArcOkIn);
    stopCond_.SetStopCondition();
}

void RealMachine::ThrowMachineStop(std::int32_t code, std::uint32_t detail, bool stopFirst)
{
    CorvaDriver* driver = TheDriver.load();
    if (stopFirst && driver) driver->StopMotion(moduleId_);
    if (code == StopConditionError && torchLit_ && !GetInput(ArcOkIn)) {
        // The torch lost its arc: the outputs stay for the run's end (EndRunAfterArcLoss).
        code = ArcLostError;
        arcLost_ = true;
    } else {
        if (code != StopConditionError || !homingActive_) {
            SwitchOutputsOff(false);
            ForgetSpindleAndCoolant();
        }
        EndMotion();
    }
    SetFlags(stateBreak);
    PlannerState& s = Planner().State();
    s.segPending = false;
    s.currVel = 0.0;
    Error_t error(code);
    error.SetDetail(detail);
    throw error;
}

bool RealMachine::ThcAvailable() const
{
    if (TheGeneralConfig.MachineType != PlasmaMachine) return false;
    const auto* primary = dynamic_cast<const IoModuleBase*>(TheIoMapping.GetPrimaryModule());
    return primary && primary->HasThc();
}

void RealMachine::CheckDriverError()
{
    if (driverOk_) return;
    if (safety.IsOperative()) Print(GetErrorText(Error_t(NetworkError)));
    safety.SetMode(LinkClosedMode);
    CorvaDriver* driver = TheDriver.load();
    const ModuleId id = moduleId_;
    if (!driver || id == 0) return;
    DriverErrorRecord record;
    if (driver->GetLastError(id, &record, sizeof record)) LogMessage(LogIoError, "Error = %d", record.number);
    // The link is closed once per opening; later failed calls find it closed.
    if (!linkClosed_.exchange(true)) driver->CloseModule(id);
}

// ---- Waits ----------------------------------------------------------------------------------

void RealMachine::WaitBrakeDelay(double seconds)
{
    const std::int64_t ms = RoundToInt(seconds * 1000.0);
    if (!OnWorkerThread()) {
        // The brake delay of the I/O shut-down on the caller's thread: a plain wait, since
        // only the worker may poll the module.
        SleepMs(static_cast<int>(ms));
        return;
    }
    LogMessage(LogBufferMessage, "Brake delay start %fs", seconds);
    const std::int64_t start = ClockMs();
    for (std::int64_t remaining = ms; remaining > 0; remaining = ms - (ClockMs() - start)) {
        SleepMs(static_cast<int>(std::min<std::int64_t>(DelayStepMs, remaining)));
        // The I/O goes on being read while the link lasts; a failed read closes it.
        if (!safety.IsOperative()) continue;
        DoPollIo(true);
        if (!driverOk_) CheckDriverError();
    }
    LogMessage(LogBufferMessage, "Brake delay end");
}

void RealMachine::InternalDelay(double seconds, Condition* until, bool untilOnly)
{
    Planner().InternalWaitStop(false);
    if (state_ & stateBreak) return;
    LogMessage(LogBufferMessage, "Internal delay start %fs", seconds);
    WriteTraceVelocity(0.0);
    const std::int64_t ms = RoundToInt(seconds * 1000.0);
    const int step = until ? ConditionStepMs : DelayStepMs;
    if (!until) untilOnly = false;
    const std::int64_t start = ClockMs();
    std::int64_t remaining = ms;
    while (remaining > 0 || untilOnly) {
        if (!safety.IsOperative()) throw Error_t(NetworkError);
        if (until) {
            if (CorvaDriver* driver = TheDriver.load()) {
                const auto lock = TheIoMapping.Lock();
                for (IoModule* m = TheIoMapping.GetPrimaryModule(); m; m = TheIoMapping.NextModule(m))
                    if (m->GetModuleId() != 0) driver->Flush(m->GetModuleId(), false);
            }
            MachineState* executing = GetMachineState();
            if (executing && until->Evaluate(*executing)) return;
        }
        ++posCount_;
        SleepMs(static_cast<int>(remaining > 0 ? std::min<std::int64_t>(step, remaining) : step));
        Poll(GetLine());
        DoPollIo(true);
        enable_.CheckEndMotionTimer();
        CheckMachineStop(false);
        if (!driverOk_) {
            CheckDriverError();
            return;
        }
        remaining = ms - (ClockMs() - start);
    }
    LogMessage(LogBufferMessage, "Internal delay end");
}

std::int64_t RealMachine::ClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealMachine::WaitForStandstill(bool forceClear)
{
    PlannerState& s = Planner().State();
    LogMessage(LogUserMessage, "InternalWaitStop start");
    if (homingActive_) LogMessage(LogPositionMessage, "InternalWaitStop while homing!");
    s.inWaitLoop = true;
    struct LeaveLoop {
        PlannerState& s;
        ~LeaveLoop() { s.inWaitLoop = false; }
    } leave{s};
    bool cleared = false;
    // The module stopped by its own stop condition short of the stream's end: the program
    // must not go on as if the motion had been made.
    bool stoppedShort = false;
    // After the clear the module's stop masks stay off until it has carried out the
    // resent outputs (a switch still active would hold them again), for a few polls at most.
    int syncPolls = 0;
    for (;;) {
        DoPollIo(true);
        const std::int32_t fill = bufLevel_;
        if (cleared && outputSyncPending_ && driverOk_ && safety.IsOperative() && ++syncPolls <= OutputSyncPolls) {
            Poll(GetLine());
            SleepMs(StandstillStepMs);
            continue;
        }
        // A module that stopped by itself while standing (a switch during a dwell) holds
        // the stop's outputs-off until its buffer is cleared: no shortcut then.
        if (!streamStarted_ && fill == 0 && !forceClear && (cleared || !(status_ & StatusAnyStop))) {
            if (!traceBuf_ || traceBuf_->IsEmpty()) {
                LogMessage(LogBufferTrace, "InternalWaitStop shortcut !moving && bufLevel==0");
                break;
            }
            LogMessage(LogBufferWarning, "InternalWaitStop shortcut TraceBuffer not empty !!!");
        }
        // A lost link (or one taken down meanwhile) has nothing left to wait for.
        if (!driverOk_ || !safety.IsOperative()) break;
        const std::uint32_t flags = status_;
        const std::uint32_t machine = state_;
        if (!(flags & StatusMoving)) {
            if (!cleared && ((flags & StatusAnyStop) || forceClear ||
                             ((machine & stateBreak) && (fill & BufferWarning)))) {
                const AxisIntVector streamEnd = lastSentSteps_;
                ClearAfterStop();
                cleared = true;
                stoppedShort = (flags & StatusStopCondition) && !forceClear && ReportsStopCondition() &&
                               !WithinOneStep(streamEnd, lastSentSteps_);
            } else if (fill & BufferLevelMask) {
                if ((machine & stateBreak) && !(machine & stateCatch)) {
                    LogMessage(LogUserMessage, "Catch break");
                    Planner().CatchBreak();
                }
            } else if (!traceBuf_ || traceBuf_->IsEmpty()) {
                streamStarted_ = false;
                LogMessage(LogBufferMessage, "InternalWaitStop bufLevel==0");
                Planner().Velocity().ChangeFeedOvr(s.feedOvr);
                break;
            }
        }
        // What waits here to run on may not: the opened door, a hold burning one spot.
        if (!cleared) CheckDoorAndHold();
        Poll(GetLine());
        SleepMs(StandstillStepMs);
    }
    LogMessage(LogUserMessage, "InternalWaitStop end");
    CheckDriverError();
    if (cleared && !keepStopCond_) activeStopCond_->SetStopCondition();
    if (stoppedShort) {
        LogMessage(LogBufferMessage, "InternalWaitStop: stopped by the stop condition before the end of the motion");
        ThrowMachineStop(StopConditionError, 0, false);
    }
}

bool RealMachine::WithinOneStep(const AxisIntVector& a, const AxisIntVector& b) const
{
    for (int motor = 0; motor < numAxes_ && motor < MaxModuleAxes; ++motor)
        if (std::abs(a[motor] - b[motor]) > 1) return false;
    return true;
}

bool RealMachine::ReportsStopCondition() const
{
    // Homing and probing stop on their switch by design, a jog to a switch on its own
    // condition.
    return activeStopCond_ == &stopCond_ && !homingActive_ && !keepStopCond_ && !probeEnding_;
}

void RealMachine::ClearAfterStop()
{
    PlannerState& s = Planner().State();
    GetInternalActPos();
    // The steps sent last are those the module stopped at: a motor that takes no part in
    // the next motion (one motor of a gantry being squared) must stay where it stands.
    SyncSentSteps();
    MachineState* executing = GetMachineState();
    s.pendLine = executing ? executing->GetCurrLine() : 0;
    SetLine(s.pendLine);
    LogMessage(LogBufferMessage, "InternalWaitStop() ClearStopCond");
    ClearStopCondition();
    s.refNum = traceRef_;
    CorvaDriver* driver = TheDriver.load();
    const ModuleId id = moduleId_;
    if (driver) {
        driver->ClearBuffer(id);
        driverOk_ = SendPrimaryOutputSync();
        LogMessage(LogAlwaysDebug, "#### ClearBuffer() InternalWaitStop ####");
        driver->Flush(id, true);
    }
    s.currVel = 0.0;
    if (safety.IsStoppedByEstop()) {
        LogMessage(LogStall, "E-Stop !!!");
        SwitchOutputsOff(false);
        // Behind the e-stop's halt the outputs-off waits no longer: the image goes out
        // again after the clear.
        driverOk_ = SendPrimaryOutputSync();
        enable_.ResetEndMotionTimer();
        s.currAcc = NotSent;
        if (safety.TakeStallFlag()) {
            LogMessage(LogStall, "Stall possible, new homing required");
            if (executing) executing->ClearFlag(HomedFlag);
            InternalSetOutput(SafetySignal::HomedOut, false, false);
        }
    }
    actFeed_ = 0.0;
    LogMessage(LogBufferDebug, "Trace Clear ### line=%d ref=$%04X", s.pendLine,
               static_cast<unsigned>(s.refNum & 0xFFFF));
    if (traceBuf_) traceBuf_->Clear(static_cast<std::uint16_t>(s.refNum), s.pendLine);
    s.changeQueue.Clear();
    const AxisVector reached = actPos_;
    const AxisVector nominal = s.nomPos;
    LogMessage(LogPositionInfo, "Position after Stop: X%1.3f Y%1.3f Z%1.3f C%1.3f", reached[0], reached[1], reached[2],
               reached[5]);
    LogMessage(LogPositionInfo, "old nomPos: X%1.3f Y%1.3f Z%1.3f C%1.3f", nominal[0], nominal[1], nominal[2],
               nominal[5]);
    s.lastOutPos = reached;
    compNomPos_ = reached;
    ResetTangential();
}

void RealMachine::SyncSentSteps()
{
    const AxisIntVector counters = modulePos_;
    for (int motor = 0; motor < numAxes_ && motor < MaxModuleAxes; ++motor) lastSentSteps_[motor] = counters[motor];
}
