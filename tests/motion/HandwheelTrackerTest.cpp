// The handwheel jog's arithmetic, sample by sample: how a count becomes a target, the
// feed-forward of the wheel's speed, the hold at the soft limits, the limits of the
// velocity sent, and the loop against a module that runs each velocity until the next.

#include "motion/HandwheelTracker.h"

#include "driver/src/LinkEncodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A second in wheel ticks; a 10 ms sample.
constexpr std::int32_t Second = 10000000;
constexpr std::int32_t Sample = Second / 100;
constexpr double Step = 0.1;
constexpr double NoLimit = 1e9;

} // namespace

// Filter length 26 (WheelFilterTime 250): one count moves the target by 1/26 on each of the
// next 26 samples and then rests; length 1 moves it at once.
TEST(HandwheelTrackerTest, OneCountIsSpreadEvenlyOverTheFilterLength)
{
    for (const int length : {26, 1}) {
        HandwheelTracker tracker;
        tracker.Start(length, 100, 0, 0);
        std::int32_t t = 0;
        for (int k = 1; k <= length + 5; ++k) {
            t += Sample;
            // The count arrives with the first sample; the wheel then stands.
            tracker.Sample(101, Sample, t, false, Step);
            const double expected = std::min(k, length) / static_cast<double>(length);
            EXPECT_NEAR(tracker.Target(-NoLimit, NoLimit), expected, 1e-12) << "length " << length << " sample " << k;
        }
    }
}

// Only a new time stamp is a new sample, unless every cycle counts (a USB pendant).
TEST(HandwheelTrackerTest, ASampleWithTheSameTimeStampChangesNothingUnlessEveryCycleCounts)
{
    HandwheelTracker tracker;
    tracker.Start(1, 0, 0, 0);
    tracker.Sample(3, Sample, 0, false, Step);
    EXPECT_EQ(tracker.Target(-NoLimit, NoLimit), 0.0);
    tracker.Sample(3, Sample, 0, true, Step);
    EXPECT_EQ(tracker.Target(-NoLimit, NoLimit), 3.0);
}

// The feed-forward is the wheel's speed over the window; a count without a time step
// keeps the last speed; standing still, it decays over five samples and is 0 from the
// sixth.
TEST(HandwheelTrackerTest, TheFeedForwardFollowsTheWheelAndDecaysWhenItStands)
{
    HandwheelTracker tracker;
    tracker.Start(1, 0, 0, 0);
    // Two counts in 20 ms: 0.2 units in 0.02 s.
    tracker.Sample(2, 2 * Sample, 2 * Sample, false, Step);
    EXPECT_NEAR(tracker.FeedForward(), 10.0, 1e-9);
    // A further count stamped at the same time: no usable speed, the last one stands.
    tracker.Sample(3, 2 * Sample, 3 * Sample, false, Step);
    EXPECT_NEAR(tracker.FeedForward(), 10.0, 1e-9);
    const double bounds[] = {10.0, 5.0, 10.0 / 3.0, 2.5, 2.0, 0.0, 0.0};
    std::int32_t t = 3 * Sample;
    for (const double bound : bounds) {
        t += Sample;
        tracker.Sample(3, 2 * Sample, t, false, Step);
        EXPECT_NEAR(tracker.FeedForward(), bound, 1e-9);
    }
}

// Past the soft limit the target is held at the last whole count inside, without
// feed-forward, and turning back moves it from there.
TEST(HandwheelTrackerTest, TheTargetIsHeldAtWholeCountsInsideTheLimits)
{
    HandwheelTracker tracker;
    tracker.Start(1, 0, 0, 0);
    tracker.Sample(10, Sample, Sample, false, Step);
    EXPECT_EQ(tracker.Target(-1.5, 2.7), 2.0);
    EXPECT_EQ(tracker.FeedForward(), 0.0);
    tracker.Sample(9, 2 * Sample, 2 * Sample, false, Step);
    EXPECT_EQ(tracker.Target(-1.5, 2.7), 1.0);
    tracker.Sample(-20, 3 * Sample, 3 * Sample, false, Step);
    EXPECT_EQ(tracker.Target(-1.5, 2.7), -1.0);
    EXPECT_EQ(tracker.FeedForward(), 0.0);
}

namespace {

WheelLimits XLimits()
{
    WheelLimits limits;
    limits.mask = 1;
    limits.lower[0] = -10.0;
    limits.upper[0] = 10.0;
    limits.acc = 50.0;
    limits.speed = 20.0;
    for (int k = 0; k < NumAxes; ++k) limits.accStep[k] = 100.0;
    return limits;
}

AxisVector X(double x, double y = 0.0)
{
    AxisVector v;
    v[0] = x;
    v[1] = y;
    return v;
}

} // namespace

