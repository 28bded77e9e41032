// The handwheel jog's arithmetic, sample by sample: how a count becomes a target, the
// feed-forward of the wheel's speed, the hold at the soft limits, and the limits of the
// velocity sent.

#include "motion/HandwheelTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

TEST(HandwheelTrackerTest, TheVelocityBrakesBeforeTheSoftLimitAndNotBeyondIt)
{
    const WheelLimits limits = XLimits();
    // 0.5 before the upper limit: at most 0.7 x sqrt(2 x 50 x 0.5) = 4.95.
    AxisVector v = ShapeWheelVelocity(X(15.0), AxisVector(), X(9.5), limits);
    EXPECT_NEAR(v[0], 0.7 * std::sqrt(50.0), 1e-9);
    // Away from the limit nothing brakes; beyond it neither.
    EXPECT_NEAR(ShapeWheelVelocity(X(-15.0), AxisVector(), X(9.5), limits)[0], -15.0, 1e-9);
    EXPECT_NEAR(ShapeWheelVelocity(X(15.0), AxisVector(), X(10.5), limits)[0], 15.0, 1e-9);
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
