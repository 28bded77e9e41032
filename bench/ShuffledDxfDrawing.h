#pragma once

// The large DXF drawing of the import benchmarks: `contours` contours of ten pieces, each
// a walk moving on in +X, one piece in five a quarter circle (counter-clockwise, as DXF
// keeps arcs), the pieces of all contours shuffled and half of the lines drawn the other
// way, all on layer "0". Coordinates in micrometre steps, so that ends meet exactly.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

inline constexpr int PiecesPerContour = 10;

// Writes a DXF file of `contours` contours: each a walk of ten pieces, one in five an arc
// (counter-clockwise as DXF keeps them), the pieces shuffled and half of the lines reversed.
inline void WriteDrawing(const std::filesystem::path& file, int contours, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::string> entities;
    char buf[512];
    for (int c = 0; c < contours; ++c) {
        double x = std::round(unit(rng) * 2.0e9) / 1.0e6; // 0..2000 mm, micrometre steps
        double y = std::round(unit(rng) * 2.0e9) / 1.0e6;
        for (int p = 0; p < PiecesPerContour; ++p) {
            // Every piece moves on in +X, so that a contour never comes back to a point.
            if (rng() % 5 == 0) {
                // A quarter circle starting here, either way round, that ends further in +X.
                const double r = 2.0 + std::floor(unit(rng) * 3.0);
                int quadrant = 0;
                bool reversed = false;
                do {
                    quadrant = static_cast<int>(rng() % 4);
                    reversed = rng() % 2;
                } while (reversed ? quadrant > 1 : quadrant < 2);
                const double a1 = 90.0 * quadrant;
                const double a2 = a1 + 90.0;
                double cx;
                double cy;
                double ex;
                double ey;
                // Ends on the axes of the centre: exact in decimal.
                const double sx[4] = {r, 0, -r, 0};
                const double sy[4] = {0, r, 0, -r};
                const int s = reversed ? (quadrant + 1) % 4 : quadrant;
                const int e = reversed ? quadrant : (quadrant + 1) % 4;
                cx = x - sx[s];
                cy = y - sy[s];
                ex = cx + sx[e];
                ey = cy + sy[e];
                std::snprintf(buf, sizeof buf, "0\nARC\n8\n0\n10\n%.6f\n20\n%.6f\n30\n0.0\n40\n%.6f\n50\n%.6f\n51\n%.6f\n",
                              cx, cy, r, a1, a2);
                x = ex;
                y = ey;
            } else {
                const double ex = x + std::round((0.5 + unit(rng) * 4.5) * 1.0e6) / 1.0e6;
                const double ey = y + std::round((unit(rng) - 0.5) * 1.0e7) / 1.0e6;
                if (rng() % 2)
                    std::snprintf(buf, sizeof buf,
                                  "0\nLINE\n8\n0\n10\n%.6f\n20\n%.6f\n30\n0.0\n11\n%.6f\n21\n%.6f\n31\n0.0\n", ex, ey, x, y);
                else
                    std::snprintf(buf, sizeof buf,
                                  "0\nLINE\n8\n0\n10\n%.6f\n20\n%.6f\n30\n0.0\n11\n%.6f\n21\n%.6f\n31\n0.0\n", x, y, ex, ey);
                x = ex;
                y = ey;
            }
            entities.emplace_back(buf);
        }
    }
    std::shuffle(entities.begin(), entities.end(), rng);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "0\nSECTION\n2\nENTITIES\n";
    for (const std::string& e : entities) out << e;
    out << "0\nENDSEC\n0\nEOF\n";
}

