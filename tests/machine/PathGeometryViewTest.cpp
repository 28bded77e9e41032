// The path functions that consult a machine-state view: its soft limits, its current
// transformation and the path mode of the active view.

#include "machine/PathGeometry.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;

} // namespace

// The real view of a started program, active, on the geometry settings.
class PathGeometryViewTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        Apply();
        view = RealState;
    }
    void TearDown() override
    {
        MachineStateTest::TearDown();
        TheGeneralConfig = GeneralConfig();
    }

    // Work offset G54 of the view's own set, offset by `offset` and selected.
    void SelectOffset(const AxisVector& offset)
    {
        view->SetCurrTransLevel(false, true);
        view->GetOwnTransformation(0).SetOffset(offset);
        view->SetCurrTransNum(1);
    }

    // The result of the walk along an XY arc, without the shortcut.
    int Walk(const Point3D& s, const Point3D& c, const Point3D& e, bool cw, const ArcTangents& a) const
    {
        Point3D min;
        Point3D max;
        GetArcBoundingBox(&view->GetCurrentTransformation(), s, c, e, cw, 2, a.radius, a.startAngle, a.endAngle,
                          a.sweep, min, max);
        const double tol = TheMachineConfig.PositionTolerance;
        for (int i = 0; i < 3; ++i) {
            if (min[i] < view->GetLowerLimit(i) - tol) return BelowLowerLimit + i;
            if (max[i] > view->GetUpperLimit(i) + tol) return AboveUpperLimit + i;
        }
        if (!TheGeneralConfig.AtcHasKeepout) return LimitOk;
        const Point3D keepMin = TheGeneralConfig.AtcKeepoutMin;
        const Point3D keepMax = TheGeneralConfig.AtcKeepoutMax;
        for (int i = 0; i < 3; ++i)
            if (min[i] > keepMax[i] || max[i] < keepMin[i]) return LimitOk;
        return InKeepout;
    }

    MachineState* view = nullptr;
};

