// The main window's 40 ms poll under load, in the real window on an X server (run it with
// cmake/run-under-xvfb.sh build/release/bench/RunControlBench):
//
// 1. A demo run of a program that moves all nine axes: the cost of each poll tick (its
//    median, p99 and maximum) against the 40 ms period; target p99 under 5 ms.
// 2. Idle ticks after the run: how many window paints (outside the 3D view, which draws
//    on its own pacing) and status-bar writes they cause; target none.
// 3. A program of 1,000,000 lines opened (code list shown, preview built with its
//    progress dialog): the longest gap between two delivered timer ticks during the load,
//    that is the longest the window stood still; target under 100 ms.
#include "app/Corvanto2Frame.h"
#include "machine/BackEnd.h"
#include "runctl/PrgExecState.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "FrameFixture.h"

#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times every delivery of the frame's poll timer (processing it itself, once), and counts
// paints of windows other than the 3D view.
class TickWatch : public wxEventFilter {
public:
    explicit TickWatch(Corvanto2Frame* frame) : frame_(frame) { wxEvtHandler::AddFilter(this); }
    ~TickWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_PAINT &&
            event.GetEventObject() != static_cast<wxObject*>(static_cast<wxWindow*>(frame_->GetView()))) {
            ++paints;
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) {
                wxString name = window->GetClassInfo()->GetClassName();
                for (wxWindow* up = window->GetParent(); up && up != frame_; up = up->GetParent())
                    name += wxString(" < ") + up->GetClassInfo()->GetClassName();
                ++paintedBy[name.utf8_string()];
            }
        }
        if (inside_ || event.GetEventType() != wxEVT_TIMER) return Event_Skip;
        auto* timer = dynamic_cast<wxTimerEvent*>(&event);
        if (!timer || timer->GetTimer().GetOwner() != frame_ || timer->GetTimer().GetInterval() != Corvanto2Frame::PollMilliseconds)
            return Event_Skip;
        inside_ = true;
        const auto start = Clock::now();
        starts.push_back(start);
        frame_->GetEventHandler()->ProcessEvent(event);
        costs.push_back(Clock::now() - start);
        inside_ = false;
        return Event_Processed;
    }

    std::vector<Clock::time_point> starts;
    std::vector<Clock::duration> costs;
    int paints = 0;
    // Paints by window: its class and its parents' up to the frame.
    std::map<std::string, int> paintedBy;

    void PrintPainted() const
    {
        for (const auto& [name, count] : paintedBy) std::printf("  %4d paints: %s\n", count, name.c_str());
    }

private:
    Corvanto2Frame* frame_;
    bool inside_ = false;
};

double Percentile(std::vector<Clock::duration> values, double p)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return Ms(values[std::min(index, values.size() - 1)]);
}

class RunControlBench : public Corvanto2FrameTest {};

} // namespace

TEST_F(RunControlBench, PollTickAndLoad)
{
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    // All nine axes on their motors, as fast as X.
    SetMachine(0, MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int axis = 3; axis < NumAxes; ++axis) SetAxis(axis, 100.0, 1000.0, -1000.0, 1000.0, 10.0);
    TheMachineConfig.CheckLimits();

    // 1. A demo run over all nine axes, about four seconds.
    std::string text = "%\nG1 F3000\n";
    for (int i = 0; i < 16; ++i) {
        const int s = i % 2 ? 0 : 5;
        text += "G1 X" + std::to_string(s) + " Y" + std::to_string(s) + " Z" + std::to_string(s / 5) + " A" +
                std::to_string(s) + " B" + std::to_string(s) + " C" + std::to_string(s) + " U" + std::to_string(s) +
                " V" + std::to_string(s) + " W" + std::to_string(s) + "\n";
    }
    text += "M2\n";
    frame->LoadNcFile(root_.Write("nine.nc", text).string(), "");
    ASSERT_TRUE(frame->GetExecState().IsStartable()) << frame->GetParser().GetMessage();
    {
        TickWatch watch(frame);
        frame->StartButton();
        ASSERT_TRUE(PumpUntil([&] { return !frame->GetExecState().IsRunning(); }, std::chrono::seconds(60)));
        for (std::size_t i = 0; i < watch.costs.size(); ++i)
            if (Ms(watch.costs[i]) > 2.0) std::printf("  slow tick %zu: %.3f ms\n", i, Ms(watch.costs[i]));
        std::printf("demo run, 9 axes: %zu ticks, median %.3f ms, p99 %.3f ms, max %.3f ms (target p99 < 5 ms of 40)\n",
                    watch.costs.size(), Percentile(watch.costs, 0.5), Percentile(watch.costs, 0.99),
                    Percentile(watch.costs, 1.0));
        watch.PrintPainted();
    }

    // 2. Idle ticks.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    {
        const wxString before = frame->GetStatusBar()->GetStatusText(3) + frame->GetStatusBar()->GetStatusText(4);
        TickWatch watch(frame);
        PumpUntil([&] { return watch.costs.size() >= 50; }, std::chrono::seconds(10));
        const wxString after = frame->GetStatusBar()->GetStatusText(3) + frame->GetStatusBar()->GetStatusText(4);
        std::printf("idle: %zu ticks, median %.3f ms, %d paints outside the 3D view, status bar %s (target: no writes)\n",
                    watch.costs.size(), Percentile(watch.costs, 0.5), watch.paints,
                    before == after ? "unchanged" : "changed");
        watch.PrintPainted();
    }

    // 3. A million lines.
    const std::string big = (root_.Path() / "million.nc").string();
    {
        std::ofstream out(big);
        out << "%\nG1 F6000\n";
        for (int i = 0; i < 999996; ++i) out << (i % 2 ? "G1 X10 Y" : "G1 X20 Y") << (i % 100) << "\n";
        out << "M2\n";
    }
    TickWatch watch(frame);
    const auto start = Clock::now();
    frame->LoadNcFile(big, "");
    const auto end = Clock::now();
    std::vector<Clock::time_point> marks{start};
    for (const auto& t : watch.starts) marks.push_back(t);
    marks.push_back(end);
    Clock::duration longest{};
    std::size_t at = 0;
    for (std::size_t i = 1; i < marks.size(); ++i)
        if (marks[i] - marks[i - 1] > longest) longest = marks[i] - marks[i - 1], at = i;
    std::printf("1,000,000 lines: loaded in %.0f ms, %zu list items, %zu ticks during the load, longest gap %.1f ms "
                "(gap %zu of %zu; target < 100 ms)\n",
                Ms(end - start), static_cast<std::size_t>(frame->GetCodeList()->GetItemCount()), watch.starts.size(),
                Ms(longest), at, marks.size() - 1);
    EXPECT_TRUE(frame->GetExecState().IsStartable()) << frame->GetParser().GetMessage();
}
