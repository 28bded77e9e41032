// The preview's builder, driven as the interpreter drives it, with a pen that records
// what would go into the display lists: the filters that keep large programs small, the
// time estimate, arc segmentation, the kinds of pieces and their attributes, tool
// sections, the homing move, line starts, the foam wire and the drum wrap.
#include "view3d/ToolPathBuilder.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"

#include "BuilderSettingsTest.h"
#include "RecordingPen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Fixture for the tests below. Most of them drive the shared builder and then read what the pen
// recorded; tests that need fresh state for several cases make their own pen and builder and
// repeat the SetMachineState and Update calls from SetUp.
class ToolPathBuilderTest : public BuilderSettingsTest {
protected:
    void SetUp() override
    {
        BuilderSettingsTest::SetUp();
        // With the short-move filter off, every move a test adds reaches the pen, so pieces can be
        // counted. The one test of that filter turns it on itself.
        TheGuiParameters.Opt_Flag = false;
        builder.SetMachineState(SimState);
        // Reads the tool table as it is now. A test that changes the table or the machine
        // afterwards has to call Update again before it starts a program. The argument bounds the
        // materials: entry 61 is already too high for 60.
        builder.Tools().Update(60);
    }

    // Sets the line number first, because the line filter and the line starts go by the number in
    // force when the move arrives. A rapid passes -1 as its feed whatever the caller gave, so the
    // 0 in rapid calls has no effect.
    void Line(int line, double x, double y, double z = 0.0, double feed = 10.0, bool rapid = false)
    {
        builder.SetLine(line);
        builder.AddLine(Vec(x, y, z), rapid ? -1.0 : feed, rapid, nullptr, false);
    }
    // The centre is absolute, not relative to the start: from X10 to X20 the tests pass 15. Plane
    // 2 is the one whose normal is Z, so a change of z between start and end makes a helix.
    void Arc(int line, double x, double y, double z, double cx, double cy, bool clockwise, double feed = 10.0)
    {
        builder.SetLine(line);
        builder.AddArc(Vec(x, y, z), Point3D(cx, cy, 0.0), feed, 2, clockwise);
    }
    static ToolRecord Tool(int number, int type, double dia, double len, int colour)
    {
        ToolRecord t;
        t.numT = number;
        t.type = type;
        t.dia1 = dia;
        t.len1 = len;
        t.colour = colour;
        return t;
    }

    // Must stay declared before the builder: members are constructed in the order of declaration
    // and destroyed in reverse, so the builder has a live pen from its first to its last moment.
    RecordingPen pen;
    ToolPathBuilder builder{pen};
};

} // namespace

TEST_F(ToolPathBuilderTest, ResolutionFollowsTheFileSize)
{
    struct Case {
        std::uintmax_t bytes;
        double resolution;
    };
    // The sizes sit on both sides of a step where it matters: a limit belongs to the coarser side,
    // so 2,999,999 bytes still give 0.01 and 3,000,000 give 0.1. The results are table values, not
    // computed ones, hence the exact comparison.
    for (const Case c : {Case{0, 0.01}, Case{2'999'999, 0.01}, Case{3'000'000, 0.1}, Case{29'999'999, 0.1},
                         Case{30'000'000, 0.2}, Case{79'999'999, 0.4}, Case{99'999'999, 0.8},
                         Case{199'999'999, 1.0}, Case{200'000'000, 2.0}})
        EXPECT_EQ(ToolPathBuilder::ResolutionForFileSize(c.bytes), c.resolution) << c.bytes << " bytes";

    // Sparse files of the two sizes at the first step; a missing file; "Auto_Opt" off.
    const std::filesystem::path small = root_.Path() / "small.nc";
    const std::filesystem::path large = root_.Path() / "large.nc";
    std::ofstream(small).close();
    std::ofstream(large).close();
    std::filesystem::resize_file(small, 2'999'999);
    std::filesystem::resize_file(large, 3'000'000);
    builder.AdaptResolutionToFileSize(small.string());
    EXPECT_EQ(TheGuiParameters.Opt_Dist, 0.01);
    builder.AdaptResolutionToFileSize(large.string());
    EXPECT_EQ(TheGuiParameters.Opt_Dist, 0.1);
    builder.AdaptResolutionToFileSize((root_.Path() / "missing.nc").string());
    // The call before left 0.1, so 0.03 shows that a file that cannot be measured sets a fallback
    // and doesn't keep the resolution of the previous program.
    EXPECT_EQ(TheGuiParameters.Opt_Dist, 0.03);
    // A FIFO is no file to measure, and asking must not wait for its writer.
    builder.AdaptResolutionToFileSize(small.string());
    // The small file has just set 0.01 again, so the 0.03 expected below can only come from the
    // call with the pipe.
    const std::filesystem::path fifo = root_.Path() / "pipe.nc";
    // Has to be an assertion that stops the test: without the pipe the path would name a missing
    // file, which also gives 0.03, and the check would pass without testing a pipe.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    builder.AdaptResolutionToFileSize(fifo.string());
    EXPECT_EQ(TheGuiParameters.Opt_Dist, 0.03);
    // With the option on, the small file would set 0.01. That 0.03 stays shows the file size has
    // no say any more.
    TheGuiParameters.Auto_Opt = false;
    builder.AdaptResolutionToFileSize(small.string());
    EXPECT_EQ(TheGuiParameters.Opt_Dist, 0.03);
}

