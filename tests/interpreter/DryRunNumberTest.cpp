// nc-dryrun writes its numbers mostly without std::to_chars' floating-point path; every
// number must still come out exactly as to_chars writes it with four decimals, which the
// dry-run goldens and the rs274 comparison read.

#include "DryRunFrontEnd.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

// What the dry run must print for a value: to_chars with four decimals, "-0.0000" as
// "0.0000".
std::string Reference(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[DryRunFrontEnd::MaxNumber];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    return text == "-0.0000" ? "0.0000" : text;
}

// What the dry run prints, without the blank before it.
std::string Printed(double value)
{
    char buffer[DryRunFrontEnd::MaxNumber + 1];
    char* end = DryRunFrontEnd::AppendNumber(buffer, value);
    EXPECT_EQ(buffer[0], ' ');
    return std::string(buffer + 1, end);
}

struct NumberCase {
    const char* what;
    double value;
    const char* text;
};

TEST(DryRunNumber, NamedValues)
{
    const NumberCase cases[] = {
        {"zero", 0.0, "0.0000"},
        {"negative zero", -0.0, "0.0000"},
        {"a negative that rounds to zero", -0.00004, "0.0000"},
        {"a feed of 100 per minute", 100.0 / 60.0, "1.6667"},
        {"a move to the negative side", -12.375, "-12.3750"},
        {"an exact half of the last decimal, to even (down)", 0.03125, "0.0312"},
        {"an exact half of the last decimal, to even (up)", 0.09375, "0.0938"},
        {"a negative exact half", -0.03125, "-0.0312"},
        {"just above a half in binary", 1.00005, "1.0001"},
        {"just below a half in binary", 2.00005, "2.0000"},
        {"below the fast way's limit", 109951162.7775, "109951162.7775"},
        {"beyond the fast way's limit", 1e12, "1000000000000.0000"},
        {"infinity", INFINITY, "inf"},
        {"minus infinity", -INFINITY, "-inf"},
        {"no number", NAN, "nan"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(Printed(c.value), c.text) << c.what;
        EXPECT_EQ(Reference(c.value), c.text) << c.what;
    }
    EXPECT_EQ(Printed(DBL_MAX), Reference(DBL_MAX));
    EXPECT_EQ(Printed(-DBL_MAX), Reference(-DBL_MAX));
    EXPECT_EQ(Printed(DBL_MIN), "0.0000");
}

// Values of the kinds a program produces (whole ten-thousandths, thirds, and values
// within a hair of a half of the last decimal) over every magnitude, and arbitrary bit
// patterns.
TEST(DryRunNumber, AgreesWithToCharsOnRandomValues)
{
    std::mt19937_64 random(45);
    std::uniform_int_distribution<int> exponent(-8, 13);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 4);
    int disagreements = 0;
    for (int i = 0; i < 2'000'000 && disagreements < 10; ++i) {
        const double magnitude = std::pow(10.0, exponent(random)) * unit(random);
        double value = magnitude;
        switch (kind(random)) {
        case 0: value = std::round(magnitude * 1e4) / 1e4; break;
        case 1: value = (std::round(magnitude * 1e4) + 0.5) / 1e4; break;
        case 2: value = std::nextafter((std::round(magnitude * 1e4) + 0.5) / 1e4, magnitude > 0 ? INFINITY : -INFINITY); break;
        case 3: value = std::bit_cast<double>(random()); break;
        default: break;
        }
        if (Printed(value) != Reference(value)) {
            ++disagreements;
            ADD_FAILURE() << "value " << std::hexfloat << value << ": printed " << Printed(value) << ", to_chars "
                          << Reference(value);
        }
    }
}

} // namespace
