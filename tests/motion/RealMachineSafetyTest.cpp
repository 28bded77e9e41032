// The real machine's safety around manual motion, end to end against an emulated Tarvik:
// after a jog, however it ended and whether the door was open, the idle polls lower the
// current and later switch the drives off with the brake engaged the brake delay before
// the enable drops (times on the machine's clock); a handwheel jog keeps every other
// activity out while it runs.

#include "RealMachineLinkFixture.h"

#include "core/ErrorText.h"
#include "io/IoMapping.h"

#include <cmath>
#include <functional>
#include <thread>
#include <optional>

using namespace SafetySignal;

// Notes every output the machine writes with its clock at that moment.
class ClockedOutputsMachine : public LinkedRealMachine {
public:
    struct Write {
        std::int64_t ms;
        int signal;
        bool on;
    };
    using LinkedRealMachine::LinkedRealMachine;

    void InternalSetOutput(int signal, bool on, bool force) override
    {
        {
            std::lock_guard lock(lock_);
            writes_.push_back({ClockMs(), signal, on});
        }
        LinkedRealMachine::InternalSetOutput(signal, on, force);
    }
    void Forget()
    {
        std::lock_guard lock(lock_);
        writes_.clear();
    }
    // The first write of the signal with `on` since Forget.
    std::optional<Write> First(int signal, bool on)
    {
        std::lock_guard lock(lock_);
        for (const Write& w : writes_)
            if (w.signal == signal && w.on == on) return w;
        return std::nullopt;
    }

private:
    std::mutex lock_;
    std::vector<Write> writes_;
};

class RealMachineSafetyTest : public RealMachineLinkTest {
protected:
    static constexpr int EnablePin = 1;
    static constexpr int BrakePin = 21;
    static constexpr int DoorBit = 2;
    static constexpr int ReadyBit = 3;
    static constexpr double BrakeDelaySeconds = 0.5;
    // The idle polls after which the drives are off (the end-of-motion timer's 60 and a
    // margin).
    static constexpr int SwitchOffPolls = 70;

    // One output command the module received.
    struct Switch {
        int bit;
        bool on;
    };

    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        machine.reset();
        machine = std::make_unique<ClockedOutputsMachine>(&runner, timeScale);
        ASSERT_TRUE(machine->Start());
        ASSERT_TRUE(TheIoMapping.AssignOutputPin(ServoEnableOut, EnablePin, ""));
        ASSERT_TRUE(TheIoMapping.AssignOutputPin(HoldingBrakeOut, BrakePin, ""));
        // The five drives report ready on one input, so the brake is released while they
        // are enabled.
        for (int motor = 0; motor < 5; ++motor)
            ASSERT_TRUE(TheIoMapping.AssignInputPin(ServoReadyIn + motor, FirstInputPin + ReadyBit, false, ""));
        Emulator().SetInput(ReadyBit, true);
        ASSERT_TRUE(TheIoMapping.AssignInputPin(DoorOpen1In, FirstInputPin + DoorBit, false, ""));
        TheGeneralConfig.BrakeDelay = BrakeDelaySeconds;
        SetRecordWatcher([this](const DecodedCommand& record) {
            if (record.code != LinkCmd::SetOutput && record.code != LinkCmd::UBufOutput) return;
            std::lock_guard lock(switchLock_);
            switches_.push_back({record.output, record.state != 0});
        });
    }

    ClockedOutputsMachine& Machine() { return static_cast<ClockedOutputsMachine&>(*machine); }
    void ForgetSwitches()
    {
        Machine().Forget();
        std::lock_guard lock(switchLock_);
        switches_.clear();
    }
    void TearDown() override
    {
        // The machine's shut-down switches outputs while it is being destroyed.
        SetRecordWatcher(nullptr);
        RealMachineLinkTest::TearDown();
    }

    // Where the first command that switched the signal to `on` since ForgetSwitches stands
    // among the commands the module received; -1 when it did not come.
    int ReceivedAt(int signal, bool on)
    {
        const int bit = OutputBit(signal);
        std::lock_guard lock(switchLock_);
        for (std::size_t i = 0; i < switches_.size(); ++i)
            if (switches_[i].bit == bit && switches_[i].on == on) return static_cast<int>(i);
        return -1;
    }

