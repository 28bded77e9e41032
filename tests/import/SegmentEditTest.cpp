/*
 * Checks the edits of single contours in a filled PostProcessor: moving one to the end or the
 * front of its layer, giving it its own tool, power and feed from text, listing the contours as
 * rows and joining them. A contour is addressed by layer and segment index. A move disables the
 * old segment where it stands and adds a copy, so a move to the end keeps the other indexes while
 * a move to the front shifts them by one. FillFourLines supplies the common layer, and
 * EditedProgram shows that the new order reaches the written program.
 */
#include "import/SegmentEdits.h"

#include "GoldenFile.h"
#include "PostProcessorFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ppfixture::AddSegmentByHand;
using ppfixture::LineElement;

// One layer "Parts" of four lines apart from each other, at y 0, 10, 20 and 30.
void FillFourLines(PostProcessor& pp)
{
    pp.SafeZ = 5;
    pp.GetLayer("Parts");
    // The lines are 10 apart, far more than the joining tolerance, so each stays a contour of its
    // own.
    for (int i = 0; i < 4; ++i) AddSegmentByHand(pp, 0, {LineElement(0, 10.0 * i, 10, 10.0 * i)});
    PPLayer& l = pp.Layers[0];
    l.ZDepth = -1;
    l.SafeZ = 5;
    l.FeedXY = 800;
    l.FeedZ = 200;
    pp.ComputeExtents();
}

std::string EditedProgram(PostProcessor& pp)
{
    TempDir dir;
    EXPECT_TRUE(pp.WriteNcFile((dir.Path() / "parts.dxf").string(), false, 0));
    std::string text = dir.Read("parts.dxf.nc");
    const std::string folder = dir.Path().string();
    // The folder's name is in the program and would not match the golden file, so it is replaced.
    // It must occur in the text: with npos as the position, replace throws.
    text.replace(text.find(folder), folder.size(), "<dir>");
    return text;
}

TEST(SegmentEditTest, MoveToEndCutsTheContourLast)
{
    PostProcessor pp;
    FillFourLines(pp);
    ASSERT_TRUE(SegmentEdits::MoveToEnd(pp, 0, 2));
    const auto& segs = pp.Layers[0].Segments;
    ASSERT_EQ(5u, segs.size());
    EXPECT_FALSE(segs[2].Valid);
    EXPECT_TRUE(segs[4].Valid);
    EXPECT_EQ(20.0, segs[4].Elements.front().Start.Y);

    const std::string text = EditedProgram(pp);
    ExpectGolden("writer/move-to-end.nc", text);
    EXPECT_LT(text.find("Y30.0000"), text.find("Y20.0000")) << text;

    // A disabled contour gives a disabled copy; "Move to first" puts the copy in front.
    ASSERT_TRUE(SegmentEdits::MoveToEnd(pp, 0, 2));
    EXPECT_FALSE(pp.Layers[0].Segments.back().Valid);
    ASSERT_TRUE(SegmentEdits::MoveToFirst(pp, 0, 3));
    EXPECT_TRUE(pp.Layers[0].Segments.front().Valid);
    EXPECT_EQ(30.0, pp.Layers[0].Segments.front().Elements.front().Start.Y);
    // The copy in front moved the old segment from index 3 to 4, where it is now disabled.
    EXPECT_FALSE(pp.Layers[0].Segments[4].Valid);

    // Segment 99 and layer 3 do not exist; the edit refuses them by returning false.
    EXPECT_FALSE(SegmentEdits::MoveToEnd(pp, 0, 99));
    EXPECT_FALSE(SegmentEdits::MoveToEnd(pp, 3, 0));
}

TEST(SegmentEditTest, OwnValuesAreStoredAsNumbers)
{
    PostProcessor pp;
    FillFourLines(pp);
    const SegmentEdits::OwnValues fresh = SegmentEdits::SetOwnValues(pp, 0, 1, true);
    EXPECT_TRUE(pp.Layers[0].Segments[1].HasOwnTool);
    EXPECT_EQ(0.0, fresh.power);
    EXPECT_EQ(0.0, fresh.feed);
    EXPECT_EQ(0.0, fresh.tool);

    // The fraction is cut toward zero, so -2.5 gives -2 and not -3; text without a number gives 0.
    const struct {
        const char* text;
        int tool;
    } tools[] = {{"3.7", 3}, {"-2.5", -2}, {"drei", 0}, {"", 0}};
    for (const auto& c : tools) {
        SegmentEdits::StoreTool(pp, 0, 1, c.text);
        EXPECT_EQ(c.tool, pp.Layers[0].Segments[1].Tool) << c.text;
    }
    SegmentEdits::StorePower(pp, 0, 1, "-2.5");
    SegmentEdits::StoreFeed(pp, 0, 1, "1200");
    // The own values are kept in the segment's StartPoint: outside laser mode the power text goes
    // to y, in laser mode to x, and the feed goes to z.
    EXPECT_EQ(-2.5, pp.Layers[0].Segments[1].StartPoint.y);
    EXPECT_EQ(1200.0, pp.Layers[0].Segments[1].StartPoint.z);
    SegmentEdits::StoreFeed(pp, 0, 1, "x");
    EXPECT_EQ(0.0, pp.Layers[0].Segments[1].StartPoint.z);

    // In laser mode the power field is the power.
    pp.LaserMode = true;
    SegmentEdits::StorePower(pp, 0, 1, "80");
    EXPECT_EQ(80.0, pp.Layers[0].Segments[1].StartPoint.x);
    EXPECT_EQ(80.0, SegmentEdits::GetOwnValues(pp, 0, 1).power);
    SegmentEdits::SetOwnValues(pp, 0, 1, false);
    EXPECT_FALSE(pp.Layers[0].Segments[1].HasOwnTool);
}

TEST(SegmentEditTest, RowsAndOptimize)
{
    PostProcessor pp;
    FillFourLines(pp);
    pp.GetLayer("Off");
    AddSegmentByHand(pp, 1, {LineElement(50, 50, 60, 50)});
    pp.Layers[1].Active = false;
    // Two contours whose ends touch within the tolerance.
    AddSegmentByHand(pp, 0, {LineElement(20, 0, 30, 0)});
    AddSegmentByHand(pp, 0, {LineElement(30.005, 0, 40, 0)});

    std::vector<SegmentEdits::Row> rows = SegmentEdits::Rows(pp);
    // Seven segments exist, but the one on the inactive layer gets no row.
    ASSERT_EQ(6u, rows.size());
    EXPECT_EQ("Z-depth", std::string(SegmentEdits::ValueHeading(pp)));
    const std::string expected[6] = {"1", "Parts", "0", "5", "-1.0", "800.0"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(expected[c], rows[5].cells[c]) << c;

    SegmentEdits::Optimize(pp);
    rows = SegmentEdits::Rows(pp);
    ASSERT_EQ(6u, rows.size());
    // The join keeps the emptied segment in the list, so there are still six rows: segment 4 now
    // holds both lines, and the first cell of row 5 turns from 1 to 0.
    EXPECT_EQ("1", rows[4].cells[0]);
    EXPECT_EQ("0", rows[5].cells[0]);
    EXPECT_EQ(2u, pp.Layers[0].Segments[4].Elements.size());

    pp.LaserMode = true;
    pp.LaserPower = 80;
    EXPECT_EQ("Power %", std::string(SegmentEdits::ValueHeading(pp)));
    EXPECT_EQ("80.0", SegmentEdits::Rows(pp)[0].cells[4]);
}

} // namespace
