#pragma once

// Diagnostic lines of every subsystem, filtered and time-stamped, written through the
// toolkit's log (whose active target is "log.txt" in the data folder while the
// application runs).
//
// A filter word carries the line's level in bits 0-3 (1 is the most important) and its
// categories in bits 4-13:
//   0x10 user actions        0x20 trace buffer       0x40 position data
//   0x80 in/output           0x100 3D graphics       0x200 network driver
//   0x400 import filter      0x800 trajectory        0x1000 offsets and transformations
//   0x2000 Modbus
// Bit 15 (0x8000) lets a line pass whatever the filter says.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

// The filter, read by every thread and set by the GUI (write them through the setters
// below). A stale read only misfilters one line, so no ordering is needed.
extern std::atomic<int32_t> LogLevel;        // threshold 0..15, initially 7
extern std::atomic<int32_t> LogCategoryMask; // enabled categories, initially 0x10

// The level bits of a filter word and the bit that passes always.
constexpr int32_t LogLevelBits = 0x000F;
constexpr int32_t LogPassAlways = 0x8000;

// The words that lines of several files carry, one name each, so that every line of a
// word is found by its name. The name is the category and the level as the log options
// dialog names its threshold: Error 1 ("(6) Errors"), Warning 2, Message 3, Info 4
// ("verbose"), Trace 5, Debug 6. "Always" words pass every filter; without a category
// they are seen only thanks to that. A word used by one file alone may stay that file's.
constexpr int32_t LogUserError = 0x11;
constexpr int32_t LogUserWarning = 0x12;
constexpr int32_t LogUserMessage = 0x13;
constexpr int32_t LogUserInfo = 0x14;
constexpr int32_t LogUserDebug = 0x16;
constexpr int32_t LogUserErrorAlways = LogPassAlways | LogUserError;
constexpr int32_t LogUserMessageAlways = LogPassAlways | LogUserMessage;
constexpr int32_t LogBufferWarning = 0x22; // trace buffer
constexpr int32_t LogBufferMessage = 0x23;
constexpr int32_t LogBufferInfo = 0x24;
constexpr int32_t LogBufferTrace = 0x25;
constexpr int32_t LogBufferDebug = 0x26;
constexpr int32_t LogPositionError = 0x41;
constexpr int32_t LogPositionWarning = 0x42;
constexpr int32_t LogPositionMessage = 0x43;
constexpr int32_t LogPositionInfo = 0x44;
constexpr int32_t LogPositionTrace = 0x45;
constexpr int32_t LogPositionDebug = 0x46;
constexpr int32_t LogIoError = 0x81;
constexpr int32_t LogIoWarning = 0x82;
constexpr int32_t LogIoMessage = 0x83;
constexpr int32_t LogIoInfo = 0x84;
constexpr int32_t LogIoDebug = 0x86;
constexpr int32_t LogDriverError = 0x201; // network driver (also the driver's own log)
constexpr int32_t LogDriverWarning = 0x202;
constexpr int32_t LogDriverMessage = 0x203;
constexpr int32_t LogDriverInfo = 0x204;
constexpr int32_t LogDriverDebug = 0x206;
constexpr int32_t LogImportInfo = 0x404;
constexpr int32_t LogImportDebug = 0x406;
constexpr int32_t LogTrajectoryMessage = 0x803;
constexpr int32_t LogTrajectoryInfo = 0x804;
constexpr int32_t LogTrajectoryDebug = 0x806;
constexpr int32_t LogOffsetsMessage = 0x1003; // offsets and transformations
constexpr int32_t LogOffsetsInfo = 0x1004;
constexpr int32_t LogOffsetsTrace = 0x1005;
constexpr int32_t LogOffsetsDebug = 0x1006;
constexpr int32_t LogModbusMessage = 0x2003;
constexpr int32_t LogModbusInfo = 0x2004;
constexpr int32_t LogAlwaysError = LogPassAlways | 1;
constexpr int32_t LogAlwaysWarning = LogPassAlways | 2;
constexpr int32_t LogAlwaysMessage = LogPassAlways | 3;
constexpr int32_t LogAlwaysInfo = LogPassAlways | 4;
constexpr int32_t LogAlwaysDebug = LogPassAlways | 6;

// True when a line with this filter word would be written: bit 15 set, or a level not
// above LogLevel with at least one category in LogCategoryMask. Callers that build
// costly texts ask this first; inline, so that asking costs less than a call.
inline bool IsLogEnabled(int32_t word)
{
    if (word & LogPassAlways) return true;
    return (word & LogLevelBits) <= LogLevel.load(std::memory_order_relaxed) &&
           (word & LogCategoryMask.load(std::memory_order_relaxed)) != 0;
}

// Stores the mask without its level bits (0-3).
void SetLogCategoryMask(int32_t mask);

// Stores the low four bits as the threshold.
void SetLogPriority(int32_t level);

// The time of day of a count of seconds as "HH:MM:SS" (whole days dropped).
std::string FormatLogTime(int64_t seconds);

// Writes one line "HH:MM:SS.mmm <text>" when the filter admits the word; a refused line
// reads neither the clock nor the arguments. The format must be a literal: outside text
// goes in as an argument ("%s"). Safe from any thread. While the log file is open, a
// line of any thread is stamped and written in one step, so the file is in time order;
// otherwise lines from threads other than the GUI thread are queued by the toolkit until
// the GUI thread flushes its log.
// (A macro, so that a refused line costs one test at the call and no argument passing;
// it is an expression like the function behind it.)
void LogMessageIfEnabled(int32_t word, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define LogMessage(word, ...) \
    (IsLogEnabled(word) ? ::LogMessageIfEnabled((word), __VA_ARGS__) : static_cast<void>(0))

// Source of the time stamp: local time as milliseconds since the epoch. Tests put a
// fixed or counting clock in; nullptr restores the wall clock. Returns the previous one.
using LogClock = int64_t (*)();
LogClock SetLogClock(LogClock clock);

// Opens "log.txt" in the data folder for appending, makes it the toolkit's active log
// target (time stamps come only from LogMessage) and writes "start of log". When the file
// cannot be opened (a read-only folder, a folder of that name) the log goes to standard
// error instead, the result is false and `why` (when given) receives the system's reason.
// GUI thread only.
bool OpenLogFile(const std::filesystem::path& dataDir, std::string* why = nullptr);

// Writes the lines still queued by other threads and "end of log", closes the file and
// restores the log target that was active before OpenLogFile. GUI thread only.
void CloseLogFile();
