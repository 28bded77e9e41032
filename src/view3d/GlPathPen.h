#pragma once

// The 3D view's PathPen: keeps each path list as a vertex buffer object and replays it on
// demand like a display list. Dotted pieces use line stipple; unlit pieces save the
// lighting and current-colour attributes and restore them, so a list that is called
// leaves the state as it found it (the builder pops every save before a list ends).
//
// While a list is open its pieces are gathered into one array (position and normal of
// each vertex, interleaved; each piece a line strip of its own: two vertices for a line,
// the arc's points for an arc), every piece of a solid run gets two indices per segment
// as it ends, and the list's steps are written down: runs of pieces, drawn with one call,
// between the saves and restores of attributes. CallList draws each solid run as lines
// with indexed draws (one per window, see below), and each dotted run as strips with one
// multi-draw (so that the dots run on along a piece), the steps in their order. Compiling a display list of the
// same vertices costs the software renderer several times as much as the build itself,
// and one draw of a run's segments costs it less than a draw per piece.
//
// What the path costs: a solid piece that starts where the last vertex is, with its
// normal (an arc after the move that leads to it), starts at that vertex instead of a
// copy, which draws the same. Indices are of two bytes, counted from the first vertex of
// a window of at most 65,536 vertices (a new window starts wherever a segment reaches
// beyond it); a run is drawn window by window, the arrays pointed at the window's first
// vertex. Only the pieces of dotted runs keep their first vertex and count.
//
// Closing a list hands both arrays to OpenGL as buffer objects. Where the driver takes
// memory of the program's own as a buffer object's store (GL_AMD_pinned_memory, which
// Mesa's software renderer offers), the gathering arrays become the list's stores as they
// are: closing copies nothing, and the pages the build wrote are the only copy of the
// path (a store of the driver's own is cleared and then written once more, which a first
// build paid for with fresh memory on the GUI thread). Elsewhere the list's buffer object
// takes a copy of both arrays (in slices, with the close hook's turns between them) and
// the gathering arrays give their memory back. (Drawn from the gathering arrays as client
// arrays, every frame would copy them to the renderer, which keeps a copy as large.)
//
// The gathering arrays grow without copying. The stores of deleted lists wait as spares
// for the next build's lists (up to SpareBuffers of them), which write into memory that is
// already there, and the spares a build leaves over go (FreeSpareBuffers): the path costs
// what the last build drew.
//
// The gathering works without OpenGL, on any one thread at a time (the preview builder's);
// the rest runs on the GUI thread with the view's GL context current.

#include "view3d/PathPen.h"
#include "view3d/PodArray.h"

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <vector>

class GlPathPen : public PathPen {
public:
    GlPathPen() = default;
    GlPathPen(const GlPathPen&) = delete;
    GlPathPen& operator=(const GlPathPen&) = delete;

    // A buffer object name (a spare one when there is one); 0 when none can be made.
    unsigned NewList() override;
    // Forgets the steps of the list; its store (the buffer object, or the arrays it used)
    // is kept as a spare for the next list (up to SpareBuffers of them).
    void DeleteList(unsigned id) override;
    void OpenList(unsigned id) override;
    // Hands the gathered vertices and indices to the list's buffer objects: as their
    // stores where the driver takes them, else as a copy, after which the gathering arrays
    // give their memory back.
    void CloseList() override;
    // Whether closing may hand the gathering arrays over as stores (where the driver
    // offers it; on by default). Off, every list is copied.
    void AllowPinnedStores(bool allow) { allowPinned_ = allow; }
    // The last list closed kept the gathering arrays as its stores.
    bool LastListPinned() const { return lastPinned_; }
    // Runs between the steps of copying a list into its buffer object (each slice), so
    // that a GUI thread keeps processing its events while a large list closes; none by
    // default. The view's GL context must be current again when it returns.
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
    // Where a list drawn in parts stands: its next step, how much of that step is drawn
    // (indices of a solid run, pieces of a dotted one), and the saves of attributes made
    // and not yet restored (they stay on OpenGL's attribute stack between the parts).
    struct DrawCursor {
        size_t step = 0;
        size_t done = 0;
        int saves = 0;
    };
    // Draws a part of a closed list from `cursor` on, about `budget` vertices (at least one
    // piece or segment), and moves the cursor behind it; true when the list is drawn to
    // its end (an unknown or open list at once). The parts one after the other draw what
    // CallList draws; between them nothing else may draw with the context, or the saves
    // still open (cursor.saves) are restored first (glPopAttrib) and the list left.
    bool DrawListPart(unsigned id, DrawCursor& cursor, size_t budget) const;
    // The list is known and closed.
    bool IsList(unsigned id) const;
    // The vertices of a closed list (0 for an unknown one).
    size_t VertexCount(unsigned id) const;
    // Frees the spare stores (when a build has ended, and before the GL context goes).
    void FreeSpareBuffers();

