// The main window's 40 ms poll under load, in the real window on an X server (run it with
// cmake/run-under-xvfb.sh build/release/bench/RunControlBench):
//
// 1. A demo run of a program that moves all nine axes: the cost of each poll tick (its
//    median, p99 and maximum) against the 40 ms period; target p99 under 5 ms. The ticks
//    are also summed up by kind (the first of the run, those where the running line
//    changed, the others), and the parts of a line change (selecting the line in the code
//    list, writing the status bar) are timed on their own, in turns.
// 2. Idle ticks after the run: how many window paints (outside the 3D view, which draws
//    on its own pacing) and status-bar writes they cause; target none. Counted twice: all
//    paints while the poll runs, and the paints that single ticks cause in a window that
//    was quiet before each of them.
// 3. Programs of 100,000 and 1,000,000 lines opened (code list shown, preview built with
//    its progress dialog), the straight moves and half circles of bench/ArcProgram.h: the
//    longest gap between two delivered timer ticks during each load, that is the longest
//    the window stood still; target under 100 ms.
//
// 4. The whole File/Open of a program of 1,000,000 lines as the operator waits for it:
//    from the confirmed file dialog (LoadNcFile) until the 3D view has presented the
//    first frame of the new path (the text read, the code list filled, the preview built),
//    in turns with the interpreter alone reading and running the same file into a front
//    end that does nothing (three of each, --rounds N; medians). Printed as ratios to the
//    interpreter's median: the median open and the slowest (the first in the process, as
//    a rule); target at most 2 for both. And the longest the window stood still during
//    each open (the longest gap between its poll ticks); target at most 100 ms. Both
//    again for the first open in the process and for the later ones (their median and
//    their longest standstill). The load average is printed beside the figures.
//
// A test of its own, run first: a program of one line of 100 MB opened, and the window
// left to show it for a second. The process's peak resident memory over that time (its
// high-water mark, reset before the load) less what it held before, over the file's
// size; target at most 3.
#include "app/Corvanto2Frame.h"
#include "interpreter/GCodeParser.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/PrgExecState.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "ArcProgram.h"
#include "BenchRounds.h"
#include "LoadAverage.h"
#include "FrameFixture.h"

#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<Clock::duration> values, double p)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return Ms(values[std::min(index, values.size() - 1)]);
}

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
        timer_ = &timer->GetTimer();
        inside_ = true;
        const std::int32_t lineBefore = frame_->GetCodeList()->GetSelectedLine();
        const auto start = Clock::now();
        starts.push_back(start);
        frame_->GetEventHandler()->ProcessEvent(event);
        costs.push_back(Clock::now() - start);
        lineChanged.push_back(frame_->GetCodeList()->GetSelectedLine() != lineBefore);
        inside_ = false;
        return Event_Processed;
    }

    // The window's poll timer, once a tick of it was seen.
    wxTimer* PollTimer() const { return timer_; }

    std::vector<Clock::time_point> starts;
    std::vector<Clock::duration> costs;
    // Per tick: whether the code list's selected line changed in it.
    std::vector<bool> lineChanged;
    int paints = 0;
    // Paints by window: its class and its parents' up to the frame.
    std::map<std::string, int> paintedBy;

    void PrintPainted() const
    {
        for (const auto& [name, count] : paintedBy) std::printf("  %4d paints: %s\n", count, name.c_str());
    }

private:
    Corvanto2Frame* frame_;
    wxTimer* timer_ = nullptr;
    bool inside_ = false;
};

void PrintCosts(const char* what, const std::vector<Clock::duration>& costs)
{
    std::printf("  %-22s %4zu ticks, median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, costs.size(),
                Percentile(costs, 0.5), Percentile(costs, 0.99), Percentile(costs, 1.0));
}

// Processes events until no window outside the 3D view was painted for `quiet`, at most
// for `limit`.
void PumpUntilQuiet(const TickWatch& watch, Clock::duration quiet, Clock::duration limit)
{
    const auto end = Clock::now() + limit;
    int paints = watch.paints;
    auto since = Clock::now();
    while (Clock::now() - since < quiet && Clock::now() < end) {
        wxTheApp->Yield(true);
        if (watch.paints != paints) paints = watch.paints, since = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
std::size_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        std::size_t kilobytes = 0;
        value >> kilobytes;
        return kilobytes * 1024;
    }
    return 0;
}

