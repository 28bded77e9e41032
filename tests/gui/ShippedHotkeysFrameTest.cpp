// The hotkeys the machine sets ship, typed on the keyboard of the real window on the
// shipped "3-axis mill" in demo mode, with the set's Hotkeys.txt read as the program reads
// it at start: the arrow keys and Page Up / Page Down jog while the Jog page is shown and
// not on another page, Pause holds the feed of a run (a job with an F word on every line
// too) and Shift+Pause resumes it, Esc stops the run; from a text field (the MDI line) none of the moving keys moves the machine and
// Pause holds nothing; the jog speed's spin button keeps its arrow keys, and each of them,
// and each click on it, steps the speed once; while a menu of the window is open, its keys
// are the menu's. What is checked is the simulated machine: its position, whether it
// moves, its feed override.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "input/Hotkeys.h"
#include "runctlgui/TextDisplay.h"

#include "KeyboardHands.h"

#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <limits>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>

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
        // Ten times real time; a run can be held where the test acts on it (HoldAt).
        clock_ = &UseHoldingClock(10);
        clock_->holdWhen = [this] {
            return Machine().GetCursor() >= holdLine_.load() || Position()[0] >= holdX_.load();
        };
    }
    void TearDown() override
    {
        wxEvtHandler::RemoveFilter(&keyFilter_);
        MillFrameTest::TearDown();
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
    AxisVector Position() { return Machine().GetCurrentPosition(); }
    // The run stands once it reached the line or X passed the position (machine
    // coordinates), still under way, until a command comes or Release: a key pressed there
    // finds it there however late the test's thread looks.
    void HoldAt(int line, double x = std::numeric_limits<double>::infinity())
    {
        holdLine_ = line;
        holdX_ = x;
        clock_->hold.Hold();
    }
    void Release() { clock_->hold.Release(); }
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
    // From X 100 Y 100 at the top, the program (a cut along X to 450) loaded and started
    // with Start on the program page; it returns once X has moved, held there (HoldAt),
    // with the keyboard on the program list.
    void StartCutAlongX(const std::string& program)
    {
        MoveTo(Axes({100, 100, 0}));
        Load("long.nc", program);
        ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
        ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));
        ShowPage(Corvanto2Frame::PageProgram);
        HoldAt(std::numeric_limits<int>::max(), 101.5);
        ASSERT_TRUE(Click(ID_BITMAPBUTTON4)) << "Start";
        ASSERT_TRUE(PumpUntil([&] { return Position()[0] > 101.0; }, std::chrono::seconds(10))) << MessageLines();
        ASSERT_TRUE(Focus(frame->GetCodeList()));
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
    HoldingClock* clock_ = nullptr;
    std::atomic<int> holdLine_{std::numeric_limits<int>::max()};
    std::atomic<double> holdX_{std::numeric_limits<double>::infinity()};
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

TEST_F(ShippedHotkeysFrameTest, AnOpenMenuOfTheWindowKeepsTheJogKeys)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    MoveTo(Axes({100, 100, -50}));
    if (!frame->GetMenuBar()) frame->ShowToolbar(false);
    ASSERT_TRUE(frame->GetMenuBar());
    // The window's menus opened and closed, as the toolkit tells the window.
    int menusOpen = 0;
    auto opened = [&](wxMenuEvent& event) {
        ++menusOpen;
        event.Skip();
    };
    auto closed = [&](wxMenuEvent& event) {
        --menusOpen;
        event.Skip();
    };
    frame->Bind(wxEVT_MENU_OPEN, opened);
    frame->Bind(wxEVT_MENU_CLOSE, closed);
    ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));
    ShowPage(Corvanto2Frame::PageJogSetup);
    ASSERT_TRUE(Focus(frame->FindWindow(ID_LISTBOX1)));
    const int jogs = LogCount("Hotkey_JogStart");

    // F10 opens the menu bar; Right is the menu's, and the machine stands.
    ASSERT_TRUE(XDo({"key", "F10"}));
    ASSERT_TRUE(PumpUntil([&] { return menusOpen > 0; })) << "F10 opens the menu bar";
    const AxisVector at = Position();
    Type("Right");
    ExpectStanding(at, "Right with the menu bar open");
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs);
    EXPECT_GT(menusOpen, 0) << "the menu bar stays open";

    // Esc closes the menu; then Right jogs again.
    ASSERT_TRUE(XDo({"key", "Escape"}));
    ASSERT_TRUE(PumpUntil([&] { return menusOpen == 0; })) << "Esc closes the menu";
    ExpectStanding(at, "Esc with the menu bar open");
    ASSERT_TRUE(HoldToJog("Right", 0, 1)) << MessageLines();
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs + 1);
    frame->Unbind(wxEVT_MENU_OPEN, opened);
    frame->Unbind(wxEVT_MENU_CLOSE, closed);
}

