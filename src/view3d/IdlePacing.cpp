#include "view3d/IdlePacing.h"

#include <algorithm>

namespace {

// A frame slower than this holds the next one back four frame times, others two.
constexpr std::int64_t SlowFrameMs = 500;
constexpr std::int64_t SlowFrameWait = 4;
constexpr std::int64_t FastFrameWait = 2;
// The step is the time since the last idle step in tenths of a second, within these.
constexpr float StepPerMs = 1.0f / 100.0f;
constexpr float StepMin = 0.01f;
constexpr float StepMax = 1.0f;
// Degrees per step of the turning tool, and the logo's swing limit.
constexpr float SpindleDegreesPerStep = 15.0f;
constexpr float SwingLimit = 30.0f;

} // namespace

bool IdlePacing::Step(std::int64_t now)
{
    const std::int64_t r = lastRenderTime_;
    const std::int64_t wait = r > SlowFrameMs ? SlowFrameWait * r : FastFrameWait * r;
    if (now - lastRenderStart_ < wait) return false;
    lastRenderStart_ = now;

    step_ = std::clamp(static_cast<float>(now - lastIdleTime_) * StepPerMs, StepMin, StepMax);
    lastIdleTime_ = now;

    if (spindleState_ == SpindleClockwise)
        spindleAngle_ = static_cast<int>(static_cast<float>(spindleAngle_) - SpindleDegreesPerStep * step_);
    else if (spindleState_ == SpindleCounterClockwise)
        spindleAngle_ = static_cast<int>(static_cast<float>(spindleAngle_) + SpindleDegreesPerStep * step_);

    if (swingUp_) {
        swingX_ += step_;
        swingY_ += step_;
        if (swingX_ > SwingLimit) swingUp_ = false;
    } else {
        swingX_ -= step_;
        swingY_ -= step_;
        if (swingX_ < -SwingLimit) swingUp_ = true;
    }
    return true;
}
