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

TEST(WrittenCircleTest, AWholeCircleIsAnEndReadAsItsStart)
{
    // Half a unit of the finest decimal written, in the program's units.
    EXPECT_DOUBLE_EQ(HalfUnitOf(3, 1.0), 0.0005);
    EXPECT_DOUBLE_EQ(HalfUnitOf(4, 25.4), 0.00127);
    EXPECT_DOUBLE_EQ(HalfUnitOf(0, 1.0), 0.5);
    EXPECT_EQ(HalfUnitOf(-1, 1.0), 0.0);

    const double half3 = HalfUnitOf(3, 1.0);
    EXPECT_TRUE(IsReadAsStart(10, 0, 10, 0, 0.0));
    EXPECT_TRUE(IsReadAsStart(10, 0, 10.0004, -0.0004, half3)) << "no written point between them";
    // A unit apart, in either axis: two written points, however close.
    EXPECT_FALSE(IsReadAsStart(10, 0, 10.001, 0, half3));
    EXPECT_FALSE(IsReadAsStart(10, 0, 10, -0.001, half3));
    EXPECT_FALSE(IsReadAsStart(10, 0, 10.0005, 0, half3));
    // A float's noise, also near zero and without written digits.
    EXPECT_TRUE(IsReadAsStart(0.1 + 0.2, 1000.0 / 3.0 * 3.0, 0.3, 1000.0, 0.0));
    EXPECT_FALSE(IsReadAsStart(0.3, 0, 0.3 + 1e-12, 0, 0.0));

    // Cut as a whole circle, or as the sweep its points give (degrees).
    EXPECT_EQ(WrittenArcSweep(10, 0, 0, 0, 10, 0.0, false, half3), 360.0);
    EXPECT_NEAR(WrittenArcSweep(10, 0, 0, 0, 10, 0.001, false, half3), 0.0057296, 1e-6);
    EXPECT_NEAR(WrittenArcSweep(10, 0, 0, 0, 10, 0.001, true, half3), 359.99427, 1e-5);
}

TEST(WrittenCircleTest, OnlyEndsARoundingApartMayBeReadAsALoop)
{
    // Four decimals: each written point moved by 0.00005 at most.
    const double half4 = HalfUnitOf(4, 1.0);
    EXPECT_TRUE(EndsMayReadAsLoop(20, 0, 20, 0, half4, half4));
    EXPECT_TRUE(EndsMayReadAsLoop(20, 0, 20.0002, 0.0001, half4, half4));
    EXPECT_FALSE(EndsMayReadAsLoop(20, 0, 20.0003, 0, half4, half4));
    EXPECT_FALSE(EndsMayReadAsLoop(20, 0, 20, -0.0003, half4, half4));
    // Words that moved their points by more (six significant digits of 1234.56) may.
    EXPECT_TRUE(EndsMayReadAsLoop(1234.56, 0, 1234.58, 0, half4, 0.005));
}

} // namespace
