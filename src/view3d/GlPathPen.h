#pragma once

// The 3D view's PathPen: compiles the preview's pieces into OpenGL display lists. Dotted
// pieces use line stipple; unlit pieces save the lighting and current-colour attributes
// and restore them, so a list that is called leaves the state as it found it (the
// builder pops every save before a list ends).
//
// GUI thread, with the view's GL context current.

#include "view3d/PathPen.h"

class GlPathPen : public PathPen {
public:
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
};
