#pragma once

// The time base of the module emulator, in microseconds of emulated time. The emulator
// runs one interpolation cycle per 5 ms of this clock. Tests use ManualClock and advance
// it themselves, so that no test waits out real time; the emulator program and the tests
// over a wire use ScaledClock, which runs the module `scale` times faster than real time.
// Now may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

class EmulatorClock {
public:
    EmulatorClock() = default;
    virtual ~EmulatorClock() = default;
    EmulatorClock(const EmulatorClock&) = delete;
    EmulatorClock& operator=(const EmulatorClock&) = delete;

    virtual int64_t NowUs() const = 0;
};

// Time stands still until the test moves it on.
class ManualClock : public EmulatorClock {
public:
    int64_t NowUs() const override { return now_.load(); }
    void Advance(int64_t us) { now_ += us; }
    void Set(int64_t us) { now_ = us; }

private:
    std::atomic<int64_t> now_{0};
};

// Real time since construction, multiplied by the scale (1: real time), less the time the
// module was held off the processor. A module's firmware runs on a processor of its own; the
// emulator's threads share the computer with everything else, and a busy computer may keep
// them waiting for a long while. Their station then holds the clock (Hold) until they are
// back (Resume): the module's time stands still meanwhile, so that it neither runs its
// buffer nor falls silent for a time the hardware would have served at once. NowUs, Hold,
// Resume and HeldUs may be called from any thread.
class ScaledClock : public EmulatorClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit ScaledClock(double scale = 1.0);

    int64_t NowUs() const override;
    double Scale() const { return scale_; }
    // Real time that passes while the emulated clock moves on by `us`.
    std::chrono::nanoseconds RealDuration(int64_t us) const;

    // Stops the clock as it stood at the real time `since` (or at the latest time it has
    // given, when that is later): from there it stands still until Resume. No effect while
    // it is held already.
    void Hold(TimePoint since);
    // The clock goes on from where it stood; no effect when it is not held.
    void Resume();
    bool Held() const;
    // The module time the clock has stood still in all, in microseconds.
    int64_t HeldUs() const;

private:
    int64_t ScaledUs(std::chrono::steady_clock::duration real) const;

    const TimePoint start_;
    const double scale_;
    mutable std::mutex mutex_;
    bool held_ = false;
    TimePoint heldSince_;
    std::chrono::steady_clock::duration lost_{};
    mutable TimePoint lastRead_; // the latest real time NowUs has given
};
