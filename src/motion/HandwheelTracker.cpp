#include "motion/HandwheelTracker.h"

#include "core/Logging.h"

#include <algorithm>
#include <cmath>

namespace {

// The braking distance's safety factor.
constexpr double BrakeFactor = 0.7;
// Units/s below which an axis counts as standing.
constexpr double NegligibleSpeed = 1e-9;
// The position loop: gain on the distance, share of the wheel speed fed forward.
constexpr double PositionGain = 6.0;
constexpr double FeedForwardShare = 0.7;

bool InMask(std::uint32_t mask, int axis)
{
    return (mask >> axis) & 1u;
}

// The highest speed at which an axis `room` units before its soft limit can still stop
// before it, braking at `acc`, when the velocity it is sent stands for `horizon` seconds
// before the next one takes effect: v x horizon + v^2 / (2 acc) <= room, and no more than
// the braking curve 0.7 x sqrt(2 acc room).
double BrakingSpeed(double room, double acc, double horizon)
{
    if (!(acc > 0.0) || !(room > 0.0)) return 0.0;
    const double curve = BrakeFactor * std::sqrt(2.0 * acc * room);
    const double h = std::max(0.0, horizon);
    const double covered = acc * (std::sqrt(h * h + 2.0 * room / acc) - h);
    return std::min(curve, covered);
}

// The factor (0..1) that scales `v` so that every axis of the mask moving towards its soft
// limit moves no faster than it can stop before it; 0 when an axis at or beyond its limit
// would move further out. Each axis brakes with its share of the path acceleration.
double SoftLimitScale(const AxisVector& v, const AxisVector& actPos, const WheelLimits& limits, bool log)
{
    double length = 0.0;
    for (int k = 0; k < NumAxes; ++k)
        if (InMask(limits.mask, k)) length += v[k] * v[k];
    length = std::sqrt(length);
    double scale = 1.0;
    for (int k = 0; k < NumAxes; ++k) {
        if (!InMask(limits.mask, k) || v[k] == 0.0) continue;
        const double limit = v[k] > 0.0 ? limits.upper[k] : limits.lower[k];
        const double room = v[k] > 0.0 ? limit - actPos[k] : actPos[k] - limit;
        const double speed = std::fabs(v[k]);
        if (!(room > 0.0)) {
            // A rounding remainder of the transformation is no movement (Z standing at its
            // upper limit while a rotated X is jogged).
            if (speed < NegligibleSpeed) continue;
            if (log) LogMessage(LogPositionInfo, "static V Limit Overshot axis=%d", k);
            return 0.0;
        }
        const double vmax = BrakingSpeed(room, limits.acc * speed / length, limits.horizon);
        if (speed > vmax) scale = std::min(scale, vmax / speed);
    }
    return scale;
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

AxisVector WheelVelocityRequest(const AxisVector& diffPos, const AxisVector& dir, double ff)
{
    return diffPos * PositionGain + dir * (FeedForwardShare * ff);
}

AxisVector ShapeWheelVelocity(AxisVector velCmd, const AxisVector& vel, const AxisVector& actPos,
                              const WheelLimits& limits)
{
    // Soft-limit braking.
    const double brake = SoftLimitScale(velCmd, actPos, limits, true);
    if (brake < 1.0) {
        velCmd *= brake;
        LogMessage(LogPositionInfo, "static V Limit Braking");
    }

    // Acceleration.
    const AxisVector dv = velCmd - vel;
    double v = 1.0;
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
    next *= v;

    // The limited change may have kept more speed towards a limit than the braking allows:
    // the braking wins (the module ramps down at its own acceleration).
    return next * SoftLimitScale(next, actPos, limits, false);
}
