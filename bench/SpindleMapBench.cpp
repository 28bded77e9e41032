// The lead-screw map editor after one cell edit (on an X server: cmake/run-under-xvfb.sh
// build/release/bench/SpindleMapBench), for tables of 50 and 1,000 points, each against
// SpindleMapping::Build alone (the floor), in turns:
// - the editor's refresh: the edit taken into the table, Build over the stroke, the point
//   layers' arrays and both curves' values for every pixel column of the plot;
// - the same in the real window, until the plot is shown again (the grid's change
//   reported, the row shown, the plot painted by GTK).
// Prints the medians and their ratios; targets: under 5 ms at 50 points (the window), at
// most twice the floor at 1,000 (the editor's refresh). 41 turns.
#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "hwsetupgui/SpindleMapDialog.h"
#include "hwsetup/SpindleMapEditor.h"
#include "machine/SpindleMapping.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/grid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Stroke = 1000.0;

constexpr int Rounds = 41;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A measured screw: a smooth pitch error of up to half a per cent of the stroke.
void FillMap(SpindleMapping& map, int points)
{
    map.Reset();
    for (int i = 0; i < points; ++i) {
        const double x = Stroke * i / (points - 1);
        const double error = 0.004 * Stroke * std::sin(2.0 * M_PI * x / Stroke);
        map.AddPoint(x, x + error, x + error + 0.01);
    }
    map.EnableMapping(true);
}

} // namespace

TEST(SpindleMapBench, CellEditWithBuildAndPlotAgainstBuildAlone)
{
    TheAxisAssignment.Build({1, 2, 3, 0, 0, 0, 0, 0, 0}, {});
    TheMachineConfig.Axes[0].MinPosition = 0.0;
    TheMachineConfig.Axes[0].MaxPosition = Stroke;
    const int rounds = Rounds;
    for (const int points : {50, 1000}) {
        FillMap(AxisMappings[0], points);
        auto* dialog = new SpindleMapDialog(nullptr);
        dialog->SetSize(900, 700);
        dialog->Show();
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        ASSERT_TRUE(dialog->GetLastBuild());
        wxGrid* grid = dialog->GetGrid();
        mpWindow* plot = dialog->GetPlot();
        const int row = points / 2;
        const double forward = std::stod(grid->GetCellValue(row, 1).utf8_string());

        // The editor's refresh on a copy of the table.
        SpindleMapping copy = AxisMappings[0];
        SpindleMapEditor editor;
        editor.Select(&copy, 0.0, Stroke);
        const int columns = plot->GetPlotArea().width;
        std::vector<double> x, y, curve(static_cast<size_t>(columns));
        std::vector<double> refreshes;
        std::vector<double> edits;
        std::vector<double> floors;
        for (int round = 0; round < rounds; ++round) {
            PumpPending();
            const double value = forward + (round % 2 ? 0.001 : -0.001);
            auto start = Clock::now();
            editor.EditCell(row, SpindleMapEditor::ColForward, FormatCellValue(value));
            if (!editor.Build()) FAIL() << "the edited table is refused";
            editor.PlotPoints(false, x, y);
            editor.PlotPoints(true, x, y);
            for (const bool direction : {true, false})
                for (int c = 0; c < columns; ++c)
                    curve[static_cast<size_t>(c)] = copy.MapPosition(plot->p2x(c), direction) - plot->p2x(c);
            refreshes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

            PumpPending();
            start = Clock::now();
            grid->SetCellValue(row, 1, wxString::FromCDouble(value, 6));
            wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, 1);
            grid->ProcessWindowEvent(changed);
            plot->Update();
            edits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ASSERT_TRUE(dialog->GetLastBuild());

            PumpPending();
            start = Clock::now();
            AxisMappings[0].Build(0.0, Stroke);
            floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const double refresh = Median(refreshes);
        const double edit = Median(edits);
        const double floor = Median(floors);
        std::printf("table of %d points, %d rounds in turns (plot %d columns):\n", points, rounds, columns);
        std::printf("  Build alone (floor): median %.3f ms\n", floor);
        std::printf("  editor's refresh (edit, Build, points, curves): median %.3f ms, %.2f times the floor", refresh,
                    refresh / floor);
        if (points == 1000) std::printf(" (target <= 2: %s)", refresh / floor <= 2.0 ? "met" : "missed");
        std::printf("\n  in the window until the plot is shown: median %.3f ms, %.2f times the floor", edit,
                    edit / floor);
        if (points == 50) std::printf(" (target < 5 ms: %s)", edit < 5.0 ? "met" : "missed");
        std::printf("\n");
        dialog->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }
    for (SpindleMapping& map : AxisMappings) map.Reset();
}
