#pragma once

// The ends of a layer's contours filed in a grid of square cells 32 times the joining
// tolerance wide, so that every end within the tolerance of a point (on X and on Y) lies in
// the cell of the point or in a neighbour next to it. The post-processor's join searches
// ask it for the ends that may lie near a point and then decide with their own comparison
// in segment order, so the index only saves visits: it never changes which contour is
// picked.
//
// An entry is the segment, which of its ends, and the hash of the end's cell, eight bytes;
// the entries lie in one open-addressed table (linear probing from the cell's hash), so
// that a query reads one short run of neighbouring entries and even a large drawing's
// table mostly stays in the processor's cache. Ends too far out for the grid (or not
// numbers) are kept in a list that every query visits. One user at a time (the
// conversion's thread).

#include "import/PostProcessorTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The first and last point of one segment, side by side in one cache line.
struct alignas(64) SegmentEnds {
    PPVertex first;
    PPVertex last;
};

class SegmentEndIndex {
public:
    // Empty, with cells for that tolerance.
    void Reset(double tolerance);
    double Tolerance() const { return tolerance_; }

    // Files one end of the segment: its last end with `last` set, else its first.
    void Insert(int segment, bool last, const PPVertex& end);
    // Removes the entry of that end of the segment, filed at that point.
    void Remove(int segment, bool last, const PPVertex& end);
    // Makes room for that many ends at once.
    void Reserve(std::size_t ends);
    // Asks the processor for the part of the table a query at the point starts with, so
    // that the waits of several queries overlap.
    void Prefetch(const PPVertex& p) const
    {
        std::int32_t cx = 0;
        std::int32_t cy = 0;
        if (!slots_.empty() && Cell(p, cx, cy)) __builtin_prefetch(&slots_[Hash(cx, cy) & (slots_.size() - 1)]);
    }

    // Calls visit(segment, last) for every filed end that may lie within the tolerance of
    // the point on X and on Y (every one that does, and a few others); an end may come
    // twice.
    template <typename Visit>
    void ForEachNear(const PPVertex& p, Visit&& visit) const
    {
        for (const Entry& e : wide_) visit(static_cast<int>(e.tag >> 1), (e.tag & 1) != 0);
        if (slots_.empty()) return;
        std::int32_t cx[3];
        std::int32_t cy[3];
        const int nx = NearCells(p.X, cx);
        const int ny = NearCells(p.Y, cy);
        const std::size_t mask = slots_.size() - 1;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const std::uint32_t hash = Hash(cx[i], cy[j]);
                for (std::size_t s = hash & mask; slots_[s].tag >= 0; s = (s + 1) & mask)
                    if (slots_[s].hash == hash) visit(static_cast<int>(slots_[s].tag >> 1), (slots_[s].tag & 1) != 0);
            }
    }

private:
    // One filed end; a tag below 0 marks a free slot.
    struct Entry {
        std::int32_t tag;   // segment * 2, plus 1 for the last end
        std::uint32_t hash; // of the cell (its low bits give the home slot)
    };

    // The cell of a point; false when it lies outside the grid.
    bool Cell(const PPVertex& p, std::int32_t& cx, std::int32_t& cy) const;
    // The cells on one axis that can hold a coordinate within the tolerance of v (one to
    // three); 0 when v lies outside the grid (only the wide list can then match).
    int NearCells(double v, std::int32_t* cells) const;
    static std::uint32_t Hash(std::int32_t cx, std::int32_t cy);
    // The home slot of a filed entry, where the run of its cell's entries starts.
    std::size_t HomeOf(const Entry& e) const { return e.hash & (slots_.size() - 1); }
    // Makes the table at least that long (a power of two) and files the entries again.
    void Grow(std::size_t slots);
    // Empties the slot and closes the gap in its run.
    void EraseSlot(std::size_t i);

    double tolerance_ = 0.0;
    double perCell_ = 1.0; // cells per unit of length: a point's cell is its coordinates times this
    bool allWide_ = false;
    std::vector<Entry> slots_; // a power of two long, at most three quarters used
    std::size_t usedSlots_ = 0;
    std::vector<Entry> wide_;
};
