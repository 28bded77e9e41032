#pragma once

// A model of the motion module executing what a RecordingSink recorded, for the checks of
// the planner against the programmed path as the machine really moves:
//
//   - the ramp: the module runs through its entries (straight from one to the next) at
//     the velocity in force for each entry times the feed override in force (at most
//     100 %), changing its speed at no more than the acceleration sent; it reaches a
//     lower velocity where that velocity takes effect (braking before it from its buffer)
//     and stands where a velocity of 0 follows an entry, at the start and at the end;
//   - the override: it acts at once on what the module holds, and the module runs behind
//     the stream by what it holds (the stream keeps its buffer at BufferedEntries): an
//     entry runs at the override sent by the time the stream had sent BufferedEntries
//     more, or had last waited for the machine to stand before that (it then held none);
//   - the filter: the positions the ramp gives every 1.25 ms are averaged over the filter
//     time sent, as the module holds it (whole 1.25 ms units, at least eight); a new
//     filter time starts at a standstill, from the position there.
//
// What comes out is the machine's position every 5 ms (one interpolation cycle), from the
// start until the filter has settled on the last entry; the accelerations of the axes are
// taken from consecutive 5 ms positions.

#include "RecordingSink.h"

#include "core/Coordinates.h"
#include "core/MachineConfig.h"
#include "driver/src/LinkEncodings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

class ModuleModel {
public:
    static constexpr double Step = LinkTimeUnitSeconds; // of the ramp and the filter
    static constexpr int StepsPerCycle = 4;              // 5 ms
    static constexpr double Cycle = Step * StepsPerCycle;
    // The entries the stream keeps in the module's buffer: its capacity of 512 less the
    // 112 the stream leaves free.
    static constexpr size_t BufferedEntries = 400;

    // Runs the stream the sink recorded, the machine standing at `start` before it.
    ModuleModel(const RecordingSink& sink, const AxisVector& start)
    {
        BuildSegments(sink, start);
        LimitSpeeds();
        Run(start);
    }

    // The filtered position every 5 ms, as points for PlannerLaws::CheckExecutedPath.
    const std::vector<RecordingSink::Point>& Cycles() const { return cycles_; }

    // The time from the start until the filter has settled on the last entry.
    double Seconds() const { return static_cast<double>(cycles_.size()) * Cycle; }

    // The highest path speed between two 5 ms positions.
    double FastestSpeed() const
    {
        double fastest = 0.0;
        for (size_t j = 1; j < cycles_.size(); ++j)
            fastest = std::max(fastest, (cycles_[j].position - cycles_[j - 1].position).Length() / Cycle);
        return fastest;
    }

    // The largest acceleration of each axis over its WorkAcceler (from consecutive 5 ms
    // positions), with where it happened.
    struct Peak {
        double ratio = 0.0;
        double acceleration = 0.0;
        size_t cycle = 0;
    };
    std::vector<Peak> AxisPeaks() const
    {
        std::vector<Peak> peaks(NumAxes);
        for (size_t j = 1; j + 1 < cycles_.size(); ++j) {
            const AxisVector& a = cycles_[j - 1].position;
            const AxisVector& b = cycles_[j].position;
            const AxisVector& c = cycles_[j + 1].position;
            for (int axis = 0; axis < NumAxes; ++axis) {
                const double limit = TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler;
                const double acceleration = (c[axis] - 2.0 * b[axis] + a[axis]) / (Cycle * Cycle);
                const double ratio = limit > 0.0 ? std::fabs(acceleration) / limit : 0.0;
                Peak& peak = peaks[static_cast<size_t>(axis)];
                if (ratio > peak.ratio) peak = {ratio, acceleration, j};
            }
        }
        return peaks;
    }

private:
    // One stretch between two entries.
    struct Segment {
        AxisVector from;
        AxisVector to;
        double length = 0.0;
        double cap = 0.0;        // velocity in force times the override
        double acceleration = 0.0;
        int filterSteps = 8;
    };

