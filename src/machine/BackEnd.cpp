/*
 * Carries requests to the worker thread and keeps the state flags that tell how a run stands. The
 * command methods pack their arguments into a WorkCmd and wait for the worker; the queries here
 * return fixed neutral values or test state_. The flag rules take a run from BeginAction, which
 * sets busy, through pauses and stops to EndRun, which records the outcome. A stop is only a flag
 * when it is applied: the running code notices it in ThrowIfStopped or EndDeferralSection and
 * unwinds by an exception.
 */
#include "machine/BackEnd.h"

#include "core/Error_t.h"
#include "core/Logging.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/WorkCmd.h"
#include "machine/WorkerThread.h"

#include <chrono>
#include <thread>

std::atomic<BackEnd*> ActiveBackEnd{nullptr};

namespace {

// The machine-state diagnostics read the active machine's position through this.
bool ReadActivePosition(AxisVector& position)
{
    // The pointer is loaded once, so that the test and the use see the same object. This does not
    // keep the object alive.
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return false;
    position = backEnd->GetCurrentPosition();
    return true;
}

// The initialiser exists for its side effect: it installs the reader during static initialisation,
// and the bool itself carries no information.
const bool positionReaderInstalled = [] {
    SetActivePositionReader(&ReadActivePosition);
    return true;
}();

} // namespace

// ---- Commands -------------------------------------------------------------------------
//
// Each builds its command on the stack and sends it; SendCmd returns once the worker has
// replied (and at once, undelivered, when the worker does not run).

namespace {

void Send(WorkerThread* worker, WorkCmd& cmd)
{
    // Without a worker the command is dropped and the caller is not told.
    if (worker) worker->SendCmd(cmd);
}

void SendType(WorkerThread* worker, int32_t type)
{
    WorkCmd cmd(type);
    Send(worker, cmd);
}

void SendValue(WorkerThread* worker, int32_t type, double value, bool flag = false)
{
    WorkCmd cmd(type);
    cmd.value = value;
    cmd.flag = flag;
    Send(worker, cmd);
}

void SendSignal(WorkerThread* worker, int32_t type, int signal, bool on, double value)
{
    WorkCmd cmd(type);
    // The signal number travels in the axis field.
    cmd.axis = signal;
    cmd.flag = on;
    cmd.value = value;
    Send(worker, cmd);
}

} // namespace

std::int32_t BackEnd::Poll(std::int32_t)
{
    return 0;
}

bool BackEnd::Start()
{
    // With no worker there is nothing to start, and that counts as success.
    return worker_ ? worker_->StartThread() : true;
}

bool BackEnd::IsAvailable(int)
{
    return true;
}

void BackEnd::RunProgram()
{
    SendType(worker_, CmdRunProgram);
}

void BackEnd::Break(bool flag)
{
    WorkCmd cmd(CmdBreak);
    cmd.flag = flag;
    Send(worker_, cmd);
}

void BackEnd::StopWhereItStands()
{
    SendType(worker_, CmdStopStanding);
}

void BackEnd::Resume()
{
    SendType(worker_, CmdResume);
}

void BackEnd::JogAxis(int axis, bool positive, double distance, double speed, bool snap)
{
    // Axis -1 stands for no second axis.
    JogTwoAxes(axis, positive, -1, false, distance, speed, snap);
}

void BackEnd::JogTwoAxes(int axis, bool positive, int axis2, bool positive2, double distance, double speed,
                         bool snap)
{
    // Runs on the calling thread, before the worker gets the command.
    OnManualMove();
    WorkCmd cmd(CmdJog);
    cmd.axis = axis;
    cmd.flag = positive;
    cmd.axis2 = axis2;
    cmd.flag2 = positive2;
    cmd.value = distance;
    cmd.value2 = speed;
    cmd.flag3 = snap;
    Send(worker_, cmd);
}

void BackEnd::DirectMove(const AxisVector& target, double safeHeight, double speed, bool direct)
{
    OnManualMove();
    WorkCmd cmd(CmdDirectMove);
    cmd.position = target;
    // The two values change meaning with the command type: here value is the speed, while a jog
    // puts the distance there and the speed in value2.
    cmd.value = speed;
    cmd.value2 = safeHeight;
    cmd.flag = direct;
    Send(worker_, cmd);
}

