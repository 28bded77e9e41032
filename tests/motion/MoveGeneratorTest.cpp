#include "PlannerFixture.h"

#include "core/Error_t.h"
#include "interpreter/InterpreterErrors.h"

#include <cmath>
#include <vector>

namespace {

constexpr double MoveTolerance = 1e-9;

// X of the normal points.
std::vector<double> PointsX(const RecordingSink& sink)
{
    std::vector<double> xs;
    for (const auto& p : sink.PointsOf(PositionNormal)) xs.push_back(p.position[0]);
    return xs;
}

void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], MoveTolerance) << "point " << i;
}

} // namespace

class MoveGeneratorTest : public PlannerTest {
protected:
    void SetUp() override
    {
        PlannerTest::SetUp();
        State().currVmax = 1000.0;
    }

    // A pending line along X from `from` to `to` at speed v.
    void Pending(double from, double to, double v)
    {
        PlannerState& s = State();
        s.pendStart = Vec(from, 0);
        s.nomPos = Vec(to, 0);
        s.pendVec = s.nomPos - s.pendStart;
        s.pendLen = s.pendVec.Length();
        s.pendVmax = v;
        s.pendIsArc = false;
        s.pendTangential = false;
    }
};

// Length 1.0 at 60 units/s after a segment that left 0.1: step 0.3, points at 0.2, 0.5
// and 0.8, and 0.2 left, so the next segment's first point lies 0.1 after its start.
TEST_F(MoveGeneratorTest, PointSpacingCarriesOverSegments)
{
    State().remSegLen = 0.1;
    State().lastOutPos = Vec(-0.1, 0);
    Pending(0, 1, 60);
    Moves().MakeLinearMove();
    ExpectValues(PointsX(sink), {0.2, 0.5, 0.8});
    EXPECT_NEAR(State().remSegLen, 0.2, MoveTolerance);
    EXPECT_EQ(sink.velocity, 60.0);

    Pending(1, 2, 60);
    Moves().MakeLinearMove();
    ExpectValues(PointsX(sink), {0.2, 0.5, 0.8, 1.1, 1.4, 1.7, 2.0});
}

// A segment shorter than the remaining spacing produces no point.
TEST_F(MoveGeneratorTest, ShortSegmentCarriesItsLength)
{
    State().remSegLen = 0.1;
    State().lastOutPos = Vec(-0.1, 0);
    Pending(0, 0.05, 60);
    Moves().MakeLinearMove();
    EXPECT_TRUE(PointsX(sink).empty());
    EXPECT_NEAR(State().remSegLen, 0.15, MoveTolerance);
}

// From 120 to 30 units/s with 0.5 left (step 0.6 before, 0.15 after): points at the new
// spacing lead from the last point to the new segment before its own points begin.
TEST_F(MoveGeneratorTest, SpeedDropInsertsPointsAtTheNewSpacing)
{
    State().remSegLen = 0.5;
    State().lastOutPos = Vec(-0.5, 0);
    Pending(0, 0.5, 30);
    Moves().MakeLinearMove();
    ExpectValues(PointsX(sink), {-0.35, -0.2, -0.05, 0.1, 0.25, 0.4});
}

// A knife line whose end angle is 350 after a last point at C = 0 turns by -10: the last
// point counts as 360, and the line runs with the knife at its end angle. (The points
// leading from the last point to the line after a speed drop carry the turn.)
TEST_F(MoveGeneratorTest, KnifeLineTurnsTheShortWay)
{
    State().remSegLen = 0.5;
    State().lastOutPos = Vec(-0.5, 0);
    Pending(0, 1, 30);
    State().nomPos[5] = 350.0;
    State().pendVec[5] = 350.0;
    State().pendLen = State().pendVec.Length();
    State().pendTangential = true;
    Moves().MakeLinearMove();
    const auto points = sink.PointsOf(PositionNormal);
    ASSERT_GE(points.size(), 10u);
    double previous = 360.0;
    for (const auto& p : points) {
        EXPECT_GE(p.position[5], 350.0);
        EXPECT_LE(p.position[5], previous);
        previous = p.position[5];
    }
    EXPECT_LT(points.front().position[5], 360.0);
    EXPECT_EQ(points.back().position[5], 350.0);
    EXPECT_NEAR(State().pendLen, 1.0, MoveTolerance); // C is no part of the line's length
}

