#pragma once

// Motion enable of the real machine: before it moves, the drives are enabled, the
// holding brake released, the safety door locked (or its opening accepted at reduced
// speed) and the motor current raised (BeginMotion); when it has stood still for a while
// the current is lowered again and later the drives are switched off with the brake
// engaged (EndMotion starts the end-of-motion timer, CheckEndMotionTimer counts it once
// per I/O poll: current low at the 5th poll, drives off at the 60th). It drives the door
// and servo state of the machine's safety state machine (SafetyPlc) and reaches the
// machine through its SafetyHost.
//
// The real machine owns one beside its SafetyPlc. The interpreter's lines and arcs and
// homing call BeginMotion(false) and raise a non-zero result as an interpreter error;
// jogs, direct moves and the handwheel jog call BeginMotionChecked. EndMotion runs
// whenever a motion, program or pause ends.
//
// Threads: everything but the BackEnd queries (GetSafetyStatus, CheckSafetyState,
// SetMaintenanceMode, GetSwitchCheckResult) runs on the machine's worker thread; those run
// on the calling (GUI) thread and touch only the safety state word and the atomics here.
// CheckServoInputs runs where the module is opened, before the worker uses the results.

#include "core/Error_t.h"

#include <atomic>
#include <cstdint>

class SafetyHost;
class SafetyPlc;

class MotionEnable {
public:
    // The interpreter errors BeginMotion returns besides those of SafetyPlc::GetErrorCode.
    static constexpr std::int32_t ServoNotReadyError = -105; // detail: mask of the axes
    static constexpr std::int32_t DoorOpenError = -106;
    static constexpr std::int32_t LinkError = -1201;
    // The end-of-motion timer, in I/O polls.
    static constexpr std::int32_t CurrentLowPoll = 5;
    static constexpr std::int32_t ServosOffPoll = 60;
    // The wait for the servo-ready inputs.
    static constexpr int ServoReadyTries = 20;
    static constexpr int ServoReadyRetryMs = 50;
    static constexpr int ServoReadySettleMs = 100;

    // Both must outlive this object.
    MotionEnable(SafetyPlc& safety, SafetyHost& host) : safety_(safety), host_(host) {}
    MotionEnable(const MotionEnable&) = delete;
    MotionEnable& operator=(const MotionEnable&) = delete;

    // Enables motion: code 0 when it may start, else the reason (-1201 link not operative,
    // -106 door open, -105 drives not ready with the axis mask as detail, or the code of
    // SafetyPlc::GetErrorCode). Never throws an error of its own; the user break of the
    // interpreter poll in the wait for the drives passes through. After a failure the
    // drives are disabled and the door is locked. `manual`: a jog, direct move or
    // handwheel jog, which may run with the door open in door mode 3.
    Error_t BeginMotion(bool manual);
    // BeginMotion(true); a refusal is shown to the operator and false returned.
    bool BeginMotionChecked();
    // Starts the end-of-motion timer (a running timer goes on counting).
    void EndMotion();
    // Advances the timer by one I/O poll.
    void CheckEndMotionTimer();
    // Stops the timer (the machine was switched off otherwise: e-stop, I/O shut-down).
    void ResetEndMotionTimer() { noMotionTime_ = 0; }
    // The timer's two actions, also used by the door unlock and the I/O shut-down.
    void CurrentLow();
    void ServosOff(bool force);
    // The UnlockDoor command: switches the drives off when they are on, then unlocks a
    // locked door. False (nothing unlocked) while motion is enabled.
    bool UnlockDoorCmd();
    // The mask of the present axes whose servo-ready input (of either motor) is off; 0
    // when no axis has a servo-ready input.
    std::uint32_t WaitServosReady();
    // Waits up to 20 x 50 ms for the drives (and, when they report through the e-stop
    // loop, for the module to leave its stop state); the mask of the axes not ready.
    std::uint32_t WaitServoReady();
    // Finds whether the present axes have servo-ready inputs and whether they share the
    // e-stop input's pin (the drives report through the e-stop loop).
    void CheckServoInputs();

    // ---- BackEnd queries (any thread) ------------------------------------------------
    // SafetyPlc::GetErrorCode of this machine.
    std::int32_t GetSafetyStatus();
    // True while the door state is limited (motion with the door open at reduced speed).
    bool CheckSafetyState() const;
    void SetMaintenanceMode(bool on);
    bool GetSwitchCheckResult() const { return switchCheckResult_.load(); }
    bool IsServoCheckDone() const { return servoCheckDone_.load(); }

    // The end-of-motion timer: 0 stopped, else the I/O polls since the motion ended,
    // from 1. Worker.
    std::int32_t GetNoMotionTime() const { return noMotionTime_; }

private:
    void SetOutput(int signal, bool on);
    // Waits the configured brake delay.
    void BrakeDelay();

    SafetyPlc& safety_;
    SafetyHost& host_;
    std::int32_t noMotionTime_ = 0;
    // Set while the timer's own switch-off runs: the timer checks of its brake delay do
    // not act again.
    bool switchingOff_ = false;
    std::atomic<bool> servoCheckDone_{false};
    std::atomic<bool> switchCheckResult_{false};
};