    void BuildSegments(const RecordingSink& sink, const AxisVector& start)
    {
        const auto& points = sink.points;
        AxisVector at = start;
        size_t wait = 0; // the first wait after the entry
        for (size_t k = 0; k < points.size(); ++k) {
            const RecordingSink::Point& p = points[k];
            const RecordingSink::Segment& s = sink.segments[p.segment];
            while (wait < sink.waitPoints.size() && sink.waitPoints[wait] <= k) ++wait;
            size_t sent = std::min(k + BufferedEntries, points.size() - 1);
            if (wait < sink.waitPoints.size()) sent = std::min(sent, sink.waitPoints[wait] - 1);
            Segment segment;
            segment.from = at;
            segment.to = p.position;
            segment.length = (p.position - at).Length();
            segment.cap = p.velocity * std::min(1.0, points[sent].feedOverride / 100.0);
            segment.acceleration = s.acceleration;
            segment.filterSteps = EncodeFilterWord(s.filterTime);
            segments_.push_back(segment);
            at = p.position;
        }
        // Entries sent while the velocity was 0 run at the next velocity that comes.
        for (size_t k = segments_.size(); k-- > 0;)
            if (!(segments_[k].cap > 0.0) && k + 1 < segments_.size()) segments_[k].cap = segments_[k + 1].cap;
        // The speed at each entry: it stands at the start, the end and where a velocity
        // of 0 follows; elsewhere it is within both stretches' velocities.
        exitSpeed_.assign(segments_.size(), 0.0);
        standstill_.assign(segments_.size(), false);
        for (size_t k = 0; k + 1 < segments_.size(); ++k)
            exitSpeed_[k] = std::min(segments_[k].cap, segments_[k + 1].cap);
        if (!segments_.empty()) standstill_.back() = true;
        for (size_t stop : sink.stopPoints)
            if (stop > 0 && stop <= segments_.size()) standstill_[stop - 1] = true;
        for (size_t k = 0; k + 1 < segments_.size(); ++k)
            if (segments_[k].acceleration != segments_[k + 1].acceleration ||
                segments_[k].filterSteps != segments_[k + 1].filterSteps)
                standstill_[k] = true;
        for (size_t k = 0; k < segments_.size(); ++k)
            if (standstill_[k]) exitSpeed_[k] = 0.0;
    }

    // The fastest speeds at the entries that the acceleration allows, forward and back.
    void LimitSpeeds()
    {
        double previous = 0.0;
        for (size_t k = 0; k < segments_.size(); ++k) {
            const Segment& s = segments_[k];
            exitSpeed_[k] = std::min(exitSpeed_[k], std::sqrt(previous * previous + 2.0 * s.acceleration * s.length));
            previous = exitSpeed_[k];
        }
        for (size_t k = segments_.size(); k-- > 1;) {
            const Segment& s = segments_[k];
            const double exit = exitSpeed_[k];
            exitSpeed_[k - 1] = std::min(exitSpeed_[k - 1], std::sqrt(exit * exit + 2.0 * s.acceleration * s.length));
        }
    }

    // The ramp sampled every Step, through the filter.
    void Run(const AxisVector& start)
    {
        std::deque<AxisVector> window;
        AxisVector sum;
        int filterSteps = segments_.empty() ? 8 : segments_.front().filterSteps;
        long step = 0;
        AxisVector last = start; // where the last stretch ends
        const auto push = [&](const AxisVector& raw) {
            sum = sum + raw - window.front();
            window.pop_front();
            window.push_back(raw);
            if (step++ % StepsPerCycle == 0) {
                RecordingSink::Point point;
                point.position = sum * (1.0 / filterSteps);
                cycles_.push_back(point);
            }
        };
        const auto emit = [&](const AxisVector& raw, int steps) {
            if (window.empty()) {
                window.assign(static_cast<size_t>(filterSteps), raw);
                sum = raw * static_cast<double>(filterSteps);
            }
            if (steps != filterSteps) {
                // The machine stands (the planner waits for it before a new filter time)
                // at the end of the last stretch, which the ramp's last sample may fall
                // short of: the old filter settles there, and the new one starts settled.
                for (int i = 0; i < filterSteps; ++i) push(last);
                filterSteps = steps;
                window.assign(static_cast<size_t>(filterSteps), last);
                sum = last * static_cast<double>(filterSteps);
            }
            push(raw);
        };
        double carry = 0.0; // time into the current stretch at the next sample
        double entry = 0.0;
        for (size_t k = 0; k < segments_.size(); ++k) {
            const Segment& s = segments_[k];
            const double exit = exitSpeed_[k];
            if (!(s.length > 0.0)) {
                entry = exit;
                continue;
            }
            const double a = s.acceleration;
            const double top = std::min(s.cap, std::sqrt((entry * entry + exit * exit) / 2.0 + a * s.length));
            const double s1 = std::max(0.0, (top * top - entry * entry) / (2.0 * a));
            const double s3 = std::max(0.0, (top * top - exit * exit) / (2.0 * a));
            const double s2 = std::max(0.0, s.length - s1 - s3);
            const double t1 = (top - entry) / a;
            const double t2 = top > 0.0 ? s2 / top : 0.0;
            const double t3 = (top - exit) / a;
            const double duration = t1 + t2 + t3;
            const AxisVector d = (s.to - s.from) * (1.0 / s.length);
            double t = carry;
            for (; t < duration; t += Step) {
                double at = 0.0;
                if (t < t1) {
                    at = entry * t + a * t * t / 2.0;
                } else if (t < t1 + t2) {
                    at = s1 + top * (t - t1);
                } else {
                    const double u = t - t1 - t2;
                    at = s1 + s2 + top * u - a * u * u / 2.0;
                }
                emit(s.from + d * std::min(at, s.length), s.filterSteps);
            }
            carry = t - duration;
            entry = exit;
            last = s.to;
        }
        // Standing at the end until the filter has settled there.
        for (int i = 0; i <= filterSteps + StepsPerCycle; ++i) emit(last, filterSteps);
    }

    std::vector<Segment> segments_;
    std::vector<double> exitSpeed_;
    std::vector<bool> standstill_;
    std::vector<RecordingSink::Point> cycles_;
};
