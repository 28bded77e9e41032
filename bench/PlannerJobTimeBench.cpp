// Job time of the real machine's look-ahead planner on the shipped 3-axis mill (X/Y 50 mm/s
// and 400 mm/s², Z 25 mm/s and 250 mm/s², path tolerance 0.05 mm, continuous path): each
// job is planned into a recording machine, and its positions run through the model of the
// motion module (its ramps at the polyline's acceleration and its path filter,
// tests/motion/ModuleModel.h). Beside it, in the same run, an idealised bound: the same
// path at the limits the planner may use (the polyline's acceleration, the smallest of
// X, Y and Z; the feed times the override, the axes' speeds along the path and the
// velocity scale; arcs and blended corners at the corner acceleration within the
// tolerance), without a filter.
//
//   build/release/bench/PlannerJobTimeBench
//
// Prints per job and feed override (100 % and 150 %): the module's job time, the bound,
// their ratio, the largest path error against the tolerance, the largest axis speed and
// acceleration over their limits, the standstills the planner commanded, and what two
// fixed rules cost in the bound: the stops at corners beyond the bend angle (against
// blending them) and one acceleration per polyline, Z's (against X's and Y's). Exits 1 when a target is missed: the circles and
// the spiral within 1.05 of the bound, every job within the path tolerance and no axis
// above its limits (1 % for the sampled acceleration).
//
// The module's time runs until its filtered position has settled on the job's end
// (within the position tolerance): the filter's lag at the end is the module's own.

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "motion/PlannerStage.h"
#include "motion/PlannerState.h"

#include "BenchDataRoot.h"
#include "ModuleModel.h"
#include "PlannerInvariants.h"
#include "RecordingSink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// One programmed move of a job (XY plane), as the planner is handed it.
struct Move {
    AxisVector end;
    bool arc = false;
    Point3D centre;
    bool clockwise = false;
};

struct Job {
    std::string name;
    double feed = 0.0; // mm/s
    bool timed = true; // held to the bound
    std::vector<Move> moves;
};

AxisVector At(double x, double y)
{
    AxisVector v;
    v[AxisX] = x;
    v[AxisY] = y;
    return v;
}

// A circle of radius 10 through the origin as a polyline of 0.1 mm chords.
Job FineCircle(double feedPerMinute)
{
    Job job{"circle r10 0.1 mm F" + std::to_string(static_cast<int>(feedPerMinute)), feedPerMinute / 60.0, true, {}};
    const double r = 10.0;
    const int n = static_cast<int>(std::lround(2.0 * Pi * r / 0.1));
    for (int i = 1; i <= n; ++i) {
        const double a = Pi + 2.0 * Pi * i / n; // from the origin, the centre at (10, 0)
        job.moves.push_back({At(r + r * std::cos(a), r * std::sin(a)), false, {}, false});
    }
    return job;
}

// A spiral of 60 quarter arcs, the radius growing from 2 to 16.75 mm, each arc starting
// along the last one's end tangent turned by 0.004 degrees (the rounding of a CAM output).
Job ArcSpiral()
{
    Job job{"arc spiral F1200", 20.0, true, {}};
    double x = 0.0, y = 0.0;
    double heading = 0.0; // direction of travel, radians
    const double kink = 0.004 * Pi / 180.0;
    for (int i = 0; i < 60; ++i) {
        const double r = 2.0 + 0.25 * i;
        // Counter-clockwise: the centre lies left of the direction of travel.
        const double cx = x - r * std::sin(heading);
        const double cy = y + r * std::cos(heading);
        const double start = std::atan2(y - cy, x - cx);
        x = cx + r * std::cos(start + Pi / 2.0);
        y = cy + r * std::sin(start + Pi / 2.0);
        job.moves.push_back({At(x, y), true, Point3D(cx, cy, 0.0), false});
        heading += Pi / 2.0 + kink;
    }
    return job;
}

