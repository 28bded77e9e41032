#include "PlannerFixture.h"

#include "core/Error_t.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/CommandWord.h"
#include "machine/PathGeometry.h"
#include "machine/SurfaceCorrection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Near = 1e-9;

void ExpectPoint(const AxisVector& actual, double x, double y, double z = 0.0)
{
    EXPECT_NEAR(actual[0], x, Near);
    EXPECT_NEAR(actual[1], y, Near);
    EXPECT_NEAR(actual[2], z, Near);
}

} // namespace

// The corner of the worked example: a pending line of 20 and a new line of 30, both at 100
// units/s, filter time 0.05 s, corner speed 40. The configuration is chosen so that the
// corner calculation gives exactly these: at 90 degrees the tolerance speed is
// sqrt(TrajectTol x CvAcceler) x 163.923 / 90 (below the centripetal one here), and the
// filter time is sqrt(8 TrajectTol / acceleration).
TEST_F(PlannerTest, WorkedExampleCutsBothSidesOfTheCorner)
{
    constexpr double vCorn = 40.0;
    constexpr double filterTime = 0.05;
    constexpr double cvAccel = 400.0;
    const double root = vCorn * 90.0 / 163.923048454;
    const double trajectTol = root * root / cvAccel;
    SetAxes(1000.0, 8.0 * trajectTol / (filterTime * filterTime));
    TheGeneralConfig.CvAcceler = cvAccel;
    TheGeneralConfig.TrajectTol = trajectTol;
    MakeStage();
    SetContinuous(true);
    Start();

    const double feed = 100.0 / 1.5; // planned at 1.5 x the feed
    Line(20, 0, 0, feed);
    ASSERT_EQ(sink.accelerations.size(), 1u);
    EXPECT_NEAR(sink.accelerations[0].filterTime, filterTime, Near);
    EXPECT_TRUE(sink.segments.empty()); // held back until the corner is known
    Line(20, 30, 0, feed);

    ASSERT_EQ(sink.segments.size(), 3u);
    ExpectPoint(sink.segments[0].from, 0, 0);
    ExpectPoint(sink.segments[0].to, 17.5, 0);
    EXPECT_NEAR(sink.segments[0].vmax, 100.0, Near);
    ExpectPoint(sink.segments[1].from, 17.5, 0);
    ExpectPoint(sink.segments[1].to, 20, 0);
    EXPECT_NEAR(sink.segments[1].vmax, vCorn, 1e-6);
    ExpectPoint(sink.segments[2].from, 20, 0);
    ExpectPoint(sink.segments[2].to, 20, 2.5);
    EXPECT_NEAR(sink.segments[2].vmax, vCorn, 1e-6);

    const PlannerState& s = State();
    ASSERT_TRUE(s.segPending);
    ExpectPoint(s.pendStart, 20, 2.5);
    ExpectPoint(s.nomPos, 20, 30);
    EXPECT_NEAR(s.pendLen, 27.5, Near);
    EXPECT_NEAR(s.pendVmax, 100.0, Near);
    // The module's override is scaled so that 100 % gives the programmed feed.
    EXPECT_NEAR(s.feedFactor, 2.0 / 3.0, Near);
    ASSERT_FALSE(sink.feedOverrides.empty());
    EXPECT_NEAR(sink.feedOverrides.back(), 100.0 * 2.0 / 3.0, Near);
}

// With a segment shorter than v x filterTime the whole segment runs at the corner speed:
// the second line (1.5 < 5) is not cut after the corner but slowed.
TEST_F(PlannerTest, ShortSegmentsAreSlowedWhole)
{
    constexpr double vCorn = 40.0;
    constexpr double filterTime = 0.05;
    const double root = vCorn * 90.0 / 163.923048454;
    const double trajectTol = root * root / 400.0;
    SetAxes(1000.0, 8.0 * trajectTol / (filterTime * filterTime));
    TheGeneralConfig.CvAcceler = 400.0;
    TheGeneralConfig.TrajectTol = trajectTol;
    MakeStage();
    SetContinuous(true);
    Start();
    const double feed = 100.0 / 1.5;
    Line(20, 0, 0, feed);
    Line(20, 1.5, 0, feed);
    EXPECT_NEAR(State().pendVmax, vCorn, 1e-6);
    EXPECT_NEAR(State().pendLen, 1.5, Near);
    Line(20, 30, 0, feed); // straight on: the short line runs whole at the corner speed
    ASSERT_GE(sink.segments.size(), 3u);
    const auto& shortOne = sink.segments.back();
    ExpectPoint(shortOne.from, 20, 0);
    ExpectPoint(shortOne.to, 20, 1.5);
    EXPECT_NEAR(shortOne.vmax, vCorn, 1e-6);
}

