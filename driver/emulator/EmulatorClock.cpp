/*
 * Turns steady real time into scaled module time that can be stopped and resumed. A reading is the
 * real time since the start, less the time lost to holds, times the scale; while held, the start
 * of the hold stands in for the present. The mutex guards the hold state, the lost time and the
 * latest reading.
 */
#include "driver/emulator/EmulatorClock.h"

#include <algorithm>

ScaledClock::ScaledClock(double scale)
    : start_(std::chrono::steady_clock::now()), scale_(scale > 0.0 ? scale : 1.0), lastRead_(start_)
{
}

int64_t ScaledClock::ScaledUs(std::chrono::steady_clock::duration real) const
{
    return static_cast<int64_t>(std::chrono::duration<double, std::micro>(real).count() * scale_);
}

int64_t ScaledClock::NowUs() const
{
    const TimePoint now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return ScaledUs(heldSince_ - start_ - lost_);
    lastRead_ = std::max(lastRead_, now);
    return ScaledUs(now - start_ - lost_);
}

// The inverse of ScaledUs: at scale 10, 5000 us of module time are 500,000 ns of real time.
std::chrono::nanoseconds ScaledClock::RealDuration(int64_t us) const
{
    return std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(us) * 1000.0 / scale_));
}

// With `since` at 10 ms, the last reading at 12 ms and now at 30 ms, the hold starts at 12 ms.
void ScaledClock::Hold(TimePoint since)
{
    const TimePoint now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return;
    // The clock never goes back behind a time it has given: cycles up to it may have run.
    heldSince_ = std::min(std::max(since, lastRead_), now);
    held_ = true;
}

void ScaledClock::Resume()
{
    const TimePoint now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_) return;
    lost_ += now - heldSince_;
    held_ = false;
}

bool ScaledClock::Held() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

int64_t ScaledClock::HeldUs() const
{
    const TimePoint now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    return ScaledUs(lost_ + (held_ ? now - heldSince_ : std::chrono::steady_clock::duration{}));
}
