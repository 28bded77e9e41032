/*
 * Steps the machine's stop logic once per status poll and answers, from what those steps left
 * behind, whether motion is refused and why. Update runs the motion state, the door, the circuit
 * and the brake in that order, so the door and the brake see the state and e-stop reading stored
 * moments before. The states share one atomic word that is changed by masked replacement, and
 * outputs are written through the host passed in. A stop runs from halting through blocked and
 * cleared back to idle, with one buffer clear per pass. GetEStopState folds the stored results and
 * the door inputs into a code, which GetErrorCode turns into an error number.
 */
#include "motion/SafetyStateMachine.h"

#include "motion/SafetyHost.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "io/IoMapping.h"
#include "machine/MachineState.h"

#include <cmath>

namespace {

constexpr int32_t LogIoAlways = LogPassAlways | 0x83; // the buffer clear after a halt

// The error codes GetErrorCode gives.
constexpr int32_t EStopError = -101;
constexpr int32_t Alarm1Error = -103;
constexpr int32_t Alarm2Error = -104;
constexpr int32_t DoorOpenError = -106;
constexpr int32_t CircuitNotReadyError = -200; // -200 - n for circuit error n
constexpr int32_t LinkError = -1201;
constexpr int32_t MaintenanceError = -1202;

// "HomeAfterStop" and "WarnHomeMode" values that decide whether a stop may cost steps.
constexpr int WarnHomeNever = 2;
// With 2 a stop that finds the module idle also asks for homing; other values except 0 count only
// a stop while moving.
constexpr int HomeAfterAnyStop = 2;
constexpr int HomeNever = 0;

// The buffer level's fill bits (the higher ones carry warnings).
constexpr int32_t BufferLevelBits = 0xFFF;
// Status bits of the module: its motion runs; it reports a stop (e-stop 0x2, 0x4).
constexpr uint32_t StatusRunning = 0x1;
// Either bit counts as a stop, even beside the running bit: status 0x3 is both running and
// stopped.
constexpr uint32_t StatusStopBits = 0x6;
// Motion-state bits the brake looks at: moving or halting; shut down.
constexpr uint32_t StateMovingBit = 0x01;

// Brake delay steps per second of "BrakeDelay" (one step per 40 ms poll).
constexpr double BrakeTicksPerSecond = 25.0;

// Circuit steps before the next stage of the start-up test, and the wait for the e-stop
// release with both loops closed.
constexpr int32_t CircuitStageSteps = 5;
// CountReaches passes only beyond this number, so the 25th step with the e-stop still pressed is
// the one that faults.
constexpr int32_t CircuitReleaseSteps = 24;
// The circuit errors.
constexpr int32_t CircuitLoopOpened = 0;
constexpr int32_t CircuitRelayStuck = 1;
constexpr int32_t CircuitStartStuck = 2;
constexpr int32_t CircuitInput2StuckOff = 3;
constexpr int32_t CircuitInput1StuckOn = 4;
constexpr int32_t CircuitInput2StuckOn = 5;
constexpr int32_t CircuitCrossConnection = 6;
constexpr int32_t CircuitEStopStuck = 7;

// "SafetyDoorMode": 1 and 2 the door must be closed for any motion; 3 manual motion may
// run slowly with the door open.
constexpr int DoorModeClosedFeedHold = 1;
constexpr int DoorModeClosedStop = 2;
constexpr int DoorModeOpenJog = 3;

// The axis id of Z (ids 1..6 keep logical axes 0..5).
constexpr int AxisIdZ = 3;

// The shut-down bit is added to a motion state, so values such as 0x20 and 0x33 match no case and
// take the default name.
const char* MotionStateName(uint32_t state)
{
    switch (state) {
    case SafetyPlc::StateIdle: return "idle";
    case SafetyPlc::StateMoving: return "moving";
    case SafetyPlc::StateHalting: return "halting";
    case SafetyPlc::StateBlocked: return "blocked";
    case SafetyPlc::StateCleared: return "cleared";
    default: return "shut down";
    }
}

} // namespace

// ---- The safety circuit --------------------------------------------------------------------

void SafetyCircuit::Enter(int32_t state)
{
    // Entering a state restarts its step count, which every timeout in Update relies on.
    if (state != circuitState) LogMessage(LogIoMessage, "Safety circuit state change %d->%d", circuitState, state);
    circuitState = state;
    circuitCount = 0;
}

