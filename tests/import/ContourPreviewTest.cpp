/*
 * Checks which painter calls RenderContours makes for a PostProcessor's segments and how mouse
 * drags change a PreviewView. A recording painter stands in for the pane: it reports a fixed size
 * and, if a test sets one, a visible clip, and it turns each drawing call into a text. The
 * rendering tests fill a set by hand, render it through a view and compare these texts, so both
 * the order of the calls and their pixel numbers count. The drag test needs no painter; it feeds
 * positions to a PreviewDrag and reads zoom and offsets back from the view.
 */
#include "import/ContourPreview.h"

#include "PostProcessorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the preview draws, one text per call.
class RecordingPainter : public PreviewPainter {
public:
    RecordingPainter(int w, int h) : width_(w), height_(h) {}
    void GetSize(int& w, int& h) const override
    {
        w = width_;
        h = height_;
    }
    void Clear() override { calls.push_back("clear"); }
    // std::to_string writes six decimals, so a zoom of 1 is recorded as "scale 1.000000".
    void SetUserScale(double zoom) override { calls.push_back("scale " + std::to_string(zoom)); }
    void SetPen(unsigned char r, unsigned char g, unsigned char b) override
    {
        calls.push_back("pen " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
    }
    void Lines(const std::vector<int>& xy) override
    {
        std::string text = "lines";
        // The list holds x and y in turn; testing i + 1 keeps the loop inside it for an empty list
        // or one of odd length.
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2) text += " " + Pt(xy[i], xy[i + 1]);
        calls.push_back(text);
    }
    void Arc(int x1, int y1, int x2, int y2, int xc, int yc) override
    {
        calls.push_back("arc " + Pt(x1, y1) + " " + Pt(x2, y2) + " " + Pt(xc, yc));
    }
    void Circle(int x, int y, int r) override { calls.push_back("circle " + Pt(x, y) + " " + std::to_string(r)); }
    bool GetVisible(int& x, int& y, int& w, int& h) const override
    {
        // Without a clip the answer is false and the four outputs stay untouched; the renderer
        // then has to draw every contour.
        if (visible.empty()) return false;
        x = visible[0];
        y = visible[1];
        w = visible[2];
        h = visible[3];
        return true;
    }

    std::vector<std::string> calls;
    std::vector<int> visible; // x, y, width, height of a clip in pane pixels; empty: none

private:
    static std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    int width_;
    int height_;
};

// A set of one layer with the segments given, its extents computed.
void FillPreviewSet(PostProcessor& pp, const std::vector<std::vector<PPElement>>& segments)
{
    // The layer has to exist first, because the calls below address it by its index 0.
    pp.GetLayer("L");
    for (const auto& s : segments) {
        ppfixture::AddSegmentByHand(pp, 0, s);
        // Only Start and End widen the bounds, not the rim of an arc or circle, so tests with such
        // elements set pp.Extents themselves afterwards. An empty segment adds nothing.
        for (const PPElement& e : s) {
            pp.ExtendLayerBounds(0, e.Start);
            pp.ExtendLayerBounds(0, e.End);
        }
    }
    pp.ComputeExtents();
}

// A quarter of the circle about (50, 50), with the same end points for both directions.
// PreviewPainter::Arc takes no direction, so the renderer has to express it by the order of the
// points: the counter-clockwise arc is expected with End first, the clockwise one with Start
// first.
PPElement PreviewArc(int type, bool clockwise)
{
    PPElement e;
    e.Type = type;
    e.Start = PPVertex(100, 50, 0);
    e.End = PPVertex(50, 0, 0);
    e.Center = PPVertex(50, 50, 0);
    e.Radius = 50;
    e.Clockwise = clockwise;
    return e;
}