// Sets the process's resident high-water mark back to what it holds now.
bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

class RunControlBench : public Corvanto2FrameTest {
protected:
    // The message boxes shown so far, one a line.
    static std::string MessagesText()
    {
        std::string text;
        for (const OperatorMessage& message : messages) text += "\n  " + message.caption + ": " + message.text;
        return text;
    }
};

} // namespace

TEST_F(RunControlBench, OneLineOf100MegabytesInMemory)
{
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    const std::string path = (root_.Path() / "oneline.nc").string();
    constexpr std::size_t LineBytes = 100u << 20;
    {
        std::ofstream out(path, std::ios::binary);
        out << "%\n";
        const std::string words = "X1 Y2 ";
        std::string chunk;
        while (chunk.size() + words.size() <= (1u << 20)) chunk += words;
        for (std::size_t written = 0; written < LineBytes; written += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), LineBytes - written)));
        out << "\nM2\n";
    }
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    // Settled first, so that what the window does anyway is not counted.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_TRUE(ResetPeakMemory()) << "the high-water mark cannot be reset (/proc/self/clear_refs)";
    const std::size_t before = StatusBytes("VmRSS");
    const auto start = Clock::now();
    frame->LoadNcFile(path, "");
    const auto loaded = Clock::now();
    PumpUntil([] { return false; }, std::chrono::seconds(1));
    const std::size_t peak = StatusBytes("VmHWM");
    const std::size_t after = StatusBytes("VmRSS");
    std::printf("one line of 100 MB: loaded in %.0f ms; resident before %.0f MB, peak %.0f MB, after %.0f MB; "
                "peak over before %.2f times the file (target <= 3)\n",
                Ms(loaded - start), before / 1048576.0, peak / 1048576.0, after / 1048576.0,
                static_cast<double>(peak - before) / fileBytes);
    std::printf("  the window says: %s (%d list items)\n", frame->GetParser().GetMessage().c_str(),
                frame->GetCodeList()->GetItemCount());
}

