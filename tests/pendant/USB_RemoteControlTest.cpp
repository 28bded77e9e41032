// The remote control with display: potentiometers, selector, keys, pages and directions
// give their events; the three lines and the LEDs go out as the device takes them.
#include "pendant/USB_RemoteControl.h"

#include "PendantFixture.h"

namespace {

// feed, spindle, jog, step, key word.
Bytes Report(int feed, int spindle, int jog, int step, std::uint32_t keys = 0)
{
    // Eight bytes, the key word low byte first in the last three. A report of another length is
    // dropped by the pendant, so the size matters here.
    return {0,
            static_cast<std::uint8_t>(feed),
            static_cast<std::uint8_t>(spindle),
            static_cast<std::uint8_t>(jog),
            static_cast<std::uint8_t>(step),
            static_cast<std::uint8_t>(keys & 0xFF),
            static_cast<std::uint8_t>((keys >> 8) & 0xFF),
            static_cast<std::uint8_t>((keys >> 16) & 0xFF)};
}

// The number in each name is the key's, not its bit: key 8 is bit 6 and posts code 9 on page 0,
// while key 4 is bit 0 and posts code 5.
constexpr std::uint32_t RemoteKey8 = 1u << 6, RemoteKey11 = 1u << 5, RemoteKey4 = 1u << 0;
// One direction of the pad is two bits set together.
constexpr std::uint32_t Direction0 = (1u << 2) | (1u << 3);

class RemoteControlTest : public PendantTest {
protected:
    void SetUp() override
    {
        PendantTest::SetUp();
        pendant_ = std::make_unique<USB_RemoteControl>(&window_, FakeFactory(reader_));
        pendant_->EnableEventHandler(true, &window_);
    }

    // The keys only, after a first report that set the controls.
    void Keys(std::initializer_list<std::uint32_t> words)
    {
        // The four controls keep the same values in every report, so after the first one the key
        // word alone can cause a change.
        for (std::uint32_t word : words) reader_.Send(Report(128, 128, 0, 2, word));
    }

    std::unique_ptr<USB_RemoteControl> pendant_;
};

// The command byte is the line number itself, and the text is padded with blanks to 16 characters,
// so a shorter text also wipes what stood there before.
Bytes Line(int line, const std::string& text)
{
    Bytes report(18, 0);
    report[1] = static_cast<std::uint8_t>(line);
    for (std::size_t i = 0; i < 16; ++i) report[2 + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    return report;
}

} // namespace

TEST_F(RemoteControlTest, FirstReportSetsAllControlsAndEveryReportPostsAnEvent)
{
    reader_.Send(Report(0, 255, 255, 3));
    reader_.Send(Report(0, 255, 255, 3));
    reader_.Send(Report(128, 255, 0, 9));
    // The first report sets feed, spindle, velocity and step (0x02 + 0x04 + 0x08 + 0x10 = 0x1E).
    // The identical second one still posts, with an empty mask. The third leaves the spindle
    // alone, hence 0x1A.
    ASSERT_EQ(window_.Masks(), (std::vector<int>{0x1E, 0x00, 0x1A}));
    const RCEvent& first = *window_.events[0];
    EXPECT_DOUBLE_EQ(first.GetFeedOverride(), 0.0);
    EXPECT_DOUBLE_EQ(first.GetSpindleOverride(), 150.0);
    EXPECT_DOUBLE_EQ(first.GetJogVelocity(), 40.0) << "the top of the curve: two thirds of the fastest axis";
    EXPECT_DOUBLE_EQ(first.GetStepSize(), 1.0);
    // 128 is the potentiometer's 100 % point, with 0 and 255 as the ends at 0 and 150 %.
    EXPECT_DOUBLE_EQ(window_.events[2]->GetFeedOverride(), 100.0);
    EXPECT_DOUBLE_EQ(window_.events[2]->GetJogVelocity(), 0.0);
    // Selector position 9 gives a step of 0, where position 3 gave 1.0.
    EXPECT_DOUBLE_EQ(window_.events[2]->GetStepSize(), 0.0);

    TheMachineConfig.JogRapid = true;
    reader_.Send(Report(128, 255, 255, 9));
    EXPECT_DOUBLE_EQ(window_.events.back()->GetJogVelocity(), 0.0) << "rapid";
    reader_.Send({0, 1, 2, 3});
    EXPECT_EQ(window_.events.size(), 4u) << "another length is dropped";
}

TEST_F(RemoteControlTest, PageKeySwitchesThePageDependentKeysAndDirections)
{
    Keys({0, RemoteKey8, RemoteKey8 | RemoteKey11, RemoteKey8, 0});
    Keys({Direction0, Direction0 | RemoteKey11, Direction0, 0, RemoteKey4, 0});
    std::vector<std::pair<int, int>> keys;
    for (const auto& e : window_.events)
        if (e->HasKey()) keys.emplace_back(e->GetKeyCode(), e->IsKeyPressed() ? 1 : 0);
    // A key or direction held across a page change is released with its old code and pressed with
    // the new one, so no code stays pressed. Key 8 goes from 9 to 19; the direction code is 100
    // times the page number plus one, 200 on page 1 and 300 on page 2. Key 4 gives 5 on page 2 as
    // well, as it does not depend on the page.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{
                        {9, 1}, {9, 0}, {19, 1}, {19, 0},       // page 0 -> 1 with key 8 held
                        {200, 1}, {200, 0}, {300, 0}, {300, 1}, // direction held as page 1 -> 2; a key with the pad
                        {300, 0}, {5, 1}, {5, 0}}));
    std::vector<int> directionMasks;
    for (const auto& e : window_.events)
        if (e->GetKeyCode() >= 100) directionMasks.push_back(e->GetChangeMask());
    // Direction events carry the 0x20 bit alone, without velocity or step. The five are the two
    // with code 200 and the three with code 300.
    EXPECT_EQ(directionMasks, (std::vector<int>(5, 0x20)));
}

