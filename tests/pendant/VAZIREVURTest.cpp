// The WinPC-NC handwheel: selector and key reports on the first interface, wheel reports
// on the second, and the wheel only while the main window takes events.
#include "pendant/VAZIREVUR.h"

#include "PendantFixture.h"

namespace {

// Key bits are clear while a key is held; these are all released.
constexpr std::uint8_t Keys5 = 0x7E, Keys6 = 0x01, Keys7 = 0x41;
// Unlike the key bits, these are set while active, so a report is built by OR-ing them onto the
// released keys. The axes and FeedReset belong in byte 7, the modes and speeds in byte 6.
constexpr std::uint8_t SelectX = 0x10, SelectY = 0x08, FeedReset = 0x02;
constexpr std::uint8_t Continuous = 0x04, Stepped = 0x40, Speed1 = 0x20, Speed3 = 0x08;

// The leading 1 marks a selector and key report; b5, b6 and b7 land at the indexes they are named
// after.
Bytes Selectors(std::uint8_t b5, std::uint8_t b6, std::uint8_t b7) { return {1, 0, 0, 0, 0, b5, b6, b7, 0}; }
Bytes Idle(std::uint8_t axis = SelectX, std::uint8_t modes = Continuous | Speed1)
{
    // With the defaults byte 6 is 0x01 | 0x04 | 0x20 = 0x25 and byte 7 is 0x41 | 0x10 = 0x51.
    return Selectors(Keys5, Keys6 | modes, Keys7 | axis);
}
Bytes Wheels(int wheel, int feed = 0, int spindle = 0)
{
    // Detents travel as signed bytes, so -40 is sent as 0xD8; counts must stay within -128 to 127.
    auto b = [](int v) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(v)); };
    return {2, b(wheel), b(feed), b(spindle), 0, 0, 0, 0, 0};
}

class VazirevurTest : public PendantTest {
protected:
    void SetUp() override
    {
        PendantTest::SetUp();
        pendant_ = std::make_unique<VAZIREVUR>(&window_, FakeFactory(reader_));
        pendant_->EnableEventHandler(true, &window_);
        // A first report gives the driver a known state to compare with: axis X, continuous, speed
        // 1, no key held. Whatever it posts is then dropped, so each test sees only its own
        // events.
        reader_.Send(Idle());
        window_.events.clear();
    }
    std::unique_ptr<VAZIREVUR> pendant_;
};

} // namespace

TEST_F(VazirevurTest, WheelMovesTheMachineOnlyWhileTheMainWindowTakesEvents)
{
    RecordingHandler dialog;
    pendant_->AddEventHandler(&dialog);
    pendant_->EnableEventHandler(false, &window_);
    pendant_->EnableEventHandler(true, &dialog); // a teaching dialog during a modal section
    // These two detents must reach neither the machine nor the dialog, although the dialog is
    // enabled.
    reader_.SendSecond(Wheels(2), 5);
    EXPECT_TRUE(machine_.wheel.empty());
    EXPECT_TRUE(dialog.events.empty());

    pendant_->EnableEventHandler(true, &window_);
    reader_.SendSecond(Wheels(2), 6);
    ASSERT_EQ(machine_.wheel.size(), 1u);
    // The position is 2 and not 4: detents turned while the window was disabled are not made up
    // for later.
    EXPECT_EQ(machine_.wheel[0].position, 2u);
    EXPECT_EQ(machine_.wheel[0].timeStamp, 6u);
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80}));
    const RCEvent& jog = *window_.events[0];
    EXPECT_EQ(jog.GetAxis(), 0);
    EXPECT_EQ(jog.GetCounter(), -1);
    // Continuous at speed 1: a tenth of two thirds of 60, the step a 400th of it.
    EXPECT_DOUBLE_EQ(jog.GetJogVelocity(), 4.0);
    // The step comes from the 40 before the speed factor: 40 / 400 = 0.1, while the velocity is 40
    // / 10 = 4.
    EXPECT_DOUBLE_EQ(jog.GetStepSize(), 0.1);
    EXPECT_TRUE(pendant_->IsWheelActive());

    pendant_->EnableEventHandler(false, &window_);
    EXPECT_FALSE(pendant_->IsWheelActive()) << "disabling forgets the announcement";
}

