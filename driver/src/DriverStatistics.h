#pragma once

// The driver's block of counters: 39 words of 32 bits, in the shared log section when a
// log viewer is attached (so the viewer can show them), otherwise in a private block of
// the log client (Log_Client.h). Every driver thread counts here; each word is changed
// atomically (relaxed), so concurrent counting loses nothing and is no data race. The
// markers are plain stores of the place a thread has reached.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Word numbers (byte offset / 4) of the block.
enum class StatCounter : uint32_t {
    FirstSends = 0,         // frames put on the wire for the first time (send thread)
    Repeats = 1,            // frames repeated (send thread)
    FramesOffered = 2,      // module frames offered to ReceiveFrame
    AcksAccepted = 3,       // frames whose acknowledgement was accepted
    GetFreeBuffer = 4,
    DropUsedBuffer = 5,
    SendNewBuffer = 6,
    EventBundle = 7,
    EventIdle = 8,
    EventNoAck = 9,
    LinksBroken = 10,
    SendBundled = 11,
    SendImmediate = 12,
    WaitAllAcked = 13,
    FramesDispatched = 14,  // by the receive threads
    Identifications = 15,
    Scans = 16,
    ModulesRemoved = 17,
    OpenModule = 18,        // successes
    CloseModule = 19,
    SetAcceleration = 20,
    SetVelocity = 21,
    SendPositions = 22,
    SetPwm = 23,
    SendOutputSync = 24,
    GetPositions = 25,
    GetInputs = 26,
    ReadStatus = 27,
    ClearBuffer = 28,
    SetFeedOverride = 29,
    Errors = 30,            // SetError
    TimerPasses = 31,       // passes of the timer thread
    FramesStored = 33,      // module frames whose data was stored
    TimerCallbacks = 34,    // timer callbacks running at the moment
    SendThreadMarker = 35,  // SendThreadAt
    ReceiveMarker = 36,     // ReceiveAt
};

inline constexpr size_t StatisticsWords = 39;
inline constexpr size_t StatisticsBytes = StatisticsWords * 4;

// Progress marks of the send thread.
enum class SendThreadAt : uint32_t { BeforeLock = 1, LockHeld, Waiting, Woken, JobTaken, BeforeUnlock, Sending };

// Progress marks of the receive path: 1..7 in the receive thread (7 = ended), 10..14 in
// the frame dispatch, 31..35 in ReceiveFrame.
enum class ReceiveAt : uint32_t {
    ThreadStarted = 1,
    Listening = 2,
    Suspended = 3,
    Resumed = 4,
    FrameTaken = 5,
    Dispatched = 6,
    ThreadEnded = 7,
    DispatchStart = 10,
    DispatchLookedUp = 11,
    DispatchIdentification = 12,
    DispatchToModule = 13,
    DispatchDone = 14,
    ReceiveStart = 31,
    ReceiveLocked = 32,
    ReceiveAcknowledged = 33,
    ReceiveStored = 34,
    ReceiveDone = 35,
};

class DriverStatistics {
public:
    // Over a block of StatisticsWords words, 4-byte aligned, that outlives this object.
    explicit DriverStatistics(uint32_t* words) : words_(words) {}

    void Count(StatCounter counter) { Ref(counter).fetch_add(1, std::memory_order_relaxed); }
    void Uncount(StatCounter counter) { Ref(counter).fetch_sub(1, std::memory_order_relaxed); }
    void Mark(SendThreadAt at) { Ref(StatCounter::SendThreadMarker).store(static_cast<uint32_t>(at), std::memory_order_relaxed); }
    void Mark(ReceiveAt at) { Ref(StatCounter::ReceiveMarker).store(static_cast<uint32_t>(at), std::memory_order_relaxed); }
    uint32_t Get(StatCounter counter) const { return Ref(counter).load(std::memory_order_relaxed); }

private:
    std::atomic_ref<uint32_t> Ref(StatCounter counter) const
    {
        return std::atomic_ref<uint32_t>(words_[static_cast<uint32_t>(counter)]);
    }

    uint32_t* words_;
};

static_assert(std::atomic_ref<uint32_t>::is_always_lock_free, "counters shared with another process");

// A private block with its counters, for a log client without viewer and for tests.
class StatisticsBlock {
public:
    StatisticsBlock() = default;
    StatisticsBlock(const StatisticsBlock&) = delete;
    StatisticsBlock& operator=(const StatisticsBlock&) = delete;

    DriverStatistics& Statistics() { return statistics_; }
    uint32_t* Words() { return words_; }

private:
    alignas(4) uint32_t words_[StatisticsWords] = {};
    DriverStatistics statistics_{words_};
};
