/*
 * Checks how the open segments of a layer are joined into longer contours, and how the drawing's
 * box and the origin offsets follow from the layers. OptimizeSegments makes one pass over a layer
 * and returns whether it joined anything, so it has to be repeated until it returns false.
 * CloseAndJoin does the whole job: it ends an open polyline, joins, switches off empty layers and
 * brings the extents up to date. Tests of the joining place their segments by hand, since the
 * entity calls would have joined them. A layer must be switched off before ComputeExtents runs to
 * be left out of the box.
 */
#include "import/PostProcessor.h"

#include "PostProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ppfixture::AddSegmentByHand;
using ppfixture::Contours;
using ppfixture::LineElement;
using ppfixture::Piece;
using ppfixture::Pieces;
using ppfixture::ToString;

TEST(SegmentOptimizeTest, ThreeSegmentsJoinInThreePasses)
{
    PostProcessor pp;
    pp.GetLayer("0");
    AddSegmentByHand(pp, 0, {LineElement(0, 0, 10, 0)});
    AddSegmentByHand(pp, 0, {LineElement(20, 0, 30, 0)});
    // The bridge: segments 0 and 1 are 10 apart, and only this one touches both, at x 10 and x 20.
    AddSegmentByHand(pp, 0, {LineElement(10, 0, 20, 0)});
    const auto& segs = pp.Layers[0].Segments;

    // Segment 1 was tested before segment 0 grew, so only segment 2 joins in the first pass.
    EXPECT_TRUE(pp.OptimizeSegments(0));
    EXPECT_EQ(segs[0].Elements.size(), 2u);
    EXPECT_TRUE(segs[1].Valid);
    EXPECT_FALSE(segs[2].Valid);
    // Segment 0 now ends at x 20, where segment 1 starts. The third pass finds nothing left to
    // join and returns false.
    EXPECT_TRUE(pp.OptimizeSegments(0));
    EXPECT_FALSE(pp.OptimizeSegments(0));
    EXPECT_EQ(Pieces(segs[0]), (std::vector<Piece>{{0, 0, 10, 0}, {10, 0, 20, 0}, {20, 0, 30, 0}}));
    EXPECT_FALSE(segs[1].Valid);
    EXPECT_TRUE(segs[1].Elements.empty()) << "a merged segment gave its elements away";
}

TEST(SegmentOptimizeTest, CandidateJoinsInFrontOrBehindReversedWhereNeeded)
{
    // The first segment keeps its direction; where the ends do not fit, the second one is turned.
    // Coordinates are not adjusted: in the last case the joined contour keeps the gap from 10 to
    // 10.005, which is below the tolerance of 0.01.
    const struct {
        const char* name;
        Piece first, second;
        std::vector<Piece> joined;
    } cases[] = {
        {"second in front", {10, 0, 20, 0}, {0, 0, 10, 0}, {{0, 0, 10, 0}, {10, 0, 20, 0}}},
        {"second behind", {0, 0, 10, 0}, {10, 0, 20, 0}, {{0, 0, 10, 0}, {10, 0, 20, 0}}},
        {"second reversed behind", {0, 0, 10, 0}, {20, 0, 10, 0}, {{0, 0, 10, 0}, {10, 0, 20, 0}}},
        {"second reversed behind, other way", {20, 0, 10, 0}, {0, 0, 10, 0}, {{20, 0, 10, 0}, {10, 0, 0, 0}}},
        {"second reversed in front", {10, 0, 20, 0}, {10, 0, 0, 0}, {{0, 0, 10, 0}, {10, 0, 20, 0}}},
        {"ends 0.005 apart join", {0, 0, 10, 0}, {10.005, 0, 20, 0}, {{0, 0, 10, 0}, {10.005, 0, 20, 0}}},
    };
    for (const auto& c : cases) {
        PostProcessor pp;
        pp.GetLayer("0");
        AddSegmentByHand(pp, 0, {LineElement(c.first.sx, c.first.sy, c.first.ex, c.first.ey)});
        AddSegmentByHand(pp, 0, {LineElement(c.second.sx, c.second.sy, c.second.ex, c.second.ey)});
        pp.CloseAndJoin();
        const auto contours = Contours(pp, 0);
        // An ASSERT, because the next line reads contours[0].
        ASSERT_EQ(contours.size(), 1u) << c.name;
        EXPECT_EQ(contours[0], c.joined) << c.name << ": " << ToString(contours[0]);
    }
}

