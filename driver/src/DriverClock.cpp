#include "driver/src/DriverClock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

int32_t SaturatedDiff(int64_t a, int64_t b)
{
    constexpr int64_t Limit = 2147483647;
    // Both are far from the int64 ends in practice; guard the subtraction anyway.
    if (b < 0 && a > std::numeric_limits<int64_t>::max() + b) return static_cast<int32_t>(Limit);
    if (b > 0 && a < std::numeric_limits<int64_t>::min() + b) return static_cast<int32_t>(-Limit);
    return static_cast<int32_t>(std::clamp(a - b, -Limit, Limit));
}

int64_t SteadyDriverClock::NowUs() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

void SteadyDriverClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t dueUs)
{
    if (dueUs == NeverUs) {
        cv.wait(lock);
        return;
    }
    // steady_clock is CLOCK_MONOTONIC; waiting for an absolute point of it is exact.
    const auto due = std::chrono::steady_clock::time_point(std::chrono::microseconds(dueUs));
    cv.wait_until(lock, due);
}

DriverClock& SystemDriverClock()
{
    static SteadyDriverClock clock;
    return clock;
}

ManualDriverClock::ManualDriverClock(int64_t startUs) : nowUs_(startUs) {}

int64_t ManualDriverClock::NowUs() const
{
    std::lock_guard lock(mutex_);
    return nowUs_;
}

void ManualDriverClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t dueUs)
{
    Waiter waiter{&cv, lock.mutex()};
    {
        std::lock_guard guard(mutex_);
        if (dueUs != NeverUs && nowUs_ >= dueUs) return;
        waiters_.push_back(&waiter);
    }
    // SetNow notifies under the waiter's own mutex, so no move of the clock is missed
    // between the look at the time above and this wait.
    cv.wait(lock);
    std::lock_guard guard(mutex_);
    std::erase(waiters_, &waiter);
}

void ManualDriverClock::SetNow(int64_t nowUs)
{
    // Copied: a waiter's record goes when its wait ends.
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        nowUs_ = nowUs;
        for (const Waiter* waiter : waiters_) waiters.push_back(*waiter);
    }
    for (const Waiter& waiter : waiters) {
        std::lock_guard lock(*waiter.mutex);
        waiter.cv->notify_all();
    }
}