TEST_F(ToolPathBuilderTest, LineFilterModes)
{
    // 4000 lines of one move each at a limit of 1000; which lines are drawn.
    const auto drawn = [&](int mode, int lines) {
        TheGuiParameters.PreviewMaxLines = 1000;
        TheGuiParameters.PreviewCutMode = mode;
        RecordingPen p;
        ToolPathBuilder b(p);
        b.SetMachineState(SimState);
        b.Tools().Update(60);
        b.SetLineCount(lines);
        b.StartProgram("");
        std::vector<int> drawnLines;
        for (int line = 1; line <= lines; ++line) {
            b.SetLine(line);
            // The target alternates between X10 and X0, starting from 0, so each line moves
            // exactly 10 and takes one second at feed 10. The total time then equals the number of
            // lines.
            b.AddLine(Vec(line % 2 ? 10.0 : 0.0, 0), 10.0, false, nullptr, false);
            // Each line adds at most one piece, so a piece count above the number of lines noted
            // so far means that this line was drawn.
            if (p.pieces.size() > drawnLines.size()) drawnLines.push_back(line);
        }
        b.EndProgram();
        // Filtered pieces still count in the time: every move is 10 long at 10/s.
        EXPECT_NEAR(b.GetTotalTime(), lines, 1e-9);
        return drawnLines;
    };
    const std::vector<int> atEnd = drawn(ToolPathBuilder::CutAtEnd, 4000);
    ASSERT_EQ(atEnd.size(), 1000u);
    EXPECT_EQ(atEnd.front(), 1);
    EXPECT_EQ(atEnd.back(), 1000);

    const std::vector<int> middle = drawn(ToolPathBuilder::CutOutMiddle, 4000);
    ASSERT_EQ(middle.size(), 1001u) << "500 at the start and the lines from 3500 on";
    EXPECT_EQ(middle[499], 500);
    EXPECT_EQ(middle[500], 3500);
    EXPECT_EQ(middle.back(), 4000);

    // 4000 lines at a limit of 1000 keep one line in four: 2, 6, 10 and so on up to 2 + 4 * 999 =
    // 3998.
    const std::vector<int> interleaved = drawn(ToolPathBuilder::CutInterleaved, 4000);
    ASSERT_EQ(interleaved.size(), 1000u);
    for (size_t i = 0; i < interleaved.size(); ++i) ASSERT_EQ(interleaved[i], 2 + 4 * static_cast<int>(i));

    for (int mode : {ToolPathBuilder::CutAtEnd, ToolPathBuilder::CutOutMiddle, ToolPathBuilder::CutInterleaved})
        EXPECT_EQ(drawn(mode, 999).size(), 999u) << "fewer lines than the limit: all drawn, mode " << mode;
}

TEST_F(ToolPathBuilderTest, ShortMovesAreDroppedAndTheNextStartsAtTheLastKeptPoint)
{
    TheGuiParameters.Opt_Flag = true;
    // 0.25 and the coordinates below are exact in binary, so the move of exactly 0.25 really tests
    // the boundary and isn't decided by rounding.
    TheGuiParameters.Opt_Dist = 0.25;
    builder.StartProgram("");
    Line(1, 8, 0);
    Line(2, 8.125, 0); // 0.125 from the last kept point: dropped
    Line(3, 8.25, 0);  // 0.25: not longer than the resolution, dropped
    Line(4, 8.5, 0);   // 0.5 from 8: drawn from 8
    builder.EndProgram();
    ASSERT_EQ(pen.pieces.size(), 2u);
    EXPECT_FLOAT_EQ(pen.pieces[1].vertices[0][0], 8.0f);
    EXPECT_FLOAT_EQ(pen.pieces[1].vertices[1][0], 8.5f);
    EXPECT_NEAR(builder.GetTotalTime(), 0.85, 1e-12) << "dropped moves take no time";

    TheGuiParameters.Opt_Flag = false;
    RecordingPen all;
    ToolPathBuilder b(all);
    b.SetMachineState(SimState);
    b.Tools().Update(60);
    b.StartProgram("");
    b.AddLine(Vec(0.001, 0), 10.0, false, nullptr, false);
    b.EndProgram();
    EXPECT_EQ(all.pieces.size(), 1u) << "with the filter off every move is drawn";
}

