// The real machine's signals: writing an output's pins (module pins in step with the
// motion stream, Modbus register pins through the schedule), the PWM output, reading
// inputs and ranged analogue inputs, the resynchronisation of the primary module's
// outputs after a buffer clear, the torch-height control of the module, the spindle PWM
// and the engraver bias, and the two connection operations of the main window.
//
// Writes run on the worker thread (or, forced, on the logic array's evaluation); queries
// run on any thread and read one-word fields without a lock beyond the mapping tables'.

#include "motion/RealMachine.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "driver/src/CorvaDriver.h"
#include "machine/MachineState.h"
#include "machine/RunTimeCounter.h"
#include "machine/WorkCmd.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"
#include "io/Modbus.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The buffer clear: in/output, level 4, always written.
constexpr std::int32_t LogIoAlways = 0x8084;

// Below this S the spindle (or beam) is off.
constexpr double LowestS = 0.1;
// The bias word: LaserBias (percent) x share x 655.35; all bits set is no bias.
constexpr double BiasScale = 655.35;
constexpr std::uint32_t NoBias = 0xFFFFFFFFu;

// One pin of an output as found under the tables' lock.
struct OutputPin {
    IoPin pin;
    IoModuleBase* module = nullptr;
};

bool SetBit(std::int32_t value, int bit, bool on, std::int32_t& result)
{
    const std::int32_t mask = static_cast<std::int32_t>(1u << bit);
    result = on ? (value | mask) : (value & ~mask);
    return result != value;
}

} // namespace

// ---- Outputs ------------------------------------------------------------------------------

void RealMachine::InternalSetOutput(int signal, bool on, bool force)
{
    // The tables' lock is held while their modules are used; it is let go while the
    // machine waits for standstill (the GUI reads the tables meanwhile).
    std::unique_lock lock = TheIoMapping.Lock();
    std::vector<OutputPin> pins;
    {
        OutputSignal* output = TheIoMapping.GetOutput(signal);
        if (!output) return;
        if (on == output->isOn && !force && !output->resend) {
            LogMessage(LogIoDebug, "  SetOutput #%d isOn=%d", signal, output->isOn ? 1 : 0);
            return;
        }
        for (int k = 0; k < OutputPinSlots; ++k) {
            const IoPin& pin = output->pins[static_cast<std::size_t>(k)];
            if (!pin.IsAssigned()) break;
            pins.push_back({pin, output->modules[static_cast<std::size_t>(k)]});
        }
    }

    bool sync = !force;
    bool resend = force;
    CorvaDriver* driver = TheDriver.load();
    PlannerState& s = Planner().State();
    for (const OutputPin& entry : pins) {
        if (entry.pin.IsModulePin()) {
            IoModuleBase* module = entry.module;
            if (!module) break;
            if (sync && module->GetModuleId() != moduleId_) {
                // A pin of another module cannot go with the stream: the motion runs out
                // first, and this pin and the later ones go out at once. (The shut-down
                // writes from the caller's thread while the worker idles: nothing runs.)
                if (OnWorkerThread()) {
                    lock.unlock();
                    WaitIdle();
                    lock.lock();
                }
                sync = false;
            }
            std::int32_t* ref = sync ? &s.refNum : nullptr;
            const int bit = module->GetOutputBit(entry.pin.GetPinNumber() - module->GetFirstPin());
            if (bit < 0) continue;
            const std::uint32_t mask = 1u << bit;
            module->SetOutputBits(on ? (module->GetOutputBits() | mask) : (module->GetOutputBits() & ~mask));
            if (signal == SafetySignal::ServoEnableOut)
                LogMessage(LogIoMessage, "InternalSetOutput Enable=%d", on ? 1 : 0);
            if (force) {
                if (driver) driver->UBufOutput(module->GetModuleId(), static_cast<std::uint8_t>(bit), on);
                LogMessage(LogIoInfo, "  UBufOutput #%d=%d after %X", signal, on ? 1 : 0, module->GetOutputBits());
            } else {
                if (driver) driver->SetOutput(module->GetModuleId(), static_cast<std::uint8_t>(bit), on, ref, false);
                LogMessage(LogIoInfo, "  SetOutput #%d=%d after %X", signal, on ? 1 : 0, module->GetOutputBits());
                // The module's path velocity is 0 now: the next motion sends it again.
                s.currVel = 0.0;
            }
        } else if (entry.pin.IsModbus()) {
            ModbusRegister* reg = TheModbus.FindRegister(entry.pin.GetModbusKey(ModbusWrite));
            if (reg && modbusOn_) {
                std::int32_t value = 0;
                if (SetBit(reg->GetValue(), entry.pin.GetBit(), on, value)) TheModbus.ScheduleWrite(reg, value);
            } else {
                // Tried again at the next command.
                resend = true;
            }
        }
        // Logic nets are not written here.
    }

    if (OutputSignal* output = TheIoMapping.GetOutput(signal)) {
        output->isOn = on;
        output->resend = resend;
    }
}

