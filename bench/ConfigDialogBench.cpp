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
#include "app/FrameIds.h"
#include "config/ConfigDialog.h"
#include "configedit/ConfigChange.h"
#include "io/IoMapping.h"
#include "io/TarvikModule.h"

#include "FrameFixture.h"

#include <wx/modalhook.h>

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
