/*
 * Plain arithmetic without state: the results depend on the arguments and the header's constants
 * alone.
 */
#include "app/PageRules.h"

#include <algorithm>
#include <cmath>

namespace PageRules {

namespace {

// Step sizes and the values where they change.
constexpr double SmallStepBelow = 20.0;
constexpr double MiddleStepBelow = 100.0;
constexpr double SmallStep = 1.0;
constexpr double MiddleStep = 2.0;
constexpr double LargeStep = 3.0;

} // namespace

// The step is chosen from the value before stepping, so up and down are not inverses: 98 goes up
// to 100, and 100 goes down to 97. With wholePercent 19.7 goes up to 20, without it to 20.7.
double StepOverride(double percent, bool up, bool wholePercent)
{
    const double v = wholePercent ? std::trunc(percent) : percent;
    const double step = v < SmallStepBelow ? SmallStep : v < MiddleStepBelow ? MiddleStep : LargeStep;
    return std::clamp(up ? v + step : v - step, OverrideMin, OverrideMax);
}

double StepThcAdjust(double percent, bool up)
{
    if (up) return percent < ThcAdjustMax ? percent + ThcAdjustStep : percent;
    return percent > ThcAdjustMin ? percent - ThcAdjustStep : percent;
}

bool ShowSectionCaptions(int outerHeight) { return outerHeight > CaptionHeightLimit; }

ViewHeights ShareViewHeight(int leftColumnHeight, int programBoxHeight, int shownViews)
{
    ViewHeights heights;
    // Keeps the division below from dividing by zero.
    if (shownViews < 1) shownViews = 1;
    // Heights of 900 and 179 with two views give (900 - 179 - 21) / 2 = 350, and 269 for the
    // program list.
    heights.share = std::max(0, (leftColumnHeight - programBoxHeight - ViewColumnMargin) / shownViews);
    heights.programList = std::max(0, heights.share - ProgramListMargin);
    return heights;
}

} // namespace PageRules
