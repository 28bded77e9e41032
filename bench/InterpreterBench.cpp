// Interpreting a program of 200 000 lines (moves with plain and computed words, variable
// assignments, comments) into a front end that only counts, against the floor of
// scanning the same lines word by word without acting on them, in the same run.
//
//   build/release/bench/InterpreterBench
//
// BM_InterpreterRun reports lines_per_second and run_over_scan: its time over the scan's
// (measured alternately in the same iterations), the price of the interpreter's work per
// word beyond reading it. The program is loaded once; each iteration rewinds and runs it.

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "interpreter/GCodeParser.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"

#include "WordScanFloor.h"

#include "BenchDataRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int kBlocks = 50'000; // four lines each

// Counts what arrives and applies nothing.
class CountingFrontEnd : public FrontEnd {
public:
    void AddLine(const AxisVector&, double, bool, Condition*, bool) override { ++moves; }
    void AddArc(const AxisVector&, const Point3D&, double, int, bool) override { ++moves; }
    void AddCmd(const CommandWord&) override { ++words; }
    int GetExecLevel() override { return ExecLevelSimulated; }
    long moves = 0;
    long words = 0;
};

// A data root with a nine-axis machine and the program, made once per run.
class Setup {
public:
    static Setup& Get()
    {
        static Setup setup;
        return setup;
    }
    const std::string& Program() const { return program_; }

private:
    Setup()
    {
        ActiveMachineState = SimState;

        program_ = (std::filesystem::path(root_.Path()) / "job.nc").string();
        std::ofstream out(program_);
        out << "%\nG90 G17 G21\nG0 Z5\n";
        for (int i = 0; i < kBlocks; ++i) {
            const double x = (i % 997) * 0.125;
            const double y = (i % 613) * 0.25;
            out << "N" << i << " G1 X" << x << " Y" << y << " Z-1.5 F1200\n"
                << "X" << x + 1.0 << " (back and forth)\n"
                << "#1=" << i % 100 << "\n"
                << "G0 Y=#1*0.5+" << y << " Z=2\n";
        }
        out << "M30\n";
    }

    BenchDataRoot root_{1000.0};
    std::string program_;
};

void BM_InterpreterRun(benchmark::State& state)
{
    Setup& setup = Setup::Get();
    CountingFrontEnd frontEnd;
    frontEnd.SetMachineState(SimState);
    GCodeParser parser;
    parser.NewMainText(setup.Program());
    WordScanFloor scanner;
    scanner.NewMainFile(setup.Program());

    double runSeconds = 0.0;
    double scanSeconds = 0.0;
    for (auto _ : state) {
        frontEnd.moves = 0;
        const auto start = std::chrono::steady_clock::now();
        parser.AttachMachine(&frontEnd, SimState);
        parser.Rewind();
        const int32_t end = parser.ExecuteProgram("%");
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scanner.ScanAll());
        const auto stop = std::chrono::steady_clock::now();
        // Three moves a block and the first lift.
        if (end != GCodeParser::EndRewound || !parser.IsErrorFree() || frontEnd.moves != 3L * kBlocks + 1)
            state.SkipWithError("the run failed");
        runSeconds += std::chrono::duration<double>(middle - start).count();
        scanSeconds += std::chrono::duration<double>(stop - middle).count();
    }
    const double lines = 4.0 * kBlocks * static_cast<double>(state.iterations());
    state.counters["lines_per_second"] = lines / runSeconds;
    state.counters["run_over_scan"] = runSeconds / scanSeconds;
}
BENCHMARK(BM_InterpreterRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
