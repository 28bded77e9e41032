// The module's outputs after a stop, read back from the emulated Tarvik: whatever stopped
// the machine (the emergency stop, a limit switch or an alarm input) during a program run
// (also one held by the feed override at 0 %), a dwell, a jog or a wheel jog, the module's
// output word and PWM end as the program shows them, and a stopped run's executing view
// (which the window shows) as the module has them, while the e-stop is still pressed or
// the limit switch or alarm still active, and after the release. A held run stands.

#include "RealMachineLinkFixture.h"

#include "driver/src/LinkEncodings.h"
#include "io/IoMapping.h"

#include <sstream>

namespace {

enum class Activity { Run, HeldRun, Dwell, Jog, WheelJog };
enum class Stop { EStop, Limit, Alarm };

struct StopCase {
    const char* name;
    Activity activity;
    Stop stop;
    // An inverted PWM output: the module's full duty is off, 0 % full power.
    bool invertedPwm = false;
};

// The X limit- switch (input 20) on pin 13, the module's input bit 3.
constexpr int LimitMinusX = 20;
constexpr int LimitPin = 13;
constexpr int LimitBit = 3;
// Alarm input 1 on pin 12, the module's input bit 2.
constexpr int AlarmPin = 12;
constexpr int AlarmBit = 2;

} // namespace

class RealMachineStopOutputsTest : public RealMachineLinkTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // In real time: the module's stops and the machine's polls in their true proportion.
    RealMachineStopOutputsTest() { timeScale = 1.0; }

    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        ASSERT_TRUE(TheIoMapping.AssignInputPin(LimitMinusX, LimitPin, false, ""));
        ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::Alarm1In, AlarmPin, false, ""));
        TheGeneralConfig.MinS = 0.0;
        TheGeneralConfig.MaxS = 1000.0;
        TheGeneralConfig.MinPwmDuty = 10.0;
        TheGeneralConfig.MaxPwmDuty = 100.0;
        TheGeneralConfig.HandwheelType = RealMachine::UsbHandwheel;
        TheMachineConfig.WheelAccFactor = 100.0;
        TheMachineConfig.WheelFilterTime = 0;
    }
    void TearDown() override
    {
        RealMachineLinkTest::TearDown();
        TheGeneralConfig.InvertPwm = false;
    }

    void Press(Stop stop)
    {
        if (stop == Stop::EStop) Emulator().SetInput(EStopBit, false);
        else Emulator().SetInput(stop == Stop::Limit ? LimitBit : AlarmBit, true);
    }
    void Release(Stop stop)
    {
        if (stop == Stop::EStop) Emulator().SetInput(EStopBit, true);
        else Emulator().SetInput(stop == Stop::Limit ? LimitBit : AlarmBit, false);
    }

    // Empty when the module's spindle, mist and charge pump bits and its PWM duty are what
    // the program shows; otherwise what differs.
    std::string Mismatch()
    {
        const auto snapshot = Emulator().GetSnapshot();
        std::ostringstream out;
        using namespace SafetySignal;
        for (const int signal : {SpindleForwardOut, MistCoolantOut, ChargePumpOut}) {
            const bool atModule = ((snapshot.outputs >> OutputBit(signal)) & 1u) != 0;
            if (atModule != machine->GetOutput(signal))
                out << "output " << signal << ": module " << atModule << ", program " << !atModule << "; ";
        }
        const bool pwmOn = machine->GetOutput(RealMachine::PwmOut);
        if (pwmOn != (snapshot.pwmDuty != OffDuty()))
            out << "PWM: module duty " << snapshot.pwmDuty << ", program " << (pwmOn ? "on" : "off");
        return out.str();
    }
    std::uint16_t OffDuty() const { return GetParam().invertedPwm ? EncodePwmDutyWord(100.0) : 0; }
    // The module matches the program within ten of the window's polls (each on a status
    // the module sent after the poll before), and still does twenty polls later.
    void ExpectModuleMatches(const char* when)
    {
        SCOPED_TRACE(when);
        std::string last = "not polled";
        for (int poll = 0; poll < 10 && !last.empty(); ++poll) {
            PollFresh();
            last = Mismatch();
        }
        EXPECT_EQ(last, "");
        for (int poll = 0; poll < 20; ++poll) PollFresh();
        EXPECT_EQ(Mismatch(), "");
    }
};

