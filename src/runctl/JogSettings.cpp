/*
 * Keeps the jog speed and step in use and converts between table positions, list rows and values.
 * SetTables packs the usable entries to the front, and the counts it stores bound the later table
 * lookups. Rows run opposite to positions, because the list shows the last table entry first. The
 * speed in use is separate from the selected position, since the + and - steps, SetSpeedRow,
 * SetFeed and RestoreSpeed change it alone.
 */
#include "runctl/JogSettings.h"

#include "core/NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Both tables are indexed by compass code: code 3 reads X -1 and Y +1.
constexpr int CompassX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int CompassY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr double SecondsPerMinute = 60.0;

// The non-zero entries of a table, in table order; returns their count.
int Compact(const std::array<double, JogSettings::TableSize>& table, std::array<double, JogSettings::TableSize>& out)
{
    out.fill(0.0);
    int count = 0;
    // Negative, infinite and NaN entries are dropped as well. The table 0, 500, 0, 1000, 0 becomes
    // 500, 1000 with a count of 2.
    for (double v : table)
        if (v > 0.0 && std::isfinite(v)) out[static_cast<std::size_t>(count++)] = v;
    return count;
}

} // namespace

void JogSettings::SetTables(const std::array<double, TableSize>& speedsPerMinute,
                            const std::array<double, TableSize>& steps, bool rapid)
{
    speedCount_ = Compact(speedsPerMinute, speeds_);
    stepCount_ = Compact(steps, steps_);
    rapid_ = rapid;
}

int JogSettings::SpeedRowOfPosition(int position) const
{
    // With three speeds and rapid, position 3 is row 0, position 2 is row 1 and position 0 is row
    // 3; without rapid, position 2 is row 0.
    if (rapid_ && position == speedCount_) return 0;
    if (position < 0 || position >= speedCount_) return -1;
    return speedCount_ - 1 - position + (rapid_ ? 1 : 0);
}

int JogSettings::SpeedPositionOfRow(int row) const
{
    if (row < 0 || row >= GetSpeedRowCount()) return -1;
    return speedCount_ - row - (rapid_ ? 0 : 1);
}

double JogSettings::SpeedOfRow(int row) const
{
    const int p = SpeedPositionOfRow(row);
    // The rapid row maps to position speedCount_, which lies behind the last speed and therefore
    // yields 0.
    return p >= 0 && p < speedCount_ ? speeds_[static_cast<std::size_t>(p)] : 0.0;
}

double JogSettings::StepOfRow(int row) const
{
    return row > 0 && row <= stepCount_ ? steps_[static_cast<std::size_t>(stepCount_ - row)] : 0.0;
}

int JogSettings::SelectSpeed(int position)
{
    const int last = rapid_ ? speedCount_ : speedCount_ - 1;
    if (last < 0) return -1;
    int p = position;
    if (p < 0) {
        p = speedPosition_ - 1;
        // Covers stepping below position 0, the initial position -1, and a position left over from
        // a longer table.
        if (p < 0 || p > last) p = last;
    }
    p = std::min(p, last);
    speedPosition_ = p;
    speed_ = rapid_ && p == speedCount_ ? 0.0 : speeds_[static_cast<std::size_t>(p)] / SecondsPerMinute;
    return SpeedRowOfPosition(p);
}

int JogSettings::SetSpeedRow(int n)
{
    if (n == 0) {
        if (!rapid_) return -1;
        speed_ = 0.0;
        return 0;
    }
    if (n < 1 || n > speedCount_) return -1;
    speed_ = speeds_[static_cast<std::size_t>(speedCount_ - n)] / SecondsPerMinute;
    // The rapid row shifts the speeds down by one, so the second speed is row 2 with rapid and row
    // 1 without.
    return rapid_ ? n : n - 1;
}

double JogSettings::SpeedValue(int position, double fallback) const
{
    if (rapid_ && position >= speedCount_) return 0.0;
    if (position < 0 || position >= speedCount_) return fallback;
    return speeds_[static_cast<std::size_t>(position)] / SecondsPerMinute;
}

int JogSettings::SelectStep(int position)
{
    int s = position < 0 ? stepPosition_ + 1 : position;
    if (s < 0 || s > stepCount_) s = 0;
    stepPosition_ = s;
    step_ = s > 0 ? steps_[static_cast<std::size_t>(stepCount_ - s)] : 0.0;
    customStep_ = false;
    return s;
}

bool JogSettings::IsCustomStepBeyondRange(std::string_view text)
{
    double value = 0.0;
    return ParseDouble(text, value) && (value < 0.0 || value > MaxCustomStep);
}

bool JogSettings::ApplyCustomStep(std::string_view text)
{
    double value = 0.0;
    if (text.empty() || !ParseDouble(text, value) || !std::isfinite(value) || IsCustomStepBeyondRange(text)) {
        // Selecting the current position again brings back its list step and clears the custom
        // mark.
        SelectStep(stepPosition_);
        return false;
    }
    if (value < MinCustomStep) {
        value = 0.0;
        stepPosition_ = 0;
    }
    step_ = value;
    customStep_ = true;
    return true;
}

void JogSettings::IncreaseSpeed()
{
    if (rapid_ && speed_ == 0.0) return;
    speed_ *= JogFactor;
    // Rapid lies above the cap: with a cap of 16, a step up from 15 gives 16.5 and switches to
    // rapid, or stays at 16 without a rapid row.
    if (speed_ >= cap_) speed_ = rapid_ ? 0.0 : cap_;
}

void JogSettings::DecreaseSpeed()
{
    if (rapid_ && speed_ == 0.0)
        speed_ = cap_;
    else
        speed_ = std::max(speed_ / JogFactor, MinJogSpeed);
}

bool JogSettings::RestoreSpeed(double speed)
{
    if (!std::isfinite(speed) || speed < 0.0 || (speed == 0.0 && !rapid_)) return false;
    // The upper bound is raised to MinJogSpeed because std::clamp needs ordered bounds, and the
    // cap is 0 until SetSpeedCap is called.
    speed_ = speed == 0.0 ? 0.0 : std::clamp(speed, MinJogSpeed, std::max(cap_, MinJogSpeed));
    return true;
}

bool JogSettings::SetFeed(double speed)
{
    if (!std::isfinite(speed)) return false;
    bool rapidDropped = false;
    if (rapid_ && speed >= cap_) {
        speed = 0.0;
    } else {
        if (rapid_) {
            rapid_ = false;
            rapidDropped = true;
        }
        speed = std::clamp(speed, MinJogSpeed, std::max(cap_, MinJogSpeed));
    }
    speed_ = speed;
    return rapidDropped;
}

// Each quarter turn takes off two compass codes, and the mask wraps negative results: X+ (0) with
// one turn gives -2 & 7 = 6, which is Y-.
int JogSettings::TurnCompassCode(int code, int orientXY) { return (code - 2 * orientXY) & 7; }
int JogSettings::CompassX(int code) { return ::CompassX[code & 7]; }
int JogSettings::CompassY(int code) { return ::CompassY[code & 7]; }
