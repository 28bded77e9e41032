// The real machine's look-ahead planner and move generation on a program of 1 000 000
// G1/G2/G3 lines: the interpreter drives a PlannerStage whose machine takes every
// position at once (it only counts them), against the interpreter alone on the same
// file into a front end that only counts its moves. The two runs alternate in every
// iteration and are timed the same way.
//
//   build/release/bench/PlannerBench
//
// Counters of BM_PlannerRun (medians over the iterations):
//   positions_per_second  interpolation points generated per second of the planned run;
//   times_real_time       that over the 200 positions per second a module consumes
//                         (one per 5 ms cycle): how far generation outruns the machine;
//   planned_over_interp   time per line of interpreter + planner over the interpreter's
//                         alone: the price of planning and generating on top of reading.
// The program is written once; each iteration rewinds it and runs it twice.

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "interpreter/GCodeParser.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/StateChangeList.h"
#include "motion/PlannerStage.h"
#include "motion/PlannerState.h"
#include "motion/PointSink.h"

#include "BenchDataRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kBlocks = 250'000; // four lines each
constexpr double ModulePositionsPerSecond = 1.0 / CycleSeconds;

// The machine of the planned run: every position is taken at once and counted; the
// modal changes take effect at once on the executing view.
class CountingSink : public PointSink {
public:
    explicit CountingSink(MachineState* view) : view_(view) {}
    void NextPosition(const AxisVector& position, int) override
    {
        last_ = position;
        ++positions;
    }
    void Poll() override {}
    void CheckMachineStop() override {}
    bool SendAcceleration(double, double, double, double) override { return true; }
    bool SendVelocity(double) override { return true; }
    bool SendFeedOverride(double) override { return true; }
    bool SendSpindleOverride(double) override { return true; }
    bool SendParameterWord(int, std::uint16_t) override { return true; }
    void WriteTrace(std::int32_t, double, StateChange* change) override
    {
        if (!change) return;
        change->Execute(*view_);
        change->Dispose();
    }
    void WriteTrace(std::int32_t, double, StateChangeList& changes) override { changes.ExecuteAll(*view_); }
    std::uint32_t GetStateWord() override { return 0; }
    void WaitForStandstill(bool) override {}
    AxisVector GetActualPosition() override { return last_; }
    void HoldFeed() override {}
    Error_t BeginMotion(bool) override { return Error_t(0); }
    void EndMotion() override {}
    void MoveToProbe(const AxisVector&, double, Condition*) override {}
    void UpdatePwmNow(bool) override {}

    long positions = 0;

private:
    MachineState* view_;
    AxisVector last_;
};

// The interpreter alone: counts the moves and acts on nothing.
class CountingFrontEnd : public FrontEnd {
public:
    void AddLine(const AxisVector&, double, bool, Condition*, bool) override { ++moves; }
    void AddArc(const AxisVector&, const Point3D&, double, int, bool) override { ++moves; }
    void AddCmd(const CommandWord&) override {}
    int GetExecLevel() override { return ExecLevelReal; }
    long moves = 0;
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
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.WorkAcceler = 2000.0;
            axis.StopAcceler = 4000.0;
            axis.MaxJumpVel = 20.0;
        }
        TheMachineConfig.CheckLimits();
        TheGeneralConfig.TrajectTol = 0.02;
        TheGeneralConfig.CvAcceler = 1000.0;
        TheGeneralConfig.MaxBendAngle = 120.0;
        TheGeneralConfig.MaxStopAngle = 30.0;
        RealState->SetSoftLimitsOn(false);
        RealState->SetFlag(ContinuousPathMode, true);
        ActiveMachineState = RealState;

        // A line, a half circle, a line and a half circle the other way round: corners,
        // tangent joins and both arc directions, back where it began.
        program_ = (std::filesystem::path(root_.Path()) / "job.nc").string();
        std::ofstream out(program_);
        out << "%\nG90 G17 G21 G64\nG0 X0 Y-2 Z0\n";
        for (int i = 0; i < kBlocks; ++i) {
            out << "N" << i << " G1 X2 Y0 F3000\n"
                << "G2 X4 Y0 I1 J0\n"
                << "G1 X4 Y-2\n"
                << "G3 X0 Y-2 I-2 J0\n";
        }
        out << "M30\n";
    }

    BenchDataRoot root_{200.0};
    std::string program_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

bool RunProgram(GCodeParser& parser, FrontEnd& frontEnd)
{
    parser.AttachMachine(&frontEnd, RealState);
    parser.Rewind();
    const int32_t end = parser.ExecuteProgram("%");
    return end == GCodeParser::EndRewound && parser.IsErrorFree();
}

void BM_PlannerRun(benchmark::State& state)
{
    Setup& setup = Setup::Get();
    GCodeParser parser;
    parser.NewMainText(setup.Program());

    std::vector<double> plannedSeconds;
    std::vector<double> interpSeconds;
    std::vector<double> positionRates;
    constexpr long kMoves = 4L * kBlocks + 1; // and the first rapid
    for (auto _ : state) {
        CountingSink sink(RealState);
        PlannerStage stage(sink);
        stage.SetMachineState(RealState);
        stage.Planner().Velocity().InitMachineValues();
        const auto start = std::chrono::steady_clock::now();
        const bool planned = RunProgram(parser, stage);
        const auto middle = std::chrono::steady_clock::now();
        CountingFrontEnd counting;
        counting.SetMachineState(RealState);
        const bool interpreted = RunProgram(parser, counting);
        const auto stop = std::chrono::steady_clock::now();
        if (!planned || !interpreted || counting.moves != kMoves || sink.positions < kMoves) {
            state.SkipWithError("the run failed");
            return;
        }
        const double planSeconds = std::chrono::duration<double>(middle - start).count();
        plannedSeconds.push_back(planSeconds);
        interpSeconds.push_back(std::chrono::duration<double>(stop - middle).count());
        positionRates.push_back(static_cast<double>(sink.positions) / planSeconds);
        state.counters["positions"] = static_cast<double>(sink.positions);
    }
    const double rate = Median(positionRates);
    state.counters["lines"] = 4.0 * kBlocks;
    state.counters["positions_per_second"] = rate;
    state.counters["times_real_time"] = rate / ModulePositionsPerSecond;
    state.counters["planned_over_interp"] = Median(plannedSeconds) / Median(interpSeconds);
}
BENCHMARK(BM_PlannerRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
