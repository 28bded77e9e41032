#pragma once

// The idle step of the 3D view without its drawing: whether the next frame is due, and
// the animations that advance with the time between idle steps (the turning tool of a
// running spindle and the swing of the logo). The view draws only from the application's
// idle handler, paced by the duration of its last frame: after a frame of r milliseconds
// the next is drawn no sooner than 2 r (r <= 500) or 4 r (r > 500) after the idle step
// that let the previous one be drawn.
//
// Time is handed in (milliseconds of a monotonic clock), so the pacing is tested without
// waiting. GUI thread only.

#include <cstdint>

class IdlePacing {
public:
    // Spindle states of the drawn tool.
    static constexpr int SpindleOff = 0;
    static constexpr int SpindleClockwise = 3;
    static constexpr int SpindleCounterClockwise = 4;

    // Both time marks start at `now`.
    explicit IdlePacing(std::int64_t now) : lastRenderStart_(now), lastIdleTime_(now) {}

    // One idle step at `now`: false while the last frame holds the next one back;
    // otherwise advances the animations by the time since the last step and returns
    // true (draw a frame).
    bool Step(std::int64_t now);

    // The duration of the last normal frame, milliseconds.
    void SetLastRenderTime(std::int64_t ms) { lastRenderTime_ = ms; }
    std::int64_t GetLastRenderTime() const { return lastRenderTime_; }
    std::int64_t GetLastRenderStart() const { return lastRenderStart_; }
    // The step of the last drawn idle step: the time since the step before it in tenths
    // of a second, within 0.01..1.
    float GetStep() const { return step_; }

    void SetSpindleState(int state) { spindleState_ = state; }
    int GetSpindleState() const { return spindleState_; }
    int GetSpindleAngle() const { return spindleAngle_; }
    float GetSwingX() const { return swingX_; }
    float GetSwingY() const { return swingY_; }
    bool IsSwingUp() const { return swingUp_; }

private:
    std::int64_t lastRenderTime_ = 0;
    std::int64_t lastRenderStart_;
    std::int64_t lastIdleTime_;
    float step_ = 0.0f;
    int spindleState_ = SpindleOff;
    int spindleAngle_ = 0; // degrees
    // The logo's swing, degrees.
    float swingX_ = 0.0f;
    float swingY_ = 0.0f;
    bool swingUp_ = false;
};
