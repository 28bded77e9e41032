#pragma once

// What the GUI tests read back from OpenGL: the primitives a drawing hands to the window
// (GL feedback), the frame's pixels kept as screenshots among the test artefacts, and
// simple measures of an image. The GL context of the view under test must be current.

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// One primitive of GL feedback (GL_3D): its token and window-space vertices.
struct Primitive {
    GLfloat token;
    std::vector<std::array<GLfloat, 3>> vertices;
};

// Runs `draw` in feedback mode and returns what reached the window.
template <typename Draw>
std::vector<Primitive> Feedback(Draw draw, size_t bufferFloats = 4 * 1024 * 1024)
{
    std::vector<GLfloat> buffer(bufferFloats);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "the feedback buffer overflowed";
    std::vector<Primitive> out;
    for (GLint i = 0; i < used;) {
        const GLfloat token = buffer[static_cast<size_t>(i++)];
        int count = 0;
        if (token == GL_POLYGON_TOKEN) {
            count = static_cast<int>(buffer[static_cast<size_t>(i++)]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            count = 2;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            count = 1;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        Primitive p{token, {}};
        for (int k = 0; k < count; ++k, i += 3)
            p.vertices.push_back({buffer[static_cast<size_t>(i)], buffer[static_cast<size_t>(i) + 1],
                                  buffer[static_cast<size_t>(i) + 2]});
        out.push_back(std::move(p));
    }
    return out;
}

inline size_t CountOf(const std::vector<Primitive>& primitives, bool lines)
{
    size_t n = 0;
    for (const Primitive& p : primitives)
        if ((p.token == GL_POLYGON_TOKEN) != lines) ++n;
    return n;
}

// What the last frame showed (the front buffer), kept as "<test>-<what>.png".
inline wxImage Screenshot(const std::string& what)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2];
    const int h = viewport[3];
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    wxImage image(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(rgb.data() + static_cast<size_t>(h - 1 - y) * w * 3, static_cast<size_t>(w) * 3,
                    image.GetData() + static_cast<size_t>(y) * w * 3);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::filesystem::path file = ArtefactFile(std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts", what);
    EXPECT_TRUE(image.SaveFile(file.string(), wxBITMAP_TYPE_PNG));
    return image;
}

// Pixels that are not background (black).
inline int LitPixels(const wxImage& image, int minimum = 30)
{
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        if (p[0] > minimum || p[1] > minimum || p[2] > minimum) ++n;
    return n;
}
