#pragma once

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"

#include <gtest/gtest.h>

// The geometry settings of the path tests, put into the global configuration: a small
// milling machine X Y Z A. X and Y travel 0..100 at up to 100 units/s, Z 0..100 at 50, A
// is a rotary axis; every axis has 1000 steps per unit, so the position tolerance is
// 0.0005. No drum axis.
struct GeometryConfig {
    static constexpr double Tol = 0.0005;

    static void Apply()
    {
        SetMachine(MachineTypeMilling, {1, 2, 3, 4});
        SetAxis(0, 100.0, 1000.0, 0.0, 100.0, 20.0);
        SetAxis(1, 100.0, 800.0, 0.0, 100.0, 10.0);
        SetAxis(2, 50.0, 500.0, 0.0, 100.0, 5.0);
        SetAxis(3, 90.0, 900.0, -1000.0, 1000.0, 30.0);
        for (int axis = 4; axis < NumAxes; ++axis) SetAxis(axis, 0.0, 0.0, 0.0, 0.0, 0.0);
        TheMachineConfig.CheckLimits();
        TheMachineConfig.DrumAxis = -1; // no drum

        TheGeneralConfig.MaxBendAngle = 120.0;
        TheGeneralConfig.MaxStopAngle = 30.0;
        TheGeneralConfig.TrajectTol = 0.01;
        TheGeneralConfig.CvAcceler = 400.0;
        TheGeneralConfig.CenterTolerance = 0.01;
    }

    static void SetMachine(int machineType, const MotorAxisIds& ids)
    {
        TheGeneralConfig.MachineType = machineType;
        AxisLayoutSettings settings;
        settings.machineType = machineType;
        TheAxisAssignment.Build(ids, settings);
    }

    static void SetAxis(int axis, double maxVelocity, double workAccel, double min, double max, double maxJump)
    {
        AxisParams& a = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
        a.Resolution = 1000.0;
        a.MaxVelocity = maxVelocity;
        a.WorkAcceler = workAccel;
        a.StopAcceler = 2.0 * workAccel;
        a.MinPosition = min;
        a.MaxPosition = max;
        a.MaxJumpVel = maxJump;
    }

    // A keep-out box from (10, 20, 30) to (40, 50, 60).
    static void SetKeepout(bool on = true)
    {
        TheGeneralConfig.AtcHasKeepout = on;
        TheGeneralConfig.AtcKeepoutMin = Point3D(10.0, 20.0, 30.0);
        TheGeneralConfig.AtcKeepoutMax = Point3D(40.0, 50.0, 60.0);
    }
};

// The geometry settings on fresh global configuration records, restored to zero
// afterwards.
class GeometryConfigTest : public testing::Test, protected GeometryConfig {
protected:
    GeometryConfigTest()
    {
        Reset();
        Apply();
    }
    ~GeometryConfigTest() override { Reset(); }

    static void Reset()
    {
        TheMachineConfig = MachineConfig();
        TheGeneralConfig = GeneralConfig();
        TheAxisAssignment = AxisAssignment();
    }
};

// X, Y, Z and optionally A as a vector.
inline AxisVector Vec(double x, double y, double z = 0.0, double a = 0.0)
{
    AxisVector v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = a;
    return v;
}

inline AxisVector WithAxis(AxisVector v, int axis, double value)
{
    v[axis] = value;
    return v;
}