TEST_F(PathGeometryViewTest, PositionsWithinTheSoftLimits)
{
    const struct {
        const char* name;
        AxisVector p;
        bool within;
    } cases[] = {
        {"inside", Vec(50, 50, 25, 500), true},
        {"on the corners", Vec(0, 100, 100), true},
        {"above within tolerance", Vec(100.0004, 0, 0), true},
        {"above beyond tolerance", Vec(100.0006, 0, 0), false},
        {"below beyond tolerance", Vec(0, -0.0006, 0), false},
        {"rotary beyond", Vec(0, 0, 0, 1000.001), false},
        {"axis without travel", WithAxis(Vec(0, 0), 6, 0.001), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWithinSoftLimits(*view, c.p), c.within) << c.name;

    // The view's limits move with its tool offset.
    view->SetToolOffset(Point3D(0, 0, 10), 0);
    view->EnableToolOffset(true);
    EXPECT_TRUE(IsWithinSoftLimits(*view, Vec(0, 0, 105)));
    EXPECT_FALSE(IsWithinSoftLimits(*view, Vec(0, 0, 5)));
}

TEST_F(PathGeometryViewTest, DistanceToTheSoftLimitsAlongADirection)
{
    const struct {
        const char* name;
        AxisVector p, d;
        double backward, forward;
    } cases[] = {
        {"zero direction", Vec(50, 50), Vec(0, 0), 0, 0},
        {"middle along X", Vec(50, 50), Vec(1, 0), -50, 50},
        {"diagonal: nearest limit", Vec(20, 70), Vec(1, 1), -20, 30},
        {"scaled negative direction", Vec(50, 50), Vec(-2, 0), -25, 25},
        {"at the upper limit", Vec(100, 50), Vec(1, 0), -100, 0},
        {"with Z", Vec(50, 50, 90), Vec(0, 1, 1), -50, 10},
    };
    for (const auto& c : cases) {
        double backward = 1.0;
        double forward = -1.0;
        GetSoftLimitDistance(*view, c.p, c.d, backward, forward);
        EXPECT_NEAR(backward, c.backward, 1e-9) << c.name;
        EXPECT_NEAR(forward, c.forward, 1e-9) << c.name;
    }
}

// X is tested before Y before Z, each lower limit before its upper one; only the end of a
// line counts.
TEST_F(PathGeometryViewTest, LineAgainstSoftLimitsAndKeepoutBox)
{
    SetKeepout();
    const struct {
        const char* name;
        AxisVector s, e;
        bool keepout;
        int code;
    } cases[] = {
        {"inside", Vec(0, 0, 0), Vec(90, 10, 90), true, LimitOk},
        {"below the Y limit", Vec(50, 50, 20), Vec(50, -0.5, 20), false, BelowLowerLimit + 1},
        {"above the X limit", Vec(50, 50, 20), Vec(100.5, 50, 20), false, AboveUpperLimit + 0},
        {"below the Z limit", Vec(50, 50, 20), Vec(50, 50, -1), false, BelowLowerLimit + 2},
        {"above the Z limit", Vec(50, 50, 20), Vec(50, 50, 101), false, AboveUpperLimit + 2},
        {"X before Y", Vec(50, 50, 20), Vec(-1, -1, 20), false, BelowLowerLimit + 0},
        {"within tolerance", Vec(50, 50, 20), Vec(100.0004, -0.0004, 20), false, LimitOk},
        {"start outside is not tested", Vec(-50, 50, 20), Vec(50, 50, 20), false, LimitOk},
        {"through the box", Vec(0, 35, 45), Vec(50, 35, 45), true, InKeepout},
        {"through the box, not asked", Vec(0, 35, 45), Vec(50, 35, 45), false, LimitOk},
        {"above the box", Vec(0, 35, 70), Vec(50, 35, 70), true, LimitOk},
        {"limit before box", Vec(0, 35, 45), Vec(25, 35, 101), true, AboveUpperLimit + 2},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckLineKeepout(*view, false, c.s, c.e, c.keepout), c.code) << c.name;

    SetKeepout(false);
    EXPECT_EQ(CheckLineKeepout(*view, false, Vec(0, 35, 45), Vec(50, 35, 45), true), LimitOk);
}

// The box tests read the limits of X, Y and Z at once: each the same as GetLimits gives
// it, with and without the tool offset, the length on Z and on another axis.
TEST_F(PathGeometryViewTest, BoxTestsUseTheLimitsOfEachAxis)
{
    for (const int lengthAxis : {0, 3}) {
        view->SetToolOffset(Point3D(1, -2, 10), lengthAxis);
        for (const bool on : {false, true}) {
            view->EnableToolOffset(on);
            AxisVector middle;
            for (int i = 0; i < 3; ++i) middle[i] = (view->GetLowerLimit(i) + view->GetUpperLimit(i)) / 2.0;
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE("length axis " + std::to_string(lengthAxis) + " on " + std::to_string(on) +
                             " axis " + std::to_string(i));
                const auto code = [&](double value) {
                    return CheckLineKeepout(*view, false, middle, WithAxis(middle, i, value), false);
                };
                EXPECT_EQ(code(view->GetLowerLimit(i)), LimitOk);
                EXPECT_EQ(code(view->GetUpperLimit(i)), LimitOk);
                EXPECT_EQ(code(view->GetLowerLimit(i) - 0.001), BelowLowerLimit + i);
                EXPECT_EQ(code(view->GetUpperLimit(i) + 0.001), AboveUpperLimit + i);
            }
        }
    }
}

// Program coordinates go through the view's current transformation first.
TEST_F(PathGeometryViewTest, LineInProgramCoordinates)
{
    SetKeepout();
    SelectOffset(Vec(60, 0, 0));
    EXPECT_EQ(CheckLineKeepout(*view, true, Vec(0, 50, 20), Vec(45, 50, 20), false), AboveUpperLimit + 0);
    EXPECT_EQ(CheckLineKeepout(*view, false, Vec(0, 50, 20), Vec(45, 50, 20), false), LimitOk);
    // (-60, 35, 45) to (-10, 35, 45) is (0, 35, 45) to (50, 35, 45) on the machine.
    EXPECT_EQ(CheckLineKeepout(*view, true, Vec(-60, 35, 45), Vec(-10, 35, 45), true), InKeepout);
    EXPECT_EQ(CheckLineKeepout(*view, false, Vec(-60, 35, 45), Vec(-10, 35, 45), true), BelowLowerLimit + 0);
}