void BackEnd::RunText(const std::string& text)
{
    // The worker copies the text before it replies; it lives here until then.
    WorkCmd cmd(CmdRunProgram);
    // The pointer is valid only as long as the caller's string, so this relies on SendCmd waiting
    // for the reply.
    cmd.text = text.c_str();
    Send(worker_, cmd);
}

void BackEnd::StopJog()
{
    SendType(worker_, CmdStopJog);
}

void BackEnd::WaitMachineIdle()
{
    SendType(worker_, CmdWaitIdle);
}

void BackEnd::HomeAxes(int mask)
{
    OnManualMove();
    WorkCmd cmd(CmdHome);
    cmd.axis = mask;
    Send(worker_, cmd);
}

void BackEnd::SetOutput(int signal, bool on)
{
    SendSignal(worker_, CmdSetOutput, signal, on, 0.0);
}

void BackEnd::ForceOutput(int signal, bool on)
{
    SendSignal(worker_, CmdForceOutput, signal, on, 0.0);
}

void BackEnd::SetAnalogOutput(int signal, double value)
{
    // Shares its command type with SetOutput. An analog value of 0 builds the same command as
    // switching the signal off.
    SendSignal(worker_, CmdSetOutput, signal, false, value);
}

bool BackEnd::GetInput(int)
{
    return false;
}

double BackEnd::GetAnalogInput(int)
{
    return 0.0;
}

bool BackEnd::GetOutput(int)
{
    return false;
}

void BackEnd::InternalSetOutput(int, bool, bool) {}

void BackEnd::PollIo()
{
    SendType(worker_, CmdPollIo);
}

void BackEnd::SetFeedOverride(double percent)
{
    SendValue(worker_, CmdFeedOverride, percent);
}

void BackEnd::SetSpindleOverride(double percent)
{
    SendValue(worker_, CmdSpindleOverride, percent);
}

void BackEnd::SetThcAdjust(double percent)
{
    SendValue(worker_, CmdSpindleOverride, percent);
}

void BackEnd::ResetSpindleOverride()
{
    // The flag is what tells a reset from an override set to 100 percent.
    SendValue(worker_, CmdSpindleOverride, 100.0, true);
}

void BackEnd::SetThc(bool on)
{
    WorkCmd cmd(CmdSetThc);
    cmd.flag = on;
    Send(worker_, cmd);
}

void BackEnd::SetHandWheelPos(std::uint32_t, std::uint32_t, std::uint32_t) {}

void BackEnd::HandWheelJog(bool on, int axis, double step, double second, bool flag)
{
    WorkCmd cmd(CmdHandWheelJog);
    cmd.flag = on;
    cmd.axis = axis;
    cmd.value = step;
    cmd.value2 = second;
    cmd.flag2 = flag;
    Send(worker_, cmd);
}

bool BackEnd::IsHandWheelJogActive()
{
    return (state_ & stateHandWheel) != 0;
}

void BackEnd::SetHandWheelText(const std::string&) {}

void BackEnd::SetHandWheelLeds(std::uint32_t) {}

double BackEnd::GetFeedOverride()
{
    // The neutral override is 100 percent; 0 would mean no feed at all.
    return 100.0;
}

double BackEnd::GetSpindleOverride()
{
    return 100.0;
}

AxisVector BackEnd::GetCurrentPosition()
{
    return AxisVector();
}

double BackEnd::GetFeed()
{
    return 0.0;
}

double BackEnd::GetSpindleSpeed()
{
    return 0.0;
}

double BackEnd::GetAnalogFeedback()
{
    return 0.0;
}

std::int32_t BackEnd::GetCursor()
{
    return 0;
}

int BackEnd::GetModuleWord()
{
    return 0;
}

bool BackEnd::IsBusy()
{
    return (state_ & stateBusy) != 0;
}

int BackEnd::GetEStopState()
{
    return 0;
}

int BackEnd::GetState()
{
    return 0;
}

