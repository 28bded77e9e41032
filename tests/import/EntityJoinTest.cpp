/*
 * Feeds lines, arcs, circles, points and polylines to a PostProcessor and checks how it chains
 * them into segments on each layer. An entity may extend an existing segment at either end,
 * reversed if necessary, or start a new one, so the outcome depends on the order of the calls.
 * Every case therefore starts from a fresh PostProcessor, adds entities in a fixed order and then
 * reads the resulting Layers. Layers are indexed by order of first use, so the first name passed
 * in is Layers[0] and the next new one Layers[1].
 */
#include "import/PostProcessor.h"

#include "PostProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ppfixture::Contours;
using ppfixture::Piece;
using ppfixture::Pieces;
using ppfixture::ToString;

// A Piece is start x, start y, end x, end y, so the expected contours fix the direction of each
// line as well as its place. A reversed line appears with its ends swapped: 20,0 to 10,0 becomes
// {10, 0, 20, 0}.
struct LineCase {
    const char* name;
    std::vector<Piece> lines;                   // added in this order to one layer
    std::vector<std::vector<Piece>> contours;   // the segments that result
};

// Runs one case on layer "0" with all Z values at 0. A failed ASSERT leaves only this helper, so
// the caller's loop still goes on to the remaining cases.
void ExpectLines(const LineCase& c, bool keepZ = false)
{
    PostProcessor pp;
    // The layer has to exist before KeepZ can be set on it, and KeepZ has to be set before the
    // first line is joined.
    pp.GetLayer("0");
    pp.Layers[0].KeepZ = keepZ;
    for (const Piece& l : c.lines) pp.AddLine(PPLineData(l.sx, l.sy, 0, l.ex, l.ey, 0), "0");
    const auto got = Contours(pp, 0);
    // Stops here on a mismatch, since the loop below indexes c.contours by the position in got.
    ASSERT_EQ(got.size(), c.contours.size()) << c.name;
    for (std::size_t s = 0; s < got.size(); ++s)
        EXPECT_EQ(got[s], c.contours[s]) << c.name << ": segment " << s << " is " << ToString(got[s]);
    // SegmentCount is kept apart from the layer's own list. With a single layer in use, the two
    // must agree.
    EXPECT_EQ(pp.SegmentCount, static_cast<int>(c.contours.size())) << c.name;
}

// Each relation is checked both ways: the second piece meeting the first, and the first
// meeting the second.
TEST(EntityJoinTest, LinesJoinWhereTheirEndsMeetWithinTheTolerancePerAxis)
{
    // Joined ends keep their own coordinates: 10 and 10.005 stay as they are and are not snapped
    // together. In the diagonal case both axes differ by 0.009, a distance of about 0.0127, and
    // the lines still join. In the "lowest segment" cases the last line touches both segments but
    // extends only the one with the lower index, and the two segments stay separate although they
    // now meet. In the loop case the last line meets both ends of the segment, and going in front
    // is what decides the expected order.
    const LineCase cases[] = {
        {"ends 0.005 apart join", {{0, 0, 10, 0}, {10.005, 0, 20, 0}}, {{{0, 0, 10, 0}, {10.005, 0, 20, 0}}}},
        {"ends 0.005 apart join, other order", {{10.005, 0, 20, 0}, {0, 0, 10, 0}},
         {{{0, 0, 10, 0}, {10.005, 0, 20, 0}}}},
        {"ends 0.02 apart stay apart", {{0, 0, 10, 0}, {10.02, 0, 20, 0}}, {{{0, 0, 10, 0}}, {{10.02, 0, 20, 0}}}},
        {"ends 0.02 apart stay apart, other order", {{10.02, 0, 20, 0}, {0, 0, 10, 0}},
         {{{10.02, 0, 20, 0}}, {{0, 0, 10, 0}}}},
        {"each axis within, farther apart on the diagonal", {{0, 0, 10, 0}, {10.009, 0.009, 20, 0}},
         {{{0, 0, 10, 0}, {10.009, 0.009, 20, 0}}}},
        {"a reversed line is appended", {{0, 0, 10, 0}, {20, 0, 10, 0}}, {{{0, 0, 10, 0}, {10, 0, 20, 0}}}},
        {"a reversed line is appended, other order", {{20, 0, 10, 0}, {0, 0, 10, 0}},
         {{{20, 0, 10, 0}, {10, 0, 0, 0}}}},
        {"a line in front is prepended", {{0, 0, 10, 0}, {-10, 0, 0, 0}}, {{{-10, 0, 0, 0}, {0, 0, 10, 0}}}},
        {"starts meeting: reversed in front", {{0, 0, 10, 0}, {0, 0, -10, 0}}, {{{-10, 0, 0, 0}, {0, 0, 10, 0}}}},
        {"the lowest segment wins", {{0, 0, 10, 0}, {20, 0, 30, 0}, {10, 0, 20, 0}},
         {{{0, 0, 10, 0}, {10, 0, 20, 0}}, {{20, 0, 30, 0}}}},
        {"the lowest segment wins, other order", {{20, 0, 30, 0}, {0, 0, 10, 0}, {10, 0, 20, 0}},
         {{{10, 0, 20, 0}, {20, 0, 30, 0}}, {{0, 0, 10, 0}}}},
        {"first point before last point: closes a loop in front", {{10, 0, 10, 10}, {10, 10, 0, 0}, {0, 0, 10, 0}},
         {{{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 0}}}},
    };
    for (const LineCase& c : cases) ExpectLines(c);
}

