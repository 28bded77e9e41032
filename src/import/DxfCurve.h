#pragma once

// A curve of a DXF drawing, an ELLIPSE (or an elliptic arc) or a SPLINE, kept as the
// drawing gives it, and the polyline that stands for it within a tolerance. The DXF filter
// makes the polyline at the size the drawing is cut at, and again at another size when the
// drawing is joined anew there (DxfJournal), so the curve keeps to the same length at the
// cut whatever the size. Points are in the curve's own coordinates (those of its block);
// the placement of an insert maps them afterwards.
//
// Plain values; Points is const and touches nothing else, so any thread may call it.

#include <array>
#include <vector>

struct DxfCurve {
    enum class Kind { Ellipse, Spline };
    Kind kind = Kind::Ellipse;

    // Ellipse: the centre, the end of its major axis relative to the centre, the minor axis
    // over the major, the parameter from `from` to `to` (radians, counter-clockwise; a whole
    // ellipse runs `to` = `from` + 2 pi), and `side` -1 for one seen from below (its minor
    // axis mirrored: extrusion (0, 0, -1)).
    double cx = 0.0, cy = 0.0, cz = 0.0;
    double mx = 0.0, my = 0.0;
    double ratio = 1.0;
    double from = 0.0, to = 0.0;
    double side = 1.0;
    bool whole = false;

    // Spline: its degree, knots and control points (x, y, z, weight), and whether the
    // drawing closes it.
    unsigned degree = 0;
    std::vector<double> knots;
    std::vector<std::array<double, 4>> control;
    bool closedSpline = false;

    // The polyline's points, no point of the curve farther than `tolerance` from it; in
    // `closed` whether it is a closed polyline (a whole ellipse, a closed spline that ends
    // where it starts). A closed polyline's last point is its first again.
    std::vector<std::array<double, 3>> Points(double tolerance, bool& closed) const;
};
