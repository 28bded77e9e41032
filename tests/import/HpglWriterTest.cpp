// The program of a plot: golden programs (tests/data/import/hpgl/, also run through
// nc-dryrun and rs274 -g by CheckHpglGoldens.py) and the rules they show.
#include "import/HPGL_Parser.h"

#include "GoldenFile.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "import/HpglImportSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every pen cuts 0.5 deep with a tool of its number, 600 mm/min along and 100 down.
void HpglCuttingPens(HPGL_Parser& parser)
{
    for (HPGL_Pen& pen : parser.pens) {
        pen.tool = pen.number == 0 ? 1 : pen.number;
        pen.depth = -0.5;
        pen.feed = 600;
        pen.zFeed = 100;
        pen.spindleSpeed = 12000;
    }
}

// The program of the plot with the settings of a new installation (metric plotter units,
// no offset, safety height 0.4) changed by `setup`, written for "/plots/<name>".
std::string HpglProgram(const std::string& plot, const std::string& name,
                        const std::function<void(HPGL_Parser&)>& setup = {})
{
    TheGeneralConfig.CenterAbs.Set(false);
    HPGL_Parser parser;
    parser.ParseText(plot);
    HpglCuttingPens(parser);
    parser.metricUnits = true;
    parser.safeZ = 0.4;
    if (setup) setup(parser);
    std::string program;
    EXPECT_TRUE(parser.WriteProgramText("/plots/" + name, program)) << name;
    return program;
}

struct HpglGolden {
    const char* file;
    const char* plot;
    std::function<void(HPGL_Parser&)> setup;
};

// Two pens with a return after the tool change, two cuts in a row, a full circle, a
// stroke of "no pen" (SP0) left out; line numbers.
const char* const HpglTwoPens = "IN;SP1;PU0,0;PD400,0,400,400;PU800,0;PD800,400;PD;PU;PD800,800;"
                                "SP2;PU0,800;PD400,800;AA400,1000,360;SP0;PD0,0,40,40;SP1;PU1200,0;PD1200,400;";
// Pen 0 only (no SP), plotter units of 0.0254 mm, the lowest drawn point at 0.
const char* const HpglPenZero = "IN;PU0,0;PD1000,200,1000,1000;PU;PD2000,300,2000,2000;AR0,-500,-90;";

const HpglGolden HpglGoldens[] = {
    {"two-pens.nc", HpglTwoPens, [](HPGL_Parser& p) { p.lineNumbers = true; }},
    {"pen-zero-inch.nc", HpglPenZero,
     [](HPGL_Parser& p) {
         p.metricUnits = false;
         p.offsetSelection = 1;
         p.constVelocity = true;
     }},
    {"centre.nc", HpglPenZero, [](HPGL_Parser& p) { p.offsetSelection = 2; }},
    // The fixture plots, in plotter units of 0.025 mm: also drawn beside hp2xx's rendering.
    {"shapes.nc", nullptr, {}},
    {"scaled.nc", nullptr, {}},
    {"no-in.nc", nullptr, {}},
};

void PrintTo(const HpglGolden& g, std::ostream* out) { *out << g.file; }

class HpglWriterGoldenTest : public ::testing::TestWithParam<HpglGolden> {};

// Count of the lines that hold `text`.
int HpglLinesWith(const std::string& program, const std::string& text)
{
    int count = 0;
    for (std::size_t at = program.find(text); at != std::string::npos; at = program.find(text, at + 1)) ++count;
    return count;
}

} // namespace

