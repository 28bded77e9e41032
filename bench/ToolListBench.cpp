// The tool list of 10,000 tools in a real window (on an X server: cmake/run-under-xvfb.sh
// build/release/bench/ToolListBench): a click on a column header (the rows sorted by that
// column, their texts built and the list shown again) against filling the same rows in the
// table's order (the floor: the texts and the paint without the sort), in turns over five
// columns (name, first diameter, first length, number, time used). Prints the medians of
// both and their ratio; targets: a click under 100 ms and at most 1.3 times the floor.
// `--rounds N` (default 15) sets the number of turns.
#include "core/GeneralConfig.h"
#include "machine/ToolTable.h"
#include "tooltablegui/ToolListCtrl.h"
#include "tooltablegui/ToolListDialog.h"

#include "BenchRounds.h"
#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ToolCount = 10000;

// Tools as a shop keeps them: names of a few kinds and sizes, values with decimals.
void FillTable()
{
    std::mt19937 random(62);
    std::uniform_real_distribution<double> size(0.5, 25.0);
    std::uniform_int_distribution<int> type(0, 19);
    const char* kinds[] = {"End mill", "drill", "Ball nose", "V-tip", "reamer", "Tap M"};
    GlobalToolTable.Clear();
    for (int n = 1; n <= ToolCount; ++n) {
        ToolRecord tool;
        tool.numT = n;
        tool.numP = n % 40;
        tool.type = type(random);
        tool.dia1 = std::round(size(random) * 1000.0) / 1000.0;
        tool.dia2 = size(random);
        tool.len1 = size(random) * 4.0;
        tool.len2 = size(random);
        tool.defaultS = 1000.0 * type(random);
        tool.defaultF = 50.0 * type(random);
        tool.maxRpm = 24000;
        tool.maxLife = 120;
        tool.useTime = size(random) * 3.0;
        tool.name = std::string(kinds[n % 6]) + " " + std::to_string(tool.dia1).substr(0, 5) + " mm #" +
                    std::to_string(random() % 1000);
        GlobalToolTable.InsertOrReplace(tool);
    }
}

} // namespace

TEST(ToolListBench, ColumnClickOnTenThousandTools)
{
    TempDataRoot root;
    TheGeneralConfig = GeneralConfig();
    FillTable();
    auto* dialog = new ToolListDialog(nullptr);
    dialog->SetSize(900, 700);
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    ToolListCtrl& list = *dialog->GetList();
    ASSERT_EQ(list.GetItemCount(), ToolCount);

    const int columns[] = {3, 4, 6, 1, 13};
    std::vector<double> clicks;
    std::vector<double> floors;
    const auto time = [&](auto&& work) {
        PumpPending();
        const auto start = Clock::now();
        work();
        list.Update();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const int rounds = BenchRounds(15);
    for (int round = 0; round < rounds; ++round) {
        for (const int column : columns) {
            clicks.push_back(time([&] {
                list.SetSortColumn(column);
                list.Refill();
            }));
            floors.push_back(time([&] { list.ToolRowList::Refill(GlobalToolTable, -1, false, false, true); }));
        }
    }
    const double click = BenchMedian(clicks);
    const double floor = BenchMedian(floors);
    std::printf("tool list of %d tools, %d rounds of %zu columns, in turns:\n", ToolCount, rounds, std::size(columns));
    std::printf("  column click (sort and refill): median %.1f ms (target < 100 ms: %s)\n", click,
                click < 100.0 ? "met" : "missed");
    std::printf("  the same rows unsorted (floor): median %.1f ms\n", floor);
    std::printf("  ratio of the medians: %.2f (target <= 1.3: %s)\n", click / floor, click / floor <= 1.3 ? "met" : "missed");
    dialog->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    GlobalToolTable.Clear();
}