// The module's filter rounds corners closer together than one filter window (the path
// covered within the filter time at the corner's speed) as one corner: their turns add
// up. Farther apart each is its own corner; a pair whose sum is beyond MaxBendAngle is
// passed so slowly that the window holds one of them. The machine: accelerations of 1000, which is also the corner
// acceleration, a tolerance of 0.01 (the module filters over 10 ms), a planned speed of 75.
TEST_F(PlannerTest, CornersWithinOneFilterWindowAreRoundedAsOne)
{
    struct Case {
        double first;  // turns, degrees
        double second;
        double gap;    // between the corners
        bool oneCorner;
        bool stops;
    };
    const Case cases[] = {
        {18.0, 18.0, 0.045, true, false},
        {18.0, 18.0, 5.0, false, false},
        {70.0, 70.0, 0.045, false, false}, // passed slowly enough to be two corners
        {70.0, 70.0, 5.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second << " degrees " << c.gap << " apart");
        TheGeneralConfig.TrajectTol = 0.01;
        TheGeneralConfig.CvAcceler = 1000.0;
        MakeStage();
        SetContinuous(true);
        Start();
        const double feed = 50.0;
        double heading = 0.0;
        double x = 10.0;
        double y = 0.0;
        Line(x, y, 0, feed);
        const auto go = [&](double turn, double length) {
            heading += turn * DegToRad;
            x += length * std::cos(heading);
            y += length * std::sin(heading);
            Line(x, y, 0, feed);
        };
        go(c.first, c.gap);
        const int stopsBefore = sink.stops;
        go(c.second, 10.0);
        double slowest = 1e300;
        for (const RecordingSink::Segment& segment : sink.segments) slowest = std::min(slowest, segment.vmax);
        const double summed = CornerToleranceVelocity(c.first + c.second);
        if (c.stops) {
            EXPECT_GT(sink.stops, stopsBefore) << "the machine stops at the pair";
        } else {
            EXPECT_EQ(sink.stops, stopsBefore);
            if (c.oneCorner)
                EXPECT_LE(slowest, summed * (1.0 + 1e-9)) << "no faster than one corner of the summed turn";
            else if (c.first + c.second > TheGeneralConfig.MaxBendAngle)
                EXPECT_LE(slowest, c.gap / 0.01 * (1.0 + 1e-9)) << "the other corner outside the 10 ms window";
            else
                EXPECT_GT(slowest, summed) << "each corner on its own";
        }
        stage.reset();
    }
}

// Nearly straight junctions far apart are no corners for the filter: a chain of quarter
// arcs (radius 5) whose junctions kink by 0.004 degrees runs at its planned speed
// throughout. The window that groups corners is the path covered within the filter time
// at the speed the machine has there (about 0.75 mm here), not at the uncapped speed of
// such a junction, which reached arcs far behind and took their turn for a corner.
TEST_F(PlannerTest, NearlyStraightJunctionsAreNotSlowed)
{
    TheGeneralConfig.TrajectTol = 0.01;
    TheGeneralConfig.CvAcceler = 1000.0;
    MakeStage();
    SetContinuous(true);
    Start();
    const double radius = 5.0;
    const double kink = 0.004 * DegToRad;
    double x = radius;
    double y = 0.0;
    Rapid(x, -5.0, 0);
    Line(x, y, 0, 40); // along the first arc's tangent
    double cx = 0.0;
    double cy = 0.0;
    double angle = 0.0; // of the start point around the centre
    for (int i = 0; i < 40; ++i) {
        angle += 90.0 * DegToRad;
        x = cx + radius * std::cos(angle);
        y = cy + radius * std::sin(angle);
        stage->AddArc(Vec(x, y), Point3D(cx, cy, 0), 40, 2, false);
        // The next centre turned about the junction by the kink.
        angle += kink;
        cx = x - radius * std::cos(angle);
        cy = y - radius * std::sin(angle);
    }
    // Along the last arc's tangent to the stop (an arc the machine stops on ramps along
    // itself and runs slower).
    Line(x - 10.0 * std::sin(angle), y + 10.0 * std::cos(angle), 0, 40);
    stage->EndProgram();
    ASSERT_GT(sink.segments.size(), 40u);
    for (size_t k = 1; k < sink.segments.size(); ++k)
        EXPECT_NEAR(sink.segments[k].vmax, 60.0, 1e-6) << "segment " << k;
}

