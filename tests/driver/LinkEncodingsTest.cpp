// The fixed-point words of the link: each row of the encodings table, and the 16-bit words
// saturating where the plain formula would wrap.

#include "driver/src/LinkEncodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The encoders drop the fraction instead of rounding: half of vmax is 32767.5 steps and gives
// 32767. Times count 800 to the second, so 0.01 s gives 8 and 100 s would need 80000, which no
// longer fits 16 bits and is held at 65535. A filter of 0.005 s would be 4 and is raised to 8.
TEST(LinkEncodings, WordsFollowTheTable)
{
    // Converting NaN to an integer is undefined in C++, so the override encoder has to catch it
    // first; the table expects 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        uint16_t word;
        uint16_t expected;
    } cases[] = {
        {"velocity at vmax", EncodeVelocityWord(100.0, 100.0), 65535},
        {"velocity at half vmax", EncodeVelocityWord(50.0, 100.0), 32767},
        {"velocity before vmax is known", EncodeVelocityWord(10.0, 0.0), 0},
        {"velocity a hair above vmax saturates", EncodeVelocityWord(100.0 * (1 + 0.4 / 65535), 100.0), 65535},
        {"velocity far above vmax saturates", EncodeVelocityWord(300.0, 100.0), 65535},
        {"ramp", EncodeRampWord(1000.0, 100.0), 3276}, // 65535 / ((100 / 1000) / 0.005)
        {"ramp that would overflow saturates", EncodeRampWord(1e6, 10.0), 65535},
        {"ramp without acceleration", EncodeRampWord(0.0, 10.0), 0},
        {"stop time", EncodeTimeWord(0.01), 8},
        {"stop time that would overflow saturates", EncodeTimeWord(100.0), 65535},
        {"filter below its minimum", EncodeFilterWord(0.005), 8},
        {"filter", EncodeFilterWord(0.1), 80},
        {"feed override 50 %", EncodeOverrideWord(50.0, LinkFeedOverrideMax), 512},
        {"feed override 150 % held at 100 %", EncodeOverrideWord(150.0, LinkFeedOverrideMax), 1024},
        {"feed override below 0", EncodeOverrideWord(-5.0, LinkFeedOverrideMax), 0},
        {"spindle override 150 %", EncodeOverrideWord(150.0, LinkSpindleOverrideMax), 1536},
        {"spindle override 200 % held at 150 %", EncodeOverrideWord(200.0, LinkSpindleOverrideMax), 1536},
        {"override NaN", EncodeOverrideWord(nan, LinkFeedOverrideMax), 0},
        {"PWM 50 %", EncodePwmDutyWord(50.0), 32767},
        {"PWM 150 % held at full duty", EncodePwmDutyWord(150.0), 65535},
        {"PWM -5 %", EncodePwmDutyWord(-5.0), 0},
        {"analogue full", EncodeAnalogueWord(1.0), 1023},
        {"analogue half", EncodeAnalogueWord(0.5), 511},
        {"analogue above 1 held at full instead of wrapping", EncodeAnalogueWord(1.5), 1023},
    };
    // The words were already computed when the table was initialised; the trace names the row, as
    // a failing comparison shows only two numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.word, c.expected);
    }
}

TEST(LinkEncodings, VelocityRangeAllowsHalfAStepAboveVmax)
{
    EXPECT_TRUE(IsVelocityInRange(100.0, 100.0));
    EXPECT_TRUE(IsVelocityInRange(0.0, 0.0));
    EXPECT_FALSE(IsVelocityInRange(1.0, 0.0));
    // One step is 100 / 65535, so half a step is about 0.00076; this speed lies 0.001 above vmax
    // and is just outside.
    EXPECT_FALSE(IsVelocityInRange(100.0 * 1.00001, 100.0));
    EXPECT_FALSE(IsVelocityInRange(-0.1, 100.0));
}