// The arc's box holds its end points and quadrant crossings: a half circle that bulges
// to the right crosses the X limit although both its ends lie inside.
TEST_F(PathGeometryViewTest, ArcAgainstSoftLimitsAndKeepoutBox)
{
    SetKeepout();
    const struct {
        const char* name;
        Point3D s, c, e;
        bool cw;
        int code;
    } cases[] = {
        {"inside", {60, 50, 20}, {50, 50, 20}, {40, 50, 20}, false, LimitOk},
        {"bulging right", {95, 40, 20}, {95, 50, 20}, {95, 60, 20}, false, AboveUpperLimit + 0},
        {"bulging left", {95, 40, 20}, {95, 50, 20}, {95, 60, 20}, true, LimitOk},
        {"circle over the left edge", {110, 50, 20}, {50, 50, 20}, {110, 50, 20}, false, BelowLowerLimit + 0},
        {"circle over the top", {60, 95, 20}, {50, 95, 20}, {60, 95, 20}, true, AboveUpperLimit + 1},
        {"around the box", {30, 35, 45}, {25, 35, 45}, {30, 35, 45}, false, InKeepout},
        {"box touches the keep-out box", {60, 35, 45}, {50, 35, 45}, {60, 35, 45}, false, InKeepout},
        {"beside the box", {90, 35, 45}, {80, 35, 45}, {90, 35, 45}, false, LimitOk},
    };
    for (const auto& c : cases) {
        const ArcTangents a = GetArcTangents(c.s.x, c.s.y, c.c.x, c.c.y, c.e.x, c.e.y, c.cw);
        EXPECT_EQ(CheckArcKeepout(*view, c.s, c.c, c.e, c.cw, 2, a.radius, a.startAngle, a.endAngle, a.sweep),
                  c.code)
            << c.name;
    }

    SetKeepout(false);
    const ArcTangents a = GetArcTangents(30, 35, 25, 35, 30, 35, false);
    EXPECT_EQ(CheckArcKeepout(*view, {30, 35, 45}, {25, 35, 45}, {30, 35, 45}, false, 2, a.radius, a.startAngle,
                              a.endAngle, a.sweep),
              LimitOk);

    // In program coordinates of an offset view.
    SelectOffset(Vec(60, 0, 0));
    const ArcTangents b = GetArcTangents(43, 50, 38, 50, 43, 50, false);
    EXPECT_EQ(CheckArcKeepout(*view, {43, 50, 20}, {38, 50, 20}, {43, 50, 20}, false, 2, b.radius, b.startAngle,
                              b.endAngle, b.sweep),
              AboveUpperLimit + 0);
}

// The shortcut vouches only for arcs of finite numbers: a NaN among the end points would
// drop out of the box.
TEST_F(PathGeometryViewTest, ArcShortcutRefusesValuesThatAreNoFiniteNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Point3D s(60, 50, 20);
    const Point3D c(50, 50, 20);
    const Point3D e(40, 50, 20);
    EXPECT_TRUE(ArcClearlyInside(*view, s, c, e, 2, 10.0));
    EXPECT_FALSE(ArcClearlyInside(*view, s, c, Point3D(nan, 50, 20), 2, 10.0));
    EXPECT_FALSE(ArcClearlyInside(*view, s, Point3D(50, 50, inf), e, 2, 10.0));
    EXPECT_FALSE(ArcClearlyInside(*view, Point3D(60, -inf, 20), c, e, 2, 10.0));
    EXPECT_FALSE(ArcClearlyInside(*view, s, c, e, 2, nan));
    EXPECT_FALSE(ArcClearlyInside(*view, s, c, e, 2, inf));
}

// Arcs whose circle clearly stays inside skip the walk along the arc; every result must
// be the walk's. Half circles both ways round, sliding over the X limit and through the
// keep-out box, under a rotated, scaled and offset work frame and under the plain one.
TEST_F(PathGeometryViewTest, ArcShortcutAgreesWithTheWalk)
{
    SetKeepout();
    // Plain, with an offset alone (the matrix stays the identity), then rotated and scaled.
    for (const int stage : {0, 1, 2}) {
        if (stage == 1) SelectOffset(Vec(3, -2, 0));
        if (stage == 2) {
            view->GetOwnTransformation(0).AddRotation(2, 30.0, Point3D(50, 50, 0));
            ASSERT_TRUE(view->GetOwnTransformation(0).SetScaling(0.9, 0.9, 1.0, Point3D(50, 50, 0)));
        }
        int ok = 0;
        int refused = 0;
        for (double cx = 2.0; cx <= 110.0; cx += 1.25) {
            for (const double r : {2.0, 5.5, 9.0}) {
                for (const bool cw : {false, true}) {
                    const Point3D c(cx, 40.0, 45.0);
                    const Point3D s(cx, 40.0 - r, 45.0);
                    const Point3D e(cx, 40.0 + r, 45.0);
                    const ArcTangents a = GetArcTangents(s.x, s.y, c.x, c.y, e.x, e.y, cw);
                    const int code = CheckArcKeepout(*view, s, c, e, cw, 2, a.radius, a.startAngle, a.endAngle,
                                                     a.sweep);
                    EXPECT_EQ(code, Walk(s, c, e, cw, a)) << "x " << cx << " r " << r << " cw " << cw;
                    ++(code == LimitOk ? ok : refused);
                }
            }
        }
        EXPECT_GT(ok, 0);
        EXPECT_GT(refused, 0);
    }
}

