#pragma once

// Path geometry and velocity limits shared by everything that produces or consumes motion:
// the interpreter, the look-ahead of the machines, jogging, the radius compensation and
// the drawing post-processor. Free functions without state of their own; they read only
// the global configuration (TheMachineConfig, TheGeneralConfig, TheAxisAssignment) and,
// where named, a machine-state view. They allocate nothing, so the look-ahead can call
// them once per segment.
//
// Angles are degrees. Arcs are given in their plane by the index of the axis normal to it
// (2: XY, 1: ZX, 0: YZ); the plane's first and second axes are (n + 1) % 3 and (n + 2) % 3.
// Every "same place" test uses the configuration's PositionTolerance, half the step of the
// finest axis.

#include "core/Coordinates.h"

class MachineState;
class Transformation;

// A direction component or an angle at or below this counts as zero.
constexpr double GeometryEpsilon = 2.220446049250313e-16;
// "No limit".
constexpr double NoLimit = 1.7976931348623157e308;

// Results of the limit tests (CheckArcKeepout, CheckLineKeepout); only X, Y and Z are
// tested, the axis index is added to the first two.
constexpr int LimitOk = 0;
constexpr int AboveUpperLimit = 256; // + axis
constexpr int BelowLowerLimit = 512; // + axis
constexpr int InKeepout = 1024;
// The error of a move or jog that the keep-out box refuses: "Collision with ATC keepout area".
constexpr int32_t KeepoutCollisionError = -1062;

// --- Directions and axis limits -----------------------------------------------------

// Smallest WorkAcceler / StopAcceler of X, Y and Z, of those the machine has (of every axis
// it has when it has none of them).
double GetMinXYZWorkAccel();
double GetMinXYZStopAccel();

// Scales the vector to unit length over the axes that count (all axes present in the axis
// assignment; on a foam cutter only the longer of the wire-end pairs X/Y and U/V besides
// the others). A vector shorter than half the position tolerance is cleared.
void NormalizeAxes(AxisVector& v);

// Lowers the feed so that no axis of the move exceeds its MaxVelocity.
void LimitFeedToAxes(const AxisVector& move, double& feed);

// What NormalizeAxes and LimitFeedToAxes read of the configuration (the assigned axes, the
// foam cutter's wire pair, the tolerance, the axis speeds), taken once: a caller that
// limits the feed of every move of a program (the preview's time estimate) takes it once
// per run instead of once per move. The results are those of the free functions as long
// as the configuration stays as it was taken.
class AxisLimits {
public:
    // Taken from the configuration now.
    static AxisLimits FromConfig();
    void NormalizeAxes(AxisVector& v) const;
    void LimitFeedToAxes(const AxisVector& move, double& feed) const;

private:
    bool assigned_[NumAxes] = {};
    // The foam cutter's U and V slots, both -1 on other machines or without them.
    int wireU_ = -1;
    int wireV_ = -1;
    double halfTolerance_ = 0.0;
    double maxVelocity_[NumAxes] = {};
    // A feed from 0 up to this leaves every assigned axis within its speed in any
    // direction of the assigned axes (below 0 where that cannot be said).
    double freeFeed_ = -1.0;
};

// Largest path acceleration along the direction; NoLimit for a direction without any
// component.
double GetMaxAccelAlong(AxisVector direction);

// sqrt(8 TrajectTol / GetMinXYZWorkAccel).
double CalcAccelTimeConstant();

// --- Corners -----------------------------------------------------------------------

// Angle 0..180 between the incoming and the outgoing move at the corner point: 0 a
// straight continuation, 180 a reversal. Rotary motion of a drum axis counts as
// tangential motion at the corner. Only X, Y and Z take part (on a foam cutter the
// sharper of the X/Y and U/V corners); a move without such motion has no direction and
// makes no corner, so the result is 0.
double GetCornerAngle(AxisVector incoming, const Point3D& corner, AxisVector outgoing);

// True when a rotary component (A, B, C) of the normalised moves changes by more than
// sin(MaxBendAngle).
bool RotaryBendExceeded(AxisVector incoming, AxisVector outgoing);

// The speed at which the path tolerance lets a continuous path turn by `angle` degrees
// (above 0): sqrt(TrajectTol x CvAcceler) x 163.92 / angle.
double CornerToleranceVelocity(double angle);

// Highest speed at which the corner between the two moves may be passed: 0 makes the
// machine stop there, NoLimit means no limit. In continuous-path mode of the active
// machine state the path tolerance and the centripetal acceleration decide; in exact-stop
// mode the speed jump of every axis. `vel` only decides whether the limit is logged.
double MaxCornerVelocity(const AxisVector& incoming, const AxisVector& corner,
                         const AxisVector& outgoing, double vel);