// A contour of short segments: a five-pointed star with rounded tips, each tip a polyline
// of 0.2 mm chords, the flanks 0.5 mm lines, the inner corners sharp (72 degrees).
Job ShortSegmentContour()
{
    Job job{"star contour F1500", 25.0, false, {}};
    const double outer = 30.0, inner = 12.0, tipRadius = 2.0;
    std::vector<AxisVector> corners;
    for (int k = 0; k < 10; ++k) {
        const double a = Pi / 2.0 + k * Pi / 5.0;
        const double r = k % 2 ? inner : outer;
        corners.push_back(At(r * std::cos(a), r * std::sin(a) - outer));
    }
    AxisVector at = At(0.0, 0.0); // the first tip
    const auto lineTo = [&](const AxisVector& to, double piece) {
        const AxisVector d = to - at;
        const int n = std::max(1, static_cast<int>(std::ceil(d.Length() / piece)));
        for (int i = 1; i <= n; ++i) job.moves.push_back({at + d * (static_cast<double>(i) / n), false, {}, false});
        at = to;
    };
    for (int k = 1; k <= 10; ++k) {
        const AxisVector& c = corners[static_cast<size_t>(k % 10)];
        if (k % 2) {
            lineTo(c, 0.5); // to an inner corner
            continue;
        }
        // A rounded tip: the flank stops short of it, a 0.2 mm polyline goes round it.
        const AxisVector centre = c * (1.0 - tipRadius / outer) + At(0.0, -outer) * (tipRadius / outer);
        const double dir = std::atan2(c[AxisY] - centre[AxisY], c[AxisX] - centre[AxisX]);
        const double from = dir - Pi / 2.0 + Pi / 5.0, to = dir + Pi / 2.0 - Pi / 5.0;
        lineTo(centre + At(tipRadius * std::cos(from), tipRadius * std::sin(from)), 0.5);
        const int n = static_cast<int>(std::ceil((to - from) * tipRadius / 0.2));
        for (int i = 1; i <= n; ++i) {
            const double a = from + (to - from) * i / n;
            job.moves.push_back({centre + At(tipRadius * std::cos(a), tipRadius * std::sin(a)), false, {}, false});
        }
        at = job.moves.back().end;
    }
    lineTo(At(0.0, 0.0), 0.5);
    return job;
}

void ConfigureMill()
{
    for (int axis = 0; axis < NumAxes; ++axis) {
        AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        const bool xy = axis < 2;
        a.Resolution = xy ? 320.0 : 400.0;
        a.MaxVelocity = xy ? 50.0 : 25.0;
        a.WorkAcceler = xy ? 400.0 : 250.0;
        a.StopAcceler = xy ? 800.0 : 500.0;
        a.MaxJumpVel = xy ? 1.0 : 0.5;
        a.MinPosition = -1e6;
        a.MaxPosition = 1e6;
    }
    TheMachineConfig.DrumAxis = -1;
    TheMachineConfig.CheckLimits();
    TheGeneralConfig.TrajectTol = 0.05;
    TheGeneralConfig.MaxBendAngle = 80.0;
    TheGeneralConfig.MaxStopAngle = 10.0;
    TheGeneralConfig.CvAcceler = 400.0;
    TheGeneralConfig.CenterTolerance = 0.02;
    RealState->SetSoftLimitsOn(false);
    RealState->SetFlag(ContinuousPathMode, true);
    ActiveMachineState = RealState;
}

// ---- The idealised bound ------------------------------------------------------------

// The path as short straight pieces, each with the speed the limits allow on it and at
// its end.
struct Piece {
    double length = 0.0;
    double cap = 0.0;  // on the piece
    double exit = 0.0; // at its end
};

double AlongAxes(const AxisVector& d, double v)
{
    LimitFeedToAxes(d, v);
    return v;
}

// The speed at which a corner of `turn` radians between pieces of lengths l1 and l2 is
// blended within the tolerance at the corner acceleration: a blend arc that deviates by
// no more than the tolerance and fits within half of each piece.
double BlendSpeed(double turn, double l1, double l2)
{
    if (turn < 1e-12) return NoLimit;
    const double half = turn / 2.0;
    const double byTolerance = TheGeneralConfig.TrajectTol * std::cos(half) / (1.0 - std::cos(half));
    const double bySpace = 0.5 * std::min(l1, l2) / std::tan(half);
    return std::sqrt(TheGeneralConfig.CvAcceler * std::min(byTolerance, bySpace));
}

