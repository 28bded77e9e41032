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
// Manual motion (RealMachineJog.cpp, RealMachineHandwheel.cpp, RealMachineHandset.cpp):
// jogs and direct moves run on the worker through the move generation and end standing;
// the handwheel jog is a 10 ms velocity loop of its own (module commands 25 and 26); the
// I/O poll serves the handset and counts down the lubrication pulse, and every position
// read back steers the directional mist nozzles.
//
// Signals (RealMachineIo.cpp): an output's module pins on the primary module go out with
// the stream's next reference number, so they switch where the motion sent before them
// ends; pins of other modules wait for standstill; Modbus pins go through the schedule.

#include "machine/BackEnd.h"
#include "machine/WorkerThread.h"
#include "motion/PlannerStage.h"
#include "motion/PointSink.h"
#include "motion/MotionEnable.h"
#include "motion/SafetyHost.h"
#include "motion/SafetyStateMachine.h"
#include "motion/VectorFilter.h"
#include "motion/HandwheelTracker.h"

#include "core/SharedValue.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkFrame.h"
#include "io/StopCondition.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct AxisParams;
class Condition;
class IoModule;
class ProgramRunner;
class TraceBuffer;
class WorkCmd;

// The link to the motion module is not operative ("network communication error").
constexpr std::int32_t NetworkError = -1201;

class RealMachine : public PointSink, public PlannerStage, public BackEnd, public WorkerThread, public SafetyHost {
public:
    // The axes of a module: 4, or 6 on a six-axis module.
    static constexpr int DefaultNumAxes = 4;
    // The position words a module exchanges at most (6 on a six-axis controller).
    static constexpr int MaxModuleAxes = 6;
    static constexpr int WheelWords = 6;

    // `runner` runs the programs and texts (the main window's interpreter); not owned,
    // may be null (a run then ends at once). Executes on RealState. The worker thread
    // starts with Start.
    explicit RealMachine(ProgramRunner* runner);
    ~RealMachine() override;

    // ---- FrontEnd ---------------------------------------------------------------------
    // AddCmd is the planner stage's, with the machine's effects in the two command hooks.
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
    // Any thread: an input signal's level as the last I/O poll read it (module pin bit,
    // logic net or Modbus register bit, each with the signal's invert flag; an input
    // without a source reads as its invert flag; a missing signal as false). The plasma
    // arc-OK input without a pin reads the arc voltage against ThcMinVolt..ThcMaxVolt
    // when ThcUseLimits is set.
    bool GetInput(int signal) override;
    // Any thread: a ranged Modbus input scaled to its value range; 0 otherwise.
    double GetAnalogInput(int signal) override;
    // Any thread: the state last commanded for the output signal (false when missing).
    bool GetOutput(int signal) override;
    // Writes the output's pins on the calling thread (the worker, or forced by the logic
    // array). An unchanged output is not sent again unless forced or marked for resending.
    // Module pins: forced ones at once (unbuffered), others with the stream; a pin on a
    // module other than the primary one first waits for standstill.
    void InternalSetOutput(int signal, bool on, bool force) override;
    // Any thread: a bad link was seen by the last I/O poll.
    bool IsConnectionLost() override { return connLost_; }
    // The operator gave up on the link: it is closed as after a failed driver call.
    void ForceClose() override;
    // Sends the engraver's PWM bias as parameter word 0: LaserBias x min(share, 1);
    // a negative share sends all bits set (no bias).
    void UpdatePwm(double share) override;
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

    // ---- Module start-up and shut-down (the caller's thread, normally the GUI's) --------
    // Opens the configured modules, reads the position back, starts the reference
    // numbering and the trace buffer, uploads the pin functions and makes the safety state
    // machine operative. True when all of that succeeded; after a failure nothing is left
    // open and the machine is not operative (every motion then answers -1201). Outputs are
    // switched through the worker, which must be running.
    bool InitInOut();
    // Brings an operative machine into a safe state (drives off, every output off), then
    // closes whatever modules are open and drops the trace buffer. Harmless when nothing
    // is open.
    void ShutdownInOut();
    // The motion module's buffer limit of the stream (its capacity less 112).
    std::int32_t GetBufferLimit() const { return bufLimit_; }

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
    // Waits `seconds` on the machine's clock (ClockMs) in steps of DelayStepMs, each
    // followed by an I/O poll; a plain sleep off the worker thread (the I/O shut-down).
    void WaitBrakeDelay(double seconds) override;
    // Waits for standstill, then `seconds` in steps of DelayStepMs (ConditionStepMs with a
    // condition, which ends the wait as soon as it holds; with `untilOnly` only the
    // condition ends it). Each step polls the commands, the I/O, the end-of-motion timer
    // and the stop states. Throws -1201 when the link stops being operative, -100 for a
    // stop, the codes of CheckMachineStop.
    void InternalDelay(double seconds, Condition* until, bool untilOnly);
    void SleepMs(int ms) override;
    // Any thread: the executing view.
    MachineState* GetExecutingView() override { return GetMachineState(); }

