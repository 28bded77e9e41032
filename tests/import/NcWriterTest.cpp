/*
 * Takes small drawings through PostProcessor and checks the NC program or the approach ramp that
 * comes out. Writer cases add entities by layer name, call CloseAndJoin, set values on the
 * resulting layers, let WriteNcFile write the program and read it back as text. That text is
 * compared with a golden file or searched for fragments whose order matters. Ramp cases skip the
 * layers and the file: they hand a hand-made segment to MakeAnfahrt and compare the elements it
 * leaves in RampElements. The segment editor, the file size limit and the signal handler are
 * shared by the whole process, so the cases that change them put them back.
 */
#include "import/PostProcessor.h"

#include "GoldenFile.h"
#include "PostProcessorFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The drawing of most writer cases: on layer "Contours" a 40 x 20 rectangle of four lines,
// a half circle of radius 10 and a circle of radius 5; two drill layers (G81 and G83).
// Depth 6 from the top at 0, passes of at most 2.5, ramp angle 30.
void FillWriterDrawing(PostProcessor& pp)
{
    pp.SafeZ = 5;
    // An upper limit and not the step itself: depth 6 needs three passes, and these are then 2
    // deep each.
    pp.MaxPassDepth = 2.5;
    pp.RampAngle = 30;
    const auto lineOf = [&](double x1, double y1, double x2, double y2) {
        pp.AddLine(PPLineData(x1, y1, 0, x2, y2, 0), "Contours");
    };
    // Each line starts where the one before ended and the last returns to 0,0, so the four can
    // join into one closed contour.
    lineOf(0, 0, 40, 0);
    lineOf(40, 0, 40, 20);
    lineOf(40, 20, 0, 20);
    lineOf(0, 20, 0, 0);
    pp.AddArc(PPArcData(70, 10, 0, 10, 0, 180), "Contours", false);
    PPCircleData circle;
    circle.CX = 100;
    circle.CY = 10;
    circle.Radius = 5;
    pp.AddCircle(circle, "Contours");
    // The scale test relies on this order: it takes Layers[1] for Drill81 and its first point for
    // the one at y 40.
    for (const auto& [x, y, layer] : std::vector<std::tuple<double, double, const char*>>{
             {10, 40, "Drill81"}, {20, 40, "Drill81"}, {30, 40, "Drill83"}, {30, 50, "Drill83"}}) {
        PPPointData p;
        p.X = x;
        p.Y = y;
        pp.AddPoint(p, layer, 7);
    }
    pp.CloseAndJoin();

    // Contour and drill values go to all layers alike; what sets the drill layers apart is their
    // points and the DrillCycle given below.
    for (PPLayer& l : pp.Layers) {
        l.TopMaterial = 0;
        l.ZDepth = -6;
        l.SafeZ = 5;
        l.FeedXY = 1000;
        l.FeedZ = 300;
        l.Tool = 1;
        l.SpindleSpeed = 12000;
        l.DrillTool = 2;
        l.DrillDepth = -6;
        l.DrillRetract = 2;
        l.DrillFeed = 200;
        l.DrillPeck = 2;
    }
    // GetLayer finds the index by name, so the cycles do not depend on the order in which the
    // layers were created.
    pp.Layers[static_cast<std::size_t>(pp.GetLayer("Drill81"))].DrillCycle = 81;
    pp.Layers[static_cast<std::size_t>(pp.GetLayer("Drill83"))].DrillCycle = 83;
}

// Writes the program of the drawing as "part.dxf" of the folder and returns its text, the
// folder named "<dir>" in it.
std::string WriterOutput(PostProcessor& pp, const TempDir& dir, bool append = false)
{
    // The writer appends ".nc" to the whole name, extension included: part.dxf becomes
    // part.dxf.nc.
    const std::string base = (dir.Path() / "part.dxf").string();
    EXPECT_TRUE(pp.WriteNcFile(base, append, 0));
    // The folder is different in each run, so its path must be replaced before the text can match
    // a golden file.
    return ReadWithDirNamed(dir, "part.dxf.nc");
}

