#pragma once

// The machine that drives the hardware modules. The main window creates the one instance
// with its interpreter (through a ProgramRunner) and destroys it at shut-down. It is at
// the same time
//   - the FrontEnd of the interpreter, which runs on this machine's worker thread: lines,
//     arcs and modal commands go to the look-ahead planner (PlannerStage), which turns
//     them into the position stream through this machine's PointSink hooks;
//   - the BackEnd of the GUI, the hotkeys and the pendants: every operation that changes
//     the machine becomes a WorkCmd for the worker thread, queries read fields directly;
//   - the WorkerThread whose loop (DispatchCmd) executes those commands in the order they
//     arrive; while a program runs, Poll takes them between lines and after every point.
//
// Threads: everything that moves the machine, the interpreter, the planner and the driver
// calls for motion run on the worker thread. The GUI thread (and the hotkeys and pendant
// handling) sends commands and reads the state word, the position, the speed, the
// overrides and the alarm word; each of those is an atomic or a whole-value snapshot, so a
// reader never sees a torn vector. The handwheel text is guarded by its own lock.
//
// The safety logic (`safety`, the safety state machine, and the motion enable beside it)
// reaches the machine through its SafetyHost side: the machine's signals, the buffer
// clear, its I/O poll and wait loops, and the view it executes on. The e-stop state, the
// safety status and the maintenance switch are answered by them.
//
// What is not here yet, and what stands in its place (each a member named after the step
// it takes, so that the later work fills exactly that member):
//   - the module link (opening, position stream, status poll, driver errors): no module is
//     open and the safety state machine is not made operative, so the stream refuses every
//     point with -1201, motion enable refuses with -1201, the e-stop state reads "not
//     operative", and the I/O poll and the waits for standstill do nothing but refuse where
//     a module is needed;
//   - jogging, direct moves, homing, the handwheel jog, outputs and torch-height
//     switching: the commands follow the dispatcher's state rules, and their execution
//     refuses with motion enable's code (-1201 without an operative link) or logs that the
//     output cannot be written.

#include "machine/BackEnd.h"
#include "machine/WorkerThread.h"
#include "motion/PlannerStage.h"
#include "motion/PointSink.h"
#include "motion/MotionEnable.h"
#include "motion/SafetyHost.h"
#include "motion/SafetyStateMachine.h"
#include "motion/VectorFilter.h"

#include "core/SharedValue.h"
#include "driver/src/LinkFrame.h"
#include "io/StopCondition.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class ProgramRunner;
class TraceBuffer;
class WorkCmd;

// The link to the motion module is not operative ("network communication error").
constexpr std::int32_t NetworkError = -1201;

class RealMachine : public PointSink, public PlannerStage, public BackEnd, public WorkerThread, public SafetyHost {
public:
    // The axes of a module: 4, or 6 on a six-axis module.
    static constexpr int DefaultNumAxes = 4;
    // Entries of the handwheel filters.
    static constexpr int WheelFilterLength = 26;
    static constexpr int WheelWords = 6;

    // `runner` runs the programs and texts (the main window's interpreter); not owned,
    // may be null (a run then ends at once). Executes on RealState. The worker thread
    // starts with Start.
    explicit RealMachine(ProgramRunner* runner);
    ~RealMachine() override;

    // ---- FrontEnd ---------------------------------------------------------------------
    // The planner's handling, then the pause of M0 and M1 and the deferred stop of M53 P0.
    void AddCmd(const CommandWord& word) override;
    // Clears the break, pause, error, catch and deferred-break bits (the stop or end macro
    // of a broken run may move again).
    void ResetRunFlags() override;
    // ExecLevelReal, as the planner stage.