    // ==== Compensation: backlash, tangential knife, lead-screw map ======================
    // Worker thread only (the set-up also from the start-up on the GUI thread while the
    // worker waits). Between the planner's positions and the step counts sent to the
    // module, one 5 ms cycle at a time; the same corrections are undone when the counters
    // are read back and applied when counters are set. Inputs: the machine configuration
    // (Backlash, MaxVelocity, WorkAcceler, Min/MaxPosition of the axes, BacklashEna), the
    // general configuration (MachineType, TanStopAngle), the lead-screw maps AxisMappings
    // (by motor), the motor assignment and `countsPerUnit` of the planner state.
    //
    // Order at connection: InitCompensation (it reads the counters with GetInternalActPos
    // when backlash compensation is on), GetInternalActPos, then InitTangentialFilter (it
    // starts from `modulePos_`). After a buffer clear or after counters were set:
    // GetInternalActPos, then ResetTangential.

    // Backlash and lead-screw compensation: builds the enabled maps, sizes and presets
    // the backlash filter. Switches itself off when no filter cycle would be needed.
    void InitCompensation();
    // The knife filter (machine type 3 only; otherwise `tangentialOn` is cleared).
    void InitTangentialFilter();
    // Restarts the knife filter from `modulePos_`; whole turns of the knife counter go
    // into `tangTurnOffset_`.
    void ResetTangential();

    // Where the compensation hands the results of one cycle (NextPosition: SetVelocity
    // with CheckDriverError, and SendPosition with the cycle's mode).
    class CycleSink {
    public:
        virtual ~CycleSink() = default;
        // A velocity that came out of a filter's delay line (never 0).
        virtual void SendDelayedVelocity(double velocity) = 0;
        // One compensated step vector; false ends the cycle (the link failed).
        virtual bool SendSteps(const AxisIntVector& steps) = 0;
    };
    // The compensation stages of one NextPosition cycle: `steps` are the cycle's motor
    // steps (ToMotorSteps, which also fills `motorPos_`), `position` the position handed
    // to NextPosition, `velocity` the cycle's velocity (currVel), `mode` NextPosition's.
    // Runs the knife stage and then the backlash / lead-screw stage and hands every
    // resulting step vector to `sink`: one in modes 0 and 2 (none while the knife filter
    // fills), in mode 1 as many as the active filters need to settle.
    void CompensateCycle(AxisIntVector steps, const AxisVector& position, double velocity, int mode, CycleSink& sink);

    // Lead-screw offsets in steps for the direction bits (bit m set: motor m moves
    // negative) at `motorPos_`; zero while the map compensation is off.
    AxisIntVector GetForwardCompensation(std::uint32_t dirMask);
    // Module counters (by motor) to the actual position (by axis, machine coordinates
    // with tool offset): map or backlash removed, axis compensation undone, tool offset
    // added back.
    void ReverseCompensation(const AxisIntVector& counters, AxisVector& out);
    // The counter value of `motor` (of `axis`) at position `x`, with the compensation of
    // the current direction.
    std::int32_t PositionToCounter(int axis, int motor, double x);

    // ==== Set-up upload: pin functions, PWM period, configuration pairs, Modbus ============
    // Worker thread or the start-up / shut-down on the GUI thread. Every send records its
    // result in `driverOk_`; a failed send ends in CheckDriverError and false.

