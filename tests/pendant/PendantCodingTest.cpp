// The codings the pendants share: XHC coordinates and step codes, the remote controls'
// potentiometer and jog curves, and the bounded copy of display texts.
#include "pendant/PendantCoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Reads the four bytes back as two 16-bit words, low byte first: the integer part, then the
// fraction with the sign.
std::pair<int, int> Encoded(double value)
{
    std::array<std::uint8_t, 4> out{};
    EncodeDisplayCoordinate(value, out.data());
    return {out[0] | (out[1] << 8), out[2] | (out[3] << 8)};
}

} // namespace

TEST(PendantCodingTest, DisplayCoordinatesAreIntegerAndRoundedThousandthsWithTheSignInBit15)
{
    struct Row {
        const char* name;
        double value;
        int integer;
        int fraction;
    };
    // The fraction counts ten-thousandths but is rounded to thousandths first, so 1.2345 becomes
    // 1.235 and is sent as 2350. The sign sits in the fraction word because the integer part of
    // -0.5 is 0 and could not carry it.
    const Row rows[] = {
        {"rounded up to 1.235", 1.2345, 1, 2350},
        {"negative half", -0.5, 0, 0x8000 + 5000},
        {"zero", 0.0, 0, 0},
        {"rounds into the next unit", 2.9996, 3, 0},
        {"negative with integer part", -12.25, 12, 0x8000 + 2500},
        {"70000 keeps its low 16 bits", 70000.0, 70000 & 0xFFFF, 0},
        {"not a number shows zero", std::nan(""), 0, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(Encoded(row.value), std::make_pair(row.integer, row.fraction)) << row.name;
}

TEST(PendantCodingTest, StepCodesCoverTheLadderWithEveryLowCodeReachable)
{
    // A step between two rungs shares a code with the one below: 0.002 gives 1 like 0.001, and
    // 0.0075 gives 2 like 0.005. Beyond 1.0 the code stays at 10.
    const std::vector<std::pair<double, int>> rows = {
        {0.0, 0},   {0.001, 1}, {0.002, 1}, {0.005, 2}, {0.0075, 2}, {0.01, 3}, {0.02, 4},
        {0.03, 5},  {0.04, 6},  {0.05, 7},  {0.1, 8},   {0.5, 9},    {1.0, 10}, {10.0, 10}};
    for (const auto& [step, code] : rows) EXPECT_EQ(XhcStepCode(step), code) << step;
}

TEST(PendantCodingTest, OverridePotentiometerIsPiecewiseLinearThrough100At128)
{
    EXPECT_DOUBLE_EQ(OverridePercent(0), 0.0);
    // Below 128 each count is worth 100/128 percent, so 64 gives 50; above it, the remaining 127
    // counts share 50 percent.
    EXPECT_DOUBLE_EQ(OverridePercent(64), 50.0);
    EXPECT_DOUBLE_EQ(OverridePercent(128), 100.0);
    EXPECT_DOUBLE_EQ(OverridePercent(255), 150.0);
}

TEST(PendantCodingTest, JogCurveClimbsToRapidAndNeverDividesByZero)
{
    const double rapid = 40.0;
    EXPECT_EQ(JogCurve(0, rapid), 0.0);
    EXPECT_NEAR(JogCurve(1, rapid), 0.0833, 1e-4);
    EXPECT_NEAR(JogCurve(255, rapid), rapid, 1e-9);
    double previous = 0.0;
    for (int v = 1; v <= 255; ++v) {
        const double speed = JogCurve(v, rapid);
        EXPECT_GE(speed, previous) << v;
        previous = speed;
    }
    // No rapid, and a rapid whose exponential part ends within the last step (where the
    // straight part's length is 0).
    EXPECT_EQ(JogCurve(200, 0.0), 0.0);
    EXPECT_EQ(JogCurve(200, -5.0), 0.0);
    // 0.0786 times 1.06 is the 0.0833 expected for position 1 above. This rapid is twice the value
    // that exponential reaches at 254.5, between the last two positions.
    const double knee255 = 2 * 0.07861635220125786 * std::pow(1.06, 254.5);
    for (int v : {1, 128, 254, 255}) EXPECT_TRUE(std::isfinite(JogCurve(v, knee255))) << v;
    // The tolerance is relative, because this rapid is about 433,000.
    EXPECT_NEAR(JogCurve(255, knee255), knee255, 1e-6 * knee255);
}

TEST(PendantCodingTest, TextsStayWithinTheirFieldAndTheRecordsTextArea)
{
    std::array<std::uint8_t, 12> record{};
    record.fill('.');
    // The area ends at 10, so from offset 8 only two letters fit; the last two dots show that
    // nothing is written behind it.
    CopyText(record.data(), 8, 10, "ABCDEF");
    EXPECT_EQ(std::string(record.begin(), record.end()), "........AB..");
    CopyText(record.data(), 1, 10, "xyz", 2);
    EXPECT_EQ(std::string(record.begin(), record.end()), ".xy.....AB..");
    // An offset at the end of the area leaves no room, so the record stays as it was.
    CopyText(record.data(), 10, 10, "never");
    EXPECT_EQ(std::string(record.begin(), record.end()), ".xy.....AB..");

    EXPECT_EQ(AxisText('X', -1.5), "X:  -1.500");
    EXPECT_EQ(OverrideText('F', 99.6), "F100%");
    EXPECT_EQ(WorkOffsetText(0), "G53");
    EXPECT_EQ(WorkOffsetText(6), "G59");
    EXPECT_EQ(WorkOffsetText(7), "G5X");
    EXPECT_EQ(WorkOffsetText(8), "G92");
    EXPECT_EQ(WorkOffsetText(9), "G??");
}
