// The real machine's handwheel jog: a closed loop on the worker thread that reads the
// wheel every 10 ms, smooths its count into a target position (HandwheelTracker), turns
// the distance to the actual position and the wheel's speed into a velocity, limits it
// (ShapeWheelVelocity) and sends it to the motion module as a handwheel command. It runs
// until a stop, break or stop-jog command, taken at the loop's own poll, stops it; on any
// other way out the module's handwheel mode is switched off as well.

#include "motion/RealMachine.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkEncodings.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The module's ramp and filter times of the handwheel command.
constexpr double WheelRampSeconds = 0.025;
constexpr double WheelFilterSeconds = 0.02;
// The step vector is 1.28 times the jog speed; the head word's unity.
constexpr double WheelVectorScale = 1.28;
constexpr double HeadUnity = 1073741824.0; // 2^30
constexpr double PercentScale = 100.0;
// WorkAcceler x WheelAccFactor (percent) x 0.01 s.
constexpr double AccStepScale = 0.0001;
constexpr int FilterMsPerSample = 10;
// X, Y and Z move together under a rotated or mapped transformation.
constexpr std::uint32_t XyzMask = 7;
// How long the module keeps a velocity without a newer one.
constexpr double HoldSeconds = HandwheelHoldCycles * LinkCycleSeconds;
constexpr std::int64_t HoldMs = HandwheelHoldCycles * LinkCycleSeconds * 1000;

} // namespace

void RealMachine::SendHandwheelOff()
{
    const double vmax = wheelVel_;
    CallDriver([&](CorvaDriver& driver) { return driver.SetHandwheelJog(moduleId_, 0.0, vmax, 0.0, 0.0); });
}

bool RealMachine::StartHandwheelJog(int axis, double step, double speed, bool snap)
{
    if (state_ & stateHandWheel) {
        StopHandwheelJog();
        // Still the same activity: nothing else may start in between.
        SetFlags(stateBusy);
    }
    // Whatever ends the start early (a refusal, an error) ends the activity.
    struct Starting {
        RealMachine& m;
        bool ok = false;
        ~Starting()
        {
            if (!ok) m.EndAction();
        }
    } starting{*this};
    if (axis < 0 || axis >= NumAxes) return false;
    if (!enable_.BeginMotionChecked()) return false;
    MachineState* view = GetMachineState();
    if (!view) return false;
    const Transformation& trans = view->GetCurrentTransformation();
    wheelAxis_ = axis;
    const bool turned = view->TestFlag(RotatedFlag) || trans.IsMapped();
    wheelMask_ = axis <= AxisZ && turned ? XyzMask : (1u << axis);
    wheelStep_ = step;
    wheelStart_ = trans.ToProgram(actPos_);
    if (snap && step != 0.0) wheelStart_[axis] = RoundToInt(wheelStart_[axis] / step) * step;
    AxisVector next = wheelStart_;
    next[axis] += step;
    const AxisVector startMachine = trans.ToMachine(wheelStart_);
    wheelDir_ = trans.ToMachine(next) - startMachine;
    // No speed asked: as fast as the axes go along the wheel's direction.
    if (!(speed > 0.0)) speed = TheMachineConfig.MaxAxisVelocity;
    LimitFeedToAxes(wheelDir_, speed);
    LimitJogSpeedForDoor(speed);
    if (!(speed > 0.0)) {
        // Nothing could move (no axis speed configured).
        EndMotion();
        return false;
    }
    wheelVel_ = speed;
    wheelAcc_ = GetMaxAccelAlong(wheelDir_) * TheMachineConfig.WheelAccFactor / PercentScale;
    GetSoftLimitDistance(*view, startMachine, wheelDir_, wheelMinCount_, wheelMaxCount_);
    LogMessage(LogUserErrorAlways, "Start handwheel jog a=%d step=%f v=%f", axis, step, wheelVel_);
    const double acc = wheelAcc_;
    const double vel = wheelVel_;
    if (!CallDriver([&](CorvaDriver& driver) {
            return driver.SetHandwheelJog(moduleId_, acc, vel, WheelRampSeconds, WheelFilterSeconds);
        }))
        return false;
    SetFlags(stateHandWheel);
    starting.ok = true;
    LogMessage(LogPositionMessage, "StartHandwheelJog startPos=%f rawPos=%d", wheelStart_[axis],
               wheelStatus_[0].load());
    return true;
}

