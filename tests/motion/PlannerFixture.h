#pragma once

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/MachineState.h"
#include "motion/LookaheadPlanner.h"
#include "motion/PlannerStage.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"
#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <memory>

// The planner as the interpreter drives it (a PlannerStage) into a recording machine, on a
// fresh configuration: nine axes on motors 1..9, 1000 steps per unit (4000 counts, a
// position tolerance of 0.0005), with speeds and accelerations each test chooses. The
// real view is the executing and the active view.
class PlannerTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        AxisLayoutSettings settings;
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, settings);
        SetAxes(100.0, 1000.0);
        TheGeneralConfig.MaxBendAngle = 120.0;
        TheGeneralConfig.MaxStopAngle = 30.0;
        TheGeneralConfig.TrajectTol = 0.01;
        TheGeneralConfig.CvAcceler = 400.0;
        TheGeneralConfig.CenterTolerance = 0.01;
        TheMachineConfig.DrumAxis = -1;
        ActiveMachineState = RealState;
        RealState->SetSoftLimitsOn(false);
        MakeStage();
    }
    void TearDown() override
    {
        stage.reset();
        SetTangentialTool(false);
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    // A new stage and recording machine on the configuration as it stands now.
    void MakeStage()
    {
        stage.reset();
        sink = RecordingSink();
        stage = std::make_unique<PlannerStage>(sink);
        stage->SetMachineState(RealState);
        sink.Attach(stage->Planner());
        Velocity().InitMachineValues();
    }

    // Every axis: resolution 1000, this top speed and acceleration, a speed jump of a
    // fifth of the top speed and travel far beyond any test.
    static void SetAxes(double maxVelocity, double acceleration)
    {
        for (int axis = 0; axis < NumAxes; ++axis) {
            AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
            a.Resolution = 1000.0;
            a.MaxVelocity = maxVelocity;
            a.WorkAcceler = acceleration;
            a.StopAcceler = 2.0 * acceleration;
            a.MaxJumpVel = maxVelocity / 5.0;
            a.MinPosition = -1e6;
            a.MaxPosition = 1e6;
        }
        TheMachineConfig.CheckLimits();
    }

    // Continuous-path mode (G64) or exact stop on the executing view; a run's start hands
    // it to the look-ahead view.
    static void SetContinuous(bool on) { RealState->SetFlag(ContinuousPathMode, on); }

    void Start() { stage->StartProgram("test"); }
    void Line(double x, double y, double z, double feed) { stage->AddLine(Vec(x, y, z), feed, false, nullptr, false); }
    void Rapid(double x, double y, double z) { stage->AddLine(Vec(x, y, z), -1.0, true, nullptr, false); }

    LookaheadPlanner& Planner() { return stage->Planner(); }
    PlannerState& State() { return stage->Planner().State(); }
    VelocityControl& Velocity() { return stage->Planner().Velocity(); }
    MoveGenerator& Moves() { return stage->Planner().Moves(); }

    // Steps of a position as the machine counts them (4000 per unit).
    static AxisIntVector Steps(const AxisVector& p)
    {
        AxisIntVector steps;
        for (int axis = 0; axis < NumAxes; ++axis) steps[axis] = RoundToInt(4000.0 * p[axis]);
        return steps;
    }

    RecordingSink sink;
    std::unique_ptr<PlannerStage> stage;
};
