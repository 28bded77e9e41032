// The XHC WHB04B-6 handwheel: recorded reports give its events and back-end wheel
// positions, and the display block goes out byte for byte.
#include "pendant/USB_XHC04B.h"

#include "PendantFixture.h"

namespace {

constexpr int WheelOff = USB_XHC04B::AxisSelectorOff;
// The selector's raw values run with the axis index from 17 on: X is 0, Y is 1, B is 4.
constexpr int WheelX = 17, WheelY = 18, WheelB = 21;
constexpr int Step001 = 13, Step01 = 14;

// The defaults are no key, X, step 0.001 and a still wheel. A test that has moved a selector must
// name the position again in each later report, or the report turns the selector back.
struct Wheel04bInput {
    int key1 = 0;
    int key2 = 0;
    int step = Step001;
    int axis = WheelX;
    int detents = 0;
};

// Detents pass through a signed byte, so -1 goes out as 0xFF.
Bytes Wheel04bReport(const Wheel04bInput& in)
{
    return {4, 0x5A, static_cast<std::uint8_t>(in.key1), static_cast<std::uint8_t>(in.key2),
            static_cast<std::uint8_t>(in.step), static_cast<std::uint8_t>(in.axis),
            static_cast<std::uint8_t>(static_cast<std::int8_t>(in.detents)), 0};
}

class Xhc04bTest : public PendantTest {
protected:
    void SetUp() override
    {
        PendantTest::SetUp();
        pendant_ = std::make_unique<USB_XHC04B>(&window_, FakeFactory(reader_));
        pendant_->EnableEventHandler(true, &window_);
        reader_.Send(Wheel04bReport({})); // the selectors settle on X and step 0.001
        // The first report posts events for the selectors as well; dropping them lets each test
        // count from an empty list.
        window_.events.clear();
    }
    std::unique_ptr<USB_XHC04B> pendant_;
};

} // namespace

TEST_F(Xhc04bTest, FnCombinationsChangeTheOverridesAndReleaseOnce)
{
    reader_.Send(Wheel04bReport({.key1 = USB_XHC04B::FnKey, .key2 = 5}));
    reader_.Send(Wheel04bReport({}));
    reader_.Send(Wheel04bReport({}));
    // The press comes as an override change (0x02) that still carries code 105, and the release as
    // a plain key event (0x01). The second neutral report must not release again.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x02, 0x01}));
    EXPECT_EQ(window_.events[0]->GetKeyCode(), 105);
    EXPECT_TRUE(window_.events[0]->IsKeyPressed());
    EXPECT_NEAR(window_.events[0]->GetFeedOverride(), 100.0 / 1.1, 1e-9);
    EXPECT_EQ(window_.events[1]->GetKeyCode(), 105);
    EXPECT_FALSE(window_.events[1]->IsKeyPressed());

    // Raised by a tenth each time, never above 150; the spindle likewise with key 6.
    window_.events.clear();
    for (int i = 0; i < 6; ++i) {
        reader_.Send(Wheel04bReport({.key1 = USB_XHC04B::FnKey, .key2 = 4}));
        reader_.Send(Wheel04bReport({}));
    }
    std::vector<double> feeds;
    for (const auto& e : window_.events)
        if (e->GetChangeMask() == 0x02) feeds.push_back(e->GetFeedOverride());
    ASSERT_EQ(feeds.size(), 6u);
    // The feed starts at 100 / 1.1, so the first press brings it back to 100 and the fourth to
    // 133.1. The sixth would give 161.05 and is held at 150.
    EXPECT_NEAR(feeds[3], 100.0 / 1.1 * 1.1 * 1.1 * 1.1 * 1.1, 1e-9);
    EXPECT_DOUBLE_EQ(feeds[5], 150.0);
    reader_.Send(Wheel04bReport({.key1 = USB_XHC04B::FnKey, .key2 = 6}));
    EXPECT_EQ(window_.events.back()->GetChangeMask(), 0x04);
    EXPECT_NEAR(window_.events.back()->GetSpindleOverride(), 110.0, 1e-9);
}

TEST_F(Xhc04bTest, KeysArePressedAndReleasedWithTheSameCode)
{
    reader_.Send(Wheel04bReport({.key1 = 3}));
    reader_.Send(Wheel04bReport({.key1 = 5})); // another key in place of the held one
    reader_.Send(Wheel04bReport({}));
    // Selector and key change in one report, and the code already uses the new axis: 200 + 1.
    reader_.Send(Wheel04bReport({.key1 = 1, .axis = WheelY}));
    reader_.Send(Wheel04bReport({.axis = WheelY}));
    reader_.Send(Wheel04bReport({.key1 = 14, .axis = WheelY})); // mode keys: silent
    reader_.Send(Wheel04bReport({.axis = WheelY}));
    EXPECT_EQ(window_.Keys(),
              (std::vector<std::pair<int, int>>{{3, 1}, {3, 0}, {5, 1}, {5, 0}, {201, 1}, {201, 0}}));
}

