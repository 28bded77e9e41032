#pragma once

// The time base of the module emulator, in microseconds of emulated time. The emulator
// runs one interpolation cycle per 5 ms of this clock. Tests use ManualClock and advance
// it themselves, so that no test waits out real time; the emulator program and the tests
// over a wire use ScaledClock, which runs the module `scale` times faster than real time.
// Now may be called from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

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

// Real time since construction, multiplied by the scale (1: real time).
class ScaledClock : public EmulatorClock {
public:
    explicit ScaledClock(double scale = 1.0);

    int64_t NowUs() const override;
    double Scale() const { return scale_; }
    // Real time that passes while the emulated clock moves on by `us`.
    std::chrono::nanoseconds RealDuration(int64_t us) const;

private:
    const std::chrono::steady_clock::time_point start_;
    const double scale_;
};
