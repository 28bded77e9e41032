// The rules behind the main window's pages, without a display: the override and
// torch-height steps, the height at which the section captions show, and the heights the
// program page gives its views.
#include "app/PageRules.h"

#include <gtest/gtest.h>

#include <climits>

using namespace PageRules;

TEST(PageRules, OverrideStepsByRangeAndLimits)
{
    const struct {
        const char* name;
        double from;
        bool up;
        bool whole;
        double to;
    } cases[] = {
        {"18 up by one", 18, true, true, 19},
        {"below 20 up by one", 19, true, true, 20},
        {"from 20 up by two", 20, true, true, 22},
        {"below 100 up by two", 99, true, true, 101},
        {"from 100 up by three", 100, true, true, 103},
        {"up stops at 150", 149, true, true, 150},
        {"at 150 stays", 150, true, true, 150},
        {"from 20 down by two", 20, false, true, 18},
        {"from 100 down by three", 100, false, true, 97},
        {"below 20 down by one", 19, false, true, 18},
        {"at 0 stays", 0, false, true, 0},
        {"feed steps from its whole percent", 0.5, false, true, 0},
        {"feed fraction is cut before stepping up", 19.7, true, true, 20},
        {"spindle steps from its exact value", 19.5, true, false, 20.5},
        {"spindle fraction at 99.5 steps by two", 99.5, true, false, 101.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(StepOverride(c.from, c.up, c.whole), c.to) << c.name;
}

TEST(PageRules, ThcAdjustStepsByHalfWithin50To150)
{
    EXPECT_DOUBLE_EQ(StepThcAdjust(100, true), 100.5);
    EXPECT_DOUBLE_EQ(StepThcAdjust(100, false), 99.5);
    EXPECT_DOUBLE_EQ(StepThcAdjust(149.5, true), 150);
    EXPECT_DOUBLE_EQ(StepThcAdjust(150, true), 150);
    EXPECT_DOUBLE_EQ(StepThcAdjust(50.5, false), 50);
    EXPECT_DOUBLE_EQ(StepThcAdjust(50, false), 50);
    // From 100 the adjust never leaves 50..150, however often it is stepped.
    double up = 100;
    double down = 100;
    for (int i = 0; i < 400; ++i) {
        up = StepThcAdjust(up, true);
        down = StepThcAdjust(down, false);
    }
    EXPECT_DOUBLE_EQ(up, 150);
    EXPECT_DOUBLE_EQ(down, 50);
}

TEST(PageRules, CaptionsShowAbove799Pixels)
{
    EXPECT_TRUE(ShowSectionCaptions(800));
    EXPECT_FALSE(ShowSectionCaptions(799));
    EXPECT_FALSE(ShowSectionCaptions(0));
    EXPECT_TRUE(ShowSectionCaptions(1200));
}

TEST(PageRules, ViewHeightsShareTheColumnAndNeverGoNegative)
{
    // All three views: a third each of the column less the program box and 21 pixels; the
    // program list 81 pixels lower.
    ViewHeights three = ShareViewHeight(700, 100, 3);
    EXPECT_EQ(three.share, (700 - 100 - 21) / 3);
    EXPECT_EQ(three.programList, three.share - 81);
    // One view takes it all.
    EXPECT_EQ(ShareViewHeight(700, 100, 1).share, 579);
    // A column lower than the program box, or a share below the list's margin: 0, never
    // a negative height.
    const struct {
        int column;
        int box;
        int views;
    } low[] = {{50, 100, 1}, {0, 0, 3}, {100, 79, 1}, {INT_MIN / 2, 0, 2}, {200, 100, 0}};
    for (const auto& c : low) {
        const ViewHeights h = ShareViewHeight(c.column, c.box, c.views);
        EXPECT_GE(h.share, 0) << c.column << " " << c.box << " " << c.views;
        EXPECT_GE(h.programList, 0) << c.column << " " << c.box << " " << c.views;
    }
    EXPECT_EQ(ShareViewHeight(100, 79, 1).programList, 0);
}