// Counts before comparing: with 5 the first five calls in a state give false and the sixth gives
// true.
bool SafetyCircuit::CountReaches(int32_t steps)
{
    return ++circuitCount > steps;
}

void SafetyCircuit::Fault(SafetyHost& host, int32_t error)
{
    using namespace SafetySignal;
    // Error 0 also clears an earlier error, so an opened loop is reported as plain "not ready"
    // (-200) rather than with a number of its own.
    circuitError = error;
    if (error != CircuitLoopOpened) {
        // Logged before Enter, so that the line names the state in which the fault was found.
        LogMessage(LogIoError, "Safety circuit state=%d error=%d", circuitState, error);
        Enter(StateFaulted);
    } else {
        Enter(StateLoopOpened);
    }
    // Both ways of failing drop both test relays; unforced, so a relay already commanded off is
    // not sent again.
    host.InternalSetOutput(SafetyRelay1Out, false, false);
    host.InternalSetOutput(SafetyRelay2Out, false, false);
}

void SafetyCircuit::Update(SafetyHost& host)
{
    using namespace SafetySignal;
    const bool e = host.GetInput(EStopIn);
    if (TheGeneralConfig.RedundantCircuit.Get() == 0) {
        // Set directly, without Enter: no log line and no change of the count or the error. This
        // is also how a latched fault state is left when the redundant circuit is switched off.
        circuitState = e ? 0 : StateRunning;
        return;
    }
    const bool l1 = host.GetInput(SafetyLoop1In);
    const bool l2 = host.GetInput(SafetyLoop2In);
    switch (circuitState) {
    // With both relays off neither loop may read closed; a loop that does is stuck, and the test
    // must not go on to energise a relay.
    case 0: // both relays off
        if (l1)
            Fault(host, CircuitRelayStuck);
        else if (l2)
            Fault(host, CircuitInput2StuckOn);
        else if (CountReaches(CircuitStageSteps)) {
            Enter(1);
            // Forced, so the command goes out even if the output is already recorded as on.
            host.InternalSetOutput(SafetyRelay1Out, true, true);
        }
        break;
    // Relay 1 alone must not close loop 1. If it stays open for the stage, the test moves on to
    // wait for the operator.
    case 1: // relay 1 on
        if (l1)
            Fault(host, CircuitStartStuck);
        else if (CountReaches(CircuitStageSteps))
            Enter(2);
        break;
    // No step count here: the operator may take any time. Loop 2 closing while relay 2 is still
    // off means the two loops are connected.
    case 2: // waiting for the operator to close loop 1
        if (l2)
            Fault(host, CircuitCrossConnection);
        else if (l1) {
            Enter(3);
            host.InternalSetOutput(UnlockDoorOut, false, true);
        }
        break;
    case 3:
        if (l2)
            Fault(host, CircuitCrossConnection);
        else if (CountReaches(CircuitStageSteps)) {
            Enter(4);
            host.InternalSetOutput(SafetyRelay2Out, true, true);
        }
        break;
    // Loop 2 has to follow its relay: if it is still open on the sixth step here, the fault is
    // error 3. Loop 1 is tested first, so its opening counts as a loop opened and not as a stuck
    // input.
    case 4: // relay 2 on
        if (!l1)
            Fault(host, CircuitLoopOpened);
        else if (l2)
            Enter(5);
        else if (CountReaches(CircuitStageSteps))
            Fault(host, CircuitInput2StuckOff);
        break;
    case 5: // both loops closed
        if (!l1 || !l2)
            Fault(host, CircuitLoopOpened);
        else if (!e)
            Enter(StateRunning);
        else if (CountReaches(CircuitReleaseSteps))
            Fault(host, CircuitEStopStuck);
        break;
    // A pressed e-stop or an opened loop is an ordinary stop: it leads to state 7, from which the
    // start-up test can run again, not to the latched state 8.
    case StateRunning:
        if (!l1 || !l2 || e) Fault(host, CircuitLoopOpened);
        break;
    // Both loops must open before the test restarts. One still closed on the sixth step is taken
    // as stuck; if both are, loop 1 is the one named.
    case StateLoopOpened:
        if (!l1 && !l2)
            Enter(0);
        else if (CountReaches(CircuitStageSteps))
            Fault(host, l1 ? CircuitInput1StuckOn : CircuitInput2StuckOn);
        break;
    default: // StateFaulted: latched
        break;
    }
}

// ---- The state word ----------------------------------------------------------------------------