// The slow pieces at a corner last one filter time (10 ms here) on both sides, also where
// half the filter distance at the speed on the other side would be shorter: the ramps to
// and from the corner speed stay out of the corner's blend.
TEST_F(PlannerTest, TheSlowPiecesAtACornerLastOneFilterTime)
{
    TheGeneralConfig.TrajectTol = 0.01;
    TheGeneralConfig.CvAcceler = 1000.0;
    MakeStage();
    SetContinuous(true);
    Start();
    // A corner of 10 degrees at 60 units/s: the corner speed is above half of that.
    const double feed = 40.0;
    Line(20, 0, 0, feed);
    Line(20 + 20 * std::cos(10.0 * DegToRad), 20 * std::sin(10.0 * DegToRad), 0, feed);
    ASSERT_EQ(sink.segments.size(), 3u);
    const RecordingSink::Segment& before = sink.segments[1];
    const RecordingSink::Segment& after = sink.segments[2];
    const double vCorn = before.vmax;
    ASSERT_LT(vCorn, 60.0);
    ASSERT_GT(vCorn, 30.0);
    EXPECT_NEAR(after.vmax, vCorn, 1e-9);
    EXPECT_NEAR(before.length, vCorn * 0.01, 1e-9) << "longer than half of 60 x the filter time sent";
    EXPECT_NEAR(after.length, vCorn * 0.01, 1e-9);
    EXPECT_GT(vCorn * 0.01, 60.0 * sink.accelerations.back().filterTime / 2.0);
}

TEST_F(PlannerTest, CollinearLinesAreNotCut)
{
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20);
    Line(25, 0, 0, 20);
    ASSERT_EQ(sink.segments.size(), 1u);
    ExpectPoint(sink.segments[0].from, 0, 0);
    ExpectPoint(sink.segments[0].to, 10, 0);
    EXPECT_NEAR(sink.segments[0].vmax, 30.0, Near);
    EXPECT_NEAR(State().pendLen, 15.0, Near);
    EXPECT_NEAR(State().pendVmax, 30.0, Near);
    // No stop between them: the only optional point is none.
    EXPECT_TRUE(sink.PointsOf(PositionOptional).empty());
}

// Exact stop: no filter, and every corner slower than either segment stops the machine
// exactly at the corner (a right angle exceeds MaxStopAngle; a gentle bend still jumps the
// Y speed by more than MaxJumpVel).
TEST_F(PlannerTest, ExactStopStopsAtCorners)
{
    SetContinuous(false);
    Start();
    Line(10, 0, 0, 40);
    Line(10, 10, 0, 40);
    Line(20, 12, 0, 40);
    stage->EndProgram();

    ASSERT_FALSE(sink.accelerations.empty());
    EXPECT_EQ(sink.accelerations[0].filterTime, 0.0);
    const auto stops = sink.PointsOf(PositionOptional);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].steps, Steps(Vec(10, 0)));
    EXPECT_EQ(stops[1].steps, Steps(Vec(10, 10)));
    EXPECT_EQ(stops[2].steps, Steps(Vec(20, 12)));
    // Each segment runs whole: nothing is cut in exact-stop mode.
    ASSERT_EQ(sink.segments.size(), 3u);
    for (const auto& segment : sink.segments) EXPECT_NEAR(segment.vmax, 60.0, Near);
}

