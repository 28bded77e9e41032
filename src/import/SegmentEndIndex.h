#pragma once

// The ends of a layer's contours filed in a grid of square cells twice the joining
// tolerance wide, so that every end within the tolerance of a point (on X and on Y) lies in
// the few cells around it. The post-processor's join searches ask it for candidates and
// then decide with their own comparison in segment order, so the index only saves visits:
// it never changes which contour is picked. Ends too far out for the grid (or not numbers)
// are kept in a list that every query visits. One user at a time (the conversion's thread).

#include "import/PostProcessorTypes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class SegmentEndIndex {
public:
    // Empty, with cells for that tolerance.
    void Reset(double tolerance);
    double Tolerance() const { return tolerance_; }
    bool Empty() const { return count_ == 0; }

    // Files one end of the segment (a segment's two ends are filed as two entries).
    void Insert(int segment, const PPVertex& end);
    // Removes one entry of the segment filed at that end (as it was inserted).
    void Remove(int segment, const PPVertex& end);

    // Calls visit(segment) for every entry filed near the point: every end within the
    // tolerance is among them, with some farther ones; a segment may come more than once.
    template <typename Visit>
    void ForEachNear(const PPVertex& p, Visit&& visit) const
    {
        for (int s : wide_) visit(s);
        std::int64_t cx[3];
        std::int64_t cy[3];
        const int nx = NearCells(p.X, cx);
        const int ny = NearCells(p.Y, cy);
        if (nx == 0 || ny == 0) return;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const auto it = cells_.find(Key(cx[i], cy[j]));
                if (it == cells_.end()) continue;
                for (int s : it->second) visit(s);
            }
    }

    // How many of the layer's segments have been filed (the owner's bookkeeping).
    int filedSegments = 0;

private:
    static std::uint64_t Key(std::int64_t cx, std::int64_t cy)
    {
        return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
    }
    // The cell of a coordinate; false when it lies outside the grid.
    bool Cell(double v, std::int64_t& cell) const;
    // The cells on one axis that can hold a coordinate within the tolerance of v (one to
    // three); 0 when v lies outside the grid (only the wide list can then match).
    int NearCells(double v, std::int64_t* cells) const;

    double tolerance_ = 0.0;
    double cellSize_ = 1.0;
    bool allWide_ = false;
    int count_ = 0;
    std::unordered_map<std::uint64_t, std::vector<int>> cells_;
    std::vector<int> wide_;
};