// A 1-unit point-to-point move with acceleration 100 runs at no more than
// sqrt(1 x 100) = 10 units/s, from standstill to standstill at the exact target.
TEST_F(MoveGeneratorTest, ShortPointToPointMoveIsSlowedByItsAcceleration)
{
    SetAxes(100.0, 100.0);
    MakeStage();
    Moves().PointToPointMove(Vec(1, 0), 300.0, 100.0);
    ASSERT_FALSE(sink.accelerations.empty());
    EXPECT_NEAR(sink.accelerations.back().a, 100.0, MoveTolerance);
    ASSERT_GE(sink.velocities.size(), 2u);
    EXPECT_NEAR(sink.velocities.front(), 10.0, MoveTolerance);
    EXPECT_EQ(sink.velocities.back(), 0.0);
    AxisVector last;
    for (const auto& p : sink.points) {
        EXPECT_LE(p.velocity, 10.0 + MoveTolerance);
        EXPECT_LE((p.position - last).Length(), 10.0 * CycleSeconds + MoveTolerance);
        last = p.position;
    }
    EXPECT_EQ(sink.LastSteps(), Steps(Vec(1, 0)));
    EXPECT_EQ(State().feedFactor, 1.0);
    ASSERT_FALSE(sink.feedOverrides.empty());
    EXPECT_EQ(sink.feedOverrides.back(), 100.0);
    EXPECT_FALSE(State().inWaitLoop);
}

TEST_F(MoveGeneratorTest, PointToPointFilterTimeFollowsTheSCurveSettings)
{
    SetAxes(100.0, 100.0);
    TheGeneralConfig.SCurveSpeed = 50.0;
    TheGeneralConfig.SCurveRate = 50.0;
    TheGeneralConfig.SCurveTime = 20.0;
    MakeStage();
    Moves().PointToPointMove(Vec(1, 0), 300.0, 100.0); // 10 units/s: below SCurveSpeed
    EXPECT_EQ(sink.accelerations.back().filterTime, 0.0);
    TheGeneralConfig.SCurveSpeed = 5.0;
    Moves().PointToPointMove(Vec(0, 0), 300.0, 100.0); // 10 / 100 x 50 % = 0.05 s
    EXPECT_NEAR(sink.accelerations.back().filterTime, 0.05, MoveTolerance);
}

TEST_F(MoveGeneratorTest, PointToPointWithinTheToleranceDoesNothing)
{
    Moves().PointToPointMove(Vec(0.0004, 0), 100.0, 100.0);
    EXPECT_TRUE(sink.points.empty());
    EXPECT_TRUE(sink.accelerations.empty());
}

// A speed that is not positive never loops over a segment or divides by a length: the
// move is refused with "feed rate is zero or too small".
TEST_F(MoveGeneratorTest, ZeroSpeedIsRefusedNotLoopedOver)
{
    for (double v : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(v);
        Pending(0, 1, v);
        try {
            Moves().MakeLinearMove();
            ADD_FAILURE() << "segment without speed generated";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), InterpreterError::FeedTooSmall);
        }
        try {
            Moves().PointToPointMove(Vec(5, 0), v, 100.0);
            ADD_FAILURE() << "point-to-point move without speed";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), InterpreterError::FeedTooSmall);
        }
    }
    // An axis without acceleration leaves a point-to-point move no speed either.
    TheMachineConfig.Axes[0].WorkAcceler = 0.0;
    try {
        Moves().PointToPointMove(Vec(5, 0), 50.0, 100.0);
        ADD_FAILURE() << "point-to-point move without acceleration";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), InterpreterError::FeedTooSmall);
    }
    // Refused before anything reached the module.
    EXPECT_TRUE(sink.points.empty());
    EXPECT_TRUE(sink.velocities.empty());
    EXPECT_TRUE(sink.accelerations.empty());
}

// A segment of length 0 (and an arc of length 0) has no points and no division.
TEST_F(MoveGeneratorTest, ZeroLengthSegmentsHaveNoPoints)
{
    State().remSegLen = 0.1;
    Pending(1, 1, 60);
    Moves().MakeLinearMove();
    State().pendIsArc = true;
    State().pendLen = 0.0;
    State().pendRadius = 0.0;
    Moves().MakeCircularMove();
    EXPECT_TRUE(PointsX(sink).empty());
    EXPECT_NEAR(State().remSegLen, 0.1, MoveTolerance);
}

// A stop during a point-to-point move leaves the GUI's I/O poll free again.
TEST_F(MoveGeneratorTest, StopDuringPointToPointClearsTheWaitLoop)
{
    sink.onPoll = [&] {
        EXPECT_TRUE(State().inWaitLoop);
        throw Error_t(-100);
    };
    EXPECT_THROW(Moves().PointToPointMove(Vec(5, 0), 50.0, 100.0), Error_t);
    EXPECT_FALSE(State().inWaitLoop);
}
