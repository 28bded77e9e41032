// The DXF import dialog in a real window (on an X server:
// cmake/run-under-xvfb.sh build/release/bench/DxfImportDialogBench) on a drawing of
// 100,000 separate lines on 200 layers: one keystroke in a global field ("XY-feed": the
// record into the post-processor, every layer assigned, the layer list rebuilt, the
// extremas computed, the window drawn and the event queue empty again), against the
// target of 30 ms. The same on a drawing of 10,000 lines on the same 200 layers shows
// that the work goes by layer, not by element (ratio near 1). `--rounds N` (default 41)
// sets the number of keystrokes per drawing.
//
// The scale field (ScaleFieldOnADrawingRead) on drawings of 100,000 and 300,000 lines
// read from a DXF file: a keystroke in it (typing joins nothing: target under 30 ms, as
// any field), and the scale taken, which joins the drawing anew at the new size off the
// window's thread: the longest the window's thread stands still meanwhile (a timer of 5 ms
// notes every gap between its ticks; target under 100 ms), and the whole take against the
// floor of the same drawing joined to another size on a thread of its own alone (a
// JoinThread waited for, the contours taken), in turns (target at most 1.2 times). Beside
// them, the same join on the window's thread (as the dialog joined before, at every
// keystroke): a thread of its own allocates from memory of its own, which the system may
// have to give it anew each time, so on a busy machine the join off the window's thread
// can take longer than on it. `--rounds N` (default 5) sets the takes per drawing.
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "import/DXF_Parser.h"
#include "import/DrawingJoin.h"
#include "import/PostProcessor.h"
#include "importgui/DXF_Import.h"

#include "BenchRounds.h"
#include "LoadAverage.h"
#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Layers = 200;

// `elements` lines of 1 mm, 2 mm apart (never joined), spread over the layers.
void FillLines(PostProcessor& pp, int elements)
{
    for (int i = 0; i < elements; ++i) {
        const double x = 2.0 * (i % 500);
        const double y = 2.0 * (i / 500);
        pp.AddLine(PPLineData(x, y, 0, x + 1, y, 0), "Layer " + std::to_string(i % Layers));
    }
    pp.CloseAndJoin();
}

struct KeystrokeTimes {
    double median = 0.0;
    double worst = 0.0;
};

KeystrokeTimes TimeKeystrokes(int elements, int rounds)
{
    PostProcessor pp;
    FillLines(pp, elements);
    auto* dialog = new DXF_Import(nullptr, pp);
    dialog->Show();
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    auto* feed = wxDynamicCast(wxWindow::FindWindowByName("ID_XYFeed", dialog), wxTextCtrl);
    EXPECT_NE(feed, nullptr);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        PumpPending();
        const wxString text = wxString::Format("%d", 1000 + (round % 2) * 100 + round);
        const auto start = Clock::now();
        // What a key leaves in the field: the new text and its change notification.
        feed->SetValue(text);
        dialog->Update();
        PumpPending();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EXPECT_EQ(pp.Layers[0].FeedXY, 1000 + (round % 2) * 100 + round);
    }
    dialog->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    KeystrokeTimes t;
    t.median = BenchMedian(times);
    std::sort(times.begin(), times.end());
    t.worst = times.back();
    return t;
}

// A DXF file of `count` separate lines as FillLines lays them out.
std::string WriteLines(const std::filesystem::path& dir, int count)
{
    const std::filesystem::path path = dir / ("lines-" + std::to_string(count) + ".dxf");
    std::ofstream out(path, std::ios::binary);
    out << "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        const int x = 2 * (i % 500);
        const int y = 2 * (i / 500);
        out << "0\nLINE\n8\nLayer " << i % Layers << "\n10\n" << x << "\n20\n" << y << "\n30\n0\n11\n" << x + 1
            << "\n21\n" << y << "\n31\n0\n";
    }
    out << "0\nENDSEC\n0\nEOF\n";
    return path.string();
}

struct ScaleTimes {
    double keystroke = 0.0;    // median, ms
    double take = 0.0;         // median, ms
    double floor = 0.0;        // median, ms: the join on a thread alone
    double onWindow = 0.0;     // median, ms: the join on the window's thread
    double longestStill = 0.0; // ms
};