    // The pin-function pairs that route output `signal` (5 PWM, 6 charge pump) to `pin`
    // (0: function off). False without sending (and without CheckDriverError) when the
    // module has no table for the combination.
    bool SendMapping(int signal, int pin);
    // The pair (pin + 10, pin when assigned, else 0).
    bool SendPinPair(int pin, bool assigned);
    // One configuration pair; register and value are sent as single bytes.
    bool SendConfigPair(int reg, int value);
    // The pair (43, period).
    bool SendPwmPeriod(int period);
    // SendPinPair for every pin of first..last, assigned = the pin is an allocated output
    // and not `releaseAll`. True without sending when the primary module is no Tarvik.
    bool SendPinRange(int first, int last, bool releaseAll);
    // Any thread that may talk to the driver: starts the Modbus schedule (devices
    // configured and `modbusAvailable_`: the schedule is compiled and the baud rate sent
    // as parameter word 6) or stops it. On while on, or off while off, changes nothing.
    void EnableModbus(bool on) override;
    bool IsModbusOn() const { return modbusOn_; }

    // The PWM output signal and the plasma arc-OK input.
    static constexpr int PwmOut = 5;
    static constexpr int ArcOkIn = 57;
    // The limit inputs: limit- of motor m is input 20 + m, limit+ 40 + m.
    static constexpr int LimitMinusIn = 20;
    static constexpr int LimitPlusIn = 40;
    // The machine type of a plasma cutter.
    static constexpr int PlasmaMachine = 5;
    // The configuration register of the PWM period and the parameter word of the Modbus
    // baud rate.
    static constexpr int PwmPeriodRegister = 43;
    static constexpr int PinRegisterOffset = 10;
    static constexpr std::uint16_t ModbusBaudrateWord = 6;

    // The safety state machine, fed by every I/O poll.
    SafetyPlc safety;

    // The wait steps of InternalDelay and WaitBrakeDelay.
    static constexpr int DelayStepMs = 50;
    static constexpr int ConditionStepMs = 5;
    // The stream: the sleep while the module's buffer is full, the forced I/O poll every
    // PollEveryPositions positions with its pause (left out while the module moves on less
    // than half its buffer), and a trace entry every TraceEveryPositions positions.
    static constexpr int BufferFullSleepMs = 40;
    static constexpr int PollEveryPositions = 20;
    static constexpr int ForcedPollSleepMs = 25;
    static constexpr int TraceEveryPositions = 65;
    // The wait step of the wait for standstill.
    static constexpr int StandstillStepMs = 50;
    // The module's buffer warning bit and its level proper.
    static constexpr std::int32_t BufferWarning = 0x8000;
    static constexpr std::int32_t BufferLevelMask = 0x7FFF;
    // Module status bits.
    static constexpr std::uint32_t StatusMoving = 0x1;
    static constexpr std::uint32_t StatusEStop = 0x2;
    // The module stopped by itself (entries wait for a velocity).
    static constexpr std::uint32_t StatusSelfStop = 0x4;
    static constexpr std::uint32_t StatusStopCondition = 0x8;
    static constexpr std::uint32_t StatusAnyStop = 0xE;
    // The safety state machine's mode word of a closed link (not operative).
    static constexpr std::uint32_t LinkClosedMode = 0x10;
    // The module's buffer capacity less this is the stream's limit.
    static constexpr std::int32_t BufferReserve = 112;

    // ==== Homing and probing (worker thread; RealMachineHoming.cpp, RealMachineProbe.cpp) ==
    // Homing (ExecuteHome, from the home command and G74) moves each selected axis onto its
    // switch with probing moves and then sets the module's counters (ResetPosition); the
    // homed axes collect in a mask. A probing move (MoveToProbe) runs towards a target
    // until its stop condition fires and leaves the machine resynchronised where it stood.

    // Any thread: the homed axes (bit per axis). When the mask holds every axis present,
    // the view's homed flag is set and the "homing completed" output switched on.
    void SetHomedAxes(int mask) override;
    std::uint32_t GetHomedAxes() const { return homedAxes_; }

    // The largest HomeSwitchMode (the axis record says what each means).
    static constexpr int MaxHomeSwitchMode = AxisParams::MaxHomeSwitchMode;
    // What homing does with one motor of an axis.
    struct HomingSetup {
        bool homed = false;       // moves to a switch (modes 1..4)
        int direction = 0;        // of the approach: -1 or +1
        double endPosition = 0.0; // the position the axis gets once homed
        int homeSignal = -1;      // input signals of the motor
        int approachLimit = -1;
        int oppositeLimit = -1;
    };
    // The set-up of `motor` by the axis's HomeSwitchMode; false (setup unchanged) for a
    // mode outside 0..MaxHomeSwitchMode.
    static bool GetHomingSetup(const AxisParams& params, int motor, HomingSetup& setup);