// Under an offset alone the shortcut's box in machine coordinates is the walk's own, to the
// last place: full circles whose outermost point steps in units of the last place across
// the widened X limits, each side, are refused exactly where the walk refuses them.
TEST_F(PathGeometryViewTest, ArcShortcutMeetsTheWalkAtTheLimitsToTheLastPlace)
{
    SetKeepout(false);
    SelectOffset(Vec(0.1, -0.3, 0.7));
    const double tol = TheMachineConfig.PositionTolerance;
    const double offset = view->GetCurrentTransformation().GetTotalOffset(0);
    const double r = 2.5; // the circles' start (cx, 37.5) gives this radius exactly
    for (const int side : {-1, 1}) {
        const double limit = side > 0 ? view->GetUpperLimit(0) + tol : view->GetLowerLimit(0) - tol;
        double cx = limit - offset - side * r;
        for (int i = 0; i < 6; ++i) cx = std::nextafter(cx, -side * 1e9);
        int ok = 0;
        int refused = 0;
        for (int i = 0; i < 12; ++i, cx = std::nextafter(cx, side * 1e9)) {
            const Point3D c(cx, 40.0, 45.0);
            const Point3D s(cx, 40.0 - r, 45.0);
            const ArcTangents a = GetArcTangents(s.x, s.y, c.x, c.y, s.x, s.y, false);
            const int walk = Walk(s, c, s, false, a);
            EXPECT_EQ(ArcClearlyInside(*view, s, c, s, 2, a.radius), walk == LimitOk) << "side " << side << " " << i;
            EXPECT_EQ(CheckArcKeepout(*view, s, c, s, false, 2, a.radius, a.startAngle, a.endAngle, a.sweep), walk);
            ++(walk == LimitOk ? ok : refused);
        }
        EXPECT_GT(ok, 0) << side;
        EXPECT_GT(refused, 0) << side;
    }
}

// The shortcut on the radius's square vouches only where the one on the root does, and
// without the root only under an offset alone and without a keep-out box. In all three
// planes, circles at distances from the limits down to the last place, both sides of each
// plane axis, with radii whose squares are no exact squares: a circle at least 1e-9 inside
// passes, one the root refuses is refused.
TEST_F(PathGeometryViewTest, ArcShortcutOnTheSquareVouchesOnlyWhereTheRootDoes)
{
    const double tol = TheMachineConfig.PositionTolerance;
    // Plain, offset, with a keep-out box, rotated.
    for (const int stage : {0, 1, 2, 3}) {
        const bool withoutRoot = stage < 2;
        SetKeepout(stage == 2);
        if (stage == 1) SelectOffset(Vec(0.1, -0.3, 0.7));
        if (stage == 3) view->GetOwnTransformation(0).AddRotation(2, 0.001, Point3D(50, 50, 0));
        const Transformation& t = view->GetCurrentTransformation();
        int passed = 0;
        int refused = 0;
        for (int n = 0; n < 3; ++n) {
            const int p = (n + 1) % 3;
            const int q = (n + 2) % 3;
            for (const int axis : {p, q}) {
                const int other = axis == p ? q : p;
                for (const int side : {-1, 1}) {
                    const double limit = side > 0 ? view->GetUpperLimit(axis) + tol : view->GetLowerLimit(axis) - tol;
                    for (const double r : {0.7, 3.3}) {
                        for (const double gap : {-1e-3, -1e-12, 0.0, 1e-13, 1e-11, 1e-9, 1e-6, 1e-3}) {
                            Point3D c(50, 50, 50);
                            c[axis] = limit - side * (r + gap) - t.GetTotalOffset(axis);
                            Point3D s = c;
                            s[other] -= r;
                            Point3D e = c;
                            e[other] += r;
                            const double dp = e[p] - c[p];
                            const double dq = e[q] - c[q];
                            const double square = dp * dp + dq * dq;
                            for (const Point3D& end : {s, e}) {
                                const bool byRoot = ArcClearlyInside(*view, s, c, end, n, std::sqrt(square));
                                const bool bySquare = ArcClearlyInsideSquared(*view, s, c, end, n, square);
                                SCOPED_TRACE("stage " + std::to_string(stage) + " plane " + std::to_string(n) +
                                             " axis " + std::to_string(axis) + " side " + std::to_string(side) +
                                             " r " + std::to_string(r) + " gap " + std::to_string(gap));
                                EXPECT_TRUE(byRoot || !bySquare);
                                if (!withoutRoot) {
                                    EXPECT_EQ(bySquare, byRoot);
                                } else if (gap >= 1e-9) {
                                    EXPECT_TRUE(bySquare);
                                }
                                ++(bySquare ? passed : refused);
                            }
                        }
                    }
                }
            }
        }
        EXPECT_GT(passed, 0);
        EXPECT_GT(refused, 0);
    }
}