ScaleTimes TimeScaleField(const std::string& path, int rounds)
{
    DXF_Parser parser(path);
    EXPECT_EQ(parser.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    auto* dialog = new DXF_Import(nullptr, pp);
    dialog->Show();
    EXPECT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    auto* scale = wxDynamicCast(wxWindow::FindWindowByName("ID_ScaleValue", dialog), wxTextCtrl);
    EXPECT_NE(scale, nullptr);
    // The window's pulse: the gaps between the ticks of a 5 ms timer while the scale is
    // taken.
    Clock::time_point lastTick = Clock::now();
    bool taking = false;
    double longest = 0.0;
    wxTimer pulse;
    pulse.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        if (taking) longest = std::max(longest, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    pulse.Start(5);
    std::vector<double> keystrokes, takes, floors, onWindow;
    for (int round = 0; round < rounds; ++round) {
        const double size = 2.0 + round % 2;
        PumpPending();
        auto start = Clock::now();
        scale->SetValue(wxString::Format("%g", size));
        dialog->Update();
        PumpPending();
        keystrokes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EXPECT_EQ(parser.JoinedAtScale(), round == 0 ? 1.0 : 6.0 + (round - 1) % 2) << "typed, not taken";

        lastTick = start = Clock::now();
        taking = true;
        EXPECT_TRUE(dialog->JoinAtTakenScale());
        taking = false;
        takes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EXPECT_EQ(parser.JoinedAtScale(), size);

        // The floor: the same drawing joined to another size (4 or 5) on a thread alone.
        const std::size_t contours = pp.Layers.front().Segments.size();
        pp.Scale = size + 2.0;
        start = Clock::now();
        {
            JoinThread join(parser.JoinWorkAt(pp.Scale));
            while (!join.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TakeJoin(pp, CarryEdits(pp, join.Take()));
        }
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EXPECT_EQ(parser.JoinedAtScale(), size + 2.0);
        // And on the window's thread (6 or 7).
        pp.Scale = size + 4.0;
        start = Clock::now();
        EXPECT_TRUE(parser.JoinAtCutScale());
        onWindow.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EXPECT_EQ(pp.Layers.front().Segments.size(), contours);
        // The dialog's record follows the size taken by hand.
        scale->SetValue(wxString::Format("%g", pp.Scale));
        PumpPending();
    }
    pulse.Stop();
    dialog->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    return {BenchMedian(keystrokes), BenchMedian(takes), BenchMedian(floors), BenchMedian(onWindow), longest};
}

// An empty "GuiSettings.txt" open in the data root, and the ranges the dialog's fields take
// (a largest axis velocity of 100/s, spindle speeds 100 to 24000).
bool OpenDialogSettings()
{
    std::filesystem::create_directories(GetParameterDir());
    std::ofstream(std::filesystem::path(GetParameterDir()) / "GuiSettings.txt").put('\n');
    TheMachineConfig.MaxAxisVelocity = 100.0;
    TheGeneralConfig.MinS = 100.0;
    TheGeneralConfig.MaxS = 24000.0;
    return GuiSettingsFile.Open("GuiSettings.txt");
}

} // namespace

TEST(DxfImportDialogBench, ScaleFieldOnADrawingRead)
{
    TempDataRoot root;
    ASSERT_TRUE(OpenDialogSettings());
    const int rounds = BenchRounds(5);
    TempDir dir;
    std::printf("the scale field of the DXF import dialog on a drawing read, %d layers, %d takes each:\n", Layers, rounds);
    for (const int lines : {100'000, 300'000}) {
        const ScaleTimes t = TimeScaleField(WriteLines(dir.Path(), lines), rounds);
        std::printf("  %d lines: a keystroke %.2f ms (target < 30 ms: %s)\n", lines, t.keystroke,
                    t.keystroke < 30.0 ? "met" : "missed");
        std::printf("    the scale taken: %.1f ms, the join alone on a thread %.1f ms, ratio %.2f (target <= 1.2: %s); "
                    "on the window's thread %.1f ms\n",
                    t.take, t.floor, t.take / t.floor, t.take / t.floor <= 1.2 ? "met" : "missed", t.onWindow);
        std::printf("    the window's thread stood still at most %.1f ms meanwhile (target < 100 ms: %s)\n",
                    t.longestStill, t.longestStill < 100.0 ? "met" : "missed");
    }
    std::printf("  load average: %s\n", LoadAverageText().c_str());
    GuiSettingsFile.Close();
}

TEST(DxfImportDialogBench, KeystrokeInAGlobalField)
{
    TempDataRoot root;
    ASSERT_TRUE(OpenDialogSettings());
    const int rounds = BenchRounds(41);

    const KeystrokeTimes large = TimeKeystrokes(100'000, rounds);
    const KeystrokeTimes small = TimeKeystrokes(10'000, rounds);
    std::printf("keystroke in \"XY-feed\" of the DXF import dialog, %d layers, %d keystrokes each:\n", Layers, rounds);
    std::printf("  100,000 elements: median %.2f ms, worst %.2f ms (target < 30 ms: %s)\n", large.median, large.worst,
                large.median < 30.0 ? "met" : "missed");
    std::printf("  10,000 elements:  median %.2f ms, worst %.2f ms\n", small.median, small.worst);
    std::printf("  ratio of the medians: %.2f (per layer, not per element: near 1)\n", large.median / small.median);
    GuiSettingsFile.Close();
}
