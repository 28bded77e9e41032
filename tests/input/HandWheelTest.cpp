// The handwheel module's logic against a recording main window and a machine that keeps
// what it was told: the slots and the position display, the wheel's detents, the knobs,
// the modes with their LEDs, the start confirmation, the enable gate, and the display
// text sent once per change.
#include "input/HandWheel.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "io/ZemtModule.h"
#include "machine/BackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// The machine: handwheel values set by the test; outputs, texts, control words and wheel
// jogs as the handwheel sent them. A wheel jog keeps it busy while it runs, as a real
// machine's does, and does not start while it is busy otherwise.
class WheelMachine : public BackEnd {
public:
    struct Jog {
        bool on;
        int axis;
        double step;
        double speed;
    };
    std::array<int, 6> values{};
    std::map<int, bool> outputs;
    std::vector<std::string> texts;
    std::vector<unsigned> leds;
    std::vector<Jog> jogs;
    bool busy = false;
    bool wheelJog = false;

    void ForceOutput(int signal, bool on) override { outputs[signal] = on; }
    int GetHandWheelValue(int index) override { return index >= 0 && index < 6 ? values[size_t(index)] : 0; }
    void HandWheelJog(bool on, int axis, double step, double speed, bool) override
    {
        jogs.push_back({on, axis, step, speed});
        wheelJog = on && (wheelJog || !busy);
    }
    bool IsHandWheelJogActive() override { return wheelJog; }
    void SetHandWheelText(const std::string& text) override { texts.push_back(text); }
    void SetHandWheelLeds(std::uint32_t word) override { leds.push_back(word); }
    bool IsBusy() override { return busy || wheelJog; }
    bool Led(int signal) const
    {
        const auto it = outputs.find(signal);
        return it != outputs.end() && it->second;
    }
};

// The main window: overrides and position kept, every action recorded.
class WheelWindow : public HandWheelFrame {
public:
    std::vector<std::string> calls;
    double feed = 100.0;
    double spindle = 100.0;
    AxisVector position;
    bool homed = true;
    bool startEnabled = true;
    bool grantWheelJog = true;
    std::vector<int> parameterAxes;

    bool HandwheelMode(bool on) override
    {
        calls.push_back(on ? "HandwheelMode(1)" : "HandwheelMode(0)");
        return grantWheelJog;
    }
    bool GetWheelJogParameters(double& step, double& speed, int axis, int mode) override
    {
        parameterAxes.push_back(axis);
        step = mode == 0 ? 0.1 : 0.01;
        speed = 5.0;
        return true;
    }
    bool CheckHoming() override { return homed; }
    int GetManualMoveState() override
    {
        calls.push_back("GetManualMoveState");
        return 0;
    }
    double GetFeedOverride() override { return feed; }
    double GetSpindleOverride() override { return spindle; }
    void SetFeedOverride(double p) override { feed = std::clamp(p, 0.0, 150.0); }
    void SetSpindleOverride(double p) override { spindle = std::clamp(p, 0.0, 150.0); }
    double GetDisplayedFeed() override { return 1234.4; }
    double GetDisplayedSpindleSpeed() override { return 12000.0; }
    void GetWorkPosition(AxisVector& p) override { p = position; }
    void ResetAxis(int axis) override { calls.push_back("ResetAxis(" + std::to_string(axis) + ")"); }
    bool IsStartEnabled() override { return startEnabled; }
    void StartButton() override { calls.push_back("StartButton"); }
    void StopButton() override { calls.push_back("StopButton"); }
    void MoveToZero() override { calls.push_back("MoveToZero"); }
    void MoveToPark() override { calls.push_back("MoveToPark"); }
    void RunUserMacro(int n) override { calls.push_back("RunUserMacro(" + std::to_string(n) + ")"); }
    void HomeAxes(int axis) override { calls.push_back("HomeAxes(" + std::to_string(axis) + ")"); }
    void ToggleOutput(int kind) override { calls.push_back("ToggleOutput(" + std::to_string(kind) + ")"); }
    void SelectJogSpeed(int n) override { calls.push_back("SelectJogSpeed(" + std::to_string(n) + ")"); }
};

