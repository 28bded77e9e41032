// G41/G42/G40 through the interpreter: programs with compensated contours run against a
// recording machine, and the tool path it received is measured against the programmed
// contour.

#include "ContourGeometry.h"
#include "InterpreterFixture.h"

#include "core/Error_t.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/RadiusComp.h"
#include "machine/BackEnd.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Op = RecordingFrontEnd::Op;

constexpr double ToolRadius = 5.0; // D10

std::string Number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

// The program line of one element: G1 for a line, G2/G3 with I and J relative to its start.
std::string Move(const Element& e)
{
    if (!e.isArc) return "G1 X" + Number(e.end.x) + " Y" + Number(e.end.y);
    return std::string(e.cw ? "G2" : "G3") + " X" + Number(e.end.x) + " Y" + Number(e.end.y) + " I" +
           Number(e.centre.x - e.start.x) + " J" + Number(e.centre.y - e.start.y);
}

// A contour program: rapid to `from`, plunge, G41/G42 with the lead-in to the contour's
// start, the contour, G40 with the lead-out back to `from`. With `ownLines` G41 and G40
// stand on lines of their own.
std::string ContourProgram(const Path& contour, const Point3D& from, int g, bool ownLines = false)
{
    std::string p = "%\nG0 X" + Number(from.x) + " Y" + Number(from.y) + " Z5\nG1 Z-1 F600\n";
    const std::string leadIn = "G1 X" + Number(contour.front().start.x) + " Y" + Number(contour.front().start.y);
    p += ownLines ? "G" + std::to_string(g) + " D10\n" + leadIn + "\n" : "G" + std::to_string(g) + " D10 " + leadIn + "\n";
    for (const Element& e : contour) p += Move(e) + "\n";
    const std::string leadOut = "G1 X" + Number(from.x) + " Y" + Number(from.y);
    p += ownLines ? "G40\n" + leadOut + "\n" : "G40 " + leadOut + "\n";
    p += "G0 Z5\nM30\n";
    return p;
}

// A pocket of straight lines with a notch: five corners one way, one the other.
Path Ell()
{
    return Chain({50, 0, 0}, {Element::Line(100, 0), Element::Line(100, 40), Element::Line(40, 40),
                              Element::Line(40, 100), Element::Line(0, 100), Element::Line(0, 0),
                              Element::Line(50, 0)});
}

// The motion the recorder received while compensation was on, chained from `from`, each
// with the tag of its motion start; and the Z of every move.
Path Compensated(const std::vector<RecordingFrontEnd::Call>& calls, Point3D from, std::vector<double>* zs = nullptr)
{
    Path path;
    bool on = false;
    int tag = -1;
    for (const RecordingFrontEnd::Call& c : calls) {
        if (c.op == Op::BeginRadiusComp) on = true;
        if (c.op == Op::EndRadiusComp) on = false;
        if (c.op == Op::SetMotionStart) tag = c.tag;
        if (c.op != Op::AddLine && c.op != Op::AddArc) continue;
        const Point3D end = Point3D::FromAxes(c.target);
        if (on) {
            Element e;
            e.isArc = c.op == Op::AddArc;
            e.start = from;
            e.end = end;
            e.centre = c.point;
            e.cw = c.flag;
            e.tag = tag;
            path.push_back(e);
            if (zs) zs->push_back(c.target[2]);
        }
        from = end;
    }
    return path;
}

// The unit direction of travel of an element at its start or end.
Point3D Direction(const Element& e, bool atEnd)
{
    Point3D d;
    if (!e.isArc) {
        d = {e.end.x - e.start.x, e.end.y - e.start.y, 0};
    } else {
        const Point3D& p = atEnd ? e.end : e.start;
        d = {e.centre.y - p.y, p.x - e.centre.x, 0}; // counter-clockwise
        if (e.cw) d = {-d.x, -d.y, 0};
    }
    const double length = std::hypot(d.x, d.y);
    return {d.x / length, d.y / length, 0};
}