private:
    std::mutex switchLock_;
    std::vector<Switch> switches_;
};

// However the last jog ended, the drives are switched off at the 60th idle poll with the
// brake engaged first and the enable dropped the brake delay later: after a jog that ran to
// its end, after one the operator stopped (the stop's break flag stays set until the next
// activity) and after one with the door open in door mode 3 (the current reduction at the
// 5th poll already turned "limited" into "standstill", the door state the switch-off keeps).
TEST_F(RealMachineSafetyTest, TheDrivesGoOffTheBrakeDelayAfterTheBrakeWhateverEndedTheJog)
{
    struct Row {
        const char* what;
        bool stopped;
        bool doorOpen;
        std::uint32_t doorAfter;
    };
    const Row rows[] = {
        {"jog ran to its end", false, false, SafetyPlc::DoorLocked},
        {"jog stopped by the operator", true, false, SafetyPlc::DoorLocked},
        {"jog with the door open in door mode 3", false, true, SafetyPlc::DoorStandstill},
    };
    TheGeneralConfig.SafetyDoorMode = 3;
    TheGeneralConfig.ReducedSpeed = 600.0;
    ASSERT_TRUE(machine->InitInOut());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Emulator().SetInput(DoorBit, row.doorOpen);
        PollFresh();
        if (row.stopped) {
            const double start = machine->GetCurrentPosition()[AxisX];
            machine->JogAxis(AxisX, true, 0.0, 10.0, false);
            ASSERT_TRUE(WaitUntil([&] { return machine->GetCurrentPosition()[AxisX] > start + 0.3; }));
            machine->StopJog();
        } else {
            machine->JogAxis(AxisX, true, 0.5, 10.0, false);
        }
        ASSERT_TRUE(WaitManualIdle());
        EXPECT_EQ(machine->safety.GetDoorState(), row.doorOpen ? SafetyPlc::DoorLimited : SafetyPlc::DoorActive);
        EXPECT_TRUE(machine->GetOutput(ServoEnableOut));
        EXPECT_TRUE(machine->GetOutput(HoldingBrakeOut)) << "released while the drives move";
        ForgetSwitches();

        for (int poll = 0; poll < SwitchOffPolls; ++poll) PollFresh();
        const auto brake = Machine().First(HoldingBrakeOut, false);
        const auto enable = Machine().First(ServoEnableOut, false);
        ASSERT_TRUE(brake.has_value()) << "the brake was not engaged";
        ASSERT_TRUE(enable.has_value()) << "the drives were not switched off";
        EXPECT_GE(enable->ms - brake->ms, BrakeDelaySeconds * 1000.0)
            << "the enable dropped " << enable->ms - brake->ms << " ms after the brake";
        // The module took both, in that order.
        const int brakeAt = ReceivedAt(HoldingBrakeOut, false);
        ASSERT_GE(brakeAt, 0);
        EXPECT_GT(ReceivedAt(ServoEnableOut, false), brakeAt);
        EXPECT_EQ(machine->safety.GetDoorState(), row.doorAfter);
        EXPECT_FALSE(machine->GetOutput(ServoEnableOut));
        EXPECT_FALSE(machine->GetOutput(HoldingBrakeOut));
    }
}