    // A probing move to `target` (machine coordinates) at `velocity` with `condition` as
    // the module's stop condition. Nothing moves when the condition holds already. The
    // stop condition firing is the expected end; other errors are thrown once the machine
    // stands (the normal condition active again unless homing keeps its own).
    void MoveToProbe(const AxisVector& target, double velocity, StopCondition condition);
    // The same by `distance` along one axis from nomPos; true when the move stopped more
    // than the position tolerance before its target (the condition fired).
    bool MoveToProbeRelative(int axis, double distance, double velocity, const StopCondition& condition);

protected:
    // Sets the module counters of the axis's motors (`second` -1: none) so that the axis
    // stands at `end`; the axis counts as homed once the module has taken them.
    void ResetPosition(int axis, double end, int first, int second);
    // Moves off an active home switch (against the approach); false when it stays active.
    bool ClearHomeSwitch(const AxisParams& params, int axis, const HomingSetup& setup);

private:
    // The motors of the axis being homed, their set-ups and the switching points found.
    struct HomingMotors {
        int first = -1;
        int second = -1;
        bool gantry = false;     // two motors with their own switches
        bool individual = false; // each gantry motor finds its switch on its own
        HomingSetup setup1;
        HomingSetup setup2;
        double switchPoint[2] = {};
    };
    // The steps last sent become the module's counters as last read (after a buffer
    // clear or after the counters were set).
    void SyncSentSteps();
    // One axis of ExecuteHome; false ends the homing.
    bool HomeAxis(int index, int axis, int mask, bool setOnly);
    // X and Y approach their switches together (the homing order that asks for it).
    void ApproachXYTogether(const HomingMotors& x);
    // The passes onto the switch(es) and off them; false after a failure (reported).
    bool FindSwitches(int axis, const AxisParams& params, HomingMotors& motors);
    // The offset move (squaring a gantry) and the counters set; false when a limit fired.
    bool MoveHomeOffset(int axis, const AxisParams& params, const HomingMotors& motors);
    // The view's homed flag and the "homing completed" output.
    void MarkHomed();
    // The condition of the probing move in progress (activeStopCond_ points here meanwhile).
    StopCondition probeCond_;

protected:
    // ---- Position stream and feedback (worker thread; RealMachineStream.cpp) -----------
    // The machine position (with tool offset) as motor steps: every motor with an axis
    // gets RoundToInt(countsPerUnit x its axis's position); the other entries stay.
    void ToMotorSteps(const AxisVector& position, AxisIntVector& steps);
    // Queues one step vector to the module, throttled by its buffer level. Throws -1201
    // (not operative), -100 (a stop while waiting for room), the codes of CheckMachineStop.
    void SendPosition(const AxisIntVector& steps, int mode);
    // Reads the module's counters and rebuilds actPos; the trace buffer catches up.
    void GetInternalActPos();
    // Throws the interpreter error of a stop state (e-stop -101, servo -105, alarm -103 or
    // -104, limit or stop condition -102, arc lost -107), after ending the motion.
    void CheckMachineStop(bool checkServo);
    // Ends the motion for the stop `code` (the torch left alone on an arc lost, else the
    // outputs off) and throws it; `stopFirst` stops the module's motion first. A stop by
    // the stop condition is the arc's loss (-107) only while the torch is lit and its
    // arc-OK input is off.
    [[noreturn]] void ThrowMachineStop(std::int32_t code, std::uint32_t detail, bool stopFirst);
    // The end of a run that lost its arc: the torch, its PWM and the outputs a stop
    // switches off go off at the module (as after every other stop), the module's height
    // control too, the arc-OK input leaves the stop condition and the module's buffer is
    // cleared, so that it takes the next program.
    void EndRunAfterArcLoss();
    // A stop by the machine's own stop condition is an error of the run: not while homing,
    // probing or jogging to a switch, which stop on their condition by design.
    bool ReportsStopCondition() const;
    // Every motor's steps differ by one at most. A stop by the stop condition with the
    // module's counters this close to the last steps sent came after the motion had ended
    // (the torch switched off at its end, the arc going with it), and is none.
    bool WithinOneStep(const AxisIntVector& a, const AxisIntVector& b) const;
    // A closing trace entry showing `velocity` at the last position sent.
    void WriteTraceVelocity(double velocity);
    // A plasma machine whose primary module measures the arc voltage.
    bool ThcAvailable() const;
    // The module moves or holds positions to run on.
    bool MotionPending() const;
    // The door opened where it must be closed for any motion (SafetyPlc::DoorStopsMotion)
    // while a run is under way in its program, a section of it, its start or resume macro
    // or a wait for the operator, and no stop is being carried out: the run ends as the
    // door's, whether anything moves or not (a dwell, a question). Not in the stop or end
    // macro, whose moves the door refuses and whose outputs-off still run.
    bool DoorEndsRun();
    // The waits' checks of what stands at the module to run on (not while stopping): the
    // opened door (SafetyPlc::DoorStopsMotion) stops it with -106, and CheckHeldTorch.
    void CheckDoorAndHold();
    // The tool of a torch, a beam or a jet (laser, plasma, water-jet) burns: the torch is
    // lit, or the executing view has the spindle on (the laser's beam), and the machine has
    // not put it out.
    bool ToolIsLit();
    // A program's run held by the feed override at 0 %.
    bool InFeedHold();
    // The cut's pierce delay (#926 of the executing view), in ms of the machine's clock.
    std::int64_t PierceDelayMs();
    // Held so with the tool lit and the module standing on its path longer than the cut's
    // pierce delay, the tool would burn one spot: it is put out and the run stays held
    // (PutToolOut). Once the feed is resumed after that, the run ends at the held line to
    // light it again there (BreakToRelight). Called with the stop checks.
    void CheckHeldTorch();
    // Puts the lit tool out at a standstill the operator ends (a feed hold: `hold`; M0, M1 or
    // a question): the arc-OK input out of the stop condition, the height control off, the
    // spindle outputs (the torch, the laser's enable) off at once at the module, the
    // operator told; the view keeps the tool on as the program has it. stateToolOut until
    // it is lit again.
    void PutToolOut(bool hold);
    // After the tool went out in a feed hold: the module's held path is cleared where the
    // head stands (its output records act in step with the motion: the tool's off with
    // them), and the run stays held in here until a stop, a machine stop or the resumed
    // feed (BreakToRelight) ends it by its error. Does not return.
    [[noreturn]] void HoldWithTheToolOut();