// Whether a closed contour has a corner at which a tool on the left (or right) side is
// outside: a turn to the right (left) between two elements that do not meet tangentially.
bool HasOutsideCorner(const Path& contour, bool left)
{
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const Point3D a = Direction(contour[i], true);
        const Point3D b = Direction(contour[(i + 1) % contour.size()], false);
        const double cross = a.x * b.y - a.y * b.x;
        if (left ? cross < -1e-9 : cross > 1e-9) return true;
    }
    return false;
}

class RadiusCompInterpreterTest : public InterpreterTest {};

// The square, the slot with round ends and the pocket with inside arcs, and the notched
// pocket of lines.
std::vector<Contour> Shapes()
{
    std::vector<Contour> shapes = Contours();
    shapes.push_back({"ell", Ell(), {20, 20, 0}, {50, -30, 0}});
    return shapes;
}

Path Square()
{
    return Contours().front().path;
}

} // namespace

// Squares, slots, pockets with inside arcs and a notched pocket of lines, both
// directions, G41 and G42: the tool runs at the radius from the contour, the leads go
// from the start point to the offset contour and back, Z stays with the program, and the
// stage leaves no trace once G40 is done.
TEST_F(RadiusCompInterpreterTest, ContoursAreOffsetByTheToolRadius)
{
    for (const Contour& shape : Shapes()) {
        for (bool ccw : {true, false}) {
            for (int g : {41, 42}) {
                const std::string trace = std::string(shape.name) + (ccw ? " ccw G" : " cw G") + std::to_string(g);
                SCOPED_TRACE(trace);
                const Path contour = ccw ? shape.path : Reversed(shape.path);
                const bool left = g == 41;
                const bool toolInside = left == ccw;
                const Point3D from = toolInside ? shape.inside : shape.outside;
                const RunResult result = Run(ContourProgram(contour, from, g));
                ASSERT_EQ(result.code, 0) << result.message;
                EXPECT_EQ(result.endState, GCodeParser::EndRewound);

                std::vector<double> zs;
                const auto calls = frontEnd_->Calls();
                const Path emitted = Compensated(calls, from, &zs);
                ExpectToolPath(contour, emitted, ToolRadius, HasOutsideCorner(contour, left));
                for (double z : zs) EXPECT_DOUBLE_EQ(z, -1.0);
                EXPECT_NEAR(emitted.back().end.x, from.x, Exact);
                EXPECT_NEAR(emitted.back().end.y, from.y, Exact);

                // The machine heard G41/G42 and G40; the preview got the programmed
                // contour (lead-in, contour, lead-out); the lines stay the program's.
                std::vector<int> gWords;
                for (const auto& c : frontEnd_->CallsOf(Op::AddCmd))
                    if (c.word.code == 'G' && c.word.number >= 40 && c.word.number <= 42) gWords.push_back(c.word.number);
                EXPECT_EQ(gWords, (std::vector<int>{g, 40}));
                const std::size_t arcs = static_cast<std::size_t>(
                    std::count_if(contour.begin(), contour.end(), [](const Element& e) { return e.isArc; }));
                EXPECT_EQ(frontEnd_->CallsOf(Op::AddProgrammedLine).size(), contour.size() - arcs + 2);
                EXPECT_EQ(frontEnd_->CallsOf(Op::AddProgrammedArc).size(), arcs);
                EXPECT_EQ(frontEnd_->CallsOf(Op::BeginRadiusComp).size(), 1u);
                EXPECT_EQ(frontEnd_->CallsOf(Op::EndRadiusComp).size(), 1u);
                const auto begin = std::find_if(calls.begin(), calls.end(),
                                                [](const auto& c) { return c.op == Op::BeginRadiusComp; });
                const auto leadIn = std::find_if(begin, calls.end(), [](const auto& c) { return c.op == Op::AddLine; });
                ASSERT_NE(leadIn, calls.end());
                EXPECT_EQ(leadIn->line, 4);
                EXPECT_FALSE(parser_->GetPrivateView()->TestFlag(RadiusCompLeftFlag));
                EXPECT_FALSE(parser_->GetPrivateView()->TestFlag(RadiusCompRightFlag));
                // The rapid after G40 goes straight to the machine.
                EXPECT_DOUBLE_EQ(Moves().back().target[2], 5.0);
                EXPECT_TRUE(Moves().back().flag);
            }
        }
    }
}

