#pragma once

// The safety logic's machine in the tests: a SafetyHost over the real driver and an
// emulated Tarvik on an in-memory wire (EmulatedModules.h). The machine signals the safety
// logic uses are mapped to the module's pins; an input is the module's input bit as the
// last I/O poll read it, an output write changes the module's output image and sends it
// (an unchanged output is not sent again unless forced or marked for resending), an I/O
// poll reads the module's status, buffer level and inputs through the driver and steps
// the safety state machine. Time is the test's: sleeps and the brake delay are counted,
// not waited; a delay runs one I/O poll with the end-of-motion timer check.

#include "core/AxisAssignment.h"
#include "core/Error_t.h"
#include "machine/BackEnd.h"
#include "motion/MotionEnable.h"
#include "motion/SafetyHost.h"
#include "motion/SafetyStateMachine.h"

#include "EmulatedModules.h"

#include <chrono>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// Module input bits of the mapped input signals (Tarvik pins 10..13, 15, 28, 30..33, 35).
inline const std::map<int, int> SafetyInputBits = {
    {SafetySignal::EStopIn, 1},       {SafetySignal::Alarm1In, 0},      {SafetySignal::Alarm2In, 2},
    {SafetySignal::StandStillIn, 3},  {SafetySignal::SafetyLoop1In, 4}, {SafetySignal::SafetyLoop2In, 8},
    {SafetySignal::ServoReadyIn, 9},  {SafetySignal::ServoReadyIn + 1, 10}, {SafetySignal::ServoReadyIn + 2, 11},
    {SafetySignal::DoorOpen1In, 12},  {SafetySignal::DoorOpen2In, 22},
};
// Their pins.
inline const std::map<int, int> SafetyInputPins = {
    {SafetySignal::EStopIn, 11},      {SafetySignal::Alarm1In, 10},      {SafetySignal::Alarm2In, 12},
    {SafetySignal::StandStillIn, 13}, {SafetySignal::SafetyLoop1In, 15}, {SafetySignal::SafetyLoop2In, 30},
    {SafetySignal::ServoReadyIn, 31}, {SafetySignal::ServoReadyIn + 1, 32}, {SafetySignal::ServoReadyIn + 2, 33},
    {SafetySignal::DoorOpen1In, 35},  {SafetySignal::DoorOpen2In, 28},
};
// Output signal -> (pin, module output bit).
inline const std::map<int, std::pair<int, int>> SafetyOutputPins = {
    {SafetySignal::ServoEnableOut, {1, 0}},          {SafetySignal::CurrentReductionOut, {14, 1}},
    {SafetySignal::ChargePumpOut, {16, 2}},          {SafetySignal::HoldingBrakeOut, {17, 3}},
    {SafetySignal::UnlockDoorOut, {21, 4}},          {SafetySignal::HomedOut, {34, 5}},
    {SafetySignal::ServoEnableInvertedOut, {36, 6}}, {SafetySignal::CurrentReductionInvertedOut, {37, 7}},
    {SafetySignal::SafetyRelay1Out, {22, 8}},        {SafetySignal::SafetyRelay2Out, {23, 9}},
    {SafetySignal::SpindleForwardOut, {24, 10}},     {SafetySignal::SpindleReverseOut, {25, 11}},
    {SafetySignal::MistCoolantOut, {26, 12}},        {SafetySignal::FloodCoolantOut, {27, 13}},
};

class SafetyTestHost : public SafetyHost {
public:
    struct Write {
        int signal;
        bool on;
        bool force;
    };

    SafetyTestHost(CorvaDriver& driver, SafetyPlc& safety) : driver_(driver), safety_(safety) {}

    // The module the machine polls; the enable whose timer the delays run.
    void SetModule(IoModuleBase* module) { module_ = module; }
    void SetMotionEnable(MotionEnable* enable) { enable_ = enable; }

