#include "machine/PathGeometry.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/MachineState.h"
#include "machine/Transformation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// 4 x 90 degrees, 72 x 5 degrees.
constexpr double QuadrantStep = 90.0;
constexpr int QuadrantSteps = 4;
constexpr double FineStep = 5.0;
constexpr int FineSteps = 72;
// AxisLimits: how far below the slowest axis speed a feed needs no limiting, relative, and
// the least half tolerance for which that holds.
constexpr double FreeFeedMargin = 1e-9;
constexpr double MinFreeFeedTolerance = 1e-300;

// 60 (1 + sqrt 3) and 90 / pi: see MaxCornerVelocity.
constexpr double CornerToleranceFactor = 163.923048454;
constexpr double CornerRadiusFactor = 28.64788975654116;

const AxisParams& Axis(int i) { return TheMachineConfig.Axes[static_cast<std::size_t>(i)]; }

double Tolerance() { return TheMachineConfig.PositionTolerance; }

// The logical axes of the foam cutter's second wire end, when the machine is a foam
// cutter that has both.
struct WirePair {
    bool active = false;
    int u = -1;
    int v = -1;
};

WirePair FoamWirePair()
{
    WirePair pair;
    if (TheGeneralConfig.MachineType != MachineTypeFoamCutter) return pair;
    pair.u = TheAxisAssignment.GetAxisOfLetter('U');
    pair.v = TheAxisAssignment.GetAxisOfLetter('V');
    pair.active = pair.u >= 0 && pair.v >= 0;
    return pair;
}

// Cosine of the angle between (ax, ay, az) and (bx, by, bz); 1 (no corner) when either has
// no length, since a move that does not travel there has no direction to turn from.
double CosineBetween(double ax, double ay, double az, double bx, double by, double bz)
{
    const double lengths = Hypot3(ax, ay, az) * Hypot3(bx, by, bz);
    if (!(lengths > 0.0)) return 1.0;
    return (ax * bx + ay * by + az * bz) / lengths;
}

// Turns the rotation of the drum axis into tangential motion at the corner point p.
void ApplyDrum(AxisVector& d, const Point3D& p)
{
    const int drum = TheMachineConfig.DrumAxis;
    const Point3D drumPos = TheMachineConfig.DrumPos;
    if (drum == 0) {
        const double r = d[3] * DegToRad;
        d[1] -= (p.z - drumPos.z) * r;
        d[2] += (p.y - drumPos.y) * r;
    } else if (drum == 1) {
        const double r = d[4] * DegToRad;
        d[2] -= (p.x - drumPos.x) * r;
        d[0] += (p.z - drumPos.z) * r;
    }
}

// The cosines and sines of the whole multiples of a step (degrees) that the box walk of
// an arc lands on, within two turns either way, computed once as PolarToXY computes them:
// the walk of a preview's every arc then takes no trigonometry.
class StepTurns {
public:
    StepTurns(double step, int stepsPerTurn) : step_(step), reach_(2 * stepsPerTurn)
    {
        const auto count = static_cast<std::size_t>(2 * reach_ + 1);
        cos_.resize(count);
        sin_.resize(count);
        for (int k = -reach_; k <= reach_; ++k) {
            const auto i = static_cast<std::size_t>(k + reach_);
            PolarToXY(k * step_, 1.0, cos_[i], sin_[i]);
        }
    }

    // The point at k steps (k a whole number, as the walk's floor gives it) on the
    // circle of `radius` about the origin, as PolarToXY(k * step, radius) gives it.
    void Point(double k, double radius, double& x, double& y) const
    {
        if (k >= -reach_ && k <= reach_) {
            const auto i = static_cast<std::size_t>(static_cast<int>(k) + reach_);
            x = radius * cos_[i];
            y = radius * sin_[i];
            return;
        }
        PolarToXY(k * step_, radius, x, y);
    }

private:
    double step_;
    int reach_;
    std::vector<double> cos_;
    std::vector<double> sin_;
};

void ExtendBox(const Transformation* t, const Point3D& p, Point3D& min, Point3D& max)
{
    ExtendBoundingBox(t ? t->ToMachine(p) : p, min, max);
}

// A pair of opposite faces of the keep-out box: the axis across them and the two axes
// along them.
struct BoxFaces {
    int across;
    int u;
    int v;
};
constexpr BoxFaces ZFaces{2, 0, 1};
constexpr BoxFaces XFaces{0, 2, 1};
constexpr BoxFaces YFaces{1, 0, 2};

// Where the move from s to e crosses the plane of the faces at `level`.
bool CrossFacePlane(const BoxFaces& f, const Point3D& s, const Point3D& e, double level, Point3D& crossing)
{
    double cu = 0.0;
    double cv = 0.0;
    if (!IntersectWithPlane(s[f.u], s[f.v], s[f.across], e[f.u], e[f.v], e[f.across], cu, cv, level)) return false;
    crossing[f.u] = cu;
    crossing[f.v] = cv;
    crossing[f.across] = level;
    return true;
}

