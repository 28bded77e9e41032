// The segment editor's edits carried over to the contours of the same pieces joined at
// another size (CarryEdits): kept where the new contours come of the pieces of one old
// contour, kept where untouched or alike contours join, named where they cannot be kept.
#include "import/DrawingJoin.h"

#include "import/SegmentEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace {

struct Line {
    double x1, y1, x2, y2;
};

// The lines given on layer "Parts" of a post-processor joining within `tolerance`, joined
// as a read joins them.
void Read(PostProcessor& pp, const std::vector<Line>& lines, double tolerance)
{
    pp.Tolerance = tolerance;
    for (const Line& l : lines) pp.AddLine(PPLineData(l.x1, l.y1, 0, l.x2, l.y2, 0), "Parts");
    pp.JoinSegments();
}

// The same lines joined within `tolerance`, as a join at another size gives them.
JoinedPieces JoinedAt(const std::vector<Line>& lines, double tolerance)
{
    PostProcessor again;
    Read(again, lines, tolerance);
    JoinedPieces joined;
    for (PPLayer& layer : again.Layers) joined.layers.push_back(std::move(layer.Segments));
    joined.tolerance = tolerance;
    joined.complete = true;
    return joined;
}

// A contour as the program cuts it: "-" switched off, its own depth in brackets, and its
// pieces' starts, then its end.
std::string Shown(const PPSegment& s)
{
    std::string text = s.Valid ? "" : "-";
    if (s.HasOwnTool) text += "[" + std::to_string(static_cast<int>(s.StartPoint.y)) + "]";
    for (const PPElement& e : s.Elements) text += std::to_string(static_cast<int>(e.Start.X * 1000)) + ",";
    return text + std::to_string(static_cast<int>(s.Elements.back().End.X * 1000));
}

std::string Shown(const std::vector<PPSegment>& layer)
{
    std::string text;
    for (const PPSegment& s : layer) text += (text.empty() ? "" : " ") + Shown(s);
    return text;
}

} // namespace

TEST(DrawingJoinTest, EditsGoWithThePiecesTheyWereMadeOn)
{
    // Lines along X at y 0; coordinates in thousandths in the expectations.
    const std::vector<Line> apart = {{0, 0, 10, 0}, {10.02, 0, 20, 0}, {30, 0, 40, 0}};
    const std::vector<Line> close = {{0, 0, 10, 0}, {10.005, 0, 20, 0}, {30, 0, 40, 0}};
    const struct {
        const char* name;
        std::vector<Line> lines;
        double before, after; // join tolerances
        std::function<void(PostProcessor&)> edit;
        const char* contours;  // after the join, as Shown gives them
        const char* lost;      // LostEditsText
    } cases[] = {
        {"the same contours", apart, 0.01, 0.001,
         [](PostProcessor& pp) {
             SegmentEdits::SetEnabled(pp, 0, 0, false);
             SegmentEdits::SetOwnValues(pp, 0, 1, true);
             SegmentEdits::StorePower(pp, 0, 1, "-3");
         },
         "-0,10000 [-3]10020,20000 30000,40000", ""},
        {"a contour the new size parts", close, 0.01, 0.001,
         [](PostProcessor& pp) {
             SegmentEdits::SetOwnValues(pp, 0, 0, true);
             SegmentEdits::StorePower(pp, 0, 0, "-2");
         },
         "[-2]0,10000 [-2]10005,20000 30000,40000", ""},
        {"moved first", apart, 0.01, 0.001, [](PostProcessor& pp) { SegmentEdits::MoveToFirst(pp, 0, 2); },
         "30000,40000 0,10000 10020,20000 -30000,40000", ""},
        {"untouched contours that join", apart, 0.01, 0.05, [](PostProcessor&) {},
         "0,10020,20000 30000,40000", ""},
        {"contours switched off alike that join", apart, 0.01, 0.05,
         [](PostProcessor& pp) {
             SegmentEdits::SetEnabled(pp, 0, 0, false);
             SegmentEdits::SetEnabled(pp, 0, 1, false);
         },
         "-0,10020,20000 30000,40000", ""},
        {"a contour switched off that joins another", apart, 0.01, 0.05,
         [](PostProcessor& pp) { SegmentEdits::SetEnabled(pp, 0, 0, false); }, "0,10020,20000 30000,40000",
         "Layer \"Parts\", segment 0: switched off"},
        {"a contour moved first that joins another", apart, 0.01, 0.05,
         [](PostProcessor& pp) { SegmentEdits::MoveToFirst(pp, 0, 1); }, "0,10020,20000 30000,40000",
         "Layer \"Parts\", segment 2: moved in the cutting order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessor pp;
        Read(pp, c.lines, c.before);
        c.edit(pp);
        CarriedJoin carried = CarryEdits(pp, JoinedAt(c.lines, c.after));
        EXPECT_EQ(LostEditsText(pp, carried.lost), c.lost);
        TakeJoin(pp, std::move(carried));
        EXPECT_EQ(Shown(pp.Layers[0].Segments), c.contours);
        EXPECT_EQ(pp.Tolerance, c.after);
    }
}

// An edited contour runs as it ran before: a line the old join took reversed (drawn from
// 10 to 20, cut from 20 to 10) is cut so again once the new size parts it from its
// neighbour; a loop the new join begins elsewhere begins where it began. A layer the editor
// has not changed is cut as the new join gives it, as a read at that size would.
TEST(DrawingJoinTest, AnEditedContourRunsAndBeginsAsBefore)
{
    const auto ownDepth = [](PostProcessor& pp) {
        SegmentEdits::SetOwnValues(pp, 0, 0, true);
        SegmentEdits::StorePower(pp, 0, 0, "-2");
    };
    const std::vector<Line> reversed = {{10, 0, 0, 0}, {10.005, 0, 20, 0}};
    PostProcessor pp;
    Read(pp, reversed, 0.01);
    ASSERT_EQ(Shown(pp.Layers[0].Segments), "20000,10000,0");
    PostProcessor untouched;
    Read(untouched, reversed, 0.01);
    ownDepth(pp);
    TakeJoin(pp, CarryEdits(pp, JoinedAt(reversed, 0.001)));
    EXPECT_EQ(Shown(pp.Layers[0].Segments), "[-2]20000,10005 [-2]10000,0");
    TakeJoin(untouched, CarryEdits(untouched, JoinedAt(reversed, 0.001)));
    EXPECT_EQ(Shown(untouched.Layers[0].Segments), "10000,0 10005,20000");

    const std::vector<Line> square = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    PostProcessor loop;
    Read(loop, square, 0.01);
    ASSERT_EQ(Shown(loop.Layers[0].Segments), "0,0,10000,10000,0");
    ownDepth(loop);
    JoinedPieces joined = JoinedAt(square, 0.001);
    std::list<PPElement>& elements = joined.layers[0][0].Elements;
    elements.splice(elements.end(), elements, elements.begin(), std::next(elements.begin(), 2));
    ASSERT_EQ(Shown(joined.layers[0][0]), "10000,10000,0,0,10000");
    TakeJoin(loop, CarryEdits(loop, std::move(joined)));
    EXPECT_EQ(Shown(loop.Layers[0].Segments), "[-2]0,0,10000,10000,0");
}
