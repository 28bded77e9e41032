// The real machine's signals and spindle PWM on its module link, end to end against an
// emulated Tarvik: outputs in step with the stream, unchanged and forced writes, inputs
// from every kind of source, the torch-height limits, the PWM duty of S and M3/M4/M5 and
// the engraver bias.

#include "RealMachineLinkFixture.h"

#include "core/ErrorText.h"
#include "driver/src/LinkEncodings.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"

#include <algorithm>

namespace {

// One cycle's step at the planned speed of F600 (1.5 x 10 units/s), in counts: a move that
// a command releases ends its stream on its last whole step, up to this short of its end.
constexpr std::int32_t StepsPerCycle = 30;

} // namespace

// Keeps every record the module executes, in order.
class RealMachineIoTest : public RealMachineLinkTest {
protected:
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        Emulator().SetRecordObserver([this](const DecodedCommand& record) {
            std::lock_guard lock(recordLock_);
            records_.push_back(record);
            records_.back().bytes = nullptr;
        });
    }

    // Waits until the module has executed everything sent so far.
    static void FlushModule() { TheDriver.load()->Flush(TheIoMapping.GetPrimaryModule()->GetModuleId(), true); }

    std::vector<DecodedCommand> Records(LinkCmd code)
    {
        std::lock_guard lock(recordLock_);
        std::vector<DecodedCommand> found;
        for (const DecodedCommand& r : records_)
            if (r.code == code) found.push_back(r);
        return found;
    }
    std::vector<DecodedCommand> AllRecords()
    {
        std::lock_guard lock(recordLock_);
        return records_;
    }
    void ForgetRecords()
    {
        std::lock_guard lock(recordLock_);
        records_.clear();
    }

    // The position record that came last before record `index`.
    static const DecodedCommand* PositionBefore(const std::vector<DecodedCommand>& all, std::size_t index)
    {
        for (std::size_t i = index; i-- > 0;)
            if (all[i].code == LinkCmd::Positions) return &all[i];
        return nullptr;
    }

private:
    std::mutex recordLock_;
    std::vector<DecodedCommand> records_;
};