std::int32_t BackEnd::GetSafetyStatus()
{
    return 0;
}

std::uint32_t BackEnd::GetFlags()
{
    return state_;
}

bool BackEnd::IsConnectionLost()
{
    return false;
}

void BackEnd::ForceClose() {}

void BackEnd::UnlockDoor()
{
    SendType(worker_, CmdUnlockDoor);
}

bool BackEnd::CheckSafetyState()
{
    return false;
}

int BackEnd::GetHandWheelValue(int)
{
    return 0;
}

void BackEnd::SetMaintenanceMode(bool) {}

void BackEnd::UpdatePwm(double) {}

void BackEnd::StartLubrication() {}

double BackEnd::TakeTravelDistance()
{
    return 0.0;
}

void BackEnd::EnableModbus(bool) {}

void BackEnd::SetHomedAxes(int) {}

// ---- Flag rules -----------------------------------------------------------------------

bool BackEnd::BeginAction(bool clearCatch)
{
    // The busy flag admits one action at a time; a refused caller has changed nothing.
    if (state_ & stateBusy) return false;
    // Wipes the outcome of the previous run, since a leftover stateBreak would make ThrowIfStopped
    // end the new one at once. stateQuit is not in the list, so a quit stays in force.
    ClearFlags(stateBreak | statePause | stateComplete | stateError | stateDeferredBreak | stateStopping |
               stateStopStanding | stateToolOut | stateRelightRestart | (clearCatch ? stateCatch : 0));
    toolOutInHold_ = false;
    SetFlags(stateBusy);
    return true;
}

bool BackEnd::BeginActivity(bool clearCatch)
{
    // BeginAction alone would clear the pause and start inside the paused run, so that case is
    // refused first.
    if (state_ & statePause) return false;
    return BeginAction(clearCatch);
}

void BackEnd::EndAction()
{
    ClearFlags(stateBusy);
}

void BackEnd::EndRun(bool error)
{
    ClearFlags(stateBusy | stateDeferredBreak | stateStopStanding);
    if (error) SetFlags(stateError);
    // A run that failed without a stop ends with both stateError and stateComplete, so
    // stateComplete alone does not mean success. After a stop, stateBreak stays set and
    // stateComplete is left out.
    if (!(state_ & stateBreak)) SetFlags(stateComplete);
}

void BackEnd::EndRunAfter(bool error)
{
    // Must come before EndRun, which tests stateBreak. A run stopped by a deferred break may have
    // no stateBreak, and would otherwise be recorded as complete.
    if (state_ & stateStopping) SetFlags(stateBreak);
    EndRun(error);
}

void BackEnd::MarkStopping()
{
    // Notes that a stop is under way in a flag of its own, which outlasts the clearing of
    // stateDeferredBreak in EndRun.
    if (state_ & (stateBreak | stateDeferredBreak)) SetFlags(stateStopping);
}

void BackEnd::ApplyStop(bool deferralOn, int execMode, bool clearDeferred)
{
    // The decisions use this copy, because the code below changes the flags it tests.
    const std::uint32_t flags = state_;
    if (!(flags & (stateBusy | statePause))) return;
    const bool paused = (flags & statePause) != 0;
    // The stop or end macro, which a stop already in force is running, finishes. The start
    // or resume macro is no such place: it brings the tool to the work (a plunge, the
    // spindle or the torch on), and a stop there ends it where it stands.
    const bool inMacro = execMode == ExecModeEndMacro;
    // A paused run that is stopped is busy again until it has ended, as after Resume: it
    // unwinds through its stop macro (or goes on, when the stop is deferred). Clear of busy
    // in between, it could be taken for over and a new run started inside it.
    if (paused) SetFlags(stateBusy);
    // With deferral on, a running program gets the deferred flag, but a paused one is stopped at
    // once. In the end macro the stop is deferred in both cases.
    if ((deferralOn && !paused) || inMacro) {
        SetFlags(stateDeferredBreak);
        LogMessage(LogUserMessage, "StopJog/Prg deferred Break");
    } else {
        SetFlags(stateBreak);
        LogMessage(LogUserMessage, "StopJog/Prg stateBreak");
        if (clearDeferred) ClearFlags(stateDeferredBreak);
    }
    // The pause goes last because it holds WaitWhilePaused, which should find busy and the stop
    // flag already set when it leaves its loop.
    ClearFlags(statePause);
}

