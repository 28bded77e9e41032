// The real program started as a new operator starts it, on an empty data folder under a
// window manager: the language, then the machine set ("3-axis mill" chosen), then the main
// window with the machine's axes, the hardware dialog (nothing is configured yet) and the
// two notices of the start, each once and each above the window; ticked off, neither comes
// again at the next start, nor does any other dialog. The tool in the spindle, its length and
// the selected work offset that a job left survive a crash of the program.
// On the set's own work offset (its Z 90 mm below the top), a run started with a click on
// Start stops at Esc, and Run-from goes on from the line it stopped at to the job's end.
// The feed override, the jog speed and the menu bar stay as the operator left them.
#include "ProgramRun.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// A picture of the window as the X server shows it.
void KeepPicture(const std::string& window, const std::string& suffix)
{
    const ScreenRect area = WindowRect(window);
    EXPECT_TRUE(SaveScreenAreaIn(area.x, area.y, area.width, area.height, ArtefactsFolder(), suffix)) << window;
}

// The titles of the dialogs the log says came, in order.
std::vector<std::string> DialogsOf(const std::string& log)
{
    std::vector<std::string> titles;
    for (size_t at = log.find(" Dialog: "); at != std::string::npos; at = log.find(" Dialog: ", at + 1)) {
        const size_t begin = at + 9;
        titles.push_back(log.substr(begin, log.find('\n', begin) - begin));
    }
    return titles;
}

// Answers a notice after ticking "Don't display this message again" (the check box comes
// before the OK button).
void TickAndAnswer(const std::string& box)
{
    ProgramRun::Activate(box);
    RunX({"xdotool", "key", "--clearmodifiers", "shift+Tab", "space", "Return"});
}