// An output word between two moves goes out behind the first move's last position, at the
// next reference number: the module switches it where that move ends, not before.
TEST_F(RealMachineIoTest, AnOutputSwitchesWhereTheMotionBeforeItEnds)
{
    ASSERT_TRUE(machine->InitInOut());
    const int bit = OutputBit(SafetySignal::SpindleForwardOut);
    ASSERT_GE(bit, 0);
    ForgetRecords();
    const std::int32_t end1 = RoundToInt(10 * CountsPerUnit);

    std::vector<std::pair<std::int32_t, bool>> samples;
    machine->RunText("%\nG1 X10 F600\n#O3=1\nG1 X20\nM30\n");
    while (machine->IsBusy()) {
        const auto snapshot = Emulator().GetSnapshot();
        samples.emplace_back(snapshot.counters[0], ((snapshot.outputs >> bit) & 1u) != 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(runner.lastError, 0);
    for (const auto& [counter, on] : samples) {
        if (!on) continue;
        ASSERT_GE(counter, end1 - StepsPerCycle) << "the output came on before X10 was reached";
    }

    const std::vector<DecodedCommand> all = AllRecords();
    const auto output = std::find_if(all.begin(), all.end(), [&](const DecodedCommand& r) {
        return r.code == LinkCmd::SetOutput && r.output == bit && r.state == 1;
    });
    ASSERT_NE(output, all.end());
    const DecodedCommand* before = PositionBefore(all, static_cast<std::size_t>(output - all.begin()));
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(static_cast<std::uint16_t>(before->values[0]), end1, StepsPerCycle)
        << "behind the last position of the first move";
    EXPECT_EQ(output->refNum, static_cast<std::uint16_t>(before->refNum + 1)) << "at the stream's next reference";
    const auto lastX = static_cast<std::uint16_t>(before->values[0]);
    const bool laterBeyond = std::all_of(output + 1, all.end(), [&](const DecodedCommand& r) {
        return r.code != LinkCmd::Positions || static_cast<std::uint16_t>(r.values[0]) > lastX;
    });
    EXPECT_TRUE(laterBeyond) << "the second move's positions follow it";
}

// Unchanged: sent once. Forced: sent at once (unbuffered) every time, and the next normal
// write goes out again.
TEST_F(RealMachineIoTest, AnUnchangedOutputIsSentOnceAForcedWriteAlways)
{
    ASSERT_TRUE(machine->InitInOut());
    const int bit = OutputBit(SafetySignal::MistCoolantOut);
    ForgetRecords();
    runner.body = [&](LinkedRealMachine& m) {
        m.InternalSetOutput(SafetySignal::MistCoolantOut, true, false);
        m.InternalSetOutput(SafetySignal::MistCoolantOut, true, false);
        m.InternalSetOutput(SafetySignal::MistCoolantOut, true, true);
        m.InternalSetOutput(SafetySignal::MistCoolantOut, true, false);
        m.InternalSetOutput(SafetySignal::MistCoolantOut, true, false);
        FlushModule();
    };
    ASSERT_TRUE(RunToEnd(""));
    const auto count = [&](LinkCmd code) {
        const auto found = Records(code);
        return std::count_if(found.begin(), found.end(), [&](const DecodedCommand& r) { return r.output == bit; });
    };
    EXPECT_EQ(count(LinkCmd::SetOutput), 2) << "the first, and the one after the forced write";
    EXPECT_EQ(count(LinkCmd::UBufOutput), 1);
    EXPECT_TRUE(machine->GetOutput(SafetySignal::MistCoolantOut));
    EXPECT_FALSE(TheIoMapping.GetOutput(SafetySignal::MistCoolantOut)->resend.load());
    // The last write is buffered: the module switches it at its next cycle.
    EXPECT_TRUE(WaitUntil([&] { return (Emulator().GetSnapshot().outputs & (1u << bit)) != 0u; }));
}

// Inputs from each kind of source, and a ranged Modbus input scaled to its values.
TEST_F(RealMachineIoTest, InputsReadTheirSourceWithTheirInvertFlag)
{
    constexpr int Signal = 57; // arc OK
    constexpr int Device = 3;
    constexpr int Register = 7;
    ModbusRegister* reg = TheModbus.AddRegister(Device, "dev", Register, "reg", 100, false, false);
    ASSERT_NE(reg, nullptr);
    TheIoMapping.SetRegisterLookup(&TheModbus);
    const IoPin ranged(IoPin::ModbusRegister, 0, Device, Register, 0);
    ASSERT_TRUE(TheIoMapping.AssignInputRegister(Signal, ranged, 0.0, 10.0, 0, 4095, ""));
    InputSignal* input = TheIoMapping.GetInput(Signal);
    ASSERT_NE(input, nullptr);
    reg->value = 2048;
    EXPECT_NEAR(machine->GetAnalogInput(Signal), 5.0012, 1e-4);
    EXPECT_EQ(machine->GetAnalogInput(Signal + 1), 0.0) << "not ranged";
    input->hasRange = false;
    EXPECT_EQ(machine->GetAnalogInput(Signal), 0.0);
    TheGeneralConfig.MachineType = 5;
    TheGeneralConfig.ThcUseLimits = true;
    TheGeneralConfig.ThcMaxVolt = 200.0;

    struct Row {
        const char* what;
        IoPin pin;
        bool invert;
        std::int32_t value;
        double minVolt;
        bool expected;
    };
    const IoPin modbusBit(IoPin::ModbusRegister, 0, Device, Register, 1);
    const IoPin orphanPin(IoPin::ModulePin, 900);
    const std::vector<Row> rows = {
        {"no pin, inverted", IoPin(), true, 0, 0.0, true},
        {"no pin", IoPin(), false, 0, 0.0, false},
        {"register bit set", modbusBit, false, 2, 0.0, true},
        {"register bit set, inverted", modbusBit, true, 2, 0.0, false},
        {"register bit clear", modbusBit, false, 0x7FD, 0.0, false},
        {"arc OK by voltage, 0 V within 0..200", orphanPin, true, 0, 0.0, true},
        {"arc OK by voltage, 0 V below 10..200", orphanPin, true, 0, 10.0, false},
    };
    for (const Row& row : rows) {
        input->pin = row.pin;
        input->module = nullptr;
        input->invert = row.invert;
        reg->value = row.value;
        TheGeneralConfig.ThcMinVolt = row.minVolt;
        EXPECT_EQ(machine->GetInput(Signal), row.expected) << row.what;
    }

    TheIoMapping.UnassignInput(Signal);
    TheIoMapping.SetRegisterLookup(nullptr);
    TheModbus.RemoveAll();
}

// The torch-height control's Z limits go to the module in steps; a motor running inverted
// (negative scale) turns them round, so they are swapped.
TEST_F(RealMachineIoTest, TorchHeightLimitsSwapForAnInvertedMotor)
{
    TheGeneralConfig.ThcDivider = 1.0;
    TheGeneralConfig.ThcGain = 1.0;
    ASSERT_TRUE(machine->InitInOut());
    ForgetRecords();
    const int zm = TheAxisAssignment.GetSlaveMotor(2);
    ASSERT_GE(zm, 0);
    runner.body = [&](LinkedRealMachine& m) {
        PlannerState& s = m.Planner().State();
        const double counts = s.countsPerUnit[static_cast<std::size_t>(zm)];
        s.thcMinZ = -5.0;
        s.thcMaxZ = 0.0;
        s.countsPerUnit[static_cast<std::size_t>(zm)] = -1000.0;
        m.SwitchThc();
        s.countsPerUnit[static_cast<std::size_t>(zm)] = counts;
        FlushModule();
    };
    ASSERT_TRUE(RunToEnd(""));
    const auto thc = Records(LinkCmd::Thc);
    ASSERT_EQ(thc.size(), 1u);
    EXPECT_EQ(thc[0].thc.lower, 0);
    EXPECT_EQ(thc[0].thc.upper, 5000);
    EXPECT_EQ(thc[0].thc.axis, zm);
    EXPECT_EQ(thc[0].thc.mode, ThcModeOff) << "no torch burns";
}

// The S range maps to the duty range; M3 and M4 both drive the PWM (its sign is the
// direction outputs' business), M5 and S below 0.1 switch it off; the tool's limit clamps
// S and takes the override back to 100 %. The duty goes out behind the motion before it.
TEST_F(RealMachineIoTest, SpindleSpeedBecomesThePwmDuty)
{
    TheGeneralConfig.MinS = 1000.0;
    TheGeneralConfig.MaxS = 24000.0;
    TheGeneralConfig.MinPwmDuty = 10.0;
    TheGeneralConfig.MaxPwmDuty = 100.0;
    ASSERT_TRUE(machine->InitInOut());
    ForgetRecords();
    const auto duty = [](double s) { return (s - 1000.0) * 90.0 / 23000.0 + 10.0; };
    EXPECT_NEAR(duty(12000), 53.04, 0.005);

    double nomS = 0.0;
    double overrideAfterLimit = 0.0;
    runner.body = [&](LinkedRealMachine& m) {
        const auto word = [&](char code, int number, double value = 0.0) {
            CommandWord w(code, number);
            w.argument = value;
            m.AddCmd(w);
        };
        m.AddLine(Axes({5}), 10.0, false, nullptr, false);
        word('S', -1, 12000); // spindle not on yet: 0
        word('M', 3);         // 53.04 %
        word('S', -1, 30000); // 100 %
        word('M', 4);         // still 100 %
        word('S', -1, 6000);  // that of 6000
        word('S', -1, 0.05);  // off
        m.SetMaxRpm(18000);
        word('S', -1, 6000);
        m.Planner().Velocity().ChangeSpindleOvr(120.0);
        word('S', -1, 24000); // clamped to 18000, override reset
        nomS = m.Planner().State().nomS;
        overrideAfterLimit = m.Planner().State().spindleOvrEff;
        word('M', 5);         // off
        m.SetMaxRpm(0);
        FlushModule();
    };
    ASSERT_TRUE(RunToEnd(""));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_EQ(nomS, 18000.0);
    EXPECT_EQ(overrideAfterLimit, 100.0);

    const std::vector<double> expected = {0.0,       duty(12000), 100.0,       100.0, duty(6000),
                                          0.0,       duty(6000),  duty(18000), 0.0};
    const auto pwm = Records(LinkCmd::Pwm);
    ASSERT_EQ(pwm.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(pwm[i].word[0], EncodePwmDutyWord(expected[i])) << "PWM record " << i;

    // M3's duty goes out behind the move to X5, at the reference number after the one
    // that the S word's duty took.
    const std::vector<DecodedCommand> all = AllRecords();
    std::size_t seen = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].code != LinkCmd::Pwm || ++seen != 2) continue;
        const DecodedCommand* before = PositionBefore(all, i);
        ASSERT_NE(before, nullptr);
        EXPECT_NEAR(static_cast<std::uint16_t>(before->values[0]), 5 * CountsPerUnit, StepsPerCycle);
        EXPECT_EQ(all[i].refNum, static_cast<std::uint16_t>(before->refNum + 2));
    }
}

