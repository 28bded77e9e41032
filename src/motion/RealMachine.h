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
// What is not here yet, and what stands in its place (each a member named after the step
// it takes, so that the later work fills exactly that member):
//   - the module link (opening, position stream, status poll, driver errors): no module is
//     open, so the link is not operative: the stream refuses every point with -1201, the
//     I/O poll and the waits for standstill do nothing but refuse where a module is needed;
//   - motion enable and the safety state machine: `safety` is not attached, so motion
//     enable refuses with -1201 and the e-stop state reads "not operative";
//   - jogging, direct moves, homing, the handwheel jog, outputs, torch-height switching
//     and door unlocking: the commands follow the dispatcher's state rules, and their
//     execution refuses with -1201 (the machine has no operative link) or logs that the
//     output cannot be written.

#include "machine/BackEnd.h"
#include "machine/WorkerThread.h"
#include "motion/PlannerStage.h"
#include "motion/PointSink.h"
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

// What the e-stop state is computed from: the answers of the safety state machine and of
// the active view at one poll.
struct SafetyReading {
    bool operative = false;      // the module link is up and its I/O started
    bool doorOpen = false;       // door supervision on and a door-open input on
    bool stoppedByEstop = false; // the machine was stopped by the emergency stop
    bool alarmInput = false;     // an alarm input is on
    bool circuitOk = false;      // the safety circuit is ready
    bool maintenance = false;    // maintenance mode (special flag 0x4000)
    bool var941 = false;         // #941 of the active view is not 0
};

// Alarm word bits of GetEStopState.
constexpr std::uint32_t AlarmNotOperative = 0x04;
constexpr std::uint32_t AlarmEStop = 0x02;
constexpr std::uint32_t AlarmVar941 = 0x100;
constexpr std::uint32_t AlarmInputOn = 0x08;
constexpr std::uint32_t AlarmCircuit = 0x10;
constexpr std::uint32_t AlarmMaintenance = 0x40;
constexpr std::uint32_t AlarmDoor = 0x20;
constexpr std::uint32_t AlarmNone = 0x01;

// The alarm word of a reading and the e-stop code it gives (0 clear; 1 e-stop, 2 link,
// 3 alarm input, 4 safety circuit, 5 door, 6 maintenance mode, 8 #941), the first that
// applies in that order of priority: 2, 1, 8, 6, 5 (unless door mode 3), 3, 4, 5.
int EvaluateEStopState(const SafetyReading& reading, int safetyDoorMode, std::uint32_t& alarmWord);

class RealMachine : public PointSink, public PlannerStage, public BackEnd, public WorkerThread {
public:
    // The axes of a module: 4, or 6 on a six-axis module.
    static constexpr int DefaultNumAxes = 4;
    // Entries of the handwheel filters.
    static constexpr int WheelFilterLength = 26;
    static constexpr int WheelWords = 6;
    // The output switched off when a stall was possible (homing required).
    static constexpr int HomedOutput = 27;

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
    void JogTwoAxes(int axis, bool positive, int axis2, bool positive2, double distance, double speed,
                    bool snap) override;
    void DirectMove(const AxisVector& target, double safeHeight, double speed, bool direct) override;
    void HomeAxes(int mask) override;
    // Sent only while the link is operative and the worker does not poll by itself.
    void PollIo() override;
    // Writing an output needs the module: logged and left (see the header's paragraph).
    void InternalSetOutput(int signal, bool on, bool force) override;
    double GetFeedOverride() override;
    double GetSpindleOverride() override;
    AxisVector GetCurrentPosition() override { return actPos_; }
    double GetFeed() override { return actFeed_ * 60.0; }
    double GetSpindleSpeed() override;
    double GetAnalogFeedback() override;
    std::int32_t GetCursor() override;
    int GetModuleWord() override { return bufLevel_ & 0x7FFF; }
    // Any thread: computes and keeps the alarm word; a stall reported by the safety state
    // machine clears the homed flag and switches the homed output off.
    int GetEStopState() override;
    int GetState() override { return static_cast<int>(alarmWord_.load()); }
    void SetHandWheelText(const std::string& text) override;
    void SetHandWheelLeds(std::uint32_t leds) override;
    int GetHandWheelValue(int index) override;
    double TakeTravelDistance() override { return travelDist_.exchange(0.0); }

    // ---- For the main window -------------------------------------------------------------
    void ClearHomedAxes() { homedAxes_ = 0; }
    bool GetSwitchCheckResult() const { return switchCheckResult_; }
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
    std::int32_t BeginMotion(bool manual) override;
    void EndMotion() override;
    void MoveToProbe(const AxisVector& target, double feed, Condition* condition) override;
    void UpdatePwmNow(bool onTheFly) override;

protected:
    void ThreadLoop() override;

    // What the safety state machine answers now (not operative while it is not attached).
    virtual SafetyReading ReadSafety();
    // Takes the stall report of the safety state machine (true once per stall).
    virtual bool TakeStallFlag();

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
    // The link's status and input poll.
    void DoPollIo(bool flush);
    // The end-of-motion timer of motion enable.
    void CheckEndMotionTimer();
    void ExecuteJog(int axis, bool positive, int axis2, bool positive2, double distance, double speed, bool snap);
    void ExecuteDirectMove(const AxisVector& target, double safeHeight, double speed, bool direct);
    void ExecuteHome(int mask, bool flag);
    void StartHandWheelJog(int axis, double step, double second, bool flag);
    void StopHandWheelJog();
    void HandleOutputCmd(const WorkCmd& cmd);
    void SwitchThc();
    void UnlockDoorCmd();
    // A failed driver call (driverOk_ false).
    void CheckDriverError();
    // Runs one driver call on the open module; false (and CheckDriverError) without one.
    template <typename Call>
    bool CallDriver(Call call);

    ProgramRunner* runner_;

    // The GUI reads these while the worker writes them.
    SharedValue<AxisVector> actPos_;
    std::atomic<double> actFeed_{0.0};
    std::atomic<std::uint32_t> alarmWord_{0};
    SharedValue<AxisIntVector> modulePos_;
    std::atomic<std::int32_t> bufLevel_{0};
    std::atomic<std::uint32_t> status_{0};
    std::atomic<double> travelDist_{0.0};
    std::array<std::atomic<std::int32_t>, WheelWords> wheelStatus_{};
    std::atomic<std::uint32_t> homedAxes_{0};
    std::atomic<bool> switchCheckResult_{false};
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
    // Nesting of DispatchCmd: 1 in the worker's loop, 2 inside a run's Poll.
    int dispatchDepth_ = 0;
};