// The acceleration of the axes that an arc in the plane normal to `normalAxis` turns
// through: the smaller WorkAcceler of the plane's two axes; under a tilted transformation
// the smallest of X, Y and Z.
double ArcAxesAccel(const Transformation& transformation, int normalAxis);

// The centripetal acceleration an arc may take: ArcAxesAccel, or CvAcceler where
// CvAccLimited is on.
double ArcCentripetalAccel(const Transformation& transformation, int normalAxis);

// Lowers `speed` to the limits of an arc: axis speeds and centripetal accelerations of the
// arc's plane, and the normal axis's speed on a helix. `length` is the arc's length in its
// plane, `height` its helix height. An arc of no length in its plane is a straight move
// along the normal axis: only that axis's speed limits it.
void CheckCircularVelocity(const Transformation& transformation, int normalAxis, double length,
                           double height, double radius, double& speed);

// --- Arcs --------------------------------------------------------------------------

// True when start and end lie at the same distance from the centre, within
// CenterTolerance; the centre is moved onto the chord's perpendicular bisector either way.
// A full circle (start on end) changes nothing and passes.
bool CheckRadiusOk(double sx, double sy, double& cx, double& cy, double ex, double ey);

// True when |hypot(sx, sy) - hypot(ex, ey)| <= allowance, exactly as std::hypot decides
// it: the squared radii pass radii that clearly agree, std::hypot decides the rest (near
// the boundary, for lengths whose squares would overflow or underflow, and every
// refusal).
bool RadiiAgree(double sx, double sy, double ex, double ey, double allowance);

// Moves the centre onto the chord's perpendicular bisector as CheckRadiusOk does, without
// its test.
void MoveCentreToBisector(double sx, double sy, double& cx, double& cy, double ex, double ey);

// The centre and end an arc is cut with, from its programmed start, centre and end
// (plane coordinates) and its direction, for an arc whose radii agree (RadiiAgree), so
// that both lie on one circle. A whole circle (`wholeCircle`: the caller knows it for one,
// as the interpreter does where the end, as read, is the start; or an end exactly on the
// start) keeps its centre, and its end moves onto the circle through the start by no more
// than the radii differ; an end that lies (by what reads as no difference) ahead of the
// start moves onto the start, so that no sliver of a second turn follows. Any other arc is the arc of the sweep its start,
// end, centre and direction give, however short its chord: its centre moves onto the
// chord's perpendicular bisector where that moves the path across by no more than the
// radii differ (or half a step, PositionTolerance), so that a flat arc's centre may move
// far, along its path; an arc close to a full turn keeps its centre (on the bisector it
// would swing the whole circle aside), and its end moves onto the circle through the
// start: no end but a whole circle's moves by more than the radii differ. True for a
// whole circle.
bool FitArcCentre(double sx, double sy, double& cx, double& cy, double& ex, double& ey, bool clockwise,
                  bool wholeCircle);

// How far an arc of `radius` and `sweep` (degrees, 0 to 360) strays from its chord: its
// sagitta. An arc whose sagitta is below half a step (PositionTolerance) is one the
// machine cuts as a straight move.
double ArcSagitta(double radius, double sweep);

// Radius (at the end point), start and end angle, sweep in (0, 360] and the unit tangents
// in the direction of travel at start and end. Counter-clockwise the start angle plus the
// sweep is the end angle, clockwise minus; start on end is a full circle. An arc of radius
// 0 has no direction: its tangents are (0, 0).
struct ArcTangents {
    double radius = 0.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    double sweep = 0.0;
    double startX = 0.0;
    double startY = 0.0;
    double endX = 0.0;
    double endY = 0.0;
};
ArcTangents GetArcTangents(double sx, double sy, double cx, double cy, double ex, double ey, bool clockwise);
// The sweep of an arc from its start and end angles (degrees, as XYToPolar gives them),
// in (0, 360]: equal angles make a full circle; the end angle (clockwise) or the start
// angle (counter-clockwise) is moved a turn back where the sweep needs it.
void SetArcSweep(ArcTangents& arc, bool clockwise);

// The point of an arc in the plane normal to axis `normalAxis` (0..2): at `angle` (degrees)
// on `radius` around `centre` in the plane's two axes, at `height` along the normal; the
// other axes keep the values of `point`.
AxisVector ArcPoint(AxisVector point, const Point3D& centre, double radius, double angle, double height,
                    int normalAxis);

// The centre of the arc from start to end with the signed radius: clockwise with a
// positive radius (at most a half circle) it lies right of the chord, counter-clockwise
// left; a negative radius takes the other centre. A chord within the tolerance of the
// diameter gives the half circle. False when start and end coincide, the radius is 0 or
// the chord is longer than the diameter (plus the tolerance at both ends).
bool CalcArcCentre(double sx, double sy, double ex, double ey, double radius, bool clockwise, double& cx,
                   double& cy);

