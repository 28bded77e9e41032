// The machine configuration's opening and apply step, in the real window on an X server
// (run it with cmake/run-under-xvfb.sh build/release/bench/ConfigDialogBench):
//
// 1. "Configuration > Machine..." to the dialog's first paint, with 900 persistent
//    variables (800 of them named) and a mapping of 2,047 inputs and 2,047 outputs, against
//    the toolkit's floor: the same dialog with the same pages and controls, built and
//    shown but neither loaded nor filled. Taken in turns; prints the medians and their
//    ratio. Targets: under 400 ms, at most 1.5 times the floor.
// 2. The apply step (the values stored, the working copies committed, MappingTable.txt,
//    ParameterTable.txt and VariableTable.txt written) on the same set, in demo mode and
//    with a module connected; target under 50 ms. Its processor time is printed beside:
//    the rest is the waits of the atomic saves (each file and its folder synced) and, on
//    a busy machine, the processor shared.
// 3. The signal lists of the "Input/Output" page refreshed (the rows built from the mapping,
//    both lists shown again and painted) with 300 inputs and 300 outputs and with the full
//    2,047 and 2,047, in turns with filling the same rows into two bare report lists (the
//    floor). Targets: under 100 ms at 300 signals, at most 1.5 times the floor at the full
//    size. And "Show all Variables" toggled on the "Variables" page of the open dialog
//    (32 and 900 rows, the list painted): under 100 ms.
#include "app/FrameIds.h"
#include "configgui/ConfigDialog.h"
#include "configgui/SignalListCtrl.h"
#include "configgui/VariableListCtrl.h"
#include "config/ConfigChange.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/TarvikModule.h"

#include "FrameFixture.h"

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time of the calling thread.
Clock::duration ThreadCpuTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

constexpr int Rounds = 9;

// The dialog with its pages and controls only: the floor of building and showing them.
class UnfilledConfigDialog : public ConfigDialog {
public:
    explicit UnfilledConfigDialog(wxWindow* parent) : ConfigDialog(parent, Unfilled{}) {}
};

// Notes when a configuration dialog is first painted, and closes it then.
class FirstPaint : public wxEventFilter, public wxModalDialogHook {
public:
    FirstPaint()
    {
        wxEvtHandler::AddFilter(this);
        Register();
    }
    ~FirstPaint() override
    {
        Unregister();
        wxEvtHandler::RemoveFilter(this);
    }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_PAINT || !dialog_ || painted_) return Event_Skip;
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (!window || wxGetTopLevelParent(window) != dialog_) return Event_Skip;
        painted_ = true;
        at = Clock::now();
        wxDialog* dialog = dialog_;
        dialog->CallAfter([dialog] { dialog->EndModal(wxID_CANCEL); });
        return Event_Skip;
    }
    Clock::time_point at;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<ConfigDialog*>(dialog)) {
            dialog_ = dialog;
            painted_ = false;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == dialog_) dialog_ = nullptr;
    }

private:
    wxDialog* dialog_ = nullptr;
    bool painted_ = false;
};

// Runs the work in the configuration dialog once it is shown, then ends the dialog.
class InsideDialog : public wxModalDialogHook {
public:
    explicit InsideDialog(std::function<void(ConfigDialog&)> work) : work_(std::move(work)) { Register(); }
    ~InsideDialog() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* config = dynamic_cast<ConfigDialog*>(dialog))
            config->CallAfter([this, config] {
                work_(*config);
                config->EndModal(wxID_CANCEL);
            });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(ConfigDialog&)> work_;
};

// A bare report list of the signal list's columns, filled item by item: the floor.
void FillBare(wxListCtrl& list, const std::vector<SignalRow>& rows, bool withPolarity)
{
    list.Freeze();
    list.DeleteAllItems();
    for (size_t i = 0; i < rows.size(); ++i) {
        const SignalRow& row = rows[i];
        const long item = list.InsertItem(static_cast<long>(i), wxString::FromUTF8(row.signal));
        int column = 1;
        list.SetItem(item, column++, wxString::FromUTF8(row.pin));
        if (withPolarity) list.SetItem(item, column++, wxString::FromUTF8(row.polarity));
        list.SetItem(item, column++, wxString::FromUTF8(row.description));
        list.SetItem(item, column, wxString::FromUTF8(row.module));
    }
    list.Thaw();
}