// A line shorter than a tenth of the path tolerance (continuous path) or than the
// position tolerance (always) is dropped; the next move starts from the old end.
TEST_F(PlannerTest, ShortLinesAreDropped)
{
    struct Case {
        const char* name;
        bool continuous;
        double length;
        bool dropped;
    };
    const Case cases[] = {
        {"continuous, below TrajectTol / 10", true, 0.0009, true},
        {"continuous, above TrajectTol / 10", true, 0.0011, false},
        {"exact stop, below the position tolerance", false, 0.0004, true},
        {"exact stop, above the position tolerance", false, 0.0009, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStage();
        SetContinuous(c.continuous);
        Start();
        Line(10, 0, 0, 20);
        const AxisVector nomPos = State().nomPos;
        const double pendLen = State().pendLen;
        Line(10 + c.length, 0, 0, 20);
        if (c.dropped) {
            EXPECT_TRUE(State().nomPos == nomPos);
            EXPECT_EQ(State().pendLen, pendLen);
            EXPECT_TRUE(sink.segments.empty());
        } else {
            EXPECT_NEAR(State().nomPos[0], 10 + c.length, Near);
        }
    }
}

// An arc of less than 90 degrees whose sagitta (1 - cos sweep) x r is below the position
// tolerance is planned as its chord.
TEST_F(PlannerTest, FlatArcBecomesALine)
{
    SetContinuous(true);
    Start();
    Line(1, 0, 0, 20);
    // 1 degree on a radius of 1: (1 - cos 1 deg) = 0.00015 < 0.0005.
    const double angle = 1.0 * DegToRad;
    stage->AddArc(Vec(std::cos(angle), std::sin(angle)), Point3D(0, 0, 0), 20, 2, false);
    EXPECT_FALSE(State().pendIsArc);
    ExpectPoint(State().nomPos, std::cos(angle), std::sin(angle));
    // A quarter circle is an arc.
    stage->AddArc(Vec(0, 1), Point3D(0, 0, 0), 20, 2, false);
    EXPECT_TRUE(State().pendIsArc);
}

// A feed move is planned at up to 1.5 x its feed within the axes, and the module's
// override scaled so that 100 % runs the feed: where the axes leave less headroom the
// factor rises (the override's ceiling at the axes' speed), and a feed above the axes
// runs at their speed. Within a polyline the factor only rises, with a stop at the
// corner where a move needs more; a lower feed keeps it.
TEST_F(PlannerTest, FeedMovesRunTheirFeedAtFullOverride)
{
    SetContinuous(true);
    Start();
    // The commanded speed at 100 % override, as the module runs the pending segment.
    const auto commanded = [&] { return State().pendVmax * std::min(1.0, State().feedFactor); };
    Line(50, 0, 0, 40); // 1.5 x 40 = 60 within the axes' 100
    EXPECT_NEAR(State().pendVmax, 60.0, Near);
    EXPECT_NEAR(State().feedFactor, 2.0 / 3.0, Near);
    EXPECT_NEAR(commanded(), 40.0, Near);
    int stops = sink.stops;
    Line(50, 0, 50, 80); // 120 would exceed Z's 100: the factor rises to 0.8, from a stop
    EXPECT_GT(sink.stops, stops);
    Line(50, 50, 50, 80);
    EXPECT_NEAR(State().pendVmax, 100.0, Near);
    EXPECT_NEAR(State().feedFactor, 0.8, Near);
    EXPECT_NEAR(commanded(), 80.0, Near);
    EXPECT_NEAR(sink.feedOverride, 80.0, Near) << "the module's override at the operator's 100 %";
    stops = sink.stops;
    Line(100, 50, 50, 40); // a lower feed keeps the factor: 40 / 0.8 = 50
    EXPECT_EQ(sink.stops, stops);
    EXPECT_NEAR(State().pendVmax, 50.0, Near);
    EXPECT_NEAR(commanded(), 40.0, Near);
    Line(100, 100, 50, 150); // above the axes: their speed, without headroom
    EXPECT_NEAR(State().pendVmax, 100.0, Near);
    EXPECT_NEAR(State().feedFactor, 1.0, Near);
    EXPECT_NEAR(commanded(), 100.0, Near);
}

// Modal G words of value 0 and F words travel with the motion without breaking the
// look-ahead; an M word executes the pending segment first, and the next move starts a
// new polyline from standstill.
TEST_F(PlannerTest, ChangesTravelWithTheMotion)
{
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20);
    CommandWord g17('G', 17);
    stage->AddCmd(g17);
    CommandWord f('F', -1);
    f.argument = 1200;
    stage->AddCmd(f);
    EXPECT_TRUE(State().segPending);
    EXPECT_FALSE(State().changeQueue.IsEmpty());
    EXPECT_TRUE(sink.traceWrites.empty());
    Line(10, 10, 0, 20);
    // The corner was planned; the queued changes went out at the end of the first line.
    ASSERT_FALSE(sink.traceWrites.empty());
    EXPECT_NE(sink.traceWrites.back().find(" G17 F-1"), std::string::npos) << sink.traceWrites.back();
    EXPECT_TRUE(sink.PointsOf(PositionOptional).empty());

    CommandWord m8('M', 8);
    stage->AddCmd(m8);
    EXPECT_FALSE(State().segPending);
    const size_t stopsBefore = sink.PointsOf(PositionOptional).size();
    Line(20, 10, 0, 20);
    // The new polyline starts from standstill at the exact end of the last line.
    const auto stops = sink.PointsOf(PositionOptional);
    ASSERT_EQ(stops.size(), stopsBefore + 1);
    EXPECT_EQ(stops.back().steps, Steps(Vec(10, 10)));
    // The M8 took effect on the executing view where the first polyline ended.
    EXPECT_TRUE(RealState->TestFlag(CoolantM8Flag));
}

