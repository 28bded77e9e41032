// The step and speed of a wheel jog from the four handwheel sets of the configuration.
#include "input/WheelJogParameters.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"

#include <gtest/gtest.h>

TEST(WheelJogParametersTest, SetsByAxisKindAndMode)
{
    // The configuration is global, so the whole of it is copied here and put back at the end for
    // the tests that follow.
    const MachineConfig saved = TheMachineConfig;
    TheAxisAssignment.Build({1, 2, 3, 4}, AxisLayoutSettings{}); // X Y Z A
    MachineConfig& c = TheMachineConfig;
    // A set's step or speed of 0 or more is a position in a list, while -1 selects the matching
    // field ending in v. WheelLinStep1 = 2 therefore picks this 0.5.
    c.JogStep[2] = 0.5;
    c.WheelLinSpeed1 = 3;  // from the jog-speed list
    c.WheelLinStep1 = 2;   // from the jog-step table
    c.WheelLinSpeed2 = -1; // values of their own
    c.WheelLinSpeed2v = 0.0;
    c.WheelLinStep2 = -1;
    c.WheelLinStep2v = 0.01;
    c.WheelRotSpeed1 = -1;
    c.WheelRotSpeed1v = 20.0;
    c.WheelRotStep1 = -1;
    c.WheelRotStep1v = 1.0;
    c.Axes[1].MaxVelocity = 75.0;
    // Stands in for the jog-speed list: position 3 gives 30.0, the speed expected in the first
    // case.
    const auto speedOf = [](int position) { return position * 10.0; };
    struct Case {
        const char* name;
        int axis, mode;
        bool pitch4;
        double step, speed;
    };
    // Axis numbers count from 0, so 3 is the rotary A. Mode 0 uses the fields numbered 1 and mode
    // 1 those numbered 2. With pitch 4 the step becomes 1.0 / 4 = 0.25 and the speed stays 20.0.
    const Case cases[] = {
        {"linear mode 0: list speed and table step", 0, 0, false, 0.5, 30.0},
        {"linear mode 1: own values, speed 0 is the axis maximum", 1, 1, false, 0.01, 75.0},
        {"rotary mode 0: own values", 3, 0, false, 1.0, 20.0},
        {"pitch 4 divides the step", 3, 0, true, 0.25, 20.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.WheelPitch4Steps = k.pitch4;
        double step = -1, speed = -1;
        ASSERT_TRUE(ComputeWheelJogParameters(step, speed, k.axis, k.mode, speedOf));
        EXPECT_DOUBLE_EQ(step, k.step);
        EXPECT_DOUBLE_EQ(speed, k.speed);
    }
    double step = -1, speed = -1;
    // There is no mode 2: the call must return false and leave both outputs at the -1 they were
    // given.
    EXPECT_FALSE(ComputeWheelJogParameters(step, speed, 0, 2, speedOf));
    EXPECT_EQ(step, -1);
    EXPECT_EQ(speed, -1);
    TheMachineConfig = saved;
    TheAxisAssignment = AxisAssignment();
}