void SafetyPlc::ReplaceBits(uint32_t mask, uint32_t bits)
{
    // A failed exchange reloads old, so the new word is always built on the latest value and a
    // flag set meanwhile by another thread survives. Example: 0x10211 with StateMask and 19
    // becomes 0x10213, keeping the locked door and the operative mode.
    uint32_t old = flags_.load(std::memory_order_relaxed);
    while (!flags_.compare_exchange_weak(old, (old & ~mask) | (bits & mask), std::memory_order_acq_rel)) {
    }
}

void SafetyPlc::SetState(uint32_t s)
{
    ReplaceBits(StateMask, s);
}

void SafetyPlc::SetDoorState(uint32_t d)
{
    ReplaceBits(DoorMask, d);
}

void SafetyPlc::SetMode(uint32_t m)
{
    ReplaceBits(ModeMask, m);
}

void SafetyPlc::SetFlag(uint32_t mask, bool on)
{
    // Bits outside the special flags are dropped, so a caller cannot disturb the motion, door or
    // mode fields. A single atomic or/and is enough here, as no field of several bits is replaced.
    mask &= SpecialMask;
    if (on)
        flags_.fetch_or(mask, std::memory_order_acq_rel);
    else
        flags_.fetch_and(~mask, std::memory_order_acq_rel);
}

bool SafetyPlc::IsDoorOpen(SafetyHost& host) const
{
    using namespace SafetySignal;
    // Either switch is enough to count as open. In door mode 0 the inputs are ignored and the door
    // always counts as closed.
    return TheGeneralConfig.SafetyDoorMode.Get() != 0 && (host.GetInput(DoorOpen1In) || host.GetInput(DoorOpen2In));
}

std::uint32_t SafetyPlc::GetDoorExemptFlags() const
{
    std::uint32_t exempt = GetSpecialFlags();
    const int mode = TheGeneralConfig.SafetyDoorMode.Get();
    // In the closed-door modes 0x5000 (both flags) is reduced to 0x4000: maintenance still
    // exempts, execution mode 3 no longer does.
    if (mode == DoorModeClosedFeedHold || mode == DoorModeClosedStop) exempt &= ~FlagExecMode3;
    return exempt;
}

bool SafetyPlc::DoorStopsMotion(SafetyHost& host) const
{
    // A section whose stop is deferred (M53) defers the operator's stop; it does not switch
    // the door off.
    const int mode = TheGeneralConfig.SafetyDoorMode.Get();
    // Door mode 3 also ends here: an open door is no reason by itself to stop motion there.
    if (mode != DoorModeClosedFeedHold && mode != DoorModeClosedStop) return false;
    return GetDoorExemptFlags() == 0 && IsDoorOpen(host);
}

bool SafetyPlc::IsOutputMapped(int signal)
{
    const auto lock = TheIoMapping.Lock();
    return TheIoMapping.IsOutputMapped(signal);
}

// ---- The step ------------------------------------------------------------------------------------

void SafetyPlc::Update(SafetyHost& host, const IoModuleBase* module, int32_t bufLevel, uint32_t status)
{
    if (!IsOperative() || module == nullptr) return;
    // Compared after the motion and door steps, so the raw module values are logged only when the
    // word has changed, not at every poll.
    const uint32_t before = GetFlags();
    UpdateMotionState(host, *module, bufLevel, status);
    UpdateDoor(host);
    if (GetFlags() != before)
        LogMessage(LogIoMessage, "buf=%d status=%x in=%x", bufLevel, status, module->GetInputBits());
    circuit_.Update(host);
    // The circuit's own fields belong to the worker; other threads read these copies, refreshed
    // after each step.
    circuitState_.store(circuit_.circuitState);
    circuitError_.store(circuit_.circuitError);
    UpdateBrake(host);
}

void SafetyPlc::Transition(uint32_t state)
{
    // Must precede SetState, since the old name is read from the current state.
    LogMessage(LogIoMessage, "State changed: %s->%s", MotionStateName(GetState()), MotionStateName(state));
    SetState(state);
}

