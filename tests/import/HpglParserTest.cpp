// The plotter-file parser: pens, strokes, arcs, the scaling state and the commands it
// leaves alone.
#include "import/HPGL_Parser.h"

#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double HpglTol = 1e-9;

// The points of a stroke's straight moves, "x,y x,y".
std::string HpglPoints(const HPGL_Parser& parser, const HPGL_Stroke& stroke)
{
    std::string text;
    for (const HPGL_Element& e : parser.ElementsOf(stroke)) {
        if (!text.empty()) text += ' ';
        text += std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y));
    }
    return text;
}

// The strokes as "up|down pen: points; ...".
std::string HpglStrokes(const HPGL_Parser& parser)
{
    std::string text;
    for (const HPGL_Stroke& s : parser.strokes) {
        if (!text.empty()) text += "; ";
        text += (s.penUp ? "up " : "down ") + std::to_string(s.pen) + ": " + HpglPoints(parser, s);
    }
    return text;
}

// Every point, arc and stroke of both parses alike, to the last bit; the first difference
// otherwise.
::testing::AssertionResult HpglReadTheSame(const HPGL_Parser& a, const HPGL_Parser& b)
{
    const auto text = [](const HPGL_Parser& parser) {
        std::ostringstream out;
        out << std::hexfloat;
        for (const HPGL_Point& p : parser.points) out << p.x << ' ' << p.y << '\n';
        for (const HPGL_Arc& arc : parser.arcs)
            out << arc.element << ' ' << arc.x << ' ' << arc.y << ' ' << arc.sweep << ' ' << arc.clockwise << '\n';
        for (const HPGL_Stroke& s : parser.strokes)
            out << s.first << ' ' << s.count << ' ' << s.pen << ' ' << s.penUp << ' ' << s.fromOrigin << '\n';
        return out.str();
    };
    const std::string first = text(a);
    const std::string second = text(b);
    if (first == second) return ::testing::AssertionSuccess();
    const auto diff = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    const auto lineStart = [](const std::string& s, std::string::const_iterator at) {
        return s.substr(s.rfind('\n', static_cast<std::size_t>(at - s.begin())) + 1, 80);
    };
    return ::testing::AssertionFailure() << lineStart(first, diff.first) << " against " << lineStart(second, diff.second);
}

} // namespace

TEST(HpglParser, CommandsMakePensAndStrokes)
{
    struct Case {
        const char* name;
        const char* plot;
        const char* strokes;
        long elements;
    };
    const Case cases[] = {
        {"pen up, then two points drawn", "IN;SP1;PU0,0;PD400,0,400,400;", "up 1: 0,0; down 1: 400,0 400,400", 3},
        {"an unpaired number is left out", "IN;PA10,20,30;PD10,20;", "up 0: 10,20; down 0: 10,20", 2},
        {"a closing pen-up move is dropped", "IN;PD1,1;PU5,5;", "down 0: 1,1", 2},
        {"relative moves add up", "IN;PU100,100;PR;PD10,0,0,10;", "up 0: 100,100; down 0: 110,100 110,110", 3},
        {"AR switches PD to relative", "IN;PU100,0;AR-100,0,0;PD10,10;", "up 0: 100,0 0,0; down 0: 110,10", 3},
        {"AA switches PD back to absolute", "IN;PR;PU5,5;AA0,0,0;PD10,10;", "up 0: 5,5 0,0; down 0: 10,10", 3},
        {"IN keeps the strokes before it", "IN;SP2;PD10,10;PU;IN;PU1,1;PD2,2;", "down 2: 10,10; up 2: 1,1; down 2: 2,2",
         3},
        {"IN lifts the pen", "IN;PD10,10;IN;PA20,20;PD30,30;", "down 0: 10,10; up 0: 20,20; down 0: 30,30", 3},
        {"DF keeps them as well", "SP1;PD10,10;PU;DF;PD3,3;", "down 1: 10,10; down 1: 3,3", 2},
        {"a new pen starts a stroke", "IN;SP1;PD1,1;SP2;PD2,2;", "down 1: 1,1; down 2: 2,2", 2},
        {"signs and points as numbers", "IN;PD+1.5.7,-2-3;", "down 0: 1,-2", 1},
        {"a sign alone is 0", "IN;PD-,7;", "down 0: 0,7", 1},
        {"a command split by a line end is none", "IN;P\nD10,10;PD20,20;", "down 0: 20,20", 1},
        {"numbers run on across line ends", "IN;PD10,\n20,30\r\n,40\n;PU;", "down 0: 10,20 30,40", 2},
        {"a line end between two numbers", "IN;PD10\n20;", "down 0: 10,20", 1},
        {"no IN: absolute plotter units", "SP1;PU100,200;PD300,200;", "up 1: 100,200; down 1: 300,200", 2},
        {"a label's text is no command", "IN;PU;LB\"DRAWING IN PD\"\x03;PA5,5;PD6,6;", "up 0: 5,5; down 0: 6,6", 2},
        {"a label up to the file's end", "IN;PD1,1;PU;LBPD9,9", "down 0: 1,1", 1},
        {"lower case is a command", "IN;pd100,100;", "down 0: 100,100", 1},
        {"small letters in a word are none", "IN;PU0,0;the pd of pu;PD5,5;", "up 0: 0,0; down 0: 5,5", 2},
    };
    for (const Case& c : cases) {
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        EXPECT_EQ(HpglStrokes(parser), c.strokes) << c.name;
        EXPECT_EQ(parser.elementCount, c.elements) << c.name;
    }
}

