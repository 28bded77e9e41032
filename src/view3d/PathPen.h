#pragma once

// What the tool-path builder draws with: the few OpenGL operations that turn a program's
// pieces into a path list (drawn later as a display list would be), behind a small
// interface so that the builder runs and is tested without a display. The 3D view's
// implementation keeps each list in an OpenGL buffer object; the tests record the calls.
//
// Called by the builder while a preview is built: the lists are made, opened, closed and
// deleted on the GUI thread with the view's GL context current; the pieces may be drawn
// by the thread that builds (the view's implementation gathers them without OpenGL).

#include "view3d/SceneGeometry.h"

#include <array>
#include <cstddef>

using GlColour = std::array<float, 3>;

class PathPen {
public:
    // The stipple pattern of dotted pieces.
    static constexpr unsigned short StipplePattern = 0xAAAA;

    virtual ~PathPen() = default;

    // A new list name; 0 when none can be made.
    virtual unsigned NewList() = 0;
    virtual void DeleteList(unsigned id) = 0;
    // Opens the list for compiling: normals normalised, polygons drawn as lines.
    virtual void OpenList(unsigned id) = 0;
    // Polygons filled again; closes the open list.
    virtual void CloseList() = 0;

    // Saves the lighting and current-colour attributes, switches lighting off and takes
    // the colour; with a stipple factor above 0, dotted lines of that factor and
    // StipplePattern.
    virtual void PushUnlit(const GlColour& colour, int stippleFactor) = 0;
    // Stipple off; restores the attributes of the matching PushUnlit.
    virtual void Pop() = 0;

    // One straight piece of its own, with a normal (null: the current one stays).
    virtual void Line(const GlPoint& from, const GlPoint& to, const GlPoint* normal) = 0;
    // A strip of connected pieces; each vertex with a normal or null.
    virtual void BeginStrip() = 0;
    virtual void StripVertex(const GlPoint& vertex, const GlPoint* normal) = 0;
    // `count` vertices of the strip at once, vertex i with normals[i] (normals null: none
    // brings a normal); the builder hands an arc's points over in one call.
    virtual void StripVertices(const GlPoint* vertices, const GlPoint* normals, size_t count)
    {
        for (size_t i = 0; i < count; ++i) StripVertex(vertices[i], normals ? &normals[i] : nullptr);
    }
    virtual void EndStrip() = 0;
};