class ConfigDialogBench : public Corvanto2FrameTest {
protected:
    // The mapping file is written by the program from its tables, and read back as a start
    // in demo mode reads it.
    void ConfigureMachine() override
    {
        Apply();
        TheGuiParameters.FullBackupDone = true;
        TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, true);
        TheIoMapping.AddModule(std::make_unique<TarvikModule>());
        TheGeneralConfig.DemoMode = Connected;
        for (int n = 1; n < NumSignals; ++n) {
            TheIoMapping.AssignInput(n, IoPin(IoPin::LogicNet, n % 256), false, "in " + std::to_string(n));
            TheIoMapping.AssignOutput(n, IoPin(IoPin::LogicNet, n % 256), "out " + std::to_string(n));
        }
        ASSERT_TRUE(TheIoMapping.WriteMapping(MappingTableFile, true));
        TheGeneralConfig.DemoMode = Demo;
        TheIoMapping.ClearSignals();
        TheIoMapping.ReadMapping(MappingTableFile);
        for (int n = 100; n <= 999; ++n) {
            RealState->SetVar(n, n * 0.125);
            SetVarName(n, "variable " + std::to_string(n));
        }
    }
    // "DemoMode": the simulated machine (the mapping writes the entries it read), or a
    // module connected (it writes its tables, and the module's address into
    // ParameterTable.txt, which is written once more).
    static constexpr int Demo = 1;
    static constexpr int Connected = 2;
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        TheIoMapping.ClearSignals();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }
};

} // namespace

