/*
 * Checks that FillText and FillFirst put values into a pattern as plain text, with no printf
 * reading of the pattern or of the values.
 */
#include "core/FillText.h"

#include <gtest/gtest.h>

TEST(FillText, PutsTheValuesInPlaceOfTheConversionsInOrder)
{
    struct Case {
        const char* pattern;
        std::initializer_list<std::string> values;
        const char* filled;
    };
    // Only %s takes a value; surplus values are dropped and a %s without one stays. In "%s%s" the
    // inserted "%s" is not filled again, so "b" goes to the second place and the result is "%sb".
    const Case cases[] = {
        {"axis %s at %s", {"X", "12.5"}, "axis X at 12.5"},
        {"LED %d of %s", {"wheel"}, "LED %d of wheel"},
        {"no conversion", {"x"}, "no conversion"},
        {"%s and %s", {"one"}, "one and %s"},
        {"%x %s %n", {"v"}, "%x v %n"},
        {"100% %s", {"full"}, "100% full"},
        {"%s%s", {"%s", "b"}, "%sb"},
        {"trailing %", {"x"}, "trailing %"},
        {"%d Alarm %n: %s %s", {"Spindel"}, "%d Alarm %n: Spindel %s"},
    };
    for (const Case& c : cases) EXPECT_EQ(FillText(c.pattern, c.values), c.filled) << c.pattern;
}

TEST(FillText, FillFirstReplacesOnlyTheFirstOfItsConversion)
{
    EXPECT_EQ(FillFirst("more than %d hours, %d left", "%d", "12"), "more than 12 hours, %d left");
    EXPECT_EQ(FillFirst("offset = %f (%s)", "%f", "1.500000"), "offset = 1.500000 (%s)");
    EXPECT_EQ(FillFirst("no number", "%d", "3"), "no number");
    EXPECT_EQ(FillFirst("%s %d", "%d", "%s"), "%s %s") << "the value is not read as a pattern";
}