// Numbers as the plot writes them: a point may begin or end one; points without a digit
// separate. Plotter units, read exactly.
TEST(HpglParser, NumbersWithALeadingOrTrailingPoint)
{
    const struct {
        const char* plot;
        double x, y;
    } cases[] = {
        {"IN;PD.5,-.5;", 0.5, -0.5},
        {"IN;PD5.,+.25;", 5.0, 0.25},
        {"IN;PD-.125 .75;", -0.125, 0.75},
        {"IN;PD.,7,.8;", 7.0, 0.8},
        {"IN;PD1.5.7,-2;", 1.5, -2.0},
    };
    for (const auto& c : cases) {
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        ASSERT_EQ(parser.points.size(), 1u) << c.plot;
        EXPECT_EQ(parser.points[0].x, c.x) << c.plot;
        EXPECT_EQ(parser.points[0].y, c.y) << c.plot;
    }
}

// CI and the three-point arcs AT and RT become arcs; their geometry computed here on its
// own: the centre, the radius through all three points, the way and the end.
TEST(HpglParser, CirclesAndThreePointArcs)
{
    struct ArcCase {
        const char* name;
        const char* plot;
        std::size_t element; // index of the arc in the point list
        double cx, cy, sweep;
        bool clockwise;
        double endX, endY;
        double afterX, afterY; // where the pen is after the plot
    };
    const ArcCase cases[] = {
        {"CI: up to the start, the whole circle, back to the centre", "IN;PU100,100;CI50;", 2, 100, 100, 360, false, 150,
         100, 100, 100},
        {"CI with a negative radius starts at 180 degrees", "IN;PU100,100;PD;CI-50;", 2, 100, 100, 360, false, 50, 100,
         100, 100},
        {"AT over the top runs clockwise", "IN;PU0,0;PD;AT50,50,100,0;", 1, 50, 0, 180, true, 100, 0, 100, 0},
        {"AT under it counter-clockwise", "IN;PU0,0;PD;AT50,-50,100,0;", 1, 50, 0, 180, false, 100, 0, 100, 0},
        {"RT relative to the start; a quarter", "IN;PU10,0;PD;RT-2.928932,7.071068,-10,10;", 1, 0, 0, 90, false, 0,
         10, 0, 10},
        {"AT moves what follows", "IN;PU0,0;PD;AT30,30,60,0;PR10,0;", 1, 30, 0, 180, true, 60, 0, 70, 0},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        ASSERT_GT(parser.points.size(), c.element);
        const HPGL_Element e = parser.Element(c.element);
        ASSERT_EQ(e.kind, 1);
        EXPECT_NEAR(e.x, c.cx, 1e-3);
        EXPECT_NEAR(e.y, c.cy, 1e-3);
        EXPECT_NEAR(e.sweep, c.sweep, 1e-3);
        EXPECT_EQ(e.clockwise, c.clockwise);
        EXPECT_NEAR(e.endX, c.endX, 1e-3);
        EXPECT_NEAR(e.endY, c.endY, 1e-3);
        EXPECT_NEAR(parser.curX, c.afterX, 1e-3);
        EXPECT_NEAR(parser.curY, c.afterY, 1e-3);
        EXPECT_TRUE(parser.leftOut.empty());
    }
    // The circle is drawn with the pen down whatever its state, which comes back after.
    HPGL_Parser circle;
    circle.ParseText("IN;PU100,100;CI50;PD120,120;");
    EXPECT_EQ(HpglStrokes(circle), "up 0: 100,100 150,100; down 0: 100,100; up 0: 100,100; down 0: 120,120");
    // Three points on a line: a straight move to the end.
    HPGL_Parser line;
    line.ParseText("IN;PU0,0;PD;AT5,5,10,10;");
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_TRUE(line.arcs.empty());
    EXPECT_EQ(line.points[1].x, 10);
}

