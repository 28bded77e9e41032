/*
 * Checks the conversions between numbers and text, mostly from tables. DoubleToString is the
 * display form, with one to nine decimals and an OVFL text beyond 4294967295, while
 * DoubleToFullString is the file form that ParseDouble has to read back. The Parse functions
 * report success and leave their output alone on failure; the converters StringToDouble,
 * StringToInt and HexToInt return 0 instead. The decimal separator stays set after a call, so
 * tests that depend on it change it through SeparatorScope.
 */
#include "core/NumberFormat.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double QuietNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the decimal separator for one test and restores the previous one.
class SeparatorScope {
public:
    // The member initializer runs before the body, so old_ holds the separator from before the
    // change.
    explicit SeparatorScope(char32_t c) : old_(GetDecimalSeparator()) { SetDecimalSeparator(c); }
    ~SeparatorScope() { SetDecimalSeparator(old_); }

private:
    char32_t old_;
};

} // namespace

TEST(DoubleToString, FormatsRoundsAndTrims)
{
    struct Case {
        double value;
        int decimals;
        bool trim;
        const char* text;
    };
    // Trimming drops trailing zeros but keeps one digit after the point, so 12 with nine decimals
    // ends as 12.0. Rounding up to the limit is still printed: 4294967294.96 with one decimal
    // gives 4294967295.0, whereas 4294967295.4 lies above the limit and gives OVFL.
    const Case cases[] = {
        {0.1, 9, true, "0.1"},
        {12, 9, true, "12.0"},
        {0, 9, true, "0.0"},
        {0, 3, false, "0.000"},
        {-2.5, 3, false, "-2.500"},
        {-2.5, 3, true, "-2.5"},
        {123.456, 1, false, "123.5"},
        {3.14159, 4, false, "3.1416"},
        {-0.0001, 2, false, "-0.00"},  // a negative value keeps its sign when it rounds to 0
        {-0.0, 2, false, "0.00"},      // negative zero is not below zero
        {1.005, 2, false, "1.00"},     // stored a little below its text: truncated, not rounded up
        {0.9999999996, 9, false, "1.000000000"},   // carry into the integer part
        {0.9999999994, 9, false, "0.999999999"},
        {1e-10, 9, true, "0.0"},
        {5e-10, 9, false, "0.000000001"},
        {0.000000001, 9, true, "0.000000001"},
        {1234.5678, 9, true, "1234.5678"},
        {-1234.5678, 9, true, "-1234.5678"},
        {4294967295.0, 9, true, "4294967295.0"},
        {4294967295.0, 2, false, "4294967295.00"},
        {4294967294.96, 1, false, "4294967295.0"},
        {4294967295.4, 9, true, "OVFL"},
        {-1e10, 3, true, "-OVFL"},
        {Inf, 9, true, "OVFL"},
        {-Inf, 9, true, "-OVFL"},
        {QuietNaN, 9, true, "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToString(c.value, c.decimals, c.trim), c.text)
            << c.value << " with " << c.decimals << " decimals, trim " << c.trim;
}

TEST(DoubleToString, FractionOfLargeValuesNeverGetsAnExtraDigit)
{
    // Just below an integer the scaled fraction can round up to the full scale.
    for (double v : {4294967294.9999998, 123456789.99999999, std::nextafter(1.0, 0.0)}) {
        // With nine decimals the full scale is 1000000000, which has ten digits. Unless it is
        // carried into the integer part, the text gets a tenth decimal.
        const auto text = DoubleToString(v, 9, false);
        const auto point = text.find('.');
        ASSERT_NE(point, std::string::npos) << text;
        // For 1.000000000 the size is 11 and the point is at 1, which leaves 9 decimals.
        EXPECT_EQ(text.size() - point - 1, 9u) << text;
    }
}

TEST(DoubleToString, DecimalsOutsideOneToNineAreACallerError)
{
    // Counts the reported caller errors, so that both the report and the usable result can be
    // checked.
    AssertCapture capture;
    // 12 decimals are cut to 9, and 0 is raised to 1, so 2.26 below becomes 2.3.
    EXPECT_EQ(DoubleToString(2.25, 12, false), "2.250000000");
    EXPECT_EQ(DoubleToString(2.26, 0, false), "2.3");
    EXPECT_EQ(capture.Count(), 2u);
}

TEST(DoubleToFullString, ReadsBackWhatWasStored)
{
    // The display form's overflow texts would read back as 0; the file form keeps the value.
    for (double v : {0.0, 0.1, -2.5, 12.0, 1234.5678, 4294967295.0, 4294967295.4, 5e9, -1e10,
                     123456789012.125, 1.7976931348623157e308, -1e300, Inf, -Inf}) {
        const auto text = DoubleToFullString(v);
        double back = 0.0;
        ASSERT_TRUE(ParseDouble(text, back)) << text;
        // Above the display limit the value has to come back exactly; up to it, nine decimals
        // allow an error of 5e-10, half a unit of the last one. 4294967295.4 falls under the exact
        // comparison.
        if (std::fabs(v) > 4294967295.0)
            EXPECT_EQ(back, v) << text;
        else
            EXPECT_NEAR(back, v, 5e-10) << text;
    }
    // NaN is unequal even to itself, so it cannot go through the comparisons in the loop.
    double back = 0.0;
    ASSERT_TRUE(ParseDouble(DoubleToFullString(QuietNaN), back));
    EXPECT_TRUE(std::isnan(back));
}

TEST(DoubleToFullString, WritesTheFileConventionForOrdinaryValues)
{
    EXPECT_EQ(DoubleToFullString(12), "12.0");
    EXPECT_EQ(DoubleToFullString(-0.1), "-0.1");
    // OVFL in the display form, but written in full here; 1e20 below likewise comes out as digits,
    // without an exponent.
    EXPECT_EQ(DoubleToFullString(4294967295.4), "4294967295.4");
    EXPECT_EQ(DoubleToFullString(-1e10), "-10000000000.0");
    EXPECT_EQ(DoubleToFullString(123456789012.125), "123456789012.125");
    EXPECT_EQ(DoubleToFullString(1e20), "100000000000000000000.0");
}

TEST(ParseDouble, AcceptsWholeNumbersOnly)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The value column is also what StringToDouble must return, hence 0 for each refused text.
    // Leading blanks are skipped, trailing ones are not, and 1e400 is refused because it exceeds
    // the range of a double.
    const Case cases[] = {
        {"1.5", true, 1.5},
        {"-2.25", true, -2.25},
        {"+3", true, 3},
        {"  \t7.0", true, 7},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"1e3", true, 1000},
        {"-1.5E-2", true, -0.015},
        {"4294967296.5", true, 4294967296.5},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"1.5x", false, 0},
        {"1.5 ", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},  // not with a point as the separator
        {"+-1", false, 0},
        {"--1", false, 0},
        {"- 1", false, 0},
        {"1e", false, 0},
        {"0x10", false, 0},
        {"OVFL", false, 0},
        {"1e400", false, 0},
        {"abc", false, 0},
    };
    // Pins the separator, because 1,5 would be accepted if the comma were set.
    SeparatorScope point(U'.');
    for (const auto& c : cases) {
        // No case parses to -99, so a failed call that wrote to its output would show.
        double value = -99.0;
        EXPECT_EQ(ParseDouble(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -99.0) << '"' << c.text << '"';
        EXPECT_EQ(StringToDouble(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseDouble, ReadsNonFiniteWords)
{
    double v = 0.0;
    EXPECT_TRUE(ParseDouble("inf", v));
    EXPECT_EQ(v, Inf);
    EXPECT_TRUE(ParseDouble("-inf", v));
    EXPECT_EQ(v, -Inf);
    EXPECT_TRUE(ParseDouble("NAN", v));
    EXPECT_TRUE(std::isnan(v));
}

TEST(ParseDouble, AcceptsTheLocaleSeparatorBesidesThePoint)
{
    {
        SeparatorScope comma(U',');
        EXPECT_EQ(StringToDouble("1,5"), 1.5);
        EXPECT_EQ(StringToDouble("1.5"), 1.5);
        EXPECT_EQ(StringToDouble("-0,25e1"), -2.5);
        double v = 7.0;
        EXPECT_FALSE(ParseDouble("1,5.0", v));  // two separators
        // The comma is a decimal separator and not a grouping sign, so this is refused and not
        // read as 1000.5.
        EXPECT_FALSE(ParseDouble("1,000.5", v));
        EXPECT_EQ(v, 7.0);
    }
    {
        // This character takes two bytes in UTF-8, so comparing single chars would not find it.
        SeparatorScope momayyez(U'\u066B');  // a separator of more than one byte
        EXPECT_EQ(StringToDouble("2\u066B75"), 2.75);
        EXPECT_EQ(StringToDouble("2.75"), 2.75);
    }
}

TEST(ParseDouble, RoundTripsTheFileFormAtNineDecimals)
{
    // Nine decimals round by at most half a unit of the last place, which is the tolerance of
    // 5e-10; 1e-9 is the smallest step that survives.
    for (double v : {0.123456789, -98765.4321, 1e-9, 3.0, 4294967295.0})
        EXPECT_NEAR(StringToDouble(DoubleToString(v, 9, true)), v, 5e-10) << v;
}

// One row for both the parser and its converter; a refused text has value 0, which the converter
// returns.
struct IntCase {
    const char* text;
    bool ok;
    int value;
};

// Checks a parser and its converter: the value on success, the output untouched and a
// converted 0 on failure.
void ExpectIntegerReadings(bool (*parse)(std::string_view, int&), int (*convert)(std::string_view),
                           std::initializer_list<IntCase> cases)
{
    for (const auto& c : cases) {
        // 555 is no expected value in the tables, so an output written on failure is noticed.
        int value = 555;
        EXPECT_EQ(parse(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 555) << '"' << c.text << '"';
        EXPECT_EQ(convert(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseInt, DecimalIn32BitRange)
{
    // The smallest int is spelled -2147483647 - 1 because the literal 2147483648 does not fit an
    // int, and a minus sign before it would negate a wider type.
    ExpectIntegerReadings(ParseInt, StringToInt, {
        {"-12", true, -12},
        {"0", true, 0},
        {"+42", true, 42},
        {"  17", true, 17},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"12 ", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
    });
}

TEST(ParseHex, HexadecimalIn32BitRange)
{
    // The text is a signed number and not a bit pattern: FFFFFFFF means 4294967295 and is out of
    // range, while -80000000 is the smallest int. The sign stands before the prefix, so -0x10
    // gives -16 and 0x-5 is refused.
    ExpectIntegerReadings(ParseHex, HexToInt, {
        {"ff", true, 255},
        {"0xFF", true, 255},
        {"0XfF", true, 255},
        {" 1a", true, 26},
        {"-1", true, -1},
        {"-0x10", true, -16},
        {"7FFFFFFF", true, 2147483647},
        {"-80000000", true, -2147483647 - 1},
        {"FFFFFFFF", false, 0},
        {"80000000", false, 0},
        {"0x", false, 0},
        {"0x-5", false, 0},
        {"g", false, 0},
        {"", false, 0},
        {"12 ", false, 0},
    });
}

TEST(IntToHexString, PadsAndCutsToTheDigitCount)
{
    struct Case {
        int value;
        int digits;
        const char* text;
    };
    // The digits are the lowest ones of the 32-bit pattern: 0x1234 cut to 2 gives 34, and -1 cut
    // to 4 gives FFFF. Beyond eight digits zeros are put in front, even for a negative value. The
    // eight-digit text of -1 is one that HexToInt refuses, so the two are not inverses.
    const Case cases[] = {
        {10, 2, "0A"},
        {0x1234, 2, "34"},
        {-1, 4, "FFFF"},
        {-1, 8, "FFFFFFFF"},
        {-1, 10, "00FFFFFFFF"},
        {0xABCDEF, 8, "00ABCDEF"},
        {0, 1, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(IntToHexString(c.value, c.digits), c.text);
}

TEST(IntToString, Decimal)
{
    EXPECT_EQ(IntToString(0), "0");
    // The smallest int has no positive counterpart, so it cannot be converted by negating it as an
    // int first.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
}
