#pragma once

// The remaining-time estimate of a long operation (the preview rebuild of a long program,
// the run-from pass): the time spent so far, scaled by the part of the work still to do.
// The progress dialog feeds it every position and shows a new estimate at most once per
// elapsed second. The clock is injected (whole seconds), so tests need not wait.
//
// One thread (the GUI thread that runs the operation).

#include <cstdint>
#include <functional>
#include <string>

class ProgressEstimate {
public:
    // Now, in whole seconds of a clock that does not jump.
    using Clock = std::function<int64_t()>;
    static int64_t SteadySeconds();

    // The start is now.
    explicit ProgressEstimate(Clock clock = SteadySeconds);

    // The total the positions count towards; 0 until set.
    void SetRange(int64_t range) { range_ = range; }
    int64_t GetRange() const { return range_; }

    // Takes the position reached. True when a new estimate is due: the clock's whole
    // second is later than at the last estimate (or the start) and the position is above
    // 0; `remainingMs` is then range * elapsed / position - elapsed in milliseconds,
    // truncated, never below 0. A position of 0 or below gives no estimate.
    bool Update(int64_t position, int64_t& remainingMs);

private:
    Clock clock_;
    int64_t startSecond_;
    int64_t lastShownSecond_ = 0; // seconds after the start
    int64_t range_ = 0;
};

// The time span in the pattern: %H the whole hours (two digits at least), %M the minutes
// within the hour, %S the seconds within the minute (two digits each), %% a percent sign;
// every other character as it stands. Negative spans count as 0.
std::string FormatTimeSpan(const std::string& pattern, int64_t milliseconds);
