/*
 * Checks the arithmetic behind knife turns, backlash direction, compensation filter lengths and
 * lead-screw correction, without a machine or a running motion. The first four tests feed tables
 * of inputs to one function each, and a failing row prints its description. The knife tests share
 * the step count of one full turn. The last two tests look positions up in a screw map built by a
 * common helper, once with the mapping on and once with it off.
 */
#include "machine/SpindleMapping.h"
#include "motion/CompensationMath.h"

#include "LongScrewMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// A knife with 4000 steps per degree: one turn is 1,440,000 steps.
constexpr std::int32_t StepsPerDegree = 4000;
constexpr std::int32_t FullTurn = 360 * StepsPerDegree;

// The long screw, built over 0..100.
SpindleMapping LongScrew()
{
    SpindleMapping map;
    MapLongScrew(map);
    // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion can only be used in a
    // function returning void. If the build fails, the map is still returned and the calling test
    // goes on.
    EXPECT_TRUE(map.Build(0.0, 100.0)) << "status " << map.GetStatus();
    return map;
}

} // namespace

TEST(CompensationMathTest, KnifeStepsTakeTheShortWayRound)
{
    struct Case {
        const char* what;
        std::int32_t diff;
        std::int32_t expected;
    };
    // 350 degrees is 1,400,000 steps; less one turn of 1,440,000 that leaves -40,000, or -10
    // degrees. Exactly half a turn, 720,000, keeps its sign either way, but 720,001 becomes
    // -719,999.
    const Case cases[] = {
        {"350 degrees is -10 degrees", 350 * StepsPerDegree, -10 * StepsPerDegree},
        {"-350 degrees is +10 degrees", -350 * StepsPerDegree, 10 * StepsPerDegree},
        {"exactly half a turn stays", FullTurn / 2, FullTurn / 2},
        {"exactly minus half a turn stays", -FullTurn / 2, -FullTurn / 2},
        {"one step beyond half a turn turns back", FullTurn / 2 + 1, -FullTurn / 2 + 1},
        {"a small turn stays", 90 * StepsPerDegree, 90 * StepsPerDegree},
        {"no turn", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortKnifeSteps(c.diff, FullTurn), c.expected) << c.what;
}

TEST(CompensationMathTest, KnifeCounterSplitsIntoOneTurnAndWholeTurns)
{
    struct Case {
        const char* what;
        std::int32_t counter;
        std::int32_t withinTurn;
        std::int32_t turnSteps;
    };
    // The split truncates towards zero, so both parts carry the counter's sign: -3,000,000 steps
    // gives -120,000 within the turn and -2,880,000 in whole turns, not a positive rest.
    const Case cases[] = {
        {"three turns and 5 degrees", 3 * FullTurn + 5 * StepsPerDegree, 5 * StepsPerDegree, 3 * FullTurn},
        {"a negative counter keeps its sign", -(2 * FullTurn + 30 * StepsPerDegree), -30 * StepsPerDegree,
         -2 * FullTurn},
        {"exactly one turn is 0", FullTurn, 0, FullTurn},
        {"within the first turn", 100, 100, 0},
    };
    for (const Case& c : cases) {
        const KnifeCounter split = SplitKnifeCounter(c.counter, FullTurn);
        EXPECT_EQ(split.withinTurn, c.withinTurn) << c.what;
        EXPECT_EQ(split.turnSteps, c.turnSteps) << c.what;
        // The two parts must add up to the counter, so that no step is lost when they are used
        // separately.
        EXPECT_EQ(split.withinTurn + split.turnSteps, c.counter) << c.what;
    }
}

TEST(CompensationMathTest, BacklashDirectionChangesOnlyBeyondOneStep)
{
    constexpr double Step = 0.00025;
    struct Case {
        const char* what;
        double diff;
        bool upOnStandstill;
        BacklashMove expected;
    };
    // The limit is strict: a move of exactly one step leaves the direction alone. With
    // upOnStandstill the limit for rising falls away, so 0.0 and 0.0001 already count as up, while
    // a fall still has to exceed one step.
    const Case cases[] = {
        {"less than a step back", -0.0002, false, BacklashMove::Unchanged},
        {"less than a step on", 0.0002, false, BacklashMove::Unchanged},
        {"exactly a step back", -Step, false, BacklashMove::Unchanged},
        {"more than a step back", -0.0003, false, BacklashMove::Negative},
        {"more than a step on", 0.0003, false, BacklashMove::Positive},
        {"standstill", 0.0, false, BacklashMove::Unchanged},
        {"Z always up: standstill is up", 0.0, true, BacklashMove::Positive},
        {"Z always up: a tiny rise is up", 0.0001, true, BacklashMove::Positive},
        {"Z always up: a tiny fall stays", -0.0001, true, BacklashMove::Unchanged},
        {"Z always up: a real fall is down", -0.001, true, BacklashMove::Negative},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyBacklashMove(c.diff, Step, c.upOnStandstill), c.expected) << c.what;
}

TEST(CompensationMathTest, FilterSizesFollowTheTrapezoidRule)
{
    struct Case {
        const char* what;
        double s;
        double vmax;
        double acceleration;
        int t1;
        int t2;
    };
    // The expected counts fit cycles of 5 ms. For 10 at 50/s and 1000/s2, speeding up takes
    // 50/1000 = 0.05 s, or 10 cycles, and the distance at full speed takes 10/50 = 0.2 s, or 40.
    // For 0.05 the velocity is never reached: both times are sqrt(0.05/1000) = 0.0071 s, or 1.4
    // cycles, rounded up to 2. A missing or invalid limit gives 0, meaning no filter. The last
    // row's 1e15 s would overflow an int as a cycle count, so it has to be capped before
    // conversion.
    const Case cases[] = {
        {"the velocity is not reached", 10.0, 100.0, 1000.0, 20, 20},
        {"the velocity is reached", 10.0, 50.0, 1000.0, 10, 40},
        {"a negative step sizes as a positive one", -10.0, 50.0, 1000.0, 10, 40},
        {"half a 0.1 backlash at 100/s and 1000/s2", 0.05, 100.0, 1000.0, 2, 2},
        {"no step", 0.0, 100.0, 1000.0, 0, 0},
        {"no acceleration limit", 0.05, 100.0, 0.0, 0, 0},
        {"no velocity limit", 0.05, 0.0, 1000.0, 0, 0},
        {"a limit that is no number", 0.05, 100.0, std::nan(""), 0, 0},
        {"far beyond the longest filter", 1e9, 1e-6, 1e-9, MaxCompensationFilterCycles, MaxCompensationFilterCycles},
    };
    for (const Case& c : cases) {
        const FilterSizes sizes = CompensationFilterSizes(c.s, c.vmax, c.acceleration);
        EXPECT_EQ(sizes.t1, c.t1) << c.what;
        EXPECT_EQ(sizes.t2, c.t2) << c.what;
    }
}

TEST(CompensationMathTest, ScrewMapLooksUpBothWaysInBothDirections)
{
    const SpindleMapping map = LongScrew();
    constexpr double CountsPerUnit = 4000.0;
    for (const bool forward : {true, false}) {
        for (const double actual : {0.5, 12.345, 50.0, 99.0}) {
            const std::string what = std::string(forward ? "forward" : "backward") + " at " + std::to_string(actual);
            const double nominal = ScrewNominal(map, actual, forward);
            // The two lookups must undo each other in the same direction, hence the much tighter
            // tolerance than for the comparison with the formula below.
            EXPECT_NEAR(ScrewActual(map, nominal, forward), actual, 1e-9) << what;
            // The screw runs long: the motor stops short of the wanted position, more so
            // coming back, where the table carries the backlash.
            const double expected = (actual - 0.01 - (forward ? 0.0 : 0.05)) / 1.002;
            EXPECT_NEAR(nominal, expected, 1e-4) << what;
            // The offset is nominal minus actual, in steps, so it is negative for this screw. At
            // 50 forward, nominal is 49.99 / 1.002 = 49.8902 and the offset about -439 steps;
            // backward it is 49.94 / 1.002 = 49.8403 and about -639. One step of tolerance leaves
            // room for rounding.
            EXPECT_NEAR(ScrewOffsetSteps(map, actual, CountsPerUnit, forward), (expected - actual) * CountsPerUnit, 1.0)
                << what;
        }
    }
}

TEST(CompensationMathTest, ScrewMapThatIsOffChangesNothing)
{
    SpindleMapping map = LongScrew();
    // The points stay in the map and only the switch is off. The results are compared exactly,
    // since a position passed through must not pick up even a rounding error.
    map.EnableMapping(false);
    EXPECT_EQ(ScrewNominal(map, 12.345, true), 12.345);
    EXPECT_EQ(ScrewActual(map, 12.345, false), 12.345);
    EXPECT_EQ(ScrewOffsetSteps(map, 12.345, 4000.0, false), 0);
}
