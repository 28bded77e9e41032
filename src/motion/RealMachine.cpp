#include "motion/RealMachine.h"

#include "core/ErrorText.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "driver/src/CorvaDriver.h"
#include "machine/CommandWord.h"
#include "machine/MachineState.h"
#include "machine/RunTimeCounter.h"
#include "machine/StateChange.h"
#include "machine/WorkCmd.h"
#include "motion/ProgramRunner.h"
#include "motion/TraceBuffer.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"
#include "platform/RealTimeScheduling.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr int DwellNumber = 4;
constexpr int HomingNumber = 74;
constexpr int ThcSettingsNumber = 46;
constexpr int TorchOffNumber = 47;
constexpr int FeedLockNumber = 50;
constexpr int SpindleLockNumber = 51;
constexpr int DeferralSwitchNumber = 53;
// The interpreter's word 'm' 3: the plasma torch has been lit.
constexpr int TorchLitNumber = 3;
// The execution mode of the start, resume, stop and end macros.
constexpr int ExecModeMacro = 3;

} // namespace

// ---- The reply of one command ---------------------------------------------------------

// A command is replied to exactly once: early by the long commands, otherwise when the
// dispatcher is done with it (also after an error). After the reply the command belongs
// to its sender again and is not touched.
class RealMachine::Dispatch {
public:
    explicit Dispatch(WorkCmd& cmd) : cmd_(cmd) {}
    void Reply()
    {
        if (replied_) return;
        replied_ = true;
        cmd_.Reply();
    }

private:
    WorkCmd& cmd_;
    bool replied_ = false;
};

// ---- Construction -----------------------------------------------------------------------

RealMachine::RealMachine(ProgramRunner* runner) : PlannerStage(static_cast<PointSink&>(*this)), runner_(runner)
{
    AttachWorker(this);
    // The stream to the module must not wait behind the desktop's other work.
    AskRealTime(MotionWorkerRealTimePriority);
    SetMachineState(RealState);
    Planner().Velocity().InitMachineValues();
    Planner().State().nomS = TheGeneralConfig.DefaultRPM;
}

RealMachine::~RealMachine()
{
    // The outputs of the shut-down are switched by the worker; it must be gone before the
    // members it uses.
    ShutdownInOut();
    StopThread();
}

bool RealMachine::Start()
{
    StateChange::Init();
    return StartThread();
}

// ---- Worker loop and dispatcher ---------------------------------------------------------

void RealMachine::ThreadLoop()
{
    while (!(state_ & stateQuit)) DispatchCmd();
}

void RealMachine::DispatchCmd()
{
    WorkCmd* cmd = WaitCmd();
    if (!cmd) return;
    Dispatch reply(*cmd);
    const std::int32_t type = cmd->type;
    // Inside a run's Poll, an error of the command must not end the run's busy state.
    const bool nested = ++dispatchDepth_ > 1;
    try {
        Execute(*cmd, reply);
    } catch (const Error_t& e) {
        if (!nested) ClearFlags(stateBusy);
        Print(GetErrorText(e));
    } catch (const std::exception& e) {
        if (!nested) ClearFlags(stateBusy);
        LogMessage(LogUserErrorAlways, "DispatchCmd: command %d ended by an internal error: %s", type, e.what());
    } catch (...) {
        if (!nested) ClearFlags(stateBusy);
        LogMessage(LogUserErrorAlways, "DispatchCmd: command %d ended by an unknown internal error", type);
    }
    --dispatchDepth_;
    reply.Reply();
}

