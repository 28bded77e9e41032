// The main window with a USB pendant on the scripted HID transport: the pendant is found
// in the fixed order, its wheel starts and stops a handwheel jog on the simulated machine,
// a modal section keeps its events from the window, and closing the window ends the
// pendant's reader.
#include "pendant/HidTransport.h"
#include "runctl/ManualControl.h"

#include "FakeHidTransport.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The XHC WHB04B-6: its input collection and its display collection.
const char* const XhcIn = "/dev/hidraw-xhc-in";
const char* const XhcOut = "/dev/hidraw-xhc-out";
// Its report: id 4, keys, step selector, axis selector (17 X, 6 off), wheel detents.
constexpr std::uint8_t SelectX = 17;
constexpr std::uint8_t SelectY = 18;
constexpr std::uint8_t SelectOff = 6;
constexpr std::uint8_t StepContinuous = 13;

Bytes XhcReport(std::uint8_t axis, int detents)
{
    return {4, 0x5A, 0, 0, StepContinuous, axis, static_cast<std::uint8_t>(static_cast<std::int8_t>(detents)), 0};
}

// The machine as a wheel jog shows on it: the jog's on and off with its axis, whether it
// runs (what the pendant's decoder waits on; busy meanwhile, as a real machine's wheel jog
// is), and the wheel positions from the reader thread. The simulated machine keeps no wheel
// jog; this one stands in for it while the window runs.
class WheelJogMachine : public BackEnd {
public:
    void HandWheelJog(bool on, int axis, double step, double speed, bool) override
    {
        const std::lock_guard guard(lock_);
        jogs_.push_back({on, axis, step, speed});
        if (on)
            SetFlags(stateBusy | stateHandWheel);
        else
            ClearFlags(stateBusy | stateHandWheel);
    }
    void SetHandWheelPos(std::uint32_t position, std::uint32_t, std::uint32_t) override { wheel_.store(position); }
    struct Jog {
        bool on;
        int axis;
        double step;
        double speed;
    };
    std::vector<Jog> Jogs()
    {
        const std::lock_guard guard(lock_);
        return jogs_;
    }
    std::uint32_t Wheel() const { return wheel_.load(); }

private:
    std::mutex lock_;
    std::vector<Jog> jogs_;
    std::atomic<std::uint32_t> wheel_{0};
};

// The wheel jog machine as the active one while it lives.
class ActiveMachine {
public:
    explicit ActiveMachine(BackEnd* machine) : previous_(ActiveBackEnd.exchange(machine)) {}
    ~ActiveMachine() { Release(); }
    ActiveMachine(const ActiveMachine&) = delete;
    ActiveMachine& operator=(const ActiveMachine&) = delete;

    // The previous machine is the active one again.
    void Release()
    {
        if (!released_) ActiveBackEnd.store(previous_);
        released_ = true;
    }

private:
    BackEnd* const previous_;
    bool released_ = false;
};

class PendantFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        HidTransport::Install(transport);
        Corvanto2FrameTest::SetUp();
        ActiveMachineState.load()->SetFlag(ManualControl::FlagHomed);
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        HidTransport::Install(nullptr);
    }
    void AddXhc04b()
    {
        transport->AddDevice(FakeHidTransport::Entry(XhcIn, 0x10CE, 0xEB93, 0, 1));
        transport->AddDevice(FakeHidTransport::Entry(XhcOut, 0x10CE, 0xEB93, 0, 2));
    }
    int Mode() const { return frame->GetManualMove(); }

    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
};

} // namespace

