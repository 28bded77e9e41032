// The segment editor's preview pane in a real window: a left drag that redraws at once
// moves the drawing with the mouse, the strips it uncovers drawn as well, and once the
// button is released the pane shows exactly the picture of that view drawn at rest. The
// pane is read from the screen through GDK once the server has done every request: a
// paint made at once (the pane's own Update) showed there, while the toolkit's screen
// context (ScreenImage.h) still gave the picture before it.

#include "importgui/DxfDrawPanel.h"

#include "GuiPump.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// A grid of lines 10 mm apart over 100 x 100 mm, a circle and an arc: something to see in
// every strip a pan uncovers.
void FillPaneDrawing(PostProcessor& pp)
{
    for (int x = 0; x <= 100; x += 10) pp.AddLine(PPLineData(x, 0, 0, x, 100, 0), "Grid");
    for (int y = 0; y <= 100; y += 10) pp.AddLine(PPLineData(0, y, 0, 100, y, 0), "Grid");
    PPCircleData circle;
    circle.CX = 35;
    circle.CY = 25;
    circle.Radius = 12;
    pp.AddCircle(circle, "Shapes");
    pp.AddArc(PPArcData(75, 25, 0, 17, 30, 200), "Shapes", false);
    pp.ComputeExtents();
}

// Pixels in which the two pictures differ, within `area`.
int DifferingPixels(const wxImage& a, const wxImage& b, const wxRect& area)
{
    int n = 0;
    for (int y = area.y; y < area.GetBottom() + 1; ++y)
        for (int x = area.x; x < area.GetRight() + 1; ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                ++n;
    return n;
}

// Pixels of `a` within `area` drawn plainly (far from the pane's white) with no drawn
// pixel of `b` at most one pixel away: what `b` misses of `a`, one pixel's shift allowed.
int MissedPixels(const wxImage& a, const wxImage& b, const wxRect& area)
{
    const auto drawn = [](const wxImage& image, int x, int y, int below) {
        return image.GetRed(x, y) < below || image.GetGreen(x, y) < below || image.GetBlue(x, y) < below;
    };
    int n = 0;
    for (int y = area.y; y < area.GetBottom() + 1; ++y)
        for (int x = area.x; x < area.GetRight() + 1; ++x) {
            if (!drawn(a, x, y, 128)) continue;
            bool near = false;
            for (int ny = std::max(0, y - 1); ny <= std::min(b.GetHeight() - 1, y + 1) && !near; ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(b.GetWidth() - 1, x + 1) && !near; ++nx)
                    near = drawn(b, nx, ny, 255);
            if (!near) ++n;
        }
    return n;
}

// Pixels that are not the pane's white, within `area`.
int DrawnPixels(const wxImage& image, const wxRect& area)
{
    int n = 0;
    for (int y = area.y; y < area.GetBottom() + 1; ++y)
        for (int x = area.x; x < area.GetRight() + 1; ++x)
            if (image.GetRed(x, y) != 255 || image.GetGreen(x, y) != 255 || image.GetBlue(x, y) != 255) ++n;
    return n;
}

class ContourPreviewPaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        FillPaneDrawing(pp_);
        editor_ = new dxfDrawPanel(nullptr, pp_);
        editor_->Show();
        pane_ = editor_->Preview();
        ASSERT_TRUE(PumpUntil([&] { return pane_->IsShownOnScreen() && editor_->View().Drawn; }));
        PumpPending();
    }

    void TearDown() override
    {
        editor_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    // The pane drawn at rest with the view given.
    wxImage AtRest(double offsetX, double offsetY, double zoom)
    {
        PreviewView& view = editor_->View();
        view.OffsetX = offsetX;
        view.OffsetY = offsetY;
        view.Zoom = zoom;
        pane_->PaintNow();
        return OnScreen();
    }

    // What the server shows in the pane's place once it has done every request.
    wxImage OnScreen() const
    {
        gdk_display_sync(gdk_display_get_default());
        const wxRect r = pane_->GetScreenRect();
        GdkPixbuf* p = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
        wxImage image(r.width, r.height);
        if (!p) {
            ADD_FAILURE() << "the screen could not be read";
            return image;
        }
        const int stride = gdk_pixbuf_get_rowstride(p);
        const int channels = gdk_pixbuf_get_n_channels(p);
        const guchar* pixels = gdk_pixbuf_get_pixels(p);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const guchar* px = pixels + y * stride + x * channels;
                image.SetRGB(x, y, px[0], px[1], px[2]);
            }
        g_object_unref(p);
        return image;
    }

    void Mouse(wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetLeftDown(type == wxEVT_MOTION);
        pane_->ProcessWindowEvent(event);
    }

    // A left drag from (100, 100) by (dx, dy) in `steps` motions; the button stays down.
    void DragBy(int dx, int dy, int steps)
    {
        Mouse(wxEVT_LEFT_DOWN, 100, 100);
        for (int s = 1; s <= steps; ++s) Mouse(wxEVT_MOTION, 100 + dx * s / steps, 100 + dy * s / steps);
        PumpPending();
    }

    PostProcessor pp_;
    dxfDrawPanel* editor_ = nullptr;
    BasicDrawPane* pane_ = nullptr;
    const std::filesystem::path pictures_ = std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts";
};

