// The preview of a program of one million G1 and G2 lines in the 3D view, on Mesa's
// software renderer:
//   1. Building the preview (the interpreter running the program into the view, which
//      fills the path lists) against the interpreter running it into a front end
//      that does nothing, at the same execution level: the build may take at most twice
//      as long. Both timed in turns, five each (--rounds N: N each); the ratio is that of
//      the medians.
//   2. One frame of the built path, drawn to the end (glFinish): under 100 ms.
//   3. For reference: the build against nc-dryrun FILE > /dev/null, timed in the same
//      turns, and the ratio of the build's and the interpreter's processor time (the
//      whole process's: the build's work per move runs on a thread of the view's own),
//      which load from other programs disturbs less than the wall time.
// The view runs with the settings a new installation has (resolution adapted to the
// file's size, the first 100000 lines drawn); it prints them with the results. --drawn N
// draws the first N lines instead (0: none, which times the build without the display
// list compilation). --one-thread builds on the interpreter's thread alone, as on a
// machine with one processor.
//
//   cmake/run-under-xvfb.sh build/release/bench/PreviewBench [--lines N] [--drawn N] [--rounds N]
//                                                            [--dryrun PATH] [--one-thread]
//
// Exit status 0 when the runs succeeded (whatever the figures), 1 when one failed, 2 for
// a bad argument or no display. The program is made in a temporary folder and removed.

#include "ArcProgram.h"
#include "DryRunMachine.h"

#include "core/GuiParameters.h"
#include "interpreter/GCodeParser.h"
#include "machine/MachineState.h"
#include "view3d/GCodeGrafic.h"
#include "view3d/PreviewFeed.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <GL/gl.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

#ifndef CORVANTO_NC_DRYRUN
#define CORVANTO_NC_DRYRUN "nc-dryrun"
#endif

constexpr double BuildTarget = 2.0;     // preview build over the interpreter alone, at most
constexpr double FrameTargetMs = 100.0; // one frame of the path, below
constexpr int DefaultRounds = 5;        // of the build and the interpreter, in turns
constexpr int Frames = 5;
constexpr int CanvasWidth = 1024;
constexpr int CanvasHeight = 768;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start, Clock::time_point stop)
{
    return std::chrono::duration<double>(stop - start).count();
}

// The processor time of the process, seconds: the figure that load on a shared machine
// disturbs least. It takes in the view's build thread; the renderer's threads draw
// nothing during a build.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The processor time of the calling thread (the interpreter's), seconds.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintTimes(const char* what, const Times& times)
{
    std::printf("%-44s %8.3f s   (median of %zu, %.3f .. %.3f)\n", what, times.Median(), times.Runs(), times.Min(),
                times.Max());
}

