#pragma once

// The laws every run of the planner obeys, checked on what a RecordingSink recorded against
// the path the interpreter programmed (as nc-dryrun prints it):
//   - speed: consecutive points lie no further apart than the velocity in force covers in
//     one cycle; no segment is planned faster than the velocity scale sent with the
//     acceleration or than any of its axes' MaxVelocity allows;
//   - acceleration: the acceleration in force asks no axis for more than its WorkAcceler
//     along any segment, an arc's centripetal acceleration stays within the plane axes'
//     WorkAcceler, and a stand-alone move can stop within half its length;
//   - corner tolerance: every corner passed in motion is passed no faster than the path
//     tolerance allows (sqrt(TrajectTol x CvAcceler) x 163.92 / angle, the corner no sharper
//     than MaxBendAngle) or than the axes' speed jumps allow (MaxJumpVel, the corner no
//     sharper than MaxStopAngle); every point lies within the path tolerance of the
//     programmed path, the points pass every programmed end point within it, and wherever
//     the machine stops it stands exactly (in steps) on a programmed end point, the last
//     one at the end;
//   - the stream adds up: the module, widening the low 16 bits of each point, counts the
//     same steps as were sent.
// A violated law is reported with its numbers (the point, the limit, the value).

#include "RecordingSink.h"

#include "core/Coordinates.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// One move of the programmed path, in machine coordinates.
struct ReferenceMove {
    int line = 0;
    bool arc = false;
    bool clockwise = false;
    int plane = 2;
    AxisVector start;
    AxisVector end;
    Point3D centre;
};

struct ReferencePath {
    std::vector<ReferenceMove> moves;
    int errorCode = 0; // of the E line; 0 for a clean run
};

// The path of nc-dryrun's output, the first move from the machine origin.
inline ReferencePath ParseDryRun(const std::string& text)
{
    ReferencePath path;
    std::istringstream in(text);
    std::string line;
    AxisVector at;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        ReferenceMove move;
        move.start = at;
        if (kind == "L") {
            int rapid = 0;
            double feed = 0.0;
            words >> move.line >> rapid >> feed;
        } else if (kind == "A") {
            int clockwise = 0;
            double feed = 0.0;
            words >> move.line >> clockwise >> move.plane >> feed;
            move.arc = true;
            move.clockwise = clockwise != 0;
        } else if (kind == "E") {
            int errorLine = 0;
            words >> errorLine >> path.errorCode;
            continue;
        } else {
            continue;
        }
        for (int axis = 0; axis < NumAxes; ++axis) words >> move.end[axis];
        if (move.arc) words >> move.centre.x >> move.centre.y >> move.centre.z;
        at = move.end;
        path.moves.push_back(move);
    }
    return path;
}

inline double DistanceToSegment(const AxisVector& p, const AxisVector& a, const AxisVector& b)
{
    const AxisVector d = b - a;
    double full = 0.0;
    for (int i = 0; i < NumAxes; ++i) full += d[i] * d[i];
    if (!(full > 0.0)) return (p - a).Length();
    double t = 0.0;
    for (int i = 0; i < NumAxes; ++i) t += (p[i] - a[i]) * d[i];
    t = std::clamp(t / full, 0.0, 1.0);
    return (p - (a + d * t)).Length();
}

// Distance from a point to a move; on an arc the radius and the height follow the angle
// from the start's to the end's.
inline double DistanceToMove(const ReferenceMove& move, const AxisVector& p)
{
    if (!move.arc) return DistanceToSegment(p, move.start, move.end);
    constexpr double TwoPi = 6.283185307179586;
    const int a = (move.plane + 1) % 3;
    const int b = (move.plane + 2) % 3;
    const int n = move.plane;
    const double sa = move.start[a] - move.centre[a], sb = move.start[b] - move.centre[b];
    const double ea = move.end[a] - move.centre[a], eb = move.end[b] - move.centre[b];
    const double pa = p[a] - move.centre[a], pb = p[b] - move.centre[b];
    const double ts = std::atan2(sb, sa);
    const double te = std::atan2(eb, ea);
    const double tp = std::atan2(pb, pa);
    const auto wrap = [&](double x) {
        x = std::fmod(x, TwoPi);
        return x < 0.0 ? x + TwoPi : x;
    };
    double sweep = move.clockwise ? wrap(ts - te) : wrap(te - ts);
    if (sweep < 1e-12) sweep = TwoPi;
    const double t = move.clockwise ? wrap(ts - tp) : wrap(tp - ts);
    double best = std::min((p - move.start).Length(), (p - move.end).Length());
    // An arc of less than half a turn lies within its sagitta (and the change of its
    // radius) of its chord: the chord bounds the distance from above, also beside a short
    // steep helix, whose rise the angle of the point alone does not follow.
    if (sweep < 0.5 * TwoPi) {
        const double r0 = std::hypot(sa, sb);
        const double r1 = std::hypot(ea, eb);
        const double sagitta = std::max(r0, r1) * (1.0 - std::cos(0.5 * sweep)) + std::fabs(r1 - r0);
        best = std::min(best, DistanceToSegment(p, move.start, move.end) + sagitta);
    }
    if (t <= sweep) {
        const double f = t / sweep;
        const double radius = std::hypot(sa, sb) + (std::hypot(ea, eb) - std::hypot(sa, sb)) * f;
        const double height = move.start[n] + (move.end[n] - move.start[n]) * f;
        double rest = 0.0;
        for (int i = 3; i < NumAxes; ++i) rest += (p[i] - move.start[i]) * (p[i] - move.start[i]);
        best = std::min(best, std::sqrt(std::pow(std::hypot(pa, pb) - radius, 2) + std::pow(p[n] - height, 2) + rest));
    }
    return best;
}