TEST_F(VazirevurTest, AnnouncementRepeatsOnceTheJogEndedAndAnIdleWheelReportEndsIt)
{
    reader_.SendSecond(Wheels(1));
    machine_.jogActiveFor = 1;
    reader_.SendSecond(Wheels(1)); // announced and the jog runs: no new announcement
    reader_.SendSecond(Wheels(1)); // the jog has ended: announced again
    EXPECT_EQ(window_.Masks(), (std::vector<int>{0x80, 0x80}));
    // Each of the three reports moved the position, including the one that posted no announcement.
    EXPECT_EQ(machine_.wheel.back().position, 3u);

    window_.events.clear();
    machine_.jogActiveFor = 2;
    // A report with no detents while the jog still runs posts the same mask, but with axis -1 as
    // the sign of the end.
    reader_.SendSecond(Wheels(0));
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80}));
    EXPECT_EQ(window_.events[0]->GetAxis(), -1);
    EXPECT_FALSE(pendant_->IsWheelActive());
}

TEST_F(VazirevurTest, OverrideWheelsMoveThreePercentADetentWithin0To150)
{
    reader_.SendSecond(Wheels(0, 1));
    reader_.SendSecond(Wheels(0, 1));
    reader_.SendSecond(Wheels(0, 0, -40));
    reader_.SendSecond(Wheels(0, 20));
    // Mask 0x02 is a feed override and 0x04 a spindle override. From 100, two feed detents give
    // 103 and 106; the spindle's 100 - 120 stops at 0, and the feed's 106 + 60 stops at 150.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x02, 0x02, 0x04, 0x02}));
    EXPECT_DOUBLE_EQ(window_.events[1]->GetFeedOverride(), 106.0);
    EXPECT_DOUBLE_EQ(window_.events[2]->GetSpindleOverride(), 0.0);
    EXPECT_DOUBLE_EQ(window_.events[3]->GetFeedOverride(), 150.0);
    EXPECT_TRUE(machine_.wheel.empty());
}

TEST_F(VazirevurTest, HeldFeedResetRepeatsAndTheLastSpeedBitWins)
{
    // Five detents raise the feed to 115, so the 100 expected below can only come from the reset.
    reader_.SendSecond(Wheels(0, 5));
    reader_.Send(Selectors(Keys5, Keys6 | Continuous | Speed1, Keys7 | SelectX | FeedReset));
    // Two speed bits at once, as may happen while the selector passes between positions; speed 3
    // has to win, which the 36 below shows.
    reader_.Send(Selectors(Keys5, Keys6 | Continuous | Speed1 | Speed3, Keys7 | SelectX | FeedReset));
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x02, 0x02, 0x02}));
    EXPECT_DOUBLE_EQ(window_.events[1]->GetFeedOverride(), 100.0);
    EXPECT_DOUBLE_EQ(window_.events[2]->GetFeedOverride(), 100.0);

    double velocity = 0.0, step = 0.0;
    pendant_->ComputeWheelJog(velocity, step);
    EXPECT_DOUBLE_EQ(velocity, 36.0) << "speed 3, continuous";
    EXPECT_DOUBLE_EQ(step, 1.8);
    reader_.Send(Selectors(Keys5, Keys6 | Stepped | Speed3, Keys7 | SelectX));
    pendant_->ComputeWheelJog(velocity, step);
    EXPECT_DOUBLE_EQ(velocity, 2.0);
    EXPECT_DOUBLE_EQ(step, 1.0);
}

TEST_F(VazirevurTest, EveryKeyThatChangedPostsItsOwnEvent)
{
    // Keys 104 (byte 5, 0x20) and 108 (byte 7, 0x01) go down in one report.
    reader_.Send(Selectors(Keys5 & ~0x20, Keys6 | Continuous | Speed1, (Keys7 & ~0x01) | SelectY));
    reader_.Send(Selectors(Keys5 & ~0x04, Keys6 | Continuous | Speed1, Keys7 | SelectY));
    reader_.Send(Idle(SelectY));
    // The second report presses 121 and releases 104 and 108 together, and the press is expected
    // ahead of both releases.
    EXPECT_EQ(window_.Keys(), (std::vector<std::pair<int, int>>{
                                  {104, 1}, {108, 1}, {121, 1}, {104, 0}, {108, 0}, {121, 0}}));
}

TEST_F(VazirevurTest, ASelectorChangeOrKeyEndsARunningWheelJog)
{
    machine_.jogActiveFor = 2;
    // Only the axis differs from the report sent in SetUp, and that alone must stop the jog.
    reader_.Send(Idle(SelectY));
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80}));
    EXPECT_EQ(window_.events[0]->GetAxis(), -1);
    EXPECT_EQ(machine_.jogActiveFor, 0);

    window_.events.clear();
    // With no axis bit set there is nothing to move, so the three detents that follow give neither
    // a wheel call nor an event.
    reader_.Send(Idle(0));
    reader_.SendSecond(Wheels(3));
    EXPECT_TRUE(machine_.wheel.empty()) << "no axis: the counter only";
    EXPECT_TRUE(window_.events.empty());
}
