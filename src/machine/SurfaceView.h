#pragma once

// What the surface height map needs of the 3D view: showing a sampled surface and removing
// it. The main 3D view implements it and installs itself when it is created; while none is
// installed the map has nowhere to show its surface and does nothing.

#include "core/Coordinates.h"

#include <vector>

class SurfaceView {
public:
    virtual ~SurfaceView() = default;

    // Replaces the shown surface by `points`, row by row, each row holding cellsX + 1
    // points. False (nothing shown) unless both cell counts are at least 2 and enough
    // points are given.
    virtual bool SetSurface(int cellsX, int cellsY, const std::vector<Point3D>& points) = 0;
    // Removes the shown surface.
    virtual void ClearSurface() = 0;
};

// The main 3D view, or null. Installed and removed on the GUI thread, which is also the
// only thread that shows the surface.
void SetSurfaceView(SurfaceView* view);
SurfaceView* GetSurfaceView();
