/*
 * Runs PlanToolChange over a table of tool-change modes, with and without measuring and with the
 * changer known or not. G79 ends the commands of the accepted rows that measure, even when the
 * tool change itself adds none; the refused row has no commands at all.
 */
#include "runctl/ToolChangePlan.h"

#include <gtest/gtest.h>

TEST(ToolChangePlan, CommandsByModeAndChangerState)
{
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        ToolChangeMode mode;
        bool measure;
        bool known;
        bool refused;
        bool numberOnly;
        // Compared as whole vectors, so M6 before G79 is checked as an order, not just as a set.
        V commands;
    } cases[] = {
        {"manual, then measured", ToolChangeMode::Manual, true, false, false, false, V{"M66", "G79"}},
        {"manual", ToolChangeMode::Manual, false, false, false, false, V{"M66"}},
        {"automatic, changer known", ToolChangeMode::Automatic, true, true, false, false, V{"M6", "G79"}},
        {"automatic, changer undefined: refused", ToolChangeMode::Automatic, true, false, true, false, V{}},
        {"number only", ToolChangeMode::NumberOnly, false, false, false, true, V{}},
        {"number only, then measured", ToolChangeMode::NumberOnly, true, true, false, true, V{"G79"}},
    };
    for (const auto& c : cases) {
        const ToolChangePlan plan = PlanToolChange(c.mode, c.measure, c.known);
        EXPECT_EQ(plan.refused, c.refused) << c.name;
        EXPECT_EQ(plan.numberOnly, c.numberOnly) << c.name;
        EXPECT_EQ(plan.commands, c.commands) << c.name;
    }
}