class PlannerLaws {
public:
    PlannerLaws(const RecordingSink& sink, const ReferencePath& path, double pathTolerance)
        : sink_(sink), path_(path), tolerance_(pathTolerance)
    {
    }

    // Every law; the failures, at most a few per law.
    std::vector<std::string> Check()
    {
        CheckStream();
        CheckSpeed();
        CheckAcceleration();
        CheckCorners();
        CheckPath(sink_.points, sink_.LastSteps(), tolerance_);
        return failures_;
    }

    // The path law alone, for points the machine executed elsewhere (a module's counters,
    // a model of the module's motion): every point within the tolerance of the path, every
    // end point passed within `vertexTolerance` (the path tolerance when not given), stops
    // only on end points, and the run ending on the program's last end point (`lastSteps`).
    std::vector<std::string> CheckExecutedPath(const std::vector<RecordingSink::Point>& executed,
                                               const AxisIntVector& lastSteps, double vertexTolerance = 0.0)
    {
        CheckPath(executed, lastSteps, vertexTolerance > 0.0 ? vertexTolerance : tolerance_);
        return failures_;
    }

private:
    __attribute__((format(printf, 3, 4))) void Fail(const char* law, const char* format, ...)
    {
        if (++counts_[law] > 5) return;
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        failures_.push_back(std::string(law) + ": " + text);
    }

    // Steps of a position (4000 per unit, motor m on axis m).
    static AxisIntVector Steps(const AxisVector& p)
    {
        AxisIntVector steps;
        for (int axis = 0; axis < NumAxes; ++axis) steps[axis] = RoundToInt(4000.0 * p[axis]);
        return steps;
    }

    void CheckStream()
    {
        if (sink_.wideSteps != 0) Fail("stream", "%d points moved an axis by more than 32767 steps", sink_.wideSteps);
        if (!(sink_.moduleSteps == sink_.LastSteps()))
            Fail("stream", "the module counts X%d Y%d Z%d, the last point was X%d Y%d Z%d", sink_.moduleSteps[0],
                 sink_.moduleSteps[1], sink_.moduleSteps[2], sink_.LastSteps()[0], sink_.LastSteps()[1],
                 sink_.LastSteps()[2]);
    }

