// The main window comes back where the operator left it: moved on the window manager's
// desktop, the program ended as a session end ends it, started again on the same data
// folder. Read from outside, where the X server shows the window.
#include "ProgramRun.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

class RestartPlacementTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = WhyTheProgramCannotRun();
        if (!why.empty()) GTEST_SKIP() << why;
        if (!ProgramRun::IsWindowManagerRunning()) GTEST_SKIP() << "the place is the window manager's: none runs";
        MakeEarlierRunsDataFolder(data.Path());
    }
    fs::path Log() const { return data.Path() / "log.txt"; }
    // The started program's main window, once the start is through.
    std::string MainWindow(const ProgramRun& run)
    {
        const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
        EXPECT_FALSE(main.empty()) << run.StandardError() << ReadWhole(Log());
        EXPECT_TRUE(WaitForText(Log(), "Init() ok", WindowWait)) << ReadWhole(Log());
        return main;
    }
    static void End(ProgramRun& run)
    {
        const std::optional<int> exit = run.Terminate(seconds(30));
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(*exit, 0) << run.StandardError();
    }

    TempDir data;
};

} // namespace

TEST_F(RestartPlacementTest, TheMainWindowComesBackWhereItWasLeft)
{
    ScreenRect left;
    {
        ProgramRun run({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(run.Started());
        const std::string main = MainWindow(run);
        ASSERT_FALSE(main.empty());
        const ScreenRect first = WindowRect(main);
        // Somewhere else on the 1280 x 1024 screen, as a drag would leave it (the window
        // manager's frame goes there, the window's area below and right of it).
        const int x = first.x > 100 ? 40 : 120;
        const int y = first.y > 100 ? 30 : 90;
        RunX({"xdotool", "windowmove", main, std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(WaitUntil([&] { return WindowRect(main).x != first.x && WindowRect(main).y != first.y; }, seconds(10)))
            << "the window manager did not move the window";
        // The program learns of the move from X events it has still to handle; ended at once,
        // it could store the old place. A resize after the move, seen in the size its title
        // shows, tells that it has handled the move too (the events come in order).
        const std::string title = WindowTitle(main);
        const ScreenRect moved = WindowRect(main);
        RunX({"xdotool", "windowsize", main, std::to_string(moved.width + 8), std::to_string(moved.height + 8)});
        ASSERT_TRUE(WaitUntil([&] { return WindowTitle(main) != title; }, seconds(10)))
            << "the title does not show the new size " << moved.width + 8 << " x " << moved.height + 8 << ": "
            << WindowTitle(main);
        left = WindowRect(main);
        End(run);
    }
    ProgramRun again({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(again.Started());
    const std::string main = MainWindow(again);
    ASSERT_FALSE(main.empty());
    // The window manager has placed the window by the time it is mapped; the window may
    // still be on its way.
    WaitUntil([&] { return WindowRect(main) == left; }, seconds(10));
    const ScreenRect back = WindowRect(main);
    EXPECT_EQ(back.x, left.x) << data.Read("GuiSettings.txt");
    EXPECT_EQ(back.y, left.y) << data.Read("GuiSettings.txt");
    EXPECT_EQ(back.width, left.width);
    EXPECT_EQ(back.height, left.height);
    End(again);
}