// The drawing commands not converted are counted, in the order they first came.
TEST(HpglParser, DrawingCommandsLeftOutAreCounted)
{
    HPGL_Parser parser;
    parser.ParseText("IN;PU0,0;EW10,0,90;WG5,0,90;RA100,100;EW1,2,3;PD10,10;LBtext\x03;SP1;");
    const std::vector<std::pair<std::string, long>> expected = {{"EW", 2}, {"WG", 1}, {"RA", 1}, {"LB", 1}};
    EXPECT_EQ(parser.leftOut.Entries(), expected);
    EXPECT_EQ(parser.unknownCount, 0);
    HPGL_Parser clean;
    clean.ParseText("IN;SP1;PU0,0;PD10,10;CI5;AA0,0,90;");
    EXPECT_TRUE(clean.leftOut.empty());
}

TEST(HpglParser, FirstCaseInDetail)
{
    HPGL_Parser parser;
    parser.ParseText("IN;SP1;PU0,0;PD400,0,400,400;");
    ASSERT_EQ(parser.pens.size(), 1u);
    EXPECT_EQ(parser.pens[0].number, 1);
    EXPECT_TRUE(parser.pens[0].selected);
    EXPECT_TRUE(parser.pens[0].active);
    EXPECT_EQ(parser.elementCount, 3);
    // What is cut runs from where the pen went down, (0, 0), to (400, 400).
    const HpglBox cut = parser.CutBox();
    EXPECT_EQ(cut.low.x, 0);
    EXPECT_EQ(cut.low.y, 0);
    EXPECT_EQ(cut.high.x, 400);
    EXPECT_EQ(cut.high.y, 400);
}