    // ---- BackEnd ----------------------------------------------------------------------
    // The interpreter's poll, on the worker thread: executes a waiting command; throws
    // the user break (-100) when a stop or quit is then pending, unless a catch runs or
    // the execution mode is above 1. Returns the state word.
    std::int32_t Poll(std::int32_t line) override;
    // Prepares the StateChange pool, then starts the worker thread.
    bool Start() override;
    void OnManualMove() override { SetLine(0); }
    // Sent only while the safety state machine is operative and the worker does not poll
    // by itself.
    void PollIo() override;
    // Any thread: an input signal's level as the last I/O poll read it (module pin bit or
    // logic net, each with the signal's invert flag; an input without a source reads as
    // its invert flag; a missing signal as false).
    bool GetInput(int signal) override;
    // Any thread: the state last commanded for the output signal (false when missing).
    bool GetOutput(int signal) override;
    // Writing an output needs the module: logged and left (see the header's paragraph).
    void InternalSetOutput(int signal, bool on, bool force) override;
    void SetOutput(int signal, bool on) override { BackEnd::SetOutput(signal, on); }
    double GetFeedOverride() override;
    double GetSpindleOverride() override;
    AxisVector GetCurrentPosition() override { return actPos_; }
    double GetFeed() override { return actFeed_ * 60.0; }
    double GetSpindleSpeed() override;
    double GetAnalogFeedback() override;
    std::int32_t GetCursor() override;
    int GetModuleWord() override { return bufLevel_ & 0x7FFF; }
    // Any thread: the safety state machine's e-stop code; it keeps the alarm word (GetState)
    // and handles a reported stall.
    int GetEStopState() override { return safety.GetEStopState(*this); }
    int GetState() override { return static_cast<int>(safety.GetAlarmWord()); }
    // Any thread: motion enable's answers and the maintenance switch.
    std::int32_t GetSafetyStatus() override { return enable_.GetSafetyStatus(); }
    bool CheckSafetyState() override { return enable_.CheckSafetyState(); }
    void SetMaintenanceMode(bool on) override { enable_.SetMaintenanceMode(on); }
    void SetHandWheelText(const std::string& text) override;
    void SetHandWheelLeds(std::uint32_t leds) override;
    int GetHandWheelValue(int index) override;
    double TakeTravelDistance() override { return travelDist_.exchange(0.0); }

    // ---- For the main window -------------------------------------------------------------
    void ClearHomedAxes() { homedAxes_ = 0; }
    bool GetSwitchCheckResult() const { return enable_.GetSwitchCheckResult(); }
    bool DriverFailed() const { return !driverOk_; }
    // The handwheel text and whether it changed since the last call (for the handset).
    bool TakeHandWheelText(std::string& text);
    // The trace buffer (null until a module is open).
    TraceBuffer* GetTraceBuffer() const { return traceBuf_.get(); }

    // ---- PointSink (worker thread) ---------------------------------------------------------
    void NextPosition(const AxisVector& position, int mode) override;
    void Poll() override { Poll(GetLine()); }
    void CheckMachineStop() override;
    bool SendAcceleration(double acceleration, double vmax, double filterTime, double estopDecel) override;
    bool SendVelocity(double velocity) override;
    bool SendFeedOverride(double percent) override;
    bool SendSpindleOverride(double percent) override;
    bool SendParameterWord(int index, std::uint16_t word) override;
    void WriteTrace(std::int32_t line, double speed, StateChange* change) override;
    void WriteTrace(std::int32_t line, double speed, StateChangeList& changes) override;
    std::uint32_t GetStateWord() override { return state_.load(); }
    void WaitForStandstill(bool forceClear) override;
    AxisVector GetActualPosition() override { return actPos_; }
    void HoldFeed() override;
    Error_t BeginMotion(bool manual) override { return enable_.BeginMotion(manual); }
    void EndMotion() override;
    void MoveToProbe(const AxisVector& target, double feed, Condition* condition) override;
    void UpdatePwmNow(bool onTheFly) override;

    // ---- FrontEnd: execution mode 3 (a stop or end macro) also keeps an opened door from
    // forcing the standstill.
    void SetExecMode(int mode) override;