// A data folder after a first start on the shipped "3-axis mill" in demo mode, every
// question answered with its first offer; the notices of the start are switched off and the
// unhomed machine starts without asking.
void PrepareMillFolder(TempDir& data)
{
    const fs::path log = data.Path() / "log.txt";
    {
        ProgramRun first({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(first.AnswerStart(log, WindowWait)) << first.Situation(log) << first.StandardError();
        ASSERT_EQ(first.Terminate(WindowWait), 0) << first.StandardError();
    }
    ASSERT_NE(ReadWhole(log).find("3-axis mill.ini"), std::string::npos) << ReadWhole(log);
    SetFileKey(data.Path() / "ParameterTable.txt", "WarnHomeMode", "2");
    SetFileKey(data.Path() / "GuiSettings.txt", "doNotAnoy_01", "1");
    SetFileKey(data.Path() / "GuiSettings.txt", "doNotAnoy_02", "1");
    fs::remove(log);
}

// Binds a key to a hotkey command, as the hotkey dialog stores it, in the entry `entry`.
void BindKey(const fs::path& data, int entry, int command, const std::string& name, int code)
{
    const std::string n = (entry < 10 ? "_0" : "_") + std::to_string(entry);
    const fs::path file = data / "Hotkeys.txt";
    SetFileKey(file, "HK_Actnum" + n, std::to_string(command));
    SetFileKey(file, "HK_Type" + n, "1");
    SetFileKey(file, "HK_Char" + n, name);
    SetFileKey(file, "HK_Code" + n, std::to_string(code));
    SetFileKey(file, "HK_Mod" + n, "0");
}

wxImage ScreenArea(const ScreenRect& area) { return ScreenAreaImage(area.x, area.y, area.width, area.height); }

// Where the screen shows the picture within the area (its centre, in screen coordinates):
// the place where every opaque pixel of the picture matches the screen closely (a button
// draws it over its own background).
std::optional<wxPoint> FindPicture(const wxImage& picture, const ScreenRect& area)
{
    const wxImage shown = ScreenArea(area);
    std::vector<wxPoint> opaque;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if (!picture.HasAlpha() || picture.GetAlpha(x, y) == 255) opaque.emplace_back(x, y);
    if (opaque.empty() || !shown.IsOk()) return std::nullopt;
    const unsigned char* want = picture.GetData();
    const unsigned char* have = shown.GetData();
    const auto close = [&](const wxPoint& p, int x, int y) {
        const unsigned char* a = want + 3 * (p.y * picture.GetWidth() + p.x);
        const unsigned char* b = have + 3 * (y * shown.GetWidth() + x);
        return std::abs(a[0] - b[0]) < 24 && std::abs(a[1] - b[1]) < 24 && std::abs(a[2] - b[2]) < 24;
    };
    // A few pixels spread over the picture rule most places out at once.
    std::vector<wxPoint> samples;
    for (size_t i = 0; i < opaque.size(); i += std::max<size_t>(1, opaque.size() / 8)) samples.push_back(opaque[i]);
    const size_t allowed = opaque.size() / 50;
    for (int top = 0; top + picture.GetHeight() <= shown.GetHeight(); ++top) {
        for (int left = 0; left + picture.GetWidth() <= shown.GetWidth(); ++left) {
            size_t sampleMisses = 0;
            for (const wxPoint& p : samples) sampleMisses += close(p, left + p.x, top + p.y) ? 0 : 1;
            if (sampleMisses > 1) continue;
            size_t misses = 0;
            for (const wxPoint& p : opaque)
                if (!close(p, left + p.x, top + p.y) && ++misses > allowed) break;
            if (misses <= allowed)
                return wxPoint(area.x + left + picture.GetWidth() / 2, area.y + top + picture.GetHeight() / 2);
        }
    }
    return std::nullopt;
}

// Where the screen shows a row of the colour the toolkit marks chosen items with (the code
// list's current line), at least `width` pixels long: the middle of its top edge, in screen
// coordinates, and its height.
std::optional<wxRect> FindChosenRow(const ScreenRect& area, int width)
{
    const wxImage shown = ScreenArea(area);
    if (!shown.IsOk()) return std::nullopt;
    const wxColour chosen = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const auto close = [&](int x, int y) {
        return std::abs(shown.GetRed(x, y) - chosen.Red()) < 24 &&
               std::abs(shown.GetGreen(x, y) - chosen.Green()) < 24 &&
               std::abs(shown.GetBlue(x, y) - chosen.Blue()) < 24;
    };
    for (int y = 0; y < shown.GetHeight(); ++y) {
        int run = 0;
        for (int x = 0; x < shown.GetWidth(); ++x) {
            run = close(x, y) ? run + 1 : 0;
            if (run < width) continue;
            // The row's whole width, and its height in a column beyond the text near its
            // end (the focus frame dots a line or two across it).
            while (x + 1 < shown.GetWidth() && close(x + 1, y)) ++x, ++run;
            const int column = x - 8;
            int height = 1;
            for (int line = y + 1, gap = 0; line < shown.GetHeight() && gap < 3; ++line) {
                gap = close(column, line) ? 0 : gap + 1;
                if (gap == 0) height = line - y + 1;
            }
            return wxRect(area.x + x - run / 2, area.y + y, run, height);
        }
    }
    return std::nullopt;
}

// A place for the pointer where it touches no control of the window: beside or below it on
// the screen, or the status bar's far corner of a window that fills the screen.
wxPoint PointerAside(const ScreenRect& window)
{
    const wxSize screen = wxGetDisplaySize();
    if (window.x + window.width + 2 < screen.x) return {window.x + window.width + 2, window.y + window.height / 2};
    if (window.y + window.height + 2 < screen.y) return {window.x + window.width / 2, window.y + window.height + 2};
    return {window.x + window.width - 1, window.y + window.height - 1};
}

// Clicks the main window's button that shows the program's picture `name` ("start",
// "runfrom"), once the screen shows it there (enabled, drawn, uncovered). The pointer first
// leaves the window, so that no control under it is drawn hovered or covered by its
// tooltip. False, with a picture of the window kept, when the button did not show.
bool ClickButton(const ProgramRun& run, const std::string& main, const std::string& name)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const wxImage picture(
        (fs::path(CORVANTO2_EXE).parent_path().parent_path() / "resources/images_cr/normal" / (name + ".png")).string(),
        wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(picture.IsOk()) << name;
    if (!picture.IsOk()) return false;
    std::optional<wxPoint> button;
    const bool found = WaitUntil(
        [&] {
            run.AnswerDialogs();
            const ScreenRect window = WindowRect(main);
            RunX({"xdotool", "mousemove", "--sync", std::to_string(PointerAside(window).x),
                  std::to_string(PointerAside(window).y)});
            button = FindPicture(picture, window);
            return button.has_value();
        },
        WindowWait);
    if (!found) {
        KeepPicture(main, name + "-missing");
        return false;
    }
    RunX({"xdotool", "mousemove", "--sync", std::to_string(button->x), std::to_string(button->y), "click", "1"});
    return true;
}

} // namespace

TEST(FirstStartTest, ANewOperatorChoosesTheMachineAndMeetsEachNoticeOnce)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
    TempDir data;
    const fs::path log = data.Path() / "log.txt";
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(run.Started());
        const std::string language = ProgramRun::WaitForWindow("^Corvanto2 translation$", WindowWait);
        ASSERT_FALSE(language.empty()) << run.StandardError() << ReadWhole(log);
        ASSERT_TRUE(ProgramRun::PressKey(language, "Return"));

        // The machine sets the program ships; the first is the 3-axis mill.
        const std::string sets = ProgramRun::WaitForWindow("^Predefined parameters$", WindowWait);
        ASSERT_FALSE(sets.empty()) << ReadWhole(log);
        KeepPicture(sets, "sets");
        ProgramRun::Activate(sets);
        RunX({"xdotool", "key", "--clearmodifiers", "Down", "Tab", "Return"});
        ASSERT_TRUE(ProgramRun::WaitGone(sets, seconds(10)));

        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        ASSERT_FALSE(main.empty()) << ReadWhole(log);
        // No hardware is configured yet: the hardware dialog comes first; "Save" without
        // a module runs in demo mode.
        const std::string hardware = ProgramRun::WaitForWindow("^Select Controller Hardware$", WindowWait);
        ASSERT_FALSE(hardware.empty()) << ReadWhole(log);
        ASSERT_TRUE(ProgramRun::PressKey(hardware, "Return"));
        for (const char* notice : {"^Important information$", "^Additional hint$"}) {
            const std::string box = ProgramRun::WaitForWindow(notice, WindowWait);
            ASSERT_FALSE(box.empty()) << notice << "\n" << ReadWhole(log);
            EXPECT_TRUE(WaitUntil([&] { return ProgramRun::IsAbove(box, main); }, seconds(5)))
                << notice << " stands behind the main window";
            TickAndAnswer(box);
            ASSERT_TRUE(ProgramRun::WaitGone(box, seconds(10))) << notice;
        }
        ASSERT_TRUE(WaitForText(log, "Init() ok", WindowWait)) << ReadWhole(log);
        // The checks of the first idle moment (pendants, folders) come and ask nothing.
        ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << ReadWhole(log);
        KeepPicture(main, "window");

        EXPECT_EQ(DialogsOf(ReadWhole(log)), (std::vector<std::string>{"Corvanto2 translation", "Predefined parameters",
                                                                       "Select Controller Hardware",
                                                                       "Important information", "Additional hint"}));
        EXPECT_NE(ReadWhole(log).find("Path: " + (data.Path() / "defaults" / "3-axis mill.ini").string()),
                  std::string::npos);
        const std::string table = data.Read("ParameterTable.txt");
        for (const char* axis : {"Axis#0=X", "Axis#1=Y", "Axis#2=Z", "DisplayAxis_02=1"})
            EXPECT_NE(table.find(axis), std::string::npos) << axis;
        EXPECT_TRUE(fs::is_regular_file(data.Path() / "macros" / "PrgResume.txt"));
        EXPECT_TRUE(fs::is_regular_file(data.Path() / "macros" / "G81.txt"));
        EXPECT_TRUE(fs::is_directory(data.Path() / "backup"));
        EXPECT_EQ(run.Terminate(WindowWait), 0) << run.StandardError();
    }

    // The next start asks nothing.
    fs::remove(log);
    {
        ProgramRun again({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << again.StandardError() << ReadWhole(log);
        EXPECT_TRUE(DialogsOf(ReadWhole(log)).empty()) << ReadWhole(log);
        EXPECT_EQ(again.Terminate(WindowWait), 0) << again.StandardError();
    }

    // The operator's job selects G55 and changes to tool 2 (40 mm long; the tool change
    // asks for it): loaded as the last job and started with F5. Then the program is killed,
    // as in a crash. The start after it goes on with tool 2, its length and G55.
    const fs::path job = data.Write("jobs/tool.nc", "%\nG55\nT2 M6\nM30\n");
    const auto setKey = [&](const std::string& file, const std::string& key, const std::string& value) {
        SetFileKey(data.Path() / file, key, value);
    };
    setKey("ParameterTable.txt", "LoadLastJob", "1");
    // The machine is not homed: the start goes on without asking.
    setKey("ParameterTable.txt", "WarnHomeMode", "2");
    setKey("GuiSettings.txt", "recentFiles_00", job.string());
    // F5 starts the program.
    const std::vector<std::pair<std::string, std::string>> startKey = {
        {"HK_Actnum_01", "96"}, {"HK_Type_01", "1"}, {"HK_Char_01", "F5"}, {"HK_Code_01", "344"}, {"HK_Mod_01", "0"}};
    for (const auto& [key, value] : startKey) setKey("Hotkeys.txt", key, value);
    fs::remove(log);
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        ASSERT_FALSE(main.empty()) << run.StandardError();
        ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << ReadWhole(log);
        ASSERT_TRUE(WaitForText(log, "tool.nc", WindowWait)) << ReadWhole(log);
        // A key that comes while the program loads is refused: F5 goes once the load has ended.
        ASSERT_TRUE(WaitForText(log, "Input taken again: the load has ended", WindowWait)) << ReadWhole(log);
        ASSERT_TRUE(ProgramRun::TypeKey(main, "F5"));
        const std::string change = ProgramRun::WaitForWindow("^Confirm toolchange$", WindowWait);
        ASSERT_FALSE(change.empty()) << ReadWhole(log);
        ASSERT_TRUE(ProgramRun::PressKey(change, "Return"));
        ASSERT_TRUE(WaitForText(log, "Completed at", WindowWait)) << ReadWhole(log);
        // Time for a poll or two, then the crash.
        ASSERT_TRUE(WaitForText(log, "machine state stored: T2 P0 length -10.000000 G55", WindowWait)) << ReadWhole(log);
        kill(run.Pid(), SIGKILL);
        ASSERT_TRUE(run.WaitExit(WindowWait).has_value());
    }
    fs::remove(log);
    setKey("ParameterTable.txt", "LoadLastJob", "0");
    ProgramRun after({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << after.StandardError() << ReadWhole(log);
    ASSERT_TRUE(WaitForText(log, "machine state at start: ", WindowWait)) << ReadWhole(log);
    EXPECT_NE(ReadWhole(log).find("machine state at start: T2 P0 length -10.000000 G55"), std::string::npos)
        << ReadWhole(log);
    EXPECT_EQ(after.Terminate(WindowWait), 0) << after.StandardError();
}

// The later starts of an operator on the shipped "3-axis mill", under a window manager.
class PreparedMillTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        if (!ProgramRun::IsWindowManagerRunning())
            GTEST_SKIP() << "needs a window manager (run-under-xvfb.sh --wm openbox)";
        PrepareMillFolder(data);
    }

    TempDir data;
};