// `stops`: a corner beyond the bend angle is a standstill (as the planner keeps it); else
// it is blended like the others.
std::vector<Piece> BoundPieces(const Job& job, double speed, bool stops = true)
{
    std::vector<Piece> pieces;
    std::vector<AxisVector> directions;
    AxisVector at;
    const double scale = TheMachineConfig.MaxAxisVelocity;
    const double arcAccel = std::min(TheMachineConfig.Axes[0].WorkAcceler.Get(), TheMachineConfig.Axes[1].WorkAcceler.Get());
    for (const Move& m : job.moves) {
        if (!m.arc) {
            const AxisVector d = m.end - at;
            pieces.push_back({d.Length(), AlongAxes(d, std::min(speed, scale)), 0.0});
            directions.push_back(d * (1.0 / d.Length()));
        } else {
            // An arc in pieces of about a degree, each at the centripetal limit.
            const double r = std::hypot(at[AxisX] - m.centre.x, at[AxisY] - m.centre.y);
            const double a0 = std::atan2(at[AxisY] - m.centre.y, at[AxisX] - m.centre.x);
            double a1 = std::atan2(m.end[AxisY] - m.centre.y, m.end[AxisX] - m.centre.x);
            while (a1 <= a0) a1 += 2.0 * Pi;
            const int n = static_cast<int>(std::ceil((a1 - a0) * 180.0 / Pi));
            AxisVector p = at;
            for (int i = 1; i <= n; ++i) {
                const double a = a0 + (a1 - a0) * i / n;
                const AxisVector q = At(m.centre.x + r * std::cos(a), m.centre.y + r * std::sin(a));
                const AxisVector d = q - p;
                const double cap = std::min(AlongAxes(d, std::min(speed, scale)), std::sqrt(arcAccel * r));
                pieces.push_back({d.Length(), cap, 0.0});
                directions.push_back(d * (1.0 / d.Length()));
                p = q;
            }
        }
        at = m.end;
    }
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        const AxisVector& u = directions[k];
        const AxisVector& w = directions[k + 1];
        const double c = std::clamp(u[0] * w[0] + u[1] * w[1] + u[2] * w[2], -1.0, 1.0);
        const double turn = std::acos(c);
        double exit = std::min({pieces[k].cap, pieces[k + 1].cap, BlendSpeed(turn, pieces[k].length, pieces[k + 1].length)});
        // A corner beyond the bend angle is a stop.
        if (stops && turn * 180.0 / Pi > TheGeneralConfig.MaxBendAngle) exit = 0.0;
        pieces[k].exit = exit;
    }
    return pieces;
}

// The time along the pieces at the acceleration, starting and ending at standstill.
double BoundSeconds(std::vector<Piece> pieces, double a)
{
    double previous = 0.0;
    for (Piece& p : pieces) {
        p.exit = std::min(p.exit, std::sqrt(previous * previous + 2.0 * a * p.length));
        previous = p.exit;
    }
    if (!pieces.empty()) pieces.back().exit = 0.0;
    for (size_t k = pieces.size(); k-- > 1;)
        pieces[k - 1].exit =
            std::min(pieces[k - 1].exit, std::sqrt(pieces[k].exit * pieces[k].exit + 2.0 * a * pieces[k].length));
    double seconds = 0.0;
    double entry = 0.0;
    for (const Piece& p : pieces) {
        const double exit = p.exit;
        const double top = std::min(p.cap, std::sqrt((entry * entry + exit * exit) / 2.0 + a * p.length));
        const double s1 = (top * top - entry * entry) / (2.0 * a);
        const double s3 = (top * top - exit * exit) / (2.0 * a);
        seconds += (top - entry) / a + (top - exit) / a + std::max(0.0, p.length - s1 - s3) / top;
        entry = exit;
    }
    return seconds;
}

// ---- The planner through the module's model ------------------------------------------

struct Result {
    double seconds = 0.0;
    double pathError = 0.0;
    double speedRatio = 0.0; // largest axis speed over its MaxVelocity
    double accelRatio = 0.0; // largest axis acceleration over its WorkAcceler
    int stops = 0;           // standstills commanded in the job
};