    // The torch is out: its arc-OK input leaves the module's stop condition.
    void TakeArcOutOfStopCondition();
    // The machine's clock in milliseconds (the dwell's remaining time); tests run it on
    // their own clock together with SleepMs.
    virtual std::int64_t ClockMs();

    // The machine's part of a modal command (AddCmd): outputs, the S averaging, dwell and
    // homing before the change; the pause, spindle PWM and run timer, torch-height control,
    // override locks, the deferred stop and the arc-OK stop input after it.
    bool CommandBeforeChange(const CommandWord& word) override;
    void CommandAfterChange(const CommandWord& word) override;

    // The module's torch-height control on or off as the FrontEnd's state says, with the
    // Z axis's limits, speed and ramp; switched off in automatic mode, the voltage the
    // module settled on becomes the set voltage (#981).
    void SwitchThc();

    void ThreadLoop() override;
    // The pause loop's step: an I/O poll and the end-of-motion timer; the door opened
    // meanwhile ends the run (DoorEndsRun).
    void OnPauseStep() override;
    MotionEnable& Enable() { return enable_; }

    // ==== Compensation and set-up fields (see the compensation block above) ===============
    // The actual position and the module's counters as last read back (the GUI reads
    // them while the worker writes them).
    SharedValue<AxisVector> actPos_;
    SharedValue<AxisIntVector> modulePos_;
    // The motion module (0 while none is open).
    ModuleId moduleId_ = 0;
    // The module can carry Modbus (set at connection); the Modbus schedule runs.
    std::atomic<bool> modbusAvailable_{false};
    std::atomic<bool> modbusOn_{false};

