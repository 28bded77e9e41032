#pragma once

// The interface through which the user interface, the pendants and the interpreter
// operate a machine: run a program or a text, break, pause and resume, jog, move, home,
// switch outputs, read inputs, set overrides and torch-height control, and ask for
// position, speed, state and the current program line. The real and the simulated machine
// implement it (each also a FrontEnd and a WorkerThread).
//
// Every operation that makes the machine do something becomes a WorkCmd for the back
// end's own worker thread: the caller blocks until the worker has taken it and replied,
// which it does before long actions (a run, a jog, a move, homing) so that the caller is
// free while they go on. Queries read the back end's state directly. Commands come from
// one thread at a time (the GUI thread): there is one reply mailbox with one waiter.
//
// state_, the flags word of the command execution, is written only by the worker thread
// and read by all. Its rules (the helpers under "Flag rules") are the same for every
// machine: the worker executes them in the order the commands arrive.

#include "core/Coordinates.h"
#include "machine/CallBackHook.h"

#include <atomic>
#include <cstdint>
#include <string>

class MachineState;
class WorkCmd;
class WorkerThread;

// The error with which a stop unwinds a running interpreter.
constexpr std::int32_t UserBreakError = -100;

class BackEnd : public CallBackHook {
public:
    // Bits of state_.
    static constexpr std::uint32_t stateBusy = 0x1;     // a run, text, jog, move or homing runs
    static constexpr std::uint32_t stateBreak = 0x2;    // a stop was accepted; the interpreter unwinds
    static constexpr std::uint32_t statePause = 0x4;    // the run waits (M0, M1) for Resume or Break
    static constexpr std::uint32_t stateComplete = 0x8; // the last run ended without a break
    static constexpr std::uint32_t stateError = 0x10;   // the last run ended with an interpreter error
    static constexpr std::uint32_t stateQuit = 0x20;    // the worker thread was told to end
    static constexpr std::uint32_t stateCatch = 0x40;   // a break ended a jog, move or probing move there
    static constexpr std::uint32_t stateHandWheel = 0x80; // a handwheel jog is active
    static constexpr std::uint32_t stateDeferredBreak = 0x100; // a deferred stop waits for a safe point
    // The run's stop or end macro runs after a stop that was in force or still deferred
    // (a machine that drops the break there for the macro's moves keeps this); it lasts
    // until the next action begins.
    static constexpr std::uint32_t stateStopping = 0x200;
    // A standing stop (StopWhereItStands) ends the run where the machine stands: its outputs
    // went off and the run's stop macro is left out. Until the run ends.
    static constexpr std::uint32_t stateStopStanding = 0x400;
    // The machine put the run's torch, beam or jet out at a standstill that the operator
    // ends (a feed hold, M0 or M1, a question) once it had stood there longer than the
    // cut's pierce delay: the run stays held or waiting, and the tool is lit again where it
    // stands before anything goes on. Until it is lit again or the next action begins.
    static constexpr std::uint32_t stateToolOut = 0x800;
    // The feed was resumed after the tool went out in a feed hold: the run ended at the
    // held line to light it again there (a plasma torch pierces with its probe, which the
    // motion queued in the module cannot wait for). Nothing of the stop macro ran; the
    // window starts the program again from that line at once, through the resume macro,
    // where the tool stands. Until the next action begins.
    static constexpr std::uint32_t stateRelightRestart = 0x1000;

    // How long a paused run sleeps between two polls.
    static constexpr int PauseStepMs = 100;

    BackEnd() = default;
    ~BackEnd() override = default;
    BackEnd(const BackEnd&) = delete;
    BackEnd& operator=(const BackEnd&) = delete;

    // The operations in their order; "command" marks those that become a WorkCmd for
    // the worker thread (without a worker they do nothing), the others run on the calling
    // thread.

