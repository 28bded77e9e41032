#include "motion/MotionEnable.h"

#include "motion/SafetyHost.h"
#include "motion/SafetyStateMachine.h"

#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "io/IoMapping.h"
#include "machine/MachineState.h"

namespace {

constexpr int32_t LogIoDetail = 0x85; // in/output: the drives not ready

// "SafetyDoorMode": 0 none; 1 and 2 the door must be closed for any motion; 3 manual
// motion may run slowly with the door open.
constexpr int DoorModeClosedFeedHold = 1;
constexpr int DoorModeClosedStop = 2;
constexpr int DoorModeOpenJog = 3;

// Holds the brake engaged (SafetyPlc::HoldBrake) for its lifetime, also when the wait
// inside ends by an error.
class ScopedBrakeHold {
public:
    ScopedBrakeHold(SafetyPlc& safety, bool on) : safety_(safety), on_(on)
    {
        if (on_) safety_.HoldBrake(true);
    }
    ~ScopedBrakeHold()
    {
        if (on_) safety_.HoldBrake(false);
    }
    ScopedBrakeHold(const ScopedBrakeHold&) = delete;
    ScopedBrakeHold& operator=(const ScopedBrakeHold&) = delete;

private:
    SafetyPlc& safety_;
    bool on_;
};

} // namespace

void MotionEnable::SetOutput(int signal, bool on)
{
    host_.InternalSetOutput(signal, on, false);
}

void MotionEnable::BrakeDelay()
{
    host_.WaitBrakeDelay(TheGeneralConfig.BrakeDelay.Get());
}

Error_t MotionEnable::BeginMotion(bool manual)
{
    using namespace SafetySignal;
    if (safety_.IsMotionEnabled()) return Error_t(0);
    if (!safety_.IsOperative()) return Error_t(LinkError);

    int32_t err = 0;
    uint32_t notReady = 0;
    uint32_t target = SafetyPlc::DoorActive;
    noMotionTime_ = 0;
    bool ok = true;

    if (safety_.GetDoorState() != SafetyPlc::DoorReady) {
        // The drives are off: lock the door (or accept it open), enable and wait for them.
        const bool special = safety_.GetDoorExemptFlags() != 0;
        const int doorMode = TheGeneralConfig.SafetyDoorMode.Get();
        // A section whose stop is deferred (M53) may start its motion with the door open
        // only where the door may be open for motion (mode 3); in modes 1 and 2 the door
        // must be closed for any motion, a section's too.
        const MachineState* view = host_.GetExecutingView();
        const bool inhibit = doorMode == DoorModeOpenJog && view && view->TestFlag(DeferredBreakMode);
        if (doorMode == DoorModeClosedFeedHold || doorMode == DoorModeClosedStop) {
            if (safety_.IsDoorOpen(host_) && !special && !inhibit) {
                LogMessage(LogUserError, "BeginMotion not OK, door open");
                // The lift of a stop or a program's end is left out: the operator is told
                // that the tool stays where it stands.
                if (safety_.TestFlag(SafetyPlc::FlagExecMode3))
                    Print(Translate("The safety door is open: the tool is not lifted at the end of the run."));
                return Error_t(DoorOpenError);
            }
            SetOutput(UnlockDoorOut, false);
            LogMessage(LogIoMessage, "BeginMotion lock door, servos on");
        } else if (doorMode == DoorModeOpenJog && safety_.IsDoorOpen(host_)) {
            if (!manual && !special && !inhibit) {
                LogMessage(LogUserError, "BeginMotion not OK, door open");
                return Error_t(DoorOpenError);
            }
            target = SafetyPlc::DoorLimited;
            LogMessage(LogIoMessage, "BeginMotion door open, servos on, speed limited");
        }

        SetOutput(ChargePumpOut, true);
        SetOutput(ServoEnableOut, true);
        SetOutput(ServoEnableInvertedOut, false);
        notReady = WaitServoReady();
        ok = notReady == 0;
        if (ok) {
            LogMessage(LogIoMessage, "BeginMotion WaitServoReady OK");
            int es = safety_.GetEStopState(host_);
            if (es == SafetyPlc::EStopDoorOpen && ((manual && doorMode == DoorModeOpenJog) || special || inhibit))
                es = SafetyPlc::EStopClear;
            // Maintenance mode is no obstacle.
            if (es != SafetyPlc::EStopClear && es != SafetyPlc::EStopMaintenance) {
                err = safety_.GetErrorCode(host_);
                LogMessage(LogIoError, "BeginMotion error=%d", err);
                ok = false;
            }
        } else {
            err = ServoNotReadyError;
        }

        if (ok) {
            SetOutput(HoldingBrakeOut, true);
            if (SafetyPlc::IsOutputMapped(HoldingBrakeOut) && !safety_.IsBrakeSettled()) {
                LogMessage(LogIoMessage, "BeginMotion start brake delay");
                BrakeDelay();
            }
        } else {
            LogMessage(LogIoError, "BeginMotion not OK, Disable");
            SetOutput(ServoEnableOut, false);
            SetOutput(ServoEnableInvertedOut, true);
            safety_.SetDoorState(SafetyPlc::DoorLocked);
        }
    }

    if (ok) {
        LogMessage(LogIoMessage, "BeginMotion currHi");
        SetOutput(CurrentReductionOut, false);
        SetOutput(CurrentReductionInvertedOut, true);
        safety_.SetDoorState(target);
    }
    Error_t result(err);
    result.SetDetail(notReady);
    return result;
}