// A point of the faces' plane within the face, widened by the tolerance.
bool WithinFace(const BoxFaces& f, const Point3D& p, const Point3D& min, const Point3D& max)
{
    return IsInRectangle(p[f.u], p[f.v], min[f.u], min[f.v], max[f.u], max[f.v], false);
}

Point3D KeepoutMin() { return TheGeneralConfig.AtcKeepoutMin; }
Point3D KeepoutMax() { return TheGeneralConfig.AtcKeepoutMax; }

// The soft-limit code of X, Y and Z for a box [min, max] (a point has min = max).
int SoftLimitCode(const MachineState& state, const Point3D& min, const Point3D& max)
{
    const double tol = Tolerance();
    Point3D lower;
    Point3D upper;
    state.GetXyzLimits(lower, upper);
    if (min.x < lower.x - tol) return BelowLowerLimit + 0;
    if (max.x > upper.x + tol) return AboveUpperLimit + 0;
    if (min.y < lower.y - tol) return BelowLowerLimit + 1;
    if (max.y > upper.y + tol) return AboveUpperLimit + 1;
    if (min.z < lower.z - tol) return BelowLowerLimit + 2;
    if (max.z > upper.z + tol) return AboveUpperLimit + 2;
    return LimitOk;
}

// Without a keep-out box, or apart from it along one axis at least.
bool ClearOfKeepout(const Point3D& min, const Point3D& max)
{
    if (!TheGeneralConfig.AtcHasKeepout) return true;
    const Point3D keepMin = KeepoutMin();
    const Point3D keepMax = KeepoutMax();
    for (int i = 0; i < 3; ++i)
        if (min[i] > keepMax[i] || max[i] < keepMin[i]) return true;
    return false;
}

} // namespace

// --- Directions and axis limits -----------------------------------------------------

namespace {

// The smallest value of an axis field over X, Y and Z. An axis the machine does not have
// has no configured record (a foam cutter has no Z, its U and V take the next slots), and
// its defaults would stand for the whole path: only the axes present count; every axis
// present when none of the three is; the three records when no axis is assigned at all.
template <typename Field>
double SmallestOverXYZ(Field field)
{
    const auto smallest = [&](int from, int to) {
        double result = NoLimit;
        for (int i = from; i < to; ++i)
            if (TheAxisAssignment.HasAxis(i)) result = std::min(result, field(Axis(i)));
        return result;
    };
    double result = smallest(AxisX, AxisZ + 1);
    if (result == NoLimit) result = smallest(0, NumAxes);
    if (result == NoLimit) result = std::min({field(Axis(AxisX)), field(Axis(AxisY)), field(Axis(AxisZ))});
    return result;
}

} // namespace

double GetMinXYZWorkAccel()
{
    return SmallestOverXYZ([](const AxisParams& a) { return a.WorkAcceler.Get(); });
}

double GetMinXYZStopAccel()
{
    return SmallestOverXYZ([](const AxisParams& a) { return a.StopAcceler.Get(); });
}

AxisLimits AxisLimits::FromConfig()
{
    AxisLimits limits;
    for (int i = 0; i < NumAxes; ++i) {
        limits.assigned_[i] = TheAxisAssignment.HasAxis(i);
        limits.maxVelocity_[i] = Axis(i).MaxVelocity;
    }
    const WirePair wire = FoamWirePair();
    if (wire.active) {
        limits.wireU_ = wire.u;
        limits.wireV_ = wire.v;
    }
    limits.halfTolerance_ = 0.5 * Tolerance();
    // A component of a direction normalised over the assigned axes exceeds 1 by a few
    // units of the last place at most (the reciprocal of a length of at least half the
    // tolerance is finite), so a feed below the slowest axis speed by far more than that
    // is never lowered. The foam cutter's wire pairs count by the move; they take the
    // full computation.
    double slowest = NoLimit;
    for (int i = 0; i < NumAxes; ++i)
        if (limits.assigned_[i]) slowest = std::min(slowest, limits.maxVelocity_[i]);
    if (!wire.active && limits.halfTolerance_ >= MinFreeFeedTolerance && slowest > 0.0 && slowest < NoLimit)
        limits.freeFeed_ = slowest / (1.0 + FreeFeedMargin);
    return limits;
}