    // On the worker thread: takes a pending command at once; when the flags then hold a
    // break or quit, throws Error_t(UserBreakError) to unwind the interpreter. Returns the
    // flags word. The base has no worker and returns 0.
    std::int32_t Poll(std::int32_t line) override;
    // Starts the worker thread; true when it runs.
    virtual bool Start();
    virtual bool IsAvailable(int which);
    // Command: a run of the loaded program; returns once the run has started. Ignored
    // while busy.
    virtual void RunProgram();
    // Command: the operator's stop of a run, jog or move (the Stop button, Esc, a pendant,
    // an answer Cancel): it waits for the safe point of a section that defers stops, and the
    // run ends through its stop macro. The flag is carried and not read.
    virtual void Break(bool flag);
    // Command: a stop that waits for no safe point (a section that defers stops, the stop or
    // end macro) and ends the run where the machine stands: the outputs go off at once and
    // the stop macro's moves are left out. For a stop that cannot wait for an operator (the
    // program is asked to end while a stop waits for the end of an operation).
    virtual void StopWhereItStands();
    // Command: continues a paused run.
    virtual void Resume();
    // Command: axis 0..8; distance <= 0: continuous until StopJog; speed in units per
    // second (<= 0: the axis limit); snap: end on the next multiple of the distance.
    // Returns before the motion; ignored while busy.
    virtual void JogAxis(int axis, bool positive, double distance, double speed, bool snap);
    virtual void JogTwoAxes(int axis, bool positive, int axis2, bool positive2, double distance, double speed,
                            bool snap);
    // Command: target in machine coordinates; unless direct, Z first goes to the safe
    // height. Returns before the motion; ignored while busy.
    virtual void DirectMove(const AxisVector& target, double safeHeight, double speed, bool direct);
    // Command: a run of the text (an MDI line, a macro call, file contents); returns once
    // the run has started. Ignored while busy.
    virtual void RunText(const std::string& text);
    // Command: the stop key and the end of a jog key; the same rules as Break.
    virtual void StopJog();
    // Command: returns when the machine has executed everything.
    virtual void WaitMachineIdle();
    // Command: axis mask, -1 for all. Returns before the motion; ignored while busy.
    virtual void HomeAxes(int mask);
    // Commands: switch a machine output; ForceOutput writes it even when its state is
    // unchanged.
    virtual void SetOutput(int signal, bool on);
    virtual void ForceOutput(int signal, bool on);
    virtual void SetAnalogOutput(int signal, double value);
    virtual bool GetInput(int signal);
    virtual double GetAnalogInput(int signal);
    virtual bool GetOutput(int signal);
    virtual void InternalSetOutput(int signal, bool on, bool force);
    // Command: lets the idle worker refresh the module's inputs and outputs.
    virtual void PollIo();
    // Commands: the overrides in percent. The torch-height adjustment of plasma machines
    // travels as the spindle override; the reset sends 100 with the reset flag.
    virtual void SetFeedOverride(double percent);
    virtual void SetSpindleOverride(double percent);
    virtual void SetThcAdjust(double percent);
    virtual void ResetSpindleOverride();
    // Command: torch-height control on or off.
    virtual void SetThc(bool on);
    // Called by the pendant reader threads.
    virtual void SetHandWheelPos(std::uint32_t position, std::uint32_t timeStamp, std::uint32_t endTime);
    // Command: starts or stops a handwheel jog.
    virtual void HandWheelJog(bool on, int axis, double step, double second, bool flag);
    virtual bool IsHandWheelJogActive();
    virtual void SetHandWheelText(const std::string& text);
    virtual void SetHandWheelLeds(std::uint32_t leds);
    virtual double GetFeedOverride();
    virtual double GetSpindleOverride();
    // Machine coordinates.
    virtual AxisVector GetCurrentPosition();
    // Path speed per minute.
    virtual double GetFeed();
    // Positive for M3, negative for M4, 0 when off.
    virtual double GetSpindleSpeed();
    virtual double GetAnalogFeedback();
    // The program line being executed.
    virtual std::int32_t GetCursor();
    virtual int GetModuleWord();
    virtual bool IsBusy();
    // -1 without a machine, 0 clear, positive codes for alarms.
    virtual int GetEStopState();
    virtual int GetState();
    virtual std::int32_t GetSafetyStatus();
    virtual std::uint32_t GetFlags();
    virtual bool IsConnectionLost();
    virtual void ForceClose();
    // Command: unlocks the safety door.
    virtual void UnlockDoor();
    virtual bool CheckSafetyState();
    virtual int GetHandWheelValue(int index);
    virtual void SetMaintenanceMode(bool on);
    virtual void UpdatePwm(double value);
    virtual void StartLubrication();
    // The distance travelled since the last call.
    virtual double TakeTravelDistance();
    virtual void EnableModbus(bool on);
    virtual void SetHomedAxes(int mask);

protected:
    // The worker the commands go to; a machine attaches its own in its constructor.
    void AttachWorker(WorkerThread* worker) { worker_ = worker; }
    WorkerThread* GetWorker() const { return worker_; }
    // Calling thread: a jog, direct move or homing is about to be sent; a machine that is
    // also a front end shows no program line during it.
    virtual void OnManualMove() {}