void RealMachine::SetOutputCmd(const WorkCmd& cmd)
{
    if (cmd.axis != PwmOut) {
        InternalSetOutput(cmd.axis, cmd.flag, false);
        return;
    }
    {
        const auto lock = TheIoMapping.Lock();
        OutputSignal* pwm = TheIoMapping.GetOutput(PwmOut);
        if (!pwm) return;
        pwm->isOn = cmd.value > 0.0;
    }
    const double duty = TheGeneralConfig.InvertPwm ? 100.0 - cmd.value : cmd.value;
    pwmDuty_ = duty;
    LogMessage(LogIoInfo, "  SetPwm = %f, onTheFly = %d", duty, cmd.flag ? 1 : 0);
    if (CorvaDriver* driver = TheDriver.load())
        driver->SetPwm(moduleId_, duty, &Planner().State().refNum, cmd.flag, cmd.value2);
}

void RealMachine::ClearBufferWithSync()
{
    CorvaDriver* driver = TheDriver.load();
    if (driver) driver->ClearBuffer(moduleId_);
    LogMessage(LogIoAlways, "#### ClearBufferWithSync() ####");
    SendPrimaryOutputSync();
    DoPollIo(true);
}

bool RealMachine::SendPrimaryOutputSync()
{
    CorvaDriver* driver = TheDriver.load();
    if (!driver) return false;
    std::uint16_t outputs = 0;
    {
        const auto lock = TheIoMapping.Lock();
        if (const auto* primary = dynamic_cast<const IoModuleBase*>(TheIoMapping.GetPrimaryModule()))
            outputs = static_cast<std::uint16_t>(primary->GetOutputBits());
    }
    // Buffered output and PWM records the clear threw away are replaced by the image, as
    // the program shows it.
    std::int32_t& ref = Planner().State().refNum;
    const bool ok = driver->SendOutputSync(moduleId_, outputs, &ref, false) &&
                    driver->SetPwm(moduleId_, pwmDuty_, &ref, false, 0.0);
    outputSyncPending_ = ok;
    outputSyncRef_ = ref;
    outputSyncMisses_ = 0;
    LogMessage(LogIoInfo, "  Output sync %X PWM %f ref=$%04X", outputs, pwmDuty_.load(),
               static_cast<unsigned>(ref & 0xFFFF));
    return ok;
}

void RealMachine::SwitchOutputsOff(bool all)
{
    TheIoMapping.AllOutputsOff(all);
    pwmDuty_ = TheGeneralConfig.InvertPwm ? 100.0 : 0.0;
}

void RealMachine::ForgetSpindleAndCoolant()
{
    // Inside a run the view keeps them until the run has ended: the run's end keeps the
    // state it stopped in for a resume from its line (the spindle, the torch or the beam
    // started again before the tool goes back into the work).
    if (runActive_) {
        forgetAtRunEnd_ = true;
        return;
    }
    MachineState* executing = GetMachineState();
    if (!executing) return;
    const bool spindle = executing->TestFlag(SpindleCwFlag) || executing->TestFlag(SpindleCcwFlag);
    for (const int flag : {SpindleCwFlag, SpindleCcwFlag, CoolantM7Flag, CoolantM8Flag}) executing->ClearFlag(flag);
    if (spindle) StopRunTimer();
}

