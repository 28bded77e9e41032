// The handwheel jog's speed and step from the configuration's four wheel sets: values or
// list positions, linear and rotary axes, the axis' highest velocity for a speed of 0,
// the quarter pitch, and unknown wheel modes.
#include "runctl/WheelJog.h"

#include "core/AxisIds.h"
#include "core/MachineConfig.h"

#include <gtest/gtest.h>

namespace {

constexpr int LinearId = 1; // X
constexpr int RotaryId = 4; // A

// Mode 0 reads the settings ending in 1, mode 1 those ending in 2. A setting of -1 takes the value
// from its "v" partner; another number is a position in JogSpeed or JogStep. Step positions count
// up from the smallest step in use: 1 gives 0.01 and 3 gives 1.0.
MachineConfig Config()
{
    MachineConfig c;
    c.JogSpeed[0] = 600.0; // per minute: 10 per second
    c.JogSpeed[1] = 3000.0;
    c.JogSpeed[2] = 0.0;
    c.JogSpeed[3] = 0.0;
    c.JogSpeed[4] = 0.0;
    c.JogStep[0] = 1.0;
    c.JogStep[1] = 0.1;
    c.JogStep[2] = 0.01;
    c.JogStep[3] = 0.0;
    c.JogStep[4] = 0.0;
    c.JogRapid = true;
    c.WheelPitch4Steps = false;
    // The loop sets all axes first, so A's 90 has to follow it. The different limit shows whether
    // a speed came from the right axis.
    for (auto& axis : c.Axes) axis.MaxVelocity = 40.0;
    c.Axes[AxisA].MaxVelocity = 90.0;
    c.WheelLinSpeed1 = -1;
    c.WheelLinSpeed1v = 2.5;
    c.WheelLinStep1 = -1;
    c.WheelLinStep1v = 0.1;
    c.WheelLinSpeed2 = 1; // the second list entry: 3000 / 60
    c.WheelLinStep2 = 3;  // position 3: the largest step
    // Two speeds are nonzero, at positions 0 and 1, so position 2 lies just behind them and means
    // rapid while JogRapid is set.
    c.WheelRotSpeed1 = 2; // the rapid position
    c.WheelRotStep1 = -1;
    c.WheelRotStep1v = 5.0;
    c.WheelRotSpeed2 = -1;
    c.WheelRotSpeed2v = 0.0;
    c.WheelRotStep2 = 1;
    return c;
}

} // namespace

TEST(WheelJogTest, EachSetGivesItsSpeedAndStep)
{
    const MachineConfig config = Config();
    const struct {
        const char* name;
        int axis;
        int id;
        int mode;
        double speed;
        double step;
    } cases[] = {
        {"linear, mode 0: values", AxisX, LinearId, 0, 2.5, 0.1},
        {"linear, mode 1: list positions", AxisX, LinearId, 1, 50.0, 1.0},
        {"rotary, mode 0: rapid position is the axis' velocity", AxisA, RotaryId, 0, 90.0, 5.0},
        {"rotary, mode 1: value 0 is the axis' velocity", AxisA, RotaryId, 1, 90.0, 0.01},
    };
    for (const auto& c : cases) {
        // No row expects -1, so an output left unwritten fails the comparison.
        double step = -1.0;
        double speed = -1.0;
        ASSERT_TRUE(ConfigWheelJog(config, c.axis, c.id, c.mode, step, speed)) << c.name;
        EXPECT_DOUBLE_EQ(speed, c.speed) << c.name;
        EXPECT_DOUBLE_EQ(step, c.step) << c.name;
    }
}

TEST(WheelJogTest, ZeroSpeedValueTakesTheAxisVelocityAndQuarterPitchDividesTheStep)
{
    MachineConfig config = Config();
    config.WheelLinSpeed2 = -1;
    config.WheelLinSpeed2v = 0.0;
    config.WheelPitch4Steps = true;
    // Y gets 50 while the other linear axes keep 40, so the expected speed can come from no axis
    // but Y. The step is 0.1 / 4 = 0.025.
    config.Axes[AxisY].MaxVelocity = 50.0;
    config.WheelLinStep2 = -1;
    config.WheelLinStep2v = 0.1;
    double step = 0.0;
    double speed = 0.0;
    ASSERT_TRUE(ConfigWheelJog(config, AxisY, LinearId, 1, step, speed));
    EXPECT_DOUBLE_EQ(speed, 50.0);
    EXPECT_DOUBLE_EQ(step, 0.025);
}

TEST(WheelJogTest, AnUnknownModeLeavesBothValues)
{
    const MachineConfig config = Config();
    // The two numbers next to the valid modes 0 and 1. The comparison is exact because the
    // caller's values must stay untouched, not merely close.
    for (int mode : {-1, 2}) {
        double step = 0.7;
        double speed = 3.0;
        EXPECT_FALSE(ConfigWheelJog(config, AxisX, LinearId, mode, step, speed)) << mode;
        EXPECT_EQ(step, 0.7);
        EXPECT_EQ(speed, 3.0);
    }
}
