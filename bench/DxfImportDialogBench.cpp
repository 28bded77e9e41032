// The DXF import dialog in a real window (on an X server:
// cmake/run-under-xvfb.sh build/release/bench/DxfImportDialogBench) on a drawing of
// 100,000 separate lines on 200 layers: one keystroke in a global field ("XY-feed": the
// record into the post-processor, every layer assigned, the layer list rebuilt, the
// extremas computed, the window drawn and the event queue empty again), against the
// target of 30 ms. The same on a drawing of 10,000 lines on the same 200 layers shows
// that the work goes by layer, not by element (ratio near 1). `--rounds N` (default 41)
// sets the number of keystrokes per drawing.
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "import/PostProcessor.h"
#include "importgui/DXF_Import.h"

#include "BenchRounds.h"
#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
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

} // namespace

TEST(DxfImportDialogBench, KeystrokeInAGlobalField)
{
    TempDataRoot root;
    std::filesystem::create_directories(GetParameterDir());
    std::ofstream(std::filesystem::path(GetParameterDir()) / "GuiSettings.txt").put('\n');
    ASSERT_TRUE(GuiSettingsFile.Open("GuiSettings.txt"));
    TheMachineConfig.MaxAxisVelocity = 100.0;
    TheGeneralConfig.MinS = 100.0;
    TheGeneralConfig.MaxS = 24000.0;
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