    // By motor: the machine position of each motor's axis for the last NextPosition,
    // before compensation (filled by ToMotorSteps).
    AxisVector motorPos_;
    // Lead-screw map compensation active (backlash: PlannerState::backlashOn).
    bool screwMapOn_ = false;
    // By motor: half the axis backlash in steps (0 when the map carries the backlash or
    // the motor has no axis).
    AxisIntVector backlashSteps_;
    // By axis: the same half backlash in units.
    AxisVector backlashVec_;
    // One bit per motor: set = the motor's axis last moved negative.
    std::uint32_t backlashDirMask_ = 0;
    // By axis: commanded position where the axis last changed direction by more than a step.
    AxisVector compNomPos_;

    // Tangential knife (PlannerState: tangentialOn, tangStartCount).
    int tangMotor_ = AxisC;            // first motor of axis C
    std::int32_t tangFullTurn_ = 0;    // steps of one knife turn
    std::int32_t tangHalfTurn_ = 0;
    std::int32_t tangTurnOffset_ = 0;  // whole turns the module's counter is ahead
    int tangDelay_ = 0;                // cycles of delay of the knife filter
    AxisIntVector tangAccu_;           // by motor: the counts actually sent
    AxisIntVector tangPrevSteps_;      // by motor: last cycle's unfiltered counts

private:
    class Dispatch;

    // One command of the inbox, executed and replied; nothing when none came.
    void DispatchCmd();
    void Execute(WorkCmd& cmd, Dispatch& reply);
    void RunCmd(WorkCmd& cmd, Dispatch& reply);
    // Break and StopJog; `standing`: the stop where the machine stands
    // (BackEnd::StopWhereItStands).
    void StopCmd(bool standing);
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
    // Throws motion enable's refusal, else the link error (no module takes the motion).
    [[noreturn]] void RefuseMotion(bool manual);
    // CmdSetOutput: output 5 is the PWM (value: duty percent, flag: queued with the
    // stream, value2: the share of a cycle before the change); the others InternalSetOutput.
    void SetOutputCmd(const WorkCmd& cmd);
    // After a stop of a jog or homing: the buffer cleared, the primary module's outputs
    // resynchronised with their image, one poll.
    void ClearBufferWithSync();
    // The primary module's output image and PWM duty sent as its output word and PWM,
    // not queued, at new reference numbers; false when a send failed. They stay to be
    // confirmed until the module reports their reference number (CheckOutputSync).
    bool SendPrimaryOutputSync();
    // Every output off (all: the safety outputs too) at the modules and in the image, the
    // PWM off (duty 0, full duty on an inverted output).
    void SwitchOutputsOff(bool all);
    // After the outputs went off without the program: the executing view (which the window
    // shows) has the spindle and the coolant off too; during a run once it has ended (its
    // end keeps the state it stopped in, which a resume from its line starts again).
    void ForgetSpindleAndCoolant();
    // After a status poll: the resynchronised outputs are confirmed once the module
    // reports their reference number; a module that runs free with an empty buffer and has
    // not reached it lost them, and they are sent again.
    void CheckOutputSync();
    // A failed driver call (driverOk_ false): the operator is told once while the link
    // was operative, the safety state machine leaves its operative mode, the driver's
    // error is logged and the module closed (once per opening).
    void CheckDriverError();
    // The cleanup of a wait for standstill after a stop: buffer cleared, numbering, trace
    // buffer and positions resynchronised with the position reached.
    void ClearAfterStop();
    // InitInOut's steps after the modules opened: false when one failed.
    bool StartModule();
    // InitInOut's configuration of the outputs and pins; false when a send failed.
    bool ConfigureModule(int kind);
    // Runs one driver call on the open module; false (and CheckDriverError) without one.
    template <typename Call>
    bool CallDriver(Call call);

    // ---- Compensation and set-up steps (RealMachineCompensation.cpp, RealMachineSetup.cpp)
    // The knife stage: steps become the knife filter's output; false when this cycle
    // sends nothing (the filter is filling).
    bool TangentialStage(AxisIntVector& steps, double velocity, int mode, CycleSink& sink);
    // The knife filter run on a zero difference (a settling cycle); steps = `tangAccu_`.
    void TangentialSettleStep(AxisIntVector& steps, double velocity);
    // The backlash stage and its output cycles.
    void BacklashStage(const AxisIntVector& steps, const AxisVector& position, double velocity, int mode,
                       CycleSink& sink);
    // New direction bits for the commanded position (compNomPos_ follows the moves).
    std::uint32_t UpdateBacklashDirections(const AxisVector& position);
    // Sends a delayed velocity that came out of the filter (not 0).
    static void SendFilterVelocity(VectorFilter& filter, const char* what, CycleSink& sink);
    // Sends configuration pairs (register, value), logged with `what`.
    bool SendPairs(const std::uint8_t* pairs, int count);