    // ---- SafetyHost (worker, unless noted) --------------------------------------------------
    // Any thread.
    bool IsWorkerThread() const override { return OnWorkerThread(); }
    bool ClearBuffer(ModuleId module) override;
    // One status and input poll, then the safety state machine's step.
    void DoPollIo(bool flush) override;
    // Waits `seconds` in steps of DelayStepMs: each step polls the commands, the I/O and
    // the end-of-motion timer; -1201 when the link stops being operative.
    void InternalDelay(double seconds) override;
    void SleepMs(int ms) override;
    // Any thread: the executing view.
    MachineState* GetExecutingView() override { return GetMachineState(); }

    // The safety state machine, fed by every I/O poll.
    SafetyPlc safety;

    // The wait step of InternalDelay.
    static constexpr int DelayStepMs = 50;

protected:
    void ThreadLoop() override;
    // The pause loop's step: an I/O poll and the end-of-motion timer.
    void OnPauseStep() override;
    MotionEnable& Enable() { return enable_; }

private:
    class Dispatch;

    // One command of the inbox, executed and replied; nothing when none came.
    void DispatchCmd();
    void Execute(WorkCmd& cmd, Dispatch& reply);
    void RunCmd(WorkCmd& cmd, Dispatch& reply);
    void StopCmd();
    void OverrideCmd(WorkCmd& cmd);
    void JogCmd(WorkCmd& cmd, Dispatch& reply);
    void MoveCmd(WorkCmd& cmd, Dispatch& reply);
    void HomeCmd(WorkCmd& cmd, Dispatch& reply);
    void HandWheelCmd(WorkCmd& cmd, Dispatch& reply);
    // M0 / M1: the machine stands, then waits for Resume or a stop.
    void WaitForResume();

    // ---- Steps of the later parts (see the header's paragraph) --------------------------
    void ExecuteJog(int axis, bool positive, int axis2, bool positive2, double distance, double speed, bool snap);
    void ExecuteDirectMove(const AxisVector& target, double safeHeight, double speed, bool direct);
    void ExecuteHome(int mask, bool flag);
    void StartHandWheelJog(int axis, double step, double second, bool flag);
    void StopHandWheelJog();
    // Throws motion enable's refusal, else the link error (no module takes the motion).
    [[noreturn]] void RefuseMotion(bool manual);
    void HandleOutputCmd(const WorkCmd& cmd);
    void SwitchThc();
    // A failed driver call (driverOk_ false).
    void CheckDriverError();
    // Runs one driver call on the open module; false (and CheckDriverError) without one.
    template <typename Call>
    bool CallDriver(Call call);

    ProgramRunner* runner_;

    // The GUI reads these while the worker writes them.
    SharedValue<AxisVector> actPos_;
    std::atomic<double> actFeed_{0.0};
    SharedValue<AxisIntVector> modulePos_;
    std::atomic<std::int32_t> bufLevel_{0};
    std::atomic<std::uint32_t> status_{0};
    std::atomic<double> travelDist_{0.0};
    std::array<std::atomic<std::int32_t>, WheelWords> wheelStatus_{};
    std::atomic<std::uint32_t> homedAxes_{0};
    std::atomic<bool> driverOk_{true};
    std::atomic<bool> connLost_{false};
    std::atomic<std::int32_t> wheelLeds_{0};
    std::atomic<bool> wheelTextChanged_{false};
    std::mutex wheelTextLock_;
    std::string wheelText_;

    // Worker thread only.
    std::unique_ptr<TraceBuffer> traceBuf_;
    std::int32_t traceRef_ = 0;
    ModuleId moduleId_ = 0;
    std::int32_t numAxes_ = DefaultNumAxes;
    StopCondition stopCond_;
    StopCondition* activeStopCond_ = &stopCond_;
    VectorFilter backlashFilter_;
    VectorFilter tangFilter_;
    RingBuffer wheelRing1_{WheelFilterLength, false};
    RingBuffer wheelRing2_{WheelFilterLength, false};
    MovingAvg wheelAvg_{WheelFilterLength, true};
    MotionEnable enable_{safety, *this};
    // Nesting of DispatchCmd: 1 in the worker's loop, 2 inside a run's Poll.
    int dispatchDepth_ = 0;
};
