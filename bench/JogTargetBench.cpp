// The target of a jog is computed on the machine's worker thread while the operator holds
// a jog key, and the GUI polls every 40 ms: one computation must stay far below that.
//
// The worst case is a continuous jog with the soft limits on under a transformation that
// bends straight lines (an unequal scaling, here with a surface map on top): the target is
// searched along the program line in steps of one unit up to the first soft limit, so the
// time grows with the travel of the axis. BM_JogDistortedContinuous jogs X across the
// whole travel given as the argument (units); BM_JogLinearContinuous is the same jog in
// plain coordinates, where the limit is met in one step, as the reference.

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "machine/ConfigTransformSet.h"
#include "machine/JogTarget.h"
#include "machine/MachineState.h"
#include "machine/RecordingFrontEnd.h"
#include "machine/SurfaceCorrection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// A smooth height map computed on the spot, costing about what a spline evaluation does.
class WavySurface : public SurfaceCorrection {
public:
    void Enable(bool on) override { enabled_ = on; }
    bool IsEnabled() const override { return enabled_; }
    double GetZCorrection(double x, double y) const override
    {
        return enabled_ ? 0.2 * std::sin(x * 0.01) * std::cos(y * 0.013) : 0.0;
    }

private:
    bool enabled_ = false;
};

WavySurface surface;

// A machine whose X travels 0..travel, Y 0..2000, Z 0..300, 1000 steps per unit, with the
// program's views built on a data root of its own.
void PrepareMachine(double travel)
{
    static bool started = false;
    if (!started) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvanto-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        setenv("CORVANTO_DATA", tmpl.c_str(), 1);
        SetLogCategoryMask(0);
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 0, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
        OpenParameterFiles();
        SetSurfaceCorrection(&surface);
        InitMachineStates();
        started = true;
    }
    const double max[] = {travel, 2000.0, 300.0};
    for (int axis = 0; axis < 3; ++axis) {
        AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        a.Resolution = 1000.0;
        a.MaxVelocity = 200.0;
        a.MinPosition = 0.0;
        a.MaxPosition = max[axis];
    }
    TheMachineConfig.CheckLimits();
}

void SelectG54(bool distorted)
{
    ConfigTransformSet& nodes = GetConfigTransforms(TheMachineConfig);
    nodes.Work(1).Clear();
    nodes.SetSurfaceMapping(1, distorted);
    if (distorted && !nodes.Work(1).SetScaling(1.5, 1.0, 1.0, Point3D())) std::abort();
    RealState->SetCurrOffsetFromFile(1);
    if (RealState->GetCurrentTransformation().IsDistortedOrMapped() != distorted) std::abort();
}

void JogAcross(benchmark::State& state, bool distorted)
{
    const double travel = static_cast<double>(state.range(0));
    PrepareMachine(travel);
    SelectG54(distorted);
    RecordingFrontEnd stage;
    stage.SetMachineState(RealState);
    AxisVector from;
    from[1] = 1000.0;
    from[2] = 150.0;
    AxisVector plusX;
    plusX[0] = 1.0;
    for (auto _ : state) {
        double speed = 0.0;
        AxisVector target = CalcJogTarget(stage, from, plusX, speed, 0.0, false);
        benchmark::DoNotOptimize(target);
        if (target[0] < travel - 0.01) state.SkipWithError("the jog did not reach the limit");
    }
}

void BM_JogDistortedContinuous(benchmark::State& state)
{
    JogAcross(state, true);
}

void BM_JogLinearContinuous(benchmark::State& state)
{
    JogAcross(state, false);
}

} // namespace

BENCHMARK(BM_JogDistortedContinuous)->Arg(100)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JogLinearContinuous)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