    void CheckSpeed()
    {
        // The points: no further apart than the velocity in force covers in a cycle.
        AxisVector last;
        const auto& points = sink_.points;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& p = points[i];
            const double v = p.velocity;
            const double step = (p.position - last).Length();
            if (step > v * CycleSeconds * (1.0 + 1e-9) + 1e-9)
                Fail("speed", "point %zu: %.6f from the last at %.4f units/s (%.6f per cycle)", i, step, v,
                     v * CycleSeconds);
            last = p.position;
        }
        // The segments: within the velocity scale and every axis's MaxVelocity.
        for (size_t k = 0; k < sink_.segments.size(); ++k) {
            const auto& s = sink_.segments[k];
            if (s.vmax > s.vmaxScale * (1.0 + 1e-9))
                Fail("speed", "segment %zu at %.4f units/s above the velocity scale %.4f", k, s.vmax, s.vmaxScale);
            const AxisVector d = s.to - s.from;
            const double rise = s.arc ? std::fabs(d[s.plane]) : 0.0;
            const double inPlane = s.length > rise ? std::sqrt(s.length * s.length - rise * rise) : 0.0;
            for (int axis = 0; axis < NumAxes; ++axis) {
                double share = 0.0;
                if (!s.arc)
                    share = d.Length() > 0.0 ? std::fabs(d[axis]) / d.Length() : 0.0;
                else if (axis == s.plane)
                    share = s.length > 0.0 ? rise / s.length : 0.0;
                else if (axis == (s.plane + 1) % 3 || axis == (s.plane + 2) % 3)
                    share = s.length > 0.0 ? inPlane / s.length : 0.0; // somewhere the axis takes it all
                const double limit = TheMachineConfig.Axes[static_cast<size_t>(axis)].MaxVelocity;
                if (s.vmax * share > limit * (1.0 + 1e-9))
                    Fail("speed", "segment %zu: axis %d at %.4f units/s, limit %.4f", k, axis, s.vmax * share, limit);
            }
        }
    }

    void CheckAcceleration()
    {
        for (size_t k = 0; k < sink_.segments.size(); ++k) {
            const auto& s = sink_.segments[k];
            const double a = s.acceleration;
            const AxisVector d = s.to - s.from;
            if (s.arc) {
                const int n = s.plane;
                const double rise = std::fabs(d[n]);
                const double inPlane = s.length > rise ? std::sqrt(s.length * s.length - rise * rise) : 0.0;
                const double v = s.length > 0.0 ? s.vmax * inPlane / s.length : 0.0;
                for (int axis : {(n + 1) % 3, (n + 2) % 3}) {
                    const double limit = TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler;
                    if (s.radius > 0.0 && v * v / s.radius > limit * (1.0 + 1e-9))
                        Fail("acceleration", "segment %zu: centripetal %.3f on axis %d above %.3f", k,
                             v * v / s.radius, axis, limit);
                    if (a > limit * (1.0 + 1e-9))
                        Fail("acceleration", "segment %zu: path acceleration %.3f above axis %d's %.3f", k, a, axis,
                             limit);
                }
            } else {
                const double length = d.Length();
                for (int axis = 0; axis < NumAxes && length > 0.0; ++axis) {
                    const double limit = TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler;
                    const double share = std::fabs(d[axis]) / length;
                    if (a * share > limit * (1.0 + 1e-9))
                        Fail("acceleration", "segment %zu: axis %d accelerates at %.3f, limit %.3f", k, axis,
                             a * share, limit);
                }
            }
            if (s.standalone && s.vmax * s.vmax > s.length * a * (1.0 + 1e-9))
                Fail("acceleration", "segment %zu: %.4f units/s cannot stop within half of %.4f at %.3f", k, s.vmax,
                     s.length, a);
        }
    }

    // The angle (degrees) between two directions in X, Y and Z; 0 when either has none.
    static double CornerAngle(const AxisVector& in, const AxisVector& out)
    {
        const double a = Hypot3(in[0], in[1], in[2]);
        const double b = Hypot3(out[0], out[1], out[2]);
        if (!(a > 0.0) || !(b > 0.0)) return 0.0;
        const double c = (in[0] * out[0] + in[1] * out[1] + in[2] * out[2]) / (a * b);
        return std::acos(std::clamp(c, -1.0, 1.0)) * RadToDeg;
    }

    void CheckCorners()
    {
        const auto& segments = sink_.segments;
        const double tolSpeed = std::sqrt(TheGeneralConfig.TrajectTol * TheGeneralConfig.CvAcceler) * 163.923048454;
        for (size_t k = 0; k + 1 < segments.size(); ++k) {
            const auto& s1 = segments[k];
            const auto& s2 = segments[k + 1];
            if (s1.standalone || s2.standalone || (s2.from - s1.to).Length() > 1e-6) continue;
            if (s2.stopsBefore > s1.stopsBefore) continue; // a standstill between them
            const double v = std::max(s1.vmax, s2.vmax);
            const double angle = CornerAngle(s1.dirEnd, s2.dirStart);
            const bool byTolerance = angle <= TheGeneralConfig.MaxBendAngle &&
                                     (angle < 1e-6 || v <= tolSpeed / angle * (1.0 + 1e-6));
            bool byJumps = angle <= TheGeneralConfig.MaxStopAngle;
            for (int axis = 0; axis < NumAxes && byJumps; ++axis) {
                const double jump = v * std::fabs(s2.dirStart[axis] - s1.dirEnd[axis]);
                byJumps = jump <= TheMachineConfig.Axes[static_cast<size_t>(axis)].MaxJumpVel * (1.0 + 1e-6) + 1e-9;
            }
            if (!byTolerance && !byJumps)
                Fail("corner", "segments %zu and %zu meet at %.3f degrees at X%.4f Y%.4f Z%.4f, passed at %.4f units/s "
                     "(tolerance speed %.4f)", k, k + 1, angle, s1.to[0], s1.to[1], s1.to[2], v,
                     angle > 0.0 ? tolSpeed / angle : 0.0);
        }
    }

    void CheckPath(const std::vector<RecordingSink::Point>& executed, const AxisIntVector& lastSteps,
                   double vertexTolerance)
    {
        const auto& moves = path_.moves;
        // The machine starts at the origin, where the first move starts.
        std::vector<RecordingSink::Point> points(1);
        points.insert(points.end(), executed.begin(), executed.end());
        if (moves.empty()) {
            if (points.size() > 1) Fail("path", "%zu points without a programmed move", points.size() - 1);
            return;
        }
        // Each point to the first move from the last one's on within the tolerance (a path
        // that runs over itself, or a corner rounded onto a later move, keeps its place in
        // the program), else to the nearest, looking a little back and well ahead; among
        // moves equally near the next one in the program's order.
        std::vector<size_t> owner(points.size(), 0);
        size_t cursor = 0;
        std::vector<double> distance;
        for (size_t i = 0; i < points.size(); ++i) {
            const size_t from = cursor > 0 ? cursor - 1 : 0;
            const size_t to = std::min(moves.size(), cursor + 200);
            distance.assign(to - from, 0.0);
            double best = 1e300;
            for (size_t k = from; k < to; ++k) {
                distance[k - from] = DistanceToMove(moves[k], points[i].position);
                best = std::min(best, distance[k - from]);
            }
            size_t chosen = to;
            for (size_t k = cursor; k < to && chosen == to; ++k)
                if (distance[k - from] <= tolerance_) chosen = k;
            for (size_t k = cursor; k < to + 1 && chosen == to; ++k) {
                const size_t candidate = k < to ? k : from; // the move behind comes last
                if (distance[candidate - from] <= best + 1e-9) chosen = candidate;
            }
            if (chosen == to) chosen = from;
            cursor = chosen;
            owner[i] = cursor;
            // A path that runs over itself: the point may lie on an earlier lap of it.
            for (size_t k = from > 200 ? from - 200 : 0; k < from && best > tolerance_; ++k)
                best = std::min(best, DistanceToMove(moves[k], points[i].position));
            if (best > tolerance_)
                Fail("path", "point %zu (X%.4f Y%.4f Z%.4f) is %.5f from the path near line %d", i,
                     points[i].position[0], points[i].position[1], points[i].position[2], best, moves[cursor].line);
        }
        // The points pass every programmed end point.
        for (size_t k = 0; k < moves.size(); ++k) {
            const AxisVector& vertex = moves[k].end;
            double best = 1e300;
            size_t lo = points.size();
            size_t hi = 0;
            for (size_t i = 0; i < points.size(); ++i)
                if (owner[i] + 1 >= k && owner[i] <= k + 1) {
                    lo = std::min(lo, i);
                    hi = std::max(hi, i);
                }
            if (lo > hi) { // no point nearby: search them all
                lo = 0;
                hi = points.empty() ? 0 : points.size() - 1;
            }
            lo = lo > 0 ? lo - 1 : 0;
            const auto nearest = [&](size_t first, size_t last) {
                for (size_t i = first; i <= last && i < points.size(); ++i) {
                    best = std::min(best, (points[i].position - vertex).Length());
                    if (i + 1 < points.size())
                        best = std::min(best, DistanceToSegment(vertex, points[i].position, points[i + 1].position));
                }
            };
            nearest(lo, hi);
            // On a path that runs over itself the points may have been counted to another
            // lap: any of them will do.
            if (best > vertexTolerance) nearest(0, points.size());
            if (!points.empty() && best > vertexTolerance)
                Fail("path", "end of line %d (X%.4f Y%.4f Z%.4f) is %.5f from the executed path", moves[k].line,
                     vertex[0], vertex[1], vertex[2], best);
        }
        // Standstill only on programmed end points, in their order, the last at the end.
        // The programmed path is read from a print with four decimals (0.4 steps): an end
        // the interpreter computed (an arc's end moved onto its circle) may round to the
        // step beside it.
        const auto onEnd = [](const AxisVector& end, const AxisIntVector& steps) {
            const AxisIntVector programmed = Steps(end);
            for (int axis = 0; axis < NumAxes; ++axis)
                if (std::abs(programmed[axis] - steps[axis]) > 1) return false;
            return true;
        };
        size_t next = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i].mode != PositionOptional) continue;
            size_t k = next;
            while (k < moves.size() && !onEnd(moves[k].end, points[i].steps)) ++k;
            if (k == moves.size())
                Fail("path", "stop %zu at X%d Y%d Z%d steps is no programmed end point", i, points[i].steps[0],
                     points[i].steps[1], points[i].steps[2]);
            else
                next = k;
        }
        const AxisIntVector last = Steps(moves.back().end);
        if (!(lastSteps == last))
            Fail("path", "the run ends at X%d Y%d Z%d steps, the program at X%d Y%d Z%d", lastSteps[0], lastSteps[1],
                 lastSteps[2], last[0], last[1], last[2]);
    }

    const RecordingSink& sink_;
    const ReferencePath& path_;
    const double tolerance_;
    std::vector<std::string> failures_;
    std::map<std::string, int> counts_;
};