void RealMachine::Execute(WorkCmd& cmd, Dispatch& reply)
{
    switch (cmd.type) {
    case CmdRunProgram:
        RunCmd(cmd, reply);
        break;
    case CmdBreak:
    case CmdStopJog:
        StopCmd(false);
        break;
    case CmdStopStanding:
        StopCmd(true);
        break;
    case CmdResume:
        ApplyResume();
        break;
    case CmdFeedOverride:
    case CmdSpindleOverride:
        OverrideCmd(cmd);
        break;
    case CmdQuit:
        ApplyQuit();
        break;
    case CmdJog:
        JogCmd(cmd, reply);
        break;
    case CmdDirectMove:
        MoveCmd(cmd, reply);
        break;
    case CmdPollIo:
        if (!(state_ & stateBusy)) {
            DoPollIo(true);
            enable_.CheckEndMotionTimer();
        }
        break;
    case CmdSetOutput:
        SetOutputCmd(cmd);
        break;
    case CmdHome:
        HomeCmd(cmd, reply);
        break;
    case CmdWaitIdle:
        WaitIdle();
        break;
    case CmdForceOutput:
        InternalSetOutput(cmd.axis, cmd.flag, true);
        break;
    case CmdUnlockDoor:
        enable_.UnlockDoorCmd();
        break;
    case CmdSetThc:
        if (thc.SetEnable(cmd.flag) && (state_ & stateBusy)) SwitchThc();
        break;
    case CmdHandWheelJog:
        HandWheelCmd(cmd, reply);
        break;
    default:
        // Unknown types are replied to without effect.
        break;
    }
}

void RealMachine::RunCmd(WorkCmd& cmd, Dispatch& reply)
{
    if (!BeginActivity(true)) return;
    Planner().State().remSegLen = 0.0;
    arcLost_ = false;
    heldToolSinceMs_ = -1;
    // Nothing of this run has been executed: the line the run before ended on stands for
    // none of it.
    SetLine(0);
    if (MachineState* view = GetMachineState()) view->SetCurrLine(0);
    thc.BeginProgram();
    // The text is the sender's and gone once the command is replied to.
    const bool hasText = cmd.text != nullptr;
    const std::string text = hasText ? cmd.text : "";
    reply.Reply();
    runActive_ = true;
    const RunEnd end = RunGuarded(runner_, *this, hasText ? &text : nullptr);
    runActive_ = false;
    Planner().State().execVmax = 0.0;
    thc.EndProgram();
    if (arcLost_) EndRunAfterArcLoss();
    if (forgetAtRunEnd_) {
        forgetAtRunEnd_ = false;
        ForgetSpindleAndCoolant();
    }
    // A text (an MDI line, a macro) has no stop macro: stopped, it leaves no tool on; the
    // outputs a stop switches off go off at the module, as a program's stop switches the
    // spindle, the beam or the torch off.
    if (hasText && (state_ & stateBreak)) {
        SwitchOutputsOff(false);
        ForgetSpindleAndCoolant();
    }
    EndRunAfter(end == RunEnd::Error);
}

void RealMachine::EndRunAfterArcLoss()
{
    LogMessage(LogUserMessage, "Arc lost: the torch goes off at the end of the run");
    arcLost_ = false;
    // The masks first: the clear below ends the module's halt, which masks still holding
    // the arc input would bring back at once.
    TakeArcOutOfStopCondition();
    if (ThcAvailable()) SwitchThc();
    SwitchOutputsOff(false);
    ForgetSpindleAndCoolant();
    try {
        // The module, halted by the loss, carries out the outputs-off once its buffer is
        // cleared.
        Planner().InternalWaitStop(true);
    } catch (const Error_t& error) {
        LogMessage(LogUserMessage, "Arc lost: the wait for the module ended by error %d", error.GetCode());
    }
    EndMotion();
}

void RealMachine::StopCmd(bool standing)
{
    const int execMode = GetExecMode();
    if (execMode != ExecModeProgram) LogMessage(LogUserMessage, "StopJog/Prg != execStd");
    const std::uint32_t flags = state_;
    if (flags & stateHandWheel) {
        StopHandwheelJog();
    } else if (standing && (flags & (stateBusy | statePause))) {
        // Where the machine stands: the outputs go off at once, as an alarm's stop switches
        // them, and the break drops the held motion.
        ApplyStandingStop();
        SwitchOutputsOff(false);
        ForgetSpindleAndCoolant();
    } else if (flags & (stateBusy | statePause)) {
        ApplyStop(DeferralOn(), execMode, true);
    } else {
        EndMotion();
    }
}