// D is a length of the program, in its units: a quarter-inch end mill (D0.25) offsets an
// inch program by 3.175 mm. The tool's diameter #923 is the machine's, in millimetres.
TEST_F(RadiusCompInterpreterTest, DiameterWordTakesTheProgramsUnits)
{
    const std::string contour = "G1 X0 Y0\nX4\nY4\nG40 X2 Y2\n";
    for (const char* start : {"G20 G41 D0.25\n", "G41 D0.25 G20\n", "#923=6\nG20 G41\n"}) {
        SCOPED_TRACE(start);
        const RunResult result = Run(std::string("%\nG21 G90 G0 X50 Y50\nF600\n") + start + contour + "M30\n");
        ASSERT_EQ(result.code, 0) << result.message;
        const double radius = start[0] == '#' ? 3.0 : 3.175;
        // The first offset edge (X0 to X4 inches) lies at y = r.
        const int edgeLine = start[0] == '#' ? 7 : 6;
        const auto lines = frontEnd_->CallsOf(Op::AddLine);
        const auto edge = std::find_if(lines.begin(), lines.end(), [&](const auto& c) { return c.line == edgeLine; });
        ASSERT_NE(edge, lines.end());
        EXPECT_NEAR(edge->target[1], radius, 1e-9);
    }
}

// The radius comes from D anywhere in the line, else from the tool's diameter #923; a
// radius below the position tolerance leaves compensation off and sends nothing. The
// stage is made once and serves every later contour of the run.
TEST_F(RadiusCompInterpreterTest, RadiusFromDOrTheToolAndOneStageForAllContours)
{
    const std::string contour = "G1 X0 Y0\nX100\nY100\nG40 X50 Y50\n";
    RunResult result = Run("%\nG0 X50 Y50\nF600\n#923=6\nG41\n" + contour + "G41 D4\n" + contour +
                           "D8 G41\n" + contour + "G41 D0.0009\nG1 X10 Y10\nM30\n");
    ASSERT_EQ(result.code, 0) << result.message;
    // The three contours' first offset edges lie at y = r for r = 3, 2 and 4.
    std::vector<double> edges;
    int contourLine = 7;
    for (const auto& c : frontEnd_->CallsOf(Op::AddLine)) {
        if (c.line == contourLine) {
            edges.push_back(c.target[1]);
            contourLine += 5;
        }
    }
    EXPECT_EQ(edges, (std::vector<double>{3.0, 2.0, 4.0}));
    EXPECT_EQ(frontEnd_->CallsOf(Op::BeginRadiusComp).size(), 3u);
    // The tiny radius sent no G41 and offset nothing.
    EXPECT_DOUBLE_EQ(Moves().back().target[0], 10.0);
    EXPECT_DOUBLE_EQ(Moves().back().target[1], 10.0);
}