void AxisLimits::NormalizeAxes(AxisVector& v) const
{
    bool counts[NumAxes];
    std::copy(std::begin(assigned_), std::end(assigned_), std::begin(counts));
    if (wireU_ >= 0) {
        const bool uvLonger = Hypot2(v[wireU_], v[wireV_]) > Hypot2(v[0], v[1]);
        if (uvLonger)
            counts[0] = counts[1] = false;
        else
            counts[wireU_] = counts[wireV_] = false;
    }
    double sum = 0.0;
    for (int i = 0; i < NumAxes; ++i)
        if (counts[i]) sum += v[i] * v[i];
    const double len = std::sqrt(sum);
    // A length of exactly 0 is cleared as well, so that an unchecked configuration (no
    // tolerance yet) never divides by it.
    if (len < halfTolerance_ || !(len > 0.0)) {
        v = AxisVector();
        return;
    }
    v.Scale(1.0 / len);
}

void AxisLimits::LimitFeedToAxes(const AxisVector& move, double& feed) const
{
    if (feed >= 0.0 && feed <= freeFeed_) {
        bool assignedOnly = true;
        for (int i = 0; i < NumAxes; ++i) assignedOnly = assignedOnly && (assigned_[i] || move[i] == 0.0);
        if (assignedOnly) return;
    }
    AxisVector n = move;
    NormalizeAxes(n);
    for (int i = 0; i < NumAxes; ++i) {
        const double component = std::fabs(n[i]);
        if (component <= GeometryEpsilon) continue;
        const double v = component * feed;
        if (v > maxVelocity_[i]) feed = feed * maxVelocity_[i] / v;
    }
}

void NormalizeAxes(AxisVector& v) { AxisLimits::FromConfig().NormalizeAxes(v); }

void LimitFeedToAxes(const AxisVector& move, double& feed) { AxisLimits::FromConfig().LimitFeedToAxes(move, feed); }

double GetMaxAccelAlong(AxisVector direction)
{
    NormalizeAxes(direction);
    double accel = NoLimit;
    for (int i = 0; i < NumAxes; ++i) {
        const double component = std::fabs(direction[i]);
        if (component > GeometryEpsilon) accel = std::min(accel, Axis(i).WorkAcceler / component);
    }
    return accel;
}

double CalcAccelTimeConstant() { return std::sqrt(8.0 * TheGeneralConfig.TrajectTol / GetMinXYZWorkAccel()); }

// --- Corners -----------------------------------------------------------------------

double GetCornerAngle(AxisVector incoming, const Point3D& corner, AxisVector outgoing)
{
    if (incoming[3] != 0.0 || incoming[4] != 0.0 || outgoing[3] != 0.0 || outgoing[4] != 0.0) {
        ApplyDrum(incoming, corner);
        ApplyDrum(outgoing, corner);
    }
    double c = 1.0;
    const WirePair wire = FoamWirePair();
    if (wire.active) {
        const double cXY = CosineBetween(incoming[0], incoming[1], 0.0, outgoing[0], outgoing[1], 0.0);
        const double cUV =
            CosineBetween(incoming[wire.u], incoming[wire.v], 0.0, outgoing[wire.u], outgoing[wire.v], 0.0);
        c = std::min(cXY, cUV);
    } else {
        c = CosineBetween(incoming[0], incoming[1], incoming[2], outgoing[0], outgoing[1], outgoing[2]);
    }
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return 180.0;
    return std::acos(c) * RadToDeg;
}

bool RotaryBendExceeded(AxisVector incoming, AxisVector outgoing)
{
    bool rotary = false;
    for (int i = 3; i <= 5; ++i) rotary = rotary || incoming[i] != 0.0 || outgoing[i] != 0.0;
    if (!rotary) return false;
    NormalizeAxes(incoming);
    NormalizeAxes(outgoing);
    const double s = std::sin(TheGeneralConfig.MaxBendAngle * DegToRad);
    for (int i = 3; i <= 5; ++i)
        if (std::fabs(incoming[i] - outgoing[i]) > s) return true;
    return false;
}

double CornerToleranceVelocity(double angle)
{
    return std::sqrt(TheGeneralConfig.TrajectTol * TheGeneralConfig.CvAcceler) * CornerToleranceFactor / angle;
}

