// The idle step's frame pacing and animations, on handed-in time.
#include "view3d/IdlePacing.h"

#include <gtest/gtest.h>

// Drives IdlePacing with made-up millisecond times, so no test has to wait. Step(now) tells
// whether a frame is drawn; a drawn one moves the render mark, sets the animation step from the
// time passed and advances the logo swing and the spindle angle by it. SetLastRenderTime feeds
// back how long the frame took, which decides the hold before the next; tests that leave it out
// are not held back.
TEST(IdlePacing, LastFrameHoldsTheNextBackTwoOrFourFrameTimes)
{
    struct Case {
        const char* name;
        std::int64_t frameMs;
        std::int64_t holdMs;
    };
    const Case cases[] = {
        {"600 ms frame: 2.4 s", 600, 2400},
        {"100 ms frame: 200 ms", 100, 200},
        {"500 ms frame is still fast: 1 s", 500, 1000},
        {"0 ms frame: every idle call draws", 0, 0},
    };
    for (const Case& c : cases) {
        IdlePacing pacing(1000);
        ASSERT_TRUE(pacing.Step(1000)) << c.name;
        pacing.SetLastRenderTime(c.frameMs);
        // With a zero hold there is no earlier moment at which a step could be refused.
        if (c.holdMs > 0) {
            EXPECT_FALSE(pacing.Step(1000 + c.holdMs - 1)) << c.name;
            EXPECT_EQ(pacing.GetLastRenderStart(), 1000) << c.name << ": a held step leaves the mark";
        }
        EXPECT_TRUE(pacing.Step(1000 + c.holdMs)) << c.name;
        EXPECT_EQ(pacing.GetLastRenderStart(), 1000 + c.holdMs) << c.name;
    }
}

TEST(IdlePacing, StepIsTenthsOfASecondBetweenDrawnStepsWithinLimits)
{
    IdlePacing pacing(0);
    ASSERT_TRUE(pacing.Step(50));
    EXPECT_FLOAT_EQ(pacing.GetStep(), 0.5f);
    ASSERT_TRUE(pacing.Step(50));
    EXPECT_FLOAT_EQ(pacing.GetStep(), 0.01f) << "no time passed: the least step";
    // 4950 ms have passed, which is 49.5 tenths, cut to the upper limit of 1.
    ASSERT_TRUE(pacing.Step(5000));
    EXPECT_FLOAT_EQ(pacing.GetStep(), 1.0f) << "100 ms or more: a whole step";
}

TEST(IdlePacing, LogoSwingsDownToMinus30ThenUpTo30)
{
    IdlePacing pacing(0);
    std::int64_t now = 0;
    float lowest = 0;
    int steps = 0;
    while (!pacing.IsSwingUp() && steps < 100) {
        now += 100; // one degree per drawn frame
        ASSERT_TRUE(pacing.Step(now));
        lowest = std::min(lowest, pacing.GetSwingX());
        ++steps;
    }
    // Reaching -30 on step 30 does not turn the swing; step 31 gives -31 and does. The way up from
    // -31 to 31 then takes 62 steps.
    EXPECT_EQ(steps, 31) << "turns once the angle passes -30";
    EXPECT_FLOAT_EQ(lowest, -31.0f);
    EXPECT_FLOAT_EQ(pacing.GetSwingY(), pacing.GetSwingX());
    steps = 0;
    while (pacing.IsSwingUp() && steps < 100) {
        now += 100;
        pacing.Step(now);
        ++steps;
    }
    EXPECT_EQ(steps, 62);
    EXPECT_FLOAT_EQ(pacing.GetSwingX(), 31.0f);
}

TEST(IdlePacing, SpindleTurnsBy15DegreesPerStepTruncatedTowardZero)
{
    IdlePacing pacing(0);
    pacing.SetSpindleState(IdlePacing::SpindleClockwise);
    pacing.Step(50); // step 0.5: -7.5 becomes -7
    EXPECT_EQ(pacing.GetSpindleAngle(), -7);
    // The truncated angle is carried on: -7 - 7.5 is -14.5 and becomes -14, where an exact sum
    // would give -15.
    pacing.Step(100);
    EXPECT_EQ(pacing.GetSpindleAngle(), -14);
    pacing.SetSpindleState(IdlePacing::SpindleCounterClockwise);
    // 100 ms make a whole step: -14 + 15 = 1.
    pacing.Step(200);
    EXPECT_EQ(pacing.GetSpindleAngle(), 1);
    pacing.SetSpindleState(IdlePacing::SpindleOff);
    pacing.Step(300);
    EXPECT_EQ(pacing.GetSpindleAngle(), 1);
}