TEST_F(ToolPathBuilderTest, TimeEstimateAtTheAxisLimits)
{
    // X and Y run at up to 100/s, Z at 50, A at 90: rapids at 3 x 100, limited per axis.
    builder.StartProgram("");
    Line(1, 100, 0, 0, 0, true);
    EXPECT_NEAR(builder.GetTotalTime(), 1.0, 1e-12) << "X alone: 100 at 100/s";
    Line(2, 200, 100, 0, 0, true);
    // The path is about 141.4 long, but each axis travels 100 at its own limit of 100/s, so the
    // move adds one second and not 1.41.
    EXPECT_NEAR(builder.GetTotalTime(), 2.0, 1e-12) << "X and Y together: each at 100/s";
    Line(3, 200, 100, -50, 0, true);
    // Z needs 50 / 50 = 1 second at its lower limit; at the X and Y limit it would be half a
    // second.
    EXPECT_NEAR(builder.GetTotalTime(), 3.0, 1e-12) << "Z: 50 at 50/s";
    Line(4, 210, 100, -50, 5.0);
    EXPECT_NEAR(builder.GetTotalTime(), 5.0, 1e-12) << "a feed move of 10 at 5/s";
    builder.SetLine(5);
    builder.AddLine(Vec(210, 100, -50, 45), 1000.0, false, nullptr, false);
    // At its limit of 90 the A axis would need half a second for 45, but the estimate goes by the
    // X, Y and Z distance, which is 0 here.
    EXPECT_NEAR(builder.GetTotalTime(), 5.0, 1e-12) << "A alone: no X, Y or Z motion, no time";

    // A quarter circle of radius 10 at 5/s; a programmed piece adds nothing.
    Arc(6, 200, 110, -50, 200, 100, false, 5.0);
    // The arc runs from (210, 100) to (200, 110) about (200, 100). Its length is 10 * Pi / 2,
    // about 15.71, which at 5/s adds about 3.14 seconds.
    EXPECT_NEAR(builder.GetTotalTime(), 5.0 + 10.0 * Pi / 2.0 / 5.0, 1e-9);
    const double before = builder.GetTotalTime();
    builder.BeginRadiusComp();
    builder.AddProgrammedLine(Vec(250, 110, -50));
    EXPECT_EQ(builder.GetTotalTime(), before);

    // A zero or negative feed gives no time and no division by zero.
    Line(7, 260, 110, -50, 0.0);
    Line(8, 270, 110, -50, -3.0);
    Arc(9, 280, 120, -50, 280, 110, true, 0.0);
    // Exact equality is right here: the three moves must add nothing at all, not merely something
    // small.
    EXPECT_EQ(builder.GetTotalTime(), before);
    EXPECT_TRUE(std::isfinite(builder.GetTotalTime()));
    builder.EndProgram();

    // The extents: the cutting moves only, the rapids left out.
    Point3D min;
    Point3D max;
    builder.GetExtents(min, max);
    EXPECT_EQ(min.x, 200.0);
    EXPECT_EQ(max.x, 280.0) << "where the last arc ends";
    EXPECT_EQ(min.y, 100.0);
    EXPECT_EQ(max.z, -50.0);
}