TEST(ContourPreviewTest, MapsTheDrawingOntoThePane)
{
    // The far corner lands on the last pixel, so an axis scales by (pixels - 1) / size and the
    // smaller scale serves both: 200 / 100 = 100 / 50 = 2 in the first case, the smaller of 100 /
    // 100 and 100 / 10 in the second. An axis of size zero leaves the choice to the other, as in
    // the fourth case with 100 / 10 = 10. In the polyline case y 25.1 gives 50.2, the same pixel
    // row as 25, so that piece adds no point.
    struct {
        const char* name;
        int w, h;
        std::vector<PPElement> elements;
        std::vector<std::string> drawn; // after clear, scale and pen
    } cases[] = {
        {"far corner of 100 x 50 in 201 x 101", 201, 101, {ppfixture::LineElement(0, 0, 100, 50)}, {"lines 0,0 200,100"}},
        {"100 x 10 in 101 x 101 fills eleven rows", 101, 101, {ppfixture::LineElement(0, 0, 100, 10)}, {"lines 0,0 100,10"}},
        {"zero height takes the width's scale", 201, 101, {ppfixture::LineElement(0, 5, 100, 5)}, {"lines 0,0 200,0"}},
        {"zero width takes the height's scale", 201, 101, {ppfixture::LineElement(7, 5, 7, 15)}, {"lines 0,0 0,100"}},
        {"a point drawing", 201, 101, {ppfixture::LineElement(7, 5, 7, 5)}, {"lines 0,0 0,0"}},
        {"pieces that follow each other make one polyline, a point within the pixel left out", 201, 101,
         {ppfixture::LineElement(0, 0, 50, 0), ppfixture::LineElement(50, 0, 50, 25),
          ppfixture::LineElement(50, 25, 50, 25.1), ppfixture::LineElement(100, 50, 0, 50)},
         {"lines 0,0 100,0 100,50", "lines 200,100 0,100"}},
        {"counter-clockwise arc from its end", 101, 101, {PreviewArc(PPElementType::Arc, false)}, {"arc 50,0 100,50 50,50"}},
        {"clockwise arc from its start", 101, 101, {PreviewArc(PPElementType::Arc, true)}, {"arc 100,50 50,0 50,50"}},
        {"polyline arc drawn as an arc", 101, 101, {PreviewArc(PPElementType::PolyArc, true)}, {"arc 100,50 50,0 50,50"}},
    };
    for (const auto& c : cases) {
        PostProcessor pp;
        FillPreviewSet(pp, {c.elements});
        // The end points alone span 50..100 by 0..50, which would give a scale of 2 and a shifted
        // origin. With the square set here one unit is one pixel in the 101 x 101 pane.
        if (c.elements.front().Type != PPElementType::Line) {
            // Extents of the arc's circle quadrant: 0..100 both ways.
            pp.Extents.Min = Point3D(0, 0, 0);
            pp.Extents.Size = Point3D(100, 100, 0);
        }
        RecordingPainter painter(c.w, c.h);
        PreviewView view;
        RenderContours(painter, pp, view);
        // Bright green is the colour of a selected valid segment, so this also checks that a fresh
        // view selects segment 0 at zoom 1.
        std::vector<std::string> expected = {"clear", "scale 1.000000", "pen 0,255,0"};
        expected.insert(expected.end(), c.drawn.begin(), c.drawn.end());
        EXPECT_EQ(expected, painter.calls) << c.name;
    }
}

TEST(ContourPreviewTest, ColoursFollowSelectionAndViewDeleted)
{
    PostProcessor pp;
    // Segment 0 stays valid, segment 1 is marked deleted below, and segment 2 is empty and must
    // not cause a pen call in either mode.
    FillPreviewSet(pp, {{ppfixture::LineElement(0, 0, 10, 0)}, {ppfixture::LineElement(0, 5, 10, 5)}, {}});
    pp.Layers[0].Segments[1].Valid = false;
    PreviewView view;
    view.SelectedSegment = 1;
    const auto pens = [&](const PreviewView& v) {
        RecordingPainter painter(11, 11);
        // RenderContours writes to the view it gets, for instance Drawn, so a copy keeps the
        // caller's view as the test set it.
        PreviewView copy = v;
        RenderContours(painter, pp, copy);
        std::vector<std::string> out;
        for (const std::string& c : painter.calls)
            if (c.rfind("pen", 0) == 0) out.push_back(c);
        return out;
    };
    // One pen each time: ShowDeleted swaps the valid segments for the deleted ones instead of
    // adding them. Green stands for valid, red for deleted, and 255 instead of 128 for the
    // selected segment.
    EXPECT_EQ(std::vector<std::string>{"pen 0,128,0"}, pens(view));
    view.ShowDeleted = true;
    EXPECT_EQ(std::vector<std::string>{"pen 255,0,0"}, pens(view));
    view.SelectedSegment = 0;
    EXPECT_EQ(std::vector<std::string>{"pen 128,0,0"}, pens(view));
    view.ShowDeleted = false;
    EXPECT_EQ(std::vector<std::string>{"pen 0,255,0"}, pens(view));

    // A set without layers clears nothing but counts as drawn.
    PostProcessor empty;
    RecordingPainter painter(11, 11);
    PreviewView fresh;
    RenderContours(painter, empty, fresh);
    EXPECT_TRUE(painter.calls.empty());
    EXPECT_TRUE(fresh.Drawn);
}

