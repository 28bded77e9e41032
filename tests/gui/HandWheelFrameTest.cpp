// The handwheel module in the running window, on the simulated machine: assigning a
// module input to a handwheel command makes the handwheel logic through the window, its
// enable button makes the wheel jog the window's manual action while held, a program start
// enters the feed override mode when the configuration asks for it, and the logic goes with
// the window.
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "input/HandWheel.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "io/ZemtModule.h"

#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The handwheel commands of the table.
constexpr int HandwheelAxisCommand = 81;
constexpr int HandwheelEnableCommand = 87;
// A button input of the handwheel module (AddHandwheelSignals).
constexpr int ButtonInput = 60;

class HandWheelFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        TheHotkeys = new Hotkeys();
        Corvanto2FrameTest::SetUp();
        auto module = std::make_unique<ZemtModule>(ZemtModule::HandwheelVariant);
        MacAddress mac;
        mac.Parse("02:00:00:00:00:33");
        module->SetMac(mac);
        TheIoMapping.AddModule(std::move(module));
        TheIoMapping.NumberModulePins();
        ASSERT_TRUE(TheIoMapping.AddHandwheelSignals());
        TheMachineConfig.Axes[0].HandwheelAxis = true;
        savedWarnHome_ = TheGeneralConfig.WarnHomeMode.Get();
        TheGeneralConfig.WarnHomeMode = 2; // never asks
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        EXPECT_EQ(TheHotkeys, nullptr) << "the table and its handwheel go with the window";
        TheMachineConfig.Axes[0].HandwheelAxis = false;
        TheMachineConfig.WheelFovrOnStart = false;
        TheGeneralConfig.WarnHomeMode = savedWarnHome_;
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }

    int savedWarnHome_ = 0;
};

} // namespace

TEST_F(HandWheelFrameTest, AssignedButtonMakesTheWheelWhichJogsWhileEnableIsHeld)
{
    EXPECT_EQ(frame->GetHandWheel(), nullptr);
    ASSERT_TRUE(TheHotkeys->AddKey(HandwheelAxisCommand, HotkeyKey::Signal(ButtonInput)));
    HandWheel* wheel = frame->GetHandWheel();
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(TheGeneralConfig.HandwheelType.Get(), 1);
    EXPECT_EQ(wheel->GetSlotAxis(0), 0);

    TheHotkeys->DispatchHardKey(HandwheelAxisCommand, KeyEdge::Pressed);
    ASSERT_EQ(wheel->GetMode(), HandWheel::ModeJog);
    TheHotkeys->DispatchHardKey(HandwheelEnableCommand, KeyEdge::Pressed);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualHandwheel);
    EXPECT_TRUE(wheel->IsJogActive());
    // The window's polls drive the wheel meanwhile.
    PumpUntil([] { return false; }, std::chrono::milliseconds(120));
    EXPECT_EQ(wheel->GetMode(), HandWheel::ModeJog);
    TheHotkeys->DispatchHardKey(HandwheelEnableCommand, KeyEdge::Released);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    EXPECT_FALSE(wheel->IsJogActive());
}

TEST_F(HandWheelFrameTest, AProgramStartEntersTheFeedModeWhenConfigured)
{
    TheMachineConfig.WheelFovrOnStart = true;
    ASSERT_TRUE(TheHotkeys->AddKey(HandwheelAxisCommand, HotkeyKey::Signal(ButtonInput)));
    HandWheel* wheel = frame->GetHandWheel();
    ASSERT_NE(wheel, nullptr);
    const std::string program = root_.Write("wheel.nc", "%\nG1 X1 F6000\nM2\n").string();
    frame->LoadNcFile(program, "");
    frame->StartButton();
    EXPECT_EQ(wheel->GetMode(), HandWheel::ModeFeed);
    ASSERT_TRUE(PumpUntil(RunEnded, std::chrono::seconds(10)));
}