// With KeepZ set, the four lines give segments of 2, 1 and 1 elements. The third line misses the
// previous end by 0.001 in Z, and the fourth ends exactly on the first segment's start but is not
// put in front of it.
TEST(EntityJoinTest, ThreeDimensionalLayerContinuesOnlyItsLastSegmentExactly)
{
    PostProcessor pp;
    const int layer = pp.GetLayer("3D");
    pp.Layers[layer].KeepZ = true;
    pp.AddLine(PPLineData(0, 0, 0, 10, 0, 0.001), "3D");
    pp.AddLine(PPLineData(10, 0, 0.001, 20, 0, -1), "3D");  // exact: appended
    pp.AddLine(PPLineData(20, 0, -1.001, 30, 0, 0), "3D");  // within tolerance, not exact
    pp.AddLine(PPLineData(-10, 0, 0, 0, 0, 0), "3D");       // would go in front elsewhere
    pp.AddLine(PPLineData(0, 5, 0, 10, 5, 0), "other");
    pp.AddLine(PPLineData(10, 5, 0, 20, 5, 0), "other");

    const auto& segs = pp.Layers[layer].Segments;
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].Elements.size(), 2u);
    EXPECT_EQ(segs[0].Elements.back().End.Z, -1) << "Z kept on a 3D layer";
    EXPECT_EQ(segs[1].Elements.size(), 1u);
    EXPECT_EQ(segs[2].Elements.size(), 1u);
    // This lowest Z is the start of the third line, so the box must take in start points as well
    // as end points.
    EXPECT_EQ(pp.Layers[layer].Extents.Min.z, -1.001);
    EXPECT_EQ(pp.Layers[1].Segments.size(), 1u) << "an ordinary layer joins";
}

// The circle is the layer's last segment, the one a line could continue on a KeepZ layer, yet it
// must remain a single element. The line starts at the circle's centre, not on its rim.
TEST(EntityJoinTest, ThreeDimensionalLineIsNeverAppendedToACircle)
{
    PostProcessor pp;
    const int layer = pp.GetLayer("3D");
    pp.Layers[layer].KeepZ = true;
    pp.AddCircle(PPCircleData{0, 0, 0, 5}, "3D");
    pp.AddLine(PPLineData(0, 0, 0, 10, 0, 0), "3D");
    ASSERT_EQ(pp.Layers[layer].Segments.size(), 2u);
    EXPECT_EQ(pp.Layers[layer].Segments[0].Elements.size(), 1u);
}