double MaxCornerVelocity(const AxisVector& incoming, const AxisVector& corner, const AxisVector& outgoing,
                         double vel)
{
    const double angle = GetCornerAngle(incoming, Point3D::FromAxes(corner), outgoing);
    const MachineState* active = ActiveMachineState.load();
    const bool continuousPath = active && active->TestFlag(ContinuousPathMode);
    if (continuousPath) {
        if (angle > TheGeneralConfig.MaxBendAngle || RotaryBendExceeded(incoming, outgoing)) {
            LogMessage(LogTrajectoryMessage, "MaxCornerVelocity angle=%f limit=angle", angle);
            return 0.0;
        }
        if (angle < GeometryEpsilon) return NoLimit;
        const double cvAccel = TheGeneralConfig.CvAcceler;
        const double vTol = CornerToleranceVelocity(angle);
        const double r = (incoming.Length() + outgoing.Length()) * CornerRadiusFactor / angle;
        const double vFcp = std::sqrt(cvAccel * r);
        if (vTol > vFcp) {
            if (vel > vFcp)
                LogMessage(LogTrajectoryMessage, "MaxCornerVelocity angle=%f vel=%f limit=Fcp r=%f", angle, vFcp, r);
            return vFcp;
        }
        if (vel > vTol) LogMessage(LogTrajectoryMessage, "MaxCornerVelocity angle=%f vel=%f limit=filter", angle, vTol);
        return vTol;
    }

    if (angle > TheGeneralConfig.MaxStopAngle) {
        LogMessage(LogTrajectoryMessage, "MaxCornerVelocity angle=%f limit=angle", angle);
        return 0.0;
    }
    double result = TheMachineConfig.MaxAxisVelocity;
    AxisVector u1 = incoming;
    AxisVector u2 = outgoing;
    NormalizeAxes(u1);
    NormalizeAxes(u2);
    for (int i = 0; i < NumAxes; ++i) {
        const double jump = std::fabs(u2[i] - u1[i]) * result;
        const double maxJump = Axis(i).MaxJumpVel;
        if (jump > maxJump) result = maxJump / jump * result;
    }
    if (vel > result) LogMessage(LogTrajectoryMessage, "MaxCornerVelocity angle=%f vel=%f limit=jerk", angle, result);
    return result;
}

double ArcAxesAccel(const Transformation& transformation, int normalAxis)
{
    if (transformation.IsTilted()) return GetMinXYZWorkAccel();
    return std::min(Axis((normalAxis + 1) % 3).WorkAcceler.Get(), Axis((normalAxis + 2) % 3).WorkAcceler.Get());
}

double ArcCentripetalAccel(const Transformation& transformation, int normalAxis)
{
    return TheGeneralConfig.CvAccLimited ? TheGeneralConfig.CvAcceler.Get()
                                         : ArcAxesAccel(transformation, normalAxis);
}

void CheckCircularVelocity(const Transformation& transformation, int normalAxis, double length, double height,
                           double radius, double& speed)
{
    const double path = Hypot2(length, height);
    // Without in-plane length the arc is a straight move along the normal axis: the plane's
    // axis speeds and the centripetal limits (k would be infinite) do not apply.
    const bool inPlane = length > 0.0;
    const double k = inPlane ? path / length : 0.0;
    const double centripetal = std::sqrt(ArcCentripetalAccel(transformation, normalAxis) * radius) * k;

    if (transformation.IsTilted()) {
        const double vmax = std::min({Axis(0).MaxVelocity.Get(), Axis(1).MaxVelocity.Get(), Axis(2).MaxVelocity.Get()});
        speed = std::min(speed, vmax);
        if (inPlane) speed = std::min(speed, centripetal);
        return;
    }

    const int p1 = (normalAxis + 1) % 3;
    const int p2 = (normalAxis + 2) % 3;
    if (inPlane) {
        const double vp1 = Axis(p1).MaxVelocity * k;
        const double vp2 = Axis(p2).MaxVelocity * k;
        if (speed > vp1 || speed > vp2) {
            speed = std::min({speed, vp1, vp2});
            LogMessage(LogTrajectoryInfo, "CheckCircularVelocity limit=XY %f", speed);
        }
    }
    if (height != 0.0) {
        const double vz = Axis(normalAxis).MaxVelocity * path / std::fabs(height);
        if (speed > vz) {
            speed = vz;
            LogMessage(LogTrajectoryInfo, "CheckCircularVelocity limit=Z %f", speed);
        }
    }
    if (inPlane && speed > centripetal) {
        speed = centripetal;
        LogMessage(LogTrajectoryInfo, "CheckCircularVelocity limit=centripedal %f", speed);
    }
}

// --- Arcs --------------------------------------------------------------------------

bool RadiiAgree(double sx, double sy, double ex, double ey, double allowance)
{
    // Without roots: with S and E the squared radii, |rs - re| = |S - E| / (rs + re), and
    // (rs + re)^2 >= S + E + 2 min(S, E) (close when the radii are close), so
    // (S - E)^2 <= allowance^2 (S + E + 2 min(S, E)) is enough. The sums here are within
    // a few units of the last place of their value; the test widens |S - E| by far more
    // and leaves a relative millionth besides. Within these ranges no square overflows or
    // loses digits.
    const double s = sx * sx + sy * sy;
    const double e = ex * ex + ey * ey;
    const double sum = s + e;
    if (sum >= 1e-130 && sum <= 1e150 && allowance >= 1e-100) {
        const double difference = std::fabs(s - e) + 1e-14 * sum;
        if (difference * difference * 1.000001 < allowance * allowance * (sum + 2.0 * std::min(s, e))) return true;
    }
    return std::fabs(std::hypot(sx, sy) - std::hypot(ex, ey)) <= allowance;
}

