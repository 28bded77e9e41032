// The real machine's connection to its hardware: InitInOut opens the configured modules,
// brings the machine's bookkeeping into line with the position the motion module reports,
// starts the reference numbering and the trace buffer, loads the pin functions of the PWM
// and charge-pump outputs and finally makes the safety state machine operative;
// ShutdownInOut switches everything off and closes the modules. Both run on the caller's
// (GUI) thread; the outputs they switch go through the worker thread.

#include "motion/RealMachine.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/DriverRecords.h"
#include "motion/TraceBuffer.h"
#include "io/IoMapping.h"
#include "io/ModuleIdentity.h"
#include "io/ZemtModule.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::int32_t LogOpen = 0x8015;

// The pins that can carry the PWM output; the charge pump's pins.
constexpr int PwmPins[] = {1, 9, 17, 37};
constexpr int ChargePumpPins[] = {16, 36};
// The PWM period: 10 / PwmFreq, or this without a usable frequency (the period must fit
// one byte).
constexpr double DefaultPwmPeriod = 2.0;
constexpr double LowestPwmFreq = 0.0392;
constexpr double PwmPeriodScale = 10.0;
// Controller kinds with their own pin set-up.
constexpr int KindTarvikController = 2;
constexpr int KindLonvek2Controller = 7;
constexpr int KindSelmarinController = 8;
// Parameter word of the Lonvek2's used and inverted servo-ready masks.
constexpr std::uint16_t ServoMaskWord = 2;
// The Selmarin's register of the e-stop input's sense.
constexpr int EStopSenseRegister = 1;
// The Tarvik's registers naming the first step pin of motors 4 and 5.
constexpr int Motor4PinRegister = 45;
constexpr int Motor5PinRegister = 46;
// The shut-down's pause after the last output was sent.
constexpr int ShutdownSettleMs = 100;

template <std::size_t N>
bool Contains(const int (&pins)[N], int pin)
{
    for (const int p : pins)
        if (p == pin) return true;
    return false;
}

} // namespace

bool RealMachine::InitInOut()
{
    LogMessage(LogOpen, "InitInOut OpenModule");
    linkClosed_ = false;
    bool ok = TheIoMapping.CheckModulesOpen() != 0;
    wheelModule_ = nullptr;
    if (ok) ok = StartModule();
    if (ok) return true;
    // Nothing stays open while the machine is not operative.
    CheckDriverError();
    safety.SetMode(LinkClosedMode);
    TheIoMapping.CloseModules();
    moduleId_ = 0;
    return false;
}

bool RealMachine::StartModule()
{
    PlannerState& s = Planner().State();
    {
        const auto lock = TheIoMapping.Lock();
        IoModule* primary = TheIoMapping.GetPrimaryModule();
        moduleId_ = primary ? primary->GetModuleId() : 0;
        IoModule* wheel = TheIoMapping.FindHandwheelModule();
        wheelModule_ = wheel;
        if (wheel) TheIoMapping.AddHandwheelSignals();
    }
    safety.SetState(SafetyPlc::StateIdle);
    Planner().Velocity().InitMachineValues();
    enable_.CheckServoInputs();

    CorvaDriver* driver = TheDriver.load();
    if (!driver || moduleId_ == 0) {
        driverOk_ = false;
        return false;
    }
    driver->ClearBuffer(moduleId_);
    driver->Flush(moduleId_, true);

    s.currAcc = NotSent;
    Planner().Velocity().ChangeFeedFactor(1.0);
    Planner().Velocity().ChangeFeedOvr(100.0);
    const double spindle = s.spindleOvrEff;
    s.spindleOvrEff = NotSent;
    Planner().Velocity().ChangeSpindleOvr(spindle);

    InitCompensation();
    GetInternalActPos();
    const AxisVector position = actPos_;
    s.nomPos = position;
    s.lastOutPos = position;
    lastActPos_ = position;
    InitTangentialFilter();
    LogMessage(LogPositionMessage, "Position read back: X%1.3f Y%1.3f Z%1.3f", position[0], position[1], position[2]);

    // The limit inputs stop the module like an emergency stop (sent once all is set up).
    stopCond_.Clear();
    torchLit_ = false;
    for (int axis = 0; axis < NumAxes; ++axis) {
        stopCond_.AddInput(LimitMinusIn + axis, true, false);
        stopCond_.AddInput(LimitPlusIn + axis, true, false);
    }

    ModuleInfoRecord info;
    driverOk_ = driver->GetModuleInfo(moduleId_, &info, sizeof info);
    if (!driverOk_) return false;
    const int kind = GetModuleKind(info);
    numAxes_ = kind == KindTarvikController || kind == KindLonvek2Controller ? MaxModuleAxes : DefaultNumAxes;
    modbusAvailable_ = IsNewLonvek2Firmware(info);
    EnableModbus(true);
    bufLimit_ = info.capacity - BufferReserve;

    AxisIntVector steps = lastSentSteps_;
    ToMotorSteps(position, steps);
    lastSentSteps_ = steps;
    std::int32_t ref = 0;
    std::int32_t fill = 0;
    driverOk_ = driver->SendPositions(moduleId_, steps.GetData(), numAxes_, &ref, &fill);
    s.refNum = ref;
    bufLevel_ = fill;
    LogMessage(LogBufferInfo, "TraceBuffer newRef=$%04X", static_cast<unsigned>(ref & 0xFFFF));
    traceBuf_ = std::make_unique<TraceBuffer>(bufLimit_, static_cast<std::uint16_t>(ref));
    if (!driverOk_) return false;
    // An engraver's PWM bias; the other machine types send none.
    UpdatePwm(s.engraverMode ? TheGeneralConfig.LaserBias / 100.0 : -1.0);

    if (!ConfigureModule(kind)) return false;

    SetOutput(SafetySignal::CurrentReductionOut, true);
    driver->Flush(moduleId_, true);
    GetInternalActPos();
    activeStopCond_ = &stopCond_;
    stopCond_.SetStopCondition();
    driver->ResumeFeed(moduleId_);
    safety.SetMode(SafetyPlc::ModeOperative);
    return true;
}