TEST(HpglParser, ArcFromItsCentreAndAngle)
{
    HPGL_Parser parser;
    parser.ParseText("IN;PU200,100;PD;AA100,100,-90;PD100,0;AR0,100,360,5;");
    ASSERT_EQ(parser.strokes.size(), 2u);
    const auto elements = parser.ElementsOf(parser.strokes[1]);
    ASSERT_EQ(elements.size(), 3u);
    const HPGL_Element& quarter = elements[0];
    EXPECT_EQ(quarter.kind, 1);
    EXPECT_EQ(quarter.x, 100);
    EXPECT_EQ(quarter.y, 100);
    EXPECT_EQ(quarter.sweep, 90);
    EXPECT_TRUE(quarter.clockwise);
    EXPECT_NEAR(quarter.endX, 100, HpglTol);
    EXPECT_NEAR(quarter.endY, 0, HpglTol);
    // A full turn about a relative centre ends where it began; the tolerance is left out.
    const HPGL_Element& full = elements[2];
    EXPECT_EQ(full.x, 100);
    EXPECT_EQ(full.y, 100);
    EXPECT_EQ(full.sweep, 360);
    EXPECT_FALSE(full.clockwise);
    EXPECT_NEAR(full.endX, 100, HpglTol);
    EXPECT_NEAR(full.endY, 0, HpglTol);
    EXPECT_EQ(parser.elementCount, 4);
    // What is cut takes the arcs whole: the full turn reaches around its centre.
    const HpglBox cut = parser.CutBox();
    EXPECT_NEAR(cut.low.x, 0, HpglTol);
    EXPECT_NEAR(cut.low.y, 0, HpglTol);
    EXPECT_NEAR(cut.high.x, 200, HpglTol);
    EXPECT_NEAR(cut.high.y, 200, HpglTol);
}

// The data of an encoded polyline (PE, HP-GL/2) is no commands: it runs to its ';' and is
// skipped, its letters never read as commands; the PE is counted as left out.
TEST(HpglParser, EncodedPolylinesAreSkippedToTheirEnd)
{
    HPGL_Parser parser;
    parser.ParseText("IN;SP1;PU0,0;PE7<=PDxy_?IN@@;PD10,10;PE<=_@_@;");
    EXPECT_EQ(parser.elementCount, 2);
    EXPECT_EQ(parser.unknownCount, 0);
    ASSERT_EQ(parser.leftOut.Entries().size(), 1u);
    EXPECT_EQ(parser.leftOut.Entries()[0], (std::pair<std::string, long>{"PE", 2}));
    ASSERT_EQ(parser.strokes.size(), 2u);
    EXPECT_FALSE(parser.strokes[1].penUp);
    EXPECT_EQ(parser.points[1].x, 10.0) << "absolute still: IN in the data did nothing";
}