TEST_F(ToolPathBuilderTest, ArcSegmentation)
{
    struct Case {
        const char* what;
        double radius;
        double sweepDegrees;
        bool clockwise;
        size_t segments;
    };
    // The angle of a step depends on the radius: 5 degrees at radius 10 (90 / 18), 1 degree at 200
    // (90 / 90) and 2.5 degrees at 0.05 (90 / 36). An arc shorter than one step still gets one
    // segment.
    for (const Case c : {Case{"quarter, radius 10", 10, 90, false, 18}, Case{"quarter, radius 200", 200, 90, false, 90},
                         Case{"quarter, radius 0.05", 0.05, 90, false, 36},
                         Case{"full circle, radius 10", 10, 360, false, 72},
                         Case{"full circle clockwise", 10, 360, true, 72},
                         Case{"4 degrees, radius 10", 10, 4, false, 1}}) {
        RecordingPen p;
        ToolPathBuilder b(p);
        b.SetMachineState(SimState);
        b.Tools().Update(60);
        b.StartProgram("");
        b.AddLine(Vec(c.radius, 0), 10.0, false, nullptr, false);
        // Drops the lead-in move to the start of the arc, so that the arc is piece 0.
        p.pieces.clear();
        // A full circle ends where it starts.
        const double end = c.sweepDegrees == 360 ? 0.0 : (c.clockwise ? -c.sweepDegrees : c.sweepDegrees) * DegToRad;
        // For the full circle the end is the same point as the start, and the builder has to read
        // that as a whole turn and not as an arc of no length.
        b.AddArc(Vec(c.radius * std::cos(end), c.radius * std::sin(end)), Point3D(), 10.0, 2, c.clockwise);
        b.EndProgram();
        ASSERT_EQ(p.pieces.size(), 1u) << c.what;
        const RecordingPen::Piece& strip = p.pieces[0];
        EXPECT_TRUE(strip.strip);
        EXPECT_EQ(strip.vertices.size(), c.segments + 1) << c.what;
        // The two end vertices carry no normal: 18 segments have 19 vertices and 17 normals, and a
        // single segment has none.
        EXPECT_EQ(strip.normals, static_cast<int>(c.segments) - 1) << "the inner vertices carry normals";
        EXPECT_TRUE(strip.style.lit) << "a cut arc is lit";
        // Each vertex on the circle, the first step in the arc's direction (GL z is -Y).
        for (const GlPoint& v : strip.vertices) EXPECT_NEAR(std::hypot(v[0], v[2]), c.radius, 1e-4 * c.radius);
        if (c.segments > 1) {
            // From (radius, 0) a counter-clockwise arc first goes to positive Y, which is negative
            // GL z; a clockwise one goes the other way.
            EXPECT_EQ(strip.vertices[1][2] > 0.0f, c.clockwise) << c.what;
        }
    }

    // An arc the line filter skips still counts in the extents, with its exact box.
    TheGuiParameters.PreviewMaxLines = 1;
    {
        RecordingPen p;
        ToolPathBuilder b(p);
        b.SetMachineState(SimState);
        b.Tools().Update(60);
        b.StartProgram("");
        b.SetLine(1);
        b.AddLine(Vec(10, 0), 10.0, false, nullptr, false);
        b.SetLine(2);
        // Counter-clockwise from (10, 0) to (-10, 0) passes over (0, 10). Neither end has y = 10,
        // so a box made from the end points alone would miss the top.
        b.AddArc(Vec(-10, 0), Point3D(), 10.0, 2, false);
        b.EndProgram();
        EXPECT_EQ(p.Segments(), 1u) << "only line 1 is drawn";
        Point3D min;
        Point3D max;
        b.GetExtents(min, max);
        EXPECT_NEAR(min.x, -10.0, 1e-9);
        EXPECT_NEAR(max.y, 10.0, 1e-9) << "the top of the half circle";
        EXPECT_NEAR(min.y, 0.0, 1e-9);
    }
    TheGuiParameters.PreviewMaxLines = GuiParameters().PreviewMaxLines;

    // A helix: rise 5 over one turn of radius 10.
    builder.StartProgram("");
    Line(1, 10, 0);
    const double before = builder.GetTotalTime();
    builder.SetLine(2);
    builder.AddArc(Vec(10, 0, 5), Point3D(0, 0, 0), 1.0, 2, false);
    builder.EndProgram();
    // At feed 1 the time equals the length: the unrolled helix is the hypotenuse of one
    // circumference, 62.83, and the rise of 5.
    EXPECT_NEAR(builder.GetTotalTime() - before, std::sqrt(std::pow(2 * Pi * 10, 2) + 25), 1e-9);
    // The same length as a plain number, so that a slip in the formula above can't hide an equal
    // slip in the builder.
    EXPECT_NEAR(builder.GetTotalTime() - before, 63.03, 0.005);
    EXPECT_FLOAT_EQ(pen.pieces.back().vertices.back()[1], 5.0f) << "GL y is Z";
}