TEST_F(Xhc04bTest, AxisDetentsAnnounceTheJogWithItsStepAndVelocity)
{
    reader_.Send(Wheel04bReport({.detents = 2}), 100);
    reader_.Send(Wheel04bReport({.detents = -1}), 200);
    // The back end gets the running position, not the detents: 0 + 2 = 2, then 2 - 1 = 1.
    ASSERT_EQ(machine_.wheel.size(), 2u);
    EXPECT_EQ(machine_.wheel[0].position, 2u);
    EXPECT_EQ(machine_.wheel[1].position, 1u);
    EXPECT_EQ(machine_.wheel[1].timeStamp, 200u);
    // Two reports with detents give one announcement; as long as the selection stands, later
    // detents go to the back end alone.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80}));
    const RCEvent& jog = *window_.events[0];
    EXPECT_EQ(jog.GetAxis(), 0);
    EXPECT_EQ(jog.GetCounter(), -1);
    // Continuous at 0.001: two thirds of 60 x 0.02, the step a twentieth of it.
    EXPECT_DOUBLE_EQ(jog.GetJogVelocity(), 0.8);
    EXPECT_DOUBLE_EQ(jog.GetStepSize(), 0.04);

    // Stepped mode (key 15): the selector's step. A selector change while the wheel turns
    // drops those detents and ends the jog.
    reader_.Send(Wheel04bReport({.key1 = 15}));
    reader_.Send(Wheel04bReport({}));
    window_.events.clear();
    reader_.Send(Wheel04bReport({.axis = WheelY, .detents = 5}));
    // Still the two entries from before: the five detents came together with the change from X to
    // Y. The axis of -1 in the event is what ends the jog.
    EXPECT_EQ(machine_.wheel.size(), 2u);
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80}));
    EXPECT_EQ(window_.events[0]->GetAxis(), -1);
    // The step changes in a report of its own, because detents arriving with a selector change are
    // dropped.
    reader_.Send(Wheel04bReport({.step = Step01, .axis = WheelY}));
    reader_.Send(Wheel04bReport({.step = Step01, .axis = WheelY, .detents = 1}));
    EXPECT_EQ(machine_.wheel.back().position, 2u) << "the dropped detents never counted";
    EXPECT_EQ(window_.events.back()->GetAxis(), 1);
    EXPECT_DOUBLE_EQ(window_.events.back()->GetStepSize(), 0.01);
    EXPECT_DOUBLE_EQ(window_.events.back()->GetJogVelocity(), 2.0);

    // Off: detents only advance the counter.
    window_.events.clear();
    reader_.Send(Wheel04bReport({.axis = WheelOff}));
    reader_.Send(Wheel04bReport({.axis = WheelOff, .detents = 3}));
    EXPECT_EQ(machine_.wheel.size(), 3u);
    EXPECT_FALSE(pendant_->IsWheelActive());
    // The one event is the end of the jog when the selector went to off; the three detents that
    // follow post nothing and give the back end no position.
    EXPECT_EQ(window_.Masks(), (std::vector<int>{0x80}));
}

TEST_F(Xhc04bTest, StepSelectorChangeEndsARunningWheelJog)
{
    // The back end answers twice that a jog is running. No detent was sent in this test, so it is
    // this answer that makes the selector change stop a jog.
    machine_.jogActiveFor = 2;
    reader_.Send(Wheel04bReport({.step = Step01}));
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80}));
    EXPECT_EQ(window_.events[0]->GetAxis(), -1);
    // Down to 0 means the pendant kept asking until the jog was really over.
    EXPECT_EQ(machine_.jogActiveFor, 0);
}

TEST_F(Xhc04bTest, DisplayShowsThreeCoordinatesTheModeAndTheOverrides)
{
    machine_.position[AxisX] = 1.2345;
    machine_.position[AxisY] = -0.5;
    machine_.position[AxisA] = 7.0;
    machine_.position[AxisB] = 8.0;
    machine_.position[AxisC] = -9.0;
    ASSERT_TRUE(pendant_->UpdateDisplay());
    // Behind the 6 each report carries seven bytes of the block. A coordinate is four bytes, low
    // byte first: the whole part, then ten-thousandths with the sign in the top bit. X is rounded
    // to 1.235 and gives 1 and 2350 (0x092E); Y gives 0 and 5000 + 0x8000 = 0x9388. The two 0x64
    // are the overrides at 100 %.
    const std::vector<Bytes> expected = {
        {6, 0xFE, 0xFD, 0x00, 0x82, 0x01, 0x00, 0x2E},
        {6, 0x09, 0x00, 0x00, 0x88, 0x93, 0x00, 0x00},
        {6, 0x00, 0x00, 0x64, 0x00, 0x64, 0x00, 0x00},
    };
    EXPECT_EQ(reader_.features, expected);

    // On B: A, B and C; stepped mode.
    reader_.Send(Wheel04bReport({.key1 = 15, .axis = WheelB}));
    // With a rotary axis selected, the three places that held X, Y and Z hold A, B and C, at bytes
    // 4, 8 and 12. Byte 3 changes from 0x82 to 0x81 with the stepped mode.
    const auto block = pendant_->ComposeDisplay();
    EXPECT_EQ(block[3], 0x81);
    EXPECT_EQ(block[4], 7);
    EXPECT_EQ(block[8], 8);
    EXPECT_EQ(block[12], 9);
    EXPECT_EQ(block[15], 0x80) << "C is negative";

    reader_.features.clear();
    reader_.failFrom = 1;
    EXPECT_FALSE(pendant_->UpdateDisplay());
    // The refused report is in the list, and the other two are not tried after it.
    EXPECT_EQ(reader_.features.size(), 1u);
}

TEST_F(Xhc04bTest, InitClearsTheDisplay)
{
    reader_.features.clear();
    ASSERT_EQ(pendant_->Init(), 1);
    // Clearing takes six reports, where an update takes three.
    ASSERT_EQ(reader_.features.size(), 6u);
    EXPECT_EQ(reader_.features[0], (Bytes{6, 0xFE, 0xFD, 0x0F, 0, 0, 0, 0}));
}
