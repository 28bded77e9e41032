#include "motion/RealMachine.h"

#include "core/ErrorText.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "driver/src/CorvaDriver.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/WorkCmd.h"
#include "motion/ProgramRunner.h"
#include "motion/TraceBuffer.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// Level 3, user actions and program flow.
constexpr std::int32_t LogFlow = 0x13;
// Level 4, program flow details.
constexpr std::int32_t LogFlowDetail = 0x14;
// Always written, level 1.
constexpr std::int32_t LogInternalError = 0x8011;
// In/output, level 3 and level 1.
constexpr std::int32_t LogIo = 0x83;
constexpr std::int32_t LogIoError = 0x81;

constexpr int PlasmaMachine = 5;
constexpr int DeferralSwitchNumber = 53;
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
    SetMachineState(RealState);
    Planner().Velocity().InitMachineValues();
    Planner().State().nomS = TheGeneralConfig.DefaultRPM;
}

RealMachine::~RealMachine()
{
    // The worker must be gone before the members it uses.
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
        LogMessage(LogInternalError, "DispatchCmd: command %d ended by an internal error: %s", type, e.what());
    } catch (...) {
        if (!nested) ClearFlags(stateBusy);
        LogMessage(LogInternalError, "DispatchCmd: command %d ended by an unknown internal error", type);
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
        StopCmd();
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
        HandleOutputCmd(cmd);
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
    thc.BeginProgram();
    // The text is the sender's and gone once the command is replied to.
    const bool hasText = cmd.text != nullptr;
    const std::string text = hasText ? cmd.text : "";
    reply.Reply();
    const RunEnd end = RunGuarded(runner_, *this, hasText ? &text : nullptr);
    Planner().State().execVmax = 0.0;
    thc.EndProgram();
    EndRunAfter(end == RunEnd::Error, end == RunEnd::Stopped);
}

