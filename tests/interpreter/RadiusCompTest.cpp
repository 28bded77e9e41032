#include "interpreter/RadiusComp.h"

#include "core/AxisAssignment.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "machine/MachineState.h"
#include "machine/RecordingFrontEnd.h"

#include "ContourGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Op = RecordingFrontEnd::Op;

class RadiusCompTest : public testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        AxisLayoutSettings settings;
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3}, settings);
        for (int axis = 0; axis < NumAxes; ++axis) {
            AxisParams& a = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
            a.Resolution = 1000.0;
            a.MinPosition = -1000.0;
            a.MaxPosition = 1000.0;
        }
        TheMachineConfig.CheckLimits();
        TheGeneralConfig.CenterTolerance = 0.01;
        recorder.SetMachineState(&machineView);
    }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        TheMachineConfig = MachineConfig();
        TheGeneralConfig = GeneralConfig();
        TheAxisAssignment = AxisAssignment();
    }

    RadiusComp::Host Host() { return {&privateView, &machineView, {}}; }

    void Begin(int side, double r, const Point3D& from)
    {
        privateView.SetPosition(XY(from.x, from.y, from.z));
        comp.Begin(Host(), side, &slot, r, false);
    }
    void End() { comp.Begin(Host(), RadiusCompOff, &slot, 0.0, false); }

    void Send(const Element& e, double feed = 100.0)
    {
        if (e.isArc)
            slot->AddArc(XY(e.end.x, e.end.y, e.end.z), e.centre, feed, 2, e.cw);
        else
            slot->AddLine(XY(e.end.x, e.end.y, e.end.z), feed, false, nullptr, true);
    }

    // Lead-in from `from` to the contour's start, the contour, G40 and the lead-out back.
    void RunContour(int side, double r, const Path& contour, const Point3D& from)
    {
        Begin(side, r, from);
        Send(Element::Line(contour.front().start.x, contour.front().start.y));
        for (const Element& e : contour) Send(e);
        End();
        Send(Element::Line(from.x, from.y));
    }

    // The motion the stage emitted, chained from `from`, with the tag of each segment's
    // motion start.
    Path Emitted(Point3D from) const
    {
        Path path;
        int tag = -1;
        for (const RecordingFrontEnd::Call& c : recorder.Calls()) {
            if (c.op == Op::SetMotionStart) tag = c.tag;
            if (c.op != Op::AddLine && c.op != Op::AddArc) continue;
            Element e;
            e.isArc = c.op == Op::AddArc;
            e.start = from;
            e.end = Point3D::FromAxes(c.target);
            e.centre = c.point;
            e.cw = c.flag;
            e.tag = tag;
            from = e.end;
            path.push_back(e);
        }
        return path;
    }

    // Runs the stage into the error and gives its code.
    template <typename F> int32_t ErrorOf(F&& f)
    {
        try {
            f();
        } catch (const Error_t& e) {
            return e.GetCode();
        }
        return 0;
    }

    MachineState machineView{"Machine"};
    MachineState privateView{"Parser"};
    RecordingFrontEnd recorder;
    FrontEnd* slot = &recorder;
    RadiusComp comp;
};

} // namespace

// The tool keeps exactly the radius from every contour, on either side and in either
// direction: each emitted point of the contour pass lies at distance r from the
// programmed contour, the lead-in and lead-out never come closer, and every programmed
// element is touched somewhere.
TEST_F(RadiusCompTest, TheToolPathKeepsTheRadiusFromTheContour)
{
    constexpr double r = 5.0;
    for (const Contour& contour : Contours()) {
        for (bool ccw : {true, false}) {
            for (int side : {RadiusCompLeft, RadiusCompRight}) {
                SCOPED_TRACE(std::string(contour.name) + (ccw ? " ccw" : " cw") + (side == RadiusCompLeft ? " G41" : " G42"));
                const Path path = ccw ? contour.path : Reversed(contour.path);
                // Left of a counter-clockwise contour is its inside.
                const bool toolInside = (side == RadiusCompLeft) == ccw;
                const Point3D from = toolInside ? contour.inside : contour.outside;
                recorder.ClearCalls();
                RunContour(side, r, path, from);
                ASSERT_FALSE(comp.IsActive());
                ASSERT_EQ(slot, &recorder);

                const Path emitted = Emitted(from);
                // Outside corners get arcs around the corner, inside corners none; the
                // slot has no corners at all.
                ExpectToolPath(path, emitted, r, !toolInside && std::string(contour.name) != "slot");
                EXPECT_NEAR(emitted.back().end.x, from.x, Exact);
                EXPECT_NEAR(emitted.back().end.y, from.y, Exact);
            }
        }
    }
}