TEST_F(PendantFrameTest, TheWheelOfAFoundHandwheelStartsAndStopsTheHandwheelJog)
{
    AddXhc04b();
    frame->DetectRemoteControls();
    ASSERT_NE(frame->GetPendant(), nullptr);
    EXPECT_EQ(frame->GetPendant()->GetDeviceClass(), PendantHandwheel);
    EXPECT_EQ(TheGeneralConfig.HandwheelType.Get(), 3);
    EXPECT_TRUE(Messages("XHC WHB-04B-6 handwheel connected via USB"));
    // Every probe before it ran and found nothing.
    for (const char* line : {"Checking for RemoteControl", "Checking for analogue RemoteControl",
                             "Checking for WinPC-NC FB handwheel", "Checking for XHC handwheel",
                             "Checking for XHC04B handwheel", "XHC04B handwheel found, Init OK"})
        EXPECT_EQ(LogCount(line), 1) << line;

    WheelJogMachine machine;
    ActiveMachine active(&machine);

    // Detents with the selector on X: the wheel position goes to the machine, the window
    // takes the handwheel mode and starts the jog of axis 0 with the pendant's own step.
    transport->PushReport(XhcIn, XhcReport(SelectX, 0));
    transport->PushReport(XhcIn, XhcReport(SelectX, 2));
    ASSERT_TRUE(PumpUntil([&] { return Mode() == Corvanto2Frame::ManualHandwheel && machine.IsHandWheelJogActive(); }));
    EXPECT_EQ(machine.Wheel(), 2u);
    ASSERT_FALSE(machine.Jogs().empty());
    EXPECT_EQ(machine.Jogs().back().axis, 0);
    EXPECT_GT(machine.Jogs().back().step, 0.0);
    EXPECT_TRUE(frame->GetPendant()->IsWheelActive());
    EXPECT_EQ(LogCount("HandwheelMode action=jogWheel"), 1);
    EXPECT_TRUE(machine.IsBusy());

    // The selector turned to Y stops the running jog (the machine is busy with it); the
    // next detent starts it on axis 1.
    transport->PushReport(XhcIn, XhcReport(SelectY, 0));
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsHandWheelJogActive(); }));
    transport->PushReport(XhcIn, XhcReport(SelectY, 1));
    ASSERT_TRUE(PumpUntil([&] { return machine.IsHandWheelJogActive(); }));
    EXPECT_EQ(machine.Jogs().back().axis, 1);

    // The selector off ends the jog and the mode.
    transport->PushReport(XhcIn, XhcReport(SelectOff, 0));
    ASSERT_TRUE(PumpUntil([&] { return Mode() == Corvanto2Frame::ManualNone; })) << root_.Read("log.txt");
    EXPECT_FALSE(machine.IsHandWheelJogActive());
    EXPECT_FALSE(frame->GetPendant()->IsWheelActive());
    SaveScreenshot(frame);
    // The reader ends before the machine it calls goes.
    // The simulated machine back before the window and its reader go.
    active.Release();
    CloseFrame();
}

TEST_F(PendantFrameTest, AModalSectionKeepsThePendantsEventsFromTheWindow)
{
    AddXhc04b();
    frame->DetectRemoteControls();
    ASSERT_NE(frame->GetPendant(), nullptr);
    WheelJogMachine machine;
    ActiveMachine active(&machine);
    frame->SuspendInputDevices();
    transport->PushReport(XhcIn, XhcReport(SelectX, 1));
    // Consumed, decoded (the reader comes back for more only then) and pumped.
    int reads = 0;
    ASSERT_TRUE(transport->WaitFor([&](FakeHidTransport& f) {
        reads = f.ReadsLocked(XhcIn);
        return f.QueuedLocked(XhcIn) == 0;
    }));
    ASSERT_TRUE(transport->WaitFor([&](FakeHidTransport& f) { return f.ReadsLocked(XhcIn) > reads; }));
    PumpPending();
    EXPECT_EQ(Mode(), Corvanto2Frame::ManualNone) << "no event while a dialog is open";
    EXPECT_EQ(LogCount("SetHandwheelJog On"), 0);
    frame->ResumeInputDevices();

    // Back again: detents on another axis announce its jog (the selector's change itself
    // only ends the jog that was announced while the events were off).
    transport->PushReport(XhcIn, XhcReport(SelectY, 0));
    transport->PushReport(XhcIn, XhcReport(SelectY, 1));
    EXPECT_TRUE(PumpUntil([&] { return Mode() == Corvanto2Frame::ManualHandwheel; }));
    // The simulated machine back before the window and its reader go.
    active.Release();
    CloseFrame();
}

TEST_F(PendantFrameTest, ARemoteControlComesFirstAndClosingTheWindowEndsItsReader)
{
    AddXhc04b();
    transport->AddDevice(FakeHidTransport::Entry("/dev/hidraw-rc", 0x015C, 0x0100, 0));
    frame->DetectRemoteControls();
    ASSERT_NE(frame->GetPendant(), nullptr);
    EXPECT_EQ(frame->GetPendant()->GetDeviceClass(), PendantRemoteControl);
    EXPECT_EQ(LogCount("RemoteControl found, Init OK"), 1);
    EXPECT_EQ(LogCount("Checking for XHC handwheel"), 0) << "no handwheel probe after a remote control";
    EXPECT_EQ(TheGeneralConfig.HandwheelType.Get(), 0);
    EXPECT_EQ(transport->OpenHandles(XhcIn), 0);
    EXPECT_EQ(transport->OpenHandles("/dev/hidraw-rc"), 1);

    CloseFrame();
    EXPECT_EQ(transport->OpenHandles("/dev/hidraw-rc"), 0) << "the reader went with the window";
}