TEST_P(RealMachineStopOutputsTest, TheModulesOutputsEndAsTheProgramShowsThem)
{
    const StopCase& c = GetParam();
    MessageLines messages;
    TheGeneralConfig.InvertPwm = c.invertedPwm;
    ASSERT_TRUE(machine->InitInOut());
    std::uint32_t count = 1000;
    switch (c.activity) {
    case Activity::Run:
    case Activity::HeldRun:
        // As the shipped M3 and M7 switch them.
        machine->RunText("%\nS500 M3\n#O3=1\n#O7=1\nG1 X200 F600\nM30\n");
        break;
    case Activity::Dwell:
        // The stop comes while the program dwells at X 3: the module stands at velocity 0.
        machine->RunText("%\nS500 M3\n#O3=1\n#O7=1\nG1 X3 F600\nG4 P30\nG1 X200\nM30\n");
        ASSERT_TRUE(WaitUntil([&] {
            const auto snapshot = Emulator().GetSnapshot();
            return machine->GetCurrentPosition()[AxisX] > 2.99 && snapshot.positionsBuffered == 0 &&
                   (snapshot.flags & 1) == 0;
        }));
        break;
    case Activity::Jog:
    case Activity::WheelJog:
        machine->SetOutput(SafetySignal::SpindleForwardOut, true);
        machine->SetOutput(SafetySignal::MistCoolantOut, true);
        machine->SetAnalogOutput(RealMachine::PwmOut, 55.0);
        if (c.activity == Activity::Jog) {
            machine->JogAxis(AxisX, true, 200.0, 10.0, false);
            break;
        }
        machine->SetHandWheelPos(count, 0, 0);
        machine->HandWheelJog(true, AxisX, 1.0, 5.0, true);
        ASSERT_TRUE(WaitUntil([&] { return WheelRecords() > 0; })) << "the wheel jog's loop did not start";
        for (std::uint32_t k = 1; k <= 200; ++k) machine->SetHandWheelPos(++count, 100000 * k, 100000 * k);
        break;
    }
    ASSERT_TRUE(WaitUntil([&] { return machine->GetCurrentPosition()[AxisX] > 2.0; }))
        << "X " << machine->GetCurrentPosition()[AxisX];
    if (c.activity == Activity::HeldRun) {
        machine->SetFeedOverride(0.0);
        ASSERT_TRUE(WaitUntil([&] {
            const auto snapshot = Emulator().GetSnapshot();
            return (snapshot.flags & RealMachine::StatusMoving) == 0 && snapshot.positionsBuffered > 0;
        })) << "the hold holds";
    }
    const auto running = Emulator().GetSnapshot();
    ASSERT_NE(running.outputs & (1u << OutputBit(SafetySignal::SpindleForwardOut)), 0u);
    ASSERT_NE(running.pwmDuty, OffDuty());
    const bool program = c.activity == Activity::Run || c.activity == Activity::HeldRun || c.activity == Activity::Dwell;
    if (program) {
        ASSERT_TRUE(RealState->TestFlag(SpindleCwFlag));
    }

    Press(c.stop);
    ASSERT_TRUE(WaitManualIdle(10000)) << "the machine did not stop";
    EXPECT_FALSE(machine->GetOutput(SafetySignal::SpindleForwardOut));
    EXPECT_FALSE(machine->GetOutput(RealMachine::PwmOut));
    if (program) {
        // The window shows the spindle as the module has it, and gives back a hold: the
        // run ended by a stop.
        EXPECT_FALSE(RealState->TestFlag(SpindleCwFlag));
        EXPECT_FALSE(RealState->TestFlag(CoolantM7Flag));
        EXPECT_EQ(machine->GetSpindleSpeed(), 0.0);
        EXPECT_TRUE(machine->GetFlags() & BackEnd::stateBreak);
        EXPECT_FALSE(machine->GetFlags() & BackEnd::stateComplete);
    }
    if (c.activity == Activity::HeldRun) {
        // Given back after the run ended, the override moves nothing.
        machine->SetFeedOverride(100.0);
        for (int poll = 0; poll < 20; ++poll) PollFresh();
        EXPECT_EQ(Emulator().GetSnapshot().counters[0], running.counters[0]) << "the held run stands";
        EXPECT_EQ(Emulator().GetSnapshot().positionsBuffered, 0);
    }
    ExpectModuleMatches(c.stop == Stop::EStop ? "while the e-stop is pressed" : "while the switch is active");

    Release(c.stop);
    ASSERT_TRUE(WaitUntil([&] {
        PollFresh();
        return machine->GetEStopState() == 0 && machine->safety.GetState() == SafetyPlc::StateIdle;
    }));
    ExpectModuleMatches("after the release");
}

INSTANTIATE_TEST_SUITE_P(, RealMachineStopOutputsTest,
                         ::testing::Values(StopCase{"RunEStop", Activity::Run, Stop::EStop},
                                           StopCase{"RunLimit", Activity::Run, Stop::Limit},
                                           StopCase{"RunAlarm", Activity::Run, Stop::Alarm},
                                           StopCase{"HeldRunEStop", Activity::HeldRun, Stop::EStop},
                                           StopCase{"HeldRunLimit", Activity::HeldRun, Stop::Limit},
                                           StopCase{"HeldRunAlarm", Activity::HeldRun, Stop::Alarm},
                                           StopCase{"RunEStopInvertedPwm", Activity::Run, Stop::EStop, true},
                                           StopCase{"DwellLimitInvertedPwm", Activity::Dwell, Stop::Limit, true},
                                           StopCase{"DwellEStop", Activity::Dwell, Stop::EStop},
                                           StopCase{"DwellLimit", Activity::Dwell, Stop::Limit},
                                           StopCase{"JogEStop", Activity::Jog, Stop::EStop},
                                           StopCase{"JogLimit", Activity::Jog, Stop::Limit},
                                           StopCase{"WheelJogEStop", Activity::WheelJog, Stop::EStop},
                                           StopCase{"WheelJogLimit", Activity::WheelJog, Stop::Limit}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });
