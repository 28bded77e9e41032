#pragma once

// A machine for the planner tests that executes every point at once and records what the
// planner hands it: each point with its motor steps and the velocity in force, every
// segment as move generation starts it, the module settings, the trace entries and the
// waits. It keeps the absolute steps the way the module does, from the low 16 bits of
// each point widened against the previous one, so a test sees whether the stream adds up.
//
// Motor m drives axis m (the tests build the axis assignment that way). Trace entries are
// applied to the executing view at once: the machine has reached every point sent.
// Driven by the planner's thread only.

#include "core/Coordinates.h"
#include "core/Error_t.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/StateChangeList.h"
#include "motion/LookaheadPlanner.h"
#include "motion/PlannerState.h"
#include "motion/PointSink.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class RecordingSink : public PointSink {
public:
    struct Point {
        AxisVector position;
        AxisIntVector steps;
        int mode = PositionNormal;
        double velocity = 0.0;       // the path velocity in force when it was sent
        size_t segment = 0;          // index into segments (the segment being generated)
        double feedOverride = 100.0; // the feed override in force (percent sent)
    };
    // A segment as move generation starts it (at CheckMachineStop).
    struct Segment {
        AxisVector from;
        AxisVector to;
        double vmax = 0.0;
        double length = 0.0;
        bool arc = false;
        double radius = 0.0;
        int plane = 2;
        double acceleration = 0.0; // in force
        double vmaxScale = 0.0;    // the velocity scale in force
        bool standalone = false;   // a point-to-point move
        double filterTime = 0.0;   // in force
        AxisVector dirStart;       // unit directions of travel at its ends
        AxisVector dirEnd;
        size_t firstPoint = 0;
        int stopsBefore = 0;       // velocity-0 commands sent before it
    };
    struct Acceleration {
        double a = 0.0;
        double vmax = 0.0;
        double filterTime = 0.0;
        double estop = 0.0;
    };

    // The planner whose state describes the segments and which carries out probing moves.
    void Attach(LookaheadPlanner& planner) { planner_ = &planner; }

    // ---- PointSink --------------------------------------------------------------------
    void NextPosition(const AxisVector& position, int mode) override
    {
        AxisIntVector steps;
        for (int axis = 0; axis < NumAxes; ++axis)
            steps[axis] = RoundToInt(planner_->State().countsPerUnit[static_cast<size_t>(axis)] * position[axis]);
        if (mode == PositionOptional && haveSteps_ && steps == lastSteps_) return;
        for (int axis = 0; axis < NumAxes; ++axis) {
            // The module widens the low 16 bits against its previous position.
            const auto low = static_cast<uint16_t>(steps[axis]);
            const auto delta = static_cast<int16_t>(static_cast<uint16_t>(low - moduleLow_[axis]));
            if (std::abs(static_cast<int64_t>(steps[axis]) - lastSteps_[axis]) > INT16_MAX) ++wideSteps;
            moduleSteps[axis] += delta;
            moduleLow_[axis] = low;
        }
        lastSteps_ = steps;
        haveSteps_ = true;
        points.push_back({position, steps, mode, velocity, segments.empty() ? 0 : segments.size() - 1, feedOverride});
        if (mode == PositionOptional) Event("S", position);
    }
    void Poll() override
    {
        ++polls;
        if (onPoll) onPoll();
    }
    void CheckMachineStop() override
    {
        if (stopError != 0) throw Error_t(stopError);
        const PlannerState& s = planner_->State();
        Segment segment;
        segment.from = s.pendStart;
        segment.to = s.nomPos;
        segment.vmax = s.pendVmax;
        segment.length = s.pendLen;
        segment.arc = s.pendIsArc;
        segment.radius = s.pendRadius;
        segment.plane = s.pendPlane;
        segment.acceleration = acceleration.a;
        segment.vmaxScale = acceleration.vmax;
        segment.standalone = s.inWaitLoop;
        segment.filterTime = acceleration.filterTime;
        segment.stopsBefore = stops;
        Directions(s, segment);
        segment.firstPoint = points.size();
        segments.push_back(segment);
        char text[64];
        std::snprintf(text, sizeof text, "%s v=%.4f l=%.4f", s.pendIsArc ? "ARC" : "LINE", s.pendVmax, s.pendLen);
        Event(text, s.nomPos);
    }
    bool SendAcceleration(double a, double vmax, double filterTime, double estop) override
    {
        acceleration = {a, vmax, filterTime, estop};
        accelerations.push_back(acceleration);
        Event("ACC a=" + Number(a) + " vmax=" + Number(vmax) + " T=" + Number(filterTime));
        return driverOk;
    }
    bool SendVelocity(double v) override
    {
        velocity = v;
        velocities.push_back(v);
        if (v == 0.0) {
            ++stops;
            stopPoints.push_back(points.size());
        }
        Event("VEL " + Number(v));
        return driverOk;
    }
    bool SendFeedOverride(double percent) override
    {
        feedOverride = percent;
        feedOverrides.push_back(percent);
        Event("FOVR " + Number(percent));
        return driverOk;
    }
    bool SendSpindleOverride(double percent) override
    {
        spindleOverrides.push_back(percent);
        Event("SOVR " + Number(percent));
        return driverOk;
    }
    bool SendParameterWord(int index, std::uint16_t word) override
    {
        parameterWords.push_back({index, word});
        return driverOk;
    }
    void WriteTrace(std::int32_t line, double speed, StateChange* change) override
    {
        std::string text = "TRACE " + std::to_string(line) + " " + Number(speed);
        if (change) {
            text += Describe(*change);
            Apply(change);
        }
        traceWrites.push_back(text);
        Event(text);
    }
    void WriteTrace(std::int32_t line, double speed, StateChangeList& changes) override
    {
        std::string text = "TRACE " + std::to_string(line) + " " + Number(speed);
        for (StateChange* c = changes.GetHead(); c; c = c->next) text += Describe(*c);
        MachineState* view = planner_->ExecutingView();
        if (view)
            changes.ExecuteAll(*view);
        else
            changes.Clear();
        traceWrites.push_back(text);
        Event(text);
    }
    std::uint32_t GetStateWord() override { return stateWord; }
    void WaitForStandstill(bool forceClear) override
    {
        ++waits;
        waitPoints.push_back(points.size());
        Event(forceClear ? "WAIT clear" : "WAIT");
    }
    AxisVector GetActualPosition() override
    {
        AxisVector actual;
        for (int axis = 0; axis < NumAxes; ++axis)
            actual[axis] = lastSteps_[axis] / planner_->State().countsPerUnit[static_cast<size_t>(axis)];
        return actual;
    }
    void HoldFeed() override
    {
        stateWord |= BackEnd::stateCatch;
        Event("HOLD");
    }
    Error_t BeginMotion(bool) override { return Error_t(beginMotionError); }
    void EndMotion() override { Event("END"); }
    void MoveToProbe(const AxisVector& target, double feed, Condition*) override
    {
        Event("PROBE", target);
        planner_->Moves().PointToPointMove(target, feed, 100.0);
    }
    void UpdatePwmNow(bool onTheFly) override { Event(onTheFly ? "PWM fly" : "PWM"); }

    // ---- What was recorded --------------------------------------------------------------
    // The points of one mode only.
    std::vector<Point> PointsOf(int mode) const
    {
        std::vector<Point> result;
        for (const Point& p : points)
            if (p.mode == mode) result.push_back(p);
        return result;
    }
    AxisIntVector LastSteps() const { return lastSteps_; }
    // The events as lines of a trace (numbers with four decimals).
    std::string Trace() const
    {
        std::string text;
        for (const std::string& line : events) text += line + '\n';
        return text;
    }

    std::vector<Point> points;
    std::vector<Segment> segments;
    std::vector<Acceleration> accelerations;
    std::vector<double> velocities;
    std::vector<double> feedOverrides;
    std::vector<double> spindleOverrides;
    std::vector<std::pair<int, std::uint16_t>> parameterWords;
    std::vector<std::string> traceWrites;
    std::vector<std::string> events;
    AxisIntVector moduleSteps; // as the module adds up the 16-bit words
    int wideSteps = 0;         // points more than 32767 steps from the previous one on an axis
    long polls = 0;
    int waits = 0;
    int stops = 0; // velocity-0 commands
    // For each velocity-0 command, the number of points sent before it (the machine
    // stands at the last of them).
    std::vector<size_t> stopPoints;
    // For each wait for standstill, the number of points sent before it.
    std::vector<size_t> waitPoints;
    double velocity = 0.0;
    double feedOverride = 100.0;
    Acceleration acceleration;

    // ---- What the test sets -------------------------------------------------------------
    std::function<void()> onPoll;
    std::int32_t stopError = 0;         // thrown by CheckMachineStop when not 0
    std::int32_t beginMotionError = 0;  // returned by BeginMotion
    std::uint32_t stateWord = 0;
    bool driverOk = true;
    // Events are recorded (the golden traces); a long run may switch them off.
    bool recordEvents = true;

private:
    static std::string Number(double value)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%.4f", value);
        return std::string(text) == "-0.0000" ? "0.0000" : text;
    }
    static std::string Describe(const StateChange& change)
    {
        return std::string(" ") + (change.word.code ? change.word.code : '?') + std::to_string(change.word.number);
    }
    // The directions at both ends: a line's own, an arc's tangents (an arc given in
    // program coordinates that differ from the machine's by an offset at most).
    static void Directions(const PlannerState& s, Segment& segment)
    {
        if (!s.pendIsArc) {
            const AxisVector d = segment.to - segment.from;
            const double length = d.Length();
            segment.dirStart = segment.dirEnd = length > 0.0 ? d * (1.0 / length) : AxisVector();
            return;
        }
        const int a = (s.pendPlane + 1) % 3;
        const int b = (s.pendPlane + 2) % 3;
        const int n = s.pendPlane;
        const double sweep = s.pendAngEnd - s.pendAngStart;
        const double arc = std::fabs(sweep) * DegToRad * s.pendRadius;
        const double rise = arc > 0.0 ? (segment.to[n] - segment.from[n]) / arc : 0.0;
        const auto tangent = [&](double angle) {
            AxisVector t;
            const double sign = sweep > 0.0 ? 1.0 : -1.0;
            t[a] = -sign * std::sin(angle * DegToRad);
            t[b] = sign * std::cos(angle * DegToRad);
            t[n] = rise;
            return t * (1.0 / t.Length());
        };
        segment.dirStart = tangent(s.pendAngStart);
        segment.dirEnd = tangent(s.pendAngEnd);
    }
    void Apply(StateChange* change)
    {
        if (MachineState* view = planner_->ExecutingView()) change->Execute(*view);
        change->Dispose();
    }
    void Event(const std::string& text)
    {
        if (recordEvents) events.push_back(text);
    }
    void Event(const std::string& text, const AxisVector& at)
    {
        if (!recordEvents) return;
        std::string line = text;
        for (int axis = 0; axis < 3; ++axis) line += " " + Number(at[axis]);
        if (at[5] != 0.0) line += " C" + Number(at[5]);
        events.push_back(line);
    }

    LookaheadPlanner* planner_ = nullptr;
    AxisIntVector lastSteps_;
    std::array<uint16_t, NumAxes> moduleLow_{};
    bool haveSteps_ = false;
};