// With InvertPwm the module gets 100 % less the duty; the output counts as on while the
// duty asked for is above 0.
TEST_F(RealMachineIoTest, AnInvertedPwmSendsTheComplement)
{
    TheGeneralConfig.InvertPwm = true;
    ASSERT_TRUE(machine->InitInOut());
    ForgetRecords();
    machine->SetAnalogOutput(5, 30.0);
    EXPECT_TRUE(machine->GetOutput(5));
    machine->SetAnalogOutput(5, 0.0);
    EXPECT_FALSE(machine->GetOutput(5));
    FlushModule();
    const auto pwm = Records(LinkCmd::Pwm);
    ASSERT_EQ(pwm.size(), 2u);
    EXPECT_EQ(pwm[0].word[0], EncodePwmDutyWord(70.0));
    EXPECT_EQ(pwm[1].word[0], EncodePwmDutyWord(100.0));
    TheGeneralConfig.InvertPwm = false;
}

// The engraver bias: LaserBias percent of the share (at most 1) in 1/65535; a negative
// share is no bias, all bits set.
TEST_F(RealMachineIoTest, TheEngraverBiasWord)
{
    TheGeneralConfig.LaserBias = 20.0;
    ASSERT_TRUE(machine->InitInOut());
    machine->UpdatePwm(2.0);
    FlushModule();
    EXPECT_EQ(Emulator().ParameterWord(0), 13107u);
    machine->UpdatePwm(-1.0);
    FlushModule();
    EXPECT_EQ(Emulator().ParameterWord(0), 0xFFFFFFFFu);
}

