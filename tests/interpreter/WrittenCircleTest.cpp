#include "interpreter/WrittenCircle.h"

#include <gtest/gtest.h>

namespace {

TEST(WrittenCircleTest, DecimalsAsWritten)
{
    EXPECT_EQ(WrittenDecimals("10.1234 Y5"), 4);
    EXPECT_EQ(WrittenDecimals("10.10"), 2) << "trailing zeros are written digits";
    EXPECT_EQ(WrittenDecimals("-.5"), 1);
    EXPECT_EQ(WrittenDecimals("+3."), 0);
    EXPECT_EQ(WrittenDecimals("10"), 0);
    EXPECT_EQ(WrittenDecimals("=#1"), -1) << "a formula writes no digits";
    EXPECT_EQ(WrittenDecimals("-."), -1);
    EXPECT_EQ(WrittenDecimals(""), -1);

    // The finest of a line's coordinate words; comments, texts and other words left out.
    EXPECT_EQ(MostWrittenDecimals("N10 G3 X20 Y0.001 I-7.8691 J0 F300.12345"), 4);
    EXPECT_EQ(MostWrittenDecimals("G2 X1.5 Y2 (X1.123456) Z-1.25"), 2);
    EXPECT_EQ(MostWrittenDecimals("G18 G2 X1 Z2 I0.5 K-1.000"), 3);
    EXPECT_EQ(MostWrittenDecimals("G2 X=#1+0.12345 Y=#2"), -1);
    EXPECT_EQ(MostWrittenDecimals("G2 R5.12345 EXIT1.12345"), -1);
    EXPECT_EQ(MostWrittenDecimals("PRINT \"X1.12345\" X1"), 0);
}

TEST(WrittenCircleTest, AWholeCircleIsAnEndWithinTheRoundingOfItsWords)
{
    // A unit of the last decimal, in the program's units, capped by the allowance.
    EXPECT_DOUBLE_EQ(WholeCircleRounding(3, 1.0, 0.02), 0.001);
    EXPECT_DOUBLE_EQ(WholeCircleRounding(4, 25.4, 0.02), 0.00254);
    EXPECT_DOUBLE_EQ(WholeCircleRounding(0, 1.0, 0.02), 0.02) << "whole numbers are no rounding of 1 mm";
    EXPECT_EQ(WholeCircleRounding(-1, 1.0, 0.02), 0.0);

    EXPECT_TRUE(IsWrittenFullCircle(10, 0, 10, 0, 0.0));
    EXPECT_TRUE(IsWrittenFullCircle(10, 0, 10.001, -0.001, 0.001));
    // Inch values converted to mm are off their written difference by their last place.
    EXPECT_TRUE(IsWrittenFullCircle(0.5 * 25.4, 0, 0.5001 * 25.4, 0.0001 * 25.4, 0.0001 * 25.4));
    EXPECT_FALSE(IsWrittenFullCircle(10, 0, 10.0011, 0, 0.001));
    EXPECT_FALSE(IsWrittenFullCircle(50, 53, 50.0157, 53, 0.0001));

    // Cut as a whole circle, or as the sweep its points give (degrees).
    EXPECT_EQ(WrittenArcSweep(10, 0, 0, 0, 10, 0.001, false, 0.001), 360.0);
    EXPECT_NEAR(WrittenArcSweep(10, 0, 0, 0, 10, 0.001, false, 0.0001), 0.0057296, 1e-6);
    EXPECT_NEAR(WrittenArcSweep(10, 0, 0, 0, 10, 0.001, true, 0.0001), 359.99427, 1e-5);
}

} // namespace
