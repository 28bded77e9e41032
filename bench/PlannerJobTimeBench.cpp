// Job time of the real machine's look-ahead planner on the shipped 3-axis mill (X/Y 50 mm/s
// and 400 mm/s², Z 25 mm/s and 250 mm/s², path tolerance 0.05 mm, continuous path): each
// job is planned into a recording machine, and its positions run through the model of the
// motion module (its ramps at the polyline's acceleration and its path filter,
// tests/motion/ModuleModel.h). Beside it, in the same run, an idealised bound: the same
// path at the limits the planner may use (the polyline's acceleration, the smallest of
// X, Y and Z; the feed times the override, the axes' speeds along the path and the
// velocity scale; arcs at the centripetal acceleration of their plane's axes; blended
// corners at the corner acceleration within the tolerance; rapids from standstill to
// standstill at the axes' speed and the acceleration along them), without a filter.
//
//   build/release/bench/PlannerJobTimeBench [--seeds N]
//
// Prints per job and feed override (100 % and 150 %): the module's job time, the bound,
// their ratio, the largest distance from the programmed path over the tolerance, the
// largest axis speed and acceleration over their limits, the standstills the planner
// commanded, what two fixed rules cost in the bound: the stops at corners beyond the
// bend angle (against blending them) and one acceleration per polyline, Z's (against X's
// and Y's), and a generated program's target time. Exits 1 when a target is missed: the
// circles and the spiral within 1.05 of the bound; the generated programs (three
// engravings, a plasma part, the paths in the XZ and YZ planes and a chain of tight
// arcs) within 1.02 of their target; every job, whatever its time, within the path
// tolerance and no axis above its speed or acceleration. With --seeds N, each generated
// program also runs on N further seeds, for the worst acceleration and path error and the
// spread of its time over the bound (held to no target).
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
#include "MillJobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

JobMove LineTo(const AxisVector& end)
{
    return {end, false, {}, false, false, 0.0};
}

JobMove ArcTo(const AxisVector& end, const AxisVector& centre, bool clockwise)
{
    return {end, true, Point3D::FromAxes(centre), clockwise, false, 0.0};
}

// A circle of radius 10 through the origin as a polyline of 0.1 mm chords.
Job FineCircle(double feedPerMinute)
{
    Job job{"circle r10 0.1 mm F" + std::to_string(static_cast<int>(feedPerMinute)), feedPerMinute / 60.0, true, {}};
    const double r = 10.0;
    const int n = static_cast<int>(std::lround(2.0 * Pi * r / 0.1));
    for (int i = 1; i <= n; ++i) {
        const double a = Pi + 2.0 * Pi * i / n; // from the origin, the centre at (10, 0)
        job.moves.push_back(LineTo(JobPoint(r + r * std::cos(a), r * std::sin(a))));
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
        job.moves.push_back({JobPoint(x, y), true, Point3D(cx, cy, 0.0), false, false, 0.0});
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
        corners.push_back(JobPoint(r * std::cos(a), r * std::sin(a) - outer));
    }
    AxisVector at = JobPoint(0.0, 0.0); // the first tip
    const auto lineTo = [&](const AxisVector& to, double piece) {
        const AxisVector d = to - at;
        const int n = std::max(1, static_cast<int>(std::ceil(d.Length() / piece)));
        for (int i = 1; i <= n; ++i) job.moves.push_back(LineTo(at + d * (static_cast<double>(i) / n)));
        at = to;
    };
    for (int k = 1; k <= 10; ++k) {
        const AxisVector& c = corners[static_cast<size_t>(k % 10)];
        if (k % 2) {
            lineTo(c, 0.5); // to an inner corner
            continue;
        }
        // A rounded tip: the flank stops short of it, a 0.2 mm polyline goes round it.
        const AxisVector centre = c * (1.0 - tipRadius / outer) + JobPoint(0.0, -outer) * (tipRadius / outer);
        const double dir = std::atan2(c[AxisY] - centre[AxisY], c[AxisX] - centre[AxisX]);
        const double from = dir - Pi / 2.0 + Pi / 5.0, to = dir + Pi / 2.0 - Pi / 5.0;
        lineTo(centre + JobPoint(tipRadius * std::cos(from), tipRadius * std::sin(from)), 0.5);
        const int n = static_cast<int>(std::ceil((to - from) * tipRadius / 0.2));
        for (int i = 1; i <= n; ++i) {
            const double a = from + (to - from) * i / n;
            job.moves.push_back(LineTo(centre + JobPoint(tipRadius * std::cos(a), tipRadius * std::sin(a))));
        }
        at = job.moves.back().end;
    }
    lineTo(JobPoint(0.0, 0.0), 0.5);
    return job;
}