void SafetyPlc::UpdateMotionState(SafetyHost& host, const IoModuleBase& module, int32_t bufLevel, uint32_t status)
{
    using namespace SafetySignal;
    const bool estop = host.GetInput(EStopIn);
    const bool alarm = host.GetInput(Alarm1In) || host.GetInput(Alarm2In);
    // Stored before any transition: the brake step and the queries of other threads use these
    // readings instead of the inputs.
    estopIn_.store(estop);
    alarmIn_.store(alarm);
    const bool fault = (status & StatusStopBits) != 0;
    const bool running = (status & StatusRunning) != 0;
    const bool stopped = fault || estop || alarm;
    const bool warnHome = TheGeneralConfig.WarnHomeMode.Get() != WarnHomeNever;
    const int homeAfterStop = TheGeneralConfig.HomeAfterStop.Get();

    switch (GetState()) {
    case StateIdle:
        if (stopped) {
            // Only a module fault or the e-stop can raise the homing request; a stop by an alarm
            // input alone does not. The flag stays set until GetEStopState takes it.
            if (warnHome && homeAfterStop == HomeAfterAnyStop && (fault || estop)) stallFlag_.store(true);
            Transition(StateHalting);
        } else if (running) {
            Transition(StateMoving);
        }
        break;
    case StateMoving:
        if (stopped) {
            // While moving, any HomeAfterStop value but 0 is enough, unlike the idle case, which
            // needs 2.
            if (warnHome && homeAfterStop != HomeNever && (fault || estop)) stallFlag_.store(true);
            Transition(StateHalting);
        } else if (!running) {
            Transition(StateIdle);
        }
        break;
    case StateHalting:
        // Waits until the module no longer runs and the e-stop and alarms are released. The
        // module's stop bits are not tested here; the cleared state looks at them.
        if (!running && !estop && !alarm) {
            Transition(StateBlocked);
            // Done on leaving the halting state, so the clear is issued once per pass and not at
            // every poll.
            host.ClearBuffer(module.GetModuleId());
            LogMessage(LogIoAlways, "#### ClearBuffer() SafetyPlc ####");
        }
        break;
    case StateBlocked:
        // Warning bits above the fill level are masked out: 0x1000 counts as empty, 0x1001 does
        // not.
        if ((bufLevel & BufferLevelBits) == 0) Transition(StateCleared);
        break;
    case StateCleared:
        // If the module still reports a stop, the cycle of halting and clearing runs again; idle
        // is reached only with the stop bits gone.
        if (!estop && !alarm) Transition(fault ? StateHalting : StateIdle);
        break;
    default: // shut down
        break;
    }
}

void SafetyPlc::DoorTransition(uint32_t door, const char* text)
{
    LogMessage(LogIoMessage, "%s", text);
    SetDoorState(door);
}

void SafetyPlc::UpdateDoor(SafetyHost& host)
{
    using namespace SafetySignal;
    const bool open = IsDoorOpen(host);
    switch (GetDoorState()) {
    // Safe covers the open door after a standstill; closing it withdraws the unlock output and
    // locks.
    case DoorSafe:
        if (!open) {
            host.InternalSetOutput(UnlockDoorOut, false, false);
            DoorTransition(DoorLocked, "State changed: safe -> door locked");
        }
        break;
    case DoorStandstill:
        // Leaves only when the module is idle and the standstill input confirms it, so a stop
        // still being worked off keeps the door state here.
        if (GetState() == StateIdle && host.GetInput(StandStillIn)) {
            host.InternalSetOutput(UnlockDoorOut, false, false);
            DoorTransition(DoorSafe, "State changed: standstill -> safe");
        }
        break;
    case DoorLocked:
    case DoorReady:
    case DoorActive:
        // In maintenance mode and while the execution mode is 3 an opened door does not
        // force the standstill, the end macros only where the door may be open for motion.
        if (GetDoorExemptFlags() == 0 && open) DoorTransition(DoorStandstill, "State changed: door pulled opened");
        break;
    case DoorUnlocked:
        if (open) DoorTransition(DoorSafe, "State changed: unlocked -> door open");
        break;
    // The limited state comes here: its motion runs with the door open, so an open door changes
    // nothing.
    default:
        break;
    }
}

