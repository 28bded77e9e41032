// The PWM calibration's arithmetic: the point the sliders pick, repairing loaded limits,
// and keeping the limits ordered from either side.

#include "hwsetup/PwmCalibration.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests feed limits and slider values to free functions and compare the numbers that come
// back; nothing is shared between them. A coarse step moves the position by 1/1000 and a fine step
// by 1/2000, and the sum is held within 0 to 1. Speed and duty are then interpolated between their
// limits, and the voltage is the duty's share of the fifth limit. Coarse 500 with fine -100 gives
// 0.5 - 0.05 = 0.45, so speed 5500, duty 46 and 4.6 V.
TEST(PwmCalibration, SlidersPickAPointOnTheLine)
{
    const PwmLimits limits{1000, 11000, 10, 90, 10};
    struct Case {
        int coarse, fine;
        double position, speed, duty, voltage;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 1000, 10, 1},          {500, 0, 0.5, 6000, 50, 5},   {1, 0, 0.001, 1010, 10.08, 1.008},
        {0, 1, 0.0005, 1005, 10.04, 1.004}, {1000, 100, 1, 11000, 90, 9}, {0, -100, 0, 1000, 10, 1},
        {500, -100, 0.45, 5500, 46, 4.6},
    };
    for (const Case& c : cases) {
        const PwmPoint p = PwmPointAt(limits, c.coarse, c.fine);
        EXPECT_DOUBLE_EQ(p.position, c.position) << c.coarse << " " << c.fine;
        EXPECT_DOUBLE_EQ(p.speed, c.speed) << c.coarse << " " << c.fine;
        EXPECT_DOUBLE_EQ(p.duty, c.duty) << c.coarse << " " << c.fine;
        EXPECT_DOUBLE_EQ(p.voltage, c.voltage) << c.coarse << " " << c.fine;
    }
}

TEST(PwmCalibration, RepairsLimitsLoadedInTheWrongOrder)
{
    // Equal speeds already count as wrong order, and a pair is replaced as a whole, not just one
    // end.
    EXPECT_EQ(RepairPwmLimits({5000, 5000, 20, 10, 0.5}), (PwmLimits{0, 24000, 0, 100, 10}));
    EXPECT_EQ(RepairPwmLimits({100, 200, 1, 2, 1}), (PwmLimits{100, 200, 1, 2, 1}));
}

TEST(PwmCalibration, LimitOrdering)
{
    struct Case {
        const char* name;
        // Selects the check to run: the limit just entered stays, as far as its range allows, and
        // the other one gives way.
        bool minimumEntered;
        PwmLimits in, out;
        bool changed;
    };
    // The limits keep a gap of at least 1 in speed and 0.1 in duty. Minimum 100000 is first cut to
    // 99999 to leave room, then the maximum is pushed to 100000. In the last row 0.3 - 0.2 is
    // slightly below 0.1 in binary, so a bare comparison would report a change where none is due.
    const std::vector<Case> cases = {
        {"min S at the top", true, {100000, 24000, 0, 100, 10}, {99999, 100000, 0, 100, 10}, true},
        {"min PWM at the top", true, {0, 24000, 100, 100, 10}, {0, 24000, 99.9, 100, 10}, true},
        {"min S pushes max S", true, {500, 400, 0, 100, 10}, {500, 501, 0, 100, 10}, true},
        {"max S at the bottom", false, {10, 0, 0, 100, 10}, {0, 1, 0, 100, 10}, true},
        {"max PWM at the bottom", false, {0, 24000, 50, 0, 10}, {0, 24000, 0, 0.1, 10}, true},
        {"max S pulls min S", false, {500, 400, 0, 100, 10}, {399, 400, 0, 100, 10}, true},
        {"speed gap of exactly 1", false, {10, 11, 0, 100, 10}, {10, 11, 0, 100, 10}, false},
        {"speed gap of exactly 1, min side", true, {10, 11, 0, 100, 10}, {10, 11, 0, 100, 10}, false},
        {"duty gap of exactly 0.1", true, {0, 24000, 0.2, 0.3, 10}, {0, 24000, 0.2, 0.3, 10}, false},
    };
    for (const Case& c : cases) {
        PwmLimits limits = c.in;
        const bool changed = c.minimumEntered ? CheckPwmMinLimits(limits) : CheckPwmMaxLimits(limits);
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_DOUBLE_EQ(limits.minS, c.out.minS) << c.name;
        EXPECT_DOUBLE_EQ(limits.maxS, c.out.maxS) << c.name;
        // Duties move in steps of 0.1, which has no exact binary form, hence the tolerance.
        EXPECT_NEAR(limits.minDuty, c.out.minDuty, 1e-12) << c.name;
        EXPECT_NEAR(limits.maxDuty, c.out.maxDuty, 1e-12) << c.name;
    }
}

} // namespace