TEST_F(ToolPathBuilderTest, KindsAreDrawnWithTheirAttributesAndEveryListBalances)
{
    using Style = RecordingPen::Style;
    builder.StartProgram("");
    Line(1, 10, 0, 0, 0, true);
    Line(2, 20, 0);
    builder.BeginRadiusComp();
    builder.AddProgrammedLine(Vec(30, 0));
    builder.SetViewFlag(true);
    Line(3, 30, 5, 0, 0, true);
    Line(4, 30, 10);
    Line(5, 30, 20);
    builder.SetViewFlag(false);
    Line(6, 40, 20);
    builder.SetViewFlag(true);
    Line(7, 40, 30);
    builder.EndProgram();

    ASSERT_EQ(pen.pieces.size(), 8u);
    EXPECT_EQ(pen.pieces[7].style, (Style{false, ToolPathBuilder::HighlightColour, 0}));
    EXPECT_EQ(pen.pieces[0].style, (Style{false, ToolPathBuilder::RapidColour, 4})) << "rapid: dotted red";
    EXPECT_EQ(pen.pieces[1].style, Style{}) << "cut: lit";
    EXPECT_EQ(pen.pieces[1].normals, 1);
    EXPECT_EQ(pen.pieces[2].style, (Style{false, ToolPathBuilder::ProgrammedColour, 2})) << "programmed: dotted grey";
    EXPECT_EQ(pen.pieces[3].style, (Style{false, ToolPathBuilder::HighlightColour, 4})) << "highlighted rapid";
    EXPECT_EQ(pen.pieces[4].style, (Style{false, ToolPathBuilder::HighlightColour, 0}));
    EXPECT_EQ(pen.pieces[4].normals, 0);
    EXPECT_EQ(pen.pieces[5].style, (Style{false, ToolPathBuilder::HighlightColour, 0})) << "one save for a run";
    EXPECT_EQ(pen.pieces[6].style, Style{}) << "the first normal cut ends the run";
    EXPECT_EQ(pen.pieces[6].vertices[1][2], -20.0f) << "machine Y is GL -z";
    // The pen counts attribute saves. A depth of 1 means that saves never nest, even where a
    // highlighted rapid is followed by highlighted cuts.
    EXPECT_EQ(pen.maxDepth, 1);
    // The list ended inside a highlighted run: the save is restored before it closes.
    EXPECT_TRUE(pen.unbalancedLists.empty());
    EXPECT_EQ(pen.Depth(), 0);
    // The counterpart of the balance check: no restore came without a save before it.
    EXPECT_EQ(pen.underflows, 0);

    // Engraving machines: unlit green, brighter with the S word.
    TheGeneralConfig.MachineType = MachineTypeLaser;
    // The recorded pieces outlive a program, so they are cleared to make the indices below start
    // at 0 again.
    pen.pieces.clear();
    builder.StartProgram("");
    CommandWord s('S', -1);
    s.argument = 500.0;
    builder.AddCmd(s);
    EXPECT_FLOAT_EQ(builder.GetEngraverColour()[1], 0.55f);
    Line(1, 10, 0);
    // A cut arc is lit on other machines; here it must take the same unlit colour as the straight
    // cut, from the S word given before both.
    Arc(2, 20, 0, 0, 15, 0, true);
    builder.EndProgram();
    ASSERT_EQ(pen.pieces.size(), 2u);
    EXPECT_EQ(pen.pieces[0].style, (Style{false, {0.0f, 0.55f, 0.0f}, 0}));
    EXPECT_EQ(pen.pieces[1].style, (Style{false, {0.0f, 0.55f, 0.0f}, 0}));
}

TEST_F(ToolPathBuilderTest, ToolSectionsGetTheirOwnListsAndMaterials)
{
    GlobalToolTable.InsertOrReplace(Tool(1, 1, 6, 50, 5));
    GlobalToolTable.InsertOrReplace(Tool(2, 3, 3, 40, 0));
    // SetUp read the table while it was empty, so without a second Update tools 1 and 2 would be
    // unknown to the builder.
    builder.Tools().Update(60);
    CommandWord t('T', -1);
    const auto toolChange = [&](int tool) {
        t.argument = tool;
        builder.AddCmd(t);
    };

    builder.StartProgram("");
    Line(1, 10, 0);
    toolChange(1);
    Line(2, 20, 0);
    builder.SetViewFlag(true);
    Line(3, 30, 0);
    toolChange(1); // the same tool again: no new list
    toolChange(2);
    builder.SetViewFlag(false);
    Line(4, 40, 0);
    toolChange(7); // not in the table: tool 0's entry
    Line(5, 50, 0);
    builder.EndProgram();

    // A reference, so the visibility checks further down see what ShowToolPaths changes in the
    // builder's own records.
    const std::vector<ListRecord>& lists = builder.GetPathLists();
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0].tool, 0);
    EXPECT_EQ(lists[0].material, 1);
    EXPECT_EQ(lists[1].tool, 1);
    // A colour other than 0 is shifted by 31, so 5 gives 36; colour 0 takes material 1.
    EXPECT_EQ(lists[1].material, 36) << "colour 5";
    EXPECT_EQ(lists[2].tool, 2);
    EXPECT_EQ(lists[2].material, 1) << "colour 0";
    EXPECT_EQ(lists[3].tool, 0);
    EXPECT_EQ(pen.pieces[1].list, lists[1].id);
    EXPECT_EQ(pen.pieces[3].list, lists[2].id);
    EXPECT_TRUE(pen.unbalancedLists.empty()) << "a highlighted run is closed with its list";
    EXPECT_EQ(builder.Tools().current, 0) << "the tool of the start again";

    // Goes by the tool number, not by the list index, and returns whether a list has that tool.
    // Tool 0 has two lists here, because the unknown tool 7 was filed under it.
    EXPECT_TRUE(builder.ShowToolPaths(1, false));
    EXPECT_FALSE(lists[1].visible);
    EXPECT_TRUE(builder.ShowToolPaths(0, false));
    EXPECT_FALSE(lists[0].visible);
    EXPECT_FALSE(lists[3].visible) << "both sections of tool 0";
    EXPECT_FALSE(builder.ShowToolPaths(9, true));

    // The next build deletes the lists.
    builder.StartProgram("");
    // Checked before EndProgram: StartProgram itself deletes the four old lists and leaves one,
    // for the tool of the start.
    EXPECT_EQ(pen.deleted.size(), 4u);
    EXPECT_EQ(builder.GetPathLists().size(), 1u);
    builder.EndProgram();

    // Without a list name the section draws and times nothing, and says so.
    pen.failLists = true;
    builder.StartProgram("");
    Line(1, 60, 0);
    builder.EndProgram();
    EXPECT_EQ(builder.GetTotalTime(), 0.0);
    EXPECT_EQ(builder.GetPathLists().front().id, 0u);
}

