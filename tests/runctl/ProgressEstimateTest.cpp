// The remaining-time estimate of the progress dialog, on an injected clock.
#include "runctl/ProgressEstimate.h"

#include <gtest/gtest.h>

namespace {

struct FakeClock {
    int64_t now = 5000;
    ProgressEstimate::Clock Get()
    {
        return [this] { return now; };
    }
};

} // namespace

TEST(ProgressEstimate, NoEstimateWithinTheFirstSecond)
{
    FakeClock clock;
    ProgressEstimate estimate(clock.Get());
    estimate.SetRange(10000);
    int64_t remaining = -1;
    EXPECT_FALSE(estimate.Update(2500, remaining));
    EXPECT_FALSE(estimate.Update(9999, remaining));
    EXPECT_EQ(remaining, -1);
}

TEST(ProgressEstimate, LinearExtrapolationAtMostOncePerSecond)
{
    FakeClock clock;
    ProgressEstimate estimate(clock.Get());
    estimate.SetRange(10000);
    int64_t remaining = 0;

    clock.now += 30;
    ASSERT_TRUE(estimate.Update(2500, remaining));
    EXPECT_EQ(remaining, 90000); // 10000 * 30000 / 2500 - 30000
    // Within the same second: no new estimate.
    EXPECT_FALSE(estimate.Update(5000, remaining));
    EXPECT_EQ(remaining, 90000);

    clock.now += 1;
    ASSERT_TRUE(estimate.Update(3000, remaining));
    EXPECT_EQ(remaining, 10000 * 31000 / 3000 - 31000); // truncated

    // The whole range done: nothing remains; beyond it, nothing below 0.
    clock.now += 1;
    ASSERT_TRUE(estimate.Update(10000, remaining));
    EXPECT_EQ(remaining, 0);
    clock.now += 1;
    ASSERT_TRUE(estimate.Update(20000, remaining));
    EXPECT_EQ(remaining, 0);
}

TEST(ProgressEstimate, PositionZeroOrBelowGivesNoEstimate)
{
    FakeClock clock;
    ProgressEstimate estimate(clock.Get());
    estimate.SetRange(100);
    clock.now += 3;
    int64_t remaining = -1;
    EXPECT_FALSE(estimate.Update(0, remaining));
    EXPECT_FALSE(estimate.Update(-4, remaining));
    EXPECT_EQ(remaining, -1);
    // The next real position in the same second still gets its estimate.
    ASSERT_TRUE(estimate.Update(50, remaining));
    EXPECT_EQ(remaining, 3000);
}

TEST(ProgressEstimate, TimeSpanTexts)
{
    const std::string pattern = "Remaining time: %H:%M:%S";
    struct Case {
        int64_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "Remaining time: 00:00:00"},
        {999, "Remaining time: 00:00:00"},
        {90000, "Remaining time: 00:01:30"},
        {3600000 + 61000, "Remaining time: 01:01:01"},
        {123LL * 3600000, "Remaining time: 123:00:00"},
        {-5000, "Remaining time: 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTimeSpan(pattern, c.ms), c.text) << c.ms;
    // A translated pattern is taken as text, never as a printf format.
    EXPECT_EQ(FormatTimeSpan("%% %s %d %", 61000), "% %s %d %");
    EXPECT_EQ(FormatTimeSpan("Restzeit %M:%S", 61000), "Restzeit 01:01");
}