void RealMachine::StopCmd()
{
    const int execMode = GetExecMode();
    if (execMode != ExecModeProgram) LogMessage(LogFlow, "StopJog/Prg != execStd");
    const std::uint32_t flags = state_;
    if (flags & stateHandWheel) {
        StopHandWheelJog();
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
        if (state_ & stateBusy) Planner().Velocity().ChangeFeedOvr(cmd.value);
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
    if (!cmd.flag) {
        StopHandWheelJog();
        return;
    }
    if (state_ & stateBusy) return;
    const int axis = cmd.axis;
    const double step = cmd.value;
    const double second = cmd.value2;
    const bool flag = cmd.flag2;
    reply.Reply();
    StartHandWheelJog(axis, step, second, flag);
}

// ---- The interpreter's poll and the pause -----------------------------------------------

std::int32_t RealMachine::Poll(std::int32_t)
{
    if (!CmdPending()) return static_cast<std::int32_t>(state_.load());
    DispatchCmd();
    const std::uint32_t flags = state_;
    if ((flags & (stateBreak | stateQuit)) && !(flags & stateCatch) && GetExecMode() <= ExecModeStartMacro) {
        Planner().State().inWaitLoop = false;
        LogMessage(LogFlow, "Throw UserBreak m_state= %X", flags);
        throw Error_t(UserBreakError);
    }
    return static_cast<std::int32_t>(flags);
}

void RealMachine::AddCmd(const CommandWord& word)
{
    PlannerStage::AddCmd(word);
    if (word.code != 'M') return;
    if (word.number == 0 || word.number == 1) {
        WaitForResume();
    } else if (word.number == DeferralSwitchNumber) {
        Planner().InternalWaitStop(false);
        if (word.subCode != 1 && (state_ & stateDeferredBreak)) {
            LogMessage(LogFlow, "M53 P0 deferred Break");
            throw Error_t(UserBreakError);
        }
    }
}

void RealMachine::ResetRunFlags()
{
    ClearFlags(stateBreak | statePause | stateError | stateCatch | stateDeferredBreak);
}

void RealMachine::WaitForResume()
{
    Planner().InternalWaitStop(false);
    EndMotion();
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
    LogMessage(LogFlowDetail, "GetCursor CurrLine=%d", line);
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

void RealMachine::NextPosition(const AxisVector&, int)
{
    // Without an operative link nothing can be streamed: the segment is dropped and the
    // motion ends with the link error.
    if (!safety.IsOperative() || moduleId_ == 0) {
        Planner().State().segPending = false;
        throw Error_t(NetworkError);
    }
}

void RealMachine::CheckMachineStop()
{
    // The stop states come from the module's status poll; without a module there are none.
}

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

void RealMachine::WaitForStandstill(bool)
{
    // Nothing was streamed without an open module, so the machine stands where it is.
    if (moduleId_ == 0) return;
    throw Error_t(NetworkError);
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

void RealMachine::MoveToProbe(const AxisVector&, double, Condition*)
{
    throw Error_t(NetworkError);
}

void RealMachine::UpdatePwmNow(bool)
{
    LogMessage(LogIo, "UpdatePwmNow: no module open");
}

// ---- Safety -----------------------------------------------------------------------------

void RealMachine::SetExecMode(int mode)
{
    PlannerStage::SetExecMode(mode);
    safety.SetFlag(SafetyPlc::FlagExecMode3, mode == ExecModeMacro);
}

bool RealMachine::GetInput(int signal)
{
    const auto lock = TheIoMapping.Lock();
    const InputSignal* input = TheIoMapping.GetInput(signal);
    if (!input) return false;
    bool level = false;
    if (input->pin.IsModulePin() && input->module) {
        const IoModuleBase& module = *input->module;
        const int bit = module.GetInputBit(input->pin.GetPinNumber() - module.GetFirstPin());
        level = bit >= 0 && ((module.GetInputBits() >> bit) & 1u) != 0;
    } else if (input->pin.IsLogicNet()) {
        level = TheLogicArray.GetNet(input->pin.GetNetNumber());
    }
    return level != input->invert;
}

bool RealMachine::GetOutput(int signal)
{
    const auto lock = TheIoMapping.Lock();
    const OutputSignal* output = TheIoMapping.GetOutput(signal);
    return output && output->isOn;
}

bool RealMachine::ClearBuffer(ModuleId module)
{
    return CallDriver([&](CorvaDriver& driver) { return driver.ClearBuffer(module); });
}

void RealMachine::DoPollIo(bool)
{
    // The status poll reads the open module (none is open yet); the safety state machine
    // steps only with a module.
    const auto lock = TheIoMapping.Lock();
    const IoModuleBase* primary =
        moduleId_ != 0 ? dynamic_cast<const IoModuleBase*>(TheIoMapping.GetPrimaryModule()) : nullptr;
    safety.Update(*this, primary, bufLevel_, status_);
}

void RealMachine::InternalDelay(double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(std::max(seconds, 0.0)));
    for (;;) {
        if (!safety.IsOperative()) throw Error_t(NetworkError);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        SleepMs(static_cast<int>(std::min<long long>(left, DelayStepMs)));
        Poll(GetLine());
        DoPollIo(true);
        enable_.CheckEndMotionTimer();
    }
}

void RealMachine::SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealMachine::OnPauseStep()
{
    DoPollIo(true);
    enable_.CheckEndMotionTimer();
}

// ---- Steps of the later parts -----------------------------------------------------------

void RealMachine::ExecuteJog(int, bool, int, bool, double, double, bool)
{
    RefuseMotion(true);
}

void RealMachine::ExecuteDirectMove(const AxisVector&, double, double, bool)
{
    RefuseMotion(true);
}

void RealMachine::ExecuteHome(int, bool)
{
    RefuseMotion(false);
}

void RealMachine::StartHandWheelJog(int, double, double, bool)
{
    RefuseMotion(true);
}

void RealMachine::RefuseMotion(bool manual)
{
    // Motion enable's refusal, else the stream's: no module takes the motion.
    Error_t error = BeginMotion(manual);
    if (error.GetCode() == 0) error = Error_t(NetworkError);
    throw error;
}

void RealMachine::StopHandWheelJog()
{
    ClearFlags(stateHandWheel | stateBusy);
}

void RealMachine::HandleOutputCmd(const WorkCmd& cmd)
{
    InternalSetOutput(cmd.axis, cmd.flag, false);
}

void RealMachine::InternalSetOutput(int signal, bool, bool)
{
    LogMessage(LogIoError, "Output %d not written: no module open", signal);
}

void RealMachine::SwitchThc()
{
    LogMessage(LogIoError, "Torch-height control not switched: no module open");
}

void RealMachine::CheckDriverError()
{
    if (driverOk_) return;
    LogMessage(LogIoError, "Driver call failed: no module open");
}

template <typename Call>
bool RealMachine::CallDriver(Call call)
{
    CorvaDriver* driver = TheDriver.load();
    const bool ok = driver && moduleId_ != 0 && call(*driver);
    driverOk_ = ok;
    if (!ok) CheckDriverError();
    return ok;
}