TEST_F(PlannerTest, EndProgramStopsExactlyAtTheLastTarget)
{
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20);
    Line(10, 7.3333, 0, 20);
    sink.waits = 0;
    stage->EndProgram();
    EXPECT_FALSE(State().segPending);
    EXPECT_EQ(sink.LastSteps(), Steps(Vec(10, 7.3333)));
    EXPECT_EQ(sink.moduleSteps, Steps(Vec(10, 7.3333)));
    EXPECT_EQ(sink.events.back().rfind("TRACE", 0), 0u);
    EXPECT_NE(sink.events.back().find(" 0.0000"), std::string::npos);
    EXPECT_EQ(sink.waits, 1);
    EXPECT_EQ(sink.velocity, 0.0);
}

// A last move too short to plan is absorbed by no successor: the run still ends on its
// target (4 steps beyond the line before it), in one last step from the line's end.
TEST_F(PlannerTest, RunEndsOnTheTargetOfADroppedLastMove)
{
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20);
    Line(10.0009, 0, 0, 20); // below TrajectTol / 10: dropped
    EXPECT_NEAR(State().nomPos[0], 10.0, Near);
    stage->EndProgram();
    EXPECT_EQ(sink.LastSteps(), Steps(Vec(10.0009, 0)));
    EXPECT_EQ(sink.moduleSteps, Steps(Vec(10.0009, 0)));
    EXPECT_EQ(sink.velocity, 0.0);
}

TEST_F(PlannerTest, FeedWithoutSpeedIsRefusedBeforeAnythingMoves)
{
    Start();
    for (double feed : {0.0, -5.0, std::nan("")}) {
        try {
            Line(10, 0, 0, feed);
            ADD_FAILURE() << "feed " << feed << " accepted";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), InterpreterError::FeedTooSmall);
        }
        try {
            stage->AddArc(Vec(10, 0), Point3D(5, 0, 0), feed, 2, true);
            ADD_FAILURE() << "arc feed " << feed << " accepted";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), InterpreterError::FeedTooSmall);
        }
    }
    // A move along an axis whose top speed is 0 has no speed left after the axis limits:
    // refused at its own line, a line and an arc alike.
    TheMachineConfig.Axes[1].MaxVelocity = 0.0;
    for (const bool arc : {false, true}) {
        try {
            if (arc)
                stage->AddArc(Vec(10, 0), Point3D(5, 0, 0), 20, 2, true);
            else
                Line(0, 10, 0, 20);
            ADD_FAILURE() << (arc ? "arc" : "line") << " without speed accepted";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), InterpreterError::FeedTooSmall);
        }
    }
    EXPECT_TRUE(sink.points.empty());
    EXPECT_FALSE(State().segPending);
}

