// The log filter's rows and the mask they make.
#include "dialogs/LogFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::array<bool, NumLogCategoryRows> LogTicksOf(std::initializer_list<const char*> labels)
{
    std::array<bool, NumLogCategoryRows> ticks{};
    for (const char* label : labels)
        for (size_t i = 0; i < GetLogCategoryRows().size(); ++i)
            if (std::string(GetLogCategoryRows()[i].label) == label) ticks[i] = true;
    return ticks;
}

} // namespace

TEST(LogFilter, TickedRowsMakeTheMask)
{
    struct Case {
        const char* name;
        std::array<bool, NumLogCategoryRows> ticks;
        int mask;
    };
    const Case cases[] = {
        {"only trajectory planning", LogTicksOf({"Trajectory planning"}), 0x800},
        {"user actions and Modbus", LogTicksOf({"User actions", "MODBUS communication"}), 0x2010},
        {"none", LogTicksOf({}), 0},
        {"all", std::array<bool, NumLogCategoryRows>{true, true, true, true, true, true, true, true, true, true},
         0x3FF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogMaskOfTicks(c.ticks), c.mask);
        EXPECT_EQ(TicksOfLogMask(c.mask), c.ticks);
    }
}

TEST(LogFilter, BitsOutsideTheRowsAreDropped)
{
    // 0x8000 (passes always) and a level bit tick nothing; the mask read back lacks them.
    const int stored = 0x8000 | 0x3 | 0x20;
    const auto ticks = TicksOfLogMask(stored);
    EXPECT_EQ(ticks, LogTicksOf({"Trace buffer"}));
    EXPECT_EQ(LogMaskOfTicks(ticks), 0x20);
}

TEST(LogFilter, PriorityNamesCountDown)
{
    EXPECT_STREQ(GetLogPriorityName(0), "none");
    EXPECT_STREQ(GetLogPriorityName(2), "(5) Warnings");
    EXPECT_STREQ(GetLogPriorityName(7), "(0) All");
    EXPECT_STREQ(GetLogPriorityName(8), "");
}
