#pragma once

// The two small wrappers that serve all of the driver's locking and waking.
//
// CriticalSection: a mutex with Enter and Leave (and SectionLock, its scoped guard).
// InterthreadSignal: a critical section with a wake-up for threads that wait inside it:
// Wait and WaitUntil are called with the section entered, give it up while they wait and
// hold it again when they return; Signal (section entered) wakes the waiting threads.
// Every waiter re-checks its condition after each return: returns may be spurious, and a
// Signal with nobody waiting is not kept. Any thread.
//
// Signal wakes every waiter rather than one: two threads may wait on one signal for
// different conditions (a window slot, all frames acknowledged), and each must get the
// chance to look at its own.

#include "driver/src/DriverClock.h"

#include <condition_variable>
#include <mutex>

class CriticalSection {
public:
    CriticalSection() = default;
    virtual ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }

protected:
    std::mutex mutex_;
};

// Holds a critical section for a scope.
class SectionLock {
public:
    explicit SectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~SectionLock() { section_.Leave(); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CriticalSection& section_;
};

class InterthreadSignal : public CriticalSection {
public:
    // Waits for a Signal.
    void Wait();
    // Waits for a Signal or until `clock` reaches dueUs; returns at once when it has.
    void WaitUntil(DriverClock& clock, int64_t dueUs);
    // Wakes the threads that wait now.
    void Signal();

    // Threads waiting now (section entered).
    int Waiters() const { return waiters_; }

private:
    std::condition_variable cv_;
    int waiters_ = 0;
};
