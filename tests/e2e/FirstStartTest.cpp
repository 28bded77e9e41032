// The real program started as a new operator starts it, on an empty data folder under a
// window manager: the language, then the machine set ("3-axis mill" chosen), then the main
// window with the machine's axes, the hardware dialog (nothing is configured yet) and the
// two notices of the start, each once and each above the window; ticked off, neither comes
// again at the next start, nor does any other dialog. The tool in the spindle, its length and
// the selected work offset that a job left survive a crash of the program.
#include "ProgramRun.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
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