// Lets the toolkit handle what is pending (the window's first paint, its size).
void Pump()
{
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

int Run(long lines, int drawn, int rounds, const std::string& dryrun, bool oneThread)
{
    DryRunMachine machine;
    if (!machine.IsReady()) throw std::runtime_error("cannot make a temporary data folder");
    const std::filesystem::path folder = std::getenv("CORVANTO_DATA");
    const std::string program = (folder / "bench.ngc").string();
    const std::string errors = (folder / "stderr.txt").string();
    const long moves = WriteProgram(program, lines);
    std::printf("program: %ld lines of G1 and G2 (%ld moves), %.1f MB\n", lines, moves,
                static_cast<double>(std::filesystem::file_size(program)) / 1e6);

    // The view in a window of its own, past its first frames (tool shapes, logo).
    auto* frame = new wxFrame(nullptr, wxID_ANY, "PreviewBench");
    auto* view = new GCodeGrafic(frame, wxID_ANY, wxDefaultPosition, wxSize(CanvasWidth, CanvasHeight), 0, "",
                                 GCodeGrafic::MainAttributes());
    view->SetMinSize(wxSize(CanvasWidth, CanvasHeight));
    if (oneThread) view->SetTwoThreadBuild(false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizerAndFit(sizer);
    frame->Show();
    Pump();
    GCodeGrafic::EnableGraphicRendering();
    for (int i = 0; i < 3; ++i) view->Render();
    if (!view->IsReady() || !view->MakeCurrent()) throw std::runtime_error("the view draws no frame");
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    view->AdaptResolutionToFileSize(program);
    if (drawn >= 0) TheGuiParameters.PreviewMaxLines = drawn;
    std::printf("settings: resolution %.3g mm, the first %d lines drawn, build on %s\n\n", TheGuiParameters.Opt_Dist,
                TheGuiParameters.PreviewMaxLines,
                oneThread || !PreviewFeed::IsWorthwhile() ? "one thread" : "two threads");

    GCodeParser parser;
    parser.NewMainText(program);
    const int textLines = parser.GetText()->GetLineCount();
    MachineState* active = machine.View();
    NullFrontEnd null(ExecLevelPreview);
    bool clean = true;
    Times interpreterCpu;
    Times buildCpu;
    const auto timeInterpreter = [&] {
        null.moves = 0;
        const double cpuStart = ProcessSeconds();
        const auto start = Clock::now();
        parser.AttachMachine(&null, active);
        parser.Rewind();
        parser.ExecuteProgram("%");
        const auto stop = Clock::now();
        interpreterCpu.Add(ProcessSeconds() - cpuStart);
        clean = clean && parser.IsErrorFree() && null.moves == moves;
        return Seconds(start, stop);
    };
    // As the main window builds a preview: on a copy of the machine state.
    Times buildThreadCpu;
    const auto timeBuild = [&] {
        const double threadStart = ThreadSeconds();
        const double cpuStart = ProcessSeconds();
        const auto start = Clock::now();
        std::unique_ptr<MachineState> copy = MachineState::Copy(*active, ".temp");
        view->ToolChange(active->GetCurrTool());
        parser.AttachMachine(view, copy.get());
        parser.Rewind();
        view->SetMachineState(copy.get());
        view->ClearToolPath();
        view->SetLineCount(textLines);
        parser.ExecuteProgram("%");
        view->SetMachineState(active);
        const auto stop = Clock::now();
        buildCpu.Add(ProcessSeconds() - cpuStart);
        buildThreadCpu.Add(ThreadSeconds() - threadStart);
        clean = clean && parser.IsErrorFree() && view->IsPathComplete();
        return Seconds(start, stop);
    };
    Times interpreterTimes;
    Times buildTimes;
    Times dryrunTimes;
    InTurns(rounds, {{&interpreterTimes, timeInterpreter},
                     {&buildTimes, timeBuild},
                     {&dryrunTimes, [&] { return TimeProcess({dryrun, program}, errors); }}});
    if (!clean) throw std::runtime_error("the program failed: " + parser.GetMessage());
    const double interpreter = interpreterTimes.Median();
    const double build = buildTimes.Median();
    const double dryrunSeconds = dryrunTimes.Median();

    // Frames of the built path, each drawn to its end.
    view->Render();
    std::vector<double> frameTimes;
    for (int i = 0; i < Frames; ++i) {
        const auto start = Clock::now();
        view->Render();
        glFinish();
        frameTimes.push_back(1000.0 * Seconds(start, Clock::now()));
    }
    const double frameMs = Median(frameTimes);

    frame->Destroy();
    Pump();

    PrintTimes("interpreter, front end doing nothing", interpreterTimes);
    PrintTimes("preview build into the 3D view", buildTimes);
    PrintTimes("nc-dryrun FILE > /dev/null", dryrunTimes);
    std::printf("%-44s %8.1f ms  (median of %d)\n", "one frame of the path", frameMs, Frames);
    PrintTimes("interpreter, processor time", interpreterCpu);
    PrintTimes("preview build, processor time", buildCpu);
    PrintTimes("  of that on the interpreter's thread", buildThreadCpu);
    std::printf("\n");
    const double ratio = build / interpreter;
    std::printf("%-44s %8.2f     target <= %.0f: %s\n", "preview build / interpreter", ratio, BuildTarget,
                ratio <= BuildTarget ? "met" : "NOT MET");
    std::printf("%-44s %8.1f ms  target < %.0f ms: %s\n", "frame", frameMs, FrameTargetMs,
                frameMs < FrameTargetMs ? "met" : "NOT MET");
    std::printf("%-44s %8.2f     (processor time, for reference)\n", "preview build / interpreter",
                buildCpu.Median() / interpreterCpu.Median());
    std::printf("%-44s %8.2f     (for reference, no target)\n", "preview build / nc-dryrun", build / dryrunSeconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long lines = 1'000'000;
    long drawn = -1;
    long rounds = DefaultRounds;
    std::string dryrun = CORVANTO_NC_DRYRUN;
    bool oneThread = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--drawn" && i + 1 < argc) {
            drawn = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--dryrun" && i + 1 < argc) {
            dryrun = argv[++i];
        } else if (arg == "--one-thread") {
            oneThread = true;
        } else {
            std::fprintf(stderr, "usage: PreviewBench [--lines N] [--drawn N] [--rounds N] [--dryrun PATH] [--one-thread]\n");
            return 2;
        }
    }
    if (drawn < -1 || drawn > 100'000'000) {
        std::fprintf(stderr, "PreviewBench: --drawn wants a number of lines from 0\n");
        return 2;
    }
    if (rounds < 1 || rounds > 1000) {
        std::fprintf(stderr, "PreviewBench: --rounds wants a number from 1 to 1000\n");
        return 2;
    }
    if (lines < 2) {
        std::fprintf(stderr, "PreviewBench: --lines wants a number from 2\n");
        return 2;
    }
    wxApp::SetInstance(new wxApp);
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "PreviewBench: cannot start the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    wxLog::EnableLogging(false);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int status = 0;
    try {
        status = Run(lines, static_cast<int>(drawn), static_cast<int>(rounds), dryrun, oneThread);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "PreviewBench: %s\n", error.what());
        status = 1;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
