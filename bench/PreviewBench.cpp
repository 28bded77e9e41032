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
//   4. The first build in a fresh process, what File/Open pays: the build against the
//      interpreter alone, each the first run of a process of its own (this program
//      started again with --cold build or --cold interpreter on the same file and the
//      same window, the text read before the clock starts), in turns (--cold-rounds N
//      each, 5 by default; 0 leaves them out): at most 2 times. The first frame of that
//      build is timed too, and what the build and its first frames added to the process's
//      resident size (the path lists, where each line starts, what the renderer keeps):
//      at most 3 times the file's size.
// The view runs with the settings a new installation has (resolution adapted to the
// file's size, the first 100000 lines drawn); it prints them with the results. --drawn N
// draws the first N lines instead (0: none, which times the build without the display
// list compilation). --one-thread builds on the interpreter's thread alone, as on a
// machine with one processor. --copied-lists copies every path list into a buffer object
// of the driver's, as on a driver that does not take the build's own arrays as the
// lists' stores.
//
//   cmake/run-under-xvfb.sh build/release/bench/PreviewBench [--lines N] [--drawn N] [--rounds N]
//                                                            [--cold-rounds N] [--dryrun PATH]
//                                                            [--one-thread] [--copied-lists]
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
constexpr double MemoryTarget = 3.0;    // the preview's resident size over the file's, at most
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

// The resident size of this process, bytes.
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double size = 0.0;
    double resident = 0.0;
    statm >> size >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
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

// The view in a window of its own, past its first frames (tool shapes, logo), with the
// settings a new installation has for the program (drawn >= 0: that many lines drawn).
struct BenchWindow {
    wxFrame* frame = nullptr;
    GCodeGrafic* view = nullptr;

    BenchWindow(const std::string& program, int drawn, bool oneThread, bool copiedLists)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "PreviewBench");
        view = new GCodeGrafic(frame, wxID_ANY, wxDefaultPosition, wxSize(CanvasWidth, CanvasHeight), 0, "",
                               GCodeGrafic::MainAttributes());
        view->SetMinSize(wxSize(CanvasWidth, CanvasHeight));
        if (oneThread) view->SetTwoThreadBuild(false);
        if (copiedLists) view->GetPathPen().AllowPinnedStores(false);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizerAndFit(sizer);
        frame->Show();
        Pump();
        GCodeGrafic::EnableGraphicRendering();
        for (int i = 0; i < 3; ++i) view->Render();
        if (!view->IsReady() || !view->MakeCurrent()) throw std::runtime_error("the view draws no frame");
        view->AdaptResolutionToFileSize(program);
        if (drawn >= 0) TheGuiParameters.PreviewMaxLines = drawn;
    }
    ~BenchWindow()
    {
        frame->Destroy();
        Pump();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
};

// The interpreter into a front end that does nothing, and the preview build as the main
// window makes it (on a copy of the machine state), on a parser that holds the program.
class BenchRuns {
public:
    BenchRuns(GCodeParser& parser, MachineState* active, GCodeGrafic* view)
        : parser_(parser), active_(active), view_(view), textLines_(parser.GetText()->GetLineCount())
    {
    }