// An engraving of 23 signs in a grid of 12 mm, each a rapid over it at Z 1, a plunge at
// F300 to Z -0.2, strokes at F1800 (a line, two half circles of 1.5 mm the one way and
// the other, a sharp corner, a quarter circle of 0.8 mm and a line) and a rapid back up:
// 46 rapids between short cuts.
Job Engraving()
{
    Job job{"engraving 46 rapids F1800", 30.0, false, {}};
    const double up = 1.0, down = -0.2;
    job.moves.push_back({JobPoint(0.0, 0.0, up), false, {}, false, true, 0.0});
    for (int k = 0; k < 23; ++k) {
        const double x = 10.0 + 12.0 * (k % 6), y = 12.0 * (k / 6);
        job.moves.push_back({JobPoint(x, y, up), false, {}, false, true, 0.0});
        job.moves.push_back({JobPoint(x, y, down), false, {}, false, false, 5.0});
        job.moves.push_back(LineTo(JobPoint(x + 4.0, y, down)));
        job.moves.push_back(ArcTo(JobPoint(x + 4.0, y + 3.0, down), JobPoint(x + 4.0, y + 1.5, down), false));
        job.moves.push_back(ArcTo(JobPoint(x + 4.0, y + 6.0, down), JobPoint(x + 4.0, y + 4.5, down), true));
        job.moves.push_back(LineTo(JobPoint(x + 1.0, y + 8.0, down)));
        job.moves.push_back(ArcTo(JobPoint(x + 1.8, y + 8.8, down), JobPoint(x + 1.8, y + 8.0, down), true));
        job.moves.push_back(LineTo(JobPoint(x + 6.0, y + 8.8, down)));
        job.moves.push_back({JobPoint(x + 6.0, y + 8.8, up), false, {}, false, true, 0.0});
    }
    return job;
}

// A repeatable sequence for the generated programs: the 32-bit generator the standard
// fixes, mapped to [0, 1) here (the library's distributions may differ between builds).
class Draw {
public:
    explicit Draw(unsigned seed) : generator_(seed) {}
    double Uniform(double from, double to) { return from + (to - from) * (generator_() / 4294967296.0); }
    bool Chance(double p) { return Uniform(0.0, 1.0) < p; }
    double Side() { return Chance(0.5) ? 1.0 : -1.0; }

private:
    std::mt19937 generator_;
};

constexpr double RadPerDeg = Pi / 180.0;

// The plane a generated path lies in: it runs along `u` and turns towards `v` (the
// heading is measured from u towards v); `normal` names the arc plane as the planner takes
// it (2 G17, 1 G18, 0 G19). In G18 the plane's own sense runs from Z towards X, against
// the path's from X towards Z: its arcs turn the other way round in G words.
struct PathPlane {
    int normal;
    int u;
    int v;
};
constexpr PathPlane XY{2, AxisX, AxisY};
constexpr PathPlane XZ{1, AxisX, AxisZ};
constexpr PathPlane YZ{0, AxisY, AxisZ};

bool Mirrored(const PathPlane& plane)
{
    return (plane.normal + 1) % 3 != plane.u;
}

// An arc of `radius` from `at`, starting along `heading` (radians) and sweeping `sweep`
// radians (towards v when positive); `heading` becomes its end tangent.
JobMove ArcFrom(AxisVector& at, double& heading, double radius, double sweep, const PathPlane& plane = XY)
{
    const double side = sweep > 0.0 ? 1.0 : -1.0; // the centre lies on the side it turns to
    AxisVector centre = at;
    centre[plane.u] = at[plane.u] - side * radius * std::sin(heading);
    centre[plane.v] = at[plane.v] + side * radius * std::cos(heading);
    const double from = std::atan2(at[plane.v] - centre[plane.v], at[plane.u] - centre[plane.u]);
    at[plane.u] = centre[plane.u] + radius * std::cos(from + sweep);
    at[plane.v] = centre[plane.v] + radius * std::sin(from + sweep);
    heading += sweep;
    JobMove move{at, true, Point3D::FromAxes(centre), (sweep < 0.0) != Mirrored(plane), false, 0.0};
    move.plane = plane.normal;
    return move;
}