bool MotionEnable::BeginMotionChecked()
{
    const Error_t error = BeginMotion(true);
    if (error.GetCode() == 0) return true;
    Print(GetErrorText(error));
    return false;
}

void MotionEnable::EndMotion()
{
    if (noMotionTime_ == 0) {
        noMotionTime_ = 1;
        LogMessage(LogIoMessage, "EndMotion Timer start");
    } else {
        LogMessage(LogIoMessage, "EndMotion Timer re-start");
    }
}

void MotionEnable::CheckEndMotionTimer()
{
    if (noMotionTime_ == 0 || switchingOff_) return;
    LogMessage(LogIoDebug, "noMotionTime=%d", noMotionTime_);
    if (noMotionTime_ == ServosOffPoll) {
        // Once only, also when the brake delay inside ends by an error: the timer stops.
        struct Stop {
            MotionEnable& self;
            ~Stop()
            {
                self.switchingOff_ = false;
                self.noMotionTime_ = 0;
            }
        } stop{*this};
        switchingOff_ = true;
        ServosOff(false);
        return;
    }
    if (noMotionTime_ == CurrentLowPoll) CurrentLow();
    ++noMotionTime_;
}

void MotionEnable::CurrentLow()
{
    using namespace SafetySignal;
    switch (safety_.GetDoorState()) {
    case SafetyPlc::DoorActive:
        safety_.SetDoorState(SafetyPlc::DoorReady);
        LogMessage(LogIoMessage, "State changed: active -> ready, EndMotion, currLow");
        break;
    case SafetyPlc::DoorLimited:
        safety_.SetDoorState(SafetyPlc::DoorStandstill);
        LogMessage(LogIoMessage, "State changed: limited -> open, EndMotion, currLow");
        break;
    default:
        LogMessage(LogIoMessage, "EndMotion, currLow");
        break;
    }
    SetOutput(CurrentReductionOut, true);
    SetOutput(CurrentReductionInvertedOut, false);
}

void MotionEnable::ServosOff(bool force)
{
    using namespace SafetySignal;
    uint32_t target = SafetyPlc::DoorLocked;
    force = force || safety_.IsStoppedByEstop();
    switch (safety_.GetDoorState()) {
    case SafetyPlc::DoorReady:
    case SafetyPlc::DoorActive:
        EndMotion();
        LogMessage(LogIoMessage, "State changed: ready -> locked, ServosOff");
        break;
    case SafetyPlc::DoorLimited:
        EndMotion();
        LogMessage(LogIoMessage, "State changed: limited -> open, ServosOff");
        target = SafetyPlc::DoorStandstill;
        break;
    default:
        // After a motion with the door open the current reduction has made "limited"
        // "standstill" already, which the poll may have turned into "safe" and, with the
        // door closed, into "locked": drives still enabled go off all the same, the door
        // state stays.
        if (!host_.GetOutput(ServoEnableOut)) return;
        target = safety_.GetDoorState();
        EndMotion();
        LogMessage(LogIoMessage, "ServosOff, door state %X kept", target);
        break;
    }
    if (TheGeneralConfig.EnablePermanent.Get() && !force) {
        target = SafetyPlc::DoorReady;
        LogMessage(LogIoMessage, "enablePermanent -> stay on");
        SetOutput(ServoEnableOut, true);
        SetOutput(ServoEnableInvertedOut, false);
    } else {
        const bool engageBrake =
            SafetyPlc::IsOutputMapped(HoldingBrakeOut) &&
            (SafetyPlc::IsOutputMapped(ServoEnableOut) || SafetyPlc::IsOutputMapped(ServoEnableInvertedOut));
        // The polls of the delay must not release the brake again while the drives are
        // still enabled.
        const ScopedBrakeHold hold(safety_, engageBrake);
        if (engageBrake) {
            SetOutput(HoldingBrakeOut, false);
            BrakeDelay();
            LogMessage(LogIoMessage, "enable off after brake delay");
        }
        SetOutput(ServoEnableOut, false);
        SetOutput(ServoEnableInvertedOut, true);
    }
    SetOutput(CurrentReductionOut, true);
    SetOutput(CurrentReductionInvertedOut, false);
    safety_.SetDoorState(target);
}

