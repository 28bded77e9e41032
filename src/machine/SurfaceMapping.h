#pragma once

// The surface height map: Z corrections for a workpiece surface that is not flat.
//
// Heights measured on a rectangular grid are interpolated by a bicubic spline; a mapped
// transformation adds the interpolated height to every machine Z and subtracts it on the
// way back. The correction is relative to the average height of the grid's edge and fades
// to zero within one grid width (height) outside the measured rectangle.
//
// There is one map, TheSurfaceMapping, installed as the transformations' surface
// correction. It lives in "SpindleMapping.txt" beside the lead-screw maps.
//
// The interpreter changes the map on the thread that runs the program, while other threads
// may convert positions through it; a reader-writer lock keeps the correction consistent.

#include "machine/SurfaceCorrection.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace alglib {
class spline2dinterpolant;
}

class ParaFile;
class Transformation;

class SurfaceMapping : public SurfaceCorrection {
public:
    // Empty: no grid, not enabled.
    SurfaceMapping();
    ~SurfaceMapping() override;
    SurfaceMapping(const SurfaceMapping&) = delete;
    SurfaceMapping& operator=(const SurfaceMapping&) = delete;

    // Back to empty: no grid, not enabled, no spline.
    void Reset();
    // The most grid points a map may have: far beyond any measured surface, and the height
    // array, the spline and the display stay small enough to be made.
    static constexpr long long MaxPoints = 1000000;

    // Defines the grid of dimX x dimY points over [minX, maxX] x [minY, maxY], every height
    // 0; a grid that existed is dropped first, so the map is never enabled afterwards. False
    // (no grid) unless both ranges are finite and not empty, both sizes are at least 2 and
    // the grid has at most MaxPoints points.
    bool SetBoundaries(double minX, double minY, double maxX, double maxY, int dimX, int dimY);
    // Sets the height of grid point (ix, iy), 0-based; ignored outside the grid. The spline
    // is not rebuilt.
    void SetValue(int ix, int iy, double z);

    // On: subtracts the edge average from the heights and builds the spline; stays off
    // without a grid or when a height is not a finite number. Off: the correction stops.
    void Enable(bool on) override;
    bool IsEnabled() const override;
    // The Z correction at (x, y) in the frame of the grid; 0 while not enabled.
    double GetZCorrection(double x, double y) const override;

    // Reads the map from SpindleMappingFile (not enabled). True when the grid is valid and
    // the file says it was enabled: the caller may offer to switch it on again. Sizes whose
    // heights exceed MaxPoints or the lines the file holds are refused: the map stays empty,
    // GetReadRefusal tells why (and the log), and the file's keys stay as they are.
    bool ReadFromParaFile();
    // Sets the map's keys in SpindleMappingFile and writes that file; false when the file
    // could not be written. While the map read last was refused and no grid has been
    // defined since, the file's keys stay as they are, for the operator to inspect.
    [[nodiscard]] bool WriteToParaFile() const;

    // Shows the surface, as the current transformation of the active machine-state view
    // maps it, in the installed 3D view; sampled one grid step beyond the rectangle.
    void DisplaySurface() const;
    // The same through the given transformation.
    void DisplaySurface(const Transformation& current) const;
    // The display's sampling step over n grid points from low to high.
    static double DisplayStep(int n, double low, double high);

    bool IsGridValid() const;
    int GetDimX() const;
    int GetDimY() const;
    // The edge average subtracted by the last switching on.
    double GetAvgZ() const;
    // The stored height of grid point (ix, iy); 0 outside the grid.
    double GetValue(int ix, int iy) const;
    // Why the last read refused the file's map (naming the file); empty when it did not.
    std::string GetReadRefusal() const;

private:
    struct Grid {
        double minX = 0.0;
        double minY = 0.0;
        double maxX = 0.0;
        double maxY = 0.0;
        int dimX = 0;
        int dimY = 0;
    };

    void ResetLocked();
    // Index into `values` of grid point (ix, iy): the border ring takes row and column 0.
    size_t Cell(int ix, int iy) const;
    bool BuildSpline();

    mutable std::shared_mutex lock_;
    bool gridValid_ = false;
    bool enabled_ = false;
    Grid grid_;
    double avgZ_ = 0.0;
    // (dimX + 2) x (dimY + 2) heights, row by row, with a ring of zeros around the grid.
    std::vector<double> values_;
    std::unique_ptr<alglib::spline2dinterpolant> spline_;
    std::string readRefusal_;
};

// The program's one map; installed as the surface correction of every transformation.
extern SurfaceMapping TheSurfaceMapping;