void RealMachine::OverrideCmd(WorkCmd& cmd)
{
    PlannerState& s = Planner().State();
    if (cmd.type == CmdFeedOverride) {
        s.feedOvr = cmd.value;
        // While a stop is being caught the module's hold stands: an override given meanwhile
        // (F+, the window's given-back hold) would run the stopped motion on. It takes
        // effect once the stop has cleared the module (the wait for standstill sends it).
        // A hold whose tool went out stays too: the motion does not go on without the tool
        // (CheckHeldTorch ends the run to light it again).
        if ((state_ & stateBusy) && !(state_ & (stateBreak | stateCatch)) && !IsToolOutInHold())
            Planner().Velocity().ChangeFeedOvr(cmd.value);
        return;
    }
    s.spindleOvr = cmd.value;
    if (TheGeneralConfig.MachineType == PlasmaMachine && cmd.flag) Planner().Velocity().SetThcVoltageFromOverride();
    Planner().Velocity().ChangeSpindleOvr(cmd.value);
}

void RealMachine::JogCmd(WorkCmd& cmd, Dispatch& reply)
{
    if (!BeginActivity(true)) return;
    const int axis = cmd.axis;
    const bool positive = cmd.flag;
    const int axis2 = cmd.axis2;
    const bool positive2 = cmd.flag2;
    const double distance = cmd.value;
    const double speed = cmd.value2;
    const bool snap = cmd.flag3;
    reply.Reply();
    ExecuteJog(axis, positive, axis2, positive2, distance, speed, snap);
    EndAction();
}

void RealMachine::MoveCmd(WorkCmd& cmd, Dispatch& reply)
{
    if (!BeginActivity(true)) return;
    const AxisVector target = cmd.position;
    const double safeHeight = cmd.value2;
    const double speed = cmd.value;
    const bool direct = cmd.flag;
    reply.Reply();
    ExecuteDirectMove(target, safeHeight, speed, direct);
    EndAction();
}

void RealMachine::HomeCmd(WorkCmd& cmd, Dispatch& reply)
{
    if (!BeginActivity(true)) return;
    const int mask = cmd.axis;
    reply.Reply();
    ExecuteHome(mask, false);
    EndAction();
}

void RealMachine::HandWheelCmd(WorkCmd& cmd, Dispatch& reply)
{
    const std::uint32_t flags = state_;
    if (!cmd.flag) {
        // The stop ends the wheel jog (or tidies up after one), never another activity
        // or a paused run.
        if ((flags & stateHandWheel) || !(flags & (stateBusy | statePause))) StopHandwheelJog();
        return;
    }
    // A wheel jog is an activity: refused while another runs or a run is paused; a running
    // wheel jog starts again (another axis or step) and stays busy meanwhile.
    const bool restart = (flags & stateHandWheel) != 0;
    if (!restart && (flags & (stateBusy | statePause))) return;
    if (TheGeneralConfig.HandwheelType == ModuleHandwheel && !wheelModule_.load()) return;
    if (!restart) BeginActivity(true);
    const bool started = StartHandwheelJog(cmd.axis, cmd.value, cmd.value2, cmd.flag2);
    reply.Reply();
    if (restart && wheelLoopRunning_) {
        // Taken from the running loop's poll: that loop goes on with the new set-up (or
        // ends, when the start was refused).
        wheelRestarted_ = started;
        return;
    }
    if (started) ExecuteHandwheelJog();
    // Ended by its stop, or by an error inside a wheel jog started again within this one's
    // poll: the activity is over.
    if (!(state_ & stateHandWheel)) EndAction();
}

