#pragma once

// The 3D view's PathPen: keeps each path list as a vertex buffer object and replays it on
// demand like a display list. Dotted pieces use line stipple; unlit pieces save the
// lighting and current-colour attributes and restore them, so a list that is called
// leaves the state as it found it (the builder pops every save before a list ends).
//
// While a list is open its pieces are gathered into one array (position and normal of
// each vertex, interleaved; each piece a line strip of its own: two vertices for a line,
// the arc's points for an arc) and the list's steps are written down: runs of pieces,
// drawn with one multi-draw, between the saves and restores of attributes. Closing the
// list hands the array to OpenGL once as a buffer object, followed by two indices per
// segment of every solid run; CallList then draws each solid run as lines with one
// indexed draw, and each dotted run as strips with one multi-draw (so that the dots run
// on along a piece), the steps in their order. Compiling a display list of the same
// vertices costs the software renderer several times as much as the build itself; a
// buffer object takes one copy, and one draw of a run's segments costs the renderer less
// than a draw per piece. The gathering arrays are reused from list to list, so the build
// allocates nothing per piece.
//
// GUI thread, with the view's GL context current for everything but the gathering.

#include "view3d/PathPen.h"

#include <GL/gl.h>

#include <functional>
#include <vector>

class GlPathPen : public PathPen {
public:
    GlPathPen() = default;
    GlPathPen(const GlPathPen&) = delete;
    GlPathPen& operator=(const GlPathPen&) = delete;

    // A buffer object name (a spare one when there is one); 0 when none can be made.
    unsigned NewList() override;
    // Forgets the steps of the list; its buffer object is kept as a spare for the next
    // list (up to SpareBuffers of them), so that a rebuild writes into memory that is
    // already there instead of having fresh memory cleared and mapped in.
    void DeleteList(unsigned id) override;
    void OpenList(unsigned id) override;
    // Hands the gathered vertices to the list's buffer object.
    void CloseList() override;
    // Runs between the steps of closing a list (the indices made, each slice of the
    // copy into the buffer object), so that a GUI thread keeps processing its events
    // while a large list closes; none by default. The view's GL context must be current
    // again when it returns.
    void SetCloseHook(std::function<void()> hook) { closeHook_ = std::move(hook); }
    // Bytes copied into a buffer object between two calls of the close hook.
    static constexpr size_t CloseSliceBytes = size_t(8) << 20;
    void PushUnlit(const GlColour& colour, int stippleFactor) override;
    void Pop() override;
    void Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal) override;
    void BeginStrip() override;
    void StripVertex(const GlPoint& vertex, const GlPoint* normal) override;
    void StripVertices(const GlPoint* vertices, const GlPoint* normals, size_t count) override;
    void EndStrip() override;

    // Draws a closed list as its display list would: normals normalised, the pieces as
    // line strips in the order they came, with their saves and restores; polygons filled
    // afterwards. An unknown or open list draws nothing.
    void CallList(unsigned id) const;
    // The list is known and closed.
    bool IsList(unsigned id) const;
    // The vertices of a closed list (0 for an unknown one).
    size_t VertexCount(unsigned id) const;
    // Frees the spare buffer objects (before the GL context goes).
    void FreeSpareBuffers();

    // Spare buffer objects kept at most.
    static constexpr size_t SpareBuffers = 8;

private:
    // A step of a list: a run of pieces, or a save or restore of attributes.
    struct Step {
        enum Kind { Draw, Push, Restore } kind = Draw;
        GlColour colour{};
        int stipple = 0;
        size_t firstPiece = 0; // Draw: the run's pieces in firsts/counts
        size_t pieces = 0;
        bool indexed = false;  // Draw: drawn as lines from the indices
        size_t firstIndex = 0; // the run's indices
        size_t indices = 0;
    };
    // A buffer object and the bytes of its store.
    struct Buffer {
        unsigned id = 0;
        size_t bytes = 0;
    };
    struct List {
        unsigned id = 0;
        size_t bytes = 0; // of the buffer object's store
        bool closed = false;
        size_t vertices = 0;
        std::vector<GLint> firsts;
        std::vector<GLsizei> counts;
        std::vector<Step> steps;
    };

    // Writes the indices of the list's solid runs into indices_.
    void MakeIndices(List& list);
    // Ends the run of pieces gathered since the last step.
    void EndRun();
    void Append(const GlPoint& vertex, const GlPoint* normal);
    void EndPiece();
    List* Find(unsigned id);
    const List* Find(unsigned id) const;

    std::vector<List> lists_;
    std::vector<Buffer> spares_;
    // The open list (an index into lists_), -1 when none is.
    int open_ = -1;
    // Position and normal of every vertex of the open list, interleaved.
    struct Vertex {
        GlPoint position;
        GlPoint normal;
    };
    static_assert(sizeof(Vertex) == 2 * sizeof(GlPoint), "vertices are packed for the buffer object");
    std::vector<Vertex> data_;
    std::vector<GLuint> indices_;
    std::vector<int> stipples_;
    // The first piece of the run being gathered.
    size_t runStart_ = 0;
    // The first vertex of the piece being gathered.
    size_t pieceStart_ = 0;
    // The normal the next vertex takes when it brings none (OpenGL's current normal), and
    // the ones the saves took with them (a restore brings the current normal back).
    GlPoint normal_{0.0f, 0.0f, 1.0f};
    std::vector<GlPoint> savedNormals_;
    std::function<void()> closeHook_;
    // Runs the close hook (when there is one); false when the list being closed, `id`,
    // is no longer the open list afterwards.
    bool Turn(unsigned id);
    // Copies `bytes` from `from` into the bound buffer object `buffer` of the open list at
    // `offset`, a slice at a time with a turn between the slices; false when the list
    // went during a turn.
    bool CopyInSlices(size_t offset, size_t bytes, const void* from, GLuint buffer);
};
