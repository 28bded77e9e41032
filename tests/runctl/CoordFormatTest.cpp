// How the coordinate blocks show numbers: the position text in mm, inch and degrees, the
// unit beside it, the font sizes by row count and panel height, the spindle-load row and
// the XY jog arrows by the corner of the origin.
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "runctl/CoordFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class CoordFormatTest : public testing::Test {
protected:
    // Both objects are global and read by the format functions, so each test starts from the same
    // four axes and a metric display.
    void SetUp() override
    {
        // X Y Z A: axis 3 is rotary.
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
        TheGeneralConfig.DisplayInch = false;
    }
    // Puts default objects back, so that other tests in the same program do not inherit this axis
    // layout or unit.
    void TearDown() override
    {
        TheGeneralConfig = GeneralConfig();
        TheAxisAssignment = AxisAssignment();
    }
};

TEST_F(CoordFormatTest, PositionTextAndUnitFollowTheDisplayUnitAndTheAxisKind)
{
    // Lengths are given in mm and divided by 25.4 for inches, with five decimals in place of
    // three: -12.7 becomes -0.50000. Axis 3 is rotary and keeps its value and three decimals in
    // both displays.
    const struct {
        const char* name;
        bool inch;
        int axis;
        double value;
        const char* text;
        const char* unit;
    } cases[] = {
        {"mm keeps three decimals and its zeros", false, 0, 25.4, "25.400", "mm"},
        {"inch: 25.4 mm is one inch", true, 0, 25.4, "1.00000", "inch"},
        {"inch, negative", true, 2, -12.7, "-0.50000", "inch"},
        {"rotary in degrees whatever the unit", true, 3, 90.0, "90.000", "\u00B0"},
        {"rotary in metric display", false, 3, -45.5, "-45.500", "\u00B0"},
    };
    for (const auto& c : cases) {
        TheGeneralConfig.DisplayInch = c.inch;
        EXPECT_EQ(FormatAxisValue(c.axis, c.value), c.text) << c.name;
        EXPECT_EQ(AxisUnitText(c.axis), c.unit) << c.name;
    }
}

TEST_F(CoordFormatTest, FontSizesByRowsOnTallPanelsAndFixedOnSmallOnes)
{
    // A height of 900 is the first that counts as tall: five rows give 16 there and 13 one pixel
    // below. The two small panels get the same sizes for five and for nine rows.
    const struct {
        int height;
        int rows;
        int value;
        int unit;
    } cases[] = {{900, 4, 18, 9}, {900, 5, 16, 8}, {900, 9, 8, 4}, {899, 5, 13, 13}, {600, 9, 13, 13}};
    for (const auto& c : cases) {
        const CoordFontSizes sizes = ChooseCoordFontSizes(c.height, c.rows);
        EXPECT_EQ(sizes.value, c.value) << c.height << " px, " << c.rows << " rows";
        EXPECT_EQ(sizes.unit, c.unit) << c.height << " px, " << c.rows << " rows";
    }
}

TEST_F(CoordFormatTest, LoadRowColourPositionAndText)
{
    // Overload is judged on the exact load and not on the rounded text: 100.4 shows "100%" yet
    // counts as overload. The gauge is held between 0 and the limit of 150, while the text keeps
    // the real figure, so 400 gives position 150 and "400%". A NaN is shown as 0.
    const struct {
        double percent;
        bool overload;
        int position;
        const char* text;
    } cases[] = {
        {100.0, false, 100, "100%"}, {100.4, true, 100, "100%"}, {100.6, true, 100, "101%"},
        {-3.0, false, 0, "-3%"},     {400.0, true, 150, "400%"},
        {std::numeric_limits<double>::quiet_NaN(), false, 0, "0%"},
    };
    for (const auto& c : cases) {
        const LoadRowState state = ShowLoad(c.percent, 150);
        EXPECT_EQ(state.overload, c.overload) << c.percent;
        EXPECT_EQ(state.gaugePosition, c.position) << c.percent;
        EXPECT_EQ(state.text, c.text) << c.percent;
    }
}

TEST_F(CoordFormatTest, XyJogArrowsFollowTheCornerOfTheOrigin)
{
    // Each axis turns by itself. Orientations 0 and 3 share the X pair 18 and 21, while 1 and 2
    // use 22 and 17; 0 and 1 share the Y pair 15 and 20, while 2 and 3 use 19 and 16.
    const struct {
        int orient;
        int xPlus, yPlus, xMinus, yMinus;
    } cases[] = {{0, 18, 15, 21, 20}, {1, 22, 15, 17, 20}, {2, 22, 19, 17, 16}, {3, 18, 19, 21, 16}};
    for (const auto& c : cases) {
        const XyJogPictures p = ChooseXyJogPictures(c.orient);
        EXPECT_EQ(p.xPlus, c.xPlus) << c.orient;
        EXPECT_EQ(p.yPlus, c.yPlus) << c.orient;
        EXPECT_EQ(p.xMinus, c.xMinus) << c.orient;
        EXPECT_EQ(p.yMinus, c.yMinus) << c.orient;
        // The four axis symbols follow one another from 11, so orientation 2 expects 13.
        EXPECT_EQ(p.axisSymbol, 11 + c.orient) << c.orient;
    }
}

} // namespace
