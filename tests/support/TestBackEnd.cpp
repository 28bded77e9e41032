/*
 * Plays the machine for tests: a worker loop takes commands, notes each one, applies it to the
 * state and replies. Runs, jogs and moves reply as soon as they have begun and can then be held,
 * while Poll goes on dispatching commands from inside the action, so a stop or an override still
 * gets through. A motion takes no time of its own: the position jumps to the target once the hold
 * ends. Tests look on from outside through the waiting functions and the data under the mutex.
 */
#include "TestBackEnd.h"

#include "core/Error_t.h"
#include "machine/JogTarget.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"

#include <chrono>
#include <thread>

namespace {

template <typename Condition>
bool WaitFor(Condition condition)
{
    // At least five seconds of sleeping pass before this gives up; the check after the loop
    // catches a condition met during the last sleep.
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

} // namespace

TestBackEnd::TestBackEnd(int execLevel) : RecordingFrontEnd(execLevel)
{
    AttachWorker(this);
}

TestBackEnd::~TestBackEnd()
{
    // The worker uses this class's members and overrides, so it has to end before they are
    // destroyed.
    StopThread();
}

void TestBackEnd::SetRunBody(RunBody body)
{
    std::lock_guard lock(mutex_);
    runBody_ = std::move(body);
}

void TestBackEnd::HoldMotion(bool on)
{
    hold_ = on;
}

void TestBackEnd::Release()
{
    released_ = true;
}

bool TestBackEnd::WaitForFlags(std::uint32_t mask, std::uint32_t value) const
{
    return WaitFor([&] { return (state_ & mask) == value; });
}

bool TestBackEnd::WaitUntilIdle() const
{
    // acting_ is set before an action's reply and cleared as its last step, so a sender that has
    // its reply cannot see idle before the action is over.
    return WaitFor([&] { return !acting_ && !(state_ & stateBusy); });
}

bool TestBackEnd::WaitUntilHeld() const
{
    return WaitFor([&] { return held_.load(); });
}

std::vector<TestBackEnd::Command> TestBackEnd::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

void TestBackEnd::SetInput(int signal, bool on)
{
    std::lock_guard lock(mutex_);
    inputs_[signal] = on;
}

bool TestBackEnd::GetInput(int signal)
{
    std::lock_guard lock(mutex_);
    const auto it = inputs_.find(signal);
    return it != inputs_.end() && it->second;
}

bool TestBackEnd::GetOutput(int signal)
{
    std::lock_guard lock(mutex_);
    const auto it = outputs_.find(signal);
    return it != outputs_.end() && it->second;
}

void TestBackEnd::InternalSetOutput(int signal, bool on, bool)
{
    std::lock_guard lock(mutex_);
    outputs_[signal] = on;
}

std::int32_t TestBackEnd::Poll(std::int32_t)
{
    // Takes at most one command per call, and only a pending one, so that a running action does
    // not block in WaitCmd.
    if (CmdPending()) {
        if (WorkCmd* cmd = WaitCmd()) Dispatch(*cmd);
        ThrowIfStopped();
    }
    return static_cast<std::int32_t>(state_.load());
}

void TestBackEnd::AddCmd(const CommandWord& word)
{
    RecordingFrontEnd::AddCmd(word);
    if (word.code == 'M' && (word.number == 0 || word.number == 1)) WaitWhilePaused(GetLine());
}

void TestBackEnd::ThreadLoop()
{
    while (!(state_ & stateQuit))
        if (WorkCmd* cmd = WaitCmd()) Dispatch(*cmd);
}

void TestBackEnd::Note(const WorkCmd& cmd)
{
    Command c;
    c.type = cmd.type;
    c.axis = cmd.axis;
    c.axis2 = cmd.axis2;
    c.value = cmd.value;
    c.value2 = cmd.value2;
    c.flag = cmd.flag;
    c.flag2 = cmd.flag2;
    c.flag3 = cmd.flag3;
    c.position = cmd.position;
    // Keeps a command without text apart from one whose text is empty.
    c.hasText = cmd.text != nullptr;
    if (cmd.text) c.text = cmd.text;
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(c));
}

