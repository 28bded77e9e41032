#pragma once

// The driver's log: lines go into a ring in the shared-memory section "Corvanto_sharedLog"
// that an outside log viewer creates and empties, next to the driver's counters
// (DriverStatistics). The driver only attaches to a section that exists, once, when its
// log client is built; without one the lines are dropped after the level and category
// test and the counters go to a private block.
//
// Section layout (little-endian):
//   0     head: next write position in the data area (the driver writes it; 0..4091,
//         where 4091 stands for 0)
//   2     tail: next read position (the viewer writes it)
//   5     data area of 4091 bytes: lines ending in a line feed, written cyclically
//   4096  the statistics block (156 bytes), zeroed when the driver attaches
// The ring is never filled completely: head = tail means empty.
//
// A viewer that stops reading never holds a writer for long: a line that does not fit
// waits in 100 µs steps for at most the wait limit and is then dropped and counted; until
// the viewer frees room again, further lines that do not fit are dropped at once. A tail
// outside the data area (a damaged section) drops the line as well.
//
// The section must belong to the user the program runs as; another user's section is
// not attached (it would get the driver's lines, or feed it).
//
// Any thread may log (SharedLogPrint); a mutex serialises the writers. TheLogClient is
// set and cleared by whoever owns the client (the driver object) while no other thread
// logs.

#include "core/Logging.h"
#include "driver/src/DriverStatistics.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

inline constexpr uint32_t LogRingHeadOffset = 0;
inline constexpr uint32_t LogRingTailOffset = 2;
inline constexpr uint32_t LogRingDataOffset = 5;
inline constexpr uint32_t LogRingDataBytes = 4091;
inline constexpr uint32_t LogRingStatisticsOffset = 4096;
inline constexpr uint32_t LogSectionBytes = LogRingStatisticsOffset + StatisticsBytes;
// Longest line with its time prefix, without the line feed.
inline constexpr uint32_t LogLineMax = 271;
// The driver's category; its lines carry it ORed with their level.
inline constexpr int32_t DriverLogCategory = 0x200;

class Log_Client {
public:
    static constexpr const char* SectionName = "Corvanto_sharedLog";
    static constexpr int64_t DefaultWaitLimitUs = 20'000;

    // Looks for the section once (sectionName: tests use their own). Level 15, mask 0x10.
    explicit Log_Client(const std::string& sectionName = SectionName, int64_t waitLimitUs = DefaultWaitLimitUs);
    virtual ~Log_Client();
    Log_Client(const Log_Client&) = delete;
    Log_Client& operator=(const Log_Client&) = delete;

    bool IsAttached() const { return view_ != nullptr; }

    // The mask without its low four bits / the level's low four bits; either ends
    // following the program's log settings.
    void SetCategoryMask(int32_t mask)
    {
        following_.store(false, std::memory_order_relaxed);
        mask_.store(mask & ~0xF, std::memory_order_relaxed);
    }
    void SetLevel(int32_t level)
    {
        following_.store(false, std::memory_order_relaxed);
        level_.store(level & 0xF, std::memory_order_relaxed);
    }
    // From now on the level and the categories are those of the program's log settings
    // (LogLevel, LogCategoryMask), as they are at each line.
    void FollowLogSettings() { following_.store(true, std::memory_order_relaxed); }
    bool Accepts(int32_t code) const
    {
        if (following_.load(std::memory_order_relaxed)) return IsLogEnabled(code & ~LogPassAlways);
        return level_.load(std::memory_order_relaxed) >= (code & 0xF) &&
               (code & mask_.load(std::memory_order_relaxed)) != 0;
    }

    // Appends one line (text without its line feed, cut at LogLineMax) to the ring.
    void Write(const char* text);

    // Where the counters are (the section while attached, else the private block).
    DriverStatistics& GetStatistics() { return *statistics_; }

    // Lines dropped because the ring stayed full or was damaged.
    uint64_t DroppedLines() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void Attach(const std::string& sectionName);
    void Detach();
    void Drop() { dropped_.fetch_add(1, std::memory_order_relaxed); }

    uint8_t* view_ = nullptr;
    std::atomic<int32_t> level_{15};
    std::atomic<int32_t> mask_{0x10};
    std::atomic<bool> following_{false};
    const int64_t waitLimitUs_;
    std::mutex mutex_;
    uint32_t head_ = 0;     // guarded by mutex_; the driver's own copy of the head
    bool stalled_ = false;  // guarded by mutex_: the last wait ran out
    std::atomic<uint64_t> dropped_{0};
    StatisticsBlock private_;
    DriverStatistics shared_{nullptr};
    DriverStatistics* statistics_ = &private_.Statistics();
};

extern std::atomic<Log_Client*> TheLogClient;

// Writes "HH:MM:SS.uuuuuu <text>" (UTC) when TheLogClient exists and accepts the code; a
// refused line is not formatted. The format must be a literal: outside text goes in as an
// argument.
void SharedLogPrint(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
