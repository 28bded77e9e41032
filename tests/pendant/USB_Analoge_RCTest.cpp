// The analogue remote control: potentiometers, joystick pairs, keys with shift, and the
// display record.
#include "pendant/USB_Analoge_RC.h"

#include "PendantFixture.h"

#include <string>

namespace {

// The defaults make a neutral report: both potentiometers at 128, joystick at rest, no key held. A
// field left out of a report falls back to neutral, so a held key has to be named again in every
// report that should still hold it.
struct Input {
    int feed = 128;
    int spindle = 128;
    int joy1 = 0;
    int joy2 = 0;
    int selector = 0;
    std::uint32_t keys = 0;
};

// The key word goes out low byte first in bytes 6 to 8, so Key0 (0x400) arrives as 0x04 in byte 7.
Bytes Report(const Input& in)
{
    return {0,
            static_cast<std::uint8_t>(in.feed),
            static_cast<std::uint8_t>(in.spindle),
            static_cast<std::uint8_t>(in.joy1),
            static_cast<std::uint8_t>(in.joy2),
            static_cast<std::uint8_t>(in.selector),
            static_cast<std::uint8_t>(in.keys & 0xFF),
            static_cast<std::uint8_t>((in.keys >> 8) & 0xFF),
            static_cast<std::uint8_t>((in.keys >> 16) & 0xFF)};
}

// Masks of the key word, whose bit order does not follow the key numbers: key 0 is bit 10, key 4
// is bit 2.
constexpr std::uint32_t Key0 = 0x400, Key3Shift = 0x200, Key4 = 0x004, Key7Mode = 0x002, Key11Pair = 0x020;

class AnalogeTest : public PendantTest {
protected:
    // Each test calls this itself because the axis count decides which joystick pairs exist. The
    // assignment is built before the pendant is made.
    void Make(MotorAxisIds ids)
    {
        TheAxisAssignment.Build(ids, AxisLayoutSettings{});
        pendant_ = std::make_unique<USB_Analoge_RC>(&window_, FakeFactory(reader_));
        pendant_->EnableEventHandler(true, &window_);
    }
    // Switches to the stepped mode and clears the events.
    void Stepped()
    {
        reader_.Send(Report({}));
        reader_.Send(Report({.keys = Key7Mode}));
        // Lets go of key 7, so the reports that follow differ from this one by the joystick or by
        // the key under test.
        reader_.Send(Report({}));
        window_.events.clear();
    }
    // Tests the bit instead of comparing the whole mask, because a press carries velocity and step
    // bits as well (0x38) while a release has 0x20 alone.
    std::vector<std::pair<int, int>> Joystick() const
    {
        std::vector<std::pair<int, int>> keys;
        for (const auto& e : window_.events)
            if (e->GetChangeMask() & RCDerivedKey) keys.emplace_back(e->GetKeyCode(), e->IsKeyPressed() ? 1 : 0);
        return keys;
    }
    std::unique_ptr<USB_Analoge_RC> pendant_;
};

} // namespace

