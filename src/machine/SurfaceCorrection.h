#pragma once

// The surface height map as the transformation chain sees it: a Z correction over the X/Y
// plane that a mapped node adds to every position it converts. The map itself (its grid,
// spline and file keys) installs itself here when it exists; until then no node can be
// mapped and positions are converted without a correction.
class SurfaceCorrection {
public:
    virtual ~SurfaceCorrection() = default;

    // Switches the correction on (when the map can be used) or off.
    virtual void Enable(bool on) = 0;
    virtual bool IsEnabled() const = 0;
    // The Z correction at x, y, given after the rotation and scaling of a chain and before
    // its work offset; 0 while not enabled. Called from any thread that converts positions.
    virtual double GetZCorrection(double x, double y) const = 0;
};

// The one map of the program, or null. Installed once at start-up, before other threads
// run; the installer keeps it alive until the views are shut down.
void SetSurfaceCorrection(SurfaceCorrection* map);
SurfaceCorrection* GetSurfaceCorrection();