    // ---- Flag rules (worker thread) -----------------------------------------------------
    // A run, jog, direct move or homing begins: false (ignore the command) while busy;
    // otherwise the results of the last run and a pending stop are cleared (the catch bit
    // too with `clearCatch`) and busy is set.
    bool BeginAction(bool clearCatch);
    // BeginAction for a command that arrives while a run waits in its pause: the worker
    // takes commands from inside that run, so a run, jog or move started there would run
    // within the paused program and end its pause without a Resume. Refused as while busy.
    bool BeginActivity(bool clearCatch);
    // A jog, direct move or homing ended.
    void EndAction();
    // A program run ended: complete unless it was broken, error when the interpreter
    // recorded one.
    void EndRun(bool error);
    // EndRun of a program run: a run that came to its stop or end macro with a stop in
    // force or still deferred (a section reaching to the program's end) is no completed
    // run; a stop asked for while the end macro runs leaves the run complete.
    void EndRunAfter(bool error);
    // The run comes to its stop or end macro (FrontEnd::ResetRunFlags): a stop in force or
    // still deferred is kept as stateStopping.
    void MarkStopping();
    // A break or stop command. While busy or paused the stop is deferred (a safe point of
    // the run ends it) when deferral is switched on (M53) and the run is not paused, or
    // while the stop or end macro runs (`execMode` 3); otherwise it breaks (in the start or
    // resume macro too, which ends where it stands), and `clearDeferred` also drops a
    // pending deferred stop. The pause ends either way. While idle nothing happens.
    void ApplyStop(bool deferralOn, int execMode, bool clearDeferred);
    // A standing stop while busy or paused: breaks at once, drops a deferred stop, ends the
    // pause and marks the run stateStopStanding; false (nothing done) while idle. The
    // machine switches its outputs off itself.
    bool ApplyStandingStop();
    // Continues a paused run; nothing when not paused.
    void ApplyResume();
    // The machine put the run's lit tool out at a standstill (`hold`: a feed hold; else M0,
    // M1 or a question): stateToolOut until MarkToolLitAgain or the next action.
    void MarkToolOut(bool hold);
    // The program switched the tool on again (M3, M4, the torch lit): the put-out is over.
    void MarkToolLitAgain();
    // The tool went out in a feed hold and has not been lit again.
    bool IsToolOutInHold() const { return toolOutInHold_; }
    // The feed was resumed after the tool went out in a feed hold: the run ends by the user
    // break, marked stateRelightRestart (RunControlHost::GoOnWhereTheToolStands).
    [[noreturn]] void BreakToRelight();
    void ApplyQuit();
    // The state commands every machine answers alike (break, stop jog, resume, quit);
    // true when the command was one of them. `execMode` is the machine's current exec
    // mode. The standing stop is left to the machine (false).
    bool ApplyStateCommand(const WorkCmd& cmd, int execMode);
    // M0 / M1: sets the pause, leaves busy and polls every PauseStepMs until Resume or a
    // break ends the pause (a break throws out of Poll); both set busy again, since the run
    // goes on or unwinds until it ends.
    void WaitWhilePaused(std::int32_t line);
    // Called by WaitWhilePaused after each poll (a real machine polls its I/O there).
    virtual void OnPauseStep() {}
    // Any thread: the machine-state view this machine executes on, where the program's
    // modal words (M53 among them) reach it; null when it has none.
    virtual MachineState* GetExecutingView() { return nullptr; }
    // Throws Error_t(UserBreakError) when the flags hold a break or quit.
    void ThrowIfStopped() const;
    // M53 reached by the machine (`deferralEnds`: the word that ends a deferred-stop
    // section, M53 with a P other than 0): a stop deferred inside the section is carried
    // out here, by the user break. Not in the run's stop or end macro (`execMode` 3): the
    // run is over, and ends as stopped (EndRunAfter).
    void EndDeferralSection(bool deferralEnds, int execMode);
    // M53 of the view this machine executes on, whichever view the window shows.
    bool DeferralOn();

    void SetFlags(std::uint32_t bits) { state_.fetch_or(bits); }
    void ClearFlags(std::uint32_t bits) { state_.fetch_and(~bits); }

    std::atomic<std::uint32_t> state_{0};

private:
    WorkerThread* worker_ = nullptr;
    // Worker thread only: the tool went out in a feed hold (MarkToolOut).
    bool toolOutInHold_ = false;
};

// The back end of the active machine; null until the main window sets it.
extern std::atomic<BackEnd*> ActiveBackEnd;
