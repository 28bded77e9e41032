// The hotkeys the machine sets ship, typed on the keyboard of the real window on the
// shipped "3-axis mill" in demo mode, with the set's Hotkeys.txt read as the program reads
// it at start: the arrow keys and Page Up / Page Down jog while the Jog page is shown and
// not on another page, Pause holds the feed of a run and Shift+Pause resumes it, Esc stops
// the run; from a text field (the MDI line) none of the moving keys moves the machine and
// Pause holds nothing. What is checked is the simulated machine: its position,
// whether it moves, its feed override.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "input/Hotkeys.h"
#include "runctlgui/TextDisplay.h"

#include "KeyboardHands.h"

#include <wx/notebook.h>

#include <chrono>

using namespace FrameIds;
using std::chrono::milliseconds;

namespace {

class ShippedHotkeysFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        // As the application: the table exists before the window, which takes it over and
        // reads the set's assignments once the machine is set up.
        TheHotkeys = new Hotkeys();
        MillFrameTest::SetUp();
        frame->LoadHotkeys();
        wxEvtHandler::AddFilter(&keyFilter_);
        SetLogPriority(7);
        SetLogCategoryMask(0x10);
        RunInDemoMode();
        MarkHomed();
        UseFastClock(10);
    }
    void TearDown() override
    {
        wxEvtHandler::RemoveFilter(&keyFilter_);
        MillFrameTest::TearDown();
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
    AxisVector Position() { return Machine().GetCurrentPosition(); }
    void ShowPage(int page)
    {
        frame->GetNotebook()->SetSelection(static_cast<size_t>(page));
        PumpPending();
    }
    // Gives the keyboard to a control of the window.
    bool Focus(wxWindow* control)
    {
        if (!control) return false;
        control->SetFocus();
        return PumpUntil([&] { return wxWindow::FindFocus() == control; });
    }
    // The key typed and let go at once; what it started has a moment to show.
    static void Type(const std::string& key)
    {
        ASSERT_TRUE(XDo({"key", key}));
        PumpUntil([] { return false; }, milliseconds(300));
    }
    // The key held until the machine has moved the axis in the direction, then let go;
    // false when it did not move.
    bool HoldToJog(const std::string& key, int axis, double direction)
    {
        const double from = Position()[axis];
        if (!XDo({"keydown", key})) return false;
        const bool moved =
            PumpUntil([&] { return (Position()[axis] - from) * direction > 0.01; }, std::chrono::seconds(10));
        XDo({"keyup", key});
        return PumpUntil([&] { return Idle() && frame->GetManualMove() == Corvanto2Frame::ManualNone; }) && moved;
    }
    // Nothing moved and nothing runs.
    void ExpectStanding(const AxisVector& at, const std::string& what)
    {
        EXPECT_FALSE(Machine().IsBusy()) << what;
        ExpectNear(Position(), at, 1e-9);
    }

    AppKeyFilter keyFilter_;
};

// The shipped jog keys: the key, the axis and its direction.
const struct {
    const char* key;
    int axis;
    double direction;
} JogKeys[] = {
    {"Right", 0, 1}, {"Left", 0, -1}, {"Up", 1, 1}, {"Down", 1, -1}, {"Prior", 2, 1}, {"Next", 2, -1},
};

} // namespace

TEST_F(ShippedHotkeysFrameTest, TheJogKeysJogOnlyWhileTheJogPageIsShownAndNeverFromAField)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    // Room in every direction.
    MoveTo(Axes({100, 100, -50}));
    ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));

    // Another page: the keys go their usual way.
    ShowPage(Corvanto2Frame::PageProgram);
    ASSERT_TRUE(Focus(frame->GetCodeList()));
    const int jogs = LogCount("Hotkey_JogStart");
    for (const auto& k : JogKeys) {
        const AxisVector at = Position();
        Type(k.key);
        ExpectStanding(at, std::string("the program page, ") + k.key);
    }
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs);

    // The Jog page: each key jogs its axis, and only that axis, while it is held.
    ShowPage(Corvanto2Frame::PageJogSetup);
    ASSERT_TRUE(Focus(frame->FindWindow(ID_LISTBOX1))) << "the jog speeds' list";
    for (const auto& k : JogKeys) {
        SCOPED_TRACE(k.key);
        const AxisVector from = Position();
        ASSERT_TRUE(HoldToJog(k.key, k.axis, k.direction)) << MessageLines();
        const AxisVector to = Position();
        for (int axis = 0; axis < NumAxes; ++axis) {
            if (axis != k.axis) {
                EXPECT_NEAR(to[axis], from[axis], 1e-9) << "axis " << axis;
            }
        }
    }
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs + 6);

    // The MDI line keeps every moving key, on the Jog page too, and Pause holds no feed.
    ASSERT_TRUE(FocusMdiField(*frame));
    for (const auto& k : JogKeys) {
        const AxisVector at = Position();
        Type(k.key);
        ExpectStanding(at, std::string("the MDI line, ") + k.key);
    }
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs + 6);
    Type("Pause");
    EXPECT_EQ(Machine().GetFeedOverride(), 100.0) << "Pause in the MDI line";
    EXPECT_EQ(frame->GetFeedOverride(), 100.0);
}

TEST_F(ShippedHotkeysFrameTest, PauseHoldsTheFeedShiftPauseResumesAndEscStopsOnAnyPage)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    MoveTo(Axes({100, 100, 0}));
    // A long cut along X, in machine coordinates.
    Load("long.nc", "%\nG53 G1 X450 F600\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));
    ShowPage(Corvanto2Frame::PageProgram);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON4)) << "Start";
    ASSERT_TRUE(PumpUntil([&] { return Position()[0] > 101.0; }, std::chrono::seconds(10))) << MessageLines();
    ASSERT_TRUE(Focus(frame->GetCodeList()));

    // Pause: the feed is held, the machine stands in the cut with the run on.
    ASSERT_TRUE(XDo({"key", "Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 0.0; })) << "Pause holds the feed";
    // It stands once two looks a moment apart find it at the same place.
    double held = Position()[0];
    bool stands = false;
    for (int look = 0; look < 50 && !stands; ++look) {
        PumpUntil([] { return false; }, milliseconds(200));
        const double x = Position()[0];
        stands = x == held;
        held = x;
    }
    ASSERT_TRUE(stands) << "the machine stands";
    EXPECT_LT(held, 450.0);
    EXPECT_TRUE(frame->GetExecState().IsRunning());

    // Shift+Pause: it goes on.
    ASSERT_TRUE(XDo({"key", "shift+Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 100.0; })) << "Shift+Pause resumes";
    ASSERT_TRUE(PumpUntil([&] { return Position()[0] > held + 1.0; }, std::chrono::seconds(10))) << "it moves on";

    // Esc, from the Jog page: the run stops short of its end.
    ShowPage(Corvanto2Frame::PageJogSetup);
    ASSERT_TRUE(Focus(frame->FindWindow(ID_LISTBOX1)));
    ASSERT_TRUE(XDo({"key", "Escape"}));
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(10))) << "Esc stops the run";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_LT(Position()[0], 449.0);
    EXPECT_FALSE(Messages("Completed at: ")) << MessageLines();
}