// A handwheel jog is an activity like a jog: while the wheel moves the machine (busy),
// a jog, a two-axis jog, a direct move, homing and a text run, whatever sends them (the
// window, the hotkeys, the pendant keys, the command lines), are refused: nothing of
// them reaches the module, and the wheel jog goes on until it is stopped. Afterwards a
// jog runs again.
TEST_F(RealMachineSafetyTest, AWheelJogRefusesEveryOtherActivityWhileItRuns)
{
    TheGeneralConfig.HandwheelType = RealMachine::UsbHandwheel;
    TheMachineConfig.WheelAccFactor = 100.0;
    ASSERT_TRUE(machine->InitInOut());
    machine->SetHandWheelPos(1000, 0, 0);
    machine->HandWheelJog(true, AxisX, 0.1, 5.0, true);
    ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().handwheelActive; }));
    EXPECT_TRUE(machine->IsHandWheelJogActive());
    EXPECT_TRUE(machine->IsBusy());

    AxisVector target;
    target[AxisY] = 2.0;
    struct Row {
        const char* what;
        std::function<void()> send;
    };
    const Row rows[] = {
        {"jog", [&] { machine->JogAxis(AxisY, true, 2.0, 10.0, false); }},
        {"two-axis jog", [&] { machine->JogTwoAxes(AxisY, true, AxisZ, true, 2.0, 10.0, false); }},
        {"direct move", [&] { machine->DirectMove(target, 0.0, 10.0, true); }},
        {"homing", [&] { machine->HomeAxes(-1); }},
        {"text run", [&] { machine->RunText("%\nG1 Y2 F600\nM30\n"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearRecords();
        row.send();
        // A command behind it: the refused one is done with when this one is replied.
        machine->SetFeedOverride(100.0);
        EXPECT_FALSE(WaitUntil([&] { return !StreamedPoints().empty(); }, 200)) << "the module was sent positions";
        EXPECT_NEAR(machine->GetCurrentPosition()[AxisY], 0.0, 1e-9);
        EXPECT_TRUE(machine->IsHandWheelJogActive());
        EXPECT_TRUE(Emulator().GetSnapshot().handwheelActive);
    }

    machine->HandWheelJog(false, 0, 0.0, 0.0, true);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_FALSE(Emulator().GetSnapshot().handwheelActive);
    machine->JogAxis(AxisY, true, 0.5, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisY], 0.5, 0.01);
}



// The wheel jog watches the stop states itself (the window's I/O poll waits while it
// runs): an emergency stop ends it with its message, the module's handwheel mode off. The
// wheel's motion never went through the stream, so the next jog starts where the wheel
// left the machine, not where the stream last was.
TEST_F(RealMachineSafetyTest, AnEStopEndsAWheelJogAndTheNextJogStartsWhereItStopped)
{
    TheGeneralConfig.HandwheelType = RealMachine::UsbHandwheel;
    TheMachineConfig.WheelAccFactor = 100.0;
    TheMachineConfig.WheelFilterTime = 0;
    MessageLines messages;
    ASSERT_TRUE(machine->InitInOut());
    std::uint32_t count = 1000;
    machine->SetHandWheelPos(count, 0, 0);
    const std::uint64_t wheelRecords = WheelRecords();
    machine->HandWheelJog(true, AxisX, 0.1, 5.0, true);
    ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().handwheelActive; }));
    ASSERT_TRUE(WaitUntil([&] { return WheelRecords() > wheelRecords; })) << "the wheel jog's loop did not start";
    for (std::uint32_t k = 1; k <= 10; ++k) machine->SetHandWheelPos(++count, 100000 * k, 100000 * k);
    // On its way to X 1 (on a busy computer the wheel's loop, whose cycles then come late,
    // may take long to settle there: the e-stop is what this test is about).
    ASSERT_TRUE(WaitUntil([&] { return machine->GetCurrentPosition()[AxisX] > 0.5; }))
        << "X " << machine->GetCurrentPosition()[AxisX];

    Emulator().SetInput(EStopBit, false);
    ASSERT_TRUE(WaitManualIdle()) << "the wheel jog went on through the emergency stop";
    EXPECT_FALSE(machine->IsHandWheelJogActive());
    EXPECT_FALSE(Emulator().GetSnapshot().handwheelActive);
    const std::vector<std::string> lines = messages.WaitLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], GetErrorText(Error_t(-101)));
    const double stopped = machine->GetCurrentPosition()[AxisX];

    Emulator().SetInput(EStopBit, true);
    ASSERT_TRUE(WaitUntil([&] {
        PollFresh();
        return machine->GetEStopState() == 0 && machine->safety.GetState() == SafetyPlc::StateIdle;
    }));
    machine->JogAxis(AxisX, true, 0.5, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], stopped + 0.5, 0.01) << "from where the wheel stopped";
}