namespace {

// The chord from s to e is long enough to have a direction.
bool HasChord(double sx, double sy, double ex, double ey)
{
    return std::fabs(ex - sx) > GeometryEpsilon || std::fabs(ey - sy) > GeometryEpsilon;
}

void ShiftCentre(double sx, double sy, double& cx, double& cy, double ex, double ey)
{
    const double dx = ex - sx;
    const double dy = ey - sy;
    const double t = 0.5 - ((cx - sx) * dx + (cy - sy) * dy) / (dx * dx + dy * dy);
    cx += t * dx;
    cy += t * dy;
}

void LogRadiusCheck(double sx, double sy, double cx, double cy, double ex, double ey)
{
    // Tested first: a variadic call with six doubles costs more than the test.
    if (IsLogEnabled(LogPositionInfo))
        LogMessage(LogPositionInfo, "CheckRadiusOk S=(%f,%f) C=(%f,%f) E=(%f,%f)", sx, sy, cx, cy, ex, ey);
}

} // namespace

void MoveCentreToBisector(double sx, double sy, double& cx, double& cy, double ex, double ey)
{
    LogRadiusCheck(sx, sy, cx, cy, ex, ey);
    if (HasChord(sx, sy, ex, ey)) ShiftCentre(sx, sy, cx, cy, ex, ey);
}

bool FitArcCentre(double sx, double sy, double& cx, double& cy, double& ex, double& ey, bool clockwise,
                  bool wholeCircle)
{
    LogRadiusCheck(sx, sy, cx, cy, ex, ey);
    const double startRadius = std::hypot(sx - cx, sy - cy);
    // The end onto the circle through the start: it moves by no more than the radii differ.
    const auto endOntoCircle = [&] {
        const double endRadius = std::hypot(ex - cx, ey - cy);
        const double scale = startRadius / endRadius;
        if (!(endRadius > 0.0) || !std::isfinite(scale)) return;
        ex = cx + (ex - cx) * scale;
        ey = cy + (ey - cy) * scale;
    };
    // An end on the start has no chord whose bisector could take the centre: a full circle.
    if (wholeCircle || !HasChord(sx, sy, ex, ey)) {
        // An end a rounding ahead of the start would make a sliver of a second turn: it
        // ends on its start.
        endOntoCircle();
        if ((ex != sx || ey != sy) && GetArcTangents(sx, sy, cx, cy, ex, ey, clockwise).sweep < 180.0) {
            ex = sx;
            ey = sy;
        }
        return true;
    }
    double bx = cx;
    double by = cy;
    ShiftCentre(sx, sy, bx, by, ex, ey);
    // The shift runs along the chord: it moves the path across by its share along the
    // arc's radii, which is all of it once the arc turns through half a circle. (Along the
    // chord the centre keeps its side of it: the sweep stays on its side of a half turn.)
    const double shift = std::hypot(bx - cx, by - cy);
    const double sweep = std::min(GetArcTangents(sx, sy, cx, cy, ex, ey, clockwise).sweep, 180.0);
    const double across = shift * std::sin(0.5 * sweep * DegToRad);
    const double radiiDiffer = std::fabs(startRadius - std::hypot(ex - cx, ey - cy));
    if (across <= std::max(radiiDiffer, Tolerance())) {
        cx = bx;
        cy = by;
    } else {
        endOntoCircle();
    }
    return false;
}

double ArcSagitta(double radius, double sweep)
{
    // r (1 - cos(sweep / 2)), without the cancellation of a small sweep.
    const double s = std::sin(0.25 * sweep * DegToRad);
    return 2.0 * radius * s * s;
}

bool CheckRadiusOk(double sx, double sy, double& cx, double& cy, double ex, double ey)
{
    LogRadiusCheck(sx, sy, cx, cy, ex, ey);
    double diff = 0.0;
    if (HasChord(sx, sy, ex, ey)) {
        diff = std::fabs(Hypot2(cx - sx, cy - sy) - Hypot2(cx - ex, cy - ey));
        ShiftCentre(sx, sy, cx, cy, ex, ey);
    }
    return diff <= TheGeneralConfig.CenterTolerance;
}

AxisVector ArcPoint(AxisVector point, const Point3D& centre, double radius, double angle, double height,
                    int normalAxis)
{
    const int a = (normalAxis + 1) % 3;
    const int b = (normalAxis + 2) % 3;
    double x = 0.0;
    double y = 0.0;
    PolarToXY(angle, radius, x, y);
    point[a] = centre[a] + x;
    point[b] = centre[b] + y;
    point[normalAxis] = height;
    return point;
}