TEST(SegmentOptimizeTest, ReversedCandidateKeepsEachArcsShape)
{
    PostProcessor pp;
    pp.GetLayer("0");
    AddSegmentByHand(pp, 0, {LineElement(0, 0, 10, 0)});
    // From (30,0) over the top to (20,0), then a polyline arc down to (10,0).
    PPElement arc;
    arc.Type = PPElementType::Arc;
    arc.Start = PPVertex(30, 0, 0);
    arc.End = PPVertex(20, 0, 0);
    arc.Center = PPVertex(25, 0, 0);
    arc.StartAngle = 0;
    arc.EndAngle = 180;
    arc.Radius = 5;
    arc.Clockwise = false;
    PPElement polyArc;
    polyArc.Type = PPElementType::PolyArc;
    polyArc.Start = PPVertex(20, 0, 0);
    polyArc.End = PPVertex(10, 0, 0);
    polyArc.Center = PPVertex(15, 0, 0);
    polyArc.Clockwise = true;
    // The candidate runs from x 30 over 20 to 10, so its last point touches the end of the line at
    // (10,0). It has to be reversed as a whole: the order of its elements as well as each element.
    AddSegmentByHand(pp, 0, {arc, polyArc});
    pp.CloseAndJoin();

    const auto& els = pp.Layers[0].Segments[0].Elements;
    ASSERT_EQ(els.size(), 3u);
    auto it = std::next(els.begin());
    EXPECT_EQ(it->Type, PPElementType::PolyArc);
    EXPECT_EQ(it->Start, PPVertex(10, 0, 0));
    // Start and end are swapped, so the direction must flip too, or the arc would bulge to the
    // other side of the same centre.
    EXPECT_FALSE(it->Clockwise);
    EXPECT_EQ(it->Center, PPVertex(15, 0, 0));
    ++it;
    EXPECT_EQ(it->Type, PPElementType::Arc);
    EXPECT_EQ(it->Start, PPVertex(20, 0, 0));
    EXPECT_EQ(it->End, PPVertex(30, 0, 0));
    // Clockwise from 180 to 0 degrees still passes over the top at (25,5); counterclockwise it
    // would be the lower half of the circle.
    EXPECT_EQ(it->StartAngle, 180);
    EXPECT_EQ(it->EndAngle, 0);
    EXPECT_TRUE(it->Clockwise);
}

TEST(SegmentOptimizeTest, ClosedSegmentsOtherLayersAndFarEndsNeverJoin)
{
    PostProcessor pp;
    pp.GetLayer("0");
    pp.GetLayer("1");
    AddSegmentByHand(pp, 0, {LineElement(0, 0, 10, 0)});
    // Both ends lie on the end of the first line; only the closed flag keeps the two apart.
    AddSegmentByHand(pp, 0, {LineElement(10, 0, 10, 10), LineElement(10, 10, 10, 0)}, true);
    // 0.02 from the end of the first line, twice the tolerance of 0.01.
    AddSegmentByHand(pp, 0, {LineElement(10.02, 0, 20, 0)});
    // Starts exactly where the first line of layer 0 ends, but joining stays within one layer.
    AddSegmentByHand(pp, 1, {LineElement(10, 0, 20, 0)});
    AddSegmentByHand(pp, 1, {LineElement(-10, 0, 0, 0.02)});
    pp.CloseAndJoin();
    EXPECT_EQ(Contours(pp, 0).size(), 3u);
    EXPECT_EQ(Contours(pp, 1).size(), 2u);
}

TEST(SegmentOptimizeTest, CloseAndJoinEndsThePolylineAndSwitchesOffEmptyLayers)
{
    PostProcessor pp;
    pp.GetLayer("empty");
    pp.AddPoint(PPPointData{1, 2, 0}, "drill", 1);
    pp.GCaddPolyline(PPPolylineData{}, "poly", false, 0);
    pp.AddVertex(PPVertexData{0, 0, 0, 0});
    pp.AddVertex(PPVertexData{5, 0, 0, 0});
    // The polyline is still open here; this call has to end it for its segment to be on the layer.
    pp.CloseAndJoin();
    EXPECT_FALSE(pp.Layers[0].Active);
    EXPECT_TRUE(pp.Layers[1].Active) << "drill points only";
    EXPECT_TRUE(pp.Layers[2].Active);
    EXPECT_EQ(pp.Layers[2].Segments.size(), 1u);
    EXPECT_TRUE(pp.HasDrillPoints);
    // Every z in this test is 0.
    EXPECT_FALSE(pp.HasDepth);
}

