/*
 * Checks integer filters that take one value and return one per call: a delay line, a moving
 * average, and a vector filter that chains them per axis with a scalar alongside. Since each
 * filter keeps its history between calls, the expected outputs depend on the whole input sequence.
 * Settle and Reset put that history into a known state. The last test checks how two filter
 * lengths in cycles follow from distance, velocity and acceleration.
 */
#include "motion/VectorFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records IsSettled after each step, so settled[i] belongs to out[i]. It appends without clearing,
// and the filter keeps its state for the next call.
std::vector<int> Feed(RingBuffer& filter, const std::vector<int>& inputs, std::vector<bool>* settled = nullptr)
{
    std::vector<int> out;
    for (int x : inputs) {
        out.push_back(filter.Filter(x));
        if (settled) settled->push_back(filter.IsSettled());
    }
    return out;
}

TEST(RingBufferTest, DelaysByItsLengthAndSettlesOnRepeatedValues)
{
    RingBuffer delay(3, false);
    std::vector<bool> settled;
    // The three zeros the line starts with come out first; the ring settles in the call that
    // brings out the first 5.
    EXPECT_EQ(Feed(delay, {5, 5, 5, 5}, &settled), (std::vector<int>{0, 0, 0, 5}));
    EXPECT_EQ(settled, (std::vector<bool>{false, false, false, true}));

    RingBuffer zeros(2, true);
    settled.clear();
    // The third call pushes out the 4 and leaves two zeros in the line, which settles it; the 7
    // unsettles it again.
    EXPECT_EQ(Feed(zeros, {4, 0, 0, 7}, &settled), (std::vector<int>{0, 0, 4, 0}));
    EXPECT_EQ(settled, (std::vector<bool>{false, false, true, false})) << "only zeros settle a zero-reference ring";
}

TEST(RingBufferTest, SizesArePowersOfTwoOfAtLeast256)
{
    // The size is a power of two strictly above the length, so 255 fits into 256 but 256 already
    // needs 512.
    EXPECT_EQ(RingBuffer(300, false).Size(), 512);
    EXPECT_EQ(RingBuffer(255, false).Size(), 256);
    EXPECT_EQ(RingBuffer(256, false).Size(), 512);

    RingBuffer grown(3, false);
    grown.Filter(9);
    grown.SetLength(600);
    EXPECT_EQ(grown.Size(), 1024);
    EXPECT_EQ(grown.Length(), 600);
    EXPECT_EQ(grown.Get(1), 0) << "SetLength empties the ring";
}

TEST(RingBufferTest, SettleFillsTheLineWithTheValue)
{
    RingBuffer delay(4, false);
    delay.Settle(8);
    EXPECT_TRUE(delay.IsSettled());
    EXPECT_EQ(delay.Filter(8), 8);
}

TEST(MovingAvgTest, LosesNoCountAndSettlesAfterTheWindow)
{
    MovingAvg avg(4, true);
    std::vector<bool> settled;
    // The remainder of each division is carried: 10 / 4 gives 2 and leaves 2, then (10 + 2) / 4
    // gives 3 and leaves 0. The outputs add up to the 10 put in.
    EXPECT_EQ(Feed(avg, {10, 0, 0, 0, 0}, &settled), (std::vector<int>{2, 3, 2, 3, 0}));
    EXPECT_EQ(settled, (std::vector<bool>{false, false, false, false, true}));

    MovingAvg ones(4, false);
    EXPECT_EQ(Feed(ones, std::vector<int>(12, 1)), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));

    // Negative steps are averaged as exactly: truncation toward zero, remainder carried.
    MovingAvg back(3, true);
    const std::vector<int> out = Feed(back, {-10, 0, 0, 0});
    int sum = 0;
    for (int v : out) sum += v;
    EXPECT_EQ(sum, -10);
}

TEST(MovingAvgTest, SettleAndResetStartFromAnEmptySum)
{
    MovingAvg avg(3, false);
    avg.Settle(6);
    EXPECT_TRUE(avg.IsSettled());
    EXPECT_EQ(avg.Filter(6), 6);
    avg.Reset();
    // Had the sixes stayed in the window, the first output would be (6 + 6 + 3) / 3 = 5 instead of
    // 1.
    EXPECT_EQ(Feed(avg, {3, 3, 3, 3}), (std::vector<int>{1, 2, 3, 3}));
}