// The braking speed before a limit: the curve 0.7 x sqrt(2 a d) far out; close to the
// limit the speed that, standing for the horizon and then braked, stops at the limit.
// At or beyond the limit nothing moves further out; back inside moves unbraked. Braking
// wins over the limited change of velocity.
TEST(HandwheelTrackerTest, TheVelocityBrakesBeforeTheSoftLimitAndNeverFurtherOut)
{
    WheelLimits limits = XLimits();
    limits.horizon = 0.01;
    // 0.5 before the upper limit: at most 0.7 x sqrt(2 x 50 x 0.5) = 4.95.
    AxisVector v = ShapeWheelVelocity(X(15.0), AxisVector(), X(9.5), limits);
    EXPECT_NEAR(v[0], 0.7 * std::sqrt(50.0), 1e-9);
    // 0.01 before it: v x 0.01 + v^2 / 100 = 0.01.
    v = ShapeWheelVelocity(X(15.0), AxisVector(), X(9.99), limits);
    EXPECT_NEAR(v[0] * 0.01 + v[0] * v[0] / (2.0 * limits.acc), 0.01, 1e-12);
    EXPECT_LT(v[0], 0.7 * std::sqrt(2.0 * limits.acc * 0.01));
    // A longer horizon (a module that holds a velocity 0.3 s) brakes earlier.
    WheelLimits late = limits;
    late.horizon = 0.3 + WheelLimits::PositionAge;
    const double slow = ShapeWheelVelocity(X(15.0), AxisVector(), X(9.5), late)[0];
    EXPECT_NEAR(slow * late.horizon + slow * slow / (2.0 * limits.acc), 0.5, 1e-12);
    // Away from the limit nothing brakes.
    EXPECT_NEAR(ShapeWheelVelocity(X(-15.0), AxisVector(), X(9.5), limits)[0], -15.0, 1e-9);
    for (const double at : {10.0, 10.5}) {
        EXPECT_EQ(ShapeWheelVelocity(X(15.0), X(3.0), X(at), limits)[0], 0.0) << "at " << at;
        EXPECT_NEAR(ShapeWheelVelocity(X(-15.0), AxisVector(), X(at), limits)[0], -15.0, 1e-9) << "at " << at;
    }
    // X moving, Y at its limit with a rounding remainder outwards: X moves on; a real
    // movement of Y outwards stops both.
    WheelLimits xy = limits;
    xy.mask = 3;
    xy.upper[1] = 2.0;
    EXPECT_NEAR(ShapeWheelVelocity(X(-5.0, 1e-13), AxisVector(), X(0.0, 2.0), xy)[0], -5.0, 1e-9);
    EXPECT_EQ(ShapeWheelVelocity(X(-5.0, 0.1), AxisVector(), X(0.0, 2.0), xy)[0], 0.0);
    // Coming at 10 with a change of 1 a cycle: still down to the braking speed.
    limits.accStep[0] = 1.0;
    EXPECT_NEAR(ShapeWheelVelocity(X(15.0), X(10.0), X(9.5), limits)[0], 0.7 * std::sqrt(50.0), 1e-9);
}

TEST(HandwheelTrackerTest, TheVelocityChangeAndSpeedAreLimitedAndOtherAxesStand)
{
    WheelLimits limits = XLimits();
    limits.accStep[0] = 2.0;
    // The change is limited to 2 per cycle, the whole vector alike; Y is outside the mask.
    AxisVector v = ShapeWheelVelocity(X(8.0, 3.0), X(1.0), X(0.0), limits);
    EXPECT_NEAR(v[0], 3.0, 1e-9);
    EXPECT_EQ(v[1], 0.0);
    // The speed limit.
    limits.accStep[0] = 100.0;
    v = ShapeWheelVelocity(X(60.0), X(0.0), X(-10.0), limits);
    EXPECT_NEAR(v[0], 20.0, 1e-9);
}

namespace {

// The module's side of the wheel jog: it runs the velocity last sent until the next one
// comes, ramping to it at the jog's acceleration, in steps of 1 ms; a velocity stands for
// the module's hold at most, then it ramps down to 0.
struct WheelModuleModel {
    static constexpr double Hold = HandwheelHoldCycles * LinkCycleSeconds;
    double acc = 0.0;
    double pos = 0.0;
    double vel = 0.0;