    bool GetInput(int signal) override
    {
        const auto lock = TheIoMapping.Lock();
        const InputSignal* input = TheIoMapping.GetInput(signal);
        if (!input) return false;
        bool result = input->invert;
        if (input->pin.IsModulePin() && input->module) {
            const int bit = input->module->GetInputBit(input->pin.GetPinNumber() - input->module->GetFirstPin());
            if (bit >= 0 && ((input->module->GetInputBits() >> bit) & 1u) != 0) result = !result;
        }
        return result;
    }
    bool GetOutput(int signal) override
    {
        const OutputSignal* output = TheIoMapping.GetOutput(signal);
        return output && output->isOn;
    }
    void InternalSetOutput(int signal, bool on, bool force) override
    {
        const auto lock = TheIoMapping.Lock();
        OutputSignal* output = TheIoMapping.GetOutput(signal);
        if (!output || (on == output->isOn && !force && !output->resend)) return;
        for (int k = 0; k < OutputPinSlots && output->pins[k].IsAssigned() && output->modules[k]; ++k) {
            IoModuleBase& module = *output->modules[k];
            const int bit = module.GetOutputBit(output->pins[k].GetPinNumber() - module.GetFirstPin());
            if (bit < 0) continue;
            const uint32_t mask = uint32_t{1} << bit;
            module.SetOutputBits(on ? module.GetOutputBits() | mask : module.GetOutputBits() & ~mask);
            driver_.SendOutputSync(module.GetModuleId(), static_cast<uint16_t>(module.GetOutputBits()), nullptr,
                                   false);
        }
        output->isOn = on;
        output->resend = force;
        writes.push_back({signal, on, force});
    }
    void SetOutput(int signal, bool on) override
    {
        commands.emplace_back(signal, on);
        InternalSetOutput(signal, on, false);
    }
    bool IsWorkerThread() const override { return onWorker; }
    bool ClearBuffer(ModuleId module) override
    {
        ++bufferClears;
        return driver_.ClearBuffer(module);
    }
    void DoPollIo(bool flush) override
    {
        ++ioPolls;
        if (beforePoll) beforePoll();
        if (!module_) return;
        ReadModule(flush);
        safety_.Update(*this, module_, lastLevel, lastStatus);
    }
    // The read of an I/O poll without the step of the state machine.
    void ReadModule(bool flush = true)
    {
        const ModuleId id = module_->GetModuleId();
        if (flush) {
            EXPECT_TRUE(driver_.Flush(id, true));
        }
        int32_t level = 0;
        int32_t flags = 0;
        EXPECT_TRUE(driver_.ReadStatus(id, &level, &flags));
        uint32_t inputs = 0;
        EXPECT_TRUE(driver_.GetInputs(id, &inputs));
        module_->SetInputBits(inputs);
        lastLevel = level;
        lastStatus = static_cast<uint32_t>(flags);
    }
    void WaitBrakeDelay(double seconds) override
    {
        delays.push_back(seconds);
        DoPollIo(true);
        brakeDuringDelay.push_back(GetOutput(SafetySignal::HoldingBrakeOut));
        if (enable_) enable_->CheckEndMotionTimer();
    }
    void SleepMs(int ms) override { sleptMs += ms; }
    std::int32_t Poll(std::int32_t) override
    {
        ++interpreterPolls;
        if (breakPending) throw Error_t(UserBreakError);
        return 0;
    }
    MachineState* GetExecutingView() override { return view; }

    // The outputs written since the last call (the last value of each).
    std::map<int, bool> TakeWritten()
    {
        std::map<int, bool> written;
        for (const Write& w : writes) written[w.signal] = w.on;
        writes.clear();
        return written;
    }

    std::vector<Write> writes;
    std::vector<std::pair<int, bool>> commands; // SetOutput commands (other threads)
    std::vector<double> delays;
    std::vector<bool> brakeDuringDelay; // output 9 at the poll inside each delay
    bool onWorker = true;
    bool breakPending = false;
    int bufferClears = 0;
    int ioPolls = 0;
    int interpreterPolls = 0;
    int sleptMs = 0;
    int32_t lastLevel = 0;
    uint32_t lastStatus = 0;
    MachineState* view = nullptr;
    std::function<void()> beforePoll;

private:
    CorvaDriver& driver_;
    SafetyPlc& safety_;
    IoModuleBase* module_ = nullptr;
    MotionEnable* enable_ = nullptr;
};

// An emulated Tarvik with the safety signals mapped, its e-stop on input bit 1 (pressed
// while the bit is 0, the loop open; the module stops on it unless told otherwise), axes X, Y and Z on motors 0..2, and the safety
// logic of a machine whose I/O is started (operative, idle, safe) over it.
class SafetyOnWire : public EmulatedModulesTest {
protected:
    // The module's cycles run this much faster than real time.
    static constexpr double ModuleTimeScale = 20.0;