// The square of the examples: inside corners are cut at the crossing of the offset
// lines, outside corners get an arc of the tool radius around the corner at the lower
// of the two feeds.
TEST_F(RadiusCompTest, SquareCornersInsideAndOutside)
{
    const Path square = Chain({0, 0, 0}, {Element::Line(100, 0), Element::Line(100, 100), Element::Line(0, 100),
                                          Element::Line(0, 0)});
    Begin(RadiusCompLeft, 5.0, {-20, -20, 0});
    Send(Element::Line(0, 0));
    for (const Element& e : square) Send(e);
    std::vector<Point3D> ends;
    for (const auto& c : recorder.CallsOf(Op::AddLine)) ends.push_back(Point3D::FromAxes(c.target));
    ASSERT_EQ(ends.size(), 4u); // lead-in and three edges; the last edge is held
    const Point3D expected[] = {{0, 5, 0}, {95, 5, 0}, {95, 95, 0}, {5, 95, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ends[i].x, expected[i].x, Exact) << i;
        EXPECT_NEAR(ends[i].y, expected[i].y, Exact) << i;
    }
    EXPECT_TRUE(recorder.CallsOf(Op::AddArc).empty());

    recorder.ClearCalls();
    comp.Begin(Host(), RadiusCompOff, nullptr, 0.0, true);
    slot = &recorder;
    Begin(RadiusCompRight, 5.0, {-20, -20, 0});
    Send(Element::Line(0, 0));
    Send(square[0], 300.0);
    Send(square[1], 200.0);
    slot->AddLine(XY(0, 100), -1.0, true, nullptr, true); // a rapid move limits no feed
    const auto arcs = recorder.CallsOf(Op::AddArc);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_DOUBLE_EQ(arcs[1].value, 200.0);
    EXPECT_NEAR(arcs[0].target[0], 105.0, Exact);
    EXPECT_NEAR(arcs[0].target[1], 0.0, Exact);
    EXPECT_NEAR(arcs[0].point.x, 100.0, Exact);
    EXPECT_NEAR(arcs[0].point.y, 0.0, Exact);
    EXPECT_FALSE(arcs[0].flag); // counter-clockwise
    EXPECT_DOUBLE_EQ(arcs[0].value, 200.0);
    const auto lines = recorder.CallsOf(Op::AddLine);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[1].target[0], 100.0, Exact);
    EXPECT_NEAR(lines[1].target[1], -5.0, Exact);
    const auto starts = recorder.CallsOf(Op::SetMotionStart);
    ASSERT_EQ(starts.size(), 5u); // lead-in, edge, corner arc, edge, corner arc
    EXPECT_EQ(starts[2].tag, 6);
    EXPECT_EQ(starts[2].number, 3);
    EXPECT_NEAR(starts[2].point.x, 100.0, Exact);
}