// A case's text as a test name: letters and digits, the rest underscores.
std::string WriterCaseName(const char* text)
{
    std::string name = text;
    // GoogleTest refuses other characters in a parameter's name, and also two equal names, so case
    // names must differ in more than punctuation. "no-line-numbers.nc" becomes
    // "no_line_numbers_nc". The cast is needed because isalnum is undefined for a negative char.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// One variation of the standard drawing. The file name serves twice, as the golden file under
// "writer/" and, through WriterCaseName, as the name of the test.
struct WriterGolden {
    const char* file;
    std::function<void(PostProcessor&)> setup; // after the drawing is filled
};

// The first case changes nothing and is the baseline; a difference between its golden file and
// another one comes from that case's setup alone.
const WriterGolden WriterGoldens[] = {
    {"drawing.nc", [](PostProcessor&) {}},
    {"no-line-numbers.nc", [](PostProcessor& pp) { pp.LineNumbers = false; }},
    {"no-active-layer.nc",
     [](PostProcessor& pp) {
         // With every layer switched off WriterOutput still expects the write to succeed: nothing
         // to cut is not an error.
         for (PPLayer& l : pp.Layers) l.Active = false;
     }},
    {"lead-in-out.nc",
     [](PostProcessor& pp) {
         pp.LeadInText = "G21 G90 G17\nG0 Z20";
         pp.LeadOutText = "G0 Z20\nM5\nM30";
     }},
    {"laser.nc",
     [](PostProcessor& pp) {
         pp.LaserMode = true;
         pp.LaserPower = 80;
     }},
    // The knife is in place from the start (tool 0: no tool change); a knife drills no holes.
    {"knife.nc",
     [](PostProcessor& pp) {
         pp.SetRounding(true);
         for (PPLayer& l : pp.Layers) {
             l.Tool = 0;
             // Keeps Contours, which has no points, and switches off both drill layers.
             l.Active = l.Points.empty();
         }
     }},
    {"smartwop.nc",
     [](PostProcessor& pp) {
         pp.SetSmartWop(true);
         pp.ToolChanger = false;
         pp.JoineryName = "Schreinerei Muster";
     }},
    {"scale2.nc",
     [](PostProcessor& pp) {
         pp.Scale = 2;
         pp.OriginMode = 1;
     }},
};

// Without this GoogleTest prints the raw bytes of the struct, pointers included. It is found by
// the argument's type, so it has to stay in the same namespace as WriterGolden.
void PrintTo(const WriterGolden& g, std::ostream* out) { *out << g.file; }

class NcWriterGoldenTest : public ::testing::TestWithParam<WriterGolden> {};

TEST_P(NcWriterGoldenTest, WritesTheGoldenProgram)
{
    TempDir dir;
    PostProcessor pp;
    FillWriterDrawing(pp);
    // Runs after the fill because several setups walk pp.Layers, and because it has to override
    // the values the fill has set.
    GetParam().setup(pp);
    ExpectGolden("writer/" + std::string(GetParam().file), WriterOutput(pp, dir));
}

INSTANTIATE_TEST_SUITE_P(Cases, NcWriterGoldenTest, ::testing::ValuesIn(WriterGoldens),
                         [](const auto& info) { return WriterCaseName(info.param.file); });

TEST(NcWriterTest, AppendModeAddsTheProgramWithoutPercent)
{
    TempDir dir;
    // The existing program brings its own percent sign on the first line; the appended one has to
    // follow without another.
    dir.Write("part.dxf.nc", "%\n(shoe contour)\nG0 X1 Y1\n");
    PostProcessor pp;
    FillWriterDrawing(pp);
    const std::string text = WriterOutput(pp, dir, true);
    ExpectGolden("writer/append.nc", text);
    EXPECT_EQ(0u, text.find("%\n(shoe contour)\nG0 X1 Y1\n(Corvanto2 Import Filter)\n"));
    // The leading percent has no line break before it and so does not match; a hit would be a
    // second percent sign further down.
    EXPECT_EQ(std::string::npos, text.find("\n%\n"));
}

// The scale doubles the geometry and the drill points once, before the offsets are added.
TEST(NcWriterTest, ScaleDoublesContoursPointsAndOffset)
{
    PostProcessor pp;
    FillWriterDrawing(pp);
    pp.Scale = 2;
    pp.OffsetX = 3;
    pp.OffsetZ = -1;
    // Called directly, without writing a program, so the scaled values can be read from the object
    // itself.
    pp.ScaleEntities();
    // Contours was used first and the circle was added to it last, hence layer 0 and the last
    // segment. Its radius goes from 5 to 10 and its centre from x 100 to 200.
    const PPSegment& circle = pp.Layers[0].Segments.back();
    EXPECT_DOUBLE_EQ(10, circle.Elements.front().Radius);
    EXPECT_DOUBLE_EQ(200, circle.Elements.front().Center.X);
    EXPECT_DOUBLE_EQ(80, pp.Layers[1].Points[0].Position.Y);
    EXPECT_DOUBLE_EQ(6, pp.OffsetX);
    EXPECT_DOUBLE_EQ(-2, pp.OffsetZ);
}

// --- Approach ramp ------------------------------------------------------------------

struct RampCase {
    const char* name;
    std::vector<PPElement> contour;
    // Depth of the pass as a positive number; the heights in the pieces run from 0 down to minus
    // this value.
    double passStep;
    // Length of path over which the descent is spread, measured along the contour and not as a
    // straight distance.
    double rampLength;
    // False when the contour ends before the full pass depth is reached.
    bool expectDone;
    // Depth reached, again positive. A 30 mm line under a 40 mm ramp of depth 2 gets to 2 * 30 /
    // 40 = 1.5.
    double expectReached;
    // Length of the elements up to and including the one in which the ramp ends, each counted
    // whole: 20 for a 20 mm line split at 15, but 10 when the ramp ends exactly with the first of
    // two lines.
    double expectCovered;
    // The ramp elements expected: type, end x, end y, start height, end height.
    struct Piece {
        int type;
        double ex, ey, sz, ez;
    };
    // The complete result in order, including the level remainder of a split element, since the
    // test also compares the count.
    std::vector<Piece> pieces;
};

// Builds an arc from angles in degrees, with both end points computed so that they lie on the
// circle. Sweep keeps its sign, -90 for an arc from 0 to -90, so the caller must pass a clockwise
// flag that agrees with the order of the angles.
PPElement ArcElement(double cx, double cy, double r, double a1, double a2, bool clockwise, int type)
{
    PPElement e;
    e.Type = type;
    e.Center = PPVertex(cx, cy, 0);
    e.Radius = r;
    e.Clockwise = clockwise;
    e.Start = PPVertex(cx + r * std::cos(a1 * M_PI / 180), cy + r * std::sin(a1 * M_PI / 180), 0);
    e.End = PPVertex(cx + r * std::cos(a2 * M_PI / 180), cy + r * std::sin(a2 * M_PI / 180), 0);
    e.Sweep = a2 - a1;
    return e;
}

// Start, End and Sweep keep their defaults. The circle case therefore shows where the ramp itself
// chooses to begin: at the top, 90 degrees, going clockwise.
PPElement CircleElement(double cx, double cy, double r)
{
    PPElement e;
    e.Type = PPElementType::Circle;
    e.Center = PPVertex(cx, cy, 0);
    e.Radius = r;
    return e;
}

using ppfixture::LineElement;
constexpr int LineT = PPElementType::Line;
constexpr int ArcT = PPElementType::Arc;
constexpr int PolyArcT = PPElementType::PolyArc;

// Where a 5 mm ramp ends on radius 10: 5 / 10 is 0.5 radians or 28.6479 degrees, which gives about
// 8.776 and 4.794.
const double SplitX = 10 * std::cos(28.6479 * M_PI / 180);
const double SplitY = 10 * std::sin(28.6479 * M_PI / 180);

// The height falls evenly with the way travelled. In the two-line case 10 of 15 mm are used up on
// the first line, so it ends at -2/3. The second line is measured in space from that lowered start
// to its end at height 0, which makes it sqrt(100 + 4/9) long, and the missing 5 mm put the split
// at about x 14.989. For the circle, 5 mm on radius 5 is one radian, so the ramp ends at 90 -
// 57.2958 degrees.
const RampCase RampCases[] = {
    {"line split 15 mm in", {LineElement(0, 0, 20, 0)}, 1, 15, true, 1, 20,
     {{LineT, 15, 0, 0, -1}, {LineT, 20, 0, -1, -1}}},
    {"two lines: second measured from its lowered start",
     {LineElement(0, 0, 10, 0), LineElement(10, 0, 20, 0)}, 1, 15, true, 1, 10 + std::sqrt(100 + 4.0 / 9),
     {{LineT, 10, 0, 0, -2.0 / 3}, {LineT, 10 + 10 * (5 / std::sqrt(100 + 4.0 / 9)), 0, -2.0 / 3, -1},
      {LineT, 20, 0, -1, -1}}},
    {"ramp ends with the first element", {LineElement(0, 0, 10, 0), LineElement(10, 0, 10, 5)}, 1, 10, true, 1, 10,
     {{LineT, 10, 0, 0, -1}, {LineT, 10, 5, -1, -1}}},
    {"contour shorter than the ramp", {LineElement(0, 0, 30, 0)}, 2, 40, false, 1.5, 30,
     {{LineT, 30, 0, 0, -1.5}}},
    {"arc of radius 10 split 28.65 degrees on", {ArcElement(0, 0, 10, 0, 90, false, ArcT)}, 1, 5, true, 1,
     10 * M_PI / 2, {{ArcT, SplitX, SplitY, 0, -1}, {ArcT, 0, 10, -1, -1}}},
    {"clockwise polyline arc counts positive", {ArcElement(0, 0, 10, 0, -90, true, PolyArcT)}, 1, 5, true, 1,
     10 * M_PI / 2, {{PolyArcT, SplitX, -SplitY, 0, -1}, {PolyArcT, 0, -10, -1, -1}}},
    {"ramp length 0 before a line plunges", {LineElement(0, 0, 10, 0)}, 2, 0, true, 2, 10,
     {{LineT, 0, 0, 0, -2}, {LineT, 10, 0, -2, -2}}},
    {"ramp length 0 before an arc writes no arc of no length", {ArcElement(0, 0, 10, 0, 90, false, ArcT)}, 2, 0,
     true, 2, 10 * M_PI / 2, {{ArcT, 0, 10, -2, -2}}},
    {"zero-length contour", {LineElement(5, 5, 5, 5)}, 2, 3, false, 0, 0, {{LineT, 5, 5, 0, 0}}},
    {"circle descends along its own path from the top", {CircleElement(0, 0, 5)}, 1, 5, true, 1, 10 * M_PI,
     {{ArcT, 5 * std::cos((90 - 57.2958) * M_PI / 180), 5 * std::sin((90 - 57.2958) * M_PI / 180), 0, -1},
      {ArcT, 0, 5, -1, -1}}},
};

void PrintTo(const RampCase& c, std::ostream* out) { *out << c.name; }

class NcWriterRampTest : public ::testing::TestWithParam<RampCase> {};

TEST_P(NcWriterRampTest, BuildsTheRamp)
{
    const RampCase& c = GetParam();
    PostProcessor pp;
    PPSegment seg;
    for (const PPElement& e : c.contour) seg.Elements.push_back(e);
    // MakeAnfahrt takes its input from these three members, so no layer is needed. The pointer
    // refers to a local segment, which has to outlive the call.
    pp.CurrentSegment = &seg;
    pp.PassStep = c.passStep;
    pp.RampLength = c.rampLength;
    // No case expects -1, so an output that was left unset is noticed; 0 would pass unseen in the
    // zero-length case.
    double reached = -1;
    double covered = -1;
    EXPECT_EQ(c.expectDone, pp.MakeAnfahrt(reached, covered)) << c.name;
    EXPECT_NEAR(c.expectReached, reached, 1e-9) << c.name;
    EXPECT_NEAR(c.expectCovered, covered, 1e-9) << c.name;
    // Stops here on a wrong count, because the loop below indexes RampElements by the expected
    // pieces.
    ASSERT_EQ(c.pieces.size(), pp.RampElements.size()) << c.name;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        const PPElement& e = pp.RampElements[i];
        EXPECT_EQ(c.pieces[i].type, e.Type) << c.name << " piece " << i;
        // Positions get a wider tolerance than heights because the expected split angles are
        // rounded to four decimals.
        EXPECT_NEAR(c.pieces[i].ex, e.End.X, 1e-3) << c.name << " piece " << i;
        EXPECT_NEAR(c.pieces[i].ey, e.End.Y, 1e-3) << c.name << " piece " << i;
        EXPECT_NEAR(c.pieces[i].sz, e.Start.Z, 1e-9) << c.name << " piece " << i;
        EXPECT_NEAR(c.pieces[i].ez, e.End.Z, 1e-9) << c.name << " piece " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NcWriterRampTest, ::testing::ValuesIn(RampCases),
                         [](const auto& info) { return WriterCaseName(info.param.name); });

TEST(NcWriterTest, RampSplitsTheArcSweepBySign)
{
    PostProcessor pp;
    PPSegment seg;
    seg.Elements.push_back(ArcElement(0, 0, 10, 0, -90, true, PolyArcT));
    pp.CurrentSegment = &seg;
    pp.PassStep = 1;
    pp.RampLength = 5;
    double reached = 0;
    double covered = 0;
    ASSERT_TRUE(pp.MakeAnfahrt(reached, covered));
    // Both parts must stay negative and add up to the whole: -28.6479 and -61.3521 make -90. A
    // split that ignored the sign would turn the arc round or lengthen it.
    EXPECT_NEAR(-28.6479, pp.RampElements[0].Sweep, 1e-4);
    EXPECT_NEAR(-90 + 28.6479, pp.RampElements[1].Sweep, 1e-4);
    EXPECT_NEAR(SplitX, pp.RampElements[1].Start.X, 1e-3);
}

// --- Passes ---------------------------------------------------------------------------

// The program of one 40 mm line of a layer from the top at 0 to the depth.
std::string OneLineProgram(double depth, double maxPass, const std::function<void(PostProcessor&)>& setup = {})
{
    TempDir dir;
    PostProcessor pp;
    // Line numbers would stand between the moves and break the searches that span several lines.
    pp.LineNumbers = false;
    pp.SafeZ = 5;
    pp.MaxPassDepth = maxPass;
    pp.RampAngle = 30;
    pp.AddLine(PPLineData(0, 0, 0, 40, 0, 0), "L");
    pp.CloseAndJoin();
    PPLayer& l = pp.Layers[0];
    l.ZDepth = -depth;
    l.SafeZ = 5;
    l.FeedXY = 1000;
    l.FeedZ = 300;
    // Comes last, so it can override every value above and reach into the joined segment.
    if (setup) setup(pp);
    return WriterOutput(pp, dir);
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character further on, so overlapping matches count as well.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(NcWriterTest, PassesDivideTheDepth)
{
    // Each lift ends 0.5 above the pass just cut: passes of 2 end at -2 and -4, the lifts at -1.5
    // and -3.5. Depth 5.000001 needs three passes of 1.6667, so the lifts are at -1.1667 and
    // -2.8333, while the last plunge prints as -5.0000 with four decimals.
    struct {
        double depth, maxPass;
        std::vector<const char*> lifts; // the rapids between passes, in order
        const char* last;               // the plunge of the last pass
    } cases[] = {
        {6, 2.5, {"G0  Z-1.5000\n", "G0  Z-3.5000\n"}, " G1 Z-6.0000 F300\n"},        // three passes of 2
        {5, 2.5, {"G0  Z-2.0000\n"}, " G1 Z-5.0000 F300\n"},                          // an exact multiple
        {5.000001, 2.5, {"G0  Z-1.1667\n", "G0  Z-2.8333\n"}, " G1 Z-5.0000 F300\n"}, // any excess adds one
        {2, 2.5, {}, " G1 Z-2.0000 F300\n"},                                        // one pass
    };
    for (const auto& c : cases) {
        const std::string text = OneLineProgram(c.depth, c.maxPass);
        std::size_t at = 0;
        for (const char* lift : c.lifts) {
            // Searching on from the previous hit enforces the order. Once a lift is missing, the
            // position is npos and the following searches fail too.
            at = text.find(lift, at);
            EXPECT_NE(std::string::npos, at) << c.depth << ": " << lift << "\n" << text;
        }
        // Only rapids to a height below 0 match, not those to the safe height, so the count is the
        // number of passes less one.
        EXPECT_EQ(static_cast<int>(c.lifts.size()), CountOf(text, "G0  Z-")) << c.depth << "\n" << text;
        // The line does not end where it starts: the way back crosses at the safe height.
        if (!c.lifts.empty()) {
            EXPECT_NE(std::string::npos, text.find(std::string(c.lifts[0]) + " G0  Z5.0000\n G0  X0.0000\n"))
                << text;
        }
        // The last pass starts at the safe height and goes to the depth.
        const std::size_t last = text.rfind("G0  Z5.0000\n G0  X0.0000");
        EXPECT_NE(std::string::npos, last) << c.depth << "\n" << text;
        EXPECT_NE(std::string::npos, text.find(" F300\n", last)) << c.depth << "\n" << text;
        // Searched from the last return on, so a plunge of an earlier pass cannot satisfy it.
        EXPECT_NE(std::string::npos, text.find(c.last, last)) << c.depth << "\n" << text;
    }
}

TEST(NcWriterTest, SteepRampAndZeroLengthContourPlungeStraight)
{
    // A ramp of 90 degrees or more would start behind the contour: the pass plunges.
    const std::string steep = OneLineProgram(6, 2.5, [](PostProcessor& pp) { pp.RampAngle = 95; });
    // The tool goes to the material's top at the plunge feed, then straight down one pass of 2 at
    // the contour feed and only then along the line.
    EXPECT_NE(std::string::npos, steep.find(" G1 Z0.0000 F300\n G1 Z-2.0000 F1000\n G1 X40.0000\n")) << steep;
    // At 95 degrees the tangent is negative, so a ramp of depth 2 would run to about x -0.175; an
    // X word below zero would give that away.
    EXPECT_EQ(std::string::npos, steep.find("X-")) << steep;

    // A contour of no length has nothing to ramp along: one pass to the depth.
    const std::string dot = OneLineProgram(6, 2.5, [](PostProcessor& pp) {
        // The line is shortened in the joined segment, so the writer itself meets an element of no
        // length.
        PPElement& e = pp.Layers[0].Segments[0].Elements.front();
        e.End = e.Start;
    });
    EXPECT_EQ(0, CountOf(dot, "G0  Z-")) << dot;
    EXPECT_NE(std::string::npos, dot.find(" G1 Z-6.0000 F300\n")) << dot;
    // Dividing a height by a length of 0 would show up as this word.
    EXPECT_EQ(std::string::npos, dot.find("nan")) << dot;
}

TEST(NcWriterTest, KeepZLayerIsCutOnceAlongTheElementHeights)
{
    const std::string text = OneLineProgram(6, 2.5, [](PostProcessor& pp) {
        pp.Layers[0].KeepZ = true;
        pp.Layers[0].Segments[0].Elements.front().Start.Z = -1;
        pp.Layers[0].Segments[0].Elements.front().End.Z = -3;
    });
    // The heights come from the element: a plunge to its start at -1, then one sloping move to -3
    // at the contour feed. The layer's depth of 6 and the pass limit play no part.
    EXPECT_NE(std::string::npos, text.find(" G1 Z-1.0000 F300\n G1 X40.0000 Z-3.0000 F1000\n")) << text;
    EXPECT_EQ(0, CountOf(text, "G0  Z-")) << text;
}

TEST(NcWriterTest, LaserAndKnifeFrameTheContour)
{
    const std::string laser = OneLineProgram(6, 2.5, [](PostProcessor& pp) {
        pp.LaserMode = true;
        pp.LaserPower = 70;
        // A tool number that would otherwise call for a change; the check for M6 shows that laser
        // mode leaves it out.
        pp.Layers[0].Tool = 4;
    });
    // The beam comes on after the rapid to the start and goes off right after the cut, so it is
    // not on during that rapid.
    EXPECT_NE(std::string::npos, laser.find(" G0  X0.0000 Y0.0000\n M3 S70\n G1 X40.0000 F1000\n M5\n")) << laser;
    EXPECT_EQ(std::string::npos, laser.find("M6")) << laser;
    EXPECT_EQ(std::string::npos, laser.find("G1 Z")) << laser;

    const std::string knife = OneLineProgram(6, 2.5, [](PostProcessor& pp) { pp.SetRounding(true); });
    EXPECT_NE(std::string::npos, knife.find("M15 R10.0000\nM5\n G28\nM30\n")) << knife;
}

// --- Text from outside and failed writes ---------------------------------------------

TEST(NcWriterTest, HostileTextStaysInsideItsComment)
{
    TempDir dir;
    // A closing bracket ends an NC comment and a line break ends its line, so either would turn
    // the rest of the name into a real move. Both are legal in a POSIX folder name.
    const std::string folder = (dir.Path() / "x)G0Z-50(\nG0Z-50").string();
    std::filesystem::create_directories(folder);
    PostProcessor pp;
    pp.AddLine(PPLineData(100, 100, 0, 110, 100, 0), "x)G0Z-50(\nG0Z-50");
    pp.AddLine(PPLineData(100, 110, 0, 110, 110, 0), "CLAMEX_23 x)G0Z-50(");
    pp.CloseAndJoin();
    // This layer name reaches the program by another way, the comment line about the CLAMEX data,
    // and needs the same treatment.
    pp.Layers[1].Clamex = true;
    pp.Layers[1].ClamexValue = 23;
    pp.SafeZ = 5;
    pp.Layers[0].ZDepth = -2;
    pp.Layers[0].FeedXY = 1000;
    pp.Layers[0].FeedZ = 300;
    ASSERT_TRUE(pp.WriteNcFile(folder + "/part.dxf", false, 0));
    std::ifstream in(folder + "/part.dxf.nc");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const std::string top = dir.Path().string();
    // Only the temporary part of the path is replaced; the odd folder name below it has to stay in
    // the text for the checks.
    text.replace(text.find(top), top.size(), "<dir>");
    ExpectGolden("writer/hostile.nc", text);
    // Round brackets become square ones and the line break a blank, so the name stays readable
    // within one comment.
    EXPECT_NE(std::string::npos, text.find("x]G0Z-50[ G0Z-50/part.dxf)\n")) << text;
    EXPECT_NE(std::string::npos, text.find("(Processing CLAMEX data from layer CLAMEX_23 x]G0Z-50[)\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("\nG0Z-50")) << text;

    // A SmartWOP layer without a tool record: the error line is one line.
    pp.SetSmartWopMultiTool(true);
    pp.Layers[0].Active = true;
    pp.Layers[0].Name = "a)\nM30";
    // The missing tool is reported by a line in the program and not by the return value, so the
    // write still succeeds.
    ASSERT_TRUE(pp.WriteNcFile(folder + "/multi.dxf", false, 0));
    std::ifstream multi(folder + "/multi.dxf.nc");
    std::stringstream m;
    m << multi.rdbuf();
    // This line is not within a comment; an unchanged line break in the name would put M30, the
    // program end, on a line of its own.
    EXPECT_NE(std::string::npos, m.str().find("\nLayer a] M30 Tool Assignment ERROR\n")) << m.str();
}

TEST(NcWriterTest, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    dir.Write("part.dxf.nc", "old program\n");
    PostProcessor pp;
    FillWriterDrawing(pp);
    EXPECT_FALSE(pp.WriteNcFile((dir.Path() / "missing" / "part.dxf").string(), false, 0));

    // Root passes over permission bits, so the refusals below would not happen.
    if (geteuid() != 0) {
        // Appending to a file that cannot be read would lose what it holds.
        ASSERT_EQ(0, chmod((dir.Path() / "part.dxf.nc").c_str(), 0200));
        EXPECT_FALSE(pp.WriteNcFile((dir.Path() / "part.dxf").string(), true, 0));
        // Readable again before the comparison, which has to open the file itself.
        chmod((dir.Path() / "part.dxf.nc").c_str(), 0644);
        EXPECT_EQ("old program\n", dir.Read("part.dxf.nc"));

        // The old file stays writable; what is refused is a new entry in the folder. The failure
        // shows that the program is not written directly over the old file.
        ASSERT_EQ(0, chmod(dir.Path().c_str(), 0555));
        EXPECT_FALSE(pp.WriteNcFile((dir.Path() / "part.dxf").string(), false, 0));
        // Restored so that the later writes, and the removal of the folder's contents, are
        // possible again.
        chmod(dir.Path().c_str(), 0755);
        EXPECT_EQ("old program\n", dir.Read("part.dxf.nc"));
    }

    // A disk that fills up while the program is written: the file size limit lets the
    // first kilobyte through and refuses the rest.
    PostProcessor full;
    FillWriterDrawing(full);
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write call fails with an error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, an ordinary user may raise it
    // again.
    small.rlim_cur = 1024;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const bool written = full.WriteNcFile((dir.Path() / "part.dxf").string(), false, 0);
    // The limit holds for every file the process writes, test reports included, so it is lifted
    // before the result is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ("old program\n", dir.Read("part.dxf.nc"));
    // The one entry left is the old program.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()), {})) << "no temporary left";
}

// Whatever the caller hands the writer, no word holds a number that is not finite or that
// lies beyond what a machine reaches: the program is not written (the old file stays) and
// the word is named.
TEST(NcWriterTest, NumbersNoMachineReachesAreNotWritten)
{
    // Each case spoils one value of an otherwise sound drawing. The word is the axis letter with
    // the number in short form, so 2e6 reads X2e+06; that value is finite and is refused for its
    // size alone.
    const struct {
        const char* name;
        std::function<void(PostProcessor&)> spoil;
        const char* word;
    } cases[] = {
        {"lowest safe height", [](PostProcessor& pp) { pp.SafeZ = -std::numeric_limits<double>::max(); }, "Z-1.79769e+308"},
        {"no number", [](PostProcessor& pp) { pp.SafeZ = std::nan(""); }, "Znan"},
        {"far contour", [](PostProcessor& pp) { pp.Layers[0].Segments.front().Elements.front().End.X = 2e6; }, "X2e+06"},
        {"infinite depth", [](PostProcessor& pp) { pp.Layers[0].ZDepth = -INFINITY; }, "Znan"}, // the ramp's first height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("part.dxf.nc", "old program\n");
        PostProcessor pp;
        FillWriterDrawing(pp);
        // Has to follow the fill, which sets the same members and creates the layers and segments
        // changed here.
        c.spoil(pp);
        EXPECT_FALSE(pp.WriteNcFile((dir.Path() / "part.dxf").string(), false, 0));
        EXPECT_EQ("old program\n", dir.Read("part.dxf.nc"));
        EXPECT_EQ(pp.UnwritableWord(), c.word);
        // The next program of a sound drawing is written.
        PostProcessor sound;
        // Written to the same path, so this also shows that the refused attempt left nothing
        // behind that blocks the next one.
        FillWriterDrawing(sound);
        EXPECT_TRUE(sound.WriteNcFile((dir.Path() / "part.dxf").string(), false, 0));
        EXPECT_TRUE(sound.UnwritableWord().empty());
    }
}

TEST(NcWriterTest, EditSegmentsRunsTheInstalledEditor)
{
    PostProcessor pp;
    // An empty function means that no editor is installed, and EditSegments then returns false.
    PostProcessor::SetSegmentEditor({});
    EXPECT_FALSE(pp.EditSegments(nullptr, pp));
    PostProcessor* seen = nullptr;
    // Keeps the address of the set it is given, so the comparison below proves that the editor
    // works on the caller's object and not on a copy.
    PostProcessor::SetSegmentEditor([&](wxWindow*, PostProcessor& set) { seen = &set; });
    EXPECT_TRUE(pp.EditSegments(nullptr, pp));
    EXPECT_EQ(&pp, seen);
    // The editor is static and holds a reference to a local variable of this test, so it must be
    // removed before the test returns.
    PostProcessor::SetSegmentEditor({});
}

} // namespace
