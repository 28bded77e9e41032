// The register list of the Modbus configuration with 2,000 registers in a real window (on
// an X server: cmake/run-under-xvfb.sh build/release/bench/ModbusListBench): refilling it
// with every register (no device selected, as after a device's removal or a toggle of the
// number form) against filling the same rows with the same texts into a bare report list
// of the same columns (the floor), in turns. Prints both medians and their ratio; targets:
// a refill under 50 ms and at most 1.5 times the floor. `--rounds N` (default 15) sets the
// number of turns.
#include "core/NumberFormat.h"
#include "core/WxString.h"
#include "hwsetupgui/ModbusDialog.h"
#include "io/Modbus.h"

#include "BenchRounds.h"
#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/listctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Devices = 20;
constexpr int RegistersPerDevice = 100;

// The bare list: the same columns and cells, no selection, no item data.
void FillBare(wxListCtrl& list)
{
    list.Freeze();
    list.ClearAll();
    const char* titles[] = {"Adr", "Number", "R/W", "Interval", "Device", "Description"};
    for (int c = 0; c < 6; ++c) list.InsertColumn(c, titles[c]);
    for (const ModbusRegister* r = TheModbus.NextRegister(nullptr); r; r = TheModbus.NextRegister(r)) {
        const long row = list.InsertItem(list.GetItemCount(), ToWxString(TheModbus.FormatNumber(r->GetDeviceAddress(), 2)));
        list.SetItem(row, 1, ToWxString(TheModbus.FormatNumber(r->GetNumber(), 4)));
        list.SetItem(row, 2, r->IsWrite() ? "W" : "R");
        list.SetItem(row, 3, ToWxString(IntToString(r->GetInterval())));
        list.SetItem(row, 4, ToWxString(r->GetDevice()->name));
        list.SetItem(row, 5, ToWxString(r->name));
    }
    list.Thaw();
}

} // namespace

TEST(ModbusListBench, RefillOfTwoThousandRegisters)
{
    TempDataRoot root;
    TheModbus.RemoveAll();
    for (int d = 1; d <= Devices; ++d)
        for (int n = 0; n < RegistersPerDevice; ++n)
            TheModbus.AddRegister(d, "Drive " + std::to_string(d), 0x100 + n, "register " + std::to_string(n), 200,
                                  n % 2 == 1, n % 4 == 0);
    auto* dialog = new ModbusDialog(nullptr);
    dialog->SetSize(900, 700);
    dialog->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    auto* list = wxDynamicCast(dialog->FindWindow("ID_LISTCTRL2"), wxListCtrl);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), Devices * RegistersPerDevice);
    auto* bare = new wxListCtrl(dialog, wxID_ANY, list->GetPosition(), list->GetSize(), wxLC_REPORT | wxLC_SINGLE_SEL);

    std::vector<double> refills;
    std::vector<double> floors;
    const auto time = [&](wxListCtrl& shown, auto&& work) {
        PumpPending();
        const auto start = Clock::now();
        work();
        shown.Update();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const int rounds = BenchRounds(15);
    for (int round = 0; round < rounds; ++round) {
        bare->Hide();
        list->Show();
        refills.push_back(time(*list, [&] { dialog->FillRegisterList(); }));
        list->Hide();
        bare->Show();
        floors.push_back(time(*bare, [&] { FillBare(*bare); }));
    }
    EXPECT_EQ(bare->GetItemCount(), list->GetItemCount());
    const double refill = BenchMedian(refills);
    const double floor = BenchMedian(floors);
    std::printf("register list of %d registers, %d rounds in turns:\n", Devices * RegistersPerDevice, rounds);
    std::printf("  refill of the dialog's list: median %.1f ms (target < 50 ms: %s)\n", refill,
                refill < 50.0 ? "met" : "missed");
    std::printf("  the same rows into a bare list (floor): median %.1f ms\n", floor);
    std::printf("  ratio of the medians: %.2f (target <= 1.5: %s)\n", refill / floor,
                refill / floor <= 1.5 ? "met" : "missed");
    dialog->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    TheModbus.RemoveAll();
}
