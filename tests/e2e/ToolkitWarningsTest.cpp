// The toolkit has nothing to complain about while the program starts: a first start on an
// empty data folder, a later start on the folder it left and one more maximised with the
// toolbar, each with its dialogs and the two notices of the start above the main window,
// print no GTK warning and no bug report of the drawing library on standard error.
// A warning there is a layout this program got wrong (a control given less room than it
// needs, a window laid out before it had its size).
#include "ProgramRun.h"

#include "Screenshot.h"
#include "TempDir.h"
#include "ToolkitComplaints.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using std::chrono::seconds;

namespace {

// Sets `key` in a settings file of key=value lines.
void SetSetting(const std::filesystem::path& file, const std::string& key, const std::string& value)
{
    std::ifstream in(file, std::ios::binary);
    std::string text = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    in.close();
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) {
        if (text.back() != '\n') text += "\n";
        text += key + "=" + value + "\n";
    } else {
        const size_t begin = at + key.size() + 2;
        text.replace(begin, text.find_first_of("\r\n", begin) - begin, value);
    }
    std::ofstream(file, std::ios::binary) << text.substr(1);
}

} // namespace

TEST(ToolkitWarningsTest, AFirstAndALaterStartPrintNoToolkitWarning)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!ProgramRun::IsWindowManagerRunning()) GTEST_SKIP() << "the start's windows are placed by a window manager: none runs";
    TempDir data;
    const auto log = data.Path() / "log.txt";
    for (const std::string start : {"first start", "later start", "maximised start with the toolbar"}) {
        if (start == "maximised start with the toolbar")
            for (const char* key : {"mainWindowMax", "ShowToolbar"}) SetSetting(data.Path() / "GuiSettings.txt", key, "1");
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(run.Started()) << start;
        // Every dialog of the start is answered with its first offer, the notices with OK.
        ASSERT_TRUE(run.AnswerStart(log, seconds(120)))
            << start << "\n" << run.Situation(log) << run.StandardError();
        // The window as the start left it, to be looked at.
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        const ScreenRect area = WindowRect(main);
        EXPECT_TRUE(SaveScreenAreaIn(area.x, area.y, area.width, area.height, ArtefactsFolder(),
                                     start == "first start" ? "first" : start == "later start" ? "later" : "maximised"));
        EXPECT_EQ(run.Terminate(WindowWait), 0) << start << "\n" << run.StandardError();
        EXPECT_EQ(ToolkitComplaints(run.StandardError()), "") << start;
        std::filesystem::remove(log);
    }
}