bool RealMachine::ConfigureModule(int kind)
{
    bool ok = true;
    // The PWM output.
    const OutputSignal* pwm = TheIoMapping.GetOutput(PwmOut);
    if (pwm && pwm->pins[0].IsAssigned()) {
        if (TheGeneralConfig.InvertPwm) {
            // An inverted PWM output idles at full duty.
            if (CorvaDriver* driver = TheDriver.load()) driver->SetPwm(moduleId_, 100.0, nullptr, false, 0.0);
            pwmDuty_ = 100.0;
        }
        const int pin = pwm->pins[0].GetPinNumber();
        if (Contains(PwmPins, pin)) ok = SendMapping(PwmOut, pin);
        const double freq = TheGeneralConfig.PwmFreq;
        const double period = freq > LowestPwmFreq ? PwmPeriodScale / freq : DefaultPwmPeriod;
        ok = ok && SendPwmPeriod(RoundToInt(period));
    } else {
        ok = SendMapping(PwmOut, 0);
    }

    // The charge pump.
    const OutputSignal* pump = TheIoMapping.GetOutput(SafetySignal::ChargePumpOut);
    if (ok && pump) {
        for (int k = 0; k < OutputPinSlots && ok; ++k) {
            const IoPin& pin = pump->pins[static_cast<std::size_t>(k)];
            if (pin.IsModulePin() && Contains(ChargePumpPins, pin.GetPinNumber()))
                ok = SendMapping(SafetySignal::ChargePumpOut, pin.GetPinNumber());
        }
        if (ok) {
            SetOutput(SafetySignal::ServoEnableInvertedOut, true);
            SetOutput(SafetySignal::ChargePumpOut, true);
        }
    } else {
        ok = SendMapping(SafetySignal::ChargePumpOut, 0) && ok;
    }

    // Extra pins by controller kind.
    switch (kind) {
    case KindTarvikController: {
        const bool m4 = TheAxisAssignment.IsMotorUsed(4);
        const bool m5 = TheAxisAssignment.IsMotorUsed(5);
        ok = SendPinRange(22, 23, m4) && ok;
        ok = SendPinRange(24, 25, m5) && ok;
        ok = SendPinRange(26, 29, false) && ok;
        ok = SendConfigPair(Motor4PinRegister, m4 ? 22 : 0) && ok;
        ok = SendConfigPair(Motor5PinRegister, m5 ? 24 : 0) && ok;
        break;
    }
    case KindSelmarinController: {
        const InputSignal* estop = TheIoMapping.GetInput(SafetySignal::EStopIn);
        ok = SendConfigPair(EStopSenseRegister, estop && estop->invert ? 0 : 1) && ok;
        break;
    }
    case KindLonvek2Controller: {
        std::uint32_t used = 0;
        std::uint32_t inverted = 0;
        for (int motor = 0; motor < MaxModuleAxes; ++motor) {
            if (!TheAxisAssignment.IsMotorUsed(motor)) continue;
            used |= 1u << motor;
            const InputSignal* ready = TheIoMapping.GetInput(SafetySignal::ServoReadyIn + motor);
            if (ready && ready->invert) inverted |= 1u << motor;
        }
        const std::uint32_t words[2] = {used, inverted};
        CorvaDriver* driver = TheDriver.load();
        // A failed send is a failed start like the others.
        const bool sent = driver && driver->SetParameterWords(moduleId_, ServoMaskWord, words, 2);
        if (!sent) driverOk_ = false;
        ok = sent && ok;
        break;
    }
    default:
        break;
    }
    return ok;
}

void RealMachine::ShutdownInOut()
{
    LogMessage(LogUserMessageAlways, "ShutdownInOut()");
    if (safety.IsOperative()) {
        safety.SetState(safety.GetState() + SafetyPlc::StateShutDown);
        enable_.ServosOff(true);
        enable_.ResetEndMotionTimer();
        SwitchOutputsOff(true);
        SetOutput(SafetySignal::ServoEnableInvertedOut, true);
        if (CorvaDriver* driver = TheDriver.load(); driver && moduleId_ != 0) driver->Flush(moduleId_, true);
        SleepMs(ShutdownSettleMs);
        safety.SetMode(LinkClosedMode);
    }
    EnableModbus(false);
    TheIoMapping.CloseModules();
    moduleId_ = 0;
    wheelModule_ = nullptr;
    traceBuf_.reset();
}