TEST_F(ContourPreviewPaneTest, DragFollowsTheMouseAndEndsOnThePictureAtRest)
{
    // Panned so that part of the drawing lies beyond the left and the bottom edge: the drag
    // brings it in.
    const wxImage start = AtRest(-40, 20, 1.0);
    const wxImage end = AtRest(-25, 15, 1.0);
    ASSERT_EQ(start.GetSize(), end.GetSize());
    const wxRect whole(start.GetSize());
    AtRest(-40, 20, 1.0);

    DragBy(15, -5, 5);
    EXPECT_EQ(-25.0, editor_->View().OffsetX);
    EXPECT_EQ(15.0, editor_->View().OffsetY);
    const wxImage moving = OnScreen();

    // While the button is down the pane shows the moved picture, the uncovered left column
    // and bottom row drawn as well. It is drawn by other means than the pane at rest: the
    // smoothing of edges may differ, and a line may stand one pixel off.
    const int moved = DifferingPixels(start, end, whole);
    ASSERT_GT(moved, 200);
    EXPECT_LT(DifferingPixels(moving, end, whole) * 5, moved);
    EXPECT_EQ(0, MissedPixels(end, moving, whole));
    EXPECT_EQ(0, MissedPixels(moving, end, whole));
    const wxRect column(0, 0, 15, whole.height);
    const wxRect row(0, whole.height - 5, whole.width, 5);
    for (const wxRect& strip : {column, row}) EXPECT_GT(DrawnPixels(end, strip), 20);

    Mouse(wxEVT_LEFT_UP, 115, 95);
    PumpPending();
    EXPECT_EQ(0, DifferingPixels(OnScreen(), end, whole)) << "the release draws the picture at rest";
    EXPECT_TRUE(SaveScreenshotIn(editor_, pictures_, "released"));

    // A drag at a zoom whose steps fall between pixels: the uncovered right column and top
    // row are drawn in the pane's pixels, so the clip holds at any zoom.
    const wxImage zoomedStart = AtRest(-25, 15, 1.5);
    const wxImage zoomedEnd = AtRest(-36, 22, 1.5);
    AtRest(-25, 15, 1.5);
    DragBy(-11, 7, 3);
    const wxImage zoomedMoving = OnScreen();
    EXPECT_GT(DifferingPixels(zoomedStart, zoomedEnd, whole), 200);
    EXPECT_EQ(0, MissedPixels(zoomedEnd, zoomedMoving, whole));
    EXPECT_EQ(0, MissedPixels(zoomedMoving, zoomedEnd, whole));
    Mouse(wxEVT_LEFT_UP, 89, 107);
    PumpPending();
    EXPECT_EQ(0, DifferingPixels(OnScreen(), zoomedEnd, whole));
}

TEST_F(ContourPreviewPaneTest, ChangeDuringADragIsNotLostByTheMovedPicture)
{
    const wxImage start = AtRest(0, 0, 1.0);
    DragBy(4, 0, 2);
    // The drawing changes while the button is down (the owner redraws): later steps do not
    // bring back the picture taken at the press.
    for (PPSegment& seg : pp_.Layers[0].Segments) seg.Valid = false;
    pane_->PaintNow();
    Mouse(wxEVT_MOTION, 106, 100);
    PumpPending();
    const wxImage moving = OnScreen();
    const wxRect whole(moving.GetSize());
    Mouse(wxEVT_LEFT_UP, 106, 100);
    PumpPending();
    const wxImage released = OnScreen();
    EXPECT_LT(DrawnPixels(moving, whole), DrawnPixels(start, whole)) << "the grid's lines are gone while dragging";
    EXPECT_EQ(0, DifferingPixels(released, AtRest(6, 0, 1.0), whole));
}

} // namespace
