#pragma once

// The large drawing of the import benchmarks: contour `index` of a grid of 100 columns,
// 20 mm apart, each a regular decagon of radius 5 made of ten lines.

#include "import/PostProcessorTypes.h"

#include <cmath>

inline PPSegment DecagonContour(int index)
{
    constexpr int Pieces = 10;
    const double cx = (index % 100) * 20.0;
    const double cy = (index / 100) * 20.0;
    PPSegment seg(0, true);
    for (int p = 0; p < Pieces; ++p) {
        const double a0 = 2 * M_PI * p / Pieces;
        const double a1 = 2 * M_PI * (p + 1) / Pieces;
        PPElement e;
        e.Type = PPElementType::Line;
        e.Start = PPVertex(cx + 5 * std::cos(a0), cy + 5 * std::sin(a0), 0);
        e.End = PPVertex(cx + 5 * std::cos(a1), cy + 5 * std::sin(a1), 0);
        seg.Elements.push_back(e);
    }
    return seg;
}