    // Spare stores kept at most.
    static constexpr size_t SpareBuffers = 8;

    // A normal as OpenGL takes it in signed bytes (-127..127 are -1..1): its direction, the
    // largest part at full scale; the view normalises normals, so the length is the
    // driver's. The fourth byte pads a vertex to 16 bytes, two thirds of one with a normal in floats.
    struct PackedNormal {
        std::int8_t x = 0;
        std::int8_t y = 0;
        std::int8_t z = 127;
        std::int8_t pad = 0;
    };
    // The normal packed; a zero or not finite one is all zeros.
    static PackedNormal Pack(const GlPoint& normal);

private:
    // A step of a list: a run of pieces, or a save or restore of attributes.
    struct Step {
        enum Kind { Draw, Push, Restore } kind = Draw;
        GlColour colour{};
        int stipple = 0;
        size_t firstPiece = 0; // Draw: the run's pieces in firsts/counts (a dotted run's)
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
    // Position and normal of a vertex, interleaved as OpenGL reads them.
    struct Vertex {
        GlPoint position;
        PackedNormal normal;
    };
    static_assert(sizeof(Vertex) == sizeof(GlPoint) + 4, "vertices are packed for the buffer object");
    // Where a window of vertices starts: its first vertex and its first index.
    struct Window {
        size_t firstVertex = 0;
        size_t firstIndex = 0;
    };
    struct List {
        unsigned id = 0;
        size_t bytes = 0; // of the buffer object's store (a copied list's)
        bool closed = false;
        size_t vertices = 0;
        // Pinned: the buffer object `id` uses `vertexStore` as its store and `indexId`
        // (0 when there are no indices) `indexStore`; else the indices follow the
        // vertices in `id`.
        bool pinned = false;
        unsigned indexId = 0;
        PodArray<Vertex> vertexStore;
        PodArray<GLushort> indexStore;
        std::vector<Window> windows;
        std::vector<GLint> firsts;
        std::vector<GLsizei> counts;
        std::vector<Step> steps;
    };
    // The arrays of a pinned list that was deleted, for the next list to gather into.
    struct SpareArrays {
        PodArray<Vertex> vertices;
        PodArray<GLushort> indices;
    };

    // Ends the run of pieces gathered since the last step.
    void EndRun();
    // A vertex of the piece being gathered; the first of a solid piece is the last one
    // gathered when it is the same.
    void Append(const GlPoint& vertex, const GlPoint* normal);
    void EndPiece();
    // The run being gathered is drawn solid (no save with a stipple is open).
    bool SolidRun() const { return stipples_.empty() || stipples_.back() == 0; }
    List* Find(unsigned id);
    const List* Find(unsigned id) const;
    // Runs the close hook (when there is one); false when the list being closed, `id`,
    // is no longer the open list afterwards.
    bool Turn(unsigned id);
    // Copies `bytes` from `from` into the bound buffer object `buffer` of the open list at
    // `offset`, a slice at a time with a turn between the slices; false when the list
    // went during a turn.
    bool CopyInSlices(size_t offset, size_t bytes, const void* from, GLuint buffer);
    // The driver takes memory of the program's own as a buffer object's store.
    bool CanPin();
    // Makes the gathering arrays the open list's stores; false (nothing changed) when the
    // driver refuses them.
    bool Pin(List& list);
    // Lets the renderer finish with the stores of pinned lists before their pages are
    // written again or freed.
    void ReleasePinned(List& list);

    std::vector<List> lists_;
    std::vector<Buffer> spares_;
    std::vector<SpareArrays> spareArrays_;
    enum class Pinning { Unknown, Offered, Refused };
    Pinning pinning_ = Pinning::Unknown;
    bool allowPinned_ = true;
    bool lastPinned_ = false;
    // The open list (an index into lists_), -1 when none is.
    int open_ = -1;
    // The open list's vertices and the indices of its solid runs.
    PodArray<Vertex> data_;
    PodArray<GLushort> indices_;
    // The stipple factors of the saves open in the open list, the innermost last.
    std::vector<int> stipples_;
    // The first piece and the first index of the run being gathered, and its pieces.
    size_t runStart_ = 0;
    size_t runPieces_ = 0;
    size_t runIndexStart_ = 0;
    // The first vertex of the piece being gathered.
    size_t pieceStart_ = 0;
    // The normal the next vertex takes when it brings none (OpenGL's current normal), and
    // the ones the saves took with them (a restore brings the current normal back).
    PackedNormal normal_;
    std::vector<PackedNormal> savedNormals_;
    std::function<void()> closeHook_;
};