JobMove LineFrom(AxisVector& at, double heading, double length, const PathPlane& plane = XY)
{
    at[plane.u] += length * std::cos(heading);
    at[plane.v] += length * std::sin(heading);
    return LineTo(at);
}

// A turn of the generated paths, flipped to the other side where it would take the
// heading beyond 80 degrees from X, and cut there if that does too: the path goes on
// along X and never crosses itself.
double Steer(double heading, double turn)
{
    const double most = 80.0 * RadPerDeg;
    if (std::fabs(heading + turn) > most) turn = -turn;
    return std::clamp(heading + turn, -most, most) - heading;
}

// The junctions of the generated engravings: tangent within a CAM rounding (0.002
// degrees) one time in five, a small corner of 0.1 to 10 degrees three in five, and a
// corner of 10 to 45 degrees else; or (smallOnly) a small corner every time.
double EngravingJunction(Draw& draw, double heading, bool smallOnly)
{
    const double p = smallOnly ? 0.5 : draw.Uniform(0.0, 1.0);
    const double degrees = p < 0.2 ? draw.Uniform(0.0, 0.002) : p < 0.8 ? draw.Uniform(0.1, 10.0)
                                                                         : draw.Uniform(10.0, 45.0);
    const double side = draw.Side();
    return Steer(heading, side * degrees * RadPerDeg);
}

// A generated engraving at F1400: 600 arcs of radius 0.06 to 3 mm (evenly spread over the
// logarithm) sweeping 15 to 150 degrees, a line of 0.3 to 2.5 mm before the share
// `lineShare` of them (1: between every two arcs; else the others meet the arc before
// them), with the junctions of EngravingJunction, and a line at the end.
Job ArcEngraving(const std::string& name, unsigned seed, double lineShare, bool smallCornersOnly)
{
    Job job{name, 1400.0 / 60.0, false, {}};
    Draw draw(seed);
    AxisVector at;
    double heading = 0.0;
    for (int k = 0; k < 600; ++k) {
        if (lineShare >= 1.0 || draw.Chance(lineShare)) {
            job.moves.push_back(LineFrom(at, heading, draw.Uniform(0.3, 2.5)));
            heading += EngravingJunction(draw, heading, smallCornersOnly);
        }
        const double radius = 0.06 * std::pow(50.0, draw.Uniform(0.0, 1.0));
        const double side = draw.Side();
        const double sweep = Steer(heading, side * draw.Uniform(15.0, 150.0) * RadPerDeg);
        job.moves.push_back(ArcFrom(at, heading, radius, sweep));
        heading += EngravingJunction(draw, heading, smallCornersOnly);
    }
    job.moves.push_back(LineFrom(at, heading, 1.0));
    return job;
}

// A generated profile at F1400 in a plane: `arcs` arcs of radius rMin to rMax (evenly
// spread over the logarithm) sweeping sweepMin to sweepMax degrees, a line of lineMin to
// lineMax mm before the share `lineShare` of them, each turning to either side (or, with
// `reverse`, against the arc before it: a reversal of curvature at every junction between
// arcs), and a line at the end. A junction is tangent within a CAM rounding (0.002
// degrees) with the chance `tangentShare`, else a corner of cornerMin to cornerMax
// degrees to either side (with `twoCorners`, of cornerMin or cornerMax).
struct Profile {
    std::string name;
    PathPlane plane;
    unsigned seed;
    int arcs;
    double rMin, rMax;
    double sweepMin, sweepMax;
    double lineShare, lineMin, lineMax;
    double tangentShare, cornerMin, cornerMax;
    bool twoCorners = false;
    bool reverse = false;
};