TEST(SegmentOptimizeTest, OriginOffsetsAndScaledExtentsFollowTheActiveLayers)
{
    // The active box is x 5 to 105, y 10 to 60 and z -2 to 0. Mode 0 leaves the origin alone, mode
    // 1 moves the lower corner to it (-5, -10, 2), and mode 2 the middle: -(5 + 105) / 2 = -55,
    // -(10 + 60) / 2 = -35 and 1. The offsets are in unscaled units, although Scale is 2.
    const struct {
        int mode;
        double x, y, z;
    } cases[] = {{0, 0, 0, 0}, {1, -5, -10, 2}, {2, -55, -35, 1}};
    for (const auto& c : cases) {
        PostProcessor pp;
        pp.OriginMode = c.mode;
        pp.Scale = 2.0;
        const int layer = pp.GetLayer("0");
        pp.ExtendLayerBounds(layer, PPVertex(5, 10, -2));
        pp.ExtendLayerBounds(layer, PPVertex(105, 60, 0));
        const int off = pp.GetLayer("off");
        // If this layer counted, the lower corner would be at -1000 and every expectation on the
        // box would fail.
        pp.ExtendLayerBounds(off, PPVertex(-1000, -1000, -1000));
        pp.Layers[off].Active = false;
        pp.ComputeExtents();
        EXPECT_EQ(pp.OffsetX, c.x) << c.mode;
        EXPECT_EQ(pp.OffsetY, c.y) << c.mode;
        EXPECT_EQ(pp.OffsetZ, c.z) << c.mode;
        EXPECT_TRUE(pp.HasDepth);
        EXPECT_EQ(pp.Extents.Size.x, 100);
        // The scaled box is the plain one times Scale: 10 * 2 = 20 for the corner and 100 * 2 =
        // 200 for the width.
        EXPECT_EQ(pp.Extents.ScaledMin.y, 20);
        EXPECT_EQ(pp.Extents.ScaledSize.x, 200);
    }
}

// The lower left corner covers the arcs of polylines, not only their vertices: a half
// circle bulging left to x = -5, one bulging below to y = -5 clockwise, and three quarters
// of a circle about (0, 0) from (10, 0) to (0, 10) clockwise, out to (-10, -10).
TEST(SegmentOptimizeTest, TheLowerLeftCornerCoversThePolylinesArcs)
{
    // The last number of a vertex is the DXF bulge of the piece that starts there: the tangent of
    // a quarter of the arc's angle, negative for clockwise. A half circle has tan(45°) = 1, and
    // three quarters of a circle have tan(270° / 4) = tan(67.5°).
    const struct {
        const char* name;
        std::vector<PPVertexData> vertices;
        double minX, minY;
    } cases[] = {
        {"half circle to the left", {{0, 10, 0, 1}, {0, 0, 0, 0}, {20, 0, 0, 0}}, -5, 0},
        {"half circle below, clockwise", {{10, 0, 0, -1}, {0, 0, 0, 0}, {0, 10, 0, 0}}, 0, -5},
        {"three quarters, clockwise", {{10, 0, 0, -std::tan(67.5 * M_PI / 180)}, {0, 10, 0, 0}}, -10, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessor pp;
        pp.OriginMode = 1;
        pp.GCaddPolyline(PPPolylineData(), "0", false, 0);
        for (const PPVertexData& v : c.vertices) pp.AddVertex(v);
        pp.CloseAndJoin();
        // Compared with a margin, since centre and radius are calculated from the bulge and need
        // not come out exact.
        EXPECT_NEAR(pp.Extents.Min.x, c.minX, 1e-9);
        EXPECT_NEAR(pp.Extents.Min.y, c.minY, 1e-9);
        EXPECT_NEAR(pp.OffsetX, -c.minX, 1e-9);
        EXPECT_NEAR(pp.OffsetY, -c.minY, 1e-9);
    }
}

TEST(SegmentOptimizeTest, NoActiveLayerLeavesTheResetExtents)
{
    PostProcessor pp;
    pp.OriginMode = 1;
    pp.OffsetX = 7;
    pp.AddLine(PPLineData(0, 0, 0, 1, 1, 0), "0");
    pp.Layers[0].Active = false;
    pp.ComputeExtents();
    // With no layer counted the box stays inside out, Min at the largest double and Max at the
    // lowest, so a negative size tells that it holds no point.
    EXPECT_EQ(pp.Extents.Min.x, std::numeric_limits<double>::max());
    EXPECT_EQ(pp.Extents.Max.x, -std::numeric_limits<double>::max());
    EXPECT_LT(pp.Extents.Size.x, 0);
    EXPECT_FALSE(pp.HasDepth);
    EXPECT_FALSE(pp.HasDrillPoints);
}

} // namespace