// An output with a pin on the primary module and one on an I/O extension: the primary pin
// goes with the stream; before the extension's pin the machine comes to a standstill.
TEST_F(RealMachineIoTest, AnOutputOnASecondModuleWaitsForStandstill)
{
    EmulatorConfig config;
    config.kind = EmulatedKind::Pexlo;
    config.mac = ModuleMacB;
    ModuleEmulator& extension = AddModule(config);
    ListModules(TheIoMapping, {ModuleMacB});
    ASSERT_EQ(TheIoMapping.CheckModulesOpen(), KindTarvik);
    // Opening a new module cleared the assignments: the e-stop and the output again.
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::EStopIn, EStopPin, true, ""));
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::SpindleForwardOut, SpindlePin, ""));
    const IoModule* second = TheIoMapping.NextModule(TheIoMapping.GetPrimaryModule());
    ASSERT_NE(second, nullptr);
    const auto* pins = dynamic_cast<const IoModuleBase*>(second);
    ASSERT_NE(pins, nullptr);
    const int local = pins->NextFreeOutput(-1);
    ASSERT_GE(local, 0);
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::SpindleForwardOut, pins->GetFirstPin() + local, ""));
    const int extensionBit = pins->GetOutputBit(local);
    TheIoMapping.CloseModules();
    ASSERT_TRUE(machine->InitInOut());
    const int primaryBit = OutputBit(SafetySignal::SpindleForwardOut);
    const std::int32_t end = RoundToInt(10 * CountsPerUnit);

    std::mutex lock;
    std::vector<std::pair<std::int32_t, int>> atExtension; // primary counter and buffer then
    // The observer sees the test's locals: it goes before they do.
    struct ObserverReset {
        ModuleEmulator& module;
        ~ObserverReset() { module.SetRecordObserver(nullptr); }
    } reset{extension};
    extension.SetRecordObserver([&](const DecodedCommand& record) {
        if (record.code != LinkCmd::SetOutput || record.output != extensionBit) return;
        const auto snapshot = Emulator().GetSnapshot();
        std::lock_guard guard(lock);
        atExtension.emplace_back(snapshot.counters[0], snapshot.positionsBuffered);
    });
    ForgetRecords();
    runner.body = [&](LinkedRealMachine& m) {
        m.AddLine(Axes({10}), 10.0, false, nullptr, false);
        CommandWord output('O', SafetySignal::SpindleForwardOut);
        output.subCode = 1;
        m.AddCmd(output);
        FlushModule();
    };
    ASSERT_TRUE(RunToEnd(""));
    EXPECT_EQ(runner.lastError, 0);
    TheDriver.load()->Flush(pins->GetModuleId(), true);

    const auto primary = Records(LinkCmd::SetOutput);
    const auto onPrimary = [&](const DecodedCommand& r) { return r.output == primaryBit; };
    ASSERT_EQ(std::count_if(primary.begin(), primary.end(), onPrimary), 1);
    std::lock_guard guard(lock);
    ASSERT_EQ(atExtension.size(), 1u);
    // The primary pin's write took the path velocity to 0, so the wait sends no end point
    // after it: the machine stands on the move's last whole step.
    EXPECT_NEAR(atExtension[0].first, end, StepsPerCycle) << "the primary module stood at the end of the move";
    EXPECT_EQ(atExtension[0].second, 0);
    EXPECT_TRUE(machine->GetOutput(SafetySignal::SpindleForwardOut));
}