void SetArcSweep(ArcTangents& arc, bool clockwise)
{
    arc.sweep = arc.endAngle - arc.startAngle;
    if (clockwise) {
        arc.sweep = -arc.sweep;
        if (arc.sweep <= 0.0) {
            arc.sweep += 360.0;
            arc.endAngle -= 360.0;
        }
    } else if (arc.sweep <= 0.0) {
        arc.sweep += 360.0;
        arc.startAngle -= 360.0;
    }
}

ArcTangents GetArcTangents(double sx, double sy, double cx, double cy, double ex, double ey, bool clockwise)
{
    ArcTangents arc;
    const double rsx = sx - cx;
    const double rsy = sy - cy;
    const double rex = ex - cx;
    const double rey = ey - cy;
    XYToPolar(rsx, rsy, arc.startAngle, arc.radius);
    XYToPolar(rex, rey, arc.endAngle, arc.radius);
    double inv = arc.radius > 0.0 ? 1.0 / arc.radius : 0.0;
    if (clockwise) inv = -inv;
    SetArcSweep(arc, clockwise);
    arc.startX = -rsy * inv;
    arc.startY = rsx * inv;
    arc.endX = -rey * inv;
    arc.endY = rex * inv;
    return arc;
}

bool CalcArcCentre(double sx, double sy, double ex, double ey, double radius, bool clockwise, double& cx,
                   double& cy)
{
    const double mx = (sx + ex) / 2.0;
    const double my = (sy + ey) / 2.0;
    const double h = Hypot2(mx - sx, my - sy);
    if (h == 0.0 || radius == 0.0) return false;
    const double tol = Tolerance();
    const double r = std::fabs(radius);
    if (h > r - tol) {
        if (h > r + tol) return false;
        cx = mx;
        cy = my;
        return true;
    }
    const double ux = (mx - sx) / h;
    const double uy = (my - sy) / h;
    double d = std::sqrt(radius * radius - h * h);
    if (clockwise == (radius < 0.0)) d = -d;
    cx = mx + uy * d;
    cy = my - ux * d;
    return true;
}

// --- Bounding boxes and limit tests ------------------------------------------------

void GetArcBoundingBox(const Transformation* transformation, const Point3D& start, const Point3D& centre,
                       const Point3D& end, bool clockwise, int normalAxis, double radius, double startAngle,
                       double endAngle, double sweep, Point3D& min, Point3D& max)
{
    min = Point3D(NoLimit, NoLimit, NoLimit);
    max = Point3D(-NoLimit, -NoLimit, -NoLimit);
    const int p1 = (normalAxis + 1) % 3;
    const int p2 = (normalAxis + 2) % 3;

    // The walk always runs counter-clockwise, from the end of a clockwise arc.
    const Point3D& first = clockwise ? end : start;
    const Point3D& last = clockwise ? start : end;
    double angle = clockwise ? endAngle : startAngle;
    double remaining = sweep;

    const bool fine = transformation && (transformation->IsRotated() || transformation->IsDistortedOrMapped());
    const double step = fine ? FineStep : QuadrantStep;
    const int steps = fine ? FineSteps : QuadrantSteps;
    static const StepTurns fineTurns(FineStep, FineSteps);
    static const StepTurns quadrantTurns(QuadrantStep, QuadrantSteps);
    const StepTurns& turns = fine ? fineTurns : quadrantTurns;

    ExtendBox(transformation, first, min, max);
    // At most `steps` crossings of a step boundary lie within one turn, then the last point.
    for (int j = 0; j <= steps; ++j) {
        const double k = std::floor(angle / step + 1.0);
        const double next = k * step;
        remaining -= next - angle;
        if (remaining <= 0.0) break;
        Point3D p = first;
        double x = 0.0;
        double y = 0.0;
        turns.Point(k, radius, x, y);
        p[p1] = centre[p1] + x;
        p[p2] = centre[p2] + y;
        ExtendBox(transformation, p, min, max);
        angle = next;
    }
    ExtendBox(transformation, last, min, max);
}

bool ArcClearlyInside(const MachineState& state, const Point3D& start, const Point3D& centre, const Point3D& end,
                      int normalAxis, double radius)
{
    // In machine coordinates the box of the circle holds the arc's own box, so when it
    // passes, the walk along the arc can be spared. A value that is no finite number would
    // drop out of the box: it makes the sum none (as does a sum that overflows, which only
    // leaves the answer to the walk).
    const double r = std::fabs(radius);
    const double sum = ((r + centre.x) + (centre.y + centre.z)) + ((start.x + start.y) + (start.z + end.x)) +
                       (end.y + end.z);
    if (!std::isfinite(sum)) return false;
    // The circle's reach along each axis: none along the normal.
    const double rx = normalAxis == 0 ? 0.0 : r;
    const double ry = normalAxis == 1 ? 0.0 : r;
    const double rz = normalAxis == 2 ? 0.0 : r;
    const Point3D min(std::min({start.x, end.x, centre.x - rx}), std::min({start.y, end.y, centre.y - ry}),
                      std::min({start.z, end.z, centre.z - rz}));
    const Point3D max(std::max({start.x, end.x, centre.x + rx}), std::max({start.y, end.y, centre.y + ry}),
                      std::max({start.z, end.z, centre.z + rz}));
    Point3D machineMin;
    Point3D machineMax;
    if (!state.GetCurrentTransformation().BoundBoxToMachine(min, max, machineMin, machineMax)) return false;
    return SoftLimitCode(state, machineMin, machineMax) == LimitOk && ClearOfKeepout(machineMin, machineMax);
}

