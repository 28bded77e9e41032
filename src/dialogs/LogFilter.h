#pragma once

// The choices of "Logfile output filter": ten category rows, each one bit of a log word
// (row 3, "Trajectory planning", is bit 11), and the priority 0..7, the highest level
// that is written. The mask of the ticked rows holds no other bit: a stored mask's other
// bits are dropped when the dialog is confirmed.

#include <array>

struct LogCategoryRow {
    const char* label;
    int bit;
};

inline constexpr int NumLogCategoryRows = 10;
inline constexpr int NumLogPriorities = 8;

const std::array<LogCategoryRow, NumLogCategoryRows>& GetLogCategoryRows();
// The priority choice's entries, "none" to "(0) All".
const char* GetLogPriorityName(int priority);

// Which rows a mask ticks, and the mask of the ticked rows.
std::array<bool, NumLogCategoryRows> TicksOfLogMask(int mask);
int LogMaskOfTicks(const std::array<bool, NumLogCategoryRows>& ticks);
