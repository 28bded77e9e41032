#pragma once

// The real machine's safety state machine (SafetyPlc): the small safety logic that the
// machine feeds after every status poll of its motion module with the module's status
// flags, its buffer level and the machine inputs. One state word holds four things:
//   bits 0..7    the motion state of the module: idle, moving, halting after a fault,
//                blocked, cleared (plus 32 once the machine's I/O was shut down);
//   bits 8..11   the door and servo state: safe, standstill, locked, unlocked, ready,
//                active, limited (MotionEnable drives it too; motion is enabled in active
//                and limited);
//   bits 12..15  special flags: execution mode 3, maintenance mode;
//   bits 16..23  the mode: 1 while the module link is operative.
// Around it run two watchdogs: the holding brake follows the servo-ready inputs of the Z
// axis, and the optional redundant safety circuit (two loops, two test relays) is walked
// through its start-up test and supervised (SafetyCircuit). Its answers decide whether
// motion may start (GetErrorCode), what the operator sees (GetEStopState) and when the
// module's motion buffer is cleared after a fault.
//
// Threads: Update and every transition run on the machine's worker thread, inside its I/O
// poll. The GUI thread reads the state word, the e-stop and alarm inputs and the alarm
// word through the machine's queries, and switches the maintenance flag: those fields are
// atomics, and every change of the state word replaces its bits in one atomic step, so no
// change of one thread overwrites another's. The stall flag is taken with an atomic
// exchange from either thread. The brake and circuit fields belong to the worker.

#include "io/IoModule.h"

#include <atomic>
#include <cstdint>

class SafetyHost;

// The redundant safety circuit: its start-up test (both relays off, relay 1 on, loop 1
// closed by the operator, relay 2 on, loop 2 closed, the e-stop released) and its
// supervision while running (state 6). A fault latches state 8 until a new start or until
// the circuit is switched off in the configuration. Worker thread only.
class SafetyCircuit {
public:
    static constexpr std::int32_t StateRunning = 6;
    static constexpr std::int32_t StateLoopOpened = 7;
    static constexpr std::int32_t StateFaulted = 8;

    // One step. Without a redundant circuit configured ("RedundantCircuit" 0) the state is
    // running while the e-stop is released and 0 while it is pressed, and nothing else
    // happens.
    void Update(SafetyHost& host);

    std::int32_t circuitState = 0; // 0..8
    std::int32_t circuitError = 0; // 0..7: the operator error is -200 - circuitError
    std::int32_t circuitCount = 0; // steps in the current state

private:
    void Fault(SafetyHost& host, std::int32_t error);
    void Enter(std::int32_t state);
    // Counts the step; true when the count passed `steps`.
    bool CountReaches(std::int32_t steps);
};

class SafetyPlc {
public:
    // ---- The state word -------------------------------------------------------------------
    // Motion states (bits 0..7).
    static constexpr std::uint32_t StateIdle = 0;
    static constexpr std::uint32_t StateCleared = 2;
    static constexpr std::uint32_t StateMoving = 17;
    static constexpr std::uint32_t StateBlocked = 18;
    static constexpr std::uint32_t StateHalting = 19;
    static constexpr std::uint32_t StateShutDown = 0x20;  // added by the I/O shut-down
    static constexpr std::uint32_t StopStateBits = 0xEE;  // stopped by a fault
    static constexpr std::uint32_t StateMask = 0xFF;
    // Door and servo states (bits 8..11).
    static constexpr std::uint32_t DoorSafe = 0x000;
    static constexpr std::uint32_t DoorStandstill = 0x100; // door open: the machine must stand
    static constexpr std::uint32_t DoorLocked = 0x200;
    static constexpr std::uint32_t DoorUnlocked = 0x300;
    static constexpr std::uint32_t DoorReady = 0x600;      // servos on, current reduced
    static constexpr std::uint32_t DoorActive = 0xE00;     // servos on, motion enabled
    static constexpr std::uint32_t DoorLimited = 0xF00;    // motion with the door open, slow
    static constexpr std::uint32_t DoorMask = 0xF00;
    // Special flags (bits 12..15).
    static constexpr std::uint32_t FlagExecMode3 = 0x1000;
    static constexpr std::uint32_t FlagMaintenance = 0x4000;
    static constexpr std::uint32_t SpecialMask = 0xF000;
    // The mode (bits 16..23).
    static constexpr std::uint32_t ModeOperative = 0x10000;
    static constexpr std::uint32_t ModeMask = 0xFF0000;

    // ---- GetEStopState -----------------------------------------------------------------------
    // The codes, in the order of their priority below the link (2 first).
    static constexpr int EStopClear = 0;
    static constexpr int EStopPressed = 1;
    static constexpr int EStopLinkDown = 2;
    static constexpr int EStopAlarm = 3;
    static constexpr int EStopCircuit = 4;
    static constexpr int EStopDoorOpen = 5;
    static constexpr int EStopMaintenance = 6;
    static constexpr int EStopLocked = 8;
    // Bits of the alarm word behind the code (GetAlarmWord).
    static constexpr std::uint32_t AlarmNone = 0x01;
    static constexpr std::uint32_t AlarmEStop = 0x02;
    static constexpr std::uint32_t AlarmLinkDown = 0x04;
    static constexpr std::uint32_t AlarmInputOn = 0x08;
    static constexpr std::uint32_t AlarmCircuit = 0x10;
    static constexpr std::uint32_t AlarmDoorOpen = 0x20;
    static constexpr std::uint32_t AlarmMaintenance = 0x40;
    static constexpr std::uint32_t AlarmLocked = 0x100;
    // The variable of the active view that locks the machine when not 0.
    static constexpr int LockVariable = 941;