TEST_P(HpglWriterGoldenTest, WritesTheGoldenProgram)
{
    const HpglGolden& g = GetParam();
    const std::string file = g.file;
    const std::string plot = file.substr(0, file.rfind('.')) + ".plt";
    std::string text = g.plot ? g.plot : "";
    if (!g.plot) {
        std::ifstream in(TestDataPath("import/hpgl-plots/" + plot), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(text.empty()) << plot;
    }
    ExpectGolden("hpgl/" + file, HpglProgram(text, plot, g.setup));
}

INSTANTIATE_TEST_SUITE_P(Cases, HpglWriterGoldenTest, ::testing::ValuesIn(HpglGoldens), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.file; *c && *c != '.'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

TEST(HpglWriter, LineNumbersToolChangesAndPlunges)
{
    const std::string program = HpglProgram(HpglTwoPens, "two-pens.plt", [](HPGL_Parser& p) { p.lineNumbers = true; });
    // The header's comments and its percent line carry no number; the mode lines begin.
    EXPECT_EQ(program.find("(converted from: /plots/two-pens.plt )\n(circle mode IJ relative)\n%\n\n"
                           "N10 G61 (exact stop mode)\nN20 G21 (metric)\nN30 G90\nN40 G0 Z0.4 (move to secure Z-hight)\n"),
              program.find("(converted from"));
    int expected = 10;
    for (std::size_t at = program.find("\nN"); at != std::string::npos; at = program.find("\nN", at + 1)) {
        EXPECT_EQ(program.substr(at + 2, program.find(' ', at) - at - 2), std::to_string(expected));
        expected += 10;
    }
    EXPECT_NE(program.find("M30\nN" + std::to_string(expected - 10) + " %\n"), std::string::npos);
    // Pen 1, pen 2 and pen 1 again; the SP0 stroke is not written.
    EXPECT_EQ(HpglLinesWith(program, "(Tool Change)"), 3);
    EXPECT_EQ(HpglLinesWith(program, "G1 Z-0.5"), 5) << "every drawn stroke plunges";
    // The safety height keeps its decimals in every line.
    EXPECT_EQ(HpglLinesWith(program, "G0 Z0.4"), HpglLinesWith(program, "G0 Z"));
    EXPECT_EQ(HpglLinesWith(program, "G0 Z"), 8) << program;
}

TEST(HpglWriter, PenZeroGetsNoToolChange)
{
    const std::string program = HpglProgram("PD10,10;PU;PD20,20;", "a.plt");
    EXPECT_EQ(program.find("M6"), std::string::npos);
    EXPECT_EQ(program.find("M3 "), std::string::npos);
    // The second stroke plunges again, though the tool is down.
    EXPECT_NE(program.find("G1 Z-0.5 F100.0\nG1 X0.25 Y0.25 F600.0\nG1 Z-0.5 F100.0\nG1 X0.5 Y0.5 F600.0\n"),
              std::string::npos)
        << program;
}

TEST(HpglWriter, ArcNumbersAsPrintfWritesThem)
{
    // The centres of arcs in absolute circle mode are the plot's numbers times the scale,
    // with three decimals as "%.3f" writes them: halves, values near them, tiny negative
    // ones and large ones.
    const double centres[] = {2.5, -2.5, 0.02, 0.06, 1e-9, -1e-9, 39999.98, 123456789.02, 4e13, 2.6, 0.0, -0.02};
    TheGeneralConfig.CenterAbs.Set(true);
    for (double x : centres) {
        char plot[128];
        std::snprintf(plot, sizeof plot, "PU1,1;PD;AA%.10f,0,90;", x);
        HPGL_Parser parser;
        // Centres beyond what a machine reaches are refused by the parser: those are put
        // in place of a near one.
        parser.ParseText(std::fabs(x) < 1e7 ? plot : "PU1,1;PD;AA0,0,90;");
        ASSERT_EQ(parser.arcs.size(), 1u) << plot;
        if (std::fabs(x) >= 1e7) parser.arcs[0].x = x;
        const double centre = parser.arcs[0].x;
        HpglCuttingPens(parser);
        parser.metricUnits = true;
        std::string program;
        ASSERT_TRUE(parser.WriteProgramText("/plots/arc.plt", program));
        char expected[400];
        std::snprintf(expected, sizeof expected, " I%.3f J", (centre + 0.0) * 0.025);
        EXPECT_NE(program.find(expected), std::string::npos) << plot << "\n" << program;
    }
    TheGeneralConfig.CenterAbs.Set(false);
}

TEST(HpglWriter, Numbers)
{
    struct Case {
        const char* name;
        const char* plot;
        std::function<void(HPGL_Parser&)> setup;
        const char* line;
    };
    const Case cases[] = {
        {"1000 units of 0.0254 mm", "PU0,0;PD1000,0;", [](HPGL_Parser& p) { p.metricUnits = false; }, "G1 X25.4 F"},
        {"the first move writes both", "PU0,0;PD1,0;", nullptr, "G0 X0.0 Y0.0\n"},
        {"a repeated point", "PU0,0;PD0,0;", nullptr, "G1 Z-0.5 F100.0\nG1 F600.0\n"},
        {"no digits lost", "PD493872.7,0;", nullptr, "G0 X0.0 Y0.0\nG1 Z-0.5 F100.0\nG1 X12346.8175 F600.0"},
        {"eight digits before the point", "PD4938271.56,4000000;", [](HPGL_Parser& p) { p.scaleX = p.scaleY = 2.5; },
         "G1 X12345678.9 Y10000000.0"},
        {"negative values", "PD-4,-0.04;", nullptr, "G1 X-0.1 Y-0.001 F"},
        {"no exponent", "PD0,1;", [](HPGL_Parser& p) { p.scaleY = 1e-7; }, "Y0.0 F"},
        {"small values in fixed form", "PD0,1;", [](HPGL_Parser& p) { p.scaleY = 2.5e-5; }, "Y0.000025 F"},
        {"a feed of many digits", "PD1,1;", [](HPGL_Parser& p) { p.pens[0].feed = 1234567.5; }, " F1234567.5\n"},
        {"SC type 0 as plot drivers write it", "IN;IP0,0,13216,8128;SC0,3304,0,2032;PU0,0;PD3304,2032;", nullptr,
         "G1 X330.4 Y203.2"},
        {"SC type 0 from a P1 off the origin", "IP1000,1000,5000,3000;SC0,100,0,100;PD50,50;", nullptr,
         "G1 X75.0 Y50.0"},
        {"SC type 1 the same in X and Y, centred", "IP0,0,4000,2000;SC0,100,0,100,1;PD10,10;", nullptr,
         "G1 X30.0 Y5.0"},
        {"SC type 1 placed left and low", "IP0,0,4000,2000;SC0,100,0,100,1,0,0;PD10,10;", nullptr,
         "G1 X5.0 Y5.0"},
        {"SC type 2", "SC0,10,0,10,2;PD10,10;", nullptr, "G1 X2.5 Y2.5"},
        {"SC type 2 from its least user unit", "IP400,400,800,800;SC5,10,5,10,2;PD10,10;", nullptr, "G1 X11.25 Y11.25"},
        {"Corel mode keeps plotter units", "SC0,10,0,10,2;PD100,100;", [](HPGL_Parser& p) { p.corelMode = true; },
         "G1 X2.5 Y2.5"},
        {"a clockwise arc, centre relative", "PU100,0;PD;AA0,0,-90;", nullptr, "G2 X0.0 Y-2.5 I-2.500 J0.000 F600.0"},
        {"absolute centres", "PU100,0;PD;AA20,0,90;", [](HPGL_Parser&) { TheGeneralConfig.CenterAbs.Set(true); },
         "G3 X0.5 Y2.0 I0.500 J0.000"},
        {"a safety height of 0.4 everywhere", "SP1;PD1,1;", nullptr, "M3 S12000\nG0 Z0.4\n"},
        {"the path cleaned", "PD1,1;", nullptr, "(converted from: /plots/a[b] c )\n"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) == "the path cleaned" ? "a(b)\nc" : "a.plt";
        const std::string program = HpglProgram(c.plot, name, c.setup);
        EXPECT_NE(program.find(c.line), std::string::npos) << c.name << "\n" << program;
        EXPECT_EQ(program.find("e-"), std::string::npos) << c.name;
        EXPECT_EQ(program.find("e+"), std::string::npos) << c.name;
    }
    TheGeneralConfig.CenterAbs.Set(false);
}

// An arc that strays from its chord by no more than half a step (an AA of a few hundredths
// of a degree) is a straight move to the machine and is written as one: as an arc, its
// short chord would be cut as a whole circle where a program's short arcs are. An arc
// the machine cuts stays one, also a small one whose words drop their trailing zeros.
TEST(HpglWriter, AnArcTheMachineCutsStraightIsWrittenStraight)
{
    const double positionTolerance = TheMachineConfig.PositionTolerance;
    TheMachineConfig.PositionTolerance = 0.5 / 400;
    // 0.04 degrees of r 7.9 mm: 0.0055 long, 0.0000005 from its chord.
    std::string program = HpglProgram("IN;SP1;PU8000,0;PD;AA8000,316,0.04;PU;", "small.plt");
    EXPECT_NE(program.find("G1 Z-0.5 F100.0\nG1 X200.005515 Y0.000002 F600.0\n"), std::string::npos) << program;
    EXPECT_EQ(program.find("G3"), std::string::npos) << program;
    // 90 degrees of r 0.1 mm from lattice point to lattice point, and 2 degrees of r 10.
    program = HpglProgram("IN;SP1;PU800,0;PD;AA800,4,90;AA404,4,2;PU;", "corner.plt");
    EXPECT_NE(program.find("G3 X20.1 Y0.1 I0.000 J0.100 F600.0\n"), std::string::npos) << program;
    EXPECT_NE(program.find("G3 X20.093908 Y0.448995 I-10.000 J0.000\n"), std::string::npos) << program;
    TheMachineConfig.PositionTolerance = positionTolerance;
}

// A point is written the same way wherever it stands: the end of a move and the end of an
// arc (a full circle ends where the move to its start went, word for word).
TEST(HpglWriter, APointIsWrittenTheSameWayEverywhere)
{
    const std::string program = HpglProgram("IN;SP1;PU0,0;CI1188;PU400,0;PD;AA0,0,-360;", "circle.plt");
    EXPECT_NE(program.find("G0 X29.7 Y0.0\nG1 Z-0.5 F100.0\nG3 X29.7 Y0.0 I-29.700 J0.000 F600.0\n"), std::string::npos)
        << program;
    EXPECT_NE(program.find("G0 X10.0\nG1 Z-0.5 F100.0\nG2 X10.0 Y0.0 I-10.000 J0.000 F600.0\n"), std::string::npos)
        << program;
}

TEST(HpglWriter, OffsetModes)
{
    const char* plot = "PU0,0;PD1000,200,3000,1000;";
    struct Case {
        int mode;
        const char* first;
    };
    const Case cases[] = {
        {0, "G1 X25.0 Y5.0"},
        {1, "G0 X0.0 Y0.0"},
        // The middle of what is cut, from (0, 0) where the pen goes down to (3000, 1000).
        {2, "G0 X-37.5 Y-12.5\nG1 Z-0.5 F100.0\nG1 X-12.5 Y-7.5"},
    };
    for (const Case& c : cases) {
        const std::string program = HpglProgram(plot, "a.plt", [&](HPGL_Parser& p) { p.offsetSelection = c.mode; });
        EXPECT_NE(program.find(c.first), std::string::npos) << c.mode << "\n" << program;
    }
    // Nothing drawn: no box to place, and no move at all (the pen's travel is none).
    for (int mode : {0, 1, 2}) {
        const std::string program = HpglProgram("PU40,80;PD;PU;PD;PU;", "a.plt", [&](HPGL_Parser& p) { p.offsetSelection = mode; });
        EXPECT_EQ(program.find(" X"), std::string::npos) << mode << "\n" << program;
        EXPECT_NE(program.find("G0 Z0.4\nM5\n"), std::string::npos) << mode << "\n" << program;
    }
}

namespace {

// A move of a program as its words give it: where it begins (NaN before the program's
// first X and Y) and ends, whether it cuts (the tool below Z 0), and for an arc its centre
// (I and J relative) and direction.
struct ProgramMove {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    bool cut = false;
    int arc = 0; // 0 a straight move, 2 clockwise, 3 counter-clockwise
    double cx = 0.0, cy = 0.0;
};

std::vector<ProgramMove> ProgramMoves(const std::string& program)
{
    std::vector<ProgramMove> moves;
    double x = std::nan(""), y = std::nan(""), z = 0.0;
    std::istringstream in(program);
    for (std::string line; std::getline(in, line);) {
        const auto word = [&line](char letter, double& value) {
            const std::size_t at = line.find(std::string(" ") + letter);
            if (at == std::string::npos) return false;
            value = std::stod(line.substr(at + 2));
            return true;
        };
        word('Z', z);
        ProgramMove m;
        m.x0 = x;
        m.y0 = y;
        if (!word('X', x) && !word('Y', y)) continue;
        word('Y', y);
        m.x1 = x;
        m.y1 = y;
        m.cut = z < 0.0;
        m.arc = line.find("G2 ") != std::string::npos ? 2 : line.find("G3 ") != std::string::npos ? 3 : 0;
        if (m.arc) {
            double i = 0.0, j = 0.0;
            word('I', i);
            word('J', j);
            m.cx = m.x0 + i;
            m.cy = m.y0 + j;
        }
        moves.push_back(m);
    }
    return moves;
}

// The lowest and the highest X and Y the program's cuts reach, read from its words on
// their own: straight cuts at both ends, arcs sampled every tenth of a degree.
struct CutBounds {
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
};
CutBounds CutBoundsOf(const std::string& program)
{
    CutBounds b;
    const auto take = [&b](double x, double y) {
        b.lowX = std::min(b.lowX, x);
        b.lowY = std::min(b.lowY, y);
        b.highX = std::max(b.highX, x);
        b.highY = std::max(b.highY, y);
    };
    for (const ProgramMove& m : ProgramMoves(program)) {
        if (!m.cut) continue;
        take(m.x0, m.y0);
        take(m.x1, m.y1);
        if (!m.arc) continue;
        const double r = std::hypot(m.x0 - m.cx, m.y0 - m.cy);
        const double a0 = std::atan2(m.y0 - m.cy, m.x0 - m.cx);
        const double a1 = std::atan2(m.y1 - m.cy, m.x1 - m.cx);
        double sweep = m.arc == 2 ? a0 - a1 : a1 - a0;
        while (sweep <= 1e-9) sweep += 2 * std::numbers::pi;
        for (int k = 0; k <= 3600; ++k) {
            const double a = a0 + (m.arc == 2 ? -1 : 1) * sweep * k / 3600;
            take(m.cx + r * std::cos(a), m.cy + r * std::sin(a));
        }
    }
    return b;
}

// The program's straight cuts, "x0,y0 > x1,y1; ...", as written.
std::string StraightCuts(const std::string& program)
{
    std::string text;
    for (const ProgramMove& m : ProgramMoves(program)) {
        if (!m.cut || m.arc) continue;
        char cut[160];
        std::snprintf(cut, sizeof cut, "%s%g,%g > %g,%g", text.empty() ? "" : "; ", m.x0, m.y0, m.x1, m.y1);
        text += cut;
    }
    return text;
}

} // namespace

// The positions the program goes to, rapid or cut, that lie outside `box` (by more than a
// thousandth), "x,y; ...".
std::string ReachedOutside(const std::string& program, const CutBounds& box)
{
    std::string text;
    for (const ProgramMove& m : ProgramMoves(program)) {
        if (m.x1 >= box.lowX - 0.001 && m.x1 <= box.highX + 0.001 && m.y1 >= box.lowY - 0.001 &&
            m.y1 <= box.highY + 0.001)
            continue;
        char at[80];
        std::snprintf(at, sizeof at, "%s%g,%g", text.empty() ? "" : "; ", m.x1, m.y1);
        text += at;
    }
    return text;
}

// "Lower left corner" puts the zero under what is cut, "middle of workpiece" in the middle
// of it: the pen-down strokes from where each pen went down, and the arcs' bellies, not
// the pen's travel with the pen up. The machine goes nowhere but over the cut: the pen's
// travel to a label, a pen left out or off the sheet is no move (a machine whose travel
// ends at the zero, as a mill's soft limits do, runs every plot placed there).
TEST(HpglWriter, TheZeroIsPlacedByWhatIsCut)
{
    const struct {
        const char* name;
        const char* plot;
    } cases[] = {
        {"pen-up travel below and left of the drawing",
         "IN;SP1;PU2000,2000;PD3000,2000,3000,3000,2000,3000,2000,2000;PU1000,0;PU2500,2500;PD2600,2600;PU;SP0;"},
        {"a pen-up move further out than the drawing", "IN;SP1;PU-400,-200;PU0,0;PD400,0,400,300;PU;"},
        {"a stroke whose start lies lowest", "IN;SP1;PU100,-300;PD400,100,800,200;PU;"},
        {"an arc below its ends", "IN;SP1;PU0,0;PD100,0;PU900,0;PD;AA1200,0,180;PU;"},
        {"a circle of CI", "IN;SP1;PU1000,1000;CI300;PU2000,2000;PD2100,2100;"},
        {"a clockwise arc through 180 degrees", "IN;SP1;PU500,500;PD;AA500,0,-270;PU;"},
        {"arcs of AR", "IN;SP1;PU1000,1000;PD;AR0,-1000,-270;PU3000,0;PD;AR0,500,90;PU;"},
        {"a pen left out further out", "IN;SP1;PU0,0;PD100,0;PU;SP2;PU-900,-900;PD-800,-800;PU;SP1;PU200,200;PD300,300;"},
        {"an axis flipped by SC", "IN;IP0,0,4000,4000;SC0,100,100,0;SP1;PU0,0;PD100,0,100,20,0,20,0,0;PU;"},
        {"an arc above its ends, Y flipped", "IN;IP0,0,4000,4000;SC0,100,100,0;SP1;PU10,10;PD;AA10,0,180;PU;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = [&c](int mode) {
            return HpglProgram(c.plot, "a.plt", [mode](HPGL_Parser& p) {
                p.offsetSelection = mode;
                if (const int two = p.FindPen(2); two >= 0) p.pens[static_cast<std::size_t>(two)].active = false;
            });
        };
        const std::string lowerLeft = program(1);
        const CutBounds corner = CutBoundsOf(lowerLeft);
        EXPECT_NEAR(corner.lowX, 0.0, 0.001) << lowerLeft;
        EXPECT_NEAR(corner.lowY, 0.0, 0.001) << lowerLeft;
        EXPECT_EQ(ReachedOutside(lowerLeft, corner), "") << lowerLeft;
        const std::string middle = program(2);
        const CutBounds centre = CutBoundsOf(middle);
        EXPECT_NEAR(centre.lowX + centre.highX, 0.0, 0.002) << middle;
        EXPECT_NEAR(centre.lowY + centre.highY, 0.0, 0.002) << middle;
        EXPECT_NEAR(centre.highX - centre.lowX, corner.highX, 0.002) << "the same box in both";
        EXPECT_NEAR(centre.highY - centre.lowY, corner.highY, 0.002);
        // The import dialog shows the same sizes.
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        if (const int two = parser.FindPen(2); two >= 0) parser.pens[static_cast<std::size_t>(two)].active = false;
        const HpglExtents shown = UpdateExtents(parser, false, true);
        EXPECT_NEAR(shown.sizeX, corner.highX, 0.002);
        EXPECT_NEAR(shown.sizeY, corner.highY, 0.002);
    }
    // The fixture plots (a label, travel between shapes) placed on the zero as well.
    for (const char* plot : {"label-mixed.plt", "no-in.plt", "scaled.plt", "shapes.plt"}) {
        std::ifstream in(TestDataPath(std::string("import/hpgl-plots/") + plot), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(text.empty()) << plot;
        const std::string lowerLeft = HpglProgram(text, plot, [](HPGL_Parser& p) { p.offsetSelection = 1; });
        EXPECT_EQ(ReachedOutside(lowerLeft, CutBoundsOf(lowerLeft)), "") << plot << "\n" << lowerLeft;
    }
    // The square of the first plot is cut from the zero, 25 mm by 25 mm.
    EXPECT_EQ(StraightCuts(HpglProgram(cases[0].plot, "a.plt", [](HPGL_Parser& p) { p.offsetSelection = 1; })),
              "0,0 > 25,0; 25,0 > 25,25; 25,25 > 0,25; 0,25 > 0,0; 12.5,12.5 > 15,15");
}

// A pen goes down where the plot left it: where a stroke of a pen left out, or IN, moved
// it, or at (0, 0) when the plot draws at once; the program goes there above the work
// before it plunges, and cuts what the plot draws.
TEST(HpglWriter, AStrokeIsCutFromWhereThePenWentDown)
{
    const struct {
        const char* name;
        const char* plot;
        const char* cuts;
    } cases[] = {
        {"after a pen left out", "IN;SP1;PU0,0;PD400,0;PU;SP2;PU400,400;SP1;PD800,400;PU;", "0,0 > 10,0; 10,10 > 20,10"},
        {"after its pen-down stroke", "IN;SP1;PU0,0;PD400,0;SP2;PD400,400;SP1;PD800,400;PU;", "0,0 > 10,0; 10,10 > 20,10"},
        {"after IN", "IN;SP1;PU400,400;PD800,400;IN;SP1;PD0,400;PU;", "10,10 > 20,10; 0,0 > 0,10"},
        {"drawn at once", "IN;SP1;PD400,0;PU;", "0,0 > 10,0"},
    };
    for (const auto& c : cases) {
        const std::string program = HpglProgram(c.plot, "a.plt", [](HPGL_Parser& p) {
            if (const int two = p.FindPen(2); two >= 0) p.pens[static_cast<std::size_t>(two)].active = false;
        });
        EXPECT_EQ(StraightCuts(program), c.cuts) << c.name << "\n" << program;
    }
}

TEST(HpglWriter, InactivePensAndPensWithoutRecord)
{
    TempDir dir;
    std::string program;
    {
        const ScopedLogFile log(dir.Path(), 9, -1);
        program = HpglProgram("SP1;PD1,1;SP2;PD2,2;SP0;PD3,3;SP1;PD4,4;", "a.plt",
                              [](HPGL_Parser& p) { p.pens[p.FindPen(2)].active = false; });
    }
    EXPECT_EQ(HpglLinesWith(program, "M6 T"), 1) << "pen 2 is left out, so pen 1 stays in" << program;
    EXPECT_EQ(HpglLinesWith(program, "G1 Z-0.5"), 2);
    EXPECT_NE(program.find("G1 X0.1 Y0.1"), std::string::npos) << program;
    EXPECT_NE(dir.Read("log.txt").find("stroke of pen 0 skipped"), std::string::npos);
}

TEST(HpglWriter, WritesTheFileOrSaysWhy)
{
    TempDir dir;
    const std::string plot = (dir.Path() / "x.plt").string();
    HPGL_Parser parser;
    parser.ParseText("SP1;PD1,1;");
    HpglCuttingPens(parser);
    std::string expected;
    ASSERT_TRUE(parser.WriteProgramText(plot, expected));
    dir.Write("x.plt.nc", "old program");
    ASSERT_TRUE(parser.WriteProgram(plot));
    EXPECT_EQ(dir.Read("x.plt.nc"), expected) << "replaced whole, and the same program a second time";

    HPGL_Parser empty;
    empty.ParseText("IN;SP1;");
    EXPECT_FALSE(empty.WriteProgram(plot));
    EXPECT_EQ(dir.Read("x.plt.nc").substr(dir.Read("x.plt.nc").size() - 4), "G90\n")
        << "the header and the mode lines only";

    EXPECT_FALSE(parser.WriteProgram((dir.Path() / "missing" / "x.plt").string()));
}