class HandWheelTest : public testing::Test {
protected:
    void SetUp() override
    {
        Configure({1, 2, 3, 4}, 0b0111); // X Y Z A; X, Y and Z have slots
        TheMachineConfig.WheelEnaAlways = false;
        TheGeneralConfig.DisplayInch = false;
        ActiveBackEnd.store(&machine);
    }
    void TearDown() override
    {
        ActiveBackEnd.store(nullptr);
        Configure({}, 0);
        TheMachineConfig.WheelEnaAlways = false;
    }
    // Motor ids (1..9: X Y Z A B C U V W) and the logical axes with a handwheel slot.
    static void Configure(std::vector<int> ids, unsigned flagged)
    {
        MotorAxisIds motors{};
        for (size_t i = 0; i < ids.size(); ++i) motors[i] = ids[i];
        TheAxisAssignment.Build(motors, AxisLayoutSettings{});
        for (int i = 0; i < NumAxes; ++i) TheMachineConfig.Axes[size_t(i)].HandwheelAxis = ((flagged >> i) & 1) != 0;
    }
    HandWheel& Make(int variant = ZemtModule::HandwheelVariant)
    {
        wheel_.reset();
        module_ = std::make_unique<ZemtModule>(variant);
        wheel_ = std::make_unique<HandWheel>(&window, module_.get());
        return *wheel_;
    }

    WheelMachine machine;
    WheelWindow window;

private:
    std::unique_ptr<ZemtModule> module_;
    std::unique_ptr<HandWheel> wheel_;
};

const std::string Blank16(16, ' ');

} // namespace

TEST_F(HandWheelTest, SlotsFollowTheFlaggedAxesAndNameTheirUnits)
{
    struct Case {
        const char* name;
        std::vector<int> ids;
        unsigned flagged;
        bool inch;
        std::vector<int> axes;
        std::string firstLines; // slots 0..2 at position 0
    };
    const Case cases[] = {
        {"no flagged axis: three blank lines", {1, 2, 3}, 0, false, {}, Blank16 + Blank16 + Blank16},
        {"X and A in mm and degrees", {1, 2, 3, 4}, 0b1001, false, {0, 3},
         "X:     0.0000 mmA:     0.0000 \xB0 " + Blank16},
        {"inch display", {1, 2}, 0b10, true, {1}, "Y:     0.0000 in" + Blank16 + Blank16},
        {"seven flagged: the first six", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x1FF, false, {0, 1, 2, 3, 4, 5},
         "X:     0.0000 mmY:     0.0000 mmZ:     0.0000 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.ids, c.flagged);
        TheGeneralConfig.DisplayInch = c.inch;
        HandWheel& wheel = Make();
        std::vector<int> axes;
        for (int s = 0; s < HandWheel::SlotCount && wheel.GetSlotAxis(s) >= 0; ++s) axes.push_back(wheel.GetSlotAxis(s));
        EXPECT_EQ(axes, c.axes);
        EXPECT_EQ(wheel.FormatPositions(), c.firstLines);
        EXPECT_EQ(TheGeneralConfig.HandwheelType.Get(), 1);
    }
    TheGeneralConfig.DisplayInch = false;
}

TEST_F(HandWheelTest, HandwheelTypeIsOneWhileTheWheelExists)
{
    {
        HandWheel wheel(&window, nullptr);
        EXPECT_EQ(TheGeneralConfig.HandwheelType.Get(), 1);
    }
    EXPECT_EQ(TheGeneralConfig.HandwheelType.Get(), 0);
}

TEST_F(HandWheelTest, DetentsCountFourCountsAndAReversalNeedsOneMore)
{
    HandWheel& wheel = Make();
    wheel.OnFeedButton();
    ASSERT_EQ(wheel.GetMode(), HandWheel::ModeFeed);
    // Counter readings after the mode took the counter at 0, and the feed override then.
    const std::pair<int, double> steps[] = {{3, 100}, {4, 101}, {0, 101}, {-1, 100}, {-1, 100}, {-5, 99}};
    for (const auto& [counter, feed] : steps) {
        machine.values[HandWheel::WheelCounterValue] = counter;
        wheel.Poll();
        EXPECT_EQ(window.feed, feed) << "counter " << counter;
    }
}

TEST_F(HandWheelTest, KnobsSetTheOverridesOutsideTheirDeadBand)
{
    struct Step {
        const char* name;
        int feedKnob, spindleKnob;
        double feed, spindle;
    };
    const Step steps[] = {
        {"first reading: references only", 800, 0, 100, 100},
        {"moved: applied; the spindle knob stays", 1000, 0, 150, 100},
        {"within 5 counts, same percent: kept", 996, 4, 150, 100},
        {"more than 5 counts", 0, 1000, 0, 150},
        {"4 counts on, another percent: ignored", 4, 996, 0, 150},
        {"5 counts on, another percent: ignored", 5, 1000, 0, 150},
        {"exactly the centre: 100 percent", 500, 500, 100, 100},
        {"near the centre, another percent: ignored", 497, 503, 100, 100},
        {"the feed knob moves on", 600, 500, 110, 100},
    };
    HandWheel& wheel = Make(ZemtModule::HandsetVariant);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        machine.values[HandWheel::FeedKnobValue] = s.feedKnob;
        machine.values[HandWheel::SpindleKnobValue] = s.spindleKnob;
        wheel.Poll();
        EXPECT_EQ(window.feed, s.feed);
        EXPECT_EQ(window.spindle, s.spindle);
    }
    // The jog-speed selector goes to the window at once; the knob module has no display.
    machine.values[HandWheel::SpeedSelectorValue] = 3;
    wheel.Poll();
    EXPECT_EQ(window.calls, std::vector<std::string>{"SelectJogSpeed(3)"});
    EXPECT_TRUE(machine.texts.empty());
}

