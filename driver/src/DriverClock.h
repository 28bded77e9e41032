#pragma once

// The time source of the module driver: microseconds of CLOCK_MONOTONIC in the running
// program, a hand-moved clock in the tests. A clock also carries out the timed waits of
// the driver's threads (the timer thread's wait for its next event), so that a test that
// moves its clock wakes them.
//
// SteadyDriverClock: any thread. ManualDriverClock: NowUs and WaitUntil from any thread;
// SetNow and Advance from the test's thread, which must not destroy a waiter's condition
// variable or mutex while it moves the clock.

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

// A due time that never comes: waits without a time limit.
inline constexpr int64_t NeverUs = std::numeric_limits<int64_t>::max();

// a − b, saturated to −2147483647..2147483647.
int32_t SaturatedDiff(int64_t a, int64_t b);

class DriverClock {
public:
    virtual ~DriverClock() = default;

    virtual int64_t NowUs() const = 0;

    // Waits on `cv` (whose mutex `lock` holds) until the clock reaches dueUs, the cv is
    // notified, or spuriously; callers re-check their condition. NeverUs: no time limit.
    virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t dueUs) = 0;
};

class SteadyDriverClock final : public DriverClock {
public:
    int64_t NowUs() const override;
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t dueUs) override;
};

// The clock of the running program.
DriverClock& SystemDriverClock();

class ManualDriverClock final : public DriverClock {
public:
    explicit ManualDriverClock(int64_t startUs = 1'000'000'000);

    int64_t NowUs() const override;
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t dueUs) override;

    // Moves the clock (also backwards, like a wall clock set back) and wakes every thread
    // that waits on it. Whether they have finished what fell due is theirs to tell
    // (AlarmClock::Settle).
    void SetNow(int64_t nowUs);
    void Advance(int64_t deltaUs) { SetNow(NowUs() + deltaUs); }

private:
    struct Waiter {
        std::condition_variable* cv;
        std::mutex* mutex;
    };

    mutable std::mutex mutex_;
    int64_t nowUs_;
    std::vector<Waiter*> waiters_;
};
