#include "PlannerFixture.h"

#include "AssertCapture.h"
#include "driver/src/LinkEncodings.h"

#include <cmath>
#include <limits>

namespace {

constexpr double VelocityTolerance = 1e-9;

} // namespace

class VelocityControlTest : public PlannerTest {};

TEST_F(VelocityControlTest, OverrideTable)
{
    struct Case {
        const char* name;
        bool spindle;
        double factor; // feed factor, or nominal spindle speed
        double toolMaxS;
        bool locked;   // M50 / M51 on the executing view
        double request;
        double sent;
    };
    const Case cases[] = {
        {"feed 150 % with factor 1", false, 1.0, 0.0, false, 150.0, 100.0},
        {"feed 120 % with factor 2/3", false, 2.0 / 3.0, 0.0, false, 120.0, 80.0},
        {"feed 50 % with factor 1", false, 1.0, 0.0, false, 50.0, 50.0},
        {"feed -10 %", false, 1.0, 0.0, false, -10.0, 0.0},
        {"feed locked by M50, factor 2/3", false, 2.0 / 3.0, 0.0, true, 40.0, 100.0 * 2.0 / 3.0},
        {"spindle 200 %", true, 10000.0, 0.0, false, 200.0, 150.0},
        {"spindle 150 % over the tool's 12000", true, 10000.0, 12000.0, false, 150.0, 120.0},
        {"spindle 90 % under the tool's limit", true, 10000.0, 12000.0, false, 90.0, 90.0},
        {"spindle locked by M51", true, 10000.0, 0.0, true, 40.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStage();
        RealState->SetFlag(M50Flag, c.locked && !c.spindle);
        RealState->SetFlag(M51Flag, c.locked && c.spindle);
        if (c.spindle) {
            State().nomS = c.factor;
            Velocity().SetMaxRpm(c.toolMaxS);
            State().spindleOvrEff = -1.0;
            Velocity().ChangeSpindleOvr(c.request);
            ASSERT_EQ(sink.spindleOverrides.size(), 1u);
            EXPECT_NEAR(sink.spindleOverrides[0], c.sent, VelocityTolerance);
        } else {
            Velocity().ChangeFeedFactor(c.factor);
            Velocity().ChangeFeedOvr(c.request);
            ASSERT_EQ(sink.feedOverrides.size(), 1u);
            EXPECT_NEAR(sink.feedOverrides[0], c.sent, VelocityTolerance);
            // The same effective value is not sent again.
            Velocity().ChangeFeedOvr(c.request);
            EXPECT_EQ(sink.feedOverrides.size(), 1u);
        }
    }
    RealState->SetFlag(M50Flag, false);
    RealState->SetFlag(M51Flag, false);
}

TEST_F(VelocityControlTest, AccelerationIsSentOnlyWhenItChanges)
{
    Velocity().ChangeAcceleration(500.0, 100.0);
    ASSERT_EQ(sink.accelerations.size(), 1u);
    EXPECT_EQ(sink.waits, 1); // the module stands before its ramp changes
    Velocity().ChangeAcceleration(500.0, 80.0);  // a smaller scale alone changes nothing
    EXPECT_EQ(sink.accelerations.size(), 1u);
    EXPECT_EQ(State().currVmax, 100.0);
    Velocity().ChangeAcceleration(500.0, 120.0);
    EXPECT_EQ(sink.accelerations.size(), 2u);
    Velocity().ChangeFeedFactor(0.5); // marks the acceleration for sending again
    Velocity().ChangeAcceleration(500.0, 120.0);
    EXPECT_EQ(sink.accelerations.size(), 3u);
}

// What the module's words cannot hold is saturated at their ends, never wrapped: the ramp
// word (velocity step per cycle in 1/65535 of the scale) stays within 1..65535, the
// filter's time word within 65535 x 1.25 ms.
TEST_F(VelocityControlTest, AccelerationAndFilterTimeSaturateAtTheEncoding)
{
    const double vmax = 100.0;
    Velocity().ChangeAcceleration(1e9, vmax);
    ASSERT_EQ(sink.accelerations.size(), 1u);
    EXPECT_EQ(EncodeRampWord(sink.accelerations[0].a, vmax), LinkFullScale);
    EXPECT_NEAR(sink.accelerations[0].a, vmax / LinkCycleSeconds, VelocityTolerance);
    EXPECT_EQ(State().currAcc, 1e9); // the request is what is compared next time

    for (double tiny : {1e-6, 0.0, -5.0, std::nan("")}) {
        State().currAcc = NotSent;
        Velocity().ChangeAcceleration(tiny, vmax);
        EXPECT_GE(EncodeRampWord(sink.accelerations.back().a, vmax), 1) << tiny;
        EXPECT_GE(EncodeRampWord(sink.accelerations.back().estop, vmax), 1) << tiny;
    }

    Planner().StartNewPolyLine(500.0, vmax, 1e6);
    EXPECT_EQ(EncodeTimeWord(sink.accelerations.back().filterTime), LinkFullScale);
    EXPECT_EQ(State().filterTime, sink.accelerations.back().filterTime); // the planner cuts with it
    Planner().StartNewPolyLine(500.0, vmax, -1.0);
    EXPECT_EQ(sink.accelerations.back().filterTime, 0.0);
}

TEST_F(VelocityControlTest, VelocityIsCutToTheScale)
{
    AssertCapture asserts;
    State().currVmax = 100.0;
    Velocity().ChangeVelocity(100.05); // within 0.1 %: cut without a report
    EXPECT_EQ(sink.velocities.back(), 100.0);
    EXPECT_EQ(asserts.Count(), 0u);
    Velocity().ChangeVelocity(50.0);
    Velocity().ChangeVelocity(200.0);
    EXPECT_EQ(sink.velocities.back(), 100.0);
    EXPECT_EQ(asserts.Count(), 1u);
    for (double bad : {-3.0, std::nan("")}) {
        Velocity().ChangeVelocity(bad);
        EXPECT_EQ(sink.velocities.back(), 0.0) << bad;
        EXPECT_EQ(State().currVel, 0.0);
        Velocity().ChangeVelocity(50.0);
    }
}

// A stop whose remaining distance needs half a cycle at the current velocity first sends
// half the velocity, then the exact end position, then velocity 0.
TEST_F(VelocityControlTest, StopTimesTheLastPartialStep)
{
    State().currVmax = 100.0;
    Velocity().ChangeVelocity(60.0); // step 0.3
    State().nomPos = Vec(1, 0);
    State().lastOutPos = Vec(0.85, 0);
    State().remSegLen = 0.15;
    sink.events.clear();
    Velocity().ChangeVelocity(0.0);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0], "VEL 30.0000");
    EXPECT_EQ(sink.events[1], "S 1.0000 0.0000 0.0000");
    EXPECT_EQ(sink.events[2], "VEL 0.0000");
    EXPECT_EQ(State().remSegLen, 0.0);

    // At standstill a stop does nothing, not even the final position.
    sink.events.clear();
    State().nomPos = Vec(2, 0);
    Velocity().ChangeVelocity(0.0);
    EXPECT_TRUE(sink.events.empty());
}