// The operator's G54 with the set's own Z (90 mm below the top of the travel) and a job with
// spindle, coolant and a long cut. Start is clicked with the mouse, so the button takes the
// keyboard, and the run disables it: Esc, the set's key for "Stop program", still stops the
// machine in the cut. Run-from ("retract, move, plunge", the dialog's first way) goes on
// from the line after the one it stopped at: the pass over the lines before it (spindle,
// coolant and moves through the offset) is accepted, the resume macro brings the tool back
// and the job runs to its end.
TEST_F(PreparedMillTest, EscStopsARunStartedByAClickAndRunFromGoesOnToTheEnd)
{
    const std::string table = data.Read("ParameterTable.txt");
    ASSERT_NE(table.find("OffsetG54_02=-90"), std::string::npos) << "the set's G54 has its Z part";
    // The operator has touched the stock's corner in the middle of the table.
    SetFileKey(data.Path() / "ParameterTable.txt", "OffsetG54_00", "250");
    SetFileKey(data.Path() / "ParameterTable.txt", "OffsetG54_01", "175");

    // L0 waits for the machine: the print tells that the tool is down in the cut.
    const fs::path job =
        data.Write("jobs/cut.nc", "%\nG90 G21 G54\nS12000 M3\nM8\nG0 Z5\nG0 X20 Y20\nG1 Z-1 F300\n"
                                  "L0\nPRINT \"in the cut\"\nG1 X200 F600\nG1 Y100\nG0 Z5\nM5\nM9\nM30\n");
    SetFileKey(data.Path() / "ParameterTable.txt", "LoadLastJob", "1");
    SetFileKey(data.Path() / "GuiSettings.txt", "recentFiles_00", job.string());
    const fs::path log = data.Path() / "log.txt";
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(main.empty()) << run.StandardError();
    ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << ReadWhole(log);
    ASSERT_TRUE(WaitForText(log, "cut.nc", WindowWait)) << ReadWhole(log);
    ProgramRun::Activate(main);

    ASSERT_TRUE(ClickButton(run, main, "start")) << "the Start button is not on the screen\n" << ReadWhole(log);
    ASSERT_TRUE(WaitForText(log, "UserAction: StartButton", seconds(20))) << ReadWhole(log);
    ASSERT_TRUE(WaitForText(log, "in the cut", WindowWait)) << ReadWhole(log);
    KeepPicture(main, "running");
    // Esc, typed where the keyboard is now (on the button the click left it on).
    RunX({"xdotool", "key", "--clearmodifiers", "Escape"});
    ASSERT_TRUE(WaitForText(log, "Stopped at", seconds(10))) << ReadWhole(log);
    EXPECT_EQ(ReadWhole(log).find("Completed at"), std::string::npos) << ReadWhole(log);
    KeepPicture(main, "stopped");

    // The code list shows the line the run stopped at chosen; the operator clicks the line
    // after it (G1 Y100): Run-from is offered from there.
    std::optional<wxRect> stopped;
    ASSERT_TRUE(WaitUntil([&] { return (stopped = FindChosenRow(WindowRect(main), 150)).has_value(); }, WindowWait))
        << ReadWhole(log);
    const wxPoint next(stopped->x, stopped->y + stopped->height + stopped->height / 2);
    RunX({"xdotool", "mousemove", "--sync", std::to_string(next.x), std::to_string(next.y), "click", "1"});
    const bool chosen = WaitForText(log, "UserAction: CodeListLine=11", seconds(20));
    KeepPicture(main, "chosen");
    ASSERT_TRUE(chosen) << "clicked at " << next.x << "," << next.y << "\n" << ReadWhole(log);
    ASSERT_TRUE(ClickButton(run, main, "runfrom")) << "the Run-from button is not on the screen\n" << ReadWhole(log);
    const std::string dialog = ProgramRun::WaitForWindow("^Resume Program$", WindowWait);
    ASSERT_FALSE(dialog.empty()) << ReadWhole(log);
    KeepPicture(dialog, "resume");
    ASSERT_TRUE(ProgramRun::PressKey(dialog, "Return")) << ReadWhole(log);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string text = ReadWhole(log);
            return text.find("Completed at") != std::string::npos ||
                   text.find("Ended by an error at") != std::string::npos;
        },
        WindowWait))
        << ReadWhole(log);
    KeepPicture(main, "completed");
    const std::string text = ReadWhole(log);
    // From the answer on: the pass over lines 1 to 10 is accepted; the resume macro brings
    // the tool back and switches the spindle (M3) and the flood coolant (M8) on, as the
    // program has them at line 11; the job's own M5 and M9 switch them off at its end.
    const size_t from = text.find("Dialog answered: Resume Program");
    ASSERT_NE(from, std::string::npos) << text;
    EXPECT_EQ(text.find("out of range", from), std::string::npos) << text;
    EXPECT_EQ(text.find("Ended by an error at", from), std::string::npos) << text;
    size_t at = from;
    for (const char* step :
         {"PrgResume Macro", "macros/M3.txt", "macros/M8.txt", "macros/M5.txt", "macros/M9.txt", "Completed at"}) {
        at = text.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << text.substr(from);
    }
    EXPECT_EQ(run.Terminate(WindowWait), 0) << run.StandardError();
}