// The arc and the line share the point (10,0), which is the start of both, so whichever comes
// second is reversed and placed in front. The arc is thus the first element in one run and the
// last in the other.
TEST(EntityJoinTest, ArcJoinedReversedKeepsItsShapeAndTurnsClockwise)
{
    for (const bool lineFirst : {true, false}) {
        SCOPED_TRACE(lineFirst ? "line, then arc" : "arc, then line");
        PostProcessor pp;
        const PPArcData arc(0, 0, 0, 10, 0, 90); // (10,0) to (0,10), counter-clockwise
        if (lineFirst) pp.AddLine(PPLineData(10, 0, 0, 20, 0, 0), "0");
        pp.AddArc(arc, "0", false);
        if (!lineFirst) pp.AddLine(PPLineData(10, 0, 0, 20, 0, 0), "0");
        ASSERT_EQ(pp.Layers[0].Segments.size(), 1u);
        const auto& els = pp.Layers[0].Segments[0].Elements;
        ASSERT_EQ(els.size(), 2u);
        const PPElement& a = lineFirst ? els.front() : els.back();
        EXPECT_EQ(a.Type, PPElementType::Arc);
        if (lineFirst) {
            // In front of the line, reversed: from (0,10) to (10,0), clockwise.
            EXPECT_NEAR(a.Start.X, 0, 1e-12);
            EXPECT_NEAR(a.Start.Y, 10, 1e-12);
            EXPECT_NEAR(a.End.X, 10, 1e-12);
            // Reversing swaps the two angles and sets Clockwise; the shape itself is unchanged.
            EXPECT_EQ(a.StartAngle, 90);
            EXPECT_EQ(a.EndAngle, 0);
            EXPECT_TRUE(a.Clockwise);
        } else {
            // The line goes in front of the arc, reversed; the arc stays as drawn.
            EXPECT_EQ(els.front().Type, PPElementType::Line);
            EXPECT_FALSE(els.back().Clockwise);
        }
        EXPECT_EQ(a.Center.X, 0);
        // Sweep stays positive even on the reversed, clockwise arc. Polyline arcs differ: a
        // clockwise bulge gives a negative Sweep.
        EXPECT_EQ(a.Sweep, 90);
    }
}

// Both ends of the half circle lie at y 0, so a box built from the end points alone would miss the
// top at y 10.
TEST(EntityJoinTest, ArcBoxWidensTheLayerAndRoundingTruncatesCentreButNotEnds)
{
    PostProcessor pp;
    pp.AddArc(PPArcData(0, 0, 0, 10, 0, 180), "0", false);
    const PPExtents& e = pp.Layers[0].Extents;
    EXPECT_NEAR(e.Max.y, 10, 1e-12) << "the top of the half circle";
    EXPECT_NEAR(e.Min.x, -10, 1e-12);
    EXPECT_NEAR(e.Min.y, 0, 1e-12);

    pp.SetRounding(true);
    pp.AddArc(PPArcData(1.239, 2.001, 0, 3.456, 0, 90), "R", false);
    const PPElement& a = pp.Layers[1].Segments[0].Elements.front();
    // Truncation, not rounding to nearest: 1.239 becomes 1.23 rather than 1.24, and the radius
    // 3.456 becomes 3.45 rather than 3.46.
    EXPECT_DOUBLE_EQ(a.Center.X, 1.23);
    EXPECT_DOUBLE_EQ(a.Center.Y, 2.0);
    EXPECT_DOUBLE_EQ(a.Radius, 3.45);
    // The start is the truncated centre plus the full radius, 4.686, so it lies 0.006 outside the
    // stored radius.
    EXPECT_DOUBLE_EQ(a.Start.X, 1.23 + 3.456) << "the end points take the caller's radius";
    EXPECT_NEAR(a.End.Y, 2.0 + 3.456, 1e-12);
}

TEST(EntityJoinTest, CircleIsAClosedSegmentOfItsOwn)
{
    PostProcessor pp;
    pp.AddCircle(PPCircleData{0, 0, 0, 5}, "0");
    pp.AddLine(PPLineData(0, 5, 0, 10, 5, 0), "0"); // starts at the circle's top
    ASSERT_EQ(pp.Layers[0].Segments.size(), 2u);
    EXPECT_TRUE(pp.Layers[0].Segments[0].Closed);
    EXPECT_EQ(pp.SegmentCount, 2);
    // The line covers only x 0 to 10, so -5 can come only from the circle.
    EXPECT_EQ(pp.Layers[0].Extents.Min.x, -5);
    EXPECT_EQ(pp.Layers[0].Extents.Max.y, 5);
}

// Sends a whole polyline in the required order: open, vertices, close. The fourth value of a
// vertex is the bulge of the piece that leaves it towards the next vertex.
void AddPolyline(PostProcessor& pp, const std::vector<PPVertexData>& vertices, bool closed, int color = 0)
{
    pp.GCaddPolyline(PPPolylineData{}, "0", closed, color);
    for (const PPVertexData& v : vertices) pp.AddVertex(v);
    pp.ClosePolyline();
}