// Behind the backlash (or knife) filter a change between two velocities travels with its
// position through the filter: it is not sent here.
TEST_F(VelocityControlTest, FilteredVelocityChangesAreLeftToTheStream)
{
    State().currVmax = 100.0;
    State().backlashOn = true;
    Velocity().ChangeVelocity(30.0); // from standstill: sent
    Velocity().ChangeVelocity(50.0);
    EXPECT_EQ(sink.velocities, std::vector<double>{30.0});
    EXPECT_EQ(State().currVel, 50.0);
    State().backlashOn = false;
    Velocity().ChangeVelocity(40.0);
    EXPECT_EQ(sink.velocities.back(), 40.0);
}

// A velocity sent while the torch-height control has just become active also goes to
// the module as its velocity word (a fraction of the scale).
TEST_F(VelocityControlTest, TorchHeightControlGetsTheVelocityWord)
{
    State().currVmax = 100.0;
    stage->thc.BeginProgram();
    stage->thc.SetEnable(true);
    ASSERT_TRUE(stage->thc.TorchOn());
    Velocity().ChangeVelocity(50.0);
    ASSERT_EQ(sink.parameterWords.size(), 1u);
    EXPECT_EQ(sink.parameterWords[0].first, 5);
    EXPECT_EQ(sink.parameterWords[0].second, EncodeVelocityWord(50.0, 100.0));
    Velocity().ChangeVelocity(60.0);
    EXPECT_EQ(sink.parameterWords.size(), 1u); // only once per change
}

TEST_F(VelocityControlTest, ThcVoltageFollowsTheOverride)
{
    TheGeneralConfig.ThcDivider = 50.0;
    State().thcVolt = 100.0;
    State().spindleOvrEff = 120.0;
    Velocity().SetThcVoltageFromOverride();
    EXPECT_NEAR(State().thcVolt, 120.0, VelocityTolerance);
    ASSERT_EQ(sink.parameterWords.size(), 1u);
    EXPECT_EQ(sink.parameterWords[0].first, 4);
    EXPECT_EQ(sink.parameterWords[0].second, 983); // trunc(120 / 50 x 409.6)
    EXPECT_NEAR(RealState->GetVar(981), 120.0, VelocityTolerance);
}

TEST_F(VelocityControlTest, StepScaleFollowsResolutionAndDirection)
{
    TheMachineConfig.Axes[1].Resolution = 250.0;
    TheMachineConfig.Axes[1].DirInverted = true;
    TheMachineConfig.Axes[0].SlaveInverted = true;
    // Motor 3 is a second X motor: it takes X's slave direction.
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 1, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
    TheGeneralConfig.MachineType = MachineTypeLaser;
    TheGeneralConfig.MistNozzles = 1;
    Velocity().InitMachineValues();
    const auto& counts = State().countsPerUnit;
    EXPECT_EQ(counts[0], 4000.0);
    EXPECT_EQ(counts[1], -1000.0);
    EXPECT_EQ(counts[2], 4000.0);
    EXPECT_EQ(counts[3], -4000.0);
    EXPECT_EQ(counts[4], 1.0);
    EXPECT_TRUE(State().engraverMode);
    EXPECT_EQ(State().mistSectorHalf, 90.0);
}