TEST_F(ToolPathBuilderTest, ToolListScalesAndColours)
{
    ViewToolList& tools = builder.Tools();
    ASSERT_EQ(tools.GetCount(), 1) << "an empty table: tool 0 alone";
    EXPECT_EQ(tools.At(0).type, 0);
    EXPECT_EQ(tools.At(0).scale1.x, 1.0);
    EXPECT_EQ(tools.At(0).scale1.z, 1.0);
    EXPECT_EQ(tools.At(0).material, 1);

    GlobalToolTable.InsertOrReplace(Tool(1, 2, 12, 0, 5));
    GlobalToolTable.InsertOrReplace(Tool(2, 1, 3, 130, 60));
    GlobalToolTable.InsertOrReplace(Tool(3, 25, 6, 65, 30));
    // A second record for tool 3, with another place number and colour 1, which would give
    // material 32. The checks on tool 3 below find colour 30 and type 25, so the first record is
    // the one that counts.
    ToolRecord twice = Tool(3, 1, 9, 9, 1);
    twice.numP = 4;
    GlobalToolTable.InsertOrReplace(twice);
    tools.Update(60);
    ASSERT_EQ(tools.GetCount(), 4) << "one entry per tool number";
    const ToolEntry& t1 = tools.At(tools.FindIndex(1));
    // Width scales with diameter / 6 and length with len / 65: diameter 12 gives 2, diameter 3
    // gives 0.5 and length 130 gives 2. A 6 by 65 tool has scale 1.
    EXPECT_EQ(t1.scale1.x, 2.0);
    EXPECT_EQ(t1.scale1.y, 2.0);
    EXPECT_EQ(t1.scale1.z, 2.0) << "no length: the width's scale";
    EXPECT_EQ(t1.material, 36);
    const ToolEntry& t2 = tools.At(tools.FindIndex(2));
    EXPECT_EQ(t2.scale1.x, 0.5);
    EXPECT_EQ(t2.scale1.z, 2.0);
    EXPECT_EQ(t2.material, 1) << "colour 60 is beyond the palette";
    EXPECT_EQ(tools.At(tools.FindIndex(3)).material, 1) << "colour 30: entry 61 is beyond the palette too";
    EXPECT_EQ(tools.FindIndex(8), 0);

    // Shapes by type: a type beyond the 18 shapes takes the default shape.
    EXPECT_EQ(ViewToolList::ShapeOfType(13), 13);
    // The shapes are numbered 0 to 17. Type 25 and the negative type both end at 17, so a type
    // from the table can't index outside the shapes.
    EXPECT_EQ(ViewToolList::ShapeOfType(tools.At(tools.FindIndex(3)).type), 17);
    EXPECT_EQ(ViewToolList::ShapeOfType(-1), 17);

    tools.AddEntry(9, 60);
    const ToolEntry& unknown = tools.At(tools.FindIndex(9));
    EXPECT_EQ(unknown.name, "unknown Tool");
    EXPECT_EQ(unknown.type, 1);
    EXPECT_EQ(unknown.len1, 15.0);
    EXPECT_EQ(unknown.scale2.x, 0.0);
    EXPECT_EQ(tools.uSlot, -1) << "no U axis on this machine";
}