TEST_F(HandWheelTest, StartConfirmationAndOverrideModes)
{
    HandWheel& wheel = Make();
    // Start twice without the enable button cancels, output 60 off again.
    wheel.OnStartButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeConfirmStart);
    EXPECT_TRUE(machine.Led(HandWheel::StartLed));
    wheel.OnStartButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeIdle);
    EXPECT_FALSE(machine.Led(HandWheel::StartLed));
    EXPECT_TRUE(window.calls.empty());

    // Combined with the feed mode; feed leaves the feed mode and keeps the confirmation.
    wheel.OnFeedButton();
    wheel.OnStartButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeConfirmStartFeed);
    wheel.OnFeedButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeConfirmStart);
    EXPECT_TRUE(machine.Led(HandWheel::StartLed));
    EXPECT_FALSE(machine.Led(HandWheel::FeedLed));
    wheel.OnFeedButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeConfirmStartFeed);
    EXPECT_TRUE(machine.Led(HandWheel::FeedLed));
    // Spindle there ends the confirmation and enters the spindle mode.
    wheel.OnSpindleButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeSpindle);
    EXPECT_FALSE(machine.Led(HandWheel::StartLed));
    EXPECT_FALSE(machine.Led(HandWheel::FeedLed));
    EXPECT_TRUE(machine.Led(HandWheel::SpindleLed));

    // The enable button confirms and starts, the spindle mode stays.
    wheel.OnStartButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeConfirmStartSpindle);
    wheel.OnEnableButton(true);
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeSpindle);
    EXPECT_EQ(window.calls, std::vector<std::string>{"StartButton"});
    EXPECT_TRUE(machine.Led(HandWheel::EnableLed));
    wheel.OnEnableButton(false);

    // Start while the machine runs stops it.
    window.calls.clear();
    machine.busy = true;
    wheel.Poll();
    EXPECT_TRUE(machine.Led(HandWheel::StartLed));
    wheel.OnStartButton();
    EXPECT_EQ(window.calls, std::vector<std::string>{"StopButton"});
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeSpindle);

    // A start the window refuses leaves the mode.
    machine.busy = false;
    wheel.Poll();
    window.startEnabled = false;
    wheel.OnPanicButton();
    wheel.OnStartButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeIdle);
}

