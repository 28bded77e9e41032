#pragma once

// What the real machine's safety logic (SafetyPlc, the safety state machine, and
// MotionEnable, the drives, brake and door before and after motion) needs of the machine
// that owns it: its machine signals, the one driver call the state machine issues, the
// machine's wait loops and interpreter poll, and the machine-state view it executes on.
// The real machine implements it; the tests implement it over the real driver and an
// emulated module.
//
// Threads: every entry names the thread it is called on. "Worker" is the machine's worker
// thread, which runs every transition; the queries of the BackEnd interface (the e-stop
// state, the safety status, the door query, the maintenance switch) also run on the
// calling (GUI) thread and then use only the entries marked "any thread".
//
// The standard signal numbers the safety logic uses are named below (inputs and outputs
// are numbered apart).

#include "io/IoModule.h"

#include <cstdint>

class MachineState;

namespace SafetySignal {
// Inputs.
constexpr int EStopIn = 1;         // true = pressed
constexpr int Alarm1In = 2;
constexpr int Alarm2In = 3;
constexpr int StandStillIn = 5;    // the machine stands (the door may be released)
constexpr int SafetyLoop1In = 6;
constexpr int SafetyLoop2In = 7;
constexpr int ServoReadyIn = 10;   // + motor
constexpr int DoorOpen1In = 58;
constexpr int DoorOpen2In = 59;
// Outputs.
constexpr int ServoEnableOut = 1;
constexpr int CurrentReductionOut = 2;
constexpr int SpindleForwardOut = 3;
constexpr int SpindleReverseOut = 4;
constexpr int ChargePumpOut = 6;
constexpr int MistCoolantOut = 7;
constexpr int FloodCoolantOut = 8;
constexpr int HoldingBrakeOut = 9;  // on = brake released
constexpr int UnlockDoorOut = 10;
constexpr int SafetyRelay1Out = 11;
constexpr int SafetyRelay2Out = 12;
constexpr int ServoEnableInvertedOut = 17;
constexpr int CurrentReductionInvertedOut = 18;
constexpr int HomedOut = 27;        // "machine homed": off once steps may have been lost
} // namespace SafetySignal

class SafetyHost {
public:
    // ---- Signals ---------------------------------------------------------------------
    // Any thread: the state of an input signal as the last I/O poll read it (an input
    // without a source reads as its invert flag; a signal that does not exist as false).
    virtual bool GetInput(int signal) = 0;
    // Any thread: the state last commanded for an output signal (false when it does not
    // exist).
    virtual bool GetOutput(int signal) = 0;
    // Worker: writes the output at once. Without `force` an output already in that state
    // is not sent again.
    virtual void InternalSetOutput(int signal, bool on, bool force) = 0;
    // Any thread but the worker: the output command of the BackEnd interface, carried out
    // by the worker while the caller waits.
    virtual void SetOutput(int signal, bool on) = 0;
    // Any thread: whether the caller is the machine's worker thread (which must write an
    // output with InternalSetOutput: it cannot wait for its own reply).
    virtual bool IsWorkerThread() const = 0;

    // ---- The driver ------------------------------------------------------------------
    // Worker: discards the module's motion buffer (CorvaDriver::ClearBuffer); false when
    // the driver failed (the machine records that as its driver result).
    virtual bool ClearBuffer(ModuleId module) = 0;

    // ---- Waiting (worker) --------------------------------------------------------------
    // One I/O poll of the machine: status, position and inputs of its modules, then
    // SafetyPlc::Update; `flush` first waits until the module has taken every command.
    virtual void DoPollIo(bool flush) = 0;
    // The brake delay: waits `seconds` on the machine's clock, polling the I/O meanwhile.
    // It always runs to its end: a pending stop request or a stop state neither shortens
    // nor breaks it (the drives must not drop before the brake holds, nor the motion start
    // before it is released), and no command is taken during it.
    virtual void WaitBrakeDelay(double seconds) = 0;
    // Sleeps on the machine's clock.
    virtual void SleepMs(int ms) = 0;
    // The interpreter poll: executes a command that waits for the worker; throws
    // Error_t(UserBreakError) when a stop is then pending. Returns the flags word.
    virtual std::int32_t Poll(std::int32_t line) = 0;

    // ---- The view --------------------------------------------------------------------
    // Any thread: the machine-state view the machine executes on (its modal flag 22, M53,
    // lets motion start with the door open where the door may be open for motion, door
    // mode 3); null when there is none.
    virtual MachineState* GetExecutingView() = 0;

protected:
    ~SafetyHost() = default;
};
