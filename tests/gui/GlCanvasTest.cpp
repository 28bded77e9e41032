// The GUI stack end to end: a real top-level window with an OpenGL canvas on the X server,
// drawn with OpenGL and read back pixel by pixel.
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include <array>
#include <vector>

namespace {

// Puts a canvas on screen, makes a context current on it, paints red over a blue background and
// checks one pixel in each half before the buffers are swapped. PixelAt finds a pixel in the
// tightly packed RGBA rows that glReadPixels fills, bottom row first. It checks no bounds, so x
// and y must lie inside the area read: width 200, x 50, y 50 gives byte 40200.
std::array<unsigned char, 4> PixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

} // namespace

TEST(GlCanvas, RendersInRealWindowAndReadsPixelsBack)
{
    wxGLAttributes attrs;
    attrs.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    ASSERT_TRUE(wxGLCanvas::IsDisplaySupported(attrs)) << "no OpenGL visual on this display";

    auto* frame = new wxFrame(nullptr, wxID_ANY, "GL smoke test", wxDefaultPosition, wxSize(320, 240));
    auto* canvas = new wxGLCanvas(frame, attrs, wxID_ANY, wxDefaultPosition, wxSize(200, 100));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(canvas, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return canvas->IsShownOnScreen(); }));

    wxGLContext context(canvas);
    ASSERT_TRUE(context.IsOK());
    ASSERT_TRUE(PumpUntil([&] { return canvas->SetCurrent(context); }));

    // The sizer stretches the canvas to fill the frame, so the real size is asked for here rather
    // than taken from the constructor.
    const wxSize size = canvas->GetClientSize();
    ASSERT_GT(size.x, 10);
    ASSERT_GT(size.y, 10);
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A red quad over the left half of the canvas.
    glMatrixMode(GL_PROJECTION);
    // With both matrices at identity, vertices are clip coordinates: x from -1 to 0 is the left
    // half at any canvas size.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(0.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glFinish();

    std::vector<unsigned char> rgba(static_cast<size_t>(size.x) * size.y * 4);
    // Read before SwapBuffers, after which the back buffer's contents are undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A quarter and three quarters across keep both samples clear of the colour edge.
    const auto left = PixelAt(rgba, size.x, size.x / 4, size.y / 2);
    const auto right = PixelAt(rgba, size.x, size.x * 3 / 4, size.y / 2);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[1], 0);
    EXPECT_EQ(right[2], 255);
    canvas->SwapBuffers();

    // Destroy only schedules the deletion; pumping lets it happen before the next test.
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}