TEST(HpglParser, ScalingState)
{
    // The user units of SC as the plotter places them between P1 and P2 (IP): each axis
    // its own factor (type 0), the smaller for both, centred in the room left (type 1), or
    // a factor given (type 2), each from the least user value at P1; in force until IN or
    // SC without numbers. Factors and origin in millimetres at 0.025 mm per plotter unit.
    struct Case {
        const char* name;
        const char* plot;
        int type;
        double scScaleX, scScaleY, scFactorX, scFactorY;
        bool inForce;
        double originX, originY;
    };
    const Case cases[] = {
        {"type 1 from P1 and P2, the same in X and Y", "IN;IP0,0,4000,2000;SC0,100,0,100,1;", 1, 0.5, 0.5, 0, 0, true,
         25, 0},
        {"type 1 left and low", "IN;IP0,0,4000,2000;SC0,100,0,100,1,0,0;", 1, 0.5, 0.5, 0, 0, true, 0, 0},
        {"type 0 each axis its own", "IN;IP0,0,4000,2000;SC0,100,0,100;", 0, 1.0, 0.5, 0, 0, true, 0, 0},
        {"type 0 from P1 and the least user value", "IN;IP400,800,4400,2800;SC-50,50,10,110;", 0, 1.0, 0.5, 0, 0, true,
         60, 15},
        {"type 2 factors", "IN;IP0,0,4000,2000;SC0,10,0,10,2;", 2, 0, 0, 0.25, 0.25, true, 0, 0},
        {"type 2 from P1", "IN;IP400,400,800,800;SC5,10,5,10,2;", 2, 0, 0, 0.25, 0.25, true, 8.75, 8.75},
        {"an empty X range is left out", "IN;IP0,0,4000,2000;SC0,10,0,10,2;SC0,10,5,5,1;", 2, 0, 0, 0.25, 0.25, true,
         0, 0},
        {"an empty Y range of type 0 too", "IN;IP0,0,4000,2000;SC0,10,0,10,2;SC0,10,5,5;", 2, 0, 0, 0.25, 0.25, true, 0,
         0},
        {"type 0 with an empty range", "IN;IP0,0,4000,2000;SC3,3,0,10;", 0, 0, 0, 0, 0, false, 0, 0},
        {"no scaling points (IP) to place it", "IN;SC0,100,0,100;", 0, 0, 0, 0, 0, false, 0, 0},
        {"fewer than four numbers", "IN;SC0,10,2;", 0, 0, 0, 0, 0, false, 0, 0},
        {"another type is only stored", "IN;SC0,10,0,10,7;", 7, 0, 0, 0, 0, false, 0, 0},
        {"IN resets the type", "SC0,10,0,10,2;IN;", 0, 0, 0, 0.25, 0.25, false, 0, 0},
        {"SC without numbers ends it", "IN;IP0,0,4000,2000;SC0,100,0,100;SC;", 0, 1.0, 0.5, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        EXPECT_EQ(parser.scaleType, c.type) << c.name;
        EXPECT_DOUBLE_EQ(parser.scScaleX, c.scScaleX) << c.name;
        EXPECT_DOUBLE_EQ(parser.scScaleY, c.scScaleY) << c.name;
        EXPECT_DOUBLE_EQ(parser.scFactorX, c.scFactorX) << c.name;
        EXPECT_DOUBLE_EQ(parser.scFactorY, c.scFactorY) << c.name;
        EXPECT_EQ(parser.userUnits, c.inForce) << c.name;
        if (c.inForce) {
            EXPECT_DOUBLE_EQ(parser.scOriginX, c.originX) << c.name;
            EXPECT_DOUBLE_EQ(parser.scOriginY, c.originY) << c.name;
        }
        EXPECT_EQ(parser.scaleX, 0.025) << c.name;
    }
    // SC that cannot be placed is named as left out.
    HPGL_Parser unplaced;
    unplaced.ParseText("IN;SC0,100,0,100;PD10,10;");
    ASSERT_EQ(unplaced.leftOut.Entries().size(), 1u);
    EXPECT_EQ(unplaced.leftOut.Entries()[0].first, "SC");
    HPGL_Parser noIn;
    noIn.ParseText("PD10,10;");
    EXPECT_EQ(noIn.scaleX, 0.025) << "a plot without IN is in plotter units";
    EXPECT_EQ(noIn.scaleY, 0.025);
    EXPECT_TRUE(noIn.absolute);
}

// HP-GL takes its mnemonics in either case: a plot in lower case draws what the same plot
// in capitals draws.
TEST(HpglParser, MnemonicsInLowerCase)
{
    HPGL_Parser upper;
    upper.ParseText("IN;SP1;PU0,0;PD4000,0,4000,4000;PU;CI100;LBtext\x03;AA0,0,90;");
    HPGL_Parser lower;
    lower.ParseText("in;sp1;pu0,0;pd4000,0,4000,4000;pu;ci100;lbtext\x03;aa0,0,90;");
    EXPECT_EQ(HpglStrokes(lower), HpglStrokes(upper));
    EXPECT_EQ(lower.commandCount, upper.commandCount);
    EXPECT_EQ(lower.unknownCount, 0);
    EXPECT_EQ(lower.leftOut.Entries(), upper.leftOut.Entries());
    // Blanks and line ends may separate a command from its numbers and the numbers from
    // each other, in small letters as in capitals; two small letters before a word are none.
    const struct {
        const char* upper;
        const char* lower;
    } twins[] = {
        {"IN;SP1;PU 0 0;PD 4000 0\n4000 4000 0 4000 0 0;PU;", "in;sp1;pu 0 0;pd 4000 0\n4000 4000 0 4000 0 0;pu;"},
        {"IN;SP1;PU\t0,0;PD  4000,0;PU ;PD\r\n100,100;", "in;sp1;pu\t0,0;pd  4000,0;pu ;pd\r\n100,100;"},
        {"IN;SP1;PU0,0;PD100,100;", "in;sp1;pu0,0;pd 100,100; pd is no word here;"},
    };
    for (const auto& t : twins) {
        HPGL_Parser capitals;
        capitals.ParseText(t.upper);
        HPGL_Parser small;
        small.ParseText(t.lower);
        EXPECT_EQ(HpglStrokes(small), HpglStrokes(capitals)) << t.lower;
        EXPECT_EQ(small.commandCount, capitals.commandCount) << t.lower;
    }
}

// What a plot asks for that the import does not do is named: a scaling with an empty range
// or a type-2 factor of 0 (left out), a rotation (RO) and a clip window (IW). The plotter's
// defaults (RO0, RO and IW alone) change nothing and are not named.
TEST(HpglParser, ScalingsRotationsAndWindowsNotAppliedAreNamed)
{
    const struct {
        const char* plot;
        std::vector<std::pair<std::string, long>> named;
    } cases[] = {
        {"IN;IP0,0,4000,2000;SC3,3,0,10;PD10,10;", {{"SC with an empty range", 1}}},
        {"IN;IP0,0,4000,2000;SC0,10,5,5,1;PD10,10;", {{"SC with an empty range", 1}}},
        {"IN;SC0,0,0,10,2;SC0,1,0,0,2;PD10,10;", {{"SC of type 2 with a factor of 0", 2}}},
        {"IN;RO90;PD10,10;", {{"RO", 1}}},
        {"IN;IW0,0,1000,1000;PD10,10;", {{"IW", 1}}},
        {"IN;RO0;RO;RO360;IW;SC0,1,0,1,2;PD10,10;", {}},
    };
    for (const auto& c : cases) {
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        EXPECT_EQ(parser.leftOut.Entries(), c.named) << c.plot;
    }
    HPGL_Parser zero;
    zero.ParseText("IN;SC0,0,0,10,2;PD10,10;");
    EXPECT_FALSE(zero.userUnits) << "a factor of 0 is not taken";
}

TEST(HpglParser, PenRecords)
{
    HPGL_Parser parser;
    parser.ParseText("IN;VS30,2;PW0.5,3;SP3;PD1,1;SP0;PD2,2;SP2;PU;");
    ASSERT_EQ(parser.pens.size(), 2u);
    EXPECT_EQ(parser.pens[0].number, 2);
    EXPECT_EQ(parser.pens[0].feed, 30) << "VS keeps its velocity unconverted";
    EXPECT_TRUE(parser.pens[0].selected);
    EXPECT_EQ(parser.pens[1].number, 3);
    EXPECT_EQ(parser.pens[1].width, 0.5);
    EXPECT_TRUE(parser.pens[1].selected);
    EXPECT_EQ(parser.FindPen(0), -1) << "SP0 selects no pen";
    EXPECT_EQ(parser.FindPen(3), 1);
    ASSERT_EQ(parser.strokes.size(), 2u);
    EXPECT_EQ(parser.strokes[1].pen, 0);

    HPGL_Parser restarted;
    restarted.ParseText("IN;SP2;PW0.5,2;PD10,10;PU;IN;PU1,1;");
    ASSERT_EQ(restarted.pens.size(), 1u) << "IN keeps the pens";
    EXPECT_EQ(restarted.pens[0].width, 0.5);
    EXPECT_EQ(restarted.strokes.size(), 1u) << "and what was drawn";

    HPGL_Parser plain;
    plain.ParseText("PD5,5;");
    ASSERT_EQ(plain.pens.size(), 1u) << "drawing without SP gives the default pen";
    EXPECT_EQ(plain.pens[0].number, 0);
    EXPECT_EQ(plain.pens[0].tool, 1);
    EXPECT_TRUE(plain.pens[0].selected);
}

TEST(HpglParser, UnknownCommandsGoToTheLog)
{
    TempDir dir;
    {
        const ScopedLogFile log(dir.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        HPGL_Parser parser;
        parser.ParseText("IN;QQ100,100;EW5,0,90;LT2;");
    }
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("Command not supported: QQ"), std::string::npos) << log;
    EXPECT_NE(log.find("Command not supported: EW"), std::string::npos) << log;
    EXPECT_EQ(log.find("Command not supported: LT"), std::string::npos) << log;
    EXPECT_EQ(log.find("Command not supported: IN"), std::string::npos) << log;
}

TEST(HpglParser, FileThatCannotBeReadLeavesNothing)
{
    TempDir dir;
    HPGL_Parser parser;
    parser.ParseText("IN;SP1;PD1,1,2,2;");
    parser.Parse((dir.Path() / "missing.plt").string());
    EXPECT_TRUE(parser.pens.empty());
    EXPECT_TRUE(parser.strokes.empty());
    EXPECT_EQ(parser.elementCount, 0);

    const auto path = dir.Write("x.plt", "IN;SP1;\r\nPU0,0;\r\nPD400,0,400,400;\r\n");
    parser.Parse(path.string());
    EXPECT_EQ(HpglStrokes(parser), "up 1: 0,0; down 1: 400,0 400,400");
}

TEST(HpglParser, FileReadInPiecesGivesWhatItsTextGives)
{
    // Commands of every length cross the ends of the pieces the file is read in; a label
    // and a number longer than a piece make the reader take more at once.
    std::string plot = "IN;SC;";
    for (int i = 0; plot.size() < 1500000; ++i) {
        plot += "SP" + std::to_string(1 + i % 3) + ";PU" + std::to_string(i % 997) + "," + std::to_string(i % 13) +
                ";PD" + std::to_string(i % 89) + ".5," + std::string(static_cast<std::size_t>(i % 7), '1') + "2;PR;PD-3,4;PA;AA" +
                std::to_string(i % 50) + ",0," + (i % 2 ? "-90" : "45") + ";\n";
        if (i == 9000) plot += "PU;LB" + std::string(400000, 'P') + "\x03;";
        if (i == 20000) plot += "PD" + std::string(300000, '7') + ",1;";
        // Small letters whose numbers follow after blanks, also across a piece's end.
        if (i % 5 == 0) plot += "pu" + std::string(static_cast<std::size_t>(i % 11), ' ') + "7,8;pd 9 10;";
        // IN puts the pen at (0, 0), where the next stroke begins.
        if (i % 1000 == 999) plot += "IN;PD5,5;";
    }
    TempDir dir;
    const auto path = dir.Write("pieces.plt", plot);
    HPGL_Parser file;
    file.Parse(path.string());
    HPGL_Parser text;
    text.ParseText(plot);

    EXPECT_GT(text.arcs.size(), 10000u);
    EXPECT_EQ(file.elementCount, text.elementCount);
    EXPECT_EQ(file.pens.size(), text.pens.size());
    EXPECT_TRUE(HpglReadTheSame(file, text));
}

TEST(HpglParser, LongListsOnLargePages)
{
    // A list that grows past 4 MB moves to a block of its own at a 2 MB boundary, and keeps
    // what it held on the way.
    std::vector<HPGL_Point, HpglListAllocator<HPGL_Point>> points;
    for (int i = 0; i < 1000000; ++i) points.push_back({static_cast<double>(i), -static_cast<double>(i)});
    ASSERT_GE(points.capacity() * sizeof(HPGL_Point), std::size_t{4} << 20);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(points.data()) % (std::size_t{2} << 20), 0u);
    for (int i = 0; i < 1000000; i += 9973) {
        EXPECT_EQ(points[static_cast<std::size_t>(i)].x, i);
        EXPECT_EQ(points[static_cast<std::size_t>(i)].y, -i);
    }
    // Blocks of any size are given back whole (the sanitizer builds check the heap ones).
    for (std::size_t bytes : {std::size_t{16}, (std::size_t{4} << 20) - 1, std::size_t{4} << 20, (std::size_t{5} << 20) + 3}) {
        auto* block = static_cast<char*>(HpglAllocateList(bytes));
        std::memset(block, 0x5a, bytes);
        HpglFreeList(block, bytes);
    }
}