void RealMachine::CheckOutputSync()
{
    if (!outputSyncPending_) return;
    if (static_cast<std::int16_t>(traceRef_ - outputSyncRef_) >= 0) {
        outputSyncPending_ = false;
        LogMessage(LogIoInfo, "  Output sync confirmed ref=$%04X", static_cast<unsigned>(outputSyncRef_ & 0xFFFF));
        return;
    }
    // Held behind a stop it is still to come; a module that runs free with nothing
    // buffered over several polls (a status report may be older than the records) has
    // lost it.
    if ((bufLevel_ & BufferLevelMask) != 0 || (status_ & (StatusMoving | StatusAnyStop)) != 0) {
        outputSyncMisses_ = 0;
        return;
    }
    if (++outputSyncMisses_ < OutputSyncPolls) return;
    LogMessage(LogIoError, "Output sync ref=$%04X not executed by the module: sent again",
               static_cast<unsigned>(outputSyncRef_ & 0xFFFF));
    driverOk_ = SendPrimaryOutputSync();
}

// ---- Inputs -------------------------------------------------------------------------------

bool RealMachine::GetInput(int signal)
{
    const auto lock = TheIoMapping.Lock();
    const InputSignal* input = TheIoMapping.GetInput(signal);
    if (!input) return false;
    bool result = input->invert;
    const IoPin& pin = input->pin;
    if (pin.IsModulePin()) {
        if (const IoModuleBase* module = input->module) {
            const int bit = module->GetInputBit(pin.GetPinNumber() - module->GetFirstPin());
            if (bit >= 0 && ((module->GetInputBits() >> bit) & 1u) != 0) result = !result;
        } else if (signal == ArcOkIn && TheGeneralConfig.MachineType == PlasmaMachine &&
                   TheGeneralConfig.ThcUseLimits) {
            // No arc-OK pin: the arc voltage within its limits stands for it.
            const double volts = GetAnalogFeedback();
            return volts >= TheGeneralConfig.ThcMinVolt && volts <= TheGeneralConfig.ThcMaxVolt;
        }
    } else if (pin.IsLogicNet()) {
        if (TheLogicArray.GetNet(pin.GetNetNumber())) result = !result;
    } else if (pin.IsModbus()) {
        const ModbusRegister* reg = TheModbus.FindRegister(pin.GetModbusKey(ModbusRead));
        if (reg && ((static_cast<std::uint32_t>(reg->GetValue()) >> pin.GetBit()) & 1u) != 0) result = !result;
    }
    return result;
}

double RealMachine::GetAnalogInput(int signal)
{
    const auto lock = TheIoMapping.Lock();
    const InputSignal* input = TheIoMapping.GetInput(signal);
    if (!input || !input->hasRange || !input->pin.IsModbus()) return 0.0;
    const ModbusRegister* reg = TheModbus.FindRegister(input->pin.GetModbusKey(ModbusRead));
    if (!reg) return 0.0;
    return input->ScaleRegisterValue(reg->GetValue());
}

bool RealMachine::GetOutput(int signal)
{
    const auto lock = TheIoMapping.Lock();
    const OutputSignal* output = TheIoMapping.GetOutput(signal);
    return output && output->isOn;
}

// ---- Connection -------------------------------------------------------------------------

void RealMachine::ForceClose()
{
    driverOk_ = false;
    CheckDriverError();
    connLost_ = false;
}

// ---- Torch-height control ----------------------------------------------------------------