    // Idle, safe, no flags, not operative, circuit state 0.
    SafetyPlc() = default;
    SafetyPlc(const SafetyPlc&) = delete;
    SafetyPlc& operator=(const SafetyPlc&) = delete;

    // Replace the motion state with the low byte of s, the door state with d & 0xF00, the
    // mode with bits 16..23 of m (0x10000 makes it operative).
    void SetState(std::uint32_t s);
    void SetDoorState(std::uint32_t d);
    void SetMode(std::uint32_t m);
    // Sets or clears mask & 0xF000. Any thread.
    void SetFlag(std::uint32_t mask, bool on);

    // ---- Queries (any thread) -----------------------------------------------------------------
    std::uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
    std::uint32_t GetState() const { return GetFlags() & StateMask; }
    std::uint32_t GetDoorState() const { return GetFlags() & DoorMask; }
    std::uint32_t GetSpecialFlags() const { return GetFlags() & SpecialMask; }
    bool TestFlag(std::uint32_t mask) const { return (GetFlags() & mask & SpecialMask) != 0; }
    bool IsOperative() const { return (GetFlags() & ModeMask) == ModeOperative; }
    bool IsStopState() const { return (GetState() & StopStateBits) != 0; }
    bool IsStoppedByEstop() const { return IsStopState() && estopIn_.load(); }
    bool IsMotionEnabled() const
    {
        const std::uint32_t door = GetDoorState();
        return door == DoorActive || door == DoorLimited;
    }
    bool AlarmInput() const { return alarmIn_.load(); }
    // The special flags under which an opened door neither stops the machine nor keeps it
    // from moving: maintenance mode, and the end macros (execution mode 3) where the door
    // mode lets motion run with the door open. In door modes 1 and 2 the door must be
    // closed for any motion, the end macros' too.
    std::uint32_t GetDoorExemptFlags() const;
    // The door is open in a door mode that wants it closed for any motion (1, 2), with no
    // flag exempting it: motion must stop, in every part of a run (a section whose stop is
    // deferred, a macro, the tool change). Worker (reads the inputs).
    bool DoorStopsMotion(SafetyHost& host) const;
    // The brake is released and its delay is below one step (BrakeDelay < 0.04 s). Worker.
    bool IsBrakeSettled() const { return brakeReleased_ && brakeTicks_ == 0; }
    bool IsCircuitOk() const { return circuitState_.load() == SafetyCircuit::StateRunning; }
    std::int32_t GetCircuitError() const { return circuitError_.load(); }
    // Whether a fault may have cost steps since the last call; clears it. Any thread.
    bool TakeStallFlag() { return stallFlag_.exchange(false); }
    // Motion state halting. Worker.
    void Halt() { SetState(StateHalting); }
    // Keeps the holding brake engaged while the drives are still enabled: the switch-off
    // engages the brake and waits its delay (polling the I/O meanwhile) before it drops
    // the enable. Worker.
    void HoldBrake(bool on) { brakeHold_ = on; }
    // Door supervision is configured ("SafetyDoorMode" not 0) and a door input is on.
    bool IsDoorOpen(SafetyHost& host) const;
    // Whether the output signal has a pin (read under the I/O mapping's lock). Any thread.
    static bool IsOutputMapped(int signal);

    // ---- Steps (worker) ------------------------------------------------------------------------
    // One step after a status poll of the motion module (its input word is logged with a
    // change): the motion state, the door, the safety circuit and the brake. Nothing
    // unless operative and a module is given.
    void Update(SafetyHost& host, const IoModuleBase* module, std::int32_t bufLevel, std::uint32_t status);

    // ---- What the operator and the motion start see -----------------------------------------
    // The interpreter error that says why motion is not allowed (0 when it is): by the
    // e-stop state, then the alarm inputs, the circuit error, a circuit not ready, else
    // -101.
    std::int32_t GetErrorCode(SafetyHost& host);
    // The e-stop and alarm code 0..8 of the machine, computing the alarm word. A stall
    // reported since the last call is handled here: it is logged, the active view loses
    // its homed flag and output 27 goes off (written at once on the worker thread, sent as
    // a command from any other). Any thread.
    int GetEStopState(SafetyHost& host);
    // The alarm word as GetEStopState last computed it. Any thread.
    std::uint32_t GetAlarmWord() const { return alarmWord_.load(); }

    // The circuit; worker thread (tests read it after the steps).
    const SafetyCircuit& Circuit() const { return circuit_; }

private:
    void ReplaceBits(std::uint32_t mask, std::uint32_t bits);
    void UpdateMotionState(SafetyHost& host, const IoModuleBase& module, std::int32_t bufLevel,
                           std::uint32_t status);
    void UpdateDoor(SafetyHost& host);
    void UpdateBrake(SafetyHost& host);
    void Transition(std::uint32_t state);
    void DoorTransition(std::uint32_t door, const char* text);

    std::atomic<std::uint32_t> flags_{0};
    std::atomic<bool> estopIn_{false};
    std::atomic<bool> alarmIn_{false};
    std::atomic<bool> stallFlag_{false};
    bool brakeReleased_ = false;
    bool brakeHold_ = false;
    std::int32_t brakeTicks_ = 0;
    SafetyCircuit circuit_;
    // Copies of the circuit's state and error for the queries of other threads.
    std::atomic<std::int32_t> circuitState_{0};
    std::atomic<std::int32_t> circuitError_{0};
    std::atomic<std::uint32_t> alarmWord_{0};
};