bool ArcClearlyInsideSquared(const MachineState& state, const Point3D& start, const Point3D& centre,
                             const Point3D& end, int normalAxis, double radiusSquare)
{
    const Transformation& transformation = state.GetCurrentTransformation();
    // The sum is no finite number when a value is none (or when it overflows, which only
    // leaves the answer to the root); beyond 1e300 the square's root could come near the
    // margin's reach.
    const double sum = ((centre.x + centre.y) + (centre.z + start.x)) + ((start.y + start.z) + (end.x + end.y)) +
                       (end.z + radiusSquare);
    if (!transformation.IsOffsetOnly() || TheGeneralConfig.AtcHasKeepout || !std::isfinite(sum) ||
        !(radiusSquare <= 1e300))
        return ArcClearlyInside(state, start, centre, end, normalAxis, std::sqrt(radiusSquare));
    // Each machine coordinate is the program's plus the offset, rounded: the end points
    // are tested as the walk tests them. The circle's rounded extremes fl(c -+ r) + off
    // stay within the limits when the distances from the centre's image to the limits
    // exceed r: the margin (a millionth of a millionth of the magnitudes involved) is far
    // beyond the few units of the last place that the sums here, the root and the walk's
    // sums can be off by, and the squares are compared with a relative 1e-12 to spare.
    const Point3D offset = transformation.GetXyzOffset();
    const double tol = Tolerance();
    Point3D lower;
    Point3D upper;
    state.GetXyzLimits(lower, upper);
    const double square = radiusSquare * (1.0 + 1e-12);
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const double low = lower[i] - tol;
        const double high = upper[i] + tol;
        inside = inside && !(std::min(start[i], end[i]) + offset[i] < low) &&
                 !(std::max(start[i], end[i]) + offset[i] > high);
        if (i == normalAxis) continue;
        const double c = centre[i] + offset[i];
        // (Each part scaled before the sum, so that limits near the largest number leave
        // a finite margin.)
        const double margin = 1e-12 * (1.0 + std::fabs(centre[i])) +
                              (1e-12 * std::fabs(offset[i]) + (1e-12 * std::fabs(low) + 1e-12 * std::fabs(high)));
        const double below = (c - low) - margin;
        const double above = (high - c) - margin;
        inside = inside && below > 0.0 && above > 0.0 && square <= below * below && square <= above * above;
    }
    return inside;
}

bool RootIsFiniteAndAtLeast(double square, double bound)
{
    // Above 1e-200 and 1.000001 bound^2 (both rounded) the square exceeds bound^2 itself
    // (bound^2 below 1e-290 is all but lost to the rounding, so the first test decides
    // then), and a square up to 1e300 has a finite root.
    if (square >= 1e-200 && square <= 1e300 && square > bound * bound * 1.000001) return true;
    const double root = std::sqrt(square);
    return root >= bound && std::isfinite(root);
}

int CheckArcKeepout(const MachineState& state, const Point3D& start, const Point3D& centre, const Point3D& end,
                    bool clockwise, int normalAxis, double radius, double startAngle, double endAngle,
                    double sweep)
{
    if (ArcClearlyInside(state, start, centre, end, normalAxis, radius)) return LimitOk;
    const Transformation& transformation = state.GetCurrentTransformation();
    Point3D min;
    Point3D max;
    GetArcBoundingBox(&transformation, start, centre, end, clockwise, normalAxis, radius, startAngle, endAngle,
                      sweep, min, max);
    if (const int code = SoftLimitCode(state, min, max); code != LimitOk) return code;
    return ClearOfKeepout(min, max) ? LimitOk : InKeepout;
}

int CheckLineKeepout(const MachineState& state, bool programCoordinates, const AxisVector& start,
                     const AxisVector& end, bool keepout)
{
    const Transformation& t = state.GetCurrentTransformation();
    const auto toMachine = [&](const AxisVector& p) {
        const Point3D q = Point3D::FromAxes(p);
        return programCoordinates ? t.ToMachine(q) : q;
    };
    const Point3D e = toMachine(end);
    if (const int code = SoftLimitCode(state, e, e); code != LimitOk) return code;
    if (!keepout || !TheGeneralConfig.AtcHasKeepout) return LimitOk;
    return LineHitsKeepout(toMachine(start), e) ? InKeepout : LimitOk;
}