TEST_F(RadiusCompInterpreterTest, RoundedFullCircleKeepsItsCentre)
{
    // A full circle of r 20 about X20 Y20 whose end lies a rounding behind its start, cut
    // inside with a 10 mm tool: r 15 about the same centre, not a circle about a centre
    // somewhere on the bisector of the rounding.
    TheGeneralConfig.CenterTolerance = 0.01;
    const RunResult result = Run("%\nG17 G21 G90\nG0 X0 Y0\nF600\nG41 D10\nG1 X20 Y0\n"
                                 "G3 X19.999 Y0.001 I0 J20\nG40 G1 X0 Y0\nM30\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const auto arcs = frontEnd_->CallsOf(Op::AddArc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].point.x, 20.0, 0.0015);
    EXPECT_NEAR(arcs[0].point.y, 20.0, 0.0015);
    EXPECT_NEAR(std::hypot(arcs[0].target[0] - 20.0, arcs[0].target[1] - 20.0), 15.0, 0.0015);
}

TEST_F(RadiusCompInterpreterTest, ShortArcIsCutAsItsOffsetArc)
{
    // 0.045 degrees of r 20 (a chord of 0.0157) between two lines along X, cut inside with
    // a 10 mm tool: 0.045 degrees of r 15, not a whole circle of the offset.
    TheGeneralConfig.CenterTolerance = 0.02;
    const RunResult result = Run("%\nG17 G21 G90\nG0 X0 Y0\nF600\nG41 D10\nG1 X20 Y0\n"
                                 "G3 X20.0157 Y0 I0 J20\nG1 X40\nG40 G1 X60\nM30\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const auto arcs = frontEnd_->CallsOf(Op::AddArc);
    ASSERT_EQ(arcs.size(), 1u);
    const Path emitted = Compensated(frontEnd_->Calls(), {0, 0, 0});
    const auto arc = std::find_if(emitted.begin(), emitted.end(), [](const Element& e) { return e.isArc; });
    ASSERT_NE(arc, emitted.end());
    EXPECT_NEAR(std::hypot(arc->start.x - 20.0, arc->start.y - 20.0), 15.0, 0.0015);
    const ArcTangents cut =
        GetArcTangents(arc->start.x, arc->start.y, arc->centre.x, arc->centre.y, arc->end.x, arc->end.y, arc->cw);
    EXPECT_NEAR(cut.sweep, 0.045, 0.001);
}

// Errors of compensated programs end the run at the line that caused them; the stage is
// switched off at once and the machine gets no held segment.
TEST_F(RadiusCompInterpreterTest, ErrorsEndTheRunAndSwitchTheStageOff)
{
    struct Case {
        const char* program;
        int32_t code;
        int32_t line;
    };
    const std::string start = "%\nG0 X-10 Y0\nF600\nG41 D10\nG1 X0 Y0\n"; // lines 1..5
    const std::vector<Case> cases = {
        {"G0 X20", RadiusCompError::AlreadyActive, 6},       // a rapid move under G41
        {"G42 D10", RadiusCompError::AlreadyActive, 6},      // switched on twice
        {"G40", RadiusCompError::EndedEarly, 6},             // G40 before a contour
        {"X50\nX0", RadiusCompError::Reversal, 7},           // straight back on the left
        {"X2\nY50", RadiusCompError::Intersection, 7},       // crossing behind the start
        {"G1 X10 UNTIL #I3=1", RadiusCompError::WaitCondition, 6},
        {"X10\nX20", RadiusCompError::AlreadyActive, 7},     // the program ends with G41 on
        {"X10\nT1 M6", RadiusCompError::AlreadyActive, 7},   // a tool change
        {"X10\nG28", RadiusCompError::AlreadyActive, 7},     // the park move
        {"X10\nG18", RadiusCompError::NotXYPlane, 7},        // leaving the XY plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const RunResult result = Run(start + c.program + "\n");
        EXPECT_EQ(result.code, c.code) << result.message;
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(result.endState, GCodeParser::EndStopped);
        EXPECT_EQ(frontEnd_->CallsOf(Op::EndRadiusComp).size(), 1u);
        EXPECT_FALSE(parser_->GetPrivateView()->TestFlag(RadiusCompLeftFlag));
        // Only the lead-in had been emitted when the error came; what the stage held is
        // dropped, so the machine stands at the end of the lead-in.
        const auto moves = Moves();
        ASSERT_FALSE(moves.empty());
        EXPECT_LE(moves.size(), 4u);
    }

    // G41 directly followed by G40 on its own.
    RunResult result = RunText("G41 D10\nG40");
    EXPECT_EQ(result.code, RadiusCompError::EndedEarly);
    EXPECT_EQ(result.line, 2);

    // A run-from preparation that stops inside a contour cannot be resumed there.
    GCodeParser& parser = Load(start + "X50\nY50\nG40 X-10\nM30\n");
    parser.SetRunContext(0, 6);
    result = Execute();
    EXPECT_EQ(result.code, InterpreterError::ResumeInRadiusComp);

    // A G40 with compensation off (a program's safe header) does nothing.
    result = RunText("G40\nG1 X5 F600\nG40");
    EXPECT_EQ(result.code, 0);
    for (const auto& c : frontEnd_->CallsOf(Op::AddCmd)) EXPECT_FALSE(c.word.code == 'G' && c.word.number == 40);
}

// A contour started in a subprogram and finished in the caller, and one started in the
// caller and finished in a subprogram, come out as the same contour written in one file.
TEST_F(RadiusCompInterpreterTest, AContourMayCrossASubprogramCall)
{
    const Path square = Square();
    const Point3D from{50, -30, 0};
    Run(ContourProgram(square, from, 42, true));
    const Path reference = Compensated(frontEnd_->Calls(), from);

    // Lines of the single-file program: 1 %, 2 G0, 3 G1 Z, 4 G42, 5 lead-in, 6..10
    // contour, 11 G40, 12 lead-out.
    std::vector<std::string> lines;
    {
        std::string text = ContourProgram(square, from, 42, true);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    const auto join = [&](std::size_t first, std::size_t last) {
        std::string s;
        for (std::size_t i = first; i <= last; ++i) s += lines[i] + "\n";
        return s;
    };
    root_.Write("start.nc", "%\n" + join(3, 6) + "M99\n");
    root_.Write("finish.nc", "%\n" + join(9, 11) + "M99\n");
    for (const std::string& program : {join(0, 2) + "CALL \"%@start.nc\"\n" + join(7, lines.size() - 1),
                                       join(0, 8) + "CALL \"%@finish.nc\"\n" + join(12, lines.size() - 1)}) {
        SCOPED_TRACE(program);
        const RunResult result = Run(program);
        ASSERT_EQ(result.code, 0) << result.message;
        ExpectSameMotion(Compensated(frontEnd_->Calls(), from), reference);
    }
}

namespace {

// The machine of a run that is stopped: it takes the motion until the one numbered
// `stopAt` (counted from 0 over lines and arcs), reports that motion's line as the one
// under way, stands at its start (or halfway along it) and throws the stop there.
class StoppingFrontEnd : public RecordingFrontEnd {
public:
    StoppingFrontEnd(std::size_t stopAt, bool halfway)
        : RecordingFrontEnd(ExecLevelSimulated), stopAt_(stopAt), halfway_(halfway)
    {
    }

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override
    {
        if (motions_++ == stopAt_) Stop(target, nullptr, false);
        RecordingFrontEnd::AddLine(target, feed, rapid, condition, keepC);
    }
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis, bool clockwise) override
    {
        if (motions_++ == stopAt_) Stop(target, &centre, clockwise);
        RecordingFrontEnd::AddArc(target, centre, feed, normalAxis, clockwise);
    }

private:
    void Stop(const AxisVector& target, const Point3D* centre, bool clockwise)
    {
        AxisVector at = GetPosition();
        if (halfway_) {
            Element e = centre ? Element::Arc(target[0], target[1], centre->x, centre->y, clockwise)
                               : Element::Line(target[0], target[1]);
            e.start = Point3D::FromAxes(at);
            const Point3D mid = e.At(0.5);
            at[0] = mid.x;
            at[1] = mid.y;
        }
        SetMachinePosition(at);
        view->SetPosition(at);
        view->SetCurrLine(GetLine());
        throw Error_t(UserBreakError);
    }

    std::size_t stopAt_;
    bool halfway_;
    std::size_t motions_ = 0;
};

} // namespace

// A run stopped inside a compensated contour keeps the stage; resumed at the line the
// machine was executing, it rebuilds the held segment and finishes the contour exactly
// as the uninterrupted run did: stopped in the lead-in, in a contour line or arc,
// halfway through or at the start of a corner arc, or in the lead-out.
TEST_F(RadiusCompInterpreterTest, AResumeInsideAContourFinishesItAsTheUninterruptedRun)
{
    struct Case {
        const char* name;
        int g;
        Point3D from;
        std::size_t stopIn; // index among the compensated motions
        bool halfway;
        std::size_t firstAgain; // first compensated motion the resumed run sends again
        int tag;                // the tag of the motion stopped in
        bool ownLines = true;   // G41 and G40 on lines of their own
        const char* shape = "square";
    };
    const Path square = Square();
    const std::vector<Case> cases = {
        {"the lead-in", 41, {50, 50, 0}, 0, false, 0, 2},
        {"the lead-in of a G41 in its line", 41, {50, 50, 0}, 0, true, 0, 2, false},
        {"a line after an inside corner", 41, {50, 50, 0}, 2, false, 2, 3},
        {"halfway along a line", 41, {50, 50, 0}, 3, true, 3, 3},
        {"the start of a corner arc", 42, {50, -30, 0}, 2, false, 2, 6},
        {"halfway through a corner arc", 42, {50, -30, 0}, 4, true, 4, 6},
        {"the lead-out", 42, {50, -30, 0}, 10, false, 10, 4},
        {"the lead-out of a G40 in its line", 42, {50, -30, 0}, 10, true, 10, 4, false},
        {"halfway through an arc", 42, {50, -30, 0}, 2, true, 2, 3, true, "slot"},
        {"an inward arc of a pocket", 41, {50, 50, 0}, 5, true, 5, 3, true, "pocket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path contour;
        for (const Contour& shape : Shapes())
            if (shape.name == std::string(c.shape)) contour = shape.path;
        const std::string program = ContourProgram(contour, c.from, c.g, c.ownLines);
        ASSERT_EQ(Run(program).code, 0);
        const Path reference = Compensated(frontEnd_->Calls(), c.from);
        ASSERT_LT(c.stopIn, reference.size());
        ASSERT_EQ(reference[c.stopIn].tag, c.tag);
        if (std::string(c.name).find("arc") != std::string::npos) {
            ASSERT_TRUE(reference[c.stopIn].isArc);
        }

        // Motions before the contour: the rapid and the plunge.
        auto stopping = std::make_unique<StoppingFrontEnd>(2 + c.stopIn, c.halfway);
        stopping->SetMachineState(SimState);
        GCodeParser& parser = Load(program);
        parser.AttachMachine(stopping.get(), SimState);
        RunResult stopped = Execute();
        ASSERT_EQ(stopped.code, UserBreakError);
        ASSERT_EQ(stopped.endState, GCodeParser::EndStopped);
        const Point3D at = Point3D::FromAxes(SimState->GetPosition());

        // The run control resumes at the line the machine was executing, on the machine
        // where it stopped (the resume macro moves nothing).
        WriteMacro("PrgResume.txt", "%\nSimulation\n");
        stopping->ClearCalls();
        parser.AttachMachine(stopping.get(), SimState);
        parser.SetRunContext(stopped.line, 0);
        const RunResult resumed = Execute();
        ASSERT_EQ(resumed.code, 0) << resumed.message;
        const Path again = Compensated(stopping->Calls(), at);
        ExpectSameMotion(again, reference, c.firstAgain);
        ASSERT_FALSE(again.empty());
        // A corner arc goes on around the same corner.
        if (again.front().isArc) {
            EXPECT_NEAR(again.front().centre.x, reference[c.firstAgain].centre.x, Exact);
            EXPECT_NEAR(again.front().centre.y, reference[c.firstAgain].centre.y, Exact);
        }
    }
}

// Reading the machine back inside a contour (a work offset selected again, as macro
// files do on their return) leaves the program where it is: the machine stands on the
// offset path a segment behind, which must not become the program's position.
TEST_F(RadiusCompInterpreterTest, ASyncInsideAContourKeepsTheProgramPosition)
{
    const Path square = Square();
    const Point3D from{50, 50, 0};
    const std::string program = ContourProgram(square, from, 41);
    ASSERT_EQ(Run(program).code, 0);
    const Path reference = Compensated(frontEnd_->Calls(), from);

    std::string synced = program;
    const std::size_t secondEdge = synced.find("G1 X100.000000 Y100.000000");
    ASSERT_NE(secondEdge, std::string::npos);
    synced.insert(secondEdge, "G54\n");
    const RunResult result = Run(synced);
    ASSERT_EQ(result.code, 0) << result.message;
    std::vector<double> zs;
    ExpectSameMotion(Compensated(frontEnd_->Calls(), from, &zs), reference);
    for (double z : zs) EXPECT_DOUBLE_EQ(z, -1.0);
}