TEST_F(ShippedHotkeysFrameTest, PauseHoldsTheFeedShiftPauseResumesAndEscStopsOnAnyPage)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    // A long cut along X, in machine coordinates.
    ASSERT_NO_FATAL_FAILURE(StartCutAlongX("%\nG53 G1 X450 F600\nM30\n"));

    // Pause: the feed is held, the machine stands in the cut with the run on.
    ASSERT_TRUE(XDo({"key", "Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 0.0; })) << "Pause holds the feed";
    Release();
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

    // Shift+Pause: it goes on, to be held again a little further on for the Esc.
    HoldAt(std::numeric_limits<int>::max(), held + 1.5);
    ASSERT_TRUE(XDo({"key", "shift+Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 100.0; })) << "Shift+Pause resumes";
    ASSERT_TRUE(PumpUntil([&] { return Position()[0] > held + 1.0; }, std::chrono::seconds(10))) << "it moves on";

    // Esc, from the Jog page: the run stops short of its end.
    ShowPage(Corvanto2Frame::PageJogSetup);
    ASSERT_TRUE(Focus(frame->FindWindow(ID_LISTBOX1)));
    ASSERT_TRUE(XDo({"key", "Escape"}));
    Release();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(10))) << "Esc stops the run";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_LT(Position()[0], 449.0);
    EXPECT_FALSE(Messages("Completed at: ")) << MessageLines();
}

// Stop while Pause holds the feed: the run ends as every stop does, its stop macro (the
// lift, the spindle off) at the override the hold took back, instead of waiting held for
// a resume that a stopped run never gets.
TEST_F(ShippedHotkeysFrameTest, StopWhilePauseHoldsEndsTheRun)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    // In the cut, 20 mm below the top, from where the stop macro lifts the tool.
    ASSERT_NO_FATAL_FAILURE(StartCutAlongX("%\nS10000 M3\nG53 G1 Z-20 F600\nG53 G1 X450 F600\nM30\n"));
    ASSERT_TRUE(XDo({"key", "Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 0.0; })) << "Pause holds the feed";
    Release();

    ASSERT_TRUE(Click(ID_BITMAPBUTTON7)) << "Stop";
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(10))) << "Stop ends the held run\n"
                                                                             << MessageLines();
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_FALSE(Machine().GetFlags() & BackEnd::statePause);
    EXPECT_LT(Position()[0], 449.0);
    EXPECT_GT(Position()[2], -20.0 + 1.0) << "lifted out of the cut";
    EXPECT_FALSE(Messages("Completed at: ")) << MessageLines();
    EXPECT_EQ(frame->GetFeedOverride(), 100.0);
    EXPECT_EQ(Machine().GetFeedOverride(), 100.0);
}

// A job as CAM posts write it, an F word on every line: a circle of 3000 short lines
// around the work offset's zero, cut 1 mm deep. Pause holds it where it stands (not one
// line jumps to its end), Shift+Pause goes on, and the run ends at the job's real end,
// completed once, one part counted; the feed override is back where it was.
TEST_F(ShippedHotkeysFrameTest, PauseHoldsAJobWithAFeedWordOnEveryLineAndItEndsAtItsRealEnd)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    const AxisVector g54 = Axes({250, 175, -90});
    TheMachineConfig.WorkOffsets[0] = g54;
    ActiveMachineState.load()->SetCurrOffsetFromFile(1);
    constexpr double Radius = 20.0;
    constexpr int Lines = 3000;
    std::string job = "%\nG17 G21 G90 G54\nS10000 M3\nG0 Z5\nG0 X20 Y0\nG1 Z-1 F400.000\n";
    for (int i = 1; i <= Lines; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / Lines;
        job += wxString::Format("G1 X%.3f Y%.3f F400.000\n", Radius * std::cos(angle), Radius * std::sin(angle))
                   .utf8_string();
    }
    job += "G0 Z6\nM5\nM30\n";
    Load("circle.nc", job);
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    const double parts = ActiveMachineState.load()->GetVar(919);
    ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));
    ShowPage(Corvanto2Frame::PageProgram);
    // A sixth of the circle cut, the run held there for the Pause.
    HoldAt(6 + Lines / 6 + 1);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON4)) << "Start";
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetCursor() > 6 + Lines / 6 || Idle(); }, std::chrono::seconds(60)))
        << MessageLines();
    ASSERT_FALSE(Idle()) << MessageLines();
    ASSERT_TRUE(Focus(frame->GetCodeList()));

    ASSERT_TRUE(XDo({"key", "Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 0.0; })) << "Pause holds the feed";
    Release();
    AxisVector held = Position();
    bool stands = false;
    for (int look = 0; look < 50 && !stands; ++look) {
        PumpUntil([] { return false; }, milliseconds(200));
        const AxisVector now = Position();
        stands = now == held;
        held = now;
    }
    ASSERT_TRUE(stands) << "the machine stands";
    SaveScreenshot(frame, "held");
    // Held in the cut, where it stood, with the run on.
    PumpUntil([] { return false; }, milliseconds(500));
    ExpectNear(Position(), held, 1e-9);
    EXPECT_NEAR(held[2], g54[2] - 1.0, 1e-9) << "in the cut";
    EXPECT_NEAR(std::hypot(held[0] - g54[0], held[1] - g54[1]), Radius, 0.01) << "on the circle";
    EXPECT_GT(held[1], g54[1] + 1.0) << "short of the job's end";
    EXPECT_TRUE(frame->GetExecState().IsRunning());
    EXPECT_FALSE(Messages("Completed at: ")) << MessageLines();
    EXPECT_EQ(ActiveMachineState.load()->GetVar(919), parts);

    ASSERT_TRUE(XDo({"key", "shift+Pause"}));
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetFeedOverride() == 100.0; })) << "Shift+Pause resumes";
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(60))) << MessageLines();
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); })) << MessageLines();
    // The job's end (X20 Y0, Z6), from where the end macro lifts the tool to the safe height.
    ExpectNear(Position(), g54 + Axes({Radius, 0, 10}), 1e-6);
    EXPECT_EQ(ActiveMachineState.load()->GetVar(919), parts + 1) << "one part";
    EXPECT_EQ(frame->GetFeedOverride(), 100.0);
    SaveScreenshot(frame);
}

