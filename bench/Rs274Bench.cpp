// The interpreter's speed on a program of one million G1 and G2 lines, measured three
// ways in the same run. Every pair is timed the same way, in turns (so that a slower
// spell of a busy machine falls on both sides alike), and compared by the ratio of the
// medians of its runs:
//   1. nc-dryrun FILE > /dev/null against the reference RS274 interpreter
//      (rs274 -g FILE > /dev/null, Debian package linuxcnc-uspace): nc-dryrun must be at
//      least five times faster. Five runs of each (--runs N).
//   2. The interpreter running the loaded program into a front end that does nothing,
//      against reading and splitting the same file (TextControl::LoadFile): the run may
//      take at most ten times as long. For reference it also shows the run against the
//      scanner reading every word (the floor of InterpreterBench).
//   3. The same run into nc-dryrun's own front end, which prints every move to /dev/null:
//      what that costs beyond the run into the null front end must not exceed the run.
// Parts 2 and 3 take eleven runs of each.
//
//   build/release/bench/Rs274Bench [--lines N] [--runs N] [--rs274 PATH] [--dryrun PATH]
//
// It prints the ratios and whether each target is met; the exit status is 0 when the
// runs succeeded (whatever the ratios), 1 when one failed. The program is made in a
// temporary folder and removed afterwards.

#include "ArcProgram.h"
#include "DryRunFrontEnd.h"
#include "DryRunMachine.h"
#include "WordScanFloor.h"

#include "interpreter/GCodeParser.h"
#include "machine/FrontEnd.h"
#include "runctl/TextControl.h"

#include <wx/log.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

#ifndef CORVANTO_NC_DRYRUN
#define CORVANTO_NC_DRYRUN "nc-dryrun"
#endif

constexpr double DryRunTarget = 5.0;  // rs274 time over nc-dryrun time, at least
constexpr double ReadTarget = 10.0;   // interpreter time over read time, at most
constexpr double OutputTarget = 1.0;  // nc-dryrun's printing over the interpreter's time, at most
constexpr int ProcessRuns = 5;        // of nc-dryrun and rs274, by default
constexpr int InProcessRuns = 11;     // of the interpreter, the dry run, the read and the word scan


void PrintTime(const char* what, const Times& times, const std::string& note = "")
{
    std::printf("%-44s %8.3f s   (median of %zu, %.3f .. %.3f%s%s)\n", what, times.Median(), times.Runs(),
                times.Min(), times.Max(), note.empty() ? "" : ", ", note.c_str());
}

void PrintRatio(const char* what, double ratio, const char* relation, double target, bool met)
{
    std::printf("%-44s %8.2f     target %s %.0f: %s\n", what, ratio, relation, target, met ? "met" : "NOT MET");
}