TEST_F(AnalogeTest, AxisListTakesTheNineConfiguredAxesAtMost)
{
    Make(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::string letters;
    for (const auto& axis : pendant_->GetAxisList()) letters += axis.letter;
    EXPECT_EQ(letters, "XYZABCUVW");
}

TEST_F(AnalogeTest, PotentiometersPostOverridesAndTheProportionalJoystickNothing)
{
    Make(MotorAxisIds{1, 2, 3, 4});
    reader_.Send(Report({.feed = 255, .spindle = 0}));
    reader_.Send(Report({.feed = 255, .spindle = 0, .joy1 = 127}));
    reader_.Send(Report({.feed = 51, .spindle = 0, .joy1 = 127}));
    // The scale is linear, 255 giving 150 %, so 51 gives 51 * 150 / 255 = 30. The middle report
    // moves just the joystick, which posts nothing in proportional mode, leaving two events for
    // three reports.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x06, 0x02}));
    EXPECT_DOUBLE_EQ(window_.events[0]->GetFeedOverride(), 150.0);
    EXPECT_DOUBLE_EQ(window_.events[0]->GetSpindleOverride(), 0.0);
    EXPECT_DOUBLE_EQ(window_.events[1]->GetFeedOverride(), 30.0);
}

TEST_F(AnalogeTest, JoystickJogsThePairThroughKeyCodesInTheSteppedMode)
{
    Make(MotorAxisIds{1, 2, 3, 4});
    Stepped();
    reader_.Send(Report({.joy1 = 100}));       // still rest
    reader_.Send(Report({.joy1 = 101}));       // first axis plus
    reader_.Send(Report({.joy1 = 101, .joy2 = 229})); // a diagonal: no key
    reader_.Send(Report({.joy2 = 229}));       // second axis minus
    reader_.Send(Report({.joy2 = 228}));       // rest
    // The last rest values are 100 and 228, the first that jog are 101 and 229. The diagonal
    // releases 102 without pressing anything, and 103 is pressed once the second axis stands
    // alone.
    EXPECT_EQ(Joystick(), (std::vector<std::pair<int, int>>{{102, 1}, {102, 0}, {103, 1}, {103, 0}}));
    // The first press carries the pair's velocity (0.02 of 60) and step of position 0.
    ASSERT_FALSE(window_.events.empty());
    // 0x20 marks the key, and 0x08 and 0x10 mark the velocity and the step that go with it.
    EXPECT_EQ(window_.events[0]->GetChangeMask(), 0x38);
    EXPECT_DOUBLE_EQ(window_.events[0]->GetJogVelocity(), 1.2);
    EXPECT_DOUBLE_EQ(window_.events[0]->GetStepSize(), 0.001);
    for (const auto& e : window_.events) {
        if (!e->IsKeyPressed()) {
            EXPECT_EQ(e->GetChangeMask(), 0x20);
        }
    }

    // Key 11 steps the pair 0 -> 2 -> 0 with four axes.
    window_.events.clear();
    reader_.Send(Report({.keys = Key11Pair}));
    reader_.Send(Report({.joy1 = 229}));
    // The joystick is back at rest in this report, so 124 is released here, and the next
    // deflection already belongs to pair 0.
    reader_.Send(Report({.keys = Key11Pair}));
    reader_.Send(Report({.joy1 = 229}));
    reader_.Send(Report({}));
    // Codes are 100 plus ten times the pair's first axis index plus the direction: first axis
    // minus is 4, so pair 2 gives 124 and pair 0 gives 104.
    EXPECT_EQ(Joystick(), (std::vector<std::pair<int, int>>{{124, 1}, {124, 0}, {104, 1}, {104, 0}}));
}

TEST_F(AnalogeTest, OddAxisCountLeavesTheLastPairWithoutASecondAxis)
{
    Make(MotorAxisIds{1, 2, 3});
    Stepped();
    reader_.Send(Report({.keys = Key11Pair}));
    reader_.Send(Report({.joy2 = 127}));
    reader_.Send(Report({.joy1 = 127}));
    // Pair 2 holds Z alone. The second axis has nothing to move and gives no key, while the first
    // gives 100 + 20 + 2 = 122. No rest report follows, so there is no release.
    EXPECT_EQ(Joystick(), (std::vector<std::pair<int, int>>{{122, 1}}));
}

TEST_F(AnalogeTest, ShiftTurnsKeysUpByAHundredAndAReleaseMatchesItsPress)
{
    Make(MotorAxisIds{1, 2});
    reader_.Send(Report({}));
    window_.events.clear();
    reader_.Send(Report({.keys = Key3Shift}));
    reader_.Send(Report({.keys = Key3Shift | Key4}));
    reader_.Send(Report({.keys = Key3Shift | Key4 | Key0}));
    reader_.Send(Report({.keys = Key4 | Key0})); // shift let go first
    reader_.Send(Report({.feed = 0, .keys = Key4 | Key0})); // a potentiometer moves: no repeat
    reader_.Send(Report({.feed = 0}));
    // Key 4 goes down under shift as 105 and must come up as 105 although shift is already gone; a
    // code worked out afresh at release would leave 105 pressed for the receiver. Key 0 keeps its
    // plain code 1 even with shift held, and shift itself posts no key.
    EXPECT_EQ(window_.Keys(), (std::vector<std::pair<int, int>>{{105, 1}, {1, 1}, {1, 0}, {105, 0}}));
}

TEST_F(AnalogeTest, DisplayRecordIsSentWhenItChangesAndEvery150thCall)
{
    Make(MotorAxisIds{1, 2});
    machine_.position[AxisX] = 12.5;
    machine_.position[AxisY] = -3.25;
    reader_.Send(Report({.feed = 0, .spindle = 255}));
    ASSERT_TRUE(pendant_->UpdateDisplay());
    ASSERT_EQ(reader_.features.size(), 1u);
    const Bytes report = reader_.features[0];
    ASSERT_EQ(report.size(), 53u);
    EXPECT_EQ(report[0], 0);
    // Three display lines of 16 characters lie end to end in bytes 1 to 48, with no separator
    // between them.
    EXPECT_EQ(std::string(report.begin() + 1, report.begin() + 49),
              "X:  12.500 F  0%Y:  -3.250 S150%          T0 G53");
    EXPECT_EQ(report[49], 0x08) << "proportional mode";
    EXPECT_EQ(report[50], 0x00);
    EXPECT_EQ(report[51], 0x0D);
    EXPECT_EQ(report[52], 0x00);

    for (int i = 0; i < 5; ++i) pendant_->UpdateDisplay();
    EXPECT_EQ(reader_.features.size(), 1u) << "six identical updates send one report";
    // With the five calls before, this makes 149 unchanged calls, so the next one is the 150th.
    for (int i = 0; i < 144; ++i) pendant_->UpdateDisplay();
    EXPECT_EQ(reader_.features.size(), 1u);
    pendant_->UpdateDisplay();
    EXPECT_EQ(reader_.features.size(), 2u) << "the 150th unchanged call repeats it";
    EXPECT_EQ(reader_.features[1], report);
}

TEST_F(AnalogeTest, AHugeCoordinateStaysInTheTextArea)
{
    Make(MotorAxisIds{1, 2});
    // Written out, this number is far longer than its 16 character line. Unless it is cut, it
    // would run over the work offset and the status bytes from 49 on.
    machine_.position[AxisY] = 1e30;
    reader_.Send(Report({.keys = Key3Shift}));
    const auto record = pendant_->ComposeDisplay();
    EXPECT_EQ(record[48], '3') << "the work offset's last character";
    EXPECT_EQ(record[49], 0x18) << "proportional mode and shift";
    EXPECT_EQ(record[50], 0x00);
    EXPECT_EQ(record[51], 0x0D);
}