    ProgramRunner* runner_;

    // The GUI reads these while the worker writes them.
    std::atomic<double> actFeed_{0.0};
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
    std::int32_t numAxes_ = DefaultNumAxes;
    StopCondition stopCond_;
    StopCondition* activeStopCond_ = &stopCond_;
    // The torch is lit: its arc-OK input is in stopCond_, from the interpreter's word that
    // the torch burns until M5 or the end of a run that lost the arc (cleared with
    // stopCond_ by InitInOut too). The run in progress was stopped by the arc's loss.
    bool torchLit_ = false;
    bool arcLost_ = false;
    // Since when (ClockMs) a hold has kept the tool on at a standstill, at which position
    // (the module's counters, Z's left out); -1 while none does.
    std::int64_t heldToolSinceMs_ = -1;
    AxisIntVector heldToolPath_;
    // Since when the run waits at M0, M1 or a question (ClockMs); -1 while it does not.
    std::int64_t pauseSinceMs_ = -1;
    VectorFilter backlashFilter_;
    VectorFilter tangFilter_;
    MotionEnable enable_{safety, *this};

    // ---- Position stream and module link (RealMachineStream.cpp, RealMachineStartup.cpp)
    // Written by InitInOut (caller's thread) while the machine is not operative, read by
    // the worker afterwards (as moduleId_ and numAxes_ are).
    std::atomic<IoModule*> wheelModule_{nullptr};
    std::atomic<std::int32_t> bufLimit_{0};
    // Worker thread (and InitInOut before the machine is operative).
    AxisIntVector lastSentSteps_{};
    AxisVector lastActPos_;
    std::int32_t posCount_ = 0;
    bool streamStarted_ = false;
    // A homing or probing move runs (its stop condition is expected); the temporary stop
    // condition stays in force after the move.
    bool homingActive_ = false;
    // The probing move's wait for standstill runs (its stop is the probe's end).
    bool probeEnding_ = false;
    bool keepStopCond_ = false;
    // The module reported a stop of its own (an e-stop, a stop by itself) or the safety
    // logic cleared its buffer: motion sent may be lost. Homing takes it back at the start
    // of each axis and fails the axis when it was set meanwhile.
    std::atomic<bool> moduleStopSeen_{false};
    // Torch-height control in automatic voltage mode (M46); the signed S sent last.
    bool thcAuto_ = false;
    double pwmActS_ = 0.0;
    // CheckDriverError has closed the module of this opening.
    std::atomic<bool> linkClosed_{false};
    // Nesting of DispatchCmd: 1 in the worker's loop, 2 inside a run's Poll.
    int dispatchDepth_ = 0;
    // A program or text runs (RunCmd), not a jog, move or homing; its end forgets the
    // spindle and coolant that went off during it (ForgetSpindleAndCoolant).
    bool runActive_ = false;
    bool forgetAtRunEnd_ = false;
    // The PWM duty the module should hold (percent as sent, after any inversion).
    std::atomic<double> pwmDuty_{0.0};
    // The outputs resynchronisation waits for the module to reach this reference number.
    // The polls that found the module free and empty and the number not reached; at
    // OutputSyncPolls the records count as lost.
    bool outputSyncPending_ = false;
    std::int32_t outputSyncRef_ = 0;
    int outputSyncMisses_ = 0;
    static constexpr int OutputSyncPolls = 10;

    // ==== Manual motion: jog, direct move, handwheel jog; handset, lubrication, mist ======
    // (RealMachineJog.cpp, RealMachineHandwheel.cpp, RealMachineHandset.cpp)
public:
    // Pendant reader threads: the USB handwheel's count and times (100 ns ticks), read by
    // the handwheel loop; each word is one atomic.
    void SetHandWheelPos(std::uint32_t position, std::uint32_t timeStamp, std::uint32_t endTime) override;
    // Any thread: starts a lubrication pulse of LubePulsSecs (at least one I/O poll), which
    // the worker's I/O poll counts down.
    void StartLubrication() override;
    // Worker: lowers a jog speed (units/s) to ReducedSpeed while the door is open in door
    // mode 3 and the motion runs limited.
    void LimitJogSpeedForDoor(double& speed);
    // The handset's characters: src up to its zero, at most MaxDisplayChars, each from 0xA0
    // up through the handset's character table; dst (MaxDisplayChars + 1 bytes) ends with
    // a zero. Returns the characters written.
    static int ConvertDisplayText(char* dst, const char* src);