TEST(VectorFilterTest, EmptyChainsPassVectorAndScalar)
{
    VectorFilter filter;
    AxisIntVector in;
    for (int i = 0; i < NumAxes; ++i) in[i] = 100 * i - 7;
    EXPECT_EQ(filter.DoFilter(in, 12.5), in);
    EXPECT_TRUE(filter.IsSettled());
    double s = 0.0;
    EXPECT_TRUE(filter.GetScalar(s));
    EXPECT_DOUBLE_EQ(s, 12.5);
    EXPECT_FALSE(filter.GetScalar(s)) << "unchanged since the last call";
    filter.DoFilter(in, 13.0);
    EXPECT_TRUE(filter.GetScalar(s));
    EXPECT_DOUBLE_EQ(s, 13.0);
}

// The knife's set-up: averages on one axis, a delay of the same total length on another,
// and the velocity delayed bit for bit with them.
TEST(VectorFilterTest, ChainsRunPerAxisAndTheScalarTravelsWithTheDelay)
{
    VectorFilter filter;
    // Two averages over 2 cycles spread the step of 40 as 20, 20 and then 10, 20, 10. The test
    // hands the filters over and never deletes them.
    filter.AddFilter(AxisC, new MovingAvg(2, true));
    filter.AddFilter(AxisC, new MovingAvg(2, true));
    filter.AddFilter(AxisX, new RingBuffer(4, true));
    filter.AddScalarFilter(new RingBuffer(4, false));

    AxisIntVector step;
    step[AxisX] = 40;
    step[AxisC] = 40;
    step[AxisY] = 3;
    AxisIntVector total;
    double lastScalar = -1.0;
    std::vector<double> scalars;
    for (int cycle = 0; cycle < 8; ++cycle) {
        const AxisIntVector out = filter.DoFilter(cycle == 0 ? step : AxisIntVector(), cycle == 0 ? 2.25 : 0.0);
        total += out;
        double s = 0.0;
        // The zeros of cycles 0 to 3 are no change and are not reported. 2.25 appears in cycle 4,
        // and the return to 0 in cycle 5 is the second entry.
        if (filter.GetScalar(s)) scalars.push_back(s);
        lastScalar = s;
        if (cycle == 0) {
            EXPECT_EQ(out[AxisY], 3) << "an axis without filters passes";
        }
    }
    EXPECT_EQ(total[AxisX], 40);
    EXPECT_EQ(total[AxisC], 40) << "the averages lose no count";
    EXPECT_TRUE(filter.IsSettled());
    EXPECT_EQ(scalars, (std::vector<double>{2.25, 0.0})) << "the velocity comes out after 4 cycles";
    EXPECT_DOUBLE_EQ(lastScalar, 0.0);

    filter.Clear();
    // With the chains still in place X would give 0 in this cycle; the step passing at once shows
    // they are gone.
    EXPECT_EQ(filter.DoFilter(step, 0.0), step);
}

TEST(VectorFilterTest, SettleResetsTheAxesAndFillsThemWithTheInput)
{
    VectorFilter filter;
    filter.AddFilter(AxisZ, new MovingAvg(3, false));
    filter.AddFilter(AxisZ, new RingBuffer(5, false));
    AxisIntVector in;
    in[AxisZ] = 9;
    // Both filters of the chain must hold nines, otherwise the delay would first give out five
    // older values.
    filter.Settle(in);
    EXPECT_TRUE(filter.IsSettled());
    EXPECT_EQ(filter.DoFilter(in, 0.0)[AxisZ], 9);
}

TEST(CalcFilterLengthsTest, RampsWithAndWithoutReachingTheVelocity)
{
    const struct {
        double s, v, a;
        int l1, l2;
    } cases[] = {
        {10, 100, 1000, 20, 20}, // a x t1 = 100 does not exceed v
        {10, 50, 1000, 10, 40},  // reaches v: t1 = 0.05 s, t2 = 0.2 s
        {0.01, 100, 1000, 1, 1}, // a short take-up still filters over one cycle
    };
    for (const auto& c : cases) {
        int l1 = 0;
        int l2 = 0;
        // With cycles of 0.005 s the first case takes t1 = sqrt(10 / 1000) = 0.1 s, or 20 cycles
        // for both lengths. In the second, a x t1 would exceed 50, so t1 = v / a gives 10 cycles
        // and t2 = s / v gives 40.
        CalcFilterLengths(c.s, c.v, c.a, 0.005, l1, l2);
        EXPECT_EQ(l1, c.l1) << c.s << " " << c.v;
        EXPECT_EQ(l2, c.l2) << c.s << " " << c.v;
    }
}

} // namespace
