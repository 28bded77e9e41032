// What the two pre-filters of a program load cost.
//
//   build/release/bench/PreFilterBench [--lines N] [--runs N]
//
// 1. A plain program of a million lines (the straight moves and half circles the other
//    million-line benchmarks run) loaded as File/Open loads it: the text read and the
//    preview pass of the interpreter, here into a front end that does nothing (the 3D
//    view's drawing, left out, only makes the load longer), with and without the filter
//    steps before it (both Detects; the NCP one reads the whole file), in turns. Target:
//    the filters add at most 5 % (medians).
// 2. The same program with a ConstruCAM header, rewritten into its converted copy (F in
//    mm/s to mm/min), in turns with a line-by-line copy of the file (std::getline and a
//    buffered stream). Target: at most 2 times the copy.

#include "core/Logging.h"
#include "import/ImportDinIso.h"
#include "import/ImportFilterLoad.h"
#include "interpreter/GCodeParser.h"

#include "ArcProgram.h"
#include "BenchDataRoot.h"
#include "BenchTiming.h"

#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double LoadTarget = 1.05;
constexpr double RewriteTarget = 2.0;

void PrintTime(const char* what, const Times& times)
{
    std::printf("%-44s median %8.1f ms  (min %.1f, max %.1f, %zu runs)\n", what, times.Median() * 1000.0,
                times.Min() * 1000.0, times.Max() * 1000.0, times.Runs());
}

bool PrintRatio(const char* what, double ratio, double target)
{
    const bool met = ratio <= target;
    std::printf("%-44s %8.3f     target <= %.2f: %s\n", what, ratio, target, met ? "met" : "NOT MET");
    return met;
}

int Run(long lines, int runs)
{
    BenchDataRoot root(1000.0);
    ActiveMachineState = SimState;
    const std::filesystem::path folder = std::filesystem::path(std::getenv("CORVANTO_DATA")) / "jobs";
    std::filesystem::create_directories(folder);
    const std::string plain = (folder / "plain.nc").string();
    const long moves = WriteProgram(plain, lines);

    // 1. The load with and without the filters.
    NullFrontEnd frontEnd(ExecLevelSimulated);
    frontEnd.SetMachineState(SimState);
    bool clean = true;
    const auto load = [&](bool filters) {
        return Seconds([&] {
            std::string file = plain;
            if (filters) {
                const PreparedProgram prepared = PrepareProgramFile(plain, "");
                file = prepared.loadFile;
                clean = clean && file == plain;
            }
            frontEnd.moves = 0;
            GCodeParser parser;
            parser.NewMainText(file);
            parser.AttachMachine(&frontEnd, SimState);
            parser.Rewind();
            parser.ExecuteProgram("%");
            clean = clean && parser.IsErrorFree() && frontEnd.moves == moves;
        });
    };
    Times without;
    Times with;
    InTurns(runs, {{&without, [&] { return load(false); }}, {&with, [&] { return load(true); }}});
    if (!clean) throw std::runtime_error("the plain program did not load cleanly");
    std::vector<double> detectTimes;
    for (int i = 0; i < runs; ++i) detectTimes.push_back(Seconds([&] { PrepareProgramFile(plain, ""); }));
    const double detectSeconds = Median(detectTimes);
    PrintTime("load without the filters", without);
    PrintTime("load with the filters", with);
    std::printf("%-44s median %8.1f ms\n", "the filter steps alone", detectSeconds * 1000.0);

    // 2. The rewrite against a line-by-line copy.
    const std::string construCam = (folder / "program.txt").string();
    {
        std::ifstream in(plain);
        std::ofstream out(construCam);
        out << "(ConstruCAM-3D V4.2)\n(bench)\n(Export \"WinPC-NC / PC-NC\")\n" << in.rdbuf();
    }
    const std::string copyPath = (folder / "copy.nc").string();
    const auto copy = [&] {
        return Seconds([&] {
            std::ifstream in(construCam);
            std::ofstream out(copyPath);
            std::string line;
            while (std::getline(in, line)) out << line << '\n';
            if (!out) throw std::runtime_error("the copy failed");
        });
    };
    DinIsoRewrite rewrite;
    rewrite.convertFeed = true;
    const auto convert = [&] {
        ImportDinIso filter(construCam);
        if (filter.Detect() != 100) throw std::runtime_error("the ConstruCAM program was not recognised");
        std::string error;
        const double seconds = Seconds([&] {
            if (!filter.WriteConverted(rewrite, error)) throw std::runtime_error("the rewrite failed: " + error);
        });
        return seconds;
    };
    Times copies;
    Times rewrites;
    InTurns(runs, {{&copies, copy}, {&rewrites, convert}});
    PrintTime("line-by-line copy", copies);
    PrintTime("ConstruCAM rewrite", rewrites);
    std::printf("\n");

    const bool loadMet = PrintRatio("load with filters / load without", with.Median() / without.Median(), LoadTarget);
    const bool rewriteMet =
        PrintRatio("rewrite / line-by-line copy", rewrites.Median() / copies.Median(), RewriteTarget);
    return loadMet && rewriteMet ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    long lines = 1'000'000;
    long runs = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: PreFilterBench [--lines N] [--runs N]\n");
            return 2;
        }
    }
    if (lines < 2 || runs < 1 || runs > 100) {
        std::fprintf(stderr, "PreFilterBench: --lines wants a number from 2, --runs one from 1 to 100\n");
        return 2;
    }
    wxLog::EnableLogging(false);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return Run(lines, static_cast<int>(runs));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "PreFilterBench: %s\n", error.what());
        return 1;
    }
}