void TestBackEnd::Dispatch(WorkCmd& cmd)
{
    Note(cmd);
    if (ApplyStateCommand(cmd, GetExecMode())) {
        cmd.Reply();
        return;
    }
    // Run, Jog and Move reply themselves, so their cases return; the others break to the single
    // reply at the end.
    switch (cmd.type) {
    case CmdStopStanding:
        ApplyStandingStop();
        break;
    case CmdRunProgram:
        Run(cmd);
        return;
    case CmdJog:
        Jog(cmd);
        return;
    case CmdDirectMove:
    case CmdHome:
        Move(cmd);
        return;
    case CmdFeedOverride:
        feedOverride_ = cmd.value;
        break;
    case CmdSpindleOverride:
        spindleOverride_ = cmd.value;
        break;
    case CmdSetOutput:
    case CmdForceOutput:
        InternalSetOutput(cmd.axis, cmd.flag, cmd.type == CmdForceOutput);
        break;
    case CmdSetThc:
        thc.SetEnable(cmd.flag);
        break;
    case CmdHandWheelJog:
        if (cmd.flag)
            SetFlags(stateHandWheel);
        else
            ClearFlags(stateHandWheel);
        break;
    default:
        break;
    }
    cmd.Reply();
}

void TestBackEnd::Run(WorkCmd& cmd)
{
    if (!BeginAction(true)) {
        cmd.Reply(); // a run while busy is ignored
        return;
    }
    // The command and its text are the sender's and gone once replied to.
    const bool hasText = cmd.text != nullptr;
    const std::string text = hasText ? cmd.text : "";
    RunBody body;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the lock is free while the body runs: Note and the input and output calls
        // take the same mutex.
        body = runBody_;
    }
    acting_ = true;
    cmd.Reply();

    thc.BeginProgram();
    bool error = false;
    lastError_ = 0;
    try {
        if (body)
            body(*this, hasText ? &text : nullptr);
        else
            Hold();
    } catch (const Error_t& e) {
        lastError_ = e.GetCode();
        // A user break leaves its code in lastError_ but does not end the run as an error.
        error = e.GetCode() != UserBreakError;
    }
    thc.EndProgram();
    EndRun(error);
    acting_ = false;
}

void TestBackEnd::Jog(WorkCmd& cmd)
{
    if (!BeginAction(true)) {
        cmd.Reply();
        return;
    }
    AxisVector direction;
    // Axis 0 with flag set and axis2 1 with flag2 clear give +1 and -1; a negative axis2 means a
    // jog of one axis.
    direction[cmd.axis] = cmd.flag ? 1.0 : -1.0;
    if (cmd.axis2 >= 0) direction[cmd.axis2] = cmd.flag2 ? 1.0 : -1.0;
    double speed = cmd.value2;
    const double distance = cmd.value;
    const bool snap = cmd.flag3;
    acting_ = true;
    cmd.Reply();

    lastError_ = 0;
    const AxisVector start = GetPosition();
    AxisVector target = CalcJogTarget(*this, start, direction, speed, distance, snap);
    const MachineState* view = GetMachineState();
    const bool cut = view && view->GetSoftLimitsOn() && LimitJogToKeepout(Point3D::FromAxes(start), target);
    // A jog with nowhere to go is neither held nor moved, and is an error only when the keepout
    // cut it. One merely shortened still moves, with lastError_ left at 0.
    if (IsSamePosition(target, start)) {
        if (cut) lastError_ = KeepoutCollisionError;
    } else if (Motion()) {
        SetMachinePosition(target);
    }
    EndAction();
    acting_ = false;
}

void TestBackEnd::Move(WorkCmd& cmd)
{
    if (!BeginAction(true)) {
        cmd.Reply();
        return;
    }
    const bool move = cmd.type == CmdDirectMove;
    const AxisVector target = cmd.position;
    acting_ = true;
    cmd.Reply();

    // Motion is asked first, so that homing can be held and stopped too, though it leaves the
    // position alone.
    if (Motion() && move) SetMachinePosition(target);
    EndAction();
    acting_ = false;
}

void TestBackEnd::Hold()
{
    // Cleared before held_ is set: a Release made after WaitUntilHeld counts, an earlier one is
    // forgotten.
    released_ = false;
    held_ = hold_.load();
    try {
        while (hold_ && !released_) {
            Poll(GetLine());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (...) {
        held_ = false;
        throw;
    }
    held_ = false;
}

bool TestBackEnd::Motion()
{
    // After false the caller leaves the position at the start, so a stopped motion covers no part
    // of its way.
    try {
        Hold();
        return true;
    } catch (const Error_t&) {
        // The stop is consumed here: it ended this motion and no run.
        SetFlags(stateCatch);
        ClearFlags(stateBreak);
        return false;
    }
}
