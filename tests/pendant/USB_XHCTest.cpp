// The XHC HB04 handwheel: recorded reports give its events and back-end wheel positions,
// and the display block goes out byte for byte.
#include "pendant/USB_XHC.h"

#include "PendantFixture.h"
#include "core/GeneralConfig.h"

namespace {

constexpr int HbOff = USB_XHC::SelectorOff;
constexpr int HbX = USB_XHC::SelectorX;
constexpr int HbY = USB_XHC::SelectorY;
constexpr int HbZ = USB_XHC::SelectorZ;
constexpr int HbFeed = USB_XHC::SelectorFeed;
constexpr int HbSpindle = USB_XHC::SelectorSpindle;

// key, selector, signed detents.
Bytes Report(int key, int selector, int detents = 0)
{
    // The pendant takes reports of exactly six bytes. The detents are a signed byte, so one report
    // can carry -128 to 127.
    return {4, static_cast<std::uint8_t>(key), 0, static_cast<std::uint8_t>(selector),
            static_cast<std::uint8_t>(static_cast<std::int8_t>(detents)), 0};
}

class XhcTest : public PendantTest {
protected:
    void SetUp() override
    {
        PendantTest::SetUp();
        // Stands in for the lookup of step and speed by axis and wheel mode. It knows modes 0 and
        // 1 and refuses others without touching the outputs; the recorded calls show when the
        // pendant asks, and for what.
        pendant_ = std::make_unique<USB_XHC>(&window_, [this](double& step, double& speed, int axis, int mode) {
            wheelJogCalls_.emplace_back(axis, mode);
            if (mode != 0 && mode != 1) return false;
            step = mode == 1 ? 0.1 : 0.01;
            speed = 5.0;
            return true;
        }, FakeFactory(reader_));
        pendant_->EnableEventHandler(true, &window_);
    }

    std::unique_ptr<USB_XHC> pendant_;
    std::vector<std::pair<int, int>> wheelJogCalls_;
};

} // namespace

TEST_F(XhcTest, OverrideWheelMovesHalfAPercentPerDetentWithin0To150)
{
    reader_.Send(Report(0, HbFeed));
    reader_.Send(Report(0, HbFeed, 3));
    reader_.Send(Report(0, HbFeed, 127));
    reader_.Send(Report(0, HbSpindle));
    reader_.Send(Report(0, HbSpindle, -128));
    reader_.Send(Report(0, HbSpindle, -128));
    // Moving the selector to an override position posts 0x80 with axis -1, which means no axis is
    // selected. Each turn after that posts the override alone.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80, 0x02, 0x02, 0x80, 0x04, 0x04}));
    EXPECT_EQ(window_.events[0]->GetAxis(), -1);
    EXPECT_DOUBLE_EQ(window_.events[1]->GetFeedOverride(), 101.5);
    // 101.5 + 127 * 0.5 would be 165, so the value stops at 150.
    EXPECT_DOUBLE_EQ(window_.events[2]->GetFeedOverride(), 150.0);
    // 100 - 128 * 0.5 = 36; the same turn again would give -28 and stops at 0.
    EXPECT_DOUBLE_EQ(window_.events[4]->GetSpindleOverride(), 36.0);
    EXPECT_DOUBLE_EQ(window_.events[5]->GetSpindleOverride(), 0.0);
    EXPECT_TRUE(machine_.wheel.empty()) << "override detents do not move the machine";
}

TEST_F(XhcTest, AxisDetentsGoToTheBackEndAndAnnounceTheAxisOncePerSelection)
{
    reader_.Send(Report(0, HbOff, 3), 10); // off: a wheel count, the counter still advances
    reader_.Send(Report(0, HbY, 2), 20);   // selector change and detents in one report
    reader_.Send(Report(0, HbY, -1), 30);
    reader_.Send(Report(0, HbZ, 0), 40);
    reader_.Send(Report(0, HbZ, 1), 50);

    // Five reports give three positions: the turn at off is not passed on, and neither is the Z
    // report without detents.
    ASSERT_EQ(machine_.wheel.size(), 3u);
    // The 3 detents turned at off count in the position, so the first one sent is 3 + 2 = 5.
    // Detents that come with the selector change are used here, not dropped.
    EXPECT_EQ(machine_.wheel[0].position, 5u);
    EXPECT_EQ(machine_.wheel[0].timeStamp, 20u);
    EXPECT_EQ(machine_.wheel[1].position, 4u);
    EXPECT_EQ(machine_.wheel[2].position, 5u);
    EXPECT_EQ(machine_.wheel[2].timeStamp, 50u);

    // The second turn on Y posts nothing, as the axis is already announced. The change to Z
    // without detents posts the -1, and Z is announced with its first detent.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x40, 0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(window_.events[0]->GetWheelCount(), 3);
    // The announcement with the new axis first, then the selector change's own event,
    // carrying the same axis.
    EXPECT_EQ(window_.events[1]->GetAxis(), 1);
    EXPECT_EQ(window_.events[1]->GetCounter(), 0) << "the wheel mode";
    EXPECT_EQ(window_.events[2]->GetAxis(), 1);
    EXPECT_EQ(window_.events[3]->GetAxis(), -1);
    EXPECT_EQ(window_.events[4]->GetAxis(), 2);
    EXPECT_TRUE(pendant_->IsWheelActive());
}

