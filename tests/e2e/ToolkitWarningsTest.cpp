// The toolkit has nothing to complain about while the program starts: a first start on an
// empty data folder and a later start on the folder it left, each with its dialogs and the
// two notices of the start above the main window, print no GTK warning on standard error.
// A warning there is a layout this program got wrong (a control given less room than it
// needs, a window laid out before it had its size).
#include "ProgramRun.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using std::chrono::seconds;

namespace {

// The toolkit's warnings and criticals in a program's standard error, one a line.
std::string ToolkitComplaints(const std::string& standardError)
{
    std::istringstream lines(standardError);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Gtk-WARNING") != std::string::npos || line.find("Gtk-CRITICAL") != std::string::npos)
            found += line + "\n";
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
    for (const std::string start : {"first start", "later start"}) {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(run.Started()) << start;
        // Every dialog of the start is answered with its first offer, the notices with OK.
        ASSERT_TRUE(run.AnswerStart(log, seconds(120)))
            << start << "\n" << run.Situation(log) << run.StandardError();
        // The window as the start left it, to be looked at.
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        const ScreenRect area = WindowRect(main);
        EXPECT_TRUE(SaveScreenAreaIn(area.x, area.y, area.width, area.height, ArtefactsFolder(),
                                     start == "first start" ? "first" : "later"));
        EXPECT_EQ(run.Terminate(WindowWait), 0) << start << "\n" << run.StandardError();
        EXPECT_EQ(ToolkitComplaints(run.StandardError()), "") << start;
        std::filesystem::remove(log);
    }
}