bool BackEnd::ApplyStandingStop()
{
    if (!(state_ & (stateBusy | statePause))) return false;
    // As a stop of a paused run: busy until it has unwound.
    SetFlags(stateBusy | stateBreak | stateStopStanding);
    // This stop looks at neither the deferral nor the macro. It replaces a deferred stop, so that
    // EndDeferralSection does not act on that one later.
    ClearFlags(stateDeferredBreak | statePause);
    LogMessage(LogUserMessage, "StopJog/Prg stateBreak, standing");
    return true;
}

void BackEnd::ApplyResume()
{
    if (!(state_ & statePause)) return;
    // Busy is set before the pause is cleared, so the run is at no moment without both and cannot
    // be taken for finished.
    SetFlags(stateBusy);
    ClearFlags(stateBreak | statePause | stateError | stateCatch | stateDeferredBreak);
}

void BackEnd::MarkToolOut(bool hold)
{
    // The hold note goes with stateToolOut: MarkToolLitAgain and BeginAction clear the two
    // together.
    toolOutInHold_ = hold;
    SetFlags(stateToolOut);
}

void BackEnd::MarkToolLitAgain()
{
    toolOutInHold_ = false;
    ClearFlags(stateToolOut);
}

void BackEnd::BreakToRelight()
{
    LogMessage(LogUserMessage, "The feed resumed after the tool went out in the hold: the run ends to light it again");
    toolOutInHold_ = false;
    // The exception is the same as for a user's stop, so stateRelightRestart is what marks this
    // run as one to start again. It lasts until the next BeginAction.
    SetFlags(stateBreak | stateRelightRestart);
    throw Error_t(UserBreakError);
}

void BackEnd::ApplyQuit()
{
    SetFlags(stateQuit);
}

bool BackEnd::ApplyStateCommand(const WorkCmd& cmd, int execMode)
{
    switch (cmd.type) {
    case CmdBreak:
    case CmdStopJog:
        // The command's own flag is not looked at, so both types stop alike. An earlier deferred
        // break is kept, as clearDeferred is false.
        ApplyStop(DeferralOn(), execMode, false);
        return true;
    case CmdResume:
        ApplyResume();
        return true;
    case CmdQuit:
        ApplyQuit();
        return true;
    default:
        // False means the command is no plain flag change and is left to the caller.
        return false;
    }
}

void BackEnd::WaitWhilePaused(std::int32_t line)
{
    // Pause is set before busy is cleared, for the same reason as in ApplyResume.
    SetFlags(statePause);
    ClearFlags(stateBusy);
    // Only the clearing of statePause ends the wait, and the code that clears it has set busy
    // again. The wait returns normally after a stop too, so the caller has to test for one.
    while (state_ & statePause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(PauseStepMs));
        Poll(line);
        OnPauseStep();
    }
}

void BackEnd::ThrowIfStopped() const
{
    // A deferred break does not throw here; it waits for EndDeferralSection to turn it into
    // stateBreak.
    if (state_ & (stateBreak | stateQuit)) throw Error_t(UserBreakError);
}

void BackEnd::EndDeferralSection(bool deferralEnds, int execMode)
{
    // In the end macro the deferred flag is left alone, so the macro runs on and EndRun clears the
    // flag.
    if (!deferralEnds || execMode == ExecModeEndMacro || !(state_ & stateDeferredBreak)) return;
    LogMessage(LogUserMessage, "M53 P1 deferred Break");
    // From here on the stop is in force, as an immediate one is.
    ClearFlags(stateDeferredBreak);
    SetFlags(stateBreak);
    throw Error_t(UserBreakError);
}

bool BackEnd::DeferralOn()
{
    const MachineState* view = GetExecutingView();
    // With no executing view there is no deferral, and a stop takes effect immediately.
    return view && view->TestFlag(DeferredBreakMode);
}