TEST(ContourPreviewTest, DrawsOnlyTheContoursThatReachTheDrawnPart)
{
    // In 201 x 101 at two pixels per unit: a line at the left, one at the right, a circle
    // whose centre lies left of the clip and whose rim reaches into it, an arc likewise
    // from above, and a circle that ends short of it.
    PostProcessor pp;
    PPElement circle;
    circle.Type = PPElementType::Circle;
    circle.Center = PPVertex(60, 25, 0);
    circle.Radius = 12;
    PPElement farCircle = circle;
    farCircle.Center = PPVertex(30, 25, 0);
    PPElement arc = PreviewArc(PPElementType::Arc, false); // about (50, 50), radius 50
    arc.Center = PPVertex(65, -40, 0);
    arc.Start = PPVertex(115, -40, 0);
    arc.End = PPVertex(65, 10, 0);
    FillPreviewSet(pp, {{ppfixture::LineElement(0, 0, 10, 50)},
                        {ppfixture::LineElement(90, 0, 100, 50)},
                        {circle},
                        {farCircle},
                        {arc}});
    // The arc reaches up to y -40 and out to x 115; fixing the extents keeps the scale at 2 and
    // the origin at pixel 0,0.
    pp.Extents.Min = Point3D(0, 0, 0);
    pp.Extents.Size = Point3D(100, 50, 0);
    const auto drawn = [&](std::vector<int> visible, double zoom, double offsetX) {
        RecordingPainter painter(201, 101);
        painter.visible = std::move(visible);
        PreviewView view;
        view.SelectedSegment = -1;
        view.Zoom = zoom;
        view.OffsetX = offsetX;
        RenderContours(painter, pp, view);
        std::vector<std::string> out;
        for (const std::string& c : painter.calls)
            if (c.rfind("lines", 0) == 0 || c.rfind("circle", 0) == 0 || c.rfind("arc", 0) == 0) out.push_back(c);
        return out;
    };
    const std::vector<std::string> all = {"lines 0,0 20,100", "lines 180,0 200,100", "circle 120,50 24",
                                          "circle 60,50 24", "arc 130,20 230,-80 130,-80"};
    EXPECT_EQ(all, drawn({}, 1.0, 0.0)) << "no clip";
    EXPECT_EQ(all, drawn({0, 0, 201, 101}, 1.0, 0.0)) << "the whole pane";
    // The near circle spans 120 - 24 = 96 to 144 and so passes the clip's left edge at 140, while
    // the far one ends at 60 + 24 = 84. The expected numbers are the same at zoom 2 below, since
    // zoom goes to the painter through SetUserScale and not into the coordinates.
    EXPECT_EQ((std::vector<std::string>{"lines 180,0 200,100", "circle 120,50 24", "arc 130,20 230,-80 130,-80"}),
              drawn({140, 0, 61, 101}, 1.0, 0.0))
        << "the right column";
    // The clip is in pane pixels: at zoom 2 the column 280..401 is 140..200 of the drawing.
    EXPECT_EQ((std::vector<std::string>{"lines 180,0 200,100", "circle 120,50 24", "arc 130,20 230,-80 130,-80"}),
              drawn({280, 0, 122, 202}, 2.0, 0.0))
        << "the right column at zoom 2";
    // Panned 100 pixels to the left: the near circle and the arc reach the left column, the
    // right line (now 80..100) does not. An arc counts with its whole circle.
    EXPECT_EQ((std::vector<std::string>{"circle 20,50 24", "arc 30,20 130,-80 30,-80"}),
              drawn({0, 0, 30, 101}, 1.0, -100.0))
        << "panned";
    EXPECT_TRUE(drawn({0, 200, 201, 10}, 1.0, 0.0).empty()) << "below the drawing";
}

TEST(ContourPreviewTest, DragsPanAndZoom)
{
    PreviewView view;
    PreviewDrag drag;
    // False starts a zoom drag, true a pan. Ten pixels down from zoom 1 give 1.1, ten pixels up
    // give 0.9.
    drag.Down(false, 5, 20);
    EXPECT_TRUE(drag.Move(view, 5, 30));
    EXPECT_DOUBLE_EQ(1.1, view.Zoom);
    EXPECT_FALSE(drag.Move(view, 9, 30)) << "no vertical travel, no change";
    // The step applies to the zoom now in the view and is measured from the last Move, 30 to 20,
    // not from the Down position.
    view.Zoom = 1.0;
    EXPECT_TRUE(drag.Move(view, 5, 20));
    EXPECT_DOUBLE_EQ(0.9, view.Zoom);
    // One step of 100 pixels or more would make the zoom 0 or negative.
    drag.Move(view, 5, -500);
    EXPECT_DOUBLE_EQ(PreviewView::MinZoom, view.Zoom);
    // Thirty-nine steps of 100 pixels down take the zoom from its minimum to the upper limit,
    // where it has to stay.
    for (int i = 1; i < 40; ++i) drag.Move(view, 5, -500 + 100 * i);
    EXPECT_DOUBLE_EQ(PreviewView::MaxZoom, view.Zoom);
    EXPECT_FALSE(drag.Up(view));

    view.Reset();
    drag.Down(true, 100, 100);
    EXPECT_TRUE(drag.Move(view, 115, 95));
    EXPECT_EQ(15.0, view.OffsetX);
    EXPECT_EQ(-5.0, view.OffsetY);
    EXPECT_FALSE(drag.Up(view));

    // With this flag Move still shifts the view but returns false, and Up returns true to ask for
    // the one redraw.
    view.RedrawOnRelease = true;
    drag.Down(true, 0, 0);
    EXPECT_FALSE(drag.Move(view, 15, -5));
    // A new drag adds to the offset left by the one before: 15 + 15.
    EXPECT_EQ(30.0, view.OffsetX);
    EXPECT_TRUE(drag.Up(view));
    EXPECT_FALSE(drag.Move(view, 50, 50)) << "released: no drag";
}

} // namespace
