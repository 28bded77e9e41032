#pragma once

// The arithmetic of the real machine's handwheel jog, one 10 ms cycle at a time, kept
// apart from the machine so that it can be checked sample by sample.
//
// HandwheelTracker turns the wheel's raw words (encoder count, time of its last change,
// time stamp of the sample; times in 100 ns ticks) into a target distance in counts and a
// feed-forward speed: every new count is spread evenly over the filter length (a moving
// average of the increments), the feed-forward is the wheel's speed over the same window,
// and the target is held at whole counts inside the soft-limit range.
//
// WheelVelocityRequest is what the position loop asks for: the distance to the target and
// the wheel's speed. ShapeWheelVelocity turns it into the velocity sent: it brakes towards
// the soft limits, limits the change per cycle and the speed. The module runs each
// velocity until the next one comes, but no longer than its hold time (the link's
// HandwheelHoldCycles), after which it ramps down by itself: no axis is sent faster than
// it can stop before its limit when that velocity stands for the whole hold, however late
// the loop's next cycle comes, and none moves further out at or beyond it.
//
// Used by RealMachine's handwheel loop on its worker thread only.

#include "core/Coordinates.h"
#include "motion/VectorFilter.h"

#include <cstdint>

class HandwheelTracker {
public:
    // Wheel ticks per second (100 ns).
    static constexpr double TicksPerSecond = 10000000.0;
    // Still samples on which the feed-forward is still allowed (decaying).
    static constexpr int StillSamples = 4;
    static constexpr double CycleSeconds = 0.01;

    // The filters sized to `length` (>= 1) and settled on the current words; the target
    // at the start (0 counts), no feed-forward.
    void Start(int length, std::int32_t encPos, std::int32_t t1, std::int32_t t2);
    // One cycle's words. A sample is new when its time stamp changed or `everyCycle` (a
    // USB pendant); otherwise nothing changes. `step` is the program distance of a count.
    void Sample(std::int32_t encPos, std::int32_t t1, std::int32_t t2, bool everyCycle, double step);
    // The target in counts from the start, held within minCount..maxCount at whole
    // counts (the feed-forward is dropped there).
    double Target(double minCount, double maxCount);

    int Length() const { return length_; }
    std::int32_t IntDist() const { return intDist_; }
    double FeedForward() const { return ff_; }

private:
    RingBuffer ring1_{1, false};  // encoder counts, `length` samples back
    RingBuffer ring2_{1, false};  // the time values, as far back
    MovingAvg avg_{1, true};      // the count increments, spread
    int length_ = 1;
    std::int32_t lastPos_ = 0;
    std::int32_t lastT2_ = 0;
    std::int32_t intDist_ = 0;
    double ff_ = 0.0;
    int stillCount_ = 0;
};

// Limits of one handwheel cycle: the axes that may move, the soft limits of the executing
// view, the path deceleration (units/s^2) with which the module ramps a velocity down and
// the jog speed (units/s), the largest velocity change per cycle by axis, and how long a
// velocity sent may stand (the module's hold and the age of the position read back).
struct WheelLimits {
    std::uint32_t mask = 0;
    AxisVector lower;
    AxisVector upper;
    double acc = 0.0;
    double speed = 0.0;
    AxisVector accStep;
    // Seconds the position read back may be older than the cycle that reads it.
    static constexpr double PositionAge = 0.02;
    double horizon = PositionAge;
};

// The velocity the position loop asks for: the distance to the target (machine space)
// times the loop's gain, and the wheel's speed `ff` (units/s) fed forward along the
// machine-space displacement of one count, `dir`.
AxisVector WheelVelocityRequest(const AxisVector& diffPos, const AxisVector& dir, double ff);

// The velocity of the next cycle from the last one (`vel`), the loop's request `velCmd`
// and the actual position: the request is scaled down so that each moving axis can still
// stop before its soft limit (0.7 x sqrt(2 a d), and within the horizon), and to zero when
// an axis at or beyond its limit would move further out; the change from `vel` is limited
// per axis to accStep (the whole vector scaled alike), and the axes of the mask to
// `speed`; axes outside the mask stand. Braking before a limit wins over the limited
// change.
AxisVector ShapeWheelVelocity(AxisVector velCmd, const AxisVector& vel, const AxisVector& actPos,
                              const WheelLimits& limits);
