/*
 * Checks the geometry that path planning rests on, largely through tables of named cases with
 * hand-derived results: unit vectors, feed and acceleration limits, corner angles, arcs, plane
 * crossings, the keep-out box and the jog limit. The functions under test read global settings, so
 * a test sets the machine, drum axis or keep-out box first and calls afterwards. For arcs the data
 * runs in two stages: GetArcTangents yields radius, angles and sweep, and GetArcBoundingBox takes
 * them together with the same three points and direction. Where a function replaces a square root
 * or hypot by a cheaper decision, the plain formula serves as reference and both must give the
 * same answer for extreme values too.
 */
#include "machine/PathGeometry.h"

#include "machine/Transformation.h"

#include "GeometryConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
// Motor axis ids as SetMachine takes them. They are not slots of an AxisVector: X has id 1 but
// slot 0, and on the foam cutter U has id 7 but slot 3.
constexpr int X = 1, Y = 2, Z = 3, U = 7, V = 8;

void ExpectVector(const AxisVector& actual, const AxisVector& expected, const char* what)
{
    // Runs over all slots, not just the assigned axes, so a function that disturbs an axis it
    // should have left alone fails here as well.
    for (int i = 0; i < NumAxes; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " axis " << i;
}

void ExpectPoint(const Point3D& actual, const Point3D& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

} // namespace

using PathGeometryTest = GeometryConfigTest;

TEST_F(PathGeometryTest, NormalizeAxesScalesOverPresentAxesOrClears)
{
    // A vector too short to give a direction is cleared instead of divided: 0.0002 becomes 0,
    // while 0.0003 becomes a full 1. In the last row the length stays 5 despite the 10 in slot 6,
    // and that slot comes out as 10 / 5 = 2.
    const struct {
        const char* name;
        AxisVector in;
        AxisVector out;
    } cases[] = {
        {"zero", Vec(0, 0), Vec(0, 0)},
        {"3-4-5", Vec(3, 4), Vec(0.6, 0.8)},
        {"below half the tolerance", Vec(0.0002, 0), Vec(0, 0)},
        {"above half the tolerance", Vec(0.0003, 0), Vec(1, 0)},
        {"rotary counts", Vec(0, 0, 0, 2), Vec(0, 0, 0, 1)},
        // U is not assigned: it does not add to the length but is scaled with the rest.
        {"absent axis", WithAxis(Vec(3, 4), 6, 10), WithAxis(Vec(0.6, 0.8), 6, 2)},
    };
    for (const auto& c : cases) {
        // NormalizeAxes works in place, so it gets a copy of the constant table entry.
        AxisVector v = c.in;
        NormalizeAxes(v);
        ExpectVector(v, c.out, c.name);
    }
}

// The foam cutter's wire ends move as pairs X/Y and U/V; the longer pair sets the length.
TEST_F(PathGeometryTest, FoamCutterNormalisesOverTheLongerWirePair)
{
    SetMachine(MachineTypeFoamCutter, {X, Y, U, V});
    // The slot of a letter depends on the configured machine, so the lookup has to follow
    // SetMachine. The asserts pin slots 3 and 4, which other code here uses as plain numbers.
    const int u = TheAxisAssignment.GetAxisOfLetter('U');
    const int v = TheAxisAssignment.GetAxisOfLetter('V');
    ASSERT_EQ(u, 3);
    ASSERT_EQ(v, 4);
    const auto xyuv = [&](double x, double y, double uu, double vv) { return WithAxis(WithAxis(Vec(x, y), u, uu), v, vv); };

    // One divisor serves all four axes, which keeps the two wire ends in proportion. For (1, 0)
    // and (2, 0) the pair lengths are 1 and 2, so everything is divided by 2; for (3, 4) and (1,
    // 0) the divisor is 5 and U becomes 0.2.
    const struct {
        const char* name;
        AxisVector in;
        AxisVector out;
    } cases[] = {
        {"U/V longer", xyuv(1, 0, 2, 0), xyuv(0.5, 0, 1, 0)},
        {"X/Y longer", xyuv(3, 4, 1, 0), xyuv(0.6, 0.8, 0.2, 0)},
        {"equal: X/Y counts", xyuv(0, 2, 2, 0), xyuv(0, 1, 1, 0)},
    };
    for (const auto& c : cases) {
        AxisVector n = c.in;
        NormalizeAxes(n);
        ExpectVector(n, c.out, c.name);
    }

    // Without a V axis there is no pair: every present axis counts.
    SetMachine(MachineTypeFoamCutter, {X, Y, U});
    // X = 1 and U = 2 give a single length of sqrt(1 + 4), unlike the pairwise rule above, which
    // would pick one end's length.
    AxisVector n = WithAxis(Vec(1, 0), 3, 2);
    NormalizeAxes(n);
    ExpectVector(n, WithAxis(Vec(1 / std::sqrt(5.0), 0), 3, 2 / std::sqrt(5.0)), "no V");
}

TEST_F(PathGeometryTest, FeedIsLimitedByEveryAxisOfTheMove)
{
    // An axis carries the feed times its share of the move's length, so its limit is divided by
    // that share. For (3, 0, 4) the length is 5: X allows 100 * 5 / 3 = 166.7, then Z allows 50 *
    // 5 / 4 = 62.5, and the lowest wins.
    const struct {
        const char* name;
        AxisVector move;
        double feed;
        double limited;
    } cases[] = {
        {"pure Z above its limit", Vec(0, 0, 7), 80, 50},
        {"XY diagonal", Vec(5, 5), 1000, 100 * std::sqrt(2.0)},
        {"within limits", Vec(1, 0), 60, 60},
        {"X then Z lowers again", Vec(3, 0, 4), 1000, 62.5},
        {"zero move", Vec(0, 0), 500, 500},
    };
    for (const auto& c : cases) {
        // The feed is passed by reference and only ever lowered in these cases; a zero move has no
        // shares to judge by and leaves 500 as it is.
        double feed = c.feed;
        LimitFeedToAxes(c.move, feed);
        EXPECT_NEAR(feed, c.limited, 1e-9) << c.name;
    }
}

TEST_F(PathGeometryTest, AccelerationLimits)
{
    // Z has the lowest acceleration of the three axes here, 500 against 1000 for X and 800 for Y,
    // so it decides the work value.
    EXPECT_DOUBLE_EQ(GetMinXYZWorkAccel(), 500.0);
    EXPECT_DOUBLE_EQ(GetMinXYZStopAccel(), 1000.0);
    // 8 * 0.01 / 500 is 0.00016, whose root is about 0.01265. The divisor is the smallest work
    // acceleration checked above, so a change there moves this value too.
    EXPECT_NEAR(CalcAccelTimeConstant(), std::sqrt(8 * 0.01 / 500.0), 1e-12);

    // The sign of a component does not matter, only its share of the length. Along (1, 1) each
    // share is 1 / sqrt(2), so Y allows 800 * sqrt(2) = 1131 and X 1414; the smaller one holds.
    EXPECT_DOUBLE_EQ(GetMaxAccelAlong(Vec(-3, 0)), 1000.0);
    EXPECT_DOUBLE_EQ(GetMaxAccelAlong(Vec(0, 2)), 800.0);
    EXPECT_NEAR(GetMaxAccelAlong(Vec(1, 1)), 800.0 * std::sqrt(2.0), 1e-9);
    // Without a direction no axis restricts the move. NoLimit is a marker, so it is compared
    // exactly and not within a tolerance.
    EXPECT_EQ(GetMaxAccelAlong(Vec(0, 0)), NoLimit);
}

// A machine without Z (the foam cutter: X Y and the wire's other end U V in the slots
// after Z) takes its path and stop accelerations from the axes it has: Z's record holds
// nothing configured. Without X, Y and Z the axes it has count.
TEST_F(PathGeometryTest, AccelerationLimitsOfTheAxesTheMachineHas)
{
    const struct {
        const char* name;
        int machineType;
        MotorAxisIds ids;
        double work;
    } cases[] = {
        {"foam cutter X Y U V", MachineTypeFoamCutter, {1, 2, 7, 8}, 800.0},
        {"X alone", MachineTypeMilling, {1}, 1000.0},
        {"A alone", MachineTypeMilling, {4}, 900.0},
    };
    for (const auto& c : cases) {
        // The machine is set first and Z's record written after it, so that the zeros stand in the
        // record when the limits are read. A minimum that took in the absent Z would then not
        // match the expected value.
        GeometryConfig::SetMachine(c.machineType, c.ids);
        // Z's record as a set without Z leaves it.
        GeometryConfig::SetAxis(AxisZ, 0.1, 0.1, 0.0, 0.0, 0.0);
        EXPECT_DOUBLE_EQ(GetMinXYZWorkAccel(), c.work) << c.name;
        EXPECT_DOUBLE_EQ(GetMinXYZStopAccel(), 2.0 * c.work) << c.name;
    }
    // Relies on the state the last table row leaves behind: A is the only axis, with 900.
    // Reordering the rows changes the expected value.
    EXPECT_NEAR(CalcAccelTimeConstant(), std::sqrt(8 * 0.01 / 900.0), 1e-12);
}

// The angle is in degrees, from 0 for straight on to 180 for a reversal, and depends on direction
// only, not on the lengths of the moves. Rotary motion takes part only when a drum axis turns it
// into motion of the surface.
TEST_F(PathGeometryTest, CornerAngleBetweenMoves)
{
    // Rotary coordinates are in degrees, so the 0.1 rad is converted. At a distance of 10 from the
    // axis it moves the surface by 10 * 0.1 = 1, a plain unit step for the drum rows.
    const double a = 0.1 * RadToDeg; // a rotation of 0.1 rad
    const struct {
        const char* name;
        // -1 means no drum, 0 a drum turning about X (its angle in slot 3), 1 one turning about Y
        // (slot 4).
        int drumAxis;
        AxisVector in;
        // The point where the two moves meet. It matters for the drum rows, where the surface
        // direction is the cross product of the rotation and this position: (0.1, 0, 0) x (0, 0,
        // 10) = (0, -1, 0).
        Point3D corner;
        AxisVector out;
        double angle;
    } cases[] = {
        {"straight", -1, Vec(1, 0), {}, Vec(3, 0), 0},
        {"right angle", -1, Vec(1, 0), {}, Vec(0, 2), 90},
        {"reversal", -1, Vec(1, 0), {}, Vec(-1, 0), 180},
        {"45 degrees", -1, Vec(1, 0), {}, Vec(1, 1), 45},
        {"into Z", -1, Vec(1, 0), {}, Vec(0, 0, -1), 90},
        {"rotary only counts not", -1, Vec(1, 0), {}, Vec(1, 0, 0, 45), 0},
        // Zero-length moves have no direction: no corner, never NaN.
        {"zero incoming", -1, Vec(0, 0), {}, Vec(1, 0), 0},
        {"zero both", -1, Vec(0, 0), {}, Vec(0, 0), 0},
        {"pure rotary, no drum", -1, Vec(1, 0), {}, Vec(0, 0, 0, 30), 0},
        // A drum turning about X at 10 above its axis moves the surface along -Y.
        {"drum A after X", 0, Vec(1, 0), {0, 0, 10}, Vec(0, 0, 0, a), 90},
        {"drum A continues -Y", 0, Vec(0, -1), {0, 0, 10}, Vec(0, 0, 0, a), 0},
        {"drum A reverses +Y", 0, Vec(0, 1), {0, 0, 10}, Vec(0, 0, 0, a), 180},
        // A drum turning about Y at X = 10 moves the surface along -Z.
        {"drum B continues -Z", 1, Vec(0, 0, -1), {10, 0, 0}, WithAxis(Vec(0, 0), 4, a), 0},
    };
    for (const auto& c : cases) {
        // GetCornerAngle reads the drum axis from the global configuration, so it is set for each
        // row, including back to -1, before the call.
        TheMachineConfig.DrumAxis = c.drumAxis;
        const double angle = GetCornerAngle(c.in, c.corner, c.out);
        EXPECT_FALSE(std::isnan(angle)) << c.name;
        EXPECT_NEAR(angle, c.angle, 1e-6) << c.name;
    }
}

TEST_F(PathGeometryTest, FoamCutterCornerIsTheSharperWireEnd)
{
    SetMachine(MachineTypeFoamCutter, {X, Y, U, V});
    // Slots 3 and 4 hold U and V only because the machine was set to X, Y, U, V just before.
    const auto xyuv = [](double x, double y, double u, double v) { return WithAxis(WithAxis(Vec(x, y), 3, u), 4, v); };
    // X/Y goes straight on (0 degrees) while U/V turns from +X to +Y direction (90), and the
    // larger angle is the result. The next check swaps the roles: X/Y turns by 45 and U/V goes
    // straight.
    EXPECT_NEAR(GetCornerAngle(xyuv(1, 0, 1, 0), {}, xyuv(1, 0, 0, 1)), 90.0, 1e-9);
    EXPECT_NEAR(GetCornerAngle(xyuv(1, 0, 1, 0), {}, xyuv(1, 1, 1, 0)), 45.0, 1e-9);
    // One wire end standing still makes no corner of its own.
    EXPECT_NEAR(GetCornerAngle(xyuv(1, 0, 0, 0), {}, xyuv(0, 1, 0, 0)), 90.0, 1e-9);
    // U/V starts from rest and X/Y never moves, so neither end has both an incoming and an
    // outgoing direction, and the angle is 0.
    EXPECT_NEAR(GetCornerAngle(xyuv(0, 0, 0, 0), {}, xyuv(0, 0, 1, 0)), 0.0, 1e-9);
}

TEST_F(PathGeometryTest, RotaryBendIsComparedWithTheBendAngle)
{
    // What is compared with the sine is the change of a rotary axis's share in the normalised
    // move. (1, 0, 0, 0.5) has length 1.118, giving A a share of 0.447, below 0.5; with 0.6 the
    // length is 1.166 and the share 0.514, above it.
    TheGeneralConfig.MaxBendAngle = 30.0; // sin 30 = 0.5
    // A right angle in X/Y is no rotary bend. The same holds below for a move that is merely twice
    // as long, since normalising makes both directions equal.
    EXPECT_FALSE(RotaryBendExceeded(Vec(1, 0), Vec(0, 1)));
    EXPECT_TRUE(RotaryBendExceeded(Vec(1, 0), Vec(0, 0, 0, 1)));
    EXPECT_FALSE(RotaryBendExceeded(Vec(1, 0, 0, 1), Vec(2, 0, 0, 2)));
    EXPECT_FALSE(RotaryBendExceeded(Vec(1, 0, 0, 0), Vec(1, 0, 0, 0.5))); // A: 0 to 0.447
    EXPECT_TRUE(RotaryBendExceeded(Vec(1, 0, 0, 0), Vec(1, 0, 0, 0.6)));  // A: 0 to 0.514
}

// Moving the centre along the chord onto its bisector; the test measures the radii
// before the correction.
TEST_F(PathGeometryTest, RadiusCheckCorrectsTheCentre)
{
    // For the centre (1.005, 5) the radii to start and end differ by about 0.002 and pass; for
    // (1.1, 5) they differ by about 0.039 and fail. The chord from (0, 0) to (2, 2) has the
    // bisector x + y = 2, so (0.1, 2.1) slides by (-0.1, -0.1) to (0, 2). A full circle has no
    // chord, so its centre stays.
    const struct {
        const char* name;
        double sx, sy, cx, cy, ex, ey;
        bool ok;
        double cxOut, cyOut;
    } cases[] = {
        {"exact", 0, 0, 1, 5, 2, 0, true, 1, 5},
        {"within tolerance", 0, 0, 1.005, 5, 2, 0, true, 1, 5},
        {"beyond tolerance", 0, 0, 1.1, 5, 2, 0, false, 1, 5},
        {"diagonal chord", 0, 0, 0.1, 2.1, 2, 2, false, 0, 2},
        {"full circle", 1, 0, 0.3, 0.2, 1, 0, true, 0.3, 0.2},
    };
    for (const auto& c : cases) {
        double cx = c.cx;
        double cy = c.cy;
        // The centre is passed by reference and corrected even when the check fails, so a caller
        // that needs the programmed centre after a refusal has to keep its own copy.
        EXPECT_EQ(CheckRadiusOk(c.sx, c.sy, cx, cy, c.ex, c.ey), c.ok) << c.name;
        EXPECT_NEAR(cx, c.cxOut, 1e-12) << c.name;
        EXPECT_NEAR(cy, c.cyOut, 1e-12) << c.name;
        // Without the test the centre moves to the same place, to the last bit.
        double bx = c.cx;
        double by = c.cy;
        MoveCentreToBisector(c.sx, c.sy, bx, by, c.ex, c.ey);
        EXPECT_EQ(bx, cx) << c.name;
        EXPECT_EQ(by, cy) << c.name;
    }
}

TEST_F(PathGeometryTest, RadiiAgreeDecidesAsHypotDoes)
{
    // The reference for the decision. Because of <=, a difference equal to the allowance still
    // agrees, and a NaN in any operand makes the comparison false, so such radii never agree.
    const auto byHypot = [](double sx, double sy, double ex, double ey, double allowance) {
        return std::fabs(std::hypot(sx, sy) - std::hypot(ex, ey)) <= allowance;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The extreme rows have squares that leave the range of a double: 1e200 squared overflows.
    // There the radii differ by about 1e193 / sqrt(2) = 7.1e192, which is within 1e193, so the
    // right answer is still yes. With an infinite coordinate the difference is infinite and the
    // answer no.
    const struct {
        const char* name;
        double sx, sy, ex, ey, allowance;
    } cases[] = {
        {"equal radii", 3, 4, 5, 0, 0.01},
        {"equal radii, no allowance", 3, 4, 4, 3, 0.0},
        {"far apart", 1, 1, 10, 10, 0.01},
        {"difference at the allowance", 1, 0, 1.5, 0, 0.5},
        {"one unit of the last place over", 1, 0, 1.5, 0, std::nextafter(0.5, 0.0)},
        {"irrational radii at the allowance", 1, 1, 2, 2, std::sqrt(2.0)},
        {"negative allowance", 1, 0, 1, 0, -1e-300},
        {"squares overflow", 1e200, 1e200, 1e200, 1.0000001e200, 1e193},
        {"squares overflow, equal", 1e300, 1e300, 1e300, 1e300, 0.0},
        {"squares underflow", 1e-200, 1e-200, 2e-200, 0, 1e-210},
        {"one radius tiny", 1e-170, 0, 1e-3, 1e-3, 0.0015},
        {"zero radii", 0, 0, 0, 0, 0.0},
        {"infinite coordinate", inf, 0, 1, 0, 1.0},
        {"not a number", nan, 0, 1, 0, 1.0},
        {"allowance not a number", 1, 0, 1, 0, nan},
        {"allowance infinite", 1e10, 0, 1, 0, inf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RadiiAgree(c.sx, c.sy, c.ex, c.ey, c.allowance), byHypot(c.sx, c.sy, c.ex, c.ey, c.allowance))
            << c.name;
    // Differences right around the allowance, over many scales and directions, with
    // allowances from far above the rounding of the radii down to it.
    int checked = 0;
    // Grows geometrically, so that small and large magnitudes get equally many samples: 21 scales
    // from 1e-9 up to below 1e9.
    for (double scale = 1e-9; scale < 1e9; scale *= 7.3) {
        for (int k = 0; k < 120; ++k) {
            const double angle = 0.37 * k;
            const double rs = scale * (1.0 + 0.013 * k);
            // The allowance is relative to the scale. The smallest, 3e-16, is about the rounding
            // error of the radii themselves, so there the last bit decides.
            const double allowance = scale * (k % 3 == 0 ? 1e-3 : k % 3 == 1 ? 1e-12 : 3e-16);
            const double sx = rs * std::cos(angle);
            const double sy = rs * std::sin(angle);
            // The end radius is meant to differ by exactly the allowance, or by its next double
            // below or above; rounding in the sum and in the coordinates then scatters the cases
            // to both sides of the limit.
            for (const double d : {allowance, std::nextafter(allowance, 0.0), std::nextafter(allowance, 1e300)}) {
                const double re = rs + d;
                // The end point lies in another direction than the start, so its coordinates round
                // differently and the radii are not equal or offset by construction alone.
                const double ex = re * std::sin(angle * 1.7);
                const double ey = re * std::cos(angle * 1.7);
                EXPECT_EQ(RadiiAgree(sx, sy, ex, ey, allowance), byHypot(sx, sy, ex, ey, allowance))
                    << scale << " " << k;
                checked += byHypot(sx, sy, ex, ey, allowance) ? 1 : 0;
            }
        }
    }
    // Two functions that both said no throughout would also match; at least one agreeing pair is
    // required to make the comparison mean something.
    EXPECT_GT(checked, 0);
}

TEST_F(PathGeometryTest, RootBoundDecidesAsTheRootDoes)
{
    // The root of a negative number is NaN, which fails the comparison. The finiteness test is
    // needed for bounds such as -infinity, which an infinite root would otherwise satisfy.
    const auto byRoot = [](double square, double bound) {
        const double root = std::sqrt(square);
        return root >= bound && std::isfinite(root);
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    int passed = 0;
    // The bound 1e-160 has a square in the subnormal range, where few digits are left, so
    // comparing squares alone loses precision. For bounds of zero or less, any finite root passes.
    for (const double bound : {0.0005, 1.0, 3.0, 1e-3 / 3.0, 1e-150, 1e-160, 1e149, 1e151, 0.0, -1.0, -inf, inf, nan}) {
        std::vector<double> squares = {0.0, tiny, 1e-300, 1e-200, 1e-199, 1e300, 1.0000001e300, max, inf, nan, -1.0};
        // Around bound^2 and the square of the bound's neighbours.
        for (const double b : {std::nextafter(bound, 0.0), bound, std::nextafter(bound, inf)}) {
            // b * b is itself rounded, so the place where the root reaches the bound may lie a few
            // doubles away from it. Four steps down and a run of nine values cover the neighbours
            // from four below to four above.
            double square = b * b;
            for (int i = 0; i < 4; ++i) square = std::nextafter(square, 0.0);
            for (int i = 0; i < 9; ++i, square = std::nextafter(square, inf)) squares.push_back(square);
            squares.push_back(b * b * 1.000001);
            squares.push_back(std::nextafter(b * b * 1.000001, inf));
        }
        for (const double square : squares) {
            EXPECT_EQ(RootIsFiniteAndAtLeast(square, bound), byRoot(square, bound)) << square << " " << bound;
            passed += byRoot(square, bound) ? 1 : 0;
        }
    }
    EXPECT_GT(passed, 0);
}

TEST_F(PathGeometryTest, ArcTangentsAnglesAndSweep)
{
    // Angles are in degrees. Going counter-clockwise the end angle is the larger one, going
    // clockwise the smaller, and the sweep is their positive difference. To keep that order 360 is
    // taken off one angle: clockwise from 0 to 90 ends at -270, counter-clockwise from 90 to 0
    // starts at -270. Equal end points mean a full circle, not an empty arc.
    const struct {
        const char* name;
        double sx, sy, cx, cy, ex, ey;
        bool cw;
        // In the order radius, start angle, end angle, sweep, then the unit direction of travel at
        // the start (x, y) and at the end (x, y). Counter-clockwise from (1, 0) the start
        // direction is (0, 1).
        ArcTangents out;
    } cases[] = {
        {"quarter ccw", 1, 0, 0, 0, 0, 1, false, {1, 0, 90, 90, 0, 1, -1, 0}},
        {"three quarters cw", 1, 0, 0, 0, 0, 1, true, {1, 0, -270, 270, 0, -1, 1, 0}},
        {"quarter cw", 0, 1, 0, 0, 1, 0, true, {1, 90, 0, 90, 1, 0, 0, -1}},
        {"three quarters ccw", 0, 1, 0, 0, 1, 0, false, {1, -270, 0, 270, -1, 0, 0, 1}},
        {"full circle ccw", 3, 2, 1, 2, 3, 2, false, {2, -360, 0, 360, 0, 1, 0, 1}},
        {"full circle cw", 3, 2, 1, 2, 3, 2, true, {2, 0, -360, 360, 0, -1, 0, -1}},
        // No radius, no direction: zero tangents rather than NaN.
        {"zero radius", 3, 3, 3, 3, 3, 3, false, {0, -360, 0, 360, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const ArcTangents a = GetArcTangents(c.sx, c.sy, c.cx, c.cy, c.ex, c.ey, c.cw);
        EXPECT_NEAR(a.radius, c.out.radius, 1e-9) << c.name;
        EXPECT_NEAR(a.startAngle, c.out.startAngle, 1e-9) << c.name;
        EXPECT_NEAR(a.endAngle, c.out.endAngle, 1e-9) << c.name;
        EXPECT_NEAR(a.sweep, c.out.sweep, 1e-9) << c.name;
        EXPECT_NEAR(a.startX, c.out.startX, 1e-9) << c.name;
        EXPECT_NEAR(a.startY, c.out.startY, 1e-9) << c.name;
        EXPECT_NEAR(a.endX, c.out.endX, 1e-9) << c.name;
        EXPECT_NEAR(a.endY, c.out.endY, 1e-9) << c.name;
    }
}

// The sign of the radius picks the short or the long arc, the direction the side of the
// chord.
TEST_F(PathGeometryTest, ArcCentreFromSignedRadius)
{
    // Distance of the centre from the chord for radius 5 and chord length 2: sqrt(5 * 5 - 1 * 1).
    const double d = std::sqrt(24.0);
    const struct {
        const char* name;
        // Half the chord may exceed the radius slightly: with half chord 1, a radius of 0.9996 is
        // accepted and puts the centre on the chord's midpoint, while 0.9994 is refused.
        // Coincident end points are refused as well, since they fix no single centre.
        double sx, sy, ex, ey, r;
        bool cw;
        bool ok;
        double cx, cy;
    } cases[] = {
        {"half circle", 0, 0, 2, 0, 1, true, true, 1, 0},
        {"half circle within tolerance", 0, 0, 2, 0, 1 - 0.0004, true, true, 1, 0},
        {"cw short: right of chord", 0, 0, 2, 0, 5, true, true, 1, -d},
        {"cw long: left of chord", 0, 0, 2, 0, -5, true, true, 1, d},
        {"ccw short: left of chord", 0, 0, 2, 0, 5, false, true, 1, d},
        {"ccw long: right of chord", 0, 0, 2, 0, -5, false, true, 1, -d},
        {"vertical chord cw", 0, 0, 0, 2, 5, true, true, d, 1},
        {"coincident points", 1, 1, 1, 1, 5, true, false, 0, 0},
        {"zero radius", 0, 0, 2, 0, 0, true, false, 0, 0},
        {"chord beyond diameter", 0, 0, 3, 0, 1, true, false, 0, 0},
        {"chord just beyond tolerance", 0, 0, 2, 0, 1 - 0.0006, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        double cx = 0.0;
        double cy = 0.0;
        // An assertion that ends the test, because the centre below means nothing if the verdict
        // is wrong. For refused rows the centre in the table is a filler and not compared.
        ASSERT_EQ(CalcArcCentre(c.sx, c.sy, c.ex, c.ey, c.r, c.cw, cx, cy), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_NEAR(cx, c.cx, 1e-9) << c.name;
        EXPECT_NEAR(cy, c.cy, 1e-9) << c.name;
    }
}

TEST_F(PathGeometryTest, ArcBoundingBoxHoldsEndsAndQuadrantCrossings)
{
    // The box takes the end points plus the circle's extremes that the arc passes. From 45 to 180
    // degrees it passes 90, so Y reaches 1, but X stays at sqrt(0.5) since 0 degrees is not on the
    // way. The helix takes its Z range, 0 to 5, from the ends.
    const struct {
        const char* name;
        Point3D start, centre, end;
        bool cw;
        int normal;
        Point3D min, max;
    } cases[] = {
        {"full circle", {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, false, 2, {-1, -1, 0}, {1, 1, 0}},
        {"all negative", {-4, -5, -5}, {-5, -5, -5}, {-4, -5, -5}, true, 2, {-6, -6, -5}, {-4, -4, -5}},
        {"quarter ccw", {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, false, 2, {0, 0, 0}, {1, 1, 0}},
        {"quarter cw", {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, true, 2, {0, 0, 0}, {1, 1, 0}},
        {"three quarters cw", {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, true, 2, {-1, -1, 0}, {1, 1, 0}},
        {"off-axis start", {std::sqrt(0.5), std::sqrt(0.5), 0}, {0, 0, 0}, {-1, 0, 0}, false, 2,
         {-1, 0, 0}, {std::sqrt(0.5), 1, 0}},
        {"helix", {1, 0, 0}, {0, 0, 0}, {-1, 0, 5}, false, 2, {-1, 0, 0}, {1, 1, 5}},
        // ZX plane: the plane's coordinates are Z, then X.
        {"ZX plane", {0, 7, 1}, {0, 7, 0}, {0, 7, 1}, false, 1, {-1, 7, -1}, {1, 7, 1}},
    };
    // The two plane axes follow the normal cyclically: normal 2 gives X, Y and normal 1 gives Z,
    // X. Swapping them would mirror the plane and turn clockwise into counter-clockwise.
    const auto planeX = [](const Point3D& p, int normal) { return p[(normal + 1) % 3]; };
    const auto planeY = [](const Point3D& p, int normal) { return p[(normal + 2) % 3]; };
    for (const auto& c : cases) {
        const ArcTangents a = GetArcTangents(planeX(c.start, c.normal), planeY(c.start, c.normal),
                                             planeX(c.centre, c.normal), planeY(c.centre, c.normal),
                                             planeX(c.end, c.normal), planeY(c.end, c.normal), c.cw);
        Point3D min;
        Point3D max;
        // The radius, angles and sweep must belong to the very points and direction passed here.
        // With no transformation the box stays in the coordinates of those points.
        GetArcBoundingBox(nullptr, c.start, c.centre, c.end, c.cw, c.normal, a.radius, a.startAngle, a.endAngle,
                          a.sweep, min, max);
        ExpectPoint(min, c.min, c.name);
        ExpectPoint(max, c.max, c.name);
    }
}

TEST_F(PathGeometryTest, PlaneCrossing)
{
    const struct {
        const char* name;
        // A line from a to b; the third coordinate is measured against the level, and c0, c1 are
        // the first two coordinates at the crossing. From height 0 to 10 the level 5 is met
        // halfway, at (5, 10).
        double a0, a1, a2, b0, b1, b2, level;
        bool crosses;
        double c0, c1;
    } cases[] = {
        {"parallel", 0, 0, 5, 1, 1, 5, 3, false, 0, 0},
        {"crosses", 0, 0, 0, 10, 20, 10, 5, true, 5, 10},
        {"crosses downwards", 10, 20, 10, 0, 0, 0, 5, true, 5, 10},
        {"ends before", 0, 0, 0, 1, 1, 1, 5, false, 0, 0},
        {"lies behind", 0, 0, 0, 1, 1, 1, -1, false, 0, 0},
        {"ends on it", 0, 0, 0, 2, 4, 5, 5, true, 2, 4},
        {"starts on it within tolerance", 2, 3, 5.0004, 4, 3, 10, 5, true, 2, 3},
    };
    for (const auto& c : cases) {
        double c0 = 0.0;
        double c1 = 0.0;
        ASSERT_EQ(IntersectWithPlane(c.a0, c.a1, c.a2, c.b0, c.b1, c.b2, c0, c1, c.level), c.crosses) << c.name;
        if (!c.crosses) continue;
        // Looser than elsewhere because a line may start within the tolerance past the plane:
        // extending the one from 5.0004 back to 5 would give about 1.9998 instead of 2.
        EXPECT_NEAR(c0, c.c0, 1e-3) << c.name;
        EXPECT_NEAR(c1, c.c1, 1e-3) << c.name;
    }
}

TEST_F(PathGeometryTest, RectangleAndBoxAreWidenedOrNarrowedByTheTolerance)
{
    // Widened, the edge itself and points just outside count as inside: -0.0004 does, -0.0006 does
    // not. Narrowed, the edge at 0 is already outside and 0.0006 is the first listed value inside.
    const struct {
        double u;
        bool widened, narrowed;
    } edges[] = {
        {5, true, true}, {0, true, false}, {-0.0004, true, false}, {-0.0006, false, false},
        {0.0006, true, true}, {10.0004, true, false}, {10.0006, false, false},
    };
    for (const auto& e : edges) {
        EXPECT_EQ(IsInRectangle(e.u, 5, 0, 0, 10, 10, false), e.widened) << e.u;
        EXPECT_EQ(IsInRectangle(e.u, 5, 0, 0, 10, 10, true), e.narrowed) << e.u;
        EXPECT_EQ(IsInRectangle(5, e.u, 0, 0, 10, 10, false), e.widened) << e.u;
    }

    // Has to come before SetKeepout, since it checks that without a box no point is inside.
    EXPECT_FALSE(IsInKeepout({25, 35, 45}, false)); // no box configured
    SetKeepout();
    const struct {
        Point3D p;
        bool widened, narrowed;
    } points[] = {
        {{25, 35, 45}, true, true},  {{25, 35, 60}, true, false}, {{25, 35, 60.001}, false, false},
        {{10, 35, 45}, true, false}, {{25, 19.9, 45}, false, false}, {{25, 35, 29.9996}, true, false},
    };
    for (const auto& p : points) {
        EXPECT_EQ(IsInKeepout(p.p, false), p.widened) << p.p.x << " " << p.p.y << " " << p.p.z;
        EXPECT_EQ(IsInKeepout(p.p, true), p.narrowed) << p.p.x << " " << p.p.y << " " << p.p.z;
    }
}

// The box spans (10, 20, 30) to (40, 50, 60).
TEST_F(PathGeometryTest, LineAgainstKeepoutBox)
{
    SetKeepout();
    // Overlapping ranges are not enough for a hit. The line past the corner covers X 0 to 15 and Y
    // 45 to 60, both overlapping the box, but at X = 10 it is already at Y = 55, beyond the edge
    // at 50. The line also ends where its end point is: X = 9 stops before the side at 10.
    const struct {
        const char* name;
        Point3D s, e;
        bool hits;
    } cases[] = {
        {"through from side to side", {0, 35, 45}, {50, 35, 45}, true},
        {"through along Y", {25, 0, 45}, {25, 100, 45}, true},
        {"down through top and bottom", {25, 35, 80}, {25, 35, 0}, true},
        {"down onto a point inside", {25, 35, 80}, {25, 35, 55}, true},
        {"inside the box", {25, 35, 45}, {26, 35, 45}, true},
        {"diagonally through", {0, 10, 20}, {50, 60, 70}, true},
        {"passes above", {0, 35, 70}, {50, 35, 70}, false},
        {"passes beside", {0, 10, 45}, {50, 10, 45}, false},
        {"passes the corner", {0, 45, 45}, {15, 60, 45}, false},
        {"vertical left of it", {5, 35, 0}, {5, 35, 100}, false},
        {"stops short of it", {0, 35, 45}, {9, 35, 45}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(LineHitsKeepout(c.s, c.e), c.hits) << c.name;

    // The line that went through the box above must pass once the box is off.
    SetKeepout(false);
    EXPECT_FALSE(LineHitsKeepout({0, 35, 45}, {50, 35, 45}));
}

TEST_F(PathGeometryTest, JogStopsAtTheKeepoutSurface)
{
    SetKeepout();
    // The target is pulled back along the line to the first surface it meets. From (20, 30, 70) to
    // (30, 40, 50) the top at 60 is reached halfway, at (25, 35, 60); the rotary target 7 is not
    // scaled with it. A start on the surface heading inwards gets its own position back.
    const struct {
        const char* name;
        Point3D s;
        AxisVector target;
        // True when the box limited the target; a jog that misses it or leads away returns false
        // with the target unchanged.
        bool moved;
        AxisVector limited;
    } cases[] = {
        {"down onto the top", {25, 35, 80}, Vec(25, 35, 45), true, Vec(25, 35, 60)},
        {"down through it", {25, 35, 80}, Vec(25, 35, 0), true, Vec(25, 35, 60)},
        {"up onto the bottom", {25, 35, 10}, Vec(25, 35, 45), true, Vec(25, 35, 30)},
        {"from the left", {0, 35, 45}, Vec(30, 35, 45), true, Vec(10, 35, 45)},
        {"from the right", {50, 35, 45}, Vec(20, 35, 45), true, Vec(40, 35, 45)},
        {"from the front", {25, 0, 45}, Vec(25, 30, 45), true, Vec(25, 20, 45)},
        {"from the back", {25, 80, 45}, Vec(25, 30, 45), true, Vec(25, 50, 45)},
        {"diagonal into the top", {20, 30, 70}, Vec(30, 40, 50, 7), true, Vec(25, 35, 60, 7)},
        {"from the top surface down", {25, 35, 60}, Vec(25, 35, 40), true, Vec(25, 35, 60)},
        {"beside it", {0, 10, 45}, Vec(50, 10, 45), false, Vec(50, 10, 45)},
        {"away from it", {25, 35, 70}, Vec(25, 35, 90), false, Vec(25, 35, 90)},
        // Deep inside: X, Y and Z stay, the other axes go on.
        {"inside", {25, 35, 45}, Vec(100, 100, 100, 7), true, Vec(25, 35, 45, 7)},
    };
    for (const auto& c : cases) {
        AxisVector target = c.target;
        EXPECT_EQ(LimitJogToKeepout(c.s, target), c.moved) << c.name;
        ExpectVector(target, c.limited, c.name);
    }

    SetKeepout(false);
    AxisVector target = Vec(25, 35, 45);
    EXPECT_FALSE(LimitJogToKeepout({25, 35, 80}, target));
    ExpectVector(target, Vec(25, 35, 45), "no box");
}

TEST_F(PathGeometryTest, SamePositionWithinTheTolerance)
{
    // Differences are allowed on several axes at once, 0.0004 on X and Y here, while 0.0006 on one
    // axis is too much. Axes after Z count too, as the last check shows for slot 8.
    EXPECT_TRUE(IsSamePosition(Vec(1, 2, 3), Vec(1, 2, 3)));
    EXPECT_TRUE(IsSamePosition(Vec(1, 2, 3), Vec(1.0004, 1.9996, 3)));
    EXPECT_FALSE(IsSamePosition(Vec(1, 2, 3), Vec(1, 2, 3.0006)));
    EXPECT_FALSE(IsSamePosition(Vec(0, 0), WithAxis(Vec(0, 0), 8, 0.001)));
}

TEST_F(PathGeometryTest, ArcSpeedIsLimitedByPlaneAxesHelixAxisAndCentripetalAcceleration)
{
    const Transformation plain;
    Transformation tilted;
    tilted.AddRotation(0, 30.0, Point3D());
    // The tilted rows below only make sense if the 30 degrees about X really register as a tilt.
    ASSERT_TRUE(tilted.IsTilted());

    // Centripetal speed is sqrt(acceleration * radius): 800 * 5 gives 63.2, and 400 * 5 gives
    // 44.7, which lowers even a speed of 50. On a helix the limit applies to the whole path: with
    // length and height both 10, Z has a share of 1 / sqrt(2), so its 50 allows 70.7. When tilted,
    // X, Y and Z may all take part in the circle, so the lowest speed (50) and acceleration (500)
    // of the three hold.
    const struct {
        const char* name;
        const Transformation* t;
        bool cvAccLimited;
        int normal;
        double length, height, radius, speed;
        double limited;
    } cases[] = {
        {"XY axes, then X/Y centripetal", &plain, false, 2, 10, 0, 5, 1000, std::sqrt(800.0 * 5)},
        {"slow enough", &plain, false, 2, 10, 0, 5, 50, 50},
        {"CvAcceler for both", &plain, true, 2, 10, 0, 5, 50, std::sqrt(400.0 * 5)},
        {"plane axis speed", &plain, false, 2, 10, 0, 100, 1000, 100},
        {"ZX plane: Z is slower", &plain, false, 1, 10, 0, 100, 1000, 50},
        {"helix: normal axis", &plain, false, 2, 10, 10, 5, 1000, 50 * std::sqrt(2.0)},
        {"helix: steep plane speed", &plain, false, 2, 10, 1, 1000, 1000, 100 * std::hypot(10.0, 1.0) / 10},
        // No length in the plane: a straight move along the normal axis.
        {"no in-plane length", &plain, false, 2, 0, 5, 5, 1000, 50},
        {"no length at all", &plain, false, 2, 0, 0, 5, 1000, 1000},
        {"tilted: slowest axis", &tilted, false, 2, 10, 0, 100, 1000, 50},
        {"tilted: smallest acceleration", &tilted, false, 2, 10, 0, 1, 1000, std::sqrt(500.0)},
        {"tilted: CvAcceler", &tilted, true, 2, 10, 0, 1, 1000, std::sqrt(400.0)},
        {"tilted: no in-plane length", &tilted, false, 2, 0, 3, 1, 1000, 50},
    };
    for (const auto& c : cases) {
        // Read from the global settings by the call below, so it is set anew for each row.
        TheGeneralConfig.CvAccLimited = c.cvAccLimited;
        double speed = c.speed;
        CheckCircularVelocity(*c.t, c.normal, c.length, c.height, c.radius, speed);
        EXPECT_NEAR(speed, c.limited, 1e-9) << c.name;
    }
}

// Under a rotation the box is walked in 5 degree steps and converted to machine
// coordinates: a quarter arc turned by 45 degrees reaches its top between its ends.
TEST_F(PathGeometryTest, ArcBoundingBoxUnderATransformation)
{
    // Sine and cosine of 45 degrees, the ends of the turned quarter: it runs from 45 to 135
    // degrees, so X spans -h to h, before the offset of 10, and Y runs from h up to 1.
    const double h = std::sqrt(0.5);
    Transformation rotated;
    rotated.AddRotation(2, 45.0, Point3D());
    rotated.SetOffset(Vec(10, 0));
    Transformation scaled;
    // SetScaling can refuse, and a refused scaling would leave a transformation the expected boxes
    // do not fit.
    ASSERT_TRUE(scaled.SetScaling(2, 2, 2, Point3D()));
    Transformation distorted;
    ASSERT_TRUE(distorted.SetScaling(2, 1, 1, Point3D()));

    // The extremes can be expected exactly because the steps land on them: the quarter's top is at
    // 45 degrees along the arc, nine steps of 5. An extreme between two steps would be missed by a
    // little. Scaling X alone makes the circle an ellipse, 2 wide and 1 high from its centre.
    const struct {
        const char* name;
        const Transformation* t;
        Point3D start, end;
        Point3D min, max;
    } cases[] = {
        {"rotated quarter", &rotated, {1, 0, 0}, {0, 1, 0}, {10 - h, h, 0}, {10 + h, 1, 0}},
        {"uniform scaling, full circle", &scaled, {1, 0, 0}, {1, 0, 0}, {-2, -2, 0}, {2, 2, 0}},
        {"distorted, full circle", &distorted, {1, 0, 0}, {1, 0, 0}, {-2, -1, 0}, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        // Radius and angles are those of the untransformed arc; the transformation is applied only
        // while the box is built.
        const ArcTangents a = GetArcTangents(c.start.x, c.start.y, 0, 0, c.end.x, c.end.y, false);
        Point3D min;
        Point3D max;
        GetArcBoundingBox(c.t, c.start, Point3D(), c.end, false, 2, a.radius, a.startAngle, a.endAngle, a.sweep,
                          min, max);
        ExpectPoint(min, c.min, c.name);
        ExpectPoint(max, c.max, c.name);
    }
}
