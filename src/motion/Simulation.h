#pragma once

// The machine of demo mode: no hardware and no look-ahead. Every line, arc and dwell the
// interpreter hands it is executed at once by moving a simulated machine position in
// ticks of 10 ms, so that the position display, the current line, pauses, overrides and
// the run time behave as on a machine. Homing (the home command) moves each selected
// axis, in the configured order and at its homing speed, to the position its home switch
// gives it, as a machine with switches would end up; an axis without a switch is
// declared there, as a real machine declares it. It is the FrontEnd the interpreter feeds, the
// BackEnd the GUI operates and the WorkerThread both meet on.
//
// Threads: the interpreter, jogs and direct moves run on the worker thread; the GUI thread
// sends commands (taken by Poll within one tick while something runs) and reads the
// position, speeds, overrides, line and flags directly. Every field the GUI touches is an
// atomic or a whole-value snapshot. The inputs and outputs are the signals of the I/O
// mapping tables (TheIoMapping); they are read and written on either thread (the GUI, or
// a program's IF on the worker) under the tables' lock, so a thread that holds that lock
// must not wait for this machine's worker.

#include "machine/BackEnd.h"
#include "machine/FrontEnd.h"
#include "machine/WorkerThread.h"

#include "core/SharedValue.h"

#include <atomic>
#include <cstdint>
#include <string>

class ProgramRunner;
class TickClock;
class WorkCmd;

class Simulation : public FrontEnd, public BackEnd, public WorkerThread {
public:
    // One tick of simulated motion.
    static constexpr int TickMs = 10;
    static constexpr double TickSeconds = 0.01;
    // A feed move may be sped up by the override to this multiple of its feed.
    static constexpr double FeedCeiling = 1.5;

    // `runner` executes the programs (may be null: a run then ends at once); `clock`
    // paces the motion (the real-time clock unless given). Neither is owned. The worker
    // thread starts with Start.
    explicit Simulation(ProgramRunner* runner, TickClock* clock = nullptr);
    ~Simulation() override;

    // ---- FrontEnd -----------------------------------------------------------------
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool turnC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    void SetMotionStart(const Point3D& start, int gNumber, int tag) override;
    void AddCmd(const CommandWord& word) override;
    void WaitIdle() override;
    int GetExecLevel() override { return ExecLevelSimulated; }
    void SetMaxRpm(double rpm) override { toolMaxS_ = rpm; }
    void SetExecMode(int mode) override { execMode_ = mode; }
    int GetExecMode() override { return execMode_; }
    // The break stays for the stop macro (its moves run all the same).
    void ResetRunFlags() override { MarkStopping(); }
    AxisVector GetPosition() override { return actPos_; }

    // ---- BackEnd ------------------------------------------------------------------
    MachineState* GetExecutingView() override { return GetMachineState(); }
    std::int32_t Poll(std::int32_t line) override;
    void OnManualMove() override { SetLine(0); }
    // No module to read: the worker is not woken for it.
    void PollIo() override {}
    // The output signal's commanded state in the mapping tables; nothing for a signal
    // that does not exist.
    void SetOutput(int signal, bool on) override;
    // The same on the simulated machine, which has no output state of its own to force:
    // an output switched during a run (the coolant toggle) shows in the table at once.
    void ForceOutput(int signal, bool on) override { SetOutput(signal, on); }
    // That state; false for a signal that does not exist.
    bool GetOutput(int signal) override;
    // No pin is simulated: an input reads as a pin of 0 would, which is its invert flag.
    // False for a signal that does not exist and for the emergency stop (signal 1).
    bool GetInput(int signal) override;
    void SetFeedOverride(double percent) override;
    void SetSpindleOverride(double percent) override;
    double GetFeedOverride() override { return feedOvrFactor_ * 100.0; }
    double GetSpindleOverride() override { return spindleOvr_; }
    AxisVector GetCurrentPosition() override { return actPos_; }
    double GetFeed() override { return progFeed_ * 60.0; }
    double GetSpindleSpeed() override { return spindleSpeed_; }
    int GetEStopState() override { return -1; }
    std::int32_t GetCursor() override { return GetLine(); }