TEST(LinkEncodings, HandwheelJogWords)
{
    // The handwheel start of the real machine: acceleration 2000, speed 20, 25 ms, 20 ms.
    HandwheelJogWords w = EncodeHandwheelJogWords(2000.0, 20.0, 0.025, 0.02);
    EXPECT_EQ(w.fraction, 1 << 29);
    // The ramp byte counts 5 ms cycles: 0.025 / 0.005 = 5.
    EXPECT_EQ(w.ramp, 5);
    EXPECT_EQ(w.filter, 16);
    // The fraction is held at 1; the bytes keep their low eight bits.
    w = EncodeHandwheelJogWords(1e9, 1.0, 1.5, 0.5);
    EXPECT_EQ(w.fraction, HandwheelFractionUnity);
    // 1.5 s is 300 cycles, which wraps to 44; 0.5 s at 800 to the second is 400, which wraps to
    // 144. Unlike the 16-bit words, these bytes do not saturate.
    EXPECT_EQ(w.ramp, 300 % 256);
    EXPECT_EQ(w.filter, 400 % 256);
    // Zero speed stops: six zero bytes.
    w = EncodeHandwheelJogWords(0.0, 20.0, 0.025, 0.02);
    // The same times gave 5 and 16 above, so the zero first argument alone clears the ramp and the
    // filter.
    EXPECT_EQ(w.fraction, 0);
    EXPECT_EQ(w.ramp, 0);
    EXPECT_EQ(w.filter, 0);
}

TEST(LinkEncodings, ThcRecordFromSettings)
{
    ThcSettings s;
    s.on = true;
    s.axis = 2;
    s.factor = 1.5;
    s.setPointVolts = 4.5;
    s.secondVolts = 0.25;
    s.lower = 0;
    s.upper = 5000;
    s.velocity = 8000;
    s.acceleration = 40000.0;
    s.automatic = true;
    ThcRecord r;
    ASSERT_TRUE(EncodeThcRecord(s, r));
    EXPECT_EQ(r.mode, ThcModeOn);
    // The factor is in 1/256 steps: 1.5 * 256 = 384.
    EXPECT_EQ(r.factor, 384);
    // 10 V is 4095 steps: 4.5 V is 1842.75, cut to 1842, and the 0.25 V below is 102.375, cut to
    // 102.
    EXPECT_EQ(r.setPoint, 1842);
    EXPECT_EQ(r.secondVoltage, 102);
    // Acceleration is sent per 5 ms cycle: 40000 * 0.005 = 200.
    EXPECT_EQ(r.acceleration, 200);
    EXPECT_EQ(r.automatic, 1);

    // The inversion stays set for the rest of the test and shows as the sign of the factor.
    s.invert = true;
    s.factor = 1000.0;       // held at 127
    s.setPointVolts = 12.0;  // held at 10 V
    s.secondVolts = 1000.0;  // not clamped, but saturates
    s.acceleration = 2e7;    // saturates
    ASSERT_TRUE(EncodeThcRecord(s, r));
    EXPECT_EQ(r.factor, -127 * 256);
    EXPECT_EQ(r.setPoint, 4095);
    EXPECT_EQ(r.secondVoltage, 65535);
    // 2e7 * 0.005 is 100000, beyond 16 bits.
    EXPECT_EQ(r.acceleration, 65535);

    s.factor = 0.0; // held at 1/256
    ASSERT_TRUE(EncodeThcRecord(s, r));
    // The smallest factor is one step, so even a zero setting keeps the sign of the inversion.
    EXPECT_EQ(r.factor, -1);

    const struct {
        const char* name;
        void (*spoil)(ThcSettings&);
    } refusals[] = {
        {"axis 6", [](ThcSettings& t) { t.axis = 6; }},
        {"no acceleration", [](ThcSettings& t) { t.acceleration = 0.0; }},
        {"upper not above lower", [](ThcSettings& t) { t.upper = t.lower; }},
        {"velocity below 50", [](ThcSettings& t) { t.velocity = 49; }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Each case spoils a fresh copy of settings that were just accepted, so a refusal can come
        // only from the one field changed.
        ThcSettings bad = s;
        refusal.spoil(bad);
        EXPECT_FALSE(EncodeThcRecord(bad, r));
    }
}

} // namespace