    void Run(double seconds, double command)
    {
        constexpr double Tick = 0.001;
        for (double t = 0.0; t < seconds - 1e-9; t += Tick) {
            const double want = t < Hold ? command : 0.0;
            vel += std::clamp(want - vel, -acc * Tick, acc * Tick);
            pos += vel * Tick;
        }
    }
};

struct WheelRunResult {
    double highest = 0.0;
    double last = 0.0;
};

// A cycle of the loop that comes `ms` late, the first time X has passed `from`.
struct LateCycle {
    double from;
    int ms;
};

// One handwheel jog of X towards its upper soft limit at 1.05 as the machine's loop runs
// it, for six seconds: the USB pendant's counts as they have arrived before each cycle
// (stamped 10 ms of wheel time apart, so the wheel turns at 10 units/s), filter length 26,
// step 0.1, the jog's acceleration 500 and speed 5; the loop's late cycles.
WheelRunResult RunWheelToLimit(const std::vector<int>& countsByCycle, std::vector<LateCycle> late)
{
    constexpr int Length = 26;
    constexpr double Upper = 1.05;
    WheelLimits limits;
    limits.mask = 1;
    limits.lower[0] = -1e4;
    limits.upper[0] = Upper;
    limits.acc = 500.0;
    limits.speed = 5.0;
    limits.horizon = WheelModuleModel::Hold + WheelLimits::PositionAge;
    for (int k = 0; k < NumAxes; ++k) limits.accStep[k] = 5.0;
    WheelModuleModel module;
    module.acc = limits.acc;
    HandwheelTracker tracker;
    tracker.Start(Length, 0, 0, 0);
    AxisVector vel;
    WheelRunResult result;
    int gapMs = 10;
    for (std::size_t cycle = 0; cycle < 600; ++cycle) {
        const int count = countsByCycle[std::min(cycle, countsByCycle.size() - 1)];
        tracker.Sample(count, count * Sample, count * Sample, true, Step);
        const double dist = tracker.Target(-1e4, Upper / Step);
        const AxisVector diff = X(Step * dist - module.pos);
        // After a cycle longer than the hold the module stands: the loop starts from 0.
        if (gapMs / 1000.0 > WheelModuleModel::Hold) vel = AxisVector();
        vel = ShapeWheelVelocity(WheelVelocityRequest(diff, X(Step), tracker.FeedForward()), vel, X(module.pos),
                                 limits);
        gapMs = 10;
        const auto due = std::find_if(late.begin(), late.end(), [&](const LateCycle& l) { return module.pos > l.from; });
        if (due != late.end()) {
            gapMs += due->ms;
            late.erase(due);
        }
        module.Run(gapMs / 1000.0, vel[0]);
        result.highest = std::max(result.highest, module.pos);
    }
    result.last = module.pos;
    return result;
}

// The wheel at count 1 for 60 cycles (X stands at 0.1), then 20 counts more, one every
// `every` cycles.
std::vector<int> WheelCounts(int every)
{
    std::vector<int> counts(60, 1);
    for (int c = 2; c <= 21; ++c) counts.insert(counts.end(), static_cast<std::size_t>(every), c);
    return counts;
}

} // namespace

// The module goes on at the velocity last sent until the next cycle's or its hold: however
// the wheel is turned past the limit and however late a cycle of the loop comes, X never
// passes the soft limit, and it comes to rest inside it.
TEST(HandwheelTrackerTest, NoCycleCarriesTheAxisPastTheSoftLimit)
{
    struct Case {
        const char* what;
        std::vector<int> counts;
        std::vector<LateCycle> late;
    };
    const std::vector<Case> cases = {
        // The pendant's reports come later than their time stamps say: the feed-forward
        // still pushes when the target stands at the limit.
        {"a count every 9 cycles", WheelCounts(9), {}},
        {"a count every 8 cycles, a cycle 20 ms late at 1.04", WheelCounts(8), {{1.04, 20}}},
        {"a count every 5 cycles, a cycle 40 ms late at 1.02", WheelCounts(5), {{1.02, 40}}},
        {"a count every 5 cycles, a cycle 80 ms late at 1.0", WheelCounts(5), {{1.0, 80}}},
        // The first is far from the limit; the second would carry X past it unless the
        // braking has taken the first into account.
        {"a count every 8 cycles, cycles 150 ms late at 0.3 and at 1.0", WheelCounts(8), {{0.3, 150}, {1.0, 150}}},
        // Longer than the module holds a velocity, where X runs fast.
        {"a count every 5 cycles, a cycle 300 ms late at 0.6", WheelCounts(5), {{0.6, 300}}},
        {"a count every 5 cycles, a cycle 1 s late at 0.9", WheelCounts(5), {{0.9, 1000}}},
    };
    for (const Case& c : cases) {
        const WheelRunResult run = RunWheelToLimit(c.counts, c.late);
        EXPECT_LE(run.highest, 1.05) << c.what;
        EXPECT_GT(run.last, 0.99) << c.what;
    }
}