TEST_F(ToolPathBuilderTest, HomingMoveAndLineStarts)
{
    TheMachineConfig.Axes[0].HomeSwitchMode = 1;
    TheMachineConfig.Axes[1].HomeSwitchMode = 2;
    TheMachineConfig.Axes[2].HomeSwitchMode = 3;
    TheMachineConfig.Axes[2].HomePosition = 80.0;
    builder.StartProgram("");
    Line(1, 30, 40, 10);
    Line(1, 35, 40, 10); // a second move of line 1: its first start stays
    Line(3, 50, 60, 10);
    CommandWord home('G', 74);
    // One bit for each axis, X lowest: 5 is binary 101, so Y isn't homed, although it has a home
    // switch mode as well.
    home.argument = 5; // X and Z
    builder.AddCmd(home);
    Line(7, 55, 60, 10);
    const size_t pieces = pen.pieces.size();
    builder.EndProgram();

    ASSERT_EQ(pieces, 5u);
    const RecordingPen::Piece& homing = pen.pieces[3];
    EXPECT_EQ(homing.vertices[0], (GlPoint{50, 10, -60}));
    EXPECT_EQ(homing.vertices[1], (GlPoint{0, 80, -60})) << "X at its minimum, Z at its home position, Y kept";
    EXPECT_EQ(pen.pieces[4].vertices[0], (GlPoint{50, 10, -60})) << "the next move starts at the last position";

    const LineStarts& starts = builder.GetLineStarts();
    // One entry for each line number from 0 to the last one used, 7, including numbers without a
    // move.
    ASSERT_EQ(starts.size(), 8u);
    EXPECT_TRUE(starts.IsSet(0));
    EXPECT_EQ(starts.Position(1).x, 0.0);
    EXPECT_TRUE(starts.IsSet(1));
    EXPECT_EQ(starts.Position(3).x, 35.0);
    for (int gap : {2, 4, 5, 6}) EXPECT_FALSE(starts.IsSet(static_cast<size_t>(gap))) << gap;
    EXPECT_EQ(starts.Position(5).x, 35.0) << "a gap carries the start before it";
    EXPECT_EQ(starts.Position(7).x, 50.0);

    // An arc's line starts where the arc does, in machine coordinates like the lines.
    SimState->SetCurrOffsetFromFile(1);
    SimState->SetCurrOffsetVec(Vec(100, 0));
    builder.StartProgram("");
    Line(1, 10, 0);
    Arc(2, 20, 0, 0, 15, 0, true);
    builder.EndProgram();
    EXPECT_EQ(builder.GetLineStarts().Position(2).x, 110.0);
}

TEST_F(ToolPathBuilderTest, FoamWireEndsAndAMachineWithoutTheSecondEnd)
{
    TheGeneralConfig.FoamWireLen = 500.0;
    SetMachine(MachineTypeFoamCutter, {1, 2, 7, 8});
    builder.Tools().Update(60);
    // The machine has no Z, yet U and V are found at 3 and 4, the same indices that the target
    // vector uses below. On a machine without them the slot is -1.
    ASSERT_EQ(builder.Tools().uSlot, 3);
    ASSERT_EQ(builder.Tools().vSlot, 4);
    builder.StartProgram("");
    builder.SetLine(1);
    AxisVector target = Vec(10, 20, 0);
    target[3] = 30;
    target[4] = 40;
    builder.AddLine(target, 10.0, false, nullptr, false);
    builder.EndProgram();
    ASSERT_EQ(pen.pieces.size(), 2u);
    EXPECT_EQ(pen.pieces[0].vertices[1], (GlPoint{10, 0, -20})) << "the XY end in the plane GL y = 0";
    EXPECT_EQ(pen.pieces[1].vertices[1], (GlPoint{30, 500, -40})) << "the UV end at the wire's length";
    EXPECT_EQ(pen.pieces[0].normals + pen.pieces[1].normals, 0);

    // The target still holds 30 and 40 at indices 3 and 4. With no U and V axis these values must
    // not produce a second wire end.
    SetMachine(MachineTypeFoamCutter, {1, 2, 3});
    builder.Tools().Update(60);
    pen.pieces.clear();
    builder.StartProgram("");
    builder.SetLine(1);
    builder.AddLine(target, 10.0, false, nullptr, false);
    builder.EndProgram();
    ASSERT_EQ(pen.pieces.size(), 1u) << "without U and V: the first end only";
}

TEST_F(ToolPathBuilderTest, DrumWrapDrawsATurnInFiveDegreePieces)
{
    TheMachineConfig.DrumAxis = DrumWrap::DrumAboutX;
    TheMachineConfig.DrumPos = Point3D(0, 0, 0);
    builder.StartProgram("");
    // The drum settings are made before StartProgram, and this makes sure the wrap is on;
    // otherwise the piece count below would test an ordinary line.
    ASSERT_TRUE(builder.Drum().active);
    AxisVector target = Vec(0, 0, 10);
    builder.SetLine(1);
    builder.AddLine(target, 10.0, false, nullptr, false);
    pen.pieces.clear();
    // Only the rotary value changes. X, Y and Z stay the same, so without the wrap this move would
    // have no length.
    target[3] = 90;
    builder.SetLine(2);
    builder.AddLine(target, 10.0, false, nullptr, false);
    builder.EndProgram();
    // 90 degrees at 5 degrees a piece make 18 separate pieces; the lead-in was cleared above.
    ASSERT_EQ(pen.pieces.size(), 18u);
    for (const RecordingPen::Piece& piece : pen.pieces)
        for (const GlPoint& v : piece.vertices) {
            EXPECT_NEAR(std::hypot(v[1], v[2]), 10.0, 1e-4) << "on the circle about the drum axis";
            EXPECT_EQ(v[0], 0.0f);
        }
    EXPECT_NEAR(pen.pieces.back().vertices[1][1], 0.0, 1e-4) << "a quarter turn from the top";
}

