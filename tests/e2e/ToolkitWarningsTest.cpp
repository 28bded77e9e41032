// The toolkit has nothing to complain about while the program starts: a first start on an
// empty data folder and a later start on the folder it left, each with its dialogs and the
// two notices of the start above the main window, print no GTK warning on standard error
// (but for those named below). A warning there is a layout this program got wrong (a
// control given less room than it needs, a window laid out before it had its size).
#include "ProgramRun.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using std::chrono::seconds;

namespace {

// The toolkit's warnings and criticals in a program's standard error, one a line, but for
// those that hold one of the texts left out.
std::string ToolkitComplaints(const std::string& standardError, const std::vector<std::string>& leftOut)
{
    std::istringstream lines(standardError);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Gtk-WARNING") == std::string::npos && line.find("Gtk-CRITICAL") == std::string::npos) continue;
        bool left = false;
        for (const std::string& text : leftOut) left = left || line.find(text) != std::string::npos;
        if (!left) found += line + "\n";
    }
    return found;
}

} // namespace

TEST(ToolkitWarningsTest, AFirstAndALaterStartPrintNoToolkitWarning)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!ProgramRun::IsWindowManagerRunning()) GTEST_SKIP() << "the start's windows are placed by a window manager: none runs";
    TempDir data;
    const auto log = data.Path() / "log.txt";
    struct Start {
        const char* name;
        std::vector<std::string> leftOut;
    };
    const Start starts[] = {
        {"first start", {}},
        // The toolkit's own: it holds the program's first window at 2 x 1 pixels until
        // the window manager has told the size of its frame, and lays out the window's box
        // (menu bar and client area) at that size before this program can.
        {"later start", {"gtk_distribute_natural_allocation: assertion 'extra_space >= 0' failed"}},
    };
    for (const Start& start : starts) {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(run.Started()) << start.name;
        // Every dialog of the start is answered with its first offer, the notices with OK.
        ASSERT_TRUE(run.AnswerStart(log, seconds(120)))
            << start.name << "\n" << run.Situation(log) << run.StandardError();
        // The window as the start left it, to be looked at.
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        const ScreenRect area = WindowRect(main);
        EXPECT_TRUE(SaveScreenAreaIn(area.x, area.y, area.width, area.height, ArtefactsFolder(),
                                     start.name == std::string("first start") ? "first" : "later"));
        EXPECT_EQ(run.Terminate(WindowWait), 0) << start.name << "\n" << run.StandardError();
        EXPECT_EQ(ToolkitComplaints(run.StandardError(), start.leftOut), "") << start.name;
        std::filesystem::remove(log);
    }
}