    // Wall seconds; the processor times go to the Times given. `moves`: the moves the
    // program makes (below 0: not checked).
    double Interpreter(long moves, Times& cpu)
    {
        null_.moves = 0;
        const double cpuStart = ProcessSeconds();
        const auto start = Clock::now();
        parser_.AttachMachine(&null_, active_);
        parser_.Rewind();
        parser_.ExecuteProgram("%");
        const auto stop = Clock::now();
        cpu.Add(ProcessSeconds() - cpuStart);
        clean_ = clean_ && parser_.IsErrorFree() && (moves < 0 || null_.moves == moves);
        return Seconds(start, stop);
    }
    double Build(Times& cpu, Times& threadCpu)
    {
        const double threadStart = ThreadSeconds();
        const double cpuStart = ProcessSeconds();
        const auto start = Clock::now();
        std::unique_ptr<MachineState> copy = MachineState::Copy(*active_, ".temp");
        view_->ToolChange(active_->GetCurrTool());
        parser_.AttachMachine(view_, copy.get());
        parser_.Rewind();
        view_->SetMachineState(copy.get());
        view_->ClearToolPath();
        view_->SetLineCount(textLines_);
        parser_.ExecuteProgram("%");
        view_->SetMachineState(active_);
        const auto stop = Clock::now();
        cpu.Add(ProcessSeconds() - cpuStart);
        threadCpu.Add(ThreadSeconds() - threadStart);
        clean_ = clean_ && parser_.IsErrorFree() && view_->IsPathComplete();
        return Seconds(start, stop);
    }
    // One frame of the built path, drawn to its end: milliseconds.
    double Frame()
    {
        const auto start = Clock::now();
        view_->Render();
        glFinish();
        return 1000.0 * Seconds(start, Clock::now());
    }
    // A checksum of the pixels of the last frame (its back buffer, which a frame leaves
    // as it presented it): equal pictures give equal sums.
    std::uint64_t PictureSum() const
    {
        const wxSize size = view_->GetClientSize();
        std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::uint64_t sum = 14695981039346656037ull;
        for (const unsigned char byte : pixels) sum = (sum ^ byte) * 1099511628211ull;
        return sum;
    }
    void RequireClean() const
    {
        if (!clean_) throw std::runtime_error("the program failed: " + parser_.GetMessage());
    }

private:
    GCodeParser& parser_;
    MachineState* active_;
    GCodeGrafic* view_;
    NullFrontEnd null_{ExecLevelPreview};
    const int textLines_;
    bool clean_ = true;
};

// Runs this program again with the arguments (stdout into `output`, stderr into
// `errors`) and returns what it printed.
std::string RunChild(const std::vector<std::string>& args, const std::string& output, const std::string& errors)
{
    std::vector<std::string> all{"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& arg : all) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(std::string("cannot start myself: ") + std::strerror(error));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a fresh process failed (" + args[1] + "): " + read(errors));
    return read(output);
}

// The text of the value after `key` in a child's output.
const char* ChildText(const std::string& output, const std::string& key)
{
    const size_t at = output.find(key + " ");
    if (at == std::string::npos) throw std::runtime_error("a fresh process printed no " + key + ": " + output);
    return output.c_str() + at + key.size() + 1;
}
double ChildValue(const std::string& output, const std::string& key)
{
    return std::strtod(ChildText(output, key), nullptr);
}

// --cold: one run in this fresh process, the text read before the clock starts; prints
// "seconds S", and after a build "frame-ms F" (its first frame), "picture P" (the
// checksum of the pixels of the frame after it) and its processor times ("cpu", the process's; "thread-cpu",
// the interpreter's thread's).
int RunCold(const std::string& kind, const std::string& program, int drawn, bool oneThread, bool copiedLists)
{
    DryRunMachine machine;
    if (!machine.IsReady()) throw std::runtime_error("cannot make a temporary data folder");
    BenchWindow window(program, drawn, oneThread, copiedLists);
    GCodeParser parser;
    parser.NewMainText(program);
    BenchRuns runs(parser, machine.View(), window.view);
    Times cpu;
    Times threadCpu;
    if (kind == "interpreter") {
        const double threadStart = ThreadSeconds();
        const double seconds = runs.Interpreter(-1, cpu);
        runs.RequireClean();
        std::printf("seconds %.6f\ncpu %.3f thread-cpu %.3f\n", seconds, cpu.Median(), ThreadSeconds() - threadStart);
        return 0;
    }
    const double before = ResidentBytes();
    const double seconds = runs.Build(cpu, threadCpu);
    runs.RequireClean();
    std::printf("seconds %.6f\nframe-ms %.3f\n", seconds, runs.Frame());
    // The first frame after the logo lights the path with the logo's matrix (the lights
    // take the matrix the last frame left): the picture is the next one's.
    runs.Frame();
    std::printf("preview-bytes %.0f\n", ResidentBytes() - before);
    std::printf("picture %llu\n", static_cast<unsigned long long>(runs.PictureSum()));
    std::printf("cpu %.3f thread-cpu %.3f\n", cpu.Median(), threadCpu.Median());
    return 0;
}