TEST_F(RunControlBench, PollTickAndLoad)
{
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    // All nine axes on their motors, as fast as X.
    SetMachine(0, MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int axis = 3; axis < NumAxes; ++axis) SetAxis(axis, 100.0, 1000.0, -1000.0, 1000.0, 10.0);
    TheMachineConfig.CheckLimits();
    // As after the operator's homing: Start does not ask for it.
    MarkHomed();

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
    std::printf("code list: %d lines, %d on screen\n", frame->GetCodeList()->GetLineCount(),
                frame->GetCodeList()->GetCountPerPage());
    wxTimer* pollTimer = nullptr;
    {
        TickWatch watch(frame);
        frame->StartButton();
        ASSERT_TRUE(frame->GetExecState().IsRunning())
            << "the demo run did not start: " << frame->GetParser().GetMessage() << MessagesText();
        ASSERT_TRUE(PumpUntil([&] { return !frame->GetExecState().IsRunning(); }, std::chrono::seconds(60)));
        pollTimer = watch.PollTimer();
        for (std::size_t i = 0; i < watch.costs.size(); ++i)
            if (Ms(watch.costs[i]) > 2.0)
                std::printf("  slow tick %zu: %.3f ms%s\n", i, Ms(watch.costs[i]), watch.lineChanged[i] ? " (line change)" : "");
        std::printf("demo run, 9 axes: %zu ticks, median %.3f ms, p99 %.3f ms, max %.3f ms (target p99 < 5 ms of 40)\n",
                    watch.costs.size(), Percentile(watch.costs, 0.5), Percentile(watch.costs, 0.99),
                    Percentile(watch.costs, 1.0));
        std::vector<Clock::duration> first, changes, others;
        for (std::size_t i = 0; i < watch.costs.size(); ++i)
            (i == 0 ? first : watch.lineChanged[i] ? changes : others).push_back(watch.costs[i]);
        PrintCosts("first tick:", first);
        PrintCosts("line-change ticks:", changes);
        PrintCosts("other ticks:", others);
        watch.PrintPainted();
    }
    ASSERT_NE(pollTimer, nullptr);

    // The parts of a line change on their own, in turns, each after the window has
    // settled: the code list's selection (and scroll) and the status bar's line and time.
    {
        TextDisplay* list = frame->GetCodeList();
        const std::int32_t count = list->GetLineCount();
        std::vector<Clock::duration> select, status;
        TickWatch quiet(frame);
        pollTimer->Stop();
        for (int i = 0; i < 60; ++i) {
            const std::int32_t line = 1 + (i * 7) % count;
            PumpUntilQuiet(quiet, std::chrono::milliseconds(30), std::chrono::milliseconds(300));
            auto start = Clock::now();
            list->SelectLine(line);
            select.push_back(Clock::now() - start);
            PumpUntilQuiet(quiet, std::chrono::milliseconds(30), std::chrono::milliseconds(300));
            start = Clock::now();
            frame->UpdateProgress(line, count, 2);
            status.push_back(Clock::now() - start);
        }
        pollTimer->Start(Corvanto2Frame::PollMilliseconds);
        std::printf("line-change parts, in turns:\n");
        PrintCosts("code list SelectLine:", select);
        PrintCosts("status line and time:", status);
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
    // Idle ticks one at a time, each in a window that was quiet for 200 ms before it: the
    // paints within 100 ms after it are the tick's.
    {
        TickWatch watch(frame);
        pollTimer->Stop();
        int caused = 0, unsettled = 0;
        constexpr int Ticks = 20;
        for (int i = 0; i < Ticks; ++i) {
            const auto waitStart = Clock::now();
            PumpUntilQuiet(watch, std::chrono::milliseconds(200), std::chrono::seconds(3));
            if (Clock::now() - waitStart >= std::chrono::seconds(3)) ++unsettled;
            const int before = watch.paints;
            wxTimerEvent tick(*pollTimer);
            frame->GetEventHandler()->ProcessEvent(tick);
            PumpUntil([] { return false; }, std::chrono::milliseconds(100));
            caused += watch.paints - before;
        }
        pollTimer->Start(Corvanto2Frame::PollMilliseconds);
        std::printf("idle ticks one by one: %d ticks, %d paints outside the 3D view caused by them "
                    "(%d never quiet before; target none)\n",
                    Ticks, caused, unsettled);
    }

    // 3. Programs opened.
    std::printf("%s\n", LoadAverageText().c_str());
    for (const long lines : {100000L, 1000000L}) {
        const std::string path = (root_.Path() / ("lines" + std::to_string(lines) + ".nc")).string();
        // The program's own lines besides the moves: five.
        WriteProgram(path, lines - 5);
        TickWatch watch(frame);
        const auto start = Clock::now();
        frame->LoadNcFile(path, "");
        const auto end = Clock::now();
        std::vector<Clock::time_point> marks{start};
        for (const auto& t : watch.starts) marks.push_back(t);
        marks.push_back(end);
        Clock::duration longest{};
        std::size_t at = 0;
        for (std::size_t i = 1; i < marks.size(); ++i)
            if (marks[i] - marks[i - 1] > longest) longest = marks[i] - marks[i - 1], at = i;
        std::printf("%ld lines: loaded in %.0f ms, %zu list items, %zu ticks during the load, longest gap %.1f ms "
                    "(gap %zu of %zu; target < 100 ms)\n",
                    lines, Ms(end - start), static_cast<std::size_t>(frame->GetCodeList()->GetItemCount()),
                    watch.starts.size(), Ms(longest), at, marks.size() - 1);
        EXPECT_TRUE(frame->GetExecState().IsStartable()) << frame->GetParser().GetMessage();
    }
}

TEST_F(RunControlBench, OpenAMillionLines)
{
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    // The application's idle handler drives the view once start-up is done: the machine
    // comes into view when the poll has handed it the machine's position.
    GCodeGrafic* view = frame->GetView();
    GCodeGrafic::EnableGraphicRendering();
    const auto idleUntil = [&](auto done) {
        return PumpUntil(
            [&] {
                view->OnIdle();
                return done();
            },
            std::chrono::seconds(60));
    };
    ASSERT_TRUE(idleUntil([&] { return view->IsReady() && !view->IsLogoShown(); }));

    constexpr long Lines = 1000000;
    // The whole open against the interpreter's own pass over the file, at most.
    constexpr double Target = 2.0;
    // The longest the window may stand still during an open.
    constexpr double StandstillTargetMs = 100.0;
    const std::string path = (root_.Path() / "million.nc").string();
    // The program's own lines besides the moves: five.
    WriteProgram(path, Lines - 5);
    Times opens;
    Times loads;
    Times interpreter;
    std::vector<double> standstills; // ms, per open
    std::vector<double> openSeconds; // per open, in their order
    const auto open = [&] {
        const std::uint64_t frames = view->GetFrameCount();
        TickWatch watch(frame);
        const auto start = Clock::now();
        frame->LoadNcFile(path, "");
        loads.Add(std::chrono::duration<double>(Clock::now() - start).count());
        EXPECT_TRUE(idleUntil([&] { return view->IsPathComplete() && view->GetFrameCount() > frames; }));
        const auto end = Clock::now();
        // The longest gap between two poll ticks from the call of the load to the first
        // frame of the path: the longest the window stood still.
        Clock::duration longest{};
        Clock::time_point last = start;
        for (const Clock::time_point tick : watch.starts) longest = std::max(longest, tick - last), last = tick;
        standstills.push_back(Ms(std::max(longest, end - last)));
        EXPECT_TRUE(frame->GetExecState().IsStartable()) << frame->GetParser().GetMessage();
        openSeconds.push_back(std::chrono::duration<double>(end - start).count());
        return openSeconds.back();
    };
    const auto interpret = [&] {
        NullFrontEnd null(ExecLevelPreview);
        const auto start = Clock::now();
        GCodeParser parser;
        parser.NewMainText(path);
        std::unique_ptr<MachineState> copy = MachineState::Copy(*ActiveMachineState.load(), ".temp");
        parser.AttachMachine(&null, copy.get());
        parser.Rewind();
        parser.ExecuteProgram("%");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
        return seconds;
    };
    std::printf("%s\n", LoadAverageText().c_str());
    InTurns(BenchRounds(3), {{&opens, open}, {&interpreter, interpret}});
    const double ratio = opens.Median() / interpreter.Median();
    const double slowestRatio = opens.Max() / interpreter.Median();
    const double standstill = *std::max_element(standstills.begin(), standstills.end());
    std::printf("1,000,000 lines (%.1f MB): File/Open until the first frame of the path %.3f s (%.3f .. %.3f; "
                "of that LoadNcFile %.3f s), the interpreter alone reading and running it %.3f s (%.3f .. %.3f)\n",
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, opens.Median(), opens.Min(), opens.Max(),
                loads.Median(), interpreter.Median(), interpreter.Min(), interpreter.Max());
    std::printf("  the window stood still at most:");
    for (const double ms : standstills) std::printf(" %.0f ms", ms);
    std::printf(" (opens in turn)\n");
    std::printf("open / interpreter: median %.2f, slowest open %.2f (target <= %.1f: %s); "
                "longest standstill %.0f ms (target <= %.0f ms: %s); %s\n",
                ratio, slowestRatio, Target, slowestRatio <= Target ? "met" : "NOT MET", standstill,
                StandstillTargetMs, standstill <= StandstillTargetMs ? "met" : "NOT MET", LoadAverageText().c_str());
    // The first open in the process (fresh memory everywhere) apart from the later ones.
    const auto verdict = [&](double openRatio, double stoodMs) {
        return openRatio <= Target && stoodMs <= StandstillTargetMs ? "met" : "NOT MET";
    };
    const double firstRatio = openSeconds.front() / interpreter.Median();
    std::printf("first open: %.3f s, %.2f times the interpreter, the window stood still at most %.0f ms (%s)\n",
                openSeconds.front(), firstRatio, standstills.front(), verdict(firstRatio, standstills.front()));
    if (openSeconds.size() > 1) {
        Times later;
        for (std::size_t i = 1; i < openSeconds.size(); ++i) later.Add(openSeconds[i]);
        const double laterStood = *std::max_element(standstills.begin() + 1, standstills.end());
        const double laterRatio = later.Median() / interpreter.Median();
        std::printf("later opens: median %.3f s (%.3f .. %.3f), %.2f times the interpreter, the window stood still "
                    "at most %.0f ms (%s)\n",
                    later.Median(), later.Min(), later.Max(), laterRatio, laterStood, verdict(laterRatio, laterStood));
    }
}
