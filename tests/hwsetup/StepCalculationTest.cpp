// The step calculator: commanded / measured x current resolution, written with nine
// decimals; missing or zero distances give the current resolution back.

#include "hwsetup/StepCalculation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StepCalculation, CorrectsTheResolution)
{
    struct Case {
        const char *current, *commanded, *measured, *result;
    };
    const std::vector<Case> cases = {
        {"400", "100", "101", "396.03960396"},   {"320", "100", "99.5", "321.608040201"},
        {"400", "100", "", "400.0"},             {"400", "0", "100", "400.0"},
        {"400", "100.0", "100", "400.0"},        {"abc", "100", "101", "0.0"},
        {"-400", "100", "50", "-800.0"},         {"4000000000", "100", "10", "OVFL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecalculateResolution(c.current, c.commanded, c.measured), c.result)
            << c.current << " " << c.commanded << " " << c.measured;
}

} // namespace