int Run(long lines, int drawn, int rounds, int coldRounds, const std::string& dryrun, bool oneThread,
        bool copiedLists)
{
    DryRunMachine machine;
    if (!machine.IsReady()) throw std::runtime_error("cannot make a temporary data folder");
    const std::filesystem::path folder = std::getenv("CORVANTO_DATA");
    const std::string program = (folder / "bench.ngc").string();
    const std::string errors = (folder / "stderr.txt").string();
    const long moves = WriteProgram(program, lines);
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(program));
    std::printf("program: %ld lines of G1 and G2 (%ld moves), %.1f MB\n", lines, moves, fileBytes / 1e6);

    // The first builds, each in a fresh process, before this one has built anything.
    Times coldInterpreter;
    Times coldBuild;
    Times coldFrame;
    Times coldMemory;
    std::vector<std::uint64_t> coldPictures;
    {
        std::vector<std::string> args{"--cold", "", "--program", program, "--drawn", std::to_string(drawn)};
        if (oneThread) args.push_back("--one-thread");
        if (copiedLists) args.push_back("--copied-lists");
        const std::string output = (folder / "cold.txt").string();
        const auto child = [&](const char* kind) {
            args[1] = kind;
            return RunChild(args, output, errors);
        };
        // The order alternates, so neither side always follows the other.
        for (int round = 0; round < coldRounds; ++round)
            for (int side = 0; side < 2; ++side) {
                if ((side + round) % 2 == 0) {
                    coldInterpreter.Add(ChildValue(child("interpreter"), "seconds"));
                } else {
                    const std::string out = child("build");
                    coldBuild.Add(ChildValue(out, "seconds"));
                    coldFrame.Add(ChildValue(out, "frame-ms") / 1000.0);
                    coldMemory.Add(ChildValue(out, "preview-bytes"));
                    coldPictures.push_back(std::strtoull(ChildText(out, "picture"), nullptr, 10));
                }
            }
    }

    BenchWindow window(program, drawn, oneThread, copiedLists);
    GCodeGrafic* view = window.view;
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("settings: resolution %.3g mm, the first %d lines drawn, build on %s, path lists %s\n\n",
                TheGuiParameters.Opt_Dist, TheGuiParameters.PreviewMaxLines,
                oneThread || !PreviewFeed::IsWorthwhile() ? "one thread" : "two threads",
                copiedLists ? "copied" : "kept in the build's arrays where the driver takes them");

    GCodeParser parser;
    parser.NewMainText(program);
    BenchRuns runs(parser, machine.View(), view);
    Times interpreterCpu;
    Times buildCpu;
    Times buildThreadCpu;
    Times interpreterTimes;
    Times buildTimes;
    Times dryrunTimes;
    InTurns(rounds, {{&interpreterTimes, [&] { return runs.Interpreter(moves, interpreterCpu); }},
                     {&buildTimes, [&] { return runs.Build(buildCpu, buildThreadCpu); }},
                     {&dryrunTimes, [&] { return TimeProcess({dryrun, program}, errors); }}});
    runs.RequireClean();
    const double interpreter = interpreterTimes.Median();
    const double build = buildTimes.Median();
    const double dryrunSeconds = dryrunTimes.Median();

    // Frames of the built path, each drawn to its end.
    runs.Frame();
    std::vector<double> frameTimes;
    for (int i = 0; i < Frames; ++i) frameTimes.push_back(runs.Frame());
    const double frameMs = Median(frameTimes);
    const std::uint64_t picture = runs.PictureSum();

    PrintTimes("interpreter, front end doing nothing", interpreterTimes);
    PrintTimes("preview build into the 3D view", buildTimes);
    PrintTimes("nc-dryrun FILE > /dev/null", dryrunTimes);
    std::printf("%-44s %8.1f ms  (median of %d)\n", "one frame of the path", frameMs, Frames);
    std::printf("%-44s %016llx", "its picture's checksum", static_cast<unsigned long long>(picture));
    const bool samePictures =
        std::all_of(coldPictures.begin(), coldPictures.end(), [&](std::uint64_t p) { return p == picture; });
    std::printf("%s\n", coldPictures.empty() ? "" : samePictures ? " (the first builds' the same)" : " (a first build's DIFFERS)");
    PrintTimes("interpreter, processor time", interpreterCpu);
    PrintTimes("preview build, processor time", buildCpu);
    PrintTimes("  of that on the interpreter's thread", buildThreadCpu);
    if (coldRounds > 0) {
        PrintTimes("first run in a fresh process: interpreter", coldInterpreter);
        PrintTimes("first run in a fresh process: preview build", coldBuild);
        PrintTimes("  its first frame", coldFrame);
        std::printf("%-44s %8.1f MB  (median of %zu, %.1f .. %.1f)\n", "  the resident size it added", coldMemory.Median() / 1e6,
                    coldMemory.Runs(), coldMemory.Min() / 1e6, coldMemory.Max() / 1e6);
    }
    std::printf("\n");
    const double ratio = build / interpreter;
    std::printf("%-44s %8.2f     target <= %.0f: %s\n", "preview build / interpreter", ratio, BuildTarget,
                ratio <= BuildTarget ? "met" : "NOT MET");
    if (coldRounds > 0) {
        const double cold = coldBuild.Median() / coldInterpreter.Median();
        std::printf("%-44s %8.2f     target <= %.0f: %s\n", "first build / first interpreter run", cold, BuildTarget,
                    cold <= BuildTarget ? "met" : "NOT MET");
        const double memory = coldMemory.Median() / fileBytes;
        std::printf("%-44s %8.2f     target <= %.0f: %s\n", "preview's resident size / file size", memory, MemoryTarget,
                    memory <= MemoryTarget ? "met" : "NOT MET");
    }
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
    long coldRounds = DefaultRounds;
    std::string dryrun = CORVANTO_NC_DRYRUN;
    std::string cold;
    std::string program;
    bool oneThread = false;
    bool copiedLists = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--drawn" && i + 1 < argc) {
            drawn = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--cold-rounds" && i + 1 < argc) {
            coldRounds = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--cold" && i + 1 < argc) {
            cold = argv[++i];
        } else if (arg == "--program" && i + 1 < argc) {
            program = argv[++i];
        } else if (arg == "--dryrun" && i + 1 < argc) {
            dryrun = argv[++i];
        } else if (arg == "--one-thread") {
            oneThread = true;
        } else if (arg == "--copied-lists") {
            copiedLists = true;
        } else {
            std::fprintf(stderr, "usage: PreviewBench [--lines N] [--drawn N] [--rounds N] [--cold-rounds N] "
                                 "[--dryrun PATH] [--one-thread] [--copied-lists]\n");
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
    if (coldRounds < 0 || coldRounds > 1000) {
        std::fprintf(stderr, "PreviewBench: --cold-rounds wants a number from 0 to 1000\n");
        return 2;
    }
    if (!cold.empty() && ((cold != "build" && cold != "interpreter") || program.empty())) {
        std::fprintf(stderr, "PreviewBench: --cold wants build or interpreter, and --program\n");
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
        status = cold.empty() ? Run(lines, static_cast<int>(drawn), static_cast<int>(rounds),
                                    static_cast<int>(coldRounds), dryrun, oneThread, copiedLists)
                              : RunCold(cold, program, static_cast<int>(drawn), oneThread, copiedLists);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "PreviewBench: %s\n", error.what());
        status = 1;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
