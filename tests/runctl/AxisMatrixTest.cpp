/*
 * Checks the way between the nine text fields of an axis matrix and its numbers. Reading clamps
 * each value into its range, or refuses the whole set and gives the index of the bad field.
 */
#include "runctl/AxisMatrix.h"

#include <gtest/gtest.h>

namespace {
using Texts = std::array<std::string, NumMatrixEntries>;
const Texts Identity = {"1.0", "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0"};
} // namespace

TEST(AxisMatrix, FieldsAreClampedIntoTheirRanges)
{
    Texts texts = Identity;
    texts[0] = "0.5";     // diagonal: at least 0.99
    texts[1] = "-0.5";    // mixing: at least -0.01
    texts[4] = " 1.0005 ";
    texts[8] = "7";       // at most 1.01
    texts[5] = "0.004";
    Matrix3D m;
    // Starting at 99 shows that a successful read sets the index to -1 itself.
    int bad = 99;
    ASSERT_TRUE(ReadMatrixEntries(texts, m, bad));
    EXPECT_EQ(bad, -1);
    EXPECT_DOUBLE_EQ(m.GetEntry(0), 0.99);
    EXPECT_DOUBLE_EQ(m.GetEntry(1), -0.01);
    EXPECT_DOUBLE_EQ(m.GetEntry(4), 1.0005);
    EXPECT_DOUBLE_EQ(m.GetEntry(8), 1.01);
    EXPECT_DOUBLE_EQ(m.GetEntry(5), 0.004);
    EXPECT_DOUBLE_EQ(m.GetEntry(2), 0.0);
}

// A field that would read as 0 would scale every move of its axis to nothing.
TEST(AxisMatrix, AFieldThatIsNoNumberIsRefusedAndNothingIsRead)
{
    // "1,0.5" and "1.0x" start with a valid number, so the whole text has to be checked, not just
    // its beginning.
    for (const char* text : {"", "abc", "1,0.5", "nan", "inf", "1.0x"}) {
        Texts texts = Identity;
        texts[4] = text;
        // 1.005 differs from the 1.0 in field 0, which exposes a matrix partly filled before field
        // 4 failed.
        Matrix3D m = Matrix3D::Diagonal(1.005, 1.005, 1.005);
        int bad = -1;
        EXPECT_FALSE(ReadMatrixEntries(texts, m, bad)) << text;
        EXPECT_EQ(bad, 4) << text;
        EXPECT_DOUBLE_EQ(m.GetEntry(0), 1.005) << text;
    }
}

TEST(AxisMatrix, EntriesShowWithAtLeastOneDecimal)
{
    EXPECT_EQ(FormatMatrixEntry(1.0005), "1.0005");
    EXPECT_EQ(FormatMatrixEntry(0.0), "0.0");
    EXPECT_EQ(FormatMatrixEntry(1.0), "1.0");
}