TEST_F(HandWheelTest, EnableButtonResetsTheOverrideFromFiftyPercentUp)
{
    HandWheel& wheel = Make();
    wheel.OnFeedButton();
    for (const auto& [before, after] : {std::pair{80.0, 100.0}, std::pair{40.0, 40.0}}) {
        window.feed = before;
        wheel.OnEnableButton(true);
        wheel.OnEnableButton(false);
        EXPECT_EQ(window.feed, after);
    }
    wheel.OnSpindleButton();
    window.spindle = 30;
    wheel.OnEnableButton(true);
    EXPECT_EQ(window.spindle, 100);
}

TEST_F(HandWheelTest, WithEnableAlwaysTheWheelAndButtonsWaitForEnable)
{
    TheMachineConfig.WheelEnaAlways = true;
    HandWheel& wheel = Make();
    wheel.OnFeedButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeIdle) << "the feed button needs the enable button";
    wheel.OnEnableButton(true);
    wheel.OnFeedButton();
    wheel.OnEnableButton(false);
    ASSERT_EQ(wheel.GetMode(), HandWheel::ModeFeed);
    machine.values[HandWheel::WheelCounterValue] = 40;
    wheel.Poll();
    EXPECT_EQ(window.feed, 100) << "the wheel turned without the enable button";
    wheel.OnOriginButton();
    wheel.OnEnableButton(true);
    machine.values[HandWheel::WheelCounterValue] = 48;
    wheel.Poll();
    EXPECT_EQ(window.feed, 102);
    wheel.OnOriginButton();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"StopButton", "MoveToZero"}));
}

TEST_F(HandWheelTest, JogModeCyclesTheFilledSlotsAndJogsWhileEnableIsHeld)
{
    Configure({1, 2, 3, 4, 5}, 0b11011); // slots X Y A B
    HandWheel& wheel = Make();
    wheel.OnAxisButton();
    ASSERT_EQ(wheel.GetMode(), HandWheel::ModeJog);
    EXPECT_TRUE(machine.Led(HandWheel::FirstAxisLed));
    std::vector<int> slots{wheel.GetSlot()};
    for (int i = 0; i < 4; ++i) {
        wheel.OnAxisButton();
        slots.push_back(wheel.GetSlot());
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 0}));
    wheel.OnAxisButton();
    wheel.OnAxisButton();
    wheel.OnAxisButton();
    EXPECT_EQ(wheel.GetSlot(), 3);
    EXPECT_EQ(wheel.FormatPositions(), "B:     0.0000 \xB0 " + Blank16 + Blank16) << "slots 3..5 shown";
    EXPECT_FALSE(machine.Led(HandWheel::FirstAxisLed + 2));
    EXPECT_TRUE(machine.Led(HandWheel::FirstAxisLed + 3));

    // The speed button toggles the step set; the enable button runs the jog.
    wheel.OnSpeedButton();
    EXPECT_TRUE(machine.Led(HandWheel::SpeedLed));
    wheel.OnEnableButton(true);
    ASSERT_EQ(machine.jogs.size(), 1u);
    EXPECT_TRUE(machine.jogs[0].on);
    EXPECT_EQ(machine.jogs[0].axis, 4);
    EXPECT_EQ(machine.jogs[0].step, 0.1);
    EXPECT_TRUE(wheel.IsJogActive());
    wheel.OnAxisButton();
    EXPECT_EQ(wheel.GetSlot(), 3) << "no change of slot while jogging";
    wheel.OnEnableButton(false);
    EXPECT_FALSE(machine.jogs.back().on);
    // The zero button sets the work zero of the selected axis.
    wheel.OnZeroButton();
    EXPECT_EQ(window.calls.back(), "ResetAxis(4)");
}