TEST_F(PlannerTest, MotionEnableRefusalIsThrownBeforeAnythingIsPlanned)
{
    Start();
    sink.beginMotionError = -105;
    try {
        Line(10, 0, 0, 20);
        ADD_FAILURE() << "motion without enable";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), -105);
    }
    EXPECT_FALSE(State().segPending);
    EXPECT_TRUE(sink.accelerations.empty());
}

// A stop arrives as the user break from the poll after a point; the interpreter's end of
// the run then catches it: the feed is held, the pending segment dropped, nothing thrown.
TEST_F(PlannerTest, StopDuringMotionEndsTheRunQuietly)
{
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20);
    sink.onPoll = [&] {
        if (sink.points.size() == 5) {
            sink.stateWord |= BackEnd::stateBreak;
            throw Error_t(-100);
        }
    };
    try {
        Line(10, 10, 0, 20);
        ADD_FAILURE() << "no break";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), -100);
    }
    sink.onPoll = nullptr;
    const size_t points = sink.points.size();
    EXPECT_NO_THROW(stage->EndProgram());
    EXPECT_FALSE(State().segPending);
    EXPECT_NE(sink.stateWord & BackEnd::stateCatch, 0u);
    EXPECT_EQ(State().actFeedOvr, NotSent);
    // Nothing of the dropped segment was sent after the stop.
    EXPECT_EQ(sink.points.size(), points);
}

// A rapid C move of 350 degrees on a knife machine turns the short way, by -10.
TEST_F(PlannerTest, RapidKnifeTurnTakesTheShortWay)
{
    State().tangentialOn = true;
    Start();
    stage->AddLine(WithAxis(AxisVector(), 5, 350.0), -1.0, true, nullptr, false);
    ASSERT_FALSE(sink.points.empty());
    double lowest = 1e9;
    double highest = -1e9;
    for (const auto& p : sink.points) {
        lowest = std::min(lowest, p.position[5]);
        highest = std::max(highest, p.position[5]);
    }
    EXPECT_NEAR(lowest, 350.0, Near);
    EXPECT_LE(highest, 360.0);
    EXPECT_EQ(sink.points.back().steps[5], RoundToInt(4000.0 * 350.0));
}

// A helical arc advances its axis by the same share per point as its angle.
TEST_F(PlannerTest, HelixRisesWithTheAngle)
{
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20);
    stage->AddArc(Vec(-10, 0, 5), Point3D(0, 0, 0), 20, 2, false); // half circle, 5 up
    stage->EndProgram();
    // The line, its piece into the corner, the arc's piece out of it and its rest.
    ASSERT_EQ(sink.segments.size(), 4u);
    EXPECT_TRUE(sink.segments[2].arc);
    EXPECT_TRUE(sink.segments[3].arc);
    const size_t first = sink.segments[2].firstPoint;
    int checked = 0;
    for (size_t i = first; i < sink.points.size(); ++i) {
        const AxisVector& p = sink.points[i].position;
        if (sink.points[i].mode != PositionNormal) continue;
        const double angle = std::atan2(p[1], p[0]) * RadToDeg;
        EXPECT_NEAR(std::hypot(p[0], p[1]), 10.0, 1e-9);
        EXPECT_NEAR(p[2], 5.0 * angle / 180.0, 1e-9);
        ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(sink.LastSteps(), Steps(Vec(-10, 0, 5)));
}

TEST_F(PlannerTest, KnifeArcOutsideTheXyPlaneIsRefused)
{
    SetTangentialTool(true);
    Start();
    Line(10, 0, 0, 20);
    try {
        stage->AddArc(Vec(10, 0, 10), Point3D(10, 0, 5), 20, 1, true);
        ADD_FAILURE() << "knife arc in ZX accepted";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), InterpreterError::KnifeArcNotXY);
    }
}