namespace {

// Ends the process with a message when the window has not come back within the limit: a
// window whose event loop hangs would hold the test until the executable's own limit.
class FreezeGuard {
public:
    explicit FreezeGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(30))
        : what_(std::move(what)), watcher_([this, limit] { Watch(limit); })
    {
    }
    ~FreezeGuard()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            back_ = true;
        }
        changed_.notify_one();
        watcher_.join();
    }

private:
    void Watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, limit, [this] { return back_; })) return;
        std::fprintf(stderr, "The window froze: %s did not come back within %lld s.\n", what_.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    std::string what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool back_ = false;
    std::thread watcher_;
};

// What the jog speed display shows for a speed per second.
std::string ShownJogSpeed(double speed)
{
    return speed == 0.0 ? "Rapid move" : std::string(wxString::Format("%.0f mm/min", speed * 60.0).utf8_str());
}

} // namespace

// The spin button beside the jog speed, with the keyboard on it: Up and Down, and a click on
// its plus or minus arrow, each take the jog speed one step (times or divided by 1.1) in
// their direction, from the top of the speeds into rapid and back, and below one unit per
// second; the window keeps answering and the machine stands.
TEST_F(ShippedHotkeysFrameTest, TheJogSpeedSpinStepsTheSpeedOnceForEachKeyOrClickAndNeverJogs)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    MoveTo(Axes({100, 100, -50}));
    const AxisVector at = Position();
    const int jogs = LogCount("Hotkey_JogStart");
    ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));
    ShowPage(Corvanto2Frame::PageJogSetup);
    wxWindow* spin = frame->FindWindow(ID_SPINBUTTON1);
    auto* shown = dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_TEXTCTRL7));
    ASSERT_TRUE(spin && shown);
    ASSERT_TRUE(Focus(spin));
    const double cap = 50.0 * 2.0 / 3.0;

    // Acts and waits for the jog speed to change; then it is `expected`, shown, and the
    // machine has not moved.
    const auto step = [&](const std::string& what, const std::function<bool()>& act, double expected) {
        SCOPED_TRACE(what);
        const double from = frame->GetJogSpeed();
        {
            const FreezeGuard guard(what);
            ASSERT_TRUE(act());
            EXPECT_TRUE(PumpUntil([&] { return frame->GetJogSpeed() != from; })) << "the speed stays " << from;
            PumpPending();
            PumpPending();
        }
        EXPECT_NEAR(frame->GetJogSpeed(), expected, 1e-9);
        EXPECT_EQ(std::string(shown->GetValue().utf8_str()), ShownJogSpeed(expected));
        EXPECT_EQ(wxWindow::FindFocus(), spin);
        ExpectStanding(at, what);
        EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs) << "the spin's keys jog nothing";
    };
    const auto key = [](const std::string& name) { return [name] { return XDo({"key", name}); }; };
    // GTK draws the two arrows side by side, minus on the left: a click on the left or the
    // right quarter.
    const auto click = [spin](bool up) {
        return [spin, up] {
            const wxRect r = spin->GetScreenRect();
            wxUIActionSimulator mouse;
            mouse.MouseMove(up ? r.x + r.width * 3 / 4 : r.x + r.width / 4, r.y + r.height / 2);
            mouse.MouseClick();
            return true;
        };
    };

    frame->SelectJogSpeed(2); // 1000 mm/min
    const double listed = 1000.0 / 60.0;
    step("Up", key("Up"), listed * 1.1);
    step("Down", key("Down"), listed);
    step("a click on the plus arrow", click(true), listed * 1.1);
    step("a click on the minus arrow", click(false), listed);

    // From the top of the speeds into rapid, and back to the cap.
    frame->SelectJogSpeed(3); // 2000 mm/min, the cap
    step("Up at the cap", key("Up"), 0.0);
    step("Down from rapid", key("Down"), cap);
    step("a click on the plus arrow at the cap", click(true), 0.0);
    step("a click on the minus arrow in rapid", click(false), cap);

    // Below one unit per second, step by step.
    frame->SelectJogSpeed(0); // 100 mm/min
    double expected = 100.0 / 60.0;
    for (int n = 1; n <= 7; ++n) {
        expected /= 1.1;
        step("Down " + std::to_string(n) + " from 100 mm/min", key("Down"), expected);
    }
    step("Up below one unit per second", key("Up"), expected * 1.1);
}