Job ProfileJob(const Profile& p)
{
    Job job{p.name, 1400.0 / 60.0, false, {}};
    Draw draw(p.seed);
    const auto junction = [&](double heading) {
        const double degrees = draw.Chance(p.tangentShare) ? draw.Uniform(0.0, 0.002)
                               : p.twoCorners            ? (draw.Chance(0.5) ? p.cornerMin : p.cornerMax)
                                                         : draw.Uniform(p.cornerMin, p.cornerMax);
        return Steer(heading, draw.Side() * degrees * RadPerDeg);
    };
    AxisVector at;
    double heading = 0.0;
    double side = 1.0;
    for (int k = 0; k < p.arcs; ++k) {
        if (draw.Chance(p.lineShare)) {
            job.moves.push_back(LineFrom(at, heading, draw.Uniform(p.lineMin, p.lineMax), p.plane));
            heading += junction(heading);
        }
        const double radius = p.rMin * std::pow(p.rMax / p.rMin, draw.Uniform(0.0, 1.0));
        side = p.reverse ? -side : draw.Side();
        const double sweep = Steer(heading, side * draw.Uniform(p.sweepMin, p.sweepMax) * RadPerDeg);
        job.moves.push_back(ArcFrom(at, heading, radius, sweep, p.plane));
        heading += junction(heading);
    }
    job.moves.push_back(LineFrom(at, heading, 1.0, p.plane));
    return job;
}

// A generated plasma part at F5840 (above the axes' speed): 60 lines of 15 to 60 mm joined
// by arcs of radius 0.75 mm that turn 30 to 120 degrees, every junction tangent within a
// CAM rounding (up to 0.002 degrees either way).
Job PlasmaPart()
{
    Job job{"plasma 60 lines r0.75 F5840", 5840.0 / 60.0, false, {}};
    Draw draw(4102);
    const auto rounding = [&draw] { return draw.Uniform(-0.002, 0.002) * RadPerDeg; };
    AxisVector at;
    double heading = 0.0;
    for (int k = 0; k < 60; ++k) {
        job.moves.push_back(LineFrom(at, heading, draw.Uniform(15.0, 60.0)));
        if (k == 59) break;
        heading += rounding();
        const double side = draw.Side();
        const double sweep = Steer(heading, side * draw.Uniform(30.0, 120.0) * RadPerDeg);
        job.moves.push_back(ArcFrom(at, heading, 0.75, sweep));
        heading += rounding();
    }
    return job;
}

// ---- The idealised bound ------------------------------------------------------------