    static EmulatorConfig TarvikWithEStop(bool moduleStops)
    {
        EmulatorConfig config;
        config.kind = EmulatedKind::Tarvik;
        config.mac = ModuleMacA;
        config.estopInput = moduleStops ? 1 : -1;
        config.estopActiveHigh = false;
        // Loop closed (e-stop released), the machine stands, the drives are ready.
        for (const int signal : {SafetySignal::EStopIn, SafetySignal::StandStillIn, SafetySignal::ServoReadyIn,
                                 SafetySignal::ServoReadyIn + 1, SafetySignal::ServoReadyIn + 2})
            config.restingInputs |= uint32_t{1} << SafetyInputBits.at(signal);
        return config;
    }

    // `moduleStops`: the module halts itself while the e-stop input is active (and then
    // carries out no output change until its buffer is cleared).
    explicit SafetyOnWire(bool moduleStops = true)
        : tarvik_(computer_.Wire0(), TarvikWithEStop(moduleStops), ModuleTimeScale),
          host_(computer_.Driver(), safety_)
    {
        // Every poll sees the module a cycle further, as the machine's 40 ms poll does.
        host_.beforePoll = [this] { WaitCycles(1); };
        savedAxes_ = TheAxisAssignment;
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 0, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
        List(TheIoMapping, {ModuleMacA});
        EXPECT_EQ(TheIoMapping.CheckModulesOpen(), KindTarvik);
        for (const auto& [signal, pin] : SafetyInputPins)
            EXPECT_TRUE(TheIoMapping.AssignInputPin(signal, pin, signal == SafetySignal::EStopIn, ""))
                << "input " << signal;
        for (const auto& [signal, pinBit] : SafetyOutputPins)
            EXPECT_TRUE(TheIoMapping.AssignOutputPin(signal, pinBit.first, "")) << "output " << signal;
        module_ = dynamic_cast<IoModuleBase*>(TheIoMapping.GetPrimaryModule());
        host_.SetModule(module_);
        host_.SetMotionEnable(&enable_);
        // Every output off, on the module too.
        for (const auto& [signal, pinBit] : SafetyOutputPins) host_.InternalSetOutput(signal, false, false);
        host_.writes.clear();
        safety_.SetState(SafetyPlc::StateIdle);
        safety_.SetMode(SafetyPlc::ModeOperative);
        enable_.CheckServoInputs();
    }
    ~SafetyOnWire() override { TheAxisAssignment = savedAxes_; }

    // Waits until the module has run `count` more cycles.
    void WaitCycles(int count)
    {
        const int64_t cycles = tarvik_.Emulator().GetSnapshot().cycles;
        EXPECT_TRUE(WaitUntilTrue([&] { return tarvik_.Emulator().GetSnapshot().cycles >= cycles + count; },
                                  std::chrono::milliseconds(2000)));
    }
    // The input signal's level at the module, as the signal reads it.
    void SetInput(int signal, bool on)
    {
        const bool invert = signal == SafetySignal::EStopIn;
        tarvik_.Emulator().SetInput(SafetyInputBits.at(signal), on != invert);
    }
    // The module's output bit of an output signal, once it has switched (or not).
    bool ModuleOutput(int signal)
    {
        const uint32_t mask = uint32_t{1} << SafetyOutputPins.at(signal).second;
        // Everything sent so far reaches the module first: an earlier change still on its
        // way could otherwise land after the check saw the value it waits for.
        computer_.Driver().Flush(module_->GetModuleId(), true);
        const bool wanted = host_.GetOutput(signal);
        WaitUntilTrue([&] { return ((tarvik_.Emulator().GetSnapshot().outputs & mask) != 0) == wanted; },
                      std::chrono::milliseconds(2000));
        return (tarvik_.Emulator().GetSnapshot().outputs & mask) != 0;
    }
    // Checks that each output reads the value on the module.
    void ExpectModuleOutputs(const std::map<int, bool>& outputs, const std::string& what)
    {
        for (const auto& [signal, on] : outputs) EXPECT_EQ(ModuleOutput(signal), on) << what << ": output " << signal;
    }
    void Poll(int times = 1)
    {
        for (int i = 0; i < times; ++i) host_.DoPollIo(true);
    }

    ModuleOnWire tarvik_;
    SafetyPlc safety_;
    SafetyTestHost host_;
    MotionEnable enable_{safety_, host_};
    IoModuleBase* module_ = nullptr;

private:
    AxisAssignment savedAxes_;
};