// ---- The interpreter's poll and the pause -----------------------------------------------

std::int32_t RealMachine::Poll(std::int32_t)
{
    if (!CmdPending()) return static_cast<std::int32_t>(state_.load());
    DispatchCmd();
    const std::uint32_t flags = state_;
    // A standing stop ends the run where it stands, the stop or end macro too.
    const bool unwinds = GetExecMode() <= ExecModeStartMacro || (flags & stateStopStanding);
    if ((flags & (stateBreak | stateQuit)) && !(flags & stateCatch) && unwinds) {
        Planner().State().inWaitLoop = false;
        // A stop while the door is open where it must be closed for motion is the door's:
        // the run ends naming it, with the outputs off (its stop macro cannot move).
        if (!(flags & stateQuit) && safety.DoorStopsMotion(*this)) {
            LogMessage(LogUserMessage, "Throw door stop m_state= %X", flags);
            ThrowMachineStop(MotionEnable::DoorOpenError, 0, true);
        }
        LogMessage(LogUserMessage, "Throw UserBreak m_state= %X", flags);
        throw Error_t(UserBreakError);
    }
    return static_cast<std::int32_t>(flags);
}

bool RealMachine::CommandBeforeChange(const CommandWord& word)
{
    PlannerState& s = Planner().State();
    switch (word.code) {
    case 'O':
        // Switched in step with the stream; no change of the view.
        InternalSetOutput(word.number, word.subCode != 0, false);
        return false;
    case 'S':
        // An engraver's repeated power with no group open changes nothing.
        if (s.engraverMode && word.argument == s.nomS && s.sCount <= 0) return false;
        LogMessage(LogIoInfo, "AddCmd S=%f X=%f", word.argument, s.nomPos[0]);
        if (s.sCount == 0) {
            s.sStartX = s.nomPos[0];
            s.sStartY = s.nomPos[1];
        }
        ++s.sCount;
        s.sSum += word.argument;
        // Several S words before the next move are averaged.
        s.nomS = s.sSum / s.sCount;
        return true;
    case 'G':
        if (word.number == DwellNumber) {
            InternalDelay(word.argument, word.condition, false);
            return false;
        }
        if (word.number == HomingNumber) {
            ExecuteHome(static_cast<int>(word.argument), word.subCode != 0);
            return false;
        }
        break;
    default:
        break;
    }
    return PlannerStage::CommandBeforeChange(word);
}

void RealMachine::CommandAfterChange(const CommandWord& word)
{
    PlannerState& s = Planner().State();
    const MachineState* executing = GetMachineState();
    const bool spindleRunning =
        executing && (executing->TestFlag(SpindleCwFlag) || executing->TestFlag(SpindleCcwFlag));
    if (word.code == 'S') {
        if (!s.engraverMode) UpdatePwmNow(false);
        return;
    }
    if (word.code == 'm') {
        // The torch is lit: from now on the module stops by itself when the arc is lost.
        if (word.number == TorchLitNumber && ThcAvailable()) {
            stopCond_.AddInput(ArcOkIn, false, true);
            stopCond_.SetStopCondition();
            torchLit_ = true;
        }
        if (word.number == TorchLitNumber) MarkToolLitAgain();
        return;
    }
    if (word.code != 'M') return;
    switch (word.number) {
    case 0:
    case 1:
        WaitForResume();
        break;
    case 3:
    case 4:
        UpdatePwmNow(false);
        if (!spindleRunning) StartRunTimer();
        MarkToolLitAgain();
        break;
    case 5:
        if (ThcAvailable()) {
            Planner().InternalWaitStop(false);
            stopCond_.RemoveInput(ArcOkIn);
            stopCond_.SetStopCondition();
            torchLit_ = false;
        }
        UpdatePwmNow(false);
        if (spindleRunning) StopRunTimer();
        break;
    case ThcSettingsNumber:
        s.thcVolt = word.argument;
        s.thcMinZ = word.extra1;
        s.thcMaxZ = word.extra2;
        thcAuto_ = thc.GetHold();
        if (ThcAvailable() && (word.argument >= 0.0 || thcAuto_) && thc.TorchOn()) {
            Planner().InternalWaitStop(false);
            SwitchThc();
        }
        break;
    case TorchOffNumber:
        Planner().InternalWaitStop(false);
        thc.TorchOff();
        SwitchThc();
        Planner().WaitStop(true);
        break;
    case FeedLockNumber:
        Planner().Velocity().ChangeFeedOvr(s.feedOvr);
        break;
    case SpindleLockNumber:
        Planner().Velocity().ChangeSpindleOvr(s.spindleOvr);
        break;
    case DeferralSwitchNumber:
        Planner().InternalWaitStop(false);
        EndDeferralSection(word.subCode != 1, GetExecMode());
        break;
    default:
        break;
    }
}

