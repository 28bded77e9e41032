#pragma once

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "machine/RunTimeCounter.h"
#include "machine/SurfaceCorrection.h"
#include "machine/ToolOffsetLookup.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <initializer_list>

inline AxisVector Axes(std::initializer_list<double> values)
{
    AxisVector v;
    int i = 0;
    for (double value : values) v[i++] = value;
    return v;
}

inline void ExpectNear(const AxisVector& actual, const AxisVector& expected, double tolerance)
{
    for (int i = 0; i < NumAxes; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "axis " << i;
}

// The program as at start-up on a fresh data root: the twelve parameter files open, nine
// axes X..W with soft limits, an empty configuration, and the real and simulated views
// built, the real one active. Everything is shut down afterwards.
class MachineStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        MotorAxisIds ids{1, 2, 3, 4, 5, 6, 7, 8, 9};
        TheAxisAssignment.Build(ids, AxisLayoutSettings{});
        for (int axis = 0; axis < NumAxes; ++axis) {
            AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(axis)];
            params.MinPosition = -100.0 - axis;
            params.MaxPosition = 500.0 + axis;
        }
        OpenParameterFiles();
        InitMachineStates();
    }

    void TearDown() override
    {
        ShutDownMachineStates();
        ResetGlobals();
    }

    // As a restart of the program: everything is closed and the start-up loads again
    // what the files hold.
    void Restart()
    {
        ShutDownMachineStates();
        ResetConfigNodes();
        TheMachineConfig.WorkOffsets = {};
        OpenParameterFiles();
        InitMachineStates();
        TheMachineConfig.LoadOffsets(ParameterTableFile);
        RealState->ReadVars(VariableTableFile);
        RealState->LoadStateFromVarFile();
    }

    // The test's own hooks are gone by now: drop them first.
    static void ResetGlobals()
    {
        SetToolOffsetLookup(nullptr);
        SetSurfaceCorrection(nullptr);
        CloseParameterFiles();
        ParameterFilesLoaded = false;
        TheMachineConfig = MachineConfig();
        ResetConfigNodes();
        TheAxisAssignment = AxisAssignment();
        SetRunTimeClock(nullptr);
        SetTangentialTool(false);
        StopRunTimer();
        SetRunTimeBase(0.0);
    }

    static void ResetConfigNodes()
    {
        ConfigTransformSet& nodes = GetConfigTransforms(TheMachineConfig);
        nodes.Compensation().Clear();
        nodes.Compensation().SetOffset(AxisVector());
        for (int n = 1; n <= ConfigTransformSet::NumWork; ++n) {
            nodes.Work(n).Clear();
            nodes.Work(n).SetOffset(AxisVector());
            nodes.Work(n).SetMapping(false);
            nodes.SetSurfaceMapping(n, false);
        }
    }

    static ConfigTransformSet& ConfigNodes() { return GetConfigTransforms(TheMachineConfig); }

    // The view's position in machine coordinates.
    static AxisVector MachinePosition(const MachineState& view)
    {
        return view.GetCurrentTransformation().ToMachine(view.GetPosition());
    }

    TempDataRoot root_;
};