int Run(long lines, int runs, const std::string& rs274, const std::string& dryrun)
{
    DryRunMachine machine;
    if (!machine.IsReady()) throw std::runtime_error("cannot make a temporary data folder");
    const std::filesystem::path folder = std::getenv("CORVANTO_DATA");
    const std::string program = (folder / "bench.ngc").string();
    const std::string errors = (folder / "stderr.txt").string();
    const long moves = WriteProgram(program, lines);
    std::printf("program: %ld lines of G1 and G2 (%ld moves), %.1f MB\n", lines, moves,
                static_cast<double>(std::filesystem::file_size(program)) / 1e6);

    // 1. The processes.
    Times dryrunTimes;
    Times rs274Times;
    InTurns(runs, {{&dryrunTimes, [&] { return TimeProcess({dryrun, program}, errors); }},
                   {&rs274Times, [&] { return TimeProcess({rs274, "-g", program}, errors); }}});
    PrintTime("nc-dryrun FILE > /dev/null", dryrunTimes);
    PrintTime("rs274 -g FILE > /dev/null", rs274Times);

    // 2. and 3. In this process: the interpreter into a null front end and into the dry
    // run's printing front end, the read and the word scan.
    NullFrontEnd frontEnd(ExecLevelSimulated);
    frontEnd.SetMachineState(machine.View());
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> devNull(std::fopen("/dev/null", "w"), std::fclose);
    if (!devNull) throw std::runtime_error("cannot open /dev/null");
    static char printBuffer[1 << 16]; // as nc-dryrun buffers its output
    std::setvbuf(devNull.get(), printBuffer, _IOFBF, sizeof printBuffer);
    DryRunFrontEnd printing(devNull.get());
    printing.SetMachineState(machine.View());
    GCodeParser parser;
    parser.NewMainText(program);
    WordScanFloor scanner; // for reference: the scanner reading every word of the loaded text
    scanner.NewMainFile(program);
    long words = 0;
    bool clean = true;
    const auto timeRun = [&] {
        frontEnd.moves = 0;
        const auto start = std::chrono::steady_clock::now();
        parser.AttachMachine(&frontEnd, machine.View());
        parser.Rewind();
        parser.ExecuteProgram("%");
        const auto stop = std::chrono::steady_clock::now();
        clean = clean && parser.IsErrorFree() && frontEnd.moves == moves;
        return std::chrono::duration<double>(stop - start).count();
    };
    const auto timePrintingRun = [&] {
        const auto start = std::chrono::steady_clock::now();
        parser.AttachMachine(&printing, machine.View());
        parser.Rewind();
        parser.ExecuteProgram("%");
        std::fflush(devNull.get());
        const auto stop = std::chrono::steady_clock::now();
        clean = clean && parser.IsErrorFree();
        return std::chrono::duration<double>(stop - start).count();
    };
    const auto timeRead = [&] {
        const auto start = std::chrono::steady_clock::now();
        TextControl* text = new TextControl;
        const int first = text->LoadFile(program);
        TextControl::Abandon(text);
        const auto stop = std::chrono::steady_clock::now();
        if (first == 0) throw std::runtime_error("TextControl::LoadFile failed");
        return std::chrono::duration<double>(stop - start).count();
    };
    const auto timeScan = [&] {
        const auto start = std::chrono::steady_clock::now();
        words = scanner.ScanAll();
        const auto stop = std::chrono::steady_clock::now();
        return std::chrono::duration<double>(stop - start).count();
    };
    Times runTimes;
    Times printingTimes;
    Times readTimes;
    Times scanTimes;
    InTurns(InProcessRuns,
            {{&runTimes, timeRun}, {&printingTimes, timePrintingRun}, {&readTimes, timeRead}, {&scanTimes, timeScan}});
    if (!clean) throw std::runtime_error("the interpreter failed on the program: " + parser.GetMessage());
    const double runSeconds = runTimes.Median();
    PrintTime("interpreter, null front end", runTimes,
              std::to_string(static_cast<long>(static_cast<double>(lines) / runSeconds)) + " lines/s");
    PrintTime("interpreter, nc-dryrun's front end", printingTimes, "printing to /dev/null");
    PrintTime("read and split the file", readTimes);
    PrintTime("scanner reading every word", scanTimes, std::to_string(words) + " words");
    std::printf("\n");

    const double speedup = rs274Times.Median() / dryrunTimes.Median();
    const double overRead = runSeconds / readTimes.Median();
    const double printingCost = (printingTimes.Median() - runSeconds) / runSeconds;
    PrintRatio("rs274 time / nc-dryrun time", speedup, ">=", DryRunTarget, speedup >= DryRunTarget);
    PrintRatio("interpreter time / read-and-split time", overRead, "<=", ReadTarget, overRead <= ReadTarget);
    PrintRatio("nc-dryrun's printing / interpreter time", printingCost, "<=", OutputTarget, printingCost <= OutputTarget);
    std::printf("%-44s %8.2f     (for reference, no target)\n", "interpreter time / word-scan time",
                runSeconds / scanTimes.Median());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long lines = 1'000'000;
    long runs = ProcessRuns;
    std::string rs274 = "/usr/bin/rs274";
    std::string dryrun = CORVANTO_NC_DRYRUN;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--rs274" && i + 1 < argc) {
            rs274 = argv[++i];
        } else if (arg == "--dryrun" && i + 1 < argc) {
            dryrun = argv[++i];
        } else {
            std::fprintf(stderr, "usage: Rs274Bench [--lines N] [--runs N] [--rs274 PATH] [--dryrun PATH]\n");
            return 2;
        }
    }
    if (lines < 2) {
        std::fprintf(stderr, "Rs274Bench: --lines wants a number from 2\n");
        return 2;
    }
    if (runs < 1 || runs > 100) {
        std::fprintf(stderr, "Rs274Bench: --runs wants a number from 1 to 100\n");
        return 2;
    }
    wxLog::EnableLogging(false);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return Run(lines, static_cast<int>(runs), rs274, dryrun);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Rs274Bench: %s\n", error.what());
        return 1;
    }
}