bool IntersectWithPlane(double a0, double a1, double a2, double b0, double b1, double b2, double& c0,
                        double& c1, double level)
{
    if (b2 == a2) return false;
    const double diff = level - a2;
    const double m = diff / (b2 - a2);
    if (std::fabs(diff) > Tolerance() && (m < 0.0 || m > 1.0)) return false;
    c0 = a0 + m * (b0 - a0);
    c1 = a1 + m * (b1 - a1);
    return true;
}

bool IsInRectangle(double u, double v, double umin, double vmin, double umax, double vmax, bool shrink)
{
    const double m = shrink ? -Tolerance() : Tolerance();
    return umin - m < u && u < umax + m && vmin - m < v && v < vmax + m;
}

bool IsInKeepout(const Point3D& p, bool shrink)
{
    if (!TheGeneralConfig.AtcHasKeepout) return false;
    const Point3D mn = KeepoutMin();
    const Point3D mx = KeepoutMax();
    const double m = shrink ? -Tolerance() : Tolerance();
    return IsInRectangle(p.x, p.y, mn.x, mn.y, mx.x, mx.y, shrink) && mn.z - m < p.z && p.z < mx.z + m;
}

bool LineHitsKeepout(const Point3D& s, const Point3D& e)
{
    if (!TheGeneralConfig.AtcHasKeepout) return false;
    const Point3D mn = KeepoutMin();
    const Point3D mx = KeepoutMax();
    for (int i = 0; i < 3; ++i) {
        if (s[i] > mx[i] && e[i] > mx[i]) return false;
        if (s[i] < mn[i] && e[i] < mn[i]) return false;
    }
    // Per pair of faces, the crossing of the upper face's plane, or where the move does
    // not reach that plane the crossing of the lower one.
    for (const BoxFaces& f : {ZFaces, XFaces, YFaces}) {
        Point3D crossing;
        if ((CrossFacePlane(f, s, e, mx[f.across], crossing) || CrossFacePlane(f, s, e, mn[f.across], crossing)) &&
            WithinFace(f, crossing, mn, mx))
            return true;
    }
    return IsInKeepout(e, false);
}

bool LimitJogToKeepout(const Point3D& s, AxisVector& target)
{
    if (!TheGeneralConfig.AtcHasKeepout) return false;
    if (IsInKeepout(s, true)) {
        target[0] = s.x;
        target[1] = s.y;
        target[2] = s.z;
        return true;
    }
    const Point3D mn = KeepoutMin();
    const Point3D mx = KeepoutMax();
    bool moved = false;
    // The face the jog moves towards, upper then lower, per pair; each test works on the
    // target as the ones before left it.
    for (const BoxFaces& f : {ZFaces, XFaces, YFaces}) {
        for (const bool upper : {true, false}) {
            const Point3D t = Point3D::FromAxes(target);
            const bool towards = upper ? s[f.across] > t[f.across] : s[f.across] < t[f.across];
            Point3D crossing;
            if (towards && CrossFacePlane(f, s, t, upper ? mx[f.across] : mn[f.across], crossing) &&
                WithinFace(f, crossing, mn, mx)) {
                target[0] = crossing.x;
                target[1] = crossing.y;
                target[2] = crossing.z;
                moved = true;
            }
        }
    }
    return moved;
}

bool IsWithinSoftLimits(const MachineState& state, const AxisVector& position)
{
    const double tol = Tolerance();
    for (int i = 0; i < NumAxes; ++i)
        if (position[i] < state.GetLowerLimit(i) - tol || position[i] > state.GetUpperLimit(i) + tol) return false;
    return true;
}

void GetSoftLimitDistance(const MachineState& state, const AxisVector& position, const AxisVector& direction,
                          double& backward, double& forward)
{
    double fwd = NoLimit;
    double bwd = -NoLimit;
    for (int i = 0; i < NumAxes; ++i) {
        const double d = direction[i];
        if (d == 0.0) continue;
        const double toUpper = (state.GetUpperLimit(i) - position[i]) / d;
        const double toLower = (state.GetLowerLimit(i) - position[i]) / d;
        fwd = std::min(fwd, d > 0.0 ? toUpper : toLower);
        bwd = std::max(bwd, d > 0.0 ? toLower : toUpper);
    }
    forward = fwd > 0.0 && fwd < NoLimit ? fwd : 0.0;
    backward = bwd < 0.0 && bwd > -NoLimit ? bwd : 0.0;
}

bool IsSamePosition(const AxisVector& a, const AxisVector& b)
{
    const double tol = Tolerance();
    for (int i = 0; i < NumAxes; ++i)
        if (std::fabs(a[i] - b[i]) > tol) return false;
    return true;
}