TEST_F(ConfigDialogBench, OpeningAgainstTheToolkitsFloorAndTheApplyStep)
{
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    PumpPending();
    const int rounds = Rounds;
    std::vector<double> opened, floor;
    FirstPaint paint;
    for (int round = 0; round < rounds; ++round) {
        {
            const auto start = Clock::now();
            wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_MACHINE);
            frame->ProcessWindowEvent(command);
            opened.push_back(Ms(paint.at - start));
        }
        PumpPending();
        {
            const auto start = Clock::now();
            UnfilledConfigDialog dialog(frame);
            dialog.ShowModal();
            floor.push_back(Ms(paint.at - start));
        }
        PumpPending();
    }
    const double openedMs = Median(opened);
    const double floorMs = Median(floor);
    std::printf("command to the dialog shown: median %.1f ms (target < 400), floor %.1f ms, "
                "opened_over_floor %.2f (target <= 1.5), %d rounds\n",
                openedMs, floorMs, openedMs / floorMs, rounds);

    for (const int mode : {Demo, Connected}) {
        TheGeneralConfig.DemoMode = mode;
        std::vector<double> applied, processor;
        for (int round = 0; round < rounds; ++round) {
            ConfigChange change;
            change.Open();
            const auto start = Clock::now();
            const auto cpuStart = ThreadCpuTime();
            EXPECT_TRUE(change.Apply().empty());
            processor.push_back(Ms(ThreadCpuTime() - cpuStart));
            applied.push_back(Ms(Clock::now() - start));
        }
        std::printf("apply step, %s (%zu bytes of mapping, %zu of variables): median %.1f ms, max %.1f ms "
                    "(target < 50); processor time median %.1f ms\n",
                    mode == Demo ? "demo mode" : "module connected", root_.Read("MappingTable.txt").size(),
                    root_.Read("VariableTable.txt").size(), Median(applied),
                    *std::max_element(applied.begin(), applied.end()), Median(processor));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConfigDialogBench, SignalListsAgainstBareListsAndTheVariableView)
{
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    // The page's two lists and two bare ones side by side in a window of the dialog's size.
    auto* window = new wxFrame(frame, wxID_ANY, "signal lists", wxDefaultPosition, wxSize(1000, 600));
    ConfigSignalPage page(TheIoMapping, TheModbus);
    auto* inputs = new InputListCtrl(window, page);
    auto* outputs = new OutputListCtrl(window, page);
    auto* bareInputs = new wxListCtrl(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    auto* bareOutputs = new wxListCtrl(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (const auto& [list, columns] : {std::pair{bareInputs, std::vector<const char*>{"Signal", "Pin", "Pol.",
                                                                                       "Description", "Module"}},
                                        std::pair{bareOutputs, std::vector<const char*>{"Signal", "Pin",
                                                                                        "Description", "Module"}}})
        for (size_t c = 0; c < columns.size(); ++c) list->InsertColumn(static_cast<long>(c), columns[c]);
    auto* sizer = new wxGridSizer(2, 2, 0, 0);
    for (wxWindow* list : std::initializer_list<wxWindow*>{inputs, outputs, bareInputs, bareOutputs})
        sizer->Add(list, 1, wxEXPAND);
    window->SetSizer(sizer);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));

    const auto refresh = [&] {
        page.RefreshInputs();
        page.RefreshOutputs();
        inputs->Rebuild(page.HasModuleColumn(), -1);
        outputs->Rebuild(page.HasModuleColumn(), -1);
        inputs->Update();
        outputs->Update();
    };
    const auto fillBare = [&] {
        FillBare(*bareInputs, page.GetInputRows(), true);
        FillBare(*bareOutputs, page.GetOutputRows(), false);
        bareInputs->Update();
        bareOutputs->Update();
    };
    const auto measure = [&](const char* what) {
        std::vector<double> refreshed, floor;
        for (int round = 0; round < Rounds; ++round) {
            PumpPending();
            auto start = Clock::now();
            refresh();
            refreshed.push_back(Ms(Clock::now() - start));
            PumpPending();
            start = Clock::now();
            fillBare();
            floor.push_back(Ms(Clock::now() - start));
        }
        const double refreshedMs = Median(refreshed);
        const double floorMs = Median(floor);
        std::printf("signal lists, %s (%zu input rows, %zu output rows): refresh median %.1f ms, bare lists "
                    "%.1f ms, refresh_over_floor %.2f\n",
                    what, page.GetInputRows().size(), page.GetOutputRows().size(), refreshedMs, floorMs,
                    refreshedMs / floorMs);
        return std::pair{refreshedMs, floorMs};
    };

    const auto [full, fullFloor] = measure("full size");
    std::printf("  target at the full size: at most 1.5 times the floor: %s\n",
                full <= 1.5 * fullFloor ? "met" : "missed");
    // 300 of each: the standard signals and user signals up to that count.
    TheIoMapping.ClearSignals();
    TheIoMapping.AddDefaultSignals();
    int inputCount = 0, outputCount = 0;
    for (int n = 0; n < NumSignals; ++n) {
        if (TheIoMapping.GetInput(n)) ++inputCount;
        if (TheIoMapping.GetOutput(n)) ++outputCount;
    }
    for (int n = 1; n < NumSignals; ++n) {
        if (inputCount < 300 && !TheIoMapping.GetInput(n)) {
            TheIoMapping.AssignInput(n, IoPin(IoPin::LogicNet, n % 256), false, "in " + std::to_string(n));
            ++inputCount;
        }
        if (outputCount < 300 && !TheIoMapping.GetOutput(n)) {
            TheIoMapping.AssignOutput(n, IoPin(IoPin::LogicNet, n % 256), "out " + std::to_string(n));
            ++outputCount;
        }
    }
    const auto [small, smallFloor] = measure("300 signals");
    std::printf("  target at 300 signals: under 100 ms: %s (floor %.1f ms)\n", small < 100.0 ? "met" : "missed",
                smallFloor);
    window->Destroy();
    PumpPending();

    // "Show all Variables" in the open dialog, both ways.
    std::vector<double> toggles;
    {
        InsideDialog inside([&](ConfigDialog& dialog) {
            const ConfigDialog::Controls& c = dialog.GetControls();
            c.notebook->SetSelection(ConfigDialog::PageVariables);
            PumpPending();
            for (int round = 0; round < 2 * Rounds; ++round) {
                PumpPending();
                const auto start = Clock::now();
                c.showAllVariables->SetValue(!c.showAllVariables->GetValue());
                wxCommandEvent event(wxEVT_CHECKBOX, c.showAllVariables->GetId());
                event.SetEventObject(c.showAllVariables);
                event.SetInt(c.showAllVariables->GetValue() ? 1 : 0);
                c.showAllVariables->GetEventHandler()->ProcessEvent(event);
                c.variables->Update();
                toggles.push_back(Ms(Clock::now() - start));
                EXPECT_EQ(c.variables->GetItemCount(), c.showAllVariables->GetValue() ? 900 : 32);
            }
        });
        wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_MACHINE);
        frame->ProcessWindowEvent(command);
    }
    ASSERT_EQ(toggles.size(), static_cast<size_t>(2 * Rounds));
    std::printf("\"Show all Variables\" toggled (32 and 900 rows): median %.1f ms, max %.1f ms (target < 100: %s)\n",
                Median(toggles), *std::max_element(toggles.begin(), toggles.end()),
                Median(toggles) < 100.0 ? "met" : "missed");
}