TEST_F(XhcTest, KeysGiveTheirCodesPressedAndReleased)
{
    reader_.Send(Report(0, HbY));
    window_.events.clear();
    reader_.Send(Report(1, HbY));  // axis command: 200 + axis
    reader_.Send(Report(7, HbY));  // another key in place: release 201, press 101
    reader_.Send(Report(2, HbY));  // key 2 (code 4) comes before key 7 in the table
    reader_.Send(Report(0, HbY));
    reader_.Send(Report(23, HbY)); // override reset outside the override positions: code 0
    reader_.Send(Report(0, HbY));
    // Events follow the key table, not releases first. Going from key 7 to key 2, the press of 4
    // therefore comes before the release of 101, and a receiver sees both keys down for a moment.
    EXPECT_EQ(window_.Keys(), (std::vector<std::pair<int, int>>{
                                  {201, 1}, {201, 0}, {101, 1}, {4, 1}, {101, 0}, {4, 0}, {0, 1}, {0, 0}}));
    for (const auto& e : window_.events) EXPECT_EQ(e->GetChangeMask(), 0x01);

    window_.events.clear();
    reader_.Send(Report(0, HbFeed));
    reader_.Send(Report(0, HbFeed, 4));
    reader_.Send(Report(23, HbFeed));
    // The reset key posts key and feed in one event, 0x01 + 0x02, with the feed back at 100.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80, 0x02, 0x03}));
    EXPECT_DOUBLE_EQ(window_.events[1]->GetFeedOverride(), 102.0);
    EXPECT_DOUBLE_EQ(window_.events[2]->GetFeedOverride(), 100.0);
}