// --- Bounding boxes and limit tests ------------------------------------------------

// Grows the box [min, max] to hold the point (inline: the preview grows its extents with
// every point it draws).
inline void ExtendBoundingBox(const Point3D& p, Point3D& min, Point3D& max)
{
    if (p.x < min.x) min.x = p.x;
    if (p.x > max.x) max.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.y > max.y) max.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.z > max.z) max.z = p.z;
}

// The box of an arc: its end points and every crossing of a quadrant boundary, or, under a
// transformation that rotates, distorts or maps, a point every 5 degrees, converted to
// machine coordinates. Without a transformation the box is in the arc's own coordinates.
// Angles and sweep as GetArcTangents gives them.
void GetArcBoundingBox(const Transformation* transformation, const Point3D& start, const Point3D& centre,
                       const Point3D& end, bool clockwise, int normalAxis, double radius, double startAngle,
                       double endAngle, double sweep, Point3D& min, Point3D& max);

// True when a box around the whole circle of the arc, its end points included, lies within
// the view's soft limits and clear of the keep-out box: then CheckArcKeepout gives LimitOk
// without walking along the arc (it makes this test first). False says nothing.
bool ArcClearlyInside(const MachineState& state, const Point3D& start, const Point3D& centre, const Point3D& end,
                      int normalAxis, double radius);

// ArcClearlyInside with the square of the radius as Hypot2 sums it in place of its root:
// true only where ArcClearlyInside of the root is. Under a transformation that only
// offsets and without a keep-out box the circle is tested against the limits on squares,
// with a margin far beyond the rounding (so that the answer is ready before a root would
// be); otherwise the root is taken.
bool ArcClearlyInsideSquared(const MachineState& state, const Point3D& start, const Point3D& centre,
                             const Point3D& end, int normalAxis, double radiusSquare);

// sqrt(square) >= bound and finite, decided without the root where the square is clearly
// beyond bound^2 and clearly finite.
bool RootIsFiniteAndAtLeast(double square, double bound);

// Soft limits of X, Y, Z and the keep-out box against an arc in program coordinates of
// the view's current transformation: a result code above.
int CheckArcKeepout(const MachineState& state, const Point3D& start, const Point3D& centre, const Point3D& end,
                    bool clockwise, int normalAxis, double radius, double startAngle, double endAngle,
                    double sweep);

// Soft limits of X, Y, Z at the end of a line (the start is not tested) and, when
// `keepout` is set, the keep-out box along it: a result code above. With
// `programCoordinates` the points are converted by the view's current transformation.
int CheckLineKeepout(const MachineState& state, bool programCoordinates, const AxisVector& start,
                     const AxisVector& end, bool keepout);

// Where the segment a-b crosses the plane coordinate 2 = level: the crossing's coordinates
// 0 and 1. False when the segment is parallel to the plane or does not reach it (a start
// on the plane within the tolerance counts as reaching it). Callers permute the axes so
// that the plane's axis comes third.
bool IntersectWithPlane(double a0, double a1, double a2, double b0, double b1, double b2, double& c0,
                        double& c1, double level);

// Strictly inside the rectangle widened by the position tolerance (narrowed with
// `shrink`).
bool IsInRectangle(double u, double v, double umin, double vmin, double umax, double vmax, bool shrink);

// Inside the tool changer's keep-out box, widened (or narrowed with `shrink`) by the
// tolerance; false when the configuration has no keep-out box.
bool IsInKeepout(const Point3D& p, bool shrink);

// True when the straight move from start to end enters the keep-out box.
bool LineHitsKeepout(const Point3D& start, const Point3D& end);

// Shortens a jog from `start` so that it stops at the surface of the keep-out box, or,
// when the start lies inside the box, keeps X, Y and Z where they are. True when the
// target was changed; its other six axes never are.
bool LimitJogToKeepout(const Point3D& start, AxisVector& target);

// All nine axes within the view's soft limits widened by the tolerance.
bool IsWithinSoftLimits(const MachineState& state, const AxisVector& position);

// How far the position may move along the direction within the soft limits:
// position + t * direction stays inside for backward <= t <= forward (backward <= 0 <=
// forward; 0 and 0 for a zero direction). No tolerance applies.
void GetSoftLimitDistance(const MachineState& state, const AxisVector& position, const AxisVector& direction,
                          double& backward, double& forward);

// All nine axes within the position tolerance of each other.
bool IsSamePosition(const AxisVector& a, const AxisVector& b);