// Every bit of what a mixed program draws and measures, against the figures the builder
// gave when they were taken: arcs in the three planes both ways round, a helix, under a
// work offset and a scaling (the transformation's two ways), on the drum and off it, with
// lines and a line-filtered tail. The point loops are tuned for speed; a change in any
// vertex, normal, extent or the time estimate shows here.
TEST_F(ToolPathBuilderTest, DrawnPathIsUnchangedToTheBit)
{
    struct Run {
        const char* what;
        bool drum;
        bool scaled;
        std::uint64_t digest;
    };
    // The FNV-1a hash: each byte is mixed in, then multiplied. It depends on the order and on the
    // raw bytes, so swapped vertices, or -0.0 in place of 0.0, give another digest even where the
    // values compare equal.
    const auto mix = [](std::uint64_t& h, const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    };
    for (const Run run : {Run{"offset only", false, false, 0x7a853ac8a61ef282},
                          Run{"scaled", false, true, 0x4709127e3af1a35b},
                          Run{"on the drum", true, false, 0x52f8137d2e52bb25}}) {
        // Starts each run from clean settings, so that the scaling of the second run isn't still
        // there for the drum run.
        ResetConfigNodes();
        AxisVector offset;
        offset[0] = 1.25;
        offset[1] = -2.5;
        offset[2] = 0.375;
        TheMachineConfig.WorkOffsets[0] = offset;
        if (run.scaled) {
            ASSERT_TRUE(ConfigNodes().Work(1).SetScaling(1.5, 0.75, 1.25, Point3D(3, 4, 5)));
        }
        SimState->SetCurrOffsetFromFile(1);
        // Checks that the run takes the way through the transformation it is meant for. A digest
        // alone wouldn't tell which of the two ways had been used.
        ASSERT_EQ(SimState->GetCurrentTransformation().IsOffsetOnly(), !run.scaled) << run.what;
        if (!run.scaled) {
            ASSERT_EQ(SimState->GetCurrentTransformation().ToMachine(Point3D()).y, -2.5);
        }
        TheMachineConfig.DrumAxis = run.drum ? DrumWrap::DrumAboutX : -1;
        TheMachineConfig.DrumPos = Point3D(0, 1.5, -2);
        TheGuiParameters.PreviewMaxLines = 25;
        RecordingPen p;
        ToolPathBuilder b(p);
        b.SetMachineState(SimState);
        b.Tools().Update(60);
        // One rapid and 6 * 3 * 2 arcs and lines make 37. With the limit of 25 the rest isn't
        // drawn, but still goes into the extents and the time.
        b.SetLineCount(37);
        b.StartProgram("");
        int line = 0;
        AxisVector at = Vec(10, 10, 1);
        b.SetLine(++line);
        b.AddLine(at, 20.0, true, nullptr, false);
        for (int i = 0; i < 6; ++i) {
            for (int plane = 0; plane < 3; ++plane) {
                // The two axes of the plane, in cyclic order after its normal: plane 2 gives 0 and
                // 1, plane 0 gives 1 and 2.
                const int i1 = (plane + 1) % 3;
                const int i2 = (plane + 2) % 3;
                // A half circle (with a rise along the normal on odd rounds), then a line.
                const double r = 0.75 + 0.5 * i;
                Point3D centre = Point3D::FromAxes(at);
                // The centre lies r ahead along the first axis and the end 2 * r ahead, so start
                // and end are opposite each other and either direction is a half circle.
                centre[i1] += r;
                AxisVector end = at;
                end[i1] += 2.0 * r;
                if (i % 2) end[plane] += 0.625;
                if (run.drum) end[3] = 7.5 * (i + plane);
                b.SetLine(++line);
                // The direction alternates with round and plane together, so over the six rounds
                // each plane gets arcs both ways.
                b.AddArc(end, centre, 30.0 + i, plane, (i + plane) % 2 == 0);
                at = end;
                at[i2] += 1.5;
                b.SetLine(++line);
                b.AddLine(at, 30.0, false, nullptr, false);
            }
        }
        b.EndProgram();
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (const RecordingPen::Piece& piece : p.pieces) {
            mix(h, piece.vertices.data(), piece.vertices.size() * sizeof(GlPoint));
            mix(h, piece.normalValues.data(), piece.normalValues.size() * sizeof(GlPoint));
        }
        Point3D min;
        Point3D max;
        b.GetExtents(min, max);
        // The extents and the time are hashed as doubles after the vertices, so they too have to
        // match in every bit.
        const double figures[] = {min.x, min.y, min.z, max.x, max.y, max.z, b.GetTotalTime()};
        mix(h, figures, sizeof figures);
        // Guards the digest itself: a run that drew almost nothing shouldn't be able to pass for a
        // recorded figure.
        EXPECT_GT(p.Segments(), 300u) << run.what;
        // A mismatch prints the new digest in hex. Copy it into the table only if the change in
        // the drawn path is intended.
        EXPECT_EQ(h, run.digest) << run.what << std::hex << " digest 0x" << h;
    }
}
