#pragma once

// The driver's timer thread: one thread serves every one-shot timer of the driver (per
// module the 5 ms bundle timer, the 1 s idle timer and the 25..500 ms no-acknowledge
// timer). AlarmClock keeps the armed TimerEvents in a set ordered by due time (equal due
// times by address) and sleeps until the earliest is due; then it takes it off the set
// and fires it, outside its lock, on the timer thread. Time is the driver's clock
// (DriverClock.h) in microseconds; tests hand in a clock they move themselves.
//
// Threads: any thread may Start or Stop events; a Fire (on the timer thread) may start or
// stop events, its own included, and take other locks. Lock order: a caller that holds a
// module's lock takes the clock's lock inside it; the timer thread holds no lock of its
// own while it fires. Destroying an event waits for a Fire of it still running on the
// timer thread (unless the event is destroyed by its own Fire), so nothing it uses goes
// away under it. The clock's destructor stops every event and joins the thread; events
// must not outlive their clock.
//
// The timer thread runs real-time where the system grants it (platform/RealTimeScheduling.h):
// a bundle's 5 ms must not wait behind other work.
//
// Should the clock be set back (possible with a hand-moved clock; the system clock is
// monotonic), the armed events are shifted so the first falls due at once and the others
// keep their distances (Resync).

#include "driver/src/DriverClock.h"
#include "driver/src/DriverStatistics.h"
#include "driver/src/InterthreadSignal.h"

#include <functional>
#include <set>
#include <thread>

class AlarmClock;

class TimerEvent {
public:
    enum State : int32_t { Destroyed = 0, Armed = 1, Fired = 2, Idle = 3 };

    explicit TimerEvent(AlarmClock& clock);
    virtual ~TimerEvent();
    TimerEvent(const TimerEvent&) = delete;
    TimerEvent& operator=(const TimerEvent&) = delete;

    // Arms the event to fire that many microseconds from now; an armed event is moved.
    // 0 or less stops it (idle).
    void Start(int64_t intervalUs);
    // Takes an armed event off the set (idle); no effect otherwise.
    void Stop();

    State GetState() const;
    int64_t DueUs() const;

    // Called on the timer thread when the event is due; the base does nothing.
    virtual void Fire() {}

protected:
    AlarmClock& Clock() const { return *clock_; }

private:
    friend class AlarmClock;
    friend struct TimerEventOrder;

    AlarmClock* clock_;
    int64_t dueUs_ = 0; // guarded by the clock's lock
    State state_ = Idle;
};

// A timer event that runs an action when it fires (the transport's EventBundle,
// EventIdle and EventNoAck).
class TimeoutEvent final : public TimerEvent {
public:
    TimeoutEvent(AlarmClock& clock, std::function<void()> action) : TimerEvent(clock), action_(std::move(action)) {}
    ~TimeoutEvent() override;
    void Fire() override
    {
        if (action_) action_();
    }

private:
    const std::function<void()> action_;
};

struct TimerEventOrder {
    bool operator()(const TimerEvent* a, const TimerEvent* b) const
    {
        return a->dueUs_ != b->dueUs_ ? a->dueUs_ < b->dueUs_ : std::less<const TimerEvent*>()(a, b);
    }
};

class AlarmClock {
public:
    // The period the driver's timers are built around (its bundle rhythm).
    static constexpr unsigned TimerPeriodMs = 5;

    // Starts the timer thread.
    explicit AlarmClock(DriverStatistics& statistics, DriverClock& clock = SystemDriverClock());
    virtual ~AlarmClock();
    AlarmClock(const AlarmClock&) = delete;
    AlarmClock& operator=(const AlarmClock&) = delete;

    // The current time (µs).
    int64_t Now() const { return clock_.NowUs(); }
    bool IsDue(int64_t dueUs) const { return dueUs <= Now(); }
    DriverClock& Clock() { return clock_; }

    // Events armed now (tests).
    size_t ArmedCount();

    // For tests on a hand-moved clock: returns when the timer thread waits again after
    // having looked at the clock's current time, so every event due by then has fired.
    void Settle();

private:
    friend class TimerEvent;
    friend class TimeoutEvent;

    void Run();
    // Waits for a signal or the due time, having looked at the clock at `now` (lock held).
    void WaitLocked(int64_t now, int64_t dueUs);
    // Lock held.
    void InsertLocked(TimerEvent* event, int64_t now);
    bool EraseLocked(TimerEvent* event); // true when it was the first
    void ResyncLocked(int64_t now);
    // Stops the event and waits for a Fire of it still running (lock held).
    void RetireLocked(TimerEvent* event);

    DriverStatistics& statistics_;
    DriverClock& clock_;
    InterthreadSignal signal_; // guards everything below and wakes the thread
    std::set<TimerEvent*, TimerEventOrder> armed_;
    int64_t lastSeenUs_ = 0;           // the latest time looked at, to notice a clock set back
    bool running_ = true;
    const TimerEvent* firing_ = nullptr; // the event whose Fire runs now
    bool waiting_ = false;               // the thread waits, having looked at lookedAtUs_
    int64_t lookedAtUs_ = 0;
    std::thread::id threadId_;
    std::thread thread_;
};