// Four vertices give three drawn pieces, and closing adds a fourth. With a fifth vertex 0.005 from
// the first, the four drawn pieces are already enough. In SmartWOP mode the segment is still
// marked Closed, but with three pieces.
TEST(EntityJoinTest, ClosedPolylineGetsItsClosingPieceUnlessItEndsAtItsStart)
{
    const struct {
        const char* name;
        std::vector<PPVertexData> vertices;
        bool smartWop;
        std::size_t pieces;
    } cases[] = {
        {"square: closing piece added", {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, false, 4},
        {"last vertex on the first within tolerance",
         {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0.005, 0, 0, 0}}, false, 4},
        {"SmartWOP drawing: none added", {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true, 3},
    };
    for (const auto& c : cases) {
        PostProcessor pp;
        pp.SetSmartWop(c.smartWop);
        AddPolyline(pp, c.vertices, true);
        ASSERT_EQ(pp.Layers[0].Segments.size(), 1u) << c.name;
        const PPSegment& seg = pp.Layers[0].Segments[0];
        EXPECT_TRUE(seg.Closed) << c.name;
        EXPECT_EQ(seg.Elements.size(), c.pieces) << c.name;
        // True only for the plain square, where the added piece must end on the first vertex.
        if (c.pieces == c.vertices.size()) {
            EXPECT_EQ(seg.Elements.back().End, PPVertex(0, 0, 0)) << c.name;
        }
    }
}

// The sweep is four times the arctangent of the bulge, and its sign gives the direction: 1 gives
// 180 degrees, 0.5 about 106.26.
TEST(EntityJoinTest, BulgeGivesAHalfCircleEitherWay)
{
    const struct {
        double bulge;
        double sweep;
        bool clockwise;
    } cases[] = {{1, 180, false}, {-1, -180, true}, {0.5, 4 * std::atan(0.5) * 57.29577951308232, false}};
    for (const auto& c : cases) {
        PostProcessor pp;
        AddPolyline(pp, {{0, 0, 0, c.bulge}, {10, 0, 0, 0}}, false);
        const PPElement& e = pp.Layers[0].Segments[0].Elements.front();
        EXPECT_EQ(e.Type, PPElementType::PolyArc) << c.bulge;
        EXPECT_NEAR(e.Sweep, c.sweep, 1e-9) << c.bulge;
        EXPECT_EQ(e.Clockwise, c.clockwise) << c.bulge;
        // For a half circle the centre is the middle of the chord, (5,0), whichever way it turns.
        if (std::fabs(c.bulge) == 1) {
            EXPECT_NEAR(e.Center.X, 5, 1e-9) << c.bulge;
            EXPECT_NEAR(e.Center.Y, 0, 1e-9) << c.bulge;
        } else {
            // Counter-clockwise under a half circle: the centre lies left of the chord.
            EXPECT_GT(e.Center.Y, 0) << c.bulge;
            // The centre must be equally far from both chord ends, (0,0) and (10,0). For bulge 0.5
            // it is (5, 3.75), which is 6.25 from each.
            EXPECT_NEAR(std::hypot(e.Center.X, e.Center.Y), std::hypot(e.Center.X - 10, e.Center.Y), 1e-9);
        }
    }
}

// The second piece has a bulge but a chord of length zero, which gives no direction or radius to
// derive a centre from. The piece is kept, as a straight one.
TEST(EntityJoinTest, BulgeBetweenEqualVerticesStaysAStraightPieceWithoutNaN)
{
    PostProcessor pp;
    AddPolyline(pp, {{0, 0, 0, 0}, {10, 0, 0, 0.5}, {10, 0, 0, 0}}, false);
    const auto& els = pp.Layers[0].Segments[0].Elements;
    ASSERT_EQ(els.size(), 2u);
    EXPECT_EQ(els.back().Type, PPElementType::PolyLine);
    EXPECT_FALSE(std::isnan(els.back().Center.X));
}

// The line from (10,0) to (20,0) is there first, and each polyline meets one of its ends.
// Reversing a polyline turns round the order of its pieces, the ends of each piece and the
// direction of its arc. In the second case bulge -1 is drawn clockwise and ends up
// counter-clockwise; in the fourth, bulge 1 ends up clockwise.
TEST(EntityJoinTest, OpenPolylineContinuesASegmentWithoutANewOne)
{
    const struct {
        const char* name;
        std::vector<PPVertexData> vertices;
        std::vector<Piece> contour;
        std::vector<bool> clockwise; // of the arc piece, in contour order
    } cases[] = {
        {"ends on the first point: in front as drawn",
         {{-10, 0, 0, 0}, {0, 0, 0, 1}, {10, 0, 0, 0}},
         {{-10, 0, 0, 0}, {0, 0, 10, 0}, {10, 0, 20, 0}},
         {false}},
        {"starts on the first point: in front reversed",
         {{10, 0, 0, -1}, {0, 0, 0, 0}, {-10, 0, 0, 0}},
         {{-10, 0, 0, 0}, {0, 0, 10, 0}, {10, 0, 20, 0}},
         {false}},
        {"starts on the last point: behind as drawn",
         {{20, 0, 0, 1}, {30, 0, 0, 0}, {40, 0, 0, 0}},
         {{10, 0, 20, 0}, {20, 0, 30, 0}, {30, 0, 40, 0}},
         {false}},
        {"ends on the last point: behind reversed",
         {{40, 0, 0, 0}, {30, 0, 0, 1}, {20, 0, 0, 0}},
         {{10, 0, 20, 0}, {20, 0, 30, 0}, {30, 0, 40, 0}},
         {true}},
    };
    for (const auto& c : cases) {
        PostProcessor pp;
        pp.AddLine(PPLineData(10, 0, 0, 20, 0, 0), "0");
        AddPolyline(pp, c.vertices, false);
        ASSERT_EQ(pp.Layers[0].Segments.size(), 1u) << c.name;
        // The polyline must leave no extra count behind once its pieces have moved into the
        // existing segment.
        EXPECT_EQ(pp.SegmentCount, 1) << c.name;
        const PPSegment& seg = pp.Layers[0].Segments[0];
        EXPECT_EQ(Pieces(seg), c.contour) << c.name << ": " << ToString(Pieces(seg));
        std::vector<bool> clockwise;
        for (const PPElement& e : seg.Elements)
            if (e.Type == PPElementType::PolyArc) clockwise.push_back(e.Clockwise);
        EXPECT_EQ(clockwise, c.clockwise) << c.name;
    }
}

// The line and circle arrive while the polyline is still open and must neither disturb its single
// vertex nor take its colour.
TEST(EntityJoinTest, OneVertexPolylineIsADrillPointWithItsColourOnce)
{
    PostProcessor pp;
    pp.GCaddPolyline(PPPolylineData{}, "0", false, 42);
    pp.AddVertex(PPVertexData{3, 4, 0, 0});
    pp.AddLine(PPLineData(0, 0, 0, 1, 0, 0), "0");
    pp.AddCircle(PPCircleData{0, 0, 0, 1}, "0");
    pp.ClosePolyline();
    // Ends the polyline a second time, which must not add a second point.
    pp.GCendSequence();
    ASSERT_EQ(pp.Layers[0].Points.size(), 1u);
    EXPECT_EQ(pp.Layers[0].Points[0].Value, 42);
    EXPECT_EQ(pp.Layers[0].Points[0].Position, PPVertex(3, 4, 0));
    EXPECT_EQ(pp.Layers[0].Segments.size(), 2u);
}

TEST(EntityJoinTest, VertexWithoutPolylineAndEmptyPolylineChangeNothing)
{
    PostProcessor pp;
    pp.AddPoint(PPPointData{1, 1, 5}, "0", 7);
    // Taken as a copy, so that the later comparison is against the old box and not the live one.
    const PPExtents before = pp.Layers[0].Extents;
    // No polyline is open here, so the far-off vertex must not widen the box.
    pp.AddVertex(PPVertexData{100, 100, 0, 0});
    pp.GCaddPolyline(PPPolylineData{}, "0", true, 1);
    pp.GCendSequence();
    EXPECT_EQ(pp.Layers[0].Extents.Max.x, before.Max.x);
    EXPECT_EQ(pp.Layers[0].Extents.Min.z, 0) << "a drill point lies at Z 0";
    EXPECT_TRUE(pp.Layers[0].Segments.empty());
    ASSERT_EQ(pp.Layers[0].Points.size(), 1u);
    EXPECT_EQ(pp.Layers[0].Points[0].Value, 7);
}

TEST(EntityJoinTest, ChangedToleranceTakesEffectOnTheNextEntity)
{
    PostProcessor pp;
    pp.AddLine(PPLineData(0, 0, 0, 10, 0, 0), "0");
    pp.AddLine(PPLineData(10.5, 0, 0, 20, 0, 0), "0");
    EXPECT_EQ(pp.Layers[0].Segments.size(), 2u);
    pp.Tolerance = 1.0;
    pp.AddLine(PPLineData(20.9, 0, 0, 30, 0, 0), "0");
    EXPECT_EQ(pp.Layers[0].Segments.size(), 2u);
    EXPECT_EQ(pp.Layers[0].Segments[1].Elements.size(), 2u);
}

} // namespace