// The wheel's own jog keeps the machine busy, but not from the wheel: with the enable
// button held the axis button moves the jog to the next axis, the zero button zeroes the
// jogged axis, and the start lamp stays dark. Another activity holds both back.
TEST_F(HandWheelTest, TheWheelsOwnJogIsNoRunningMachineToTheWheel)
{
    TheMachineConfig.WheelEnaAlways = true;
    HandWheel& wheel = Make();
    wheel.OnEnableButton(true);
    wheel.OnAxisButton();
    ASSERT_TRUE(machine.wheelJog);
    EXPECT_EQ(machine.jogs.back().axis, 0);
    wheel.Poll();
    EXPECT_FALSE(machine.Led(HandWheel::StartLed));
    wheel.OnAxisButton();
    EXPECT_EQ(wheel.GetSlot(), 1);
    EXPECT_TRUE(machine.wheelJog);
    EXPECT_EQ(machine.jogs.back().axis, 1);
    wheel.Poll();
    wheel.OnZeroButton();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "ResetAxis(1)"), 1);

    wheel.OnEnableButton(false);
    ASSERT_FALSE(machine.wheelJog);
    machine.busy = true;
    wheel.OnEnableButton(true);
    wheel.Poll();
    EXPECT_TRUE(machine.Led(HandWheel::StartLed));
    wheel.OnAxisButton();
    EXPECT_EQ(wheel.GetSlot(), 1) << "refused while the machine runs";
    window.calls.clear();
    wheel.OnZeroButton();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "ResetAxis(1)"), 0);
}

TEST_F(HandWheelTest, WithoutASlotAxisJogModeIsRefused)
{
    Configure({1, 2, 3}, 0);
    HandWheel& wheel = Make();
    wheel.OnAxisButton();
    wheel.OnSpeedButton();
    wheel.OnEnableButton(true);
    wheel.OnZeroButton();
    EXPECT_EQ(wheel.GetMode(), HandWheel::ModeIdle);
    EXPECT_TRUE(window.parameterAxes.empty());
    EXPECT_TRUE(machine.jogs.empty());
    EXPECT_TRUE(std::none_of(window.calls.begin(), window.calls.end(),
                             [](const std::string& c) { return c.rfind("ResetAxis", 0) == 0; }));
}

TEST_F(HandWheelTest, DisplayTextIsSentOncePerChange)
{
    HandWheel& wheel = Make();
    window.position[0] = 12.345;
    window.position[1] = -3.2;
    window.position[2] = 105.0;
    wheel.Poll();
    wheel.Poll();
    const std::string positions = "X:    12.3450 mmY:    -3.2000 mmZ:   105.0000 mm";
    ASSERT_EQ(machine.texts, std::vector<std::string>{positions});
    EXPECT_EQ(machine.leds, std::vector<unsigned>{HandWheel::DisplayOnWord});

    wheel.OnFeedButton();
    window.feed = 85;
    wheel.Poll();
    const std::string overrides = "S:   12000  100%F:    1234   85%X: Step=0.0mm   ";
    ASSERT_EQ(machine.texts.size(), 2u);
    EXPECT_EQ(machine.texts[1], overrides);
    EXPECT_EQ(machine.texts[1].size(), 48u);
    // The feed percent blinks in the second half of the period.
    for (int i = 0; i < 8; ++i) wheel.Poll();
    EXPECT_EQ(machine.texts.back(), "S:   12000  100%F:    1234      X: Step=0.0mm   ");

    wheel.OnStartButton();
    wheel.Poll();
    EXPECT_EQ(machine.texts.back(), "Confirm start   with enable     button          ");

    // ResetMode sends the display again, after the control word.
    wheel.ResetMode(false);
    wheel.Poll();
    EXPECT_EQ(machine.texts.back(), positions);
    EXPECT_EQ(machine.leds.size(), 2u);
    const size_t sent = machine.texts.size();
    wheel.Poll();
    EXPECT_EQ(machine.texts.size(), sent);

    wheel.Shutdown();
    EXPECT_EQ(machine.leds.back(), 0u);
    EXPECT_EQ(machine.texts.back(), "");
}
