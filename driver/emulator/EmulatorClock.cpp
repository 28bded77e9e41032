#include "driver/emulator/EmulatorClock.h"

ScaledClock::ScaledClock(double scale) : start_(std::chrono::steady_clock::now()), scale_(scale > 0.0 ? scale : 1.0)
{
}

int64_t ScaledClock::NowUs() const
{
    const auto real = std::chrono::steady_clock::now() - start_;
    return static_cast<int64_t>(std::chrono::duration<double, std::micro>(real).count() * scale_);
}

std::chrono::nanoseconds ScaledClock::RealDuration(int64_t us) const
{
    return std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(us) * 1000.0 / scale_));
}
