#include "interpreter/MessageFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageFormat, FillsConversionsInOrderWithoutTheLocale)
{
    EXPECT_EQ(FormatMessage("%c=%1.3f is above upper limit of %1.3f", {'X', 1200.5, 1000.0}),
              "X=1200.500 is above upper limit of 1000.000");
    EXPECT_EQ(FormatMessage("%s line %d column %d", {std::string("user break"), int64_t{12}, int64_t{3}}),
              "user break line 12 column 3");
    EXPECT_EQ(FormatMessage("S limited to max. RPM of tool = %f", {12000.0}),
              "S limited to max. RPM of tool = 12000.000000");
    EXPECT_EQ(FormatMessage("%5.1f|%-4d|%04d|%+d|%g", {2.25, int64_t{7}, int64_t{-7}, int64_t{5}, 100.0}),
              "  2.2|7   |-007|+5|100");
    // A double where an integer is asked for is cut toward zero, and the other way round.
    EXPECT_EQ(FormatMessage("%d %f", {-2.9, int64_t{3}}), "-2 3.000000");
}

TEST(MessageFormat, CatalogTextCannotReachBeyondItsValues)
{
    // A translation with more conversions than values, or with unknown ones, keeps them as
    // text; %% is a percent sign.
    EXPECT_EQ(FormatMessage("%s %s %n %d%%", {std::string("one")}), "one %s %n %d%");
    EXPECT_EQ(FormatMessage("100%", {}), "100%");
    // Widths and precisions are bounded.
    EXPECT_EQ(FormatMessage("%1.400f", {1.0}), "1." + std::string(30, '0'));
    EXPECT_EQ(FormatMessage("%999d", {int64_t{1}}).size(), 200u);
}

} // namespace
