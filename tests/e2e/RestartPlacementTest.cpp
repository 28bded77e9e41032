// The main window comes back where the operator left it: moved on the window manager's
// desktop, the program ended as a session end ends it, started again on the same data
// folder. Read from outside, where the X server shows the window.
#include "ProgramRun.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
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
    // Where the latest start put its main window and how large (the window manager's frame
    // included), as its log says, once the window manager has placed the window and the
    // program has moved it there; nothing before.
    std::optional<ScreenRect> PutAt() const
    {
        const std::string log = ReadWhole(Log());
        const size_t at = log.rfind(" main window at ");
        if (at == std::string::npos || log.find(" main window placed\n", at) == std::string::npos) return std::nullopt;
        ScreenRect put;
        if (std::sscanf(log.c_str() + at, " main window at %d,%d, %d x %d", &put.x, &put.y, &put.width, &put.height) != 4)
            return std::nullopt;
        return put;
    }
    // The window manager's frame around the window: left, right, top, bottom.
    static std::array<int, 4> FrameExtents(const std::string& window)
    {
        std::array<int, 4> extents{};
        const std::string text = RunX({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}).output;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            std::sscanf(text.c_str() + equals + 1, "%d, %d, %d, %d", &extents[0], &extents[1], &extents[2], &extents[3]);
        return extents;
    }
    // The window's own area inside a frame at the rect.
    static ScreenRect Inside(const std::string& window, const ScreenRect& frame)
    {
        const auto [left, right, top, bottom] = FrameExtents(window);
        return {frame.x + left, frame.y + top, frame.width - left - right, frame.height - top - bottom};
    }
    static std::string Text(const ScreenRect& rect)
    {
        return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + " x " +
               std::to_string(rect.height);
    }
    // The size the program last saw its window at (frame included), from its title.
    static std::string SizeInTitle(int width, int height)
    {
        return "@" + std::to_string(width) + "x" + std::to_string(height);
    }
    // Until the window stands as the program put it, and the program has seen it at that
    // size: before that the window manager, the toolkit and the program still move and size
    // it, and a move or resize from outside can be undone.
    ScreenRect Settled(const std::string& main)
    {
        std::optional<ScreenRect> put;
        const bool settled = WaitUntil(
            [&] {
                put = PutAt();
                return put && WindowRect(main) == Inside(main, *put) &&
                       WindowTitle(main).ends_with(SizeInTitle(put->width, put->height));
            },
            WindowWait);
        EXPECT_TRUE(settled) << "the main window does not stand as the program put it: "
                             << (put ? Text(Inside(main, *put)) : "nothing") << " asked, " << Text(WindowRect(main))
                             << " shown, title " << WindowTitle(main) << "\n"
                             << data.Read("GuiSettings.txt") << ReadWhole(Log());
        return WindowRect(main);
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
        const ScreenRect first = Settled(main);
        // Somewhere else on the 1280 x 1024 screen, as a drag would leave it (the window
        // manager's frame goes there, the window's area below and right of it).
        const int x = first.x > 100 ? 40 : 120;
        const int y = first.y > 100 ? 30 : 90;
        const auto [frameLeft, frameRight, frameTop, frameBottom] = FrameExtents(main);
        RunX({"xdotool", "windowmove", main, std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(WaitUntil(
            [&] { return WindowRect(main).x == x + frameLeft && WindowRect(main).y == y + frameTop; }, WindowWait))
            << "the window manager did not move the window to " << x << "," << y << ": " << Text(WindowRect(main));
        // The program learns of the move from X events it has still to handle; ended at once,
        // it could store the old place. A resize after the move, seen in the size its title
        // shows, tells that it has handled the move too (the events come in order).
        const ScreenRect moved = WindowRect(main);
        const int width = moved.width + 8;
        const int height = moved.height + 8;
        RunX({"xdotool", "windowsize", main, std::to_string(width), std::to_string(height)});
        const std::string resized = SizeInTitle(width + frameLeft + frameRight, height + frameTop + frameBottom);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const ScreenRect now = WindowRect(main);
                return now.width == width && now.height == height && WindowTitle(main).ends_with(resized);
            },
            WindowWait))
            << "the window is not at the new size " << width << " x " << height << " (title " << resized
            << "): " << Text(WindowRect(main)) << ", title " << WindowTitle(main);
        left = WindowRect(main);
        End(run);
    }
    ProgramRun again({{}, data.Path().string(), {}, {}});
    ASSERT_TRUE(again.Started());
    const std::string main = MainWindow(again);
    ASSERT_FALSE(main.empty());
    const ScreenRect back = Settled(main);
    const std::string why = "left at " + Text(left) + ", back at " + Text(back) + "\n" +
                            data.Read("GuiSettings.txt") + ReadWhole(Log());
    EXPECT_EQ(back.x, left.x) << why;
    EXPECT_EQ(back.y, left.y) << why;
    EXPECT_EQ(back.width, left.width) << why;
    EXPECT_EQ(back.height, left.height) << why;
    End(again);
}
