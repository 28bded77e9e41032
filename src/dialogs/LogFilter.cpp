/*
 * Translates between a log mask and the tick boxes of the filter dialog. Both directions walk the
 * same Rows table, so a row's label and bit are defined in one place only.
 */
#include "dialogs/LogFilter.h"

#include <cstddef>

namespace {

constexpr std::array<LogCategoryRow, NumLogCategoryRows> Rows{{
    {"User actions", 4},
    {"Trace buffer", 5},
    {"Trajectory planning", 11},
    {"Position data", 6},
    {"In/Output", 7},
    {"3D graphics", 8},
    {"Network driver", 9},
    {"Import filter", 10},
    {"Offsets and Transformations", 12},
    {"MODBUS communication", 13},
}};

// The number in brackets runs against the index: index 1 is "(6) Errors", index 7 is "(0) All".
constexpr std::array<const char*, NumLogPriorities> Priorities{
    "none",        "(6) Errors", "(5) Warnings", "(4) Messages", "(3) verbose iInfo",
    "(2) Trace",   "(1) Debug",  "(0) All",
};

} // namespace

const std::array<LogCategoryRow, NumLogCategoryRows>& GetLogCategoryRows()
{
    return Rows;
}

const char* GetLogPriorityName(int priority)
{
    return priority >= 0 && priority < NumLogPriorities ? Priorities[static_cast<std::size_t>(priority)] : "";
}

std::array<bool, NumLogCategoryRows> TicksOfLogMask(int mask)
{
    std::array<bool, NumLogCategoryRows> ticks{};
    // The row index is not the bit number: a mask of 2064 (16 + 2048) ticks rows 0 and 2, through
    // bits 4 and 11.
    for (std::size_t i = 0; i < Rows.size(); ++i) ticks[i] = (mask & (1 << Rows[i].bit)) != 0;
    return ticks;
}

int LogMaskOfTicks(const std::array<bool, NumLogCategoryRows>& ticks)
{
    int mask = 0;
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (ticks[i]) mask |= 1 << Rows[i].bit;
    return mask;
}