TEST_F(XhcTest, HalfKeyAsksOnlyTheMainWindowAndOnlyWithAnAxis)
{
    // A second handler with events enabled, to tell what goes to every handler from what goes to
    // the main window alone.
    RecordingHandler dialog;
    pendant_->AddEventHandler(&dialog);
    pendant_->EnableEventHandler(true, &dialog);
    reader_.Send(Report(0, HbFeed));
    reader_.Send(Report(6, HbFeed)); // no axis: nothing to halve
    reader_.Send(Report(0, HbZ));
    window_.events.clear();
    dialog.events.clear();
    reader_.Send(Report(6, HbZ));
    std::vector<int> halves;
    for (const auto& e : window_.events)
        if (e->GetId() == RC_HALVE_EVENT) halves.push_back(e->GetAxis());
    EXPECT_EQ(halves, (std::vector<int>{2}));
    for (const auto& e : dialog.events) EXPECT_NE(e->GetId(), RC_HALVE_EVENT);
    // The dialog still gets the key press itself, with code 0.
    EXPECT_EQ(dialog.Keys(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(XhcTest, WheelModeKeyTogglesOnReleaseAndTheStepShowsOnTheDisplay)
{
    reader_.Send(Report(0, HbX));
    reader_.Send(Report(13, HbX));
    EXPECT_TRUE(wheelJogCalls_.empty()) << "the press changes nothing";
    reader_.Send(Report(0, HbX));
    // Mode 0 was in force, so the release asks for mode 1 on axis 0. The stub answers with a step
    // of 0.1, which the display shows as code 8.
    EXPECT_EQ(wheelJogCalls_, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(pendant_->ComposeDisplay()[35], 8) << "step 0.1";
    reader_.Send(Report(0, HbX, 1));
    EXPECT_EQ(window_.events.back()->GetCounter(), 1) << "the announcement carries the wheel mode";
}

TEST_F(XhcTest, ASelectionChangingKeyEndsARunningWheelJogFirst)
{
    // The detent announces X, so there is a jog to end when key 3 arrives.
    reader_.Send(Report(0, HbX, 1));
    window_.events.clear();
    machine_.jogActiveFor = 3; // asked once before the stop, then twice while waiting
    reader_.Send(Report(3, HbX));
    // The end of the jog goes out before the key. In the other order a receiver would act on the
    // new selection while the old axis still moves.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x80, 0x01}));
    EXPECT_EQ(window_.events[0]->GetAxis(), -1);
    EXPECT_EQ(machine_.jogActiveFor, 0);
    // Three answers that the jog is running and a fourth that it is not, which ends the wait.
    EXPECT_EQ(machine_.jogQueries, 4);
    EXPECT_FALSE(pendant_->ComposeDisplay()[35] & 0x20) << "the announcement is gone";
}

TEST_F(XhcTest, DisplayBlockGoesOutAsSixReportsByteForByte)
{
    machine_.position[AxisX] = 10.0;
    machine_.position[AxisY] = -20.5;
    machine_.position[AxisZ] = 3.25;
    machine_.position[AxisA] = 45.0;
    machine_.feed = 1000.0;
    machine_.spindle = -12000.0;
    pendant_->SetStepSize(0.01);
    ASSERT_TRUE(pendant_->UpdateDisplay());
    // The block is 42 bytes, seven behind each 6. From byte 3 come two groups of three
    // coordinates, each a whole part and ten-thousandths, low byte first, with the sign in the top
    // bit: -20.5 is 0x0014 and 0x9388. Then the overrides, 100 each, the feed 1000 (0x03E8) and
    // the spindle, where -12000 is two's complement, 0xD120. Byte 35 is the step code, 3 for 0.01.
    const std::vector<Bytes> expected = {
        {6, 0xFE, 0xFD, 0x0F, 0x0A, 0x00, 0x00, 0x00},
        {6, 0x14, 0x00, 0x88, 0x93, 0x03, 0x00, 0xC4},
        {6, 0x09, 0x0A, 0x00, 0x00, 0x00, 0x14, 0x00},
        {6, 0x88, 0x93, 0x03, 0x00, 0xC4, 0x09, 0x64},
        {6, 0x00, 0x64, 0x00, 0xE8, 0x03, 0x20, 0xD1},
        {6, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    EXPECT_EQ(reader_.features, expected);

    // On A the first coordinate of both groups is A; inches divide X, Y and Z only; an
    // announced selection adds 0x60 to the step code.
    TheGeneralConfig.DisplayInch = true;
    machine_.position[AxisY] = 25.4;
    reader_.Send(Report(0, USB_XHC::SelectorA, 1));
    const auto block = pendant_->ComposeDisplay();
    // The setting is global, so it is put back as soon as the block is composed and before the
    // checks.
    TheGeneralConfig.DisplayInch = false;
    // A stays 45 although inches are on, because an angle has no inch form.
    EXPECT_EQ(block[3], 45);
    EXPECT_EQ(block[7], 1) << "Y in inches";
    EXPECT_EQ(block[15], 45);
    // The code 3 for the step 0.01 plus 0x60, since the detent has announced A.
    EXPECT_EQ(block[35], 0x63);
    // Byte 36 was 0 in the metric block above.
    EXPECT_EQ(block[36], 0x80);

    // A refused report ends the update.
    reader_.features.clear();
    reader_.failFrom = 2;
    EXPECT_FALSE(pendant_->UpdateDisplay());
    // The second report was tried and refused, and the four after it are not sent.
    EXPECT_EQ(reader_.features.size(), 2u);
}

TEST_F(XhcTest, ClearSendsTheBlankBlockAndIgnoresOtherReportLengths)
{
    EXPECT_TRUE(pendant_->ClearDisplay());
    ASSERT_EQ(reader_.features.size(), 6u);
    EXPECT_EQ(reader_.features[0], (Bytes{6, 0xFE, 0xFD, 0x0F, 0, 0, 0, 0}));
    // After the three leading bytes the blank block is zero throughout, so even the overrides read
    // 0 until the next update.
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(reader_.features[i], (Bytes{6, 0, 0, 0, 0, 0, 0, 0}));

    // One byte short, then one byte too long. Both hold a key and a detent on X, which would post
    // events and move the wheel if the length were not checked.
    reader_.Send({4, 1, 0, HbX, 1});
    reader_.Send({4, 1, 0, HbX, 1, 0, 0});
    EXPECT_TRUE(window_.events.empty());
    EXPECT_TRUE(machine_.wheel.empty());
}
