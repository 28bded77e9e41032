#pragma once

// The 3D view's PathPen: keeps each path list in arrays of its own and replays it on
// demand like a display list, drawing straight from those arrays. Dotted pieces use line
// stipple; unlit pieces save the lighting and current-colour attributes and restore them,
// so a list that is called leaves the state as it found it (the builder pops every save
// before a list ends).
//
// The pieces of a list are gathered into one array (position and normal of each vertex,
// interleaved; each piece a line strip of its own: two vertices for a line, the arc's
// points for an arc) and the list's steps are written down: runs of pieces, drawn with
// one call, between the saves and restores of attributes. Every piece of a solid run also
// gets two indices per segment as it ends; CallList draws each solid run as lines with one
// indexed draw (which costs the software renderer less than a draw per piece) and each
// dotted run as strips with one multi-draw (so that the dots run on along a piece), the
// steps in their order.
//
// The arrays are the list: nothing is copied when it closes, and OpenGL reads them when
// the list is called. (Compiling a display list of the same vertices cost the software
// renderer several times as much as the build itself; a buffer object took a copy of
// every vertex, which the first build of a process paid for with fresh memory, and kept
// a second one.) A deleted list's arrays wait as spares for the lists of the next build,
// which writes into memory that is already there; a closed list gives back the pages
// beyond what it holds, and the spares left over when a build ends go (FreeSpares), so
// the path costs what the last build drew.
//
// Everything but CallList works without OpenGL, on any one thread at a time (the preview
// builder's); CallList needs the view's GL context current.

#include "view3d/PathPen.h"
#include "view3d/PodArray.h"

#include <GL/gl.h>

#include <vector>

class GlPathPen : public PathPen {
public:
    GlPathPen() = default;
    GlPathPen(const GlPathPen&) = delete;
    GlPathPen& operator=(const GlPathPen&) = delete;

    // A new list name (never 0).
    unsigned NewList() override;
    // Forgets the list; its arrays become spares (up to SpareLists of them).
    void DeleteList(unsigned id) override;
    // Opens the list for gathering, into a spare's arrays when there is one.
    void OpenList(unsigned id) override;
    // Ends the list's last run and gives back the pages beyond its arrays' contents; the
    // list can be called from now on.
    void CloseList() override;
    // Gives the spares' memory back (when a build has ended).
    void FreeSpares() { spares_.clear(); }
    static constexpr size_t SpareLists = 4;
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
        GLuint firstVertex = 0; // the vertices the run's indices name
        GLuint lastVertex = 0;
    };
    // Position and normal of a vertex, interleaved as OpenGL reads them.
    struct Vertex {
        GlPoint position;
        GlPoint normal;
    };
    static_assert(sizeof(Vertex) == 2 * sizeof(GlPoint), "vertices are packed for OpenGL");
    struct Arrays {
        PodArray<Vertex> vertices;
        PodArray<GLuint> indices;
    };
    struct List {
        unsigned id = 0;
        bool closed = false;
        PodArray<Vertex> vertices;
        PodArray<GLuint> indices;
        std::vector<GLint> firsts;
        std::vector<GLsizei> counts;
        std::vector<Step> steps;
    };

    // Ends the run of pieces gathered since the last step.
    void EndRun();
    void Append(const GlPoint& vertex, const GlPoint* normal);
    void EndPiece();
    // The run being gathered is drawn solid (no save with a stipple is open).
    bool SolidRun() const { return stipples_.empty() || stipples_.back() == 0; }
    List* Find(unsigned id);
    const List* Find(unsigned id) const;
    List* Open() { return open_ >= 0 ? &lists_[static_cast<size_t>(open_)] : nullptr; }

    std::vector<List> lists_;
    std::vector<Arrays> spares_;
    unsigned lastId_ = 0;
    // The open list (an index into lists_), -1 when none is.
    int open_ = -1;
    // The stipple factors of the saves open in the open list, the innermost last.
    std::vector<int> stipples_;
    // The first piece and the first index of the run being gathered.
    size_t runStart_ = 0;
    size_t runIndexStart_ = 0;
    // The first vertex of the piece being gathered.
    size_t pieceStart_ = 0;
    // The normal the next vertex takes when it brings none (OpenGL's current normal), and
    // the ones the saves took with them (a restore brings the current normal back).
    GlPoint normal_{0.0f, 0.0f, 1.0f};
    std::vector<GlPoint> savedNormals_;
};