TEST_F(RemoteControlTest, DisplayLinesAndLedsAreSentWhenTheyChangeAndLedsKeptAlive)
{
    machine_.position[AxisX] = 12.5;
    machine_.position[AxisY] = -3.25;
    reader_.Send(Report(0, 255, 0, 0));
    ASSERT_TRUE(pendant_->UpdateDisplay());
    const std::vector<Bytes> expected = {
        {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Line(1, "X:  12.500 F  0%"),
        Line(2, "Y:  -3.250 S150%"),
        Line(3, "Jog:    0 T0 G53"),
    };
    EXPECT_EQ(reader_.features, expected);

    reader_.features.clear();
    // Nothing has changed since the first update, so 149 calls stay silent and the 150th sends the
    // keep-alive alone, without the lines.
    for (int i = 0; i < 149; ++i) pendant_->UpdateDisplay();
    EXPECT_TRUE(reader_.features.empty());
    pendant_->UpdateDisplay();
    ASSERT_EQ(reader_.features.size(), 1u);
    EXPECT_EQ(reader_.features[0][1], USB_RemoteControl::CommandKeepAlive);

    reader_.features.clear();
    // A text of 17 characters is refused whole, not cut to 16, and a line number above 3 is
    // refused as well.
    pendant_->SetDisplayLine(std::string(17, 'x'), 1);
    pendant_->SetDisplayLine("fine", 4);
    EXPECT_TRUE(reader_.features.empty());
    pendant_->SetDisplayLine("ok", 2);
    EXPECT_EQ(reader_.features, (std::vector<Bytes>{Line(2, "ok")}));
}

TEST_F(RemoteControlTest, WithoutRotaryAxesTheLaterPagesShowNoAxisText)
{
    // The pendant already exists from SetUp, so it has to look the axes up again when it handles a
    // report or composes its lines.
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3}, AxisLayoutSettings{});
    Keys({0, RemoteKey11, 0});
    auto lines = pendant_->ComposeLines();
    // Page 1 starts at the third axis. Z fills the first line, and the second line has no axis
    // left but keeps its override in the same columns, after 11 blanks.
    EXPECT_EQ(lines[0].substr(0, 10), "Z:   0.000");
    EXPECT_EQ(lines[1], "           S100%");
    Keys({RemoteKey11, 0});
    // Page 2 lies wholly beyond the three axes, so both lines lose their axis text and still show
    // feed and spindle.
    lines = pendant_->ComposeLines();
    EXPECT_EQ(lines[0], "           F100%");
    EXPECT_EQ(lines[1], "           S100%");
}
