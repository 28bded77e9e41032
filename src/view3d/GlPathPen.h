#pragma once

// The 3D view's PathPen: compiles the preview's pieces into OpenGL display lists. Dotted
// pieces use line stipple; unlit pieces save the lighting and current-colour attributes
// and restore them, so a list that is called leaves the state as it found it (the
// builder pops every save before a list ends).
//
// The pieces are gathered into arrays (a normal per vertex, each piece a line strip of
// its own: two vertices for a line, the arc's points for an arc) and handed over in
// batches with one multi-draw, which the list compiler takes far faster than a begin/end
// pair per piece, and which the list then draws as one. The arrays are reused from batch
// to batch, so the build allocates nothing per piece. A batch is handed over before any
// change of state, so the list draws as the pieces came.
//
// GUI thread, with the view's GL context current.

#include "view3d/PathPen.h"

#include <GL/gl.h>

#include <vector>

class GlPathPen : public PathPen {
public:
    // Vertices of a batch at most (then it is handed over).
    static constexpr size_t BatchVertices = 1 << 16;

    unsigned NewList() override;
    void DeleteList(unsigned id) override;
    void OpenList(unsigned id) override;
    void CloseList() override;
    void PushUnlit(const GlColour& colour, int stippleFactor) override;
    void Pop() override;
    void Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal) override;
    void BeginStrip() override;
    void StripVertex(const GlPoint& vertex, const GlPoint* normal) override;
    void EndStrip() override;

private:
    // Hands the gathered pieces to OpenGL.
    void Flush();
    void Append(const GlPoint& vertex, const GlPoint* normal);
    void EndPiece();

    std::vector<GlPoint> vertices_;
    std::vector<GlPoint> normals_;
    std::vector<GLint> firsts_;
    std::vector<GLsizei> counts_;
    // The first vertex of the piece being gathered.
    size_t pieceStart_ = 0;
    // The normal the next vertex takes when it brings none (OpenGL's current normal).
    GlPoint normal_{0.0f, 0.0f, 1.0f};
};