    // Output signals: automatic lubrication and the mist nozzles X+, X-, Y+, Y-.
    static constexpr int LubricationOut = 19;
    static constexpr int MistXPlusOut = 20;
    static constexpr int MistXMinusOut = 21;
    static constexpr int MistYPlusOut = 22;
    static constexpr int MistYMinusOut = 23;
    // Handset display: the message's characters at most, and the message's length.
    static constexpr int MaxDisplayChars = 60;
    static constexpr int MaxDisplayText = 57;
    // The handwheel loop's cycle and the housekeeping period (cycles).
    static constexpr int HandwheelCycleMs = 10;
    static constexpr int HandwheelHousekeeping = 3;
    // HandWheelKind: a handwheel on a module, a USB pendant.
    static constexpr int ModuleHandwheel = 1;
    static constexpr int UsbHandwheel = 3;

protected:
    // Worker: one poll step of the handwheel words (module handset or USB pendant), with
    // the handset's display text.
    void UpdateHandwheel();
    // Worker: sends a changed handset text and LED word.
    void UpdateDisplay();
    // Worker: one I/O poll's step of the lubrication pulse.
    void CountDownLubrication();
    // Worker: switches the mist nozzle that faces the movement `delta` (machine XY).
    void UpdateMistNozzles(const AxisVector& delta);
    // Worker: the handwheel loop; returns when the jog was stopped (or by an error).
    void ExecuteHandwheelJog();
    int GetMistOutput() const { return mistOutput_; }
    int GetLubeCounter() const { return lubeCounter_; }

private:
    // Dispatcher steps of the handwheel jog.
    // Prepares and starts the wheel jog (busy is set by the caller); false when it did not
    // start (motion refused), busy then cleared.
    bool StartHandwheelJog(int axis, double step, double speed, bool snap);
    void StopHandwheelJog();
    // ExecuteJog's temporary limit condition; true when it was put in force.
    bool ApplyJogStopCondition(const AxisVector& target, StopCondition& condition);
    // The end of a jog or direct move: the motion ended, a closing trace entry, the
    // machine's own stop condition in force again (sent again when `resend`).
    void EndManualMotion(bool resend);
    // The module's handwheel mode off (a zero command 25).
    void SendHandwheelOff();
    // After a wheel jog that ended by an error: waits for standstill and puts the stream
    // and the planner where the module stands (the wheel's motion bypassed the stream).
    void ResyncAfterWheel();
    // The jog over a surface map: short segments along the program-space line.
    void JogOverSurface(const AxisVector& start, const AxisVector& target, double speed);

    // USB pendant words (pendant threads write, the worker reads).
    std::atomic<std::uint32_t> wheelPosIn_{0};
    std::atomic<std::uint32_t> wheelEndTime_{0};
    std::atomic<std::uint32_t> wheelTimeStamp_{0};
    // Lubrication pulse (StartLubrication on any thread, the countdown on the worker).
    std::atomic<int> lubePulseLen_{0};
    std::atomic<int> lubeCounter_{0};
    // Worker thread only.
    int wheelPollCount_ = 0;
    int wheelAxis_ = 0;
    std::uint32_t wheelMask_ = 0;
    double wheelStep_ = 0.0;
    AxisVector wheelStart_;
    AxisVector wheelDir_;
    double wheelVel_ = 0.0;
    double wheelAcc_ = 0.0;
    double wheelMinCount_ = 0.0;
    double wheelMaxCount_ = 0.0;
    HandwheelTracker wheelTracker_;
    // The wheel jog's loop runs; it was started again from its own poll.
    bool wheelLoopRunning_ = false;
    bool wheelRestarted_ = false;

    double mistAngle_ = 0.0;
    int mistOutput_ = 0;
};

template <typename Call>
bool RealMachine::CallDriver(Call call)
{
    CorvaDriver* driver = TheDriver.load();
    const bool ok = driver && moduleId_ != 0 && call(*driver);
    driverOk_ = ok;
    if (!ok) CheckDriverError();
    return ok;
}