void SafetyPlc::UpdateBrake(SafetyHost& host)
{
    using namespace SafetySignal;
    const int zAxis = TheAxisAssignment.GetAxisOfId(AxisIdZ);
    const int z1 = TheAxisAssignment.GetSlaveMotor(zAxis);
    const int z2 = TheAxisAssignment.GetMasterMotor(zAxis);
    // Any one reason engages the brake. An enable output without a pin is left out, so that its
    // commanded state cannot hold the brake on a machine that does not use it.
    const bool hold = estopIn_.load() || brakeHold_ ||
                      (IsOutputMapped(ServoEnableInvertedOut) && host.GetOutput(ServoEnableInvertedOut)) ||
                      (IsOutputMapped(ServoEnableOut) && !host.GetOutput(ServoEnableOut));
    // A machine without a Z motor has no drive for the brake to wait for.
    const bool zReady = z1 < 0 || (host.GetInput(ServoReadyIn + z1) && (z2 < 0 || host.GetInput(ServoReadyIn + z2)));
    const bool release = !hold && zReady && (GetState() & StateShutDown) == 0;
    // Engaging is forced while the state is moving or halting (17 and 19 have bit 0 set), so the
    // command is sent again at every such step; otherwise only a change is written.
    host.InternalSetOutput(HoldingBrakeOut, release, !release && (GetState() & StateMovingBit) != 0);
    if (release != brakeReleased_)
        brakeTicks_ = static_cast<int32_t>(std::floor(TheGeneralConfig.BrakeDelay.Get() * BrakeTicksPerSecond));
    brakeReleased_ = release;
}

// ---- What the operator sees -------------------------------------------------------------------

int32_t SafetyPlc::GetErrorCode(SafetyHost& host)
{
    using namespace SafetySignal;
    // This call also refreshes the alarm word and handles a pending stall. Locked, alarm and
    // circuit codes fall through to the tests below.
    switch (GetEStopState(host)) {
    case EStopClear: return 0;
    case EStopPressed: return EStopError;
    case EStopLinkDown: return LinkError;
    case EStopDoorOpen: return DoorOpenError;
    case EStopMaintenance: return MaintenanceError;
    default: break;
    }
    if (host.GetInput(Alarm1In)) return Alarm1Error;
    if (host.GetInput(Alarm2In)) return Alarm2Error;
    // Circuit error 3 gives -203. Error 0 means none is recorded, so a circuit that is merely not
    // running gives -200 on the next line.
    if (const int32_t error = circuitError_.load(); error != 0) return CircuitNotReadyError - error;
    if (!IsCircuitOk()) return CircuitNotReadyError;
    // Reached, for example, when only the lock variable stops the machine.
    return EStopError;
}

int SafetyPlc::GetEStopState(SafetyHost& host)
{
    // Loaded once, so the null tests and the uses below see the same pointer.
    MachineState* view = ActiveMachineState.load();
    uint32_t word = 0;
    if (!IsOperative()) {
        // With the link down nothing else is evaluated; the word holds this bit alone.
        word = AlarmLinkDown;
    } else {
        if (IsDoorOpen(host)) word |= AlarmDoorOpen;
        if (IsStoppedByEstop()) word |= AlarmEStop;
        if (view && view->GetVar(LockVariable) != 0.0) word |= AlarmLocked;
        if (AlarmInput()) word |= AlarmInputOn;
        if (!IsCircuitOk()) word |= AlarmCircuit;
        // Maintenance is reported only together with another condition; alone it leaves the
        // machine clear.
        if (TestFlag(FlagMaintenance) && word != 0) word |= AlarmMaintenance;
        // Tells a word computed with no alarm from the initial 0; none of the tests below looks at
        // this bit.
        if (word == 0) word = AlarmNone;
    }
    alarmWord_.store(word);

    // The exchange hands the flag to one caller only, so a stall is handled once even if two
    // threads ask together.
    if (TakeStallFlag()) {
        LogMessage(LogIoMessage, "Stall possible, new homing required");
        if (view) view->ClearFlag(HomedFlag);
        // The worker would wait for its own reply in SetOutput, so it writes directly; any other
        // thread must go through the command.
        if (host.IsWorkerThread())
            host.InternalSetOutput(SafetySignal::HomedOut, false, false);
        else
            host.SetOutput(SafetySignal::HomedOut, false);
    }

    // The first match wins. Maintenance outranks door, alarm and circuit, but not the e-stop or
    // the lock. With the door open and an alarm input on, modes 1 and 2 give 5, while mode 3 gives
    // 3 and names the door only when nothing else is wrong.
    if (word & AlarmLinkDown) return EStopLinkDown;
    if (word & AlarmEStop) return EStopPressed;
    if (word & AlarmLocked) return EStopLocked;
    if (word & AlarmMaintenance) return EStopMaintenance;
    if ((word & AlarmDoorOpen) && TheGeneralConfig.SafetyDoorMode.Get() != DoorModeOpenJog) return EStopDoorOpen;
    if (word & AlarmInputOn) return EStopAlarm;
    if (word & AlarmCircuit) return EStopCircuit;
    if (word & AlarmDoorOpen) return EStopDoorOpen;
    return EStopClear;
}
