#include "motion/HandwheelTracker.h"

#include "core/Logging.h"

#include <algorithm>
#include <cmath>

namespace {

// Position data, level 4.
constexpr std::int32_t LogWheelDetail = 0x44;
// The braking distance's safety factor and the share of the wheel speed fed forward.
constexpr double BrakeFactor = 0.7;

bool InMask(std::uint32_t mask, int axis)
{
    return (mask >> axis) & 1u;
}

} // namespace

void HandwheelTracker::Start(int length, std::int32_t encPos, std::int32_t t1, std::int32_t t2)
{
    length_ = std::max(1, length);
    ring1_.SetLength(length_);
    ring1_.Settle(encPos);
    ring2_.SetLength(length_);
    ring2_.Settle(t1);
    avg_.SetLength(length_);
    lastPos_ = encPos;
    lastT2_ = t2;
    intDist_ = 0;
    ff_ = 0.0;
    stillCount_ = 0;
}

void HandwheelTracker::Sample(std::int32_t encPos, std::int32_t t1, std::int32_t t2, bool everyCycle, double step)
{
    if (t2 == lastT2_ && !everyCycle) return;
    const std::int32_t back = ring1_.Filter(encPos);
    intDist_ += avg_.Filter((encPos - lastPos_) * length_);
    if (encPos != lastPos_) {
        stillCount_ = 0;
        const std::int32_t s = ring2_.Filter(t1);
        // The tick counters wrap; their difference does not.
        const auto dt = static_cast<std::int32_t>(static_cast<std::uint32_t>(t1) - static_cast<std::uint32_t>(s));
        // A change without a time step gives no speed: the last one stands.
        if (dt != 0) ff_ = step * (encPos - back) / dt * TicksPerSecond;
        lastPos_ = encPos;
    } else {
        ring2_.Filter(t2);
        if (stillCount_ <= StillSamples) {
            ++stillCount_;
            const double bound = std::fabs(step) / (stillCount_ * CycleSeconds);
            ff_ = std::clamp(ff_, -bound, bound);
        } else {
            ff_ = 0.0;
        }
    }
    lastT2_ = t2;
}

double HandwheelTracker::Target(double minCount, double maxCount)
{
    double dist = static_cast<double>(intDist_) / length_;
    if (dist > maxCount) {
        intDist_ = static_cast<std::int32_t>(std::trunc(std::floor(maxCount) * length_));
        dist = static_cast<double>(intDist_) / length_;
        ff_ = 0.0;
    }
    if (dist < minCount) {
        intDist_ = static_cast<std::int32_t>(std::trunc(std::ceil(minCount) * length_));
        dist = static_cast<double>(intDist_) / length_;
        ff_ = 0.0;
    }
    return dist;
}

AxisVector ShapeWheelVelocity(AxisVector velCmd, const AxisVector& vel, const AxisVector& actPos,
                              const WheelLimits& limits)
{
    // Soft-limit braking.
    double v = 1.0;
    for (int k = 0; k < NumAxes; ++k) {
        if (!InMask(limits.mask, k) || velCmd[k] == 0.0) continue;
        const double limit = velCmd[k] > 0.0 ? limits.upper[k] : limits.lower[k];
        const double room = limit - actPos[k];
        if ((room > 0.0 && velCmd[k] > 0.0) || (room < 0.0 && velCmd[k] < 0.0)) {
            const double vmax = BrakeFactor * std::sqrt(2.0 * limits.acc * std::fabs(room));
            if (std::fabs(velCmd[k]) > vmax) v = std::min(v, vmax / std::fabs(velCmd[k]));
        } else {
            LogMessage(LogWheelDetail, "static V Limit Overshot axis=%d", k);
        }
    }
    if (v < 1.0) {
        velCmd *= v;
        LogMessage(LogWheelDetail, "static V Limit Braking");
    }

    // Acceleration.
    const AxisVector dv = velCmd - vel;
    v = 1.0;
    for (int k = 0; k < NumAxes; ++k)
        if (InMask(limits.mask, k) && std::fabs(dv[k]) > limits.accStep[k]) v = std::min(v, limits.accStep[k] / std::fabs(dv[k]));
    AxisVector next = vel + dv * v;

    // Speed.
    v = 1.0;
    for (int k = 0; k < NumAxes; ++k) {
        if (!InMask(limits.mask, k)) {
            next[k] = 0.0;
        } else if (std::fabs(next[k]) > limits.speed) {
            v = std::min(v, limits.speed / std::fabs(next[k]));
        }
    }
    return next * v;
}