// The release rule of the modal commands.
TEST_F(PlannerTest, ReleaseRule)
{
    struct Case {
        const char* name;
        char code;
        int number;
        double argument;
        bool engraver;
        bool releases;
    };
    const Case cases[] = {
        {"G17 (value 0)", 'G', 17, 0.0, false, false},
        {"G4 P0.5 (value up to 3)", 'G', 4, 0.5, false, false},
        {"G4 P5", 'G', 4, 5.0, false, true},
        {"F", 'F', -1, 600.0, false, false},
        {"S on a router", 'S', -1, 1000.0, false, true},
        {"S on an engraver", 'S', -1, 1000.0, true, false},
        {"I", 'I', -1, 1.0, false, false},
        {"M8", 'M', 8, 0.0, false, true},
        {"T", 'T', 2, 0.0, false, true},
        {"variable", '#', 100, 1.0, false, true},
    };
    for (const Case& c : cases) {
        CommandWord word(c.code, c.number);
        word.argument = c.argument;
        EXPECT_EQ(LookaheadPlanner::ReleasesLookahead(word, c.engraver), c.releases) << c.name;
    }
}

namespace {

// A surface that rises 0.05 per unit of X.
class SlopedSurface : public SurfaceCorrection {
public:
    void Enable(bool on) override { enabled = on; }
    bool IsEnabled() const override { return enabled; }
    double GetZCorrection(double x, double) const override { return enabled ? 0.05 * x : 0.0; }
    bool enabled = false;
};

} // namespace

// Over a surface map a feed line follows the corrected heights in pieces of about one
// cycle; under unequal scaling an arc is followed in such pieces as well. Each piece keeps
// every axis within its speed (X is slower than the others, and no arc limit applies).
TEST_F(PlannerTest, MappedAndDistortedMovesRunInPiecesWithinTheAxes)
{
    SetAxes(40.0, 1000.0);
    MakeStage();
    SlopedSurface surface;
    SetSurfaceCorrection(&surface);
    RealState->SetCurrOffsetFromFile(1);
    RealState->SetSurfaceMapping(true);
    RealState->UpdateOffset();
    ASSERT_TRUE(RealState->GetCurrentTransformation().IsMapped());
    SetContinuous(true);
    Start();
    Line(10, 0, 0, 20); // 30 units/s: pieces of about 0.15
    stage->EndProgram();
    ASSERT_GT(sink.segments.size(), 50u);
    for (const auto& p : sink.points) EXPECT_NEAR(p.position[2], 0.05 * p.position[0], 1e-9);
    EXPECT_EQ(sink.LastSteps(), Steps(Vec(10, 0, 0.5)));
    RealState->SetSurfaceMapping(false);
    SetSurfaceCorrection(nullptr);

    TheMachineConfig.Axes[0].MaxVelocity = 20.0;
    MakeStage();
    ASSERT_TRUE(ConfigNodes().Work(1).SetScaling(2.0, 1.0, 1.0, Point3D()));
    RealState->SetCurrOffsetFromFile(1);
    RealState->SetPosition(AxisVector());
    ASSERT_TRUE(RealState->GetCurrentTransformation().IsDistortedOrMapped());
    Start();
    stage->AddArc(Vec(10, 0), Point3D(5, 0, 0), 25, 2, true); // 37.5 units/s along the path
    stage->EndProgram();
    ASSERT_GT(sink.segments.size(), 20u);
    for (const auto& segment : sink.segments) {
        EXPECT_FALSE(segment.arc);
        const AxisVector d = segment.to - segment.from;
        EXPECT_LE(segment.vmax * std::fabs(d[0]) / d.Length(), 20.0 + Near);
    }
    for (const auto& p : sink.points) {
        // On the ellipse the scaled circle makes.
        const double u = (p.position[0] / 2.0 - 5.0) / 5.0;
        const double w = p.position[1] / 5.0;
        EXPECT_NEAR(u * u + w * w, 1.0, 0.01);
    }
    EXPECT_EQ(sink.LastSteps(), Steps(Vec(20, 0)));
    ConfigNodes().Work(1).RemoveScaling();
}