void RealMachine::SwitchThc()
{
    const PlannerState& s = Planner().State();
    const AxisParams& z = TheMachineConfig.Axes[AxisZ];
    const double res = z.Resolution;
    const int zm = std::max(0, TheAxisAssignment.GetSlaveMotor(AxisZ));
    const double counts = s.countsPerUnit[static_cast<std::size_t>(zm)];
    double lo = s.thcMinZ * counts;
    double hi = s.thcMaxZ * counts;
    // An inverted motor has a negative scale.
    if (lo > hi) std::swap(lo, hi);
    const double vel = z.MaxVelocity * res;
    const double acc = z.WorkAcceler * res;
    const bool on = thc.IsActive();
    if (on)
        LogMessage(LogPositionMessage, "THC ON volt=%f vel=%f acc=%f auto=%d", s.thcVolt, vel, acc, thcAuto_ ? 1 : 0);
    else
        LogMessage(LogPositionMessage, "THC OFF");
    CorvaDriver* driver = TheDriver.load();
    if (!driver) return;
    const double divider = TheGeneralConfig.ThcDivider;
    driver->SetThc(moduleId_, on, zm, TheGeneralConfig.ThcGain, s.thcVolt / divider,
                   TheGeneralConfig.ThcDeadband / divider, static_cast<std::int32_t>(std::trunc(lo)),
                   static_cast<std::int32_t>(std::trunc(hi)), static_cast<std::int32_t>(std::trunc(vel)),
                   std::trunc(acc), thcAuto_, z.DirInverted);
    if (on || !thc.GetHold()) return;
    // Automatic voltage mode: take over the voltage the module settled on.
    std::int32_t word = 0;
    if (!driver->ReadParameterWords(moduleId_, VelocityControl::ThcVoltageWord, &word, 1)) return;
    Planner().State().thcVolt = word * divider / VelocityControl::ThcVoltageScale;
    if (MachineState* view = GetMachineState())
        view->SetVar(VelocityControl::ThcVoltageVariable, Planner().State().thcVolt);
    thc.SetHold(false);
}

// ---- Spindle PWM ------------------------------------------------------------------------

void RealMachine::UpdatePwmNow(bool onTheFly)
{
    PlannerState& s = Planner().State();
    WorkCmd request(CmdSetOutput);
    request.axis = PwmOut;
    request.flag = onTheFly;
    if (!onTheFly) {
        if (s.engraverMode && s.nomS > 0.0) UpdatePwm(TheGeneralConfig.MaxS / s.nomS);
        s.sCount = 0;
        s.sSum = 0.0;
        if (s.toolMaxS != 0.0) {
            if (s.nomS > s.toolMaxS) {
                s.nomS = s.toolMaxS;
                LogMessage(LogIoError, "UpdatePwm S limited to toolMaxS=%f", s.toolMaxS);
            }
            if (s.nomS * s.spindleOvrEff / 100.0 > s.toolMaxS) Planner().Velocity().ChangeSpindleOvr(100.0);
        }
        s.actS = s.nomS;
    }
    const MachineState& look = Planner().Lookahead();
    pwmActS_ = look.TestFlag(SpindleCwFlag) ? s.actS : look.TestFlag(SpindleCcwFlag) ? -s.actS : 0.0;
    LogMessage(LogIoInfo, "UpdatePwm nom=%f act=%f fly=%d time=%f", s.nomS, s.actS, onTheFly ? 1 : 0, s.pwmTime);
    const double a = std::fabs(pwmActS_);
    if (a >= LowestS) {
        const double minS = TheGeneralConfig.MinS;
        const double maxS = TheGeneralConfig.MaxS;
        const double minDuty = TheGeneralConfig.MinPwmDuty;
        const double maxDuty = TheGeneralConfig.MaxPwmDuty;
        const double limited = std::min(a, maxS);
        request.value = maxS != minS ? (limited - minS) * (maxDuty - minDuty) / (maxS - minS) + minDuty : maxDuty;
        request.value2 = s.pwmTime;
    }
    SetOutputCmd(request);
    s.pendSCount = 0;
}

void RealMachine::UpdatePwm(double share)
{
    std::uint32_t word = NoBias;
    if (share >= 0.0) {
        share = std::min(share, 1.0);
        word = static_cast<std::uint32_t>(TheGeneralConfig.LaserBias * share * BiasScale);
    }
    LogMessage(LogIoMessage, "UpdatePwm bias=%d", static_cast<int>(word));
    if (CorvaDriver* driver = TheDriver.load()) driver->SetParameterWords(moduleId_, 0, &word, 1);
}