    // The path speed in effect, units per second (0 while nothing moves).
    double GetCurrentFeed() const { return curFeed_; }

    // Replaces the clock that paces the motion (not owned; null puts the real-time clock
    // back). The next tick sleeps through the new one. The main window's machine is made
    // with the real-time clock; its tests give it one they control.
    void SetClock(TickClock* clock);

protected:
    void ThreadLoop() override;

private:
    void DispatchCmd();
    void Dispatch(WorkCmd& cmd);
    void Run(WorkCmd& cmd);
    void Jog(WorkCmd& cmd);
    void Move(WorkCmd& cmd);
    void Home(WorkCmd& cmd);

    // The paced core of every motion: moves actPos along `move` (length `length`) from
    // where it stands, one tick at a time, at curFeed; while the feed override is 0 it
    // stands and polls. Does not write the end point.
    void AddLineInternal(const AxisVector& move, double length, bool rapid);
    // A feed line under a surface-mapped transformation, in pieces of one tick.
    void AddMappedLine(const AxisVector& target);
    void Dwell(double seconds);
    // A standing stop: the spindle and the coolant go off where the machine stands.
    void SwitchOffStanding();

    // The tool of a torch, a beam or a jet (ToolAtStandstill.h), as the real machine keeps
    // it: lit (the spindle on) and not put out by the machine.
    bool ToolIsLit();
    // The cut's pierce delay (#926 of the view), ms.
    std::int64_t PierceDelayMs();
    // Every tick of a feed move at `speed`: at 0 % the lit tool of a program's cut is put
    // out once it has stood for the pierce delay; the feed resumed after that ends the run
    // to light it again where it stands (BreakToRelight).
    void HoldTick(double speed);
    void PutToolOut(bool hold);
    // The pause's step: the lit tool is put out once it has waited for the pierce delay.
    void OnPauseStep() override;
    void JumpHome(int mask);
    // Homes the axes of the mask (-1 all, excluded axes then only declared); the view
    // counts as homed, and the "machine homed" output is on, once every axis has been
    // (by this homing or earlier ones).
    void ExecuteHome(int mask);
    // A motion of a jog or direct move to a machine position; nothing below the position
    // tolerance or at speed 0.
    void MoveTo(const AxisVector& target, double speed);
    void ExecuteJog(int axis, bool positive, int axis2, bool positive2, double distance, double speed,
                    bool snap);
    void ExecuteDirectMove(AxisVector target, double safeHeight, double speed, bool direct);
    // Sets the three speeds of a feed move; the ceiling is lowered by the caller.
    void SetFeeds(double programmed, double limit);
    void SleepTick();

    ProgramRunner* runner_;
    // Set on any thread, read by the worker at every tick.
    std::atomic<TickClock*> clock_;

    SharedValue<AxisVector> actPos_;
    std::atomic<double> progFeed_{0.0};
    std::atomic<double> feedLimit_{0.0};
    std::atomic<double> curFeed_{0.0};
    std::atomic<double> feedOvrFactor_{1.0};
    std::atomic<double> spindleOvr_{100.0};
    std::atomic<double> spindleSpeed_{0.0};
    std::atomic<double> nomS_{0.0};
    std::atomic<double> toolMaxS_{0.0};
    // Worker thread only: the part of the last tick that the previous motion left over.
    double carryTime_ = 0.0;
    // Worker thread only: the axes homed so far (bit per axis).
    std::uint32_t homedAxes_ = 0;
    // Worker thread only: a program or text runs; how long the lit tool has stood in a
    // feed hold, or waited at M0, M1 or a question (ms).
    bool runActive_ = false;
    std::int64_t heldMs_ = 0;
    std::int64_t pausedMs_ = 0;
    std::atomic<int> execMode_{ExecModeProgram};
};
