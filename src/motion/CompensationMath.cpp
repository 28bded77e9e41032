/*
 * Each function works from its arguments alone, so the caller carries counters and directions from
 * cycle to cycle. A zero step or a missing full turn gives a neutral result instead of a division
 * by zero. The screw offset is derived from the nominal lookup and is therefore zero while the map
 * is off.
 */
#include "motion/CompensationMath.h"

#include "machine/SpindleMapping.h"
#include "motion/PlannerState.h"
#include "motion/VectorFilter.h"

#include <cmath>

FilterSizes CompensationFilterSizes(double s, double vmax, double acceleration)
{
    FilterSizes sizes;
    s = std::fabs(s);
    // The negated comparisons also catch NaN, which would pass a plain <= 0 test.
    if (!(s > 0.0) || !(vmax > 0.0) || !(acceleration > 0.0)) return sizes;
    // Both lengths are at most the larger of sqrt(s / a) and s / vmax: beyond the longest
    // filter both are cut (the int conversion stays defined).
    const double limit = MaxCompensationFilterCycles * CycleSeconds;
    if (!(std::sqrt(s / acceleration) <= limit) || !(s / vmax <= limit)) {
        sizes.t1 = sizes.t2 = MaxCompensationFilterCycles;
        return sizes;
    }
    CalcFilterLengths(s, vmax, acceleration, CycleSeconds, sizes.t1, sizes.t2);
    return sizes;
}

std::int32_t ShortKnifeSteps(std::int32_t diff, std::int32_t fullTurn)
{
    const std::int32_t half = fullTurn / 2;
    // With a full turn of 3600, 3500 becomes -100, while exactly 1800 stays. Only one turn is
    // corrected.
    if (diff > half) return diff - fullTurn;
    if (diff < -half) return diff + fullTurn;
    return diff;
}

KnifeCounter SplitKnifeCounter(std::int32_t counter, std::int32_t fullTurn)
{
    KnifeCounter split;
    if (fullTurn <= 0) {
        split.withinTurn = counter;
        return split;
    }
    // With a full turn of 3600, -3700 splits into -100 and -3600; the parts always add up to the
    // counter.
    split.withinTurn = counter % fullTurn;
    split.turnSteps = counter - split.withinTurn;
    return split;
}

BacklashMove ClassifyBacklashMove(double diff, double step, bool upOnStandstill)
{
    if (diff < -step) return BacklashMove::Negative;
    if (diff > step || (upOnStandstill && diff >= 0.0)) return BacklashMove::Positive;
    return BacklashMove::Unchanged;
}

double ScrewNominal(const SpindleMapping& map, double actual, bool forward)
{
    return map.IsMappingEnabled() ? map.UnmapPosition(actual, forward) : actual;
}

double ScrewActual(const SpindleMapping& map, double nominal, bool forward)
{
    return map.IsMappingEnabled() ? map.MapPosition(nominal, forward) : nominal;
}

std::int32_t ScrewOffsetSteps(const SpindleMapping& map, double actual, double countsPerUnit, bool forward)
{
    // At 1000 counts per unit, a nominal 10.02 for an actual 10.00 gives +20 steps.
    return RoundToInt(countsPerUnit * (ScrewNominal(map, actual, forward) - actual));
}