void RealMachine::ResyncAfterWheel()
{
    if (!safety.IsOperative() || !driverOk_) return;
    // As after a stop of a jog: the wait takes no stop for a break of its own.
    SetFlags(stateCatch);
    try {
        Planner().WaitStop(true);
    } catch (const Error_t& error) {
        LogMessage(LogUserErrorAlways, "Handwheel jog: no standstill after its end, error %d", error.GetCode());
    }
}

void RealMachine::StopHandwheelJog()
{
    LogMessage(LogUserErrorAlways, "Stop handwheel jog");
    SendHandwheelOff();
    wheelVel_ = 0.0;
    wheelStep_ = 0.0;
    // The wheel's motion never went through the buffer: the wait must not take the empty
    // buffer for standstill, and resynchronises the stream with where the wheel left it.
    if (safety.IsOperative()) Planner().WaitStop(true);
    ClearFlags(stateBusy | stateHandWheel);
    EndMotion();
}

void RealMachine::ExecuteHandwheelJog()
{
    // A wheel jog started again from this loop's poll (another axis or step) is taken up
    // here: the loop runs on with the new set-up instead of a second loop inside it.
    wheelLoopRunning_ = true;
    wheelRestarted_ = false;
    struct LoopEnd {
        bool& running;
        ~LoopEnd() { running = false; }
    } loopEnd{wheelLoopRunning_};
    WheelLimits limits;
    MachineState* view = nullptr;
    const auto setUp = [&] {
        const double accFactor = TheMachineConfig.WheelAccFactor;
        limits.mask = wheelMask_;
        // The module ramps a velocity down at the jog's acceleration, which its command
        // word carries up to HandwheelAccelerationRange times the speed.
        limits.acc = std::min(wheelAcc_, wheelVel_ * HandwheelAccelerationRange);
        limits.speed = wheelVel_;
        limits.horizon = HoldSeconds + WheelLimits::PositionAge;
        view = GetMachineState();
        for (int k = 0; k < NumAxes; ++k) {
            limits.accStep[k] =
                TheMachineConfig.Axes[static_cast<std::size_t>(k)].WorkAcceler * accFactor * AccStepScale;
            limits.lower[k] = view ? view->GetLowerLimit(k) : 0.0;
            limits.upper[k] = view ? view->GetUpperLimit(k) : 0.0;
        }
        const int length = std::max(0, static_cast<int>(TheMachineConfig.WheelFilterTime)) / FilterMsPerSample + 1;
        // The filters start from the wheel as it is now: a USB pendant's words are not
        // read by the poll while no handwheel jog runs.
        UpdateHandwheel();
        wheelTracker_.Start(length, wheelStatus_[0], wheelStatus_[1], wheelStatus_[2]);
        LogMessage(LogUserErrorAlways, "ExecuteHandwheelJog lastPos=%d startPos=%f", wheelStatus_[0].load(),
                   wheelStart_[wheelAxis_]);
    };
    setUp();
    const bool everyCycle = TheGeneralConfig.HandwheelType == UsbHandwheel;
    AxisVector vel;
    AxisIntVector steps;
    int countdown = 0;
    // When the velocity last sent went out: it stands until the next one has gone out,
    // or for the module's hold at most.
    std::int64_t sentMs = ClockMs();
    try {
        while (state_ & stateHandWheel) {
            if (ClockMs() - sentMs > HoldMs) {
                // The loop came later than the module holds a velocity: the module has
                // ramped it down by itself and stands or stops somewhere past the position
                // last read. A fresh status first, and the velocity starts again from 0.
                LogMessage(LogPositionMessage, "Handwheel jog: cycle %lld ms late, the module has stopped",
                           static_cast<long long>(ClockMs() - sentMs));
                if (CorvaDriver* driver = TheDriver.load()) driver->Flush(moduleId_, true);
                vel = AxisVector();
                countdown = 0;
            }
            if (--countdown < 0) {
                // The wheel jog keeps the machine busy, so the window's I/O poll is not
                // carried out meanwhile: the loop reads the status, the inputs and the
                // safety state itself before it checks the stop states.
                DoPollIo(true);
                CheckMachineStop(true);
                Poll(0);
                if (!(state_ & stateHandWheel)) break;
                if (wheelRestarted_) {
                    // Started again meanwhile: the machine stands (the restart waited for
                    // it), and the loop goes on from there with the new axis and step.
                    wheelRestarted_ = false;
                    setUp();
                    vel = AxisVector();
                    sentMs = ClockMs();
                }
                // A link that failed meanwhile takes no further commands.
                if (!driverOk_ || !safety.IsOperative()) throw Error_t(NetworkError);
                countdown = HandwheelHousekeeping;
            } else {
                UpdateHandwheel();
                GetInternalActPos();
            }
            const std::int32_t encPos = wheelStatus_[0];
            const std::int32_t t1 = wheelStatus_[1];
            const std::int32_t t2 = wheelStatus_[2];
            LogMessage(LogPositionDebug, "Handwheel jog encPos=%X t1=%X t2=%X", encPos, t1, t2);
            wheelTracker_.Sample(encPos, t1, t2, everyCycle, wheelStep_);
            const double dist = wheelTracker_.Target(wheelMinCount_, wheelMaxCount_);
            const double ff = wheelTracker_.FeedForward();

            AxisVector target = wheelStart_;
            target[wheelAxis_] += wheelStep_ * dist;
            const Transformation& trans = view ? view->GetCurrentTransformation() : Planner().Trans();
            const AxisVector destPos = trans.ToMachine(target);
            const AxisVector actual = actPos_;
            const AxisVector diffPos = destPos - actual;
            const AxisVector velCmd = WheelVelocityRequest(diffPos, wheelDir_, ff);
            LogMessage(LogPositionInfo, "intDist=%d destPos=%f actPos=%f diffPos=%f ff=%f", wheelTracker_.IntDist(),
                       destPos[wheelAxis_], actual[wheelAxis_], diffPos[wheelAxis_], ff);
            vel = ShapeWheelVelocity(velCmd, vel, actual, limits);

            double speed = vel.Length();
            const AxisVector out = speed == 0.0 ? AxisVector() : vel * (wheelVel_ / speed * WheelVectorScale);
            if (speed > wheelVel_) speed = wheelVel_;
            const std::int32_t head = RoundToInt(speed / wheelVel_ * HeadUnity);
            ToMotorSteps(out, steps);
            LogMessage(LogPositionInfo, "Handwheel jog destPos=(%f,%f,%f) ff=%f vel=(%f,%f,%f) abs=%X", destPos[0],
                       destPos[1], destPos[2], ff, vel[0], vel[1], vel[2], head);
            CallDriver([&](CorvaDriver& driver) {
                return driver.SendHandwheelPositions(moduleId_, head, steps.GetData(), numAxes_);
            });
            sentMs = ClockMs();
            SleepMs(HandwheelCycleMs);
        }
    } catch (...) {
        // Whatever ends the loop, the module must not go on at the last velocity, and the
        // stream takes up where the wheel left the machine.
        SendHandwheelOff();
        ClearFlags(stateHandWheel);
        ResyncAfterWheel();
        LogMessage(LogUserErrorAlways, "ExecuteHandwheelJog leave");
        throw;
    }
    LogMessage(LogUserErrorAlways, "ExecuteHandwheelJog leave");
}