// The path as short straight pieces, each with the speed the limits allow on it and at
// its end.
struct Piece {
    double length = 0.0;
    double cap = 0.0;   // on the piece
    double exit = 0.0;  // at its end
    double accel = 0.0; // its own acceleration (a rapid's); 0: the polyline's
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

// `override`: the feed override (percent); `arcAccel`: the centripetal acceleration of
// arcs; `stops`: a corner beyond the bend angle is a standstill (as the planner keeps it),
// else it is blended like the others.
std::vector<Piece> BoundPieces(const Job& job, double override, double arcAccel, bool stops = true)
{
    std::vector<Piece> pieces;
    std::vector<AxisVector> directions;
    AxisVector at;
    const double scale = TheMachineConfig.MaxAxisVelocity;
    for (const JobMove& m : job.moves) {
        const double speed = (m.feed > 0.0 ? m.feed : job.feed) * override / 100.0;
        if (m.rapid) {
            // From standstill to standstill, at the axes' speed and the acceleration along.
            const AxisVector d = m.end - at;
            if (!pieces.empty()) pieces.back().exit = 0.0;
            pieces.push_back({d.Length(), AlongAxes(d, 3.0 * scale), 0.0, GetMaxAccelAlong(d)});
            directions.push_back(d * (1.0 / d.Length()));
        } else if (!m.arc) {
            const AxisVector d = m.end - at;
            pieces.push_back({d.Length(), AlongAxes(d, std::min(speed, scale)), 0.0, 0.0});
            directions.push_back(d * (1.0 / d.Length()));
        } else {
            // An arc in pieces of about a degree, each at the centripetal limit (of its
            // plane's axes where they are slower).
            const int ua = (m.plane + 1) % 3, ub = (m.plane + 2) % 3;
            Point3D c = m.centre;
            const double r = std::hypot(at[ua] - c[ua], at[ub] - c[ub]);
            const double a0 = std::atan2(at[ub] - c[ub], at[ua] - c[ua]);
            double a1 = std::atan2(m.end[ub] - c[ub], m.end[ua] - c[ua]);
            if (m.clockwise)
                while (a1 >= a0) a1 -= 2.0 * Pi;
            else
                while (a1 <= a0) a1 += 2.0 * Pi;
            const double planeAccel = std::min(TheMachineConfig.Axes[static_cast<size_t>(ua)].WorkAcceler.Get(),
                                               TheMachineConfig.Axes[static_cast<size_t>(ub)].WorkAcceler.Get());
            const int n = static_cast<int>(std::ceil(std::fabs(a1 - a0) * 180.0 / Pi));
            AxisVector p = at;
            for (int i = 1; i <= n; ++i) {
                const double a = a0 + (a1 - a0) * i / n;
                AxisVector q = at;
                q[ua] = c[ua] + r * std::cos(a);
                q[ub] = c[ub] + r * std::sin(a);
                const AxisVector d = q - p;
                const double cap = std::min(AlongAxes(d, std::min(speed, scale)),
                                            std::sqrt(std::min(arcAccel, planeAccel) * r));
                pieces.push_back({d.Length(), cap, 0.0, 0.0});
                directions.push_back(d * (1.0 / d.Length()));
                p = q;
            }
        }
        at = m.end;
    }
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        if (pieces[k].accel > 0.0 || pieces[k + 1].accel > 0.0) continue; // at a rapid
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

// The time along the pieces at the acceleration (or a piece's own), starting and ending
// at standstill.
double BoundSeconds(std::vector<Piece> pieces, double a)
{
    const auto accel = [a](const Piece& p) { return p.accel > 0.0 ? p.accel : a; };
    double previous = 0.0;
    for (Piece& p : pieces) {
        p.exit = std::min(p.exit, std::sqrt(previous * previous + 2.0 * accel(p) * p.length));
        previous = p.exit;
    }
    if (!pieces.empty()) pieces.back().exit = 0.0;
    for (size_t k = pieces.size(); k-- > 1;) {
        const Piece& p = pieces[k];
        pieces[k - 1].exit = std::min(pieces[k - 1].exit, std::sqrt(p.exit * p.exit + 2.0 * accel(p) * p.length));
    }
    double seconds = 0.0;
    double entry = 0.0;
    for (const Piece& p : pieces) {
        const double pa = accel(p);
        const double exit = p.exit;
        const double top = std::min(p.cap, std::sqrt((entry * entry + exit * exit) / 2.0 + pa * p.length));
        const double s1 = (top * top - entry * entry) / (2.0 * pa);
        const double s3 = (top * top - exit * exit) / (2.0 * pa);
        seconds += (top - entry) / pa + (top - exit) / pa + std::max(0.0, p.length - s1 - s3) / top;
        entry = exit;
    }
    return seconds;
}

// ---- The planner through the module's model ------------------------------------------

struct Result {
    double seconds = 0.0;
    double pathError = 0.0;  // largest distance from the path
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
    // Each job starts at the origin, where the job before left the machine's view elsewhere
    // (a job that begins with an arc takes its start from there).
    RealState->SetPosition(AxisVector());
    stage.SetMachineState(RealState);
    sink.Attach(stage.Planner());
    stage.Planner().Velocity().InitMachineValues();
    stage.Planner().State().feedOvr = override;
    PlanJob(stage, job);

    result.stops = sink.stops;
    const ModuleModel module(sink, AxisVector());
    const auto& cycles = module.Cycles();
    // Settled on the end: from the last cycle that is further away than the tolerance.
    const AxisVector end = job.moves.back().end;
    size_t settled = cycles.size();
    while (settled > 0 && (cycles[settled - 1].position - end).Length() <= TheMachineConfig.PositionTolerance) --settled;
    result.seconds = static_cast<double>(settled) * ModuleModel::Cycle;
    result.pathError = LargestPathError(JobPath(job), cycles);
    for (size_t j = 1; j < cycles.size(); ++j)
        for (int axis = 0; axis < 3; ++axis) {
            const double v = std::fabs(cycles[j].position[axis] - cycles[j - 1].position[axis]) / ModuleModel::Cycle;
            result.speedRatio = std::max(result.speedRatio, v / TheMachineConfig.Axes[static_cast<size_t>(axis)].MaxVelocity);
        }
    for (const ModuleModel::Peak& peak : module.AxisPeaks()) result.accelRatio = std::max(result.accelRatio, peak.ratio);
    return result;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The job as a G-code program from the origin (G21 G90, arc centres relative to their
// start, continuous path at the path tolerance), for another controller to run.
bool WriteProgram(const Job& job, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    static const char* const planeWord[] = {"G19", "G18", "G17"};
    static const char axisWord[] = {'X', 'Y', 'Z'};
    static const char centreWord[] = {'I', 'J', 'K'};
    std::fprintf(file, "(%s)\nG21 G90 G94 G17 G40 G49 G64 P%.4f\n", job.name.c_str(), TheGeneralConfig.TrajectTol.Get());
    AxisVector at;
    double feed = 0.0;
    int plane = 2;
    for (const JobMove& m : job.moves) {
        const double moveFeed = m.feed > 0.0 ? m.feed : job.feed;
        if (m.arc && m.plane != plane) {
            plane = m.plane;
            std::fprintf(file, "%s\n", planeWord[plane]);
        }
        std::fprintf(file, "%s", m.rapid ? "G0" : !m.arc ? "G1" : m.clockwise ? "G2" : "G3");
        for (int axis = 0; axis < 3; ++axis) std::fprintf(file, " %c%.6f", axisWord[axis], m.end[axis]);
        if (m.arc) {
            const double centre[] = {m.centre.x, m.centre.y, m.centre.z};
            for (int axis = 0; axis < 3; ++axis)
                if (axis != m.plane) std::fprintf(file, " %c%.6f", centreWord[axis], centre[axis] - at[axis]);
        }
        if (!m.rapid && moveFeed != feed) {
            feed = moveFeed;
            std::fprintf(file, " F%.3f", feed * 60.0);
        }
        std::fprintf(file, "\n");
        at = m.end;
    }
    std::fprintf(file, "M2\n");
    return std::fclose(file) == 0;
}

} // namespace


// A generated job of a seed, with the seed its row runs.
struct GeneratedJob {
    unsigned seed;
    std::function<Job(unsigned)> make;
};

int main(int argc, char** argv)
{
    int furtherSeeds = 0;
    std::string programFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seeds" && i + 1 < argc) {
            furtherSeeds = std::atoi(argv[++i]);
        } else if (arg == "--tight-chains" && i + 1 < argc) {
            programFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: PlannerJobTimeBench [--seeds N] [--tight-chains FOLDER]\n");
            return 2;
        }
    }
    BenchDataRoot root(50.0);
    ConfigureShippedMill();
    const auto engraving = [](const char* name, double lineShare, bool smallCornersOnly) {
        return [=](unsigned seed) { return ArcEngraving(name, seed, lineShare, smallCornersOnly); };
    };
    const auto profile = [](Profile p) {
        return [=](unsigned seed) {
            Profile q = p;
            q.seed = seed;
            return ProfileJob(q);
        };
    };
    const std::vector<GeneratedJob> generated = {
        {121, engraving("engraving 600 arcs r0.06-3", 1.0, false)},
        {613, engraving("engraving arcs meet r0.06-3", 1.0 / 12.0, false)},
        {129, engraving("arc chain 600 r0.06-3", 0.0, true)},
        {1802, profile({"G18 fillets r0.5-2.4", XZ, 0, 400, 0.5, 2.4, 15.0, 120.0, 1.0 / 3.0, 0.3, 3.0, 0.5, 15.0,
                        40.0})},
        {1906, profile({"G19 fillets r0.5-2.4", YZ, 0, 400, 0.5, 2.4, 15.0, 120.0, 1.0 / 3.0, 0.3, 3.0, 0.5, 15.0,
                        40.0})},
        {1808, profile({"G18 arc between lines", XZ, 0, 200, 0.5, 2.4, 40.0, 160.0, 1.0, 1.0, 4.0, 0.0, 20.0, 60.0,
                        true})},
        {1803, profile({"G18 chain r0.3-2.4", XZ, 0, 600, 0.3, 2.4, 15.0, 150.0, 0.0, 0.0, 0.0, 0.0, 0.1, 10.0})},
        {1908, profile({"G19 chain r0.3-2.4", YZ, 0, 600, 0.3, 2.4, 15.0, 150.0, 0.0, 0.0, 0.0, 0.0, 0.1, 10.0})},
        {1805, profile({"G18 reversals r0.5-2.4", XZ, 0, 600, 0.5, 2.4, 15.0, 90.0, 0.0, 0.0, 0.0, 0.5, 1.0, 10.0,
                        false, true})},
        {1701, profile({"tight chain r0.1-0.2", XY, 0, 600, 0.1, 0.2, 15.0, 150.0, 0.0, 0.0, 0.0, 0.0, 0.1, 10.0})},
    };
    if (!programFolder.empty()) {
        // The tight chain of its row and two further seeds as G-code programs for another
        // controller (bench/linuxcnc/compare-tight-chains.py), each with the module's time
        // here: "<program> <override> <seconds> <a/amax>".
        const GeneratedJob& chain = *std::find_if(generated.begin(), generated.end(), [](const GeneratedJob& g) {
            return g.make(g.seed).name == "tight chain r0.1-0.2";
        });
        for (unsigned seed = chain.seed; seed < chain.seed + 3; ++seed) {
            const Job job = chain.make(seed);
            const std::string path = programFolder + "/tight-chain-" + std::to_string(seed) + ".ngc";
            if (!WriteProgram(job, path)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 2;
            }
            for (double override : {100.0, 150.0}) {
                const Result r = RunPlanner(job, override);
                std::printf("%s %.0f %.4f %.3f\n", path.c_str(), override, r.seconds, r.accelRatio);
            }
        }
        return 0;
    }
    std::vector<Job> jobs = {FineCircle(1800.0), FineCircle(2400.0), ArcSpiral(), ShortSegmentContour(),
                             ArcIntoCorner(), LeadInSeries(), Engraving()};
    for (const GeneratedJob& g : generated) jobs.push_back(g.make(g.seed));
    jobs.push_back(RampAlongArcAtItsLimit());
    jobs.push_back(PlasmaPart());
    const double tolerance = TheGeneralConfig.TrajectTol;
    const double accel = GetMinXYZWorkAccel();
    const double xyAccel =
        std::min(TheMachineConfig.Axes[0].WorkAcceler.Get(), TheMachineConfig.Axes[1].WorkAcceler.Get());
    const double arcAccel = xyAccel;
    // The generated programs' job times as the planner gave them before a corner counted
    // an arc beside it (its centripetal acceleration and sag) and the chord across it:
    // those terms cost their time where nothing needed it. Each may be at most 2 % above.
    struct Target {
        std::string job;
        double override;
        double seconds;
    };
    const std::vector<Target> targets = {
        {"engraving 600 arcs r0.06-3", 100.0, 111.335},
        {"engraving 600 arcs r0.06-3", 150.0, 81.860},
        {"engraving arcs meet r0.06-3", 100.0, 56.670},
        {"engraving arcs meet r0.06-3", 150.0, 41.080},
        {"arc chain 600 r0.06-3", 100.0, 50.680},
        {"arc chain 600 r0.06-3", 150.0, 36.990},
        {"plasma 60 lines r0.75 F5840", 100.0, 55.780},
        {"plasma 60 lines r0.75 F5840", 150.0, 55.780},
        // The paths in the XZ and YZ planes: the times of the planner that first kept Z
        // within its acceleration on them (the planner before drove Z up to 1.12 times
        // its acceleration there, where the stream slowed onto an arc at its own limit).
        {"G18 fillets r0.5-2.4", 100.0, 57.045},
        {"G18 fillets r0.5-2.4", 150.0, 53.815},
        {"G19 fillets r0.5-2.4", 100.0, 56.275},
        {"G19 fillets r0.5-2.4", 150.0, 53.100},
        {"G18 arc between lines", 100.0, 67.770},
        {"G18 arc between lines", 150.0, 64.260},
        {"G18 chain r0.3-2.4", 100.0, 57.245},
        {"G18 chain r0.3-2.4", 150.0, 53.980},
        {"G19 chain r0.3-2.4", 100.0, 61.590},
        {"G19 chain r0.3-2.4", 150.0, 58.010},
        {"G18 reversals r0.5-2.4", 100.0, 45.295},
        {"G18 reversals r0.5-2.4", 150.0, 42.635},
        // A chain of tight arcs, each held by its turn far below the feed: the times of the
        // planner that first sent them at their own speed at every override (at 100 % it
        // took 23.465 s, planned for 150 %'s headroom, then 16.800 s while the line at the
        // chain's end lowered the override in motion on the arcs the module held).
        {"tight chain r0.1-0.2", 100.0, 15.780},
        {"tight chain r0.1-0.2", 150.0, 15.780},
    };
    const auto targetOf = [&targets](const Job& job, double override) {
        for (const Target& t : targets)
            if (t.job == job.name && t.override == override) return t.seconds;
        return 0.0;
    };
    bool ok = true;
    std::printf("%-28s %5s %9s %9s %7s %8s %7s %7s %5s %8s %8s %8s\n", "job", "ovr%", "module s", "bound s", "ratio",
                "path/tol", "v/vmax", "a/amax", "stops", "stops s", "accel s", "target s");
    for (const Job& job : jobs) {
        for (double override : {100.0, 150.0}) {
            const Result r = RunPlanner(job, override);
            const double bound = BoundSeconds(BoundPieces(job, override, arcAccel), accel);
            // What the fixed rules cost in the bound: the stops at corners beyond the bend
            // angle, and one acceleration for the polyline (Z's) where X and Y alone move.
            const double stopCost = bound - BoundSeconds(BoundPieces(job, override, arcAccel, false), accel);
            const double accelCost = bound - BoundSeconds(BoundPieces(job, override, xyAccel), xyAccel);
            const double ratio = r.seconds / bound;
            const double pathRatio = r.pathError / tolerance;
            std::string missed;
            if (job.timed && ratio > 1.05) missed += " time";
            if (pathRatio > 1.0) missed += " path";
            if (r.speedRatio > 1.0 + 1e-6) missed += " speed";
            if (r.accelRatio > 1.0 + 1e-9) missed += " acceleration"; // beyond rounding
            const double target = targetOf(job, override);
            if (target > 0.0 && r.seconds > 1.02 * target) missed += " target";
            std::printf("%-28s %5.0f %9.3f %9.3f %7.3f %8.3f %7.3f %7.3f %5d %8.3f %8.3f %8s%s%s\n", job.name.c_str(),
                        override, r.seconds, bound, ratio, pathRatio, r.speedRatio, r.accelRatio, r.stops, stopCost,
                        accelCost, target > 0.0 ? Seconds(target).c_str() : "-",
                        missed.empty() ? "" : "  MISSED:", missed.c_str());
            ok = ok && missed.empty();
        }
    }
    if (furtherSeeds > 0) {
        // The generated jobs on further seeds: the worst acceleration and path error of each
        // (not held to a target), and the times' spread over the seed of its row.
        std::printf("\n%d further seeds of each generated job\n", furtherSeeds);
        std::printf("%-28s %5s %7s %6s %8s %6s %9s %9s\n", "job", "ovr%", "a/amax", "seed", "path/tol", "seed",
                    "ratio min", "ratio max");
        for (const GeneratedJob& g : generated) {
            for (double override : {100.0, 150.0}) {
                double worstAccel = 0.0, worstPath = 0.0;
                unsigned accelSeed = 0, pathSeed = 0;
                double fastest = 1e300, slowest = 0.0;
                for (int k = 1; k <= furtherSeeds; ++k) {
                    const unsigned seed = g.seed + static_cast<unsigned>(k);
                    const Job job = g.make(seed);
                    const Result r = RunPlanner(job, override);
                    const double bound = BoundSeconds(BoundPieces(job, override, arcAccel), accel);
                    if (r.accelRatio > worstAccel) {
                        worstAccel = r.accelRatio;
                        accelSeed = seed;
                    }
                    if (r.pathError / tolerance > worstPath) {
                        worstPath = r.pathError / tolerance;
                        pathSeed = seed;
                    }
                    fastest = std::min(fastest, r.seconds / bound);
                    slowest = std::max(slowest, r.seconds / bound);
                }
                std::printf("%-28s %5.0f %7.3f %6u %8.3f %6u %9.3f %9.3f\n", g.make(g.seed).name.c_str(), override,
                            worstAccel, accelSeed, worstPath, pathSeed, fastest, slowest);
            }
        }
    }
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}