// Continuous-path mode: the tolerance limit (which at 60 degrees equals
// sqrt(CvAcceler TrajectTol / (1 - cos 30 degrees))) or the centripetal limit of an arc
// turning through the corner over the moves' mean length, whichever is lower.
TEST_F(PathGeometryViewTest, CornerSpeedInContinuousPathMode)
{
    view->SetFlag(ContinuousPathMode, true);
    const double c60 = std::cos(Pi / 3);
    const double s60 = std::sin(Pi / 3);
    const double vTol60 = std::sqrt(400.0 * 0.01 / (1 - std::cos(Pi / 6)));
    const double vFcpShort = std::sqrt(400.0 * 0.01 / (Pi / 3)); // mean length 0.01
    const struct {
        const char* name;
        AxisVector in, out;
        double limit;
    } cases[] = {
        {"straight", Vec(1, 0), Vec(5, 0), NoLimit},
        {"beyond the bend angle", Vec(1, 0), Vec(std::cos(130 * Pi / 180), std::sin(130 * Pi / 180)), 0},
        {"rotary bend", Vec(1, 0), Vec(0, 0, 0, 1), 0},
        {"60 degrees, long moves", Vec(10, 0), Vec(10 * c60, 10 * s60), vTol60},
        {"60 degrees, short moves", Vec(0.01, 0), Vec(0.01 * c60, 0.01 * s60), vFcpShort},
        {"from a zero-length move", Vec(0, 0), Vec(1, 0), NoLimit},
    };
    for (const auto& c : cases) {
        const double v = MaxCornerVelocity(c.in, Vec(50, 50, 50), c.out, 1000.0);
        if (c.limit == NoLimit)
            EXPECT_EQ(v, NoLimit) << c.name;
        else
            EXPECT_NEAR(v, c.limit, 1e-6) << c.name;
    }
}

// Exact-stop mode: a corner above MaxStopAngle stops; otherwise every axis's speed step
// through the corner stays within its MaxJumpVel.
TEST_F(PathGeometryViewTest, CornerSpeedInExactStopMode)
{
    const double d20 = 20 * Pi / 180;
    const struct {
        const char* name;
        AxisVector in, out;
        double limit;
    } cases[] = {
        {"straight: the fastest axis", Vec(1, 0), Vec(2, 0), 100},
        {"beyond the stop angle", Vec(1, 0), Vec(1, 1), 0},
        {"20 degrees: Y jumps", Vec(1, 0), Vec(std::cos(d20), std::sin(d20)), 10 / std::sin(d20)},
        {"from standstill: X jumps", Vec(0, 0), Vec(1, 0), 20},
        {"into the rotary axis", Vec(1, 0, 0, 0), Vec(1, 0, 0, 1), 30 / std::sqrt(0.5)},
    };
    for (const auto& c : cases) {
        const double v = MaxCornerVelocity(c.in, Vec(50, 50, 50), c.out, 1000.0);
        EXPECT_NEAR(v, c.limit, 1e-9) << c.name;
    }
    // Without an active view the machine is in exact-stop mode.
    ActiveMachineState = nullptr;
    EXPECT_NEAR(MaxCornerVelocity(Vec(1, 0), Vec(0, 0), Vec(2, 0), 0.0), 100.0, 1e-9);
}
