// The real program under a window manager, on the shipped "3-axis mill": the operator
// clicks Start with the mouse, so the button takes the keyboard, and the run disables it;
// Esc, the set's key for "Stop program", still stops the machine at once.
#include "ProgramRun.h"

#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

wxRect AreaOf(const std::string& window)
{
    const ScreenRect area = WindowRect(window);
    return wxRect(area.x, area.y, area.width, area.height);
}

wxImage ScreenArea(const wxRect& area)
{
    wxBitmap bitmap(area.width, area.height);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    return bitmap.ConvertToImage();
}

// Where the screen shows the picture within the area (its centre, in screen
// coordinates): the place where every opaque pixel of the picture matches the screen
// closely (the button draws it over its own background).
std::optional<wxPoint> FindPicture(const wxImage& picture, const wxRect& area)
{
    const wxImage shown = ScreenArea(area);
    std::vector<wxPoint> opaque;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if (!picture.HasAlpha() || picture.GetAlpha(x, y) == 255) opaque.emplace_back(x, y);
    if (opaque.empty()) return std::nullopt;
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
    for (int top = 0; top + picture.GetHeight() <= shown.GetHeight(); ++top) {
        for (int left = 0; left + picture.GetWidth() <= shown.GetWidth(); ++left) {
            size_t sampleMisses = 0;
            for (const wxPoint& p : samples) sampleMisses += close(p, left + p.x, top + p.y) ? 0 : 1;
            if (sampleMisses > 1) continue;
            size_t misses = 0;
            for (const wxPoint& p : opaque)
                if (!close(p, left + p.x, top + p.y) && ++misses > opaque.size() / 50) break;
            if (misses <= opaque.size() / 50)
                return wxPoint(area.x + left + picture.GetWidth() / 2, area.y + top + picture.GetHeight() / 2);
        }
    }
    return std::nullopt;
}

} // namespace

TEST(StopKeyTest, EscapeStopsARunStartedByAClickOnStart)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!ProgramRun::IsWindowManagerRunning()) GTEST_SKIP() << "needs a window manager (run-under-xvfb.sh --wm openbox)";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const wxImage start(
        (fs::path(CORVANTO2_EXE).parent_path().parent_path() / "resources/images_cr/normal/start.png").string(),
        wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(start.IsOk());

    // A first start on the shipped set, every question answered with its first offer.
    TempDir data;
    const fs::path log = data.Path() / "log.txt";
    {
        ProgramRun first({{}, data.Path().string(), {}, {}});
        ASSERT_TRUE(WaitUntil(
            [&] {
                first.AnswerDialogs();
                return ReadWhole(log).find("PostStartupChecks done") != std::string::npos;
            },
            WindowWait))
            << first.StandardError() << ReadWhole(log);
        ASSERT_EQ(first.Terminate(WindowWait), 0) << first.StandardError();
    }

    // The job dwells: the machine is busy until it is stopped. It is loaded at the start.
    const fs::path job = data.Write("jobs/dwell.nc", "%\nG4 P30\nM2\n");
    SetFileKey(data.Path() / "ParameterTable.txt", "LoadLastJob", "1");
    SetFileKey(data.Path() / "ParameterTable.txt", "WarnHomeMode", "2");
    SetFileKey(data.Path() / "GuiSettings.txt", "recentFiles_00", job.string());
    SetFileKey(data.Path() / "GuiSettings.txt", "doNotAnoy_01", "1");
    SetFileKey(data.Path() / "GuiSettings.txt", "doNotAnoy_02", "1");
    fs::remove(log);
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const std::string main = ProgramRun::WaitForWindow(MainWindowTitle, WindowWait);
    ASSERT_FALSE(main.empty()) << run.StandardError();
    ASSERT_TRUE(WaitForText(log, "PostStartupChecks done", WindowWait)) << ReadWhole(log);
    ASSERT_TRUE(WaitForText(log, "dwell.nc", WindowWait)) << ReadWhole(log);
    ProgramRun::Activate(main);

    // The pointer stands aside: no control is drawn under it (hovered) or covered by its tip.
    RunX({"xdotool", "mousemove", "0", "0"});
    // The Start button where the screen shows its picture; a click on it.
    // A message box of the start (the processor load of a busy machine) is answered first.
    std::optional<wxPoint> button;
    const bool found = WaitUntil(
        [&] {
            run.AnswerDialogs();
            return (button = FindPicture(start, AreaOf(main))).has_value();
        },
        WindowWait);
    const wxRect window = AreaOf(main);
    SaveScreenAreaIn(window.x, window.y, window.width, window.height, ArtefactsFolder(), "loaded");
    ASSERT_TRUE(found) << "the Start button is not on the screen\n" << ReadWhole(log);
    RunX({"xdotool", "mousemove", std::to_string(button->x), std::to_string(button->y), "click", "1"});
    ASSERT_TRUE(WaitForText(log, "UserAction: StartButton", seconds(20))) << ReadWhole(log);
    // The mouse leaves the button, as the operator's hand goes to the keyboard.
    RunX({"xdotool", "mousemove", "0", "0"});
    SaveScreenAreaIn(window.x, window.y, window.width, window.height, ArtefactsFolder(), "running");

    // Esc, typed where the keyboard is now: the machine stops at once.
    RunX({"xdotool", "key", "--clearmodifiers", "Escape"});
    EXPECT_TRUE(WaitForText(log, "Stopped at", seconds(10))) << ReadWhole(log);
    EXPECT_EQ(ReadWhole(log).find("Completed at"), std::string::npos);
    EXPECT_EQ(run.Terminate(WindowWait), 0) << run.StandardError();
}