// The operator steps the feed override up twice and the jog speed down once, with keys of
// the hotkey table, and ends the program. The next start has them as they were, and shows
// the menu bar (F10 opens its first menu); ended again untouched, it writes the same back.
TEST_F(PreparedMillTest, ARestartKeepsTheOverridesAndTheMenuBar)
{
    // F6 "Increment FeedOverride", F7 "Decrement JogFeed".
    BindKey(data.Path(), 9, 56, "F6", 345);
    BindKey(data.Path(), 10, 64, "F7", 346);
    const fs::path log = data.Path() / "log.txt";
    const auto settingOf = [&](const std::string& key) {
        const std::string text = "\n" + data.Read("GuiSettings.txt");
        const size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return std::string();
        const size_t begin = at + key.size() + 2;
        return text.substr(begin, text.find_first_of("\r\n", begin) - begin);
    };
    const std::string jogSpeedBefore = settingOf("JogSpeedValue");
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        ASSERT_FALSE(main.empty()) << run.StandardError();
        ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << ReadWhole(log);
        for (const char* key : {"F6", "F6", "F7"}) ASSERT_TRUE(ProgramRun::TypeKey(main, key)) << key;
        // The keys are taken in order: once F10's menu stands, the program has stepped the
        // override and the speed, before the end comes (a signal, which does not wait for the
        // keys still queued). The open menu holds the keyboard: Escape closes it.
        ASSERT_TRUE(run.OpenMenuBar(main, WindowWait)) << "no menu opened";
        RunX({"xdotool", "key", "--clearmodifiers", "Escape"});
        ASSERT_TRUE(WaitUntil([&] { return !run.MenuShown(); }, WindowWait)) << "the menu stayed open";
        KeepPicture(main, "stepped");
        ASSERT_EQ(run.Terminate(WindowWait), 0) << run.StandardError();
    }
    const std::string feed = settingOf("FeedOverride");
    const std::string jogSpeed = settingOf("JogSpeedValue");
    ASSERT_FALSE(feed.empty()) << data.Read("GuiSettings.txt");
    EXPECT_GT(std::stod(feed), 100.0) << "the override was stepped up";
    EXPECT_NE(jogSpeed, jogSpeedBefore) << "the jog speed was stepped";
    EXPECT_EQ(settingOf("ShowToolbar"), "0") << "the menu bar was in use";

    fs::remove(log);
    {
        ProgramRun again({{}, data.Path().string(), {}, {}});
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        ASSERT_FALSE(main.empty()) << again.StandardError();
        ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << ReadWhole(log);
        KeepPicture(main, "restarted");
        // F10 opens the menu bar's first menu, a window of the menu type.
        EXPECT_TRUE(again.OpenMenuBar(main, seconds(10))) << "no menu opened: the menu bar is not shown";
        RunX({"xdotool", "key", "--clearmodifiers", "Escape"});
        EXPECT_TRUE(WaitUntil([&] { return !again.MenuShown(); }, seconds(10))) << "the menu stayed open";
        ASSERT_EQ(again.Terminate(WindowWait), 0) << again.StandardError();
    }
    EXPECT_EQ(settingOf("FeedOverride"), feed);
    EXPECT_EQ(settingOf("JogSpeedValue"), jogSpeed);
    EXPECT_EQ(settingOf("ShowToolbar"), "0");
}