Result RunPlanner(const Job& job, double override)
{
    Result result;
    RecordingSink sink;
    sink.recordEvents = false;
    PlannerStage stage(sink);
    stage.SetMachineState(RealState);
    sink.Attach(stage.Planner());
    stage.Planner().Velocity().InitMachineValues();
    stage.Planner().State().feedOvr = override;
    stage.StartProgram("job");
    for (const Move& m : job.moves) {
        if (m.arc)
            stage.AddArc(m.end, m.centre, job.feed, 2, m.clockwise);
        else
            stage.AddLine(m.end, job.feed, false, nullptr, false);
    }
    stage.EndProgram();

    result.stops = sink.stops;
    const ModuleModel module(sink, AxisVector());
    const auto& cycles = module.Cycles();
    // Settled on the end: from the last cycle that is further away than the tolerance.
    const AxisVector end = job.moves.back().end;
    size_t settled = cycles.size();
    while (settled > 0 && (cycles[settled - 1].position - end).Length() <= TheMachineConfig.PositionTolerance) --settled;
    result.seconds = static_cast<double>(settled) * ModuleModel::Cycle;

    // The path error: each position against the programmed moves near the last one's.
    std::vector<ReferenceMove> path;
    AxisVector at;
    for (const Move& m : job.moves) {
        ReferenceMove r;
        r.arc = m.arc;
        r.clockwise = m.clockwise;
        r.start = at;
        r.end = m.end;
        r.centre = m.centre;
        path.push_back(r);
        at = m.end;
    }
    size_t cursor = 0;
    for (const RecordingSink::Point& p : cycles) {
        double best = 1e300;
        size_t bestAt = cursor;
        const size_t from = cursor > 20 ? cursor - 20 : 0;
        for (size_t k = from; k < std::min(path.size(), cursor + 400); ++k) {
            const double d = DistanceToMove(path[k], p.position);
            if (d < best) {
                best = d;
                bestAt = k;
            }
        }
        cursor = bestAt;
        result.pathError = std::max(result.pathError, best);
    }
    for (size_t j = 1; j < cycles.size(); ++j)
        for (int axis = 0; axis < 3; ++axis) {
            const double v = std::fabs(cycles[j].position[axis] - cycles[j - 1].position[axis]) / ModuleModel::Cycle;
            result.speedRatio = std::max(result.speedRatio, v / TheMachineConfig.Axes[static_cast<size_t>(axis)].MaxVelocity);
        }
    for (const ModuleModel::Peak& peak : module.AxisPeaks()) result.accelRatio = std::max(result.accelRatio, peak.ratio);
    return result;
}

} // namespace

int main()
{
    BenchDataRoot root(50.0);
    ConfigureMill();
    const std::vector<Job> jobs = {FineCircle(1800.0), FineCircle(2400.0), ArcSpiral(), ShortSegmentContour()};
    const double tolerance = TheGeneralConfig.TrajectTol;
    const double accel = GetMinXYZWorkAccel();
    bool ok = true;
    std::printf("%-28s %5s %9s %9s %7s %10s %7s %7s %5s %8s %8s\n", "job", "ovr%", "module s", "bound s", "ratio",
                "path err", "v/vmax", "a/amax", "stops", "stops s", "accel s");
    for (const Job& job : jobs) {
        for (double override : {100.0, 150.0}) {
            const Result r = RunPlanner(job, override);
            const double speed = job.feed * override / 100.0;
            const double bound = BoundSeconds(BoundPieces(job, speed), accel);
            // What the fixed rules cost in the bound: the stops at corners beyond the bend
            // angle, and one acceleration for the polyline (Z's) where X and Y alone move.
            const double stopCost = bound - BoundSeconds(BoundPieces(job, speed, false), accel);
            const double xyAccel =
                std::min(TheMachineConfig.Axes[0].WorkAcceler.Get(), TheMachineConfig.Axes[1].WorkAcceler.Get());
            const double accelCost = bound - BoundSeconds(BoundPieces(job, speed), xyAccel);
            const double ratio = r.seconds / bound;
            std::string missed;
            if (job.timed && ratio > 1.05) missed += " time";
            if (r.pathError > tolerance) missed += " path";
            if (r.speedRatio > 1.0 + 1e-6) missed += " speed";
            if (r.accelRatio > 1.01) missed += " acceleration";
            std::printf("%-28s %5.0f %9.3f %9.3f %7.3f %6.4f/%.2f %7.3f %7.3f %5d %8.3f %8.3f%s%s\n", job.name.c_str(),
                        override, r.seconds, bound, ratio, r.pathError, tolerance, r.speedRatio, r.accelRatio, r.stops,
                        stopCost, accelCost, missed.empty() ? "" : "  MISSED:", missed.c_str());
            ok = ok && missed.empty();
        }
    }
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}