// A Modbus register pin: while the schedule does not run the output is not written and
// stays marked for resending; the next command then schedules the register's new value.
TEST_F(RealMachineIoTest, AModbusOutputWaitsForTheSchedule)
{
    constexpr int Signal = SafetySignal::MistCoolantOut;
    ModbusRegister* reg = TheModbus.AddRegister(3, "dev", 9, "out", 0, true, false);
    ASSERT_NE(reg, nullptr);
    OutputSignal* output = TheIoMapping.GetOutput(Signal);
    output->pins[0] = IoPin(IoPin::ModbusRegister, 0, 3, 9, 2);
    output->modules[0] = nullptr;
    reg->value = 1;

    machine->SetOutput(Signal, true);
    EXPECT_TRUE(machine->GetOutput(Signal));
    EXPECT_TRUE(output->resend.load()) << "not written: tried again at the next command";
    EXPECT_EQ(reg->GetValue(), 1);

    machine->SetModbusOn(true);
    machine->SetOutput(Signal, true);
    EXPECT_EQ(reg->GetValue(), 5) << "bit 2 set beside bit 0";
    EXPECT_FALSE(output->resend.load());
    machine->SetOutput(Signal, false);
    EXPECT_EQ(reg->GetValue(), 1);
    machine->SetModbusOn(false);

    output->pins[0] = IoPin();
    TheModbus.RemoveAll();
}

// The operator gives up on a bad link: it is closed as after a failed driver call, with one
// message, and no longer reported as lost.
TEST_F(RealMachineIoTest, ForceCloseTakesTheLinkDown)
{
    MessageLines messages;
    ASSERT_TRUE(machine->InitInOut());
    EXPECT_FALSE(machine->IsConnectionLost());
    machine->ForceClose();
    EXPECT_FALSE(machine->safety.IsOperative());
    EXPECT_FALSE(machine->IsConnectionLost());
    EXPECT_TRUE(machine->DriverFailed());
    EXPECT_TRUE(WaitUntil([&] { return !Emulator().GetSnapshot().linked; }));
    const auto lines = messages.WaitLines(1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetErrorText(Error_t(NetworkError))), 1);
}