void RealMachine::ResetRunFlags()
{
    // The stop macro's moves run without the break; that the run is stopping stays known.
    MarkStopping();
    ClearFlags(stateBreak | statePause | stateError | stateCatch | stateDeferredBreak);
}

void RealMachine::WaitForResume()
{
    Planner().InternalWaitStop(false);
    EndMotion();
    struct Waiting {
        std::int64_t& since;
        ~Waiting() { since = -1; }
    } waiting{pauseSinceMs_};
    pauseSinceMs_ = ClockMs();
    WaitWhilePaused(GetLine());
}

// ---- BackEnd operations -----------------------------------------------------------------

void RealMachine::PollIo()
{
    if (!safety.IsOperative() || Planner().State().inWaitLoop) return;
    BackEnd::PollIo();
}

double RealMachine::GetFeedOverride()
{
    return Planner().State().feedOvr;
}

double RealMachine::GetSpindleOverride()
{
    return Planner().State().spindleOvrEff;
}

double RealMachine::GetSpindleSpeed()
{
    MachineState* view = RealState;
    if (!view) return 0.0;
    const double s = view->GetLetterVar('S');
    if (view->TestFlag(SpindleCwFlag)) return s;
    if (view->TestFlag(SpindleCcwFlag)) return -s;
    return 0.0;
}

double RealMachine::GetAnalogFeedback()
{
    const AxisIntVector counters = modulePos_;
    return counters[5] * TheGeneralConfig.ThcDivider / 409.5;
}

std::int32_t RealMachine::GetCursor()
{
    MachineState* view = GetMachineState();
    const std::int32_t line = view ? view->GetCurrLine() : 0;
    LogMessage(LogUserInfo, "GetCursor CurrLine=%d", line);
    return line;
}

void RealMachine::SetHandWheelText(const std::string& text)
{
    std::lock_guard lock(wheelTextLock_);
    wheelText_ = text;
    wheelTextChanged_ = true;
}

void RealMachine::SetHandWheelLeds(std::uint32_t leds)
{
    wheelLeds_ = static_cast<std::int32_t>(leds);
    wheelTextChanged_ = true;
}

bool RealMachine::TakeHandWheelText(std::string& text)
{
    std::lock_guard lock(wheelTextLock_);
    text = wheelText_;
    return wheelTextChanged_.exchange(false);
}

int RealMachine::GetHandWheelValue(int index)
{
    if (index < 0 || index >= WheelWords) return 0;
    return wheelStatus_[static_cast<std::size_t>(index)];
}

// ---- PointSink ------------------------------------------------------------------------

bool RealMachine::SendAcceleration(double acceleration, double vmax, double filterTime, double estopDecel)
{
    return CallDriver([&](CorvaDriver& driver) {
        return driver.SetAcceleration(moduleId_, acceleration, vmax, filterTime, estopDecel, 0.0);
    });
}