// How a corner is joined: turns within the flat angle (which is 90 degrees for a radius
// not above the position tolerance) meet at the offset end; a reversal on the right goes
// round the turning point in a half circle; a pure Z move makes no corner.
TEST_F(RadiusCompTest, CornerKinds)
{
    struct Case {
        const char* name;
        int side;
        double r;
        Path moves; // after a lead-in from (-10, 0) to (0, 0)
        int arcs;   // corner arcs inserted
        Point3D firstEnd; // end of the first contour move
    };
    const double tiny = 0.0004; // below the position tolerance of 0.0005
    const double turn = 0.4 * Pi / 180.0;
    const std::vector<Case> cases = {
        {"slight turn", RadiusCompRight, 5.0,
         Chain({0, 0, 0}, {Element::Line(50, 0), Element::Line(50 + 50 * std::cos(turn), -50 * std::sin(turn)),
                           Element::Line(150, -10)}),
         0, {50, -5, 0}},
        {"right angle, radius below tolerance", RadiusCompRight, tiny,
         Chain({0, 0, 0}, {Element::Line(50, 0), Element::Line(50, 50), Element::Line(0, 50)}), 0, {50, -tiny, 0}},
        {"reversal on the right", RadiusCompRight, 5.0,
         Chain({0, 0, 0}, {Element::Line(50, 0), Element::Line(0, 0), Element::Line(0, 50)}), 1, {50, -5, 0}},
        {"pure Z move", RadiusCompLeft, 5.0,
         Chain({0, 0, 0}, {Element::Line(50, 0), {false, {}, {50, 0, -3}, {}, false, 0}, Element::Line(100, 0),
                           Element::Line(150, 0)}),
         0, {50, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.ClearCalls();
        Begin(c.side, c.r, {-10, 0, 0});
        Send(Element::Line(0, 0));
        for (const Element& e : c.moves) Send(e);
        comp.Begin(Host(), RadiusCompOff, nullptr, 0.0, true);
        ASSERT_EQ(slot, &recorder);
        const Path emitted = Emitted({-10, 0, 0});
        ASSERT_GE(emitted.size(), 2u);
        EXPECT_NEAR(emitted[1].end.x, c.firstEnd.x, Exact);
        EXPECT_NEAR(emitted[1].end.y, c.firstEnd.y, Exact);
        const auto arcs = std::count_if(emitted.begin(), emitted.end(), [](const Element& e) { return e.tag == 5 || e.tag == 6; });
        EXPECT_EQ(arcs, c.arcs);
        if (c.arcs == 1) {
            const auto arc = std::find_if(emitted.begin(), emitted.end(), [](const Element& e) { return e.isArc; });
            EXPECT_NEAR(arc->centre.x, 50.0, Exact);
            EXPECT_NEAR(arc->end.x, 50.0, Exact);
            EXPECT_NEAR(arc->end.y, 5.0, Exact);
        }
    }
}

// The programmed contour goes down the chain at once, commands overtake the held
// segment, and the end restores the interpreter's pointer and the flags and leaves the
// last end point as the motion start with tag 0.
TEST_F(RadiusCompTest, ReportsTheProgrammedContourAndSplicesInAndOut)
{
    Begin(RadiusCompLeft, 2.0, {0, -10, 0});
    EXPECT_EQ(slot, &comp);
    EXPECT_TRUE(privateView.TestFlag(RadiusCompLeftFlag));
    Send(Element::Line(0, 0));
    Send(Element::Line(40, 0));
    slot->AddCmd(CommandWord('M', 8));
    Send(Element::Arc(40, 20, 40, 10, false));
    End();
    Send(Element::Line(40, 30));
    EXPECT_EQ(slot, &recorder);
    EXPECT_FALSE(privateView.TestFlag(RadiusCompLeftFlag));

    std::vector<std::string> ops;
    for (const auto& c : recorder.Calls()) ops.push_back(RecordingFrontEnd::OpName(c.op));
    const std::vector<std::string> expected = {
        "SetMachineState", "BeginRadiusComp",
        "AddProgrammedLine",                                   // lead-in, held
        "AddProgrammedLine", "SetLine", "SetMotionStart", "AddLine", // lead-in emitted
        "AddCmd",                                              // before the held line
        "AddProgrammedArc", "SetLine", "SetMotionStart", "AddLine",
        "AddProgrammedLine", "SetLine", "SetMotionStart", "AddArc", "SetLine", "SetMotionStart", "AddLine",
        "EndRadiusComp", "SetMotionStart", "WaitIdle"};
    EXPECT_EQ(ops, expected);
    const auto last = recorder.CallsOf(Op::SetMotionStart).back();
    EXPECT_EQ(last.number, 0);
    EXPECT_EQ(last.tag, 0);
    EXPECT_DOUBLE_EQ(last.point.y, 30.0);
    const auto programmed = recorder.CallsOf(Op::AddProgrammedArc);
    EXPECT_DOUBLE_EQ(programmed[0].point.y, 10.0);
    // A G40 while compensation is off has nothing to end.
    EXPECT_EQ(ErrorOf([&] { End(); }), 0);
}

// An immediate end (the interpreter's error handler) drops the held segment.
TEST_F(RadiusCompTest, ImmediateEndDropsTheHeldSegment)
{
    Begin(RadiusCompRight, 2.0, {0, -10, 0});
    Send(Element::Line(0, 0));
    Send(Element::Line(40, 0));
    comp.Begin(RadiusComp::Host{}, RadiusCompOff, nullptr, 0.0, true);
    EXPECT_FALSE(comp.IsActive());
    EXPECT_EQ(slot, &recorder);
    EXPECT_EQ(recorder.CallsOf(Op::AddLine).size(), 1u);
    EXPECT_EQ(recorder.CallsOf(Op::SetMotionStart).size(), 1u);
    EXPECT_EQ(recorder.CallsOf(Op::EndRadiusComp).size(), 1u);
    EXPECT_FALSE(privateView.TestFlag(RadiusCompRightFlag));
}

TEST_F(RadiusCompTest, ErrorsOfTheCompensation)
{
    // What the interpreter does after G41/G42 from (-10, 0).
    struct Step {
        enum Kind { Move, G40, G41, ArcInXZ } kind = Move;
        Element move;
        Step(Kind k) : kind(k) {}
        Step(const Element& e, Kind k = Move) : kind(k), move(e) {}
    };
    struct Case {
        const char* name;
        int32_t code;
        int side;
        std::vector<Step> steps;
    };
    const Element leadIn = Element::Line(0, 0);
    const std::vector<Case> cases = {
        {"G40 right after G41", RadiusCompError::EndedEarly, RadiusCompLeft, {Step::G40}},
        {"G40 after one move", RadiusCompError::EndedEarly, RadiusCompLeft, {leadIn, Step::G40}},
        {"G41 while active", RadiusCompError::AlreadyActive, RadiusCompLeft, {leadIn, Step::G41}},
        {"reversal on the left", RadiusCompError::Reversal, RadiusCompLeft,
         {leadIn, Element::Line(50, 0), Element::Line(0, 0)}},
        {"crossing behind the start", RadiusCompError::Intersection, RadiusCompLeft,
         {leadIn, Element::Line(2, 0), Element::Line(2, 50)}},
        {"arc smaller than the tool", RadiusCompError::Intersection, RadiusCompLeft,
         {leadIn, Element::Line(10, 0), Element::Arc(10, 6, 10, 3, false)}},
        {"arc after a corner arc smaller than the tool", RadiusCompError::CornerArc, RadiusCompLeft,
         {leadIn, Element::Line(10, 0), Element::Arc(16, 0, 13, 0, false)}},
        {"arc outside the XY plane", RadiusCompError::NotXYPlane, RadiusCompLeft,
         {leadIn, {Element::Arc(10, 0, 5, 0, false), Step::ArcInXZ}}},
        {"beyond the soft limit", RadiusCompError::OutOfRange, RadiusCompRight,
         {leadIn, Element::Line(0, -997), Element::Line(100, -997), Element::Line(100, -900)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t code = ErrorOf([&] {
            Begin(c.side, 5.0, {-10, 0, 0});
            for (const Step& step : c.steps) {
                switch (step.kind) {
                case Step::Move: Send(step.move); break;
                case Step::G40: End(); break;
                case Step::G41: Begin(RadiusCompLeft, 5.0, {0, 0, 0}); break;
                case Step::ArcInXZ: slot->AddArc(XY(step.move.end.x, 0), step.move.centre, 100, 1, false); break;
                }
            }
        });
        EXPECT_EQ(code, c.code);
        // The interpreter's error handler splices the stage out.
        comp.Begin(Host(), RadiusCompOff, nullptr, 0.0, true);
        EXPECT_EQ(slot, &recorder);
    }

    // A move that waits for a condition.
    recorder.ClearCalls();
    Begin(RadiusCompLeft, 5.0, {0, 0, 0});
    int dummy = 0;
    EXPECT_EQ(ErrorOf([&] { slot->AddLine(XY(5, 5), 100, false, reinterpret_cast<Condition*>(&dummy), true); }),
              RadiusCompError::WaitCondition);
    EXPECT_TRUE(recorder.CallsOf(Op::AddProgrammedLine).empty());
    comp.Begin(Host(), RadiusCompOff, nullptr, 0.0, true);
}

// The error goes through the interpreter's raise function (which adds its line).
TEST_F(RadiusCompTest, ErrorsAreRaisedThroughTheHost)
{
    std::vector<int32_t> raised;
    RadiusComp::Host host = Host();
    host.raise = [&](int32_t code) {
        raised.push_back(code);
        throw Error_t(code + 0); // the interpreter throws its own
    };
    comp.Begin(host, RadiusCompLeft, &slot, 5.0, false);
    EXPECT_THROW(comp.Begin(host, RadiusCompOff, &slot, 0.0, false), Error_t);
    EXPECT_EQ(raised, std::vector<int32_t>{RadiusCompError::EndedEarly});
    comp.Begin(host, RadiusCompOff, nullptr, 0.0, true);
}

// A program stopped inside a compensated contour and resumed from the view's motion
// start and tag goes on exactly as the uninterrupted run, whether the stop came in a
// line or in an inserted corner arc (at its end or halfway).
TEST_F(RadiusCompTest, AResumedRunRebuildsThePendingState)
{
    const Path square = Chain({50, 0, 0}, {Element::Line(100, 0), Element::Line(100, 100), Element::Line(0, 100),
                                           Element::Line(0, 0), Element::Line(50, 0)});
    // Program line 0 is the lead-in, 1..5 the contour, 6 the lead-out after G40.
    auto sendLines = [&](int first, int last, const Point3D& from) {
        for (int line = first; line <= last; ++line) {
            slot->SetLine(line);
            if (line == 0)
                Send(Element::Line(50, 0));
            else if (line <= 5)
                Send(square[static_cast<std::size_t>(line - 1)]);
            else {
                End();
                Send(Element::Line(from.x, from.y));
            }
        }
    };

    struct Case {
        const char* name;
        int side;
        Point3D from;
        std::size_t stoppedIn; // index of the emitted segment during which the machine stopped
        bool halfway;          // halfway through it, else at its end
        std::size_t firstAgain; // index of the first segment emitted again after the resume
    };
    const std::vector<Case> cases = {
        {"in a line after an inside corner", RadiusCompLeft, {50, 50, 0}, 2, false, 2},
        {"in a line before a corner arc", RadiusCompRight, {50, -30, 0}, 1, false, 1},
        // Nothing is left of a corner arc the machine had finished.
        {"at the end of a corner arc", RadiusCompRight, {50, -30, 0}, 2, false, 3},
        {"halfway through a corner arc", RadiusCompRight, {50, -30, 0}, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.ClearCalls();
        Begin(c.side, 5.0, c.from);
        sendLines(0, 6, c.from);
        const Path reference = Emitted(c.from);

        recorder.ClearCalls();
        Begin(c.side, 5.0, c.from);
        int line = 0;
        for (; Emitted(c.from).size() <= c.stoppedIn; ++line) sendLines(line, line, c.from);
        // The stop: the interpreter's error handler ends the stage at once. The view keeps
        // the motion start, tag and line of the segment under way.
        comp.Begin(Host(), RadiusCompOff, nullptr, 0.0, true);
        ASSERT_EQ(slot, &recorder);
        std::size_t moves = 0;
        RecordingFrontEnd::Call start, setLine;
        for (const auto& call : recorder.Calls()) {
            if (call.op == Op::SetLine) setLine = call;
            if (call.op == Op::SetMotionStart) start = call;
            if ((call.op == Op::AddLine || call.op == Op::AddArc) && ++moves == c.stoppedIn + 1) break;
        }
        const Point3D at = reference[c.stoppedIn].At(c.halfway ? 0.5 : 1.0);
        privateView.SetMotionStart(start.point, start.tag);
        machineView.SetPosition(XY(at.x, at.y));

        // The resume re-sends the stopped segment's line and goes on from there.
        recorder.ClearCalls();
        comp.Begin(Host(), RadiusCompResume, &slot, 0.0, false);
        ASSERT_TRUE(comp.IsActive());
        sendLines(setLine.number, 6, c.from);
        EXPECT_FALSE(comp.IsActive());
        const Path resumed = Emitted(at);
        ExpectSameMotion(resumed, reference, c.firstAgain);
    }
}

// Lead-in and lead-out arcs are refitted through their far point so that they meet the
// offset contour tangentially; the lead-out ends exactly at its programmed end.
TEST_F(RadiusCompTest, LeadArcsMeetTheOffsetContourTangentially)
{
    Begin(RadiusCompLeft, 5.0, {-15, 15, 0});
    Send(Element::Arc(0, 0, 0, 15, false));
    Send(Element::Line(50, 0));
    End();
    Send(Element::Arc(65, 15, 50, 15, false));
    const Path emitted = Emitted({-15, 15, 0});
    ASSERT_EQ(emitted.size(), 3u);
    struct Expect {
        Point3D end;
        Point3D centre;
    };
    const Expect expected[] = {{{0, 5, 0}, {0, 21.25, 0}}, {{65, 15, 0}, {50, 21.25, 0}}};
    const Element* leads[] = {&emitted[0], &emitted[2]};
    for (int i = 0; i < 2; ++i) {
        const Element& e = *leads[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(e.isArc);
        EXPECT_FALSE(e.cw);
        EXPECT_NEAR(e.end.x, expected[i].end.x, Exact);
        EXPECT_NEAR(e.end.y, expected[i].end.y, Exact);
        EXPECT_NEAR(e.centre.x, expected[i].centre.x, Exact);
        EXPECT_NEAR(e.centre.y, expected[i].centre.y, Exact);
        EXPECT_NEAR(std::hypot(e.start.x - e.centre.x, e.start.y - e.centre.y), e.Radius(), Exact);
    }
    EXPECT_NEAR(emitted[1].start.y, 5.0, Exact);
    EXPECT_NEAR(emitted[1].end.x, 50.0, Exact);
    EXPECT_NEAR(emitted[1].end.y, 5.0, Exact);
}