bool MotionEnable::UnlockDoorCmd()
{
    using namespace SafetySignal;
    if (safety_.GetDoorState() == SafetyPlc::DoorReady) {
        for (const int output : {SpindleForwardOut, SpindleReverseOut, MistCoolantOut, FloodCoolantOut})
            SetOutput(output, false);
        ServosOff(true);
        safety_.SetDoorState(SafetyPlc::DoorLocked);
    }
    if (safety_.GetDoorState() != SafetyPlc::DoorLocked) return false;
    LogMessage(LogIoMessage, "State changed: Door locked -> unlock door");
    SetOutput(UnlockDoorOut, true);
    safety_.SetDoorState(SafetyPlc::DoorUnlocked);
    return true;
}

uint32_t MotionEnable::WaitServosReady()
{
    if (!servoCheckDone_.load()) return 0;
    uint32_t notReady = 0;
    for (int axis = 0; axis < NumAxes; ++axis) {
        if (!TheAxisAssignment.HasAxis(axis)) continue;
        const int first = TheAxisAssignment.GetSlaveMotor(axis);
        const int second = TheAxisAssignment.GetMasterMotor(axis);
        const bool ready = (first < 0 || host_.GetInput(SafetySignal::ServoReadyIn + first)) &&
                           (second < 0 || host_.GetInput(SafetySignal::ServoReadyIn + second));
        if (!ready) {
            LogMessage(LogIoDetail, "WaitServosReady inReady%d=0", axis);
            notReady |= uint32_t{1} << axis;
        }
    }
    return notReady;
}

uint32_t MotionEnable::WaitServoReady()
{
    uint32_t notReady = 0;
    for (int attempt = 0; attempt < ServoReadyTries; ++attempt) {
        notReady = WaitServosReady();
        // Drives that report through the e-stop loop are ready only once the module has
        // left its stop state.
        if (notReady == 0 && (!switchCheckResult_.load() || !safety_.IsStopState())) {
            host_.DoPollIo(true);
            host_.SleepMs(ServoReadySettleMs);
            host_.DoPollIo(true);
            return 0;
        }
        host_.SleepMs(ServoReadyRetryMs);
        host_.Poll(0);
        host_.DoPollIo(true);
    }
    return notReady;
}

void MotionEnable::CheckServoInputs()
{
    bool done = false;
    bool shared = false;
    const auto lock = TheIoMapping.Lock();
    const InputSignal* estop = TheIoMapping.GetInput(SafetySignal::EStopIn);
    // The servo-ready inputs are numbered by motor (10 + motor), as WaitServosReady reads
    // them: both motors of a gantry axis count.
    for (int axis = 0; axis < NumAxes; ++axis) {
        if (!TheAxisAssignment.HasAxis(axis)) continue;
        for (const int motor : {TheAxisAssignment.GetSlaveMotor(axis), TheAxisAssignment.GetMasterMotor(axis)}) {
            if (motor < 0) continue;
            const InputSignal* ready = TheIoMapping.GetInput(SafetySignal::ServoReadyIn + motor);
            if (ready == nullptr || !ready->pin.IsAssigned()) continue;
            done = true;
            shared = estop != nullptr && ready->pin.Equals(estop->pin);
        }
    }
    servoCheckDone_.store(done);
    switchCheckResult_.store(shared);
}

int32_t MotionEnable::GetSafetyStatus()
{
    return safety_.GetErrorCode(host_);
}

bool MotionEnable::CheckSafetyState() const
{
    return safety_.GetDoorState() == SafetyPlc::DoorLimited;
}

void MotionEnable::SetMaintenanceMode(bool on)
{
    safety_.SetFlag(SafetyPlc::FlagMaintenance, on);
    if (on)
        LogMessage(LogUserError, "State changed: entering maintenance mode");
    else
        LogMessage(LogUserError, "State changed: leaving maintenance mode");
}
