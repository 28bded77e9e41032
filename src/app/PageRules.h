#pragma once

// The small rules of the main window's pages, kept apart from the widgets so that they can
// be checked without a display: the steps of the feed and spindle overrides and of the
// torch-height adjust, when the section captions show, and how the view column of the
// program page shares its height among the shown views. Pure functions; any thread.

namespace PageRules {

// Override limits and the torch-height adjust's range (percent).
inline constexpr double OverrideMin = 0.0;
inline constexpr double OverrideMax = 150.0;
inline constexpr double ThcAdjustMin = 50.0;
inline constexpr double ThcAdjustMax = 150.0;
inline constexpr double ThcAdjustStep = 0.5;
// The section captions show only while the window's outer height is above this.
inline constexpr int CaptionHeightLimit = 799;

// One step of the feed or spindle override: 1 below 20 %, 2 from 20 % to below 100 %, 3
// from 100 % on, up or down, kept within 0..150 %. The feed override steps from its whole
// percent (a fraction is cut off first); the spindle override from its exact value.
double StepOverride(double percent, bool up, bool wholePercent);

// One step of the torch-height adjust: 0.5 up while below 150, 0.5 down while above 50;
// otherwise the value stays.
double StepThcAdjust(double percent, bool up);

// True when the section captions show at this outer window height (pixels).
bool ShowSectionCaptions(int outerHeight);

// The heights the view column gives its shown views: the share of each (the left column's
// height less the program box and a margin, divided among the shown views) and the
// program list's height within its share (81 pixels less, for the button row). Neither is
// ever negative: a window too low for the views gives them 0.
struct ViewHeights {
    int share = 0;
    int programList = 0;
};
inline constexpr int ViewColumnMargin = 21;
inline constexpr int ProgramListMargin = 81;
ViewHeights ShareViewHeight(int leftColumnHeight, int programBoxHeight, int shownViews);

} // namespace PageRules