bool RealMachine::SendVelocity(double velocity)
{
    return CallDriver([&](CorvaDriver& driver) { return driver.SetVelocity(moduleId_, velocity); });
}

bool RealMachine::SendFeedOverride(double percent)
{
    return CallDriver([&](CorvaDriver& driver) { return driver.SetFeedOverride(moduleId_, percent); });
}

bool RealMachine::SendSpindleOverride(double percent)
{
    return CallDriver([&](CorvaDriver& driver) { return driver.SetSpindleOverride(moduleId_, percent); });
}

bool RealMachine::SendParameterWord(int index, std::uint16_t word)
{
    const std::uint32_t value = word;
    return CallDriver([&](CorvaDriver& driver) {
        return driver.SetParameterWords(moduleId_, static_cast<std::uint16_t>(index), &value, 1);
    });
}

void RealMachine::WriteTrace(std::int32_t line, double speed, StateChange* change)
{
    if (traceBuf_) {
        traceBuf_->Write(static_cast<std::uint16_t>(Planner().State().refNum), line, speed, change);
    } else if (change) {
        // No module, no delay: the change applies to the executing view at once.
        if (MachineState* view = GetMachineState()) change->Execute(*view);
        change->Dispose();
    }
}

void RealMachine::WriteTrace(std::int32_t line, double speed, StateChangeList& changes)
{
    if (traceBuf_) {
        traceBuf_->Write(static_cast<std::uint16_t>(Planner().State().refNum), line, speed, changes);
    } else if (MachineState* view = GetMachineState()) {
        changes.ExecuteAll(*view);
    } else {
        changes.Clear();
    }
}

void RealMachine::HoldFeed()
{
    CallDriver([&](CorvaDriver& driver) { return driver.HoldFeed(moduleId_); });
    Planner().State().actFeedOvr = NotSent;
    SetFlags(stateCatch);
}

void RealMachine::EndMotion()
{
    enable_.EndMotion();
}

// ---- Safety -----------------------------------------------------------------------------

void RealMachine::SetExecMode(int mode)
{
    PlannerStage::SetExecMode(mode);
    safety.SetFlag(SafetyPlc::FlagExecMode3, mode == ExecModeMacro);
}

bool RealMachine::ClearBuffer(ModuleId module)
{
    // The safety logic's clear after a stop: what the module still held is lost.
    moduleStopSeen_ = true;
    if (!CallDriver([&](CorvaDriver& driver) { return driver.ClearBuffer(module); })) return false;
    // The output and PWM records the clear threw away (a stop's outputs-off among them).
    if (module != moduleId_) return true;
    driverOk_ = SendPrimaryOutputSync();
    if (!driverOk_) CheckDriverError();
    return driverOk_;
}

void RealMachine::SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealMachine::OnPauseStep()
{
    DoPollIo(true);
    enable_.CheckEndMotionTimer();
    // The door opened while the run waits for the operator (M0, M1, a question, the tool
    // change's): the run ends as the door's here, as in the cut. The window's poll may stand
    // meanwhile (the question is shown); an answer given later finds the run over.
    if (DoorEndsRun()) {
        SetFlags(stateBusy);
        ClearFlags(statePause);
        ThrowMachineStop(MotionEnable::DoorOpenError, 0, true);
    }
    // A torch, beam or jet lit while the program waits burns one spot: once it has stood
    // there for the cut's pierce delay it is put out; the interpreter lights it again when
    // the program goes on.
    if (runActive_ && pauseSinceMs_ >= 0 && ToolIsLit() && ClockMs() - pauseSinceMs_ >= PierceDelayMs())
        PutToolOut(false);
}

// ---- Refused motion ---------------------------------------------------------------------

void RealMachine::RefuseMotion(bool manual)
{
    // Motion enable's refusal, else the stream's: no module takes the motion.
    Error_t error = BeginMotion(manual);
    if (error.GetCode() == 0) error = Error_t(NetworkError);
    throw error;
}

