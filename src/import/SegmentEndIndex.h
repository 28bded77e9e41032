#pragma once

// The ends of a layer's contours filed in a grid of square cells 32 times the joining
// tolerance wide, so that every end within the tolerance of a point (on X and on Y) lies in
// the cell of the point or in a neighbour next to it. The post-processor's join searches
// ask it for the segments with an end near a point and then decide with their own
// comparison in segment order, so the index only saves visits: it never changes which
// contour is picked. Ends too far out for the grid (or not numbers) are kept in a list that
// every query visits. The cells and entries are flat arrays (no allocation per end once the
// arrays have grown). One user at a time (the conversion's thread).

#include "import/PostProcessorTypes.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The first and last point of one segment, side by side.
struct SegmentEnds {
    PPVertex first;
    PPVertex last;
};

class SegmentEndIndex {
public:
    // Empty, with cells for that tolerance.
    void Reset(double tolerance);
    double Tolerance() const { return tolerance_; }

    // Files one end of the segment (a segment's two ends are filed as two entries).
    void Insert(int segment, const PPVertex& end);
    // Removes the segment's entry filed at exactly that end (and its cell when that was the
    // last).
    void Remove(int segment, const PPVertex& end);

    // Calls visit(segment) for every filed end that lies within the tolerance of the point
    // on X and on Y; a segment may come twice.
    template <typename Visit>
    void ForEachNear(const PPVertex& p, Visit&& visit) const
    {
        VisitChain(wideHead_, p, visit);
        if (slots_.empty()) return;
        std::int32_t cx[3];
        std::int32_t cy[3];
        const int nx = NearCells(p.X, cx);
        const int ny = NearCells(p.Y, cy);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                if (!MayHold(cx[i], cy[j])) continue;
                const int slot = FindSlot(cx[i], cy[j]);
                if (slot >= 0) VisitChain(slots_[static_cast<std::size_t>(slot)].head, p, visit);
            }
    }

private:
    struct Entry {
        double x;
        double y;
        int segment;
        int next; // next entry of the cell, or of the free list; -1 ends
    };
    struct Slot {
        std::uint64_t key; // the cell's two 32-bit numbers
        int head;          // first entry of the cell, -1 when none
        bool used;
    };

    template <typename Visit>
    void VisitChain(int e, const PPVertex& p, Visit& visit) const
    {
        for (; e >= 0; e = entries_[static_cast<std::size_t>(e)].next) {
            const Entry& entry = entries_[static_cast<std::size_t>(e)];
            if (std::fabs(entry.x - p.X) <= tolerance_ && std::fabs(entry.y - p.Y) <= tolerance_)
                visit(entry.segment);
        }
    }
    // The cell of a point; false when it lies outside the grid.
    bool Cell(const PPVertex& p, std::int32_t& cx, std::int32_t& cy) const;
    // The cells on one axis that can hold a coordinate within the tolerance of v (one to
    // three); 0 when v lies outside the grid (only the wide list can then match).
    int NearCells(double v, std::int32_t* cells) const;
    // The slot of the cell, or -1.
    int FindSlot(std::int32_t cx, std::int32_t cy) const;
    // The slot of the cell, made when missing.
    int MakeSlot(std::int32_t cx, std::int32_t cy);
    static std::uint64_t Key(std::int32_t cx, std::int32_t cy)
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy);
    }
    static std::size_t Hash(std::uint64_t key);
    // A bit table of the cells that held an end since the slots last grew, eight bits per
    // slot: most cells looked at hold nothing, and the bits (unlike the slots) stay in the
    // processor's cache.
    bool MayHold(std::int32_t cx, std::int32_t cy) const
    {
        const std::size_t bit = Hash(Key(cx, cy)) & (occupied_.size() * 64 - 1);
        return (occupied_[bit >> 6] >> (bit & 63)) & 1u;
    }
    void MarkOccupied(std::uint64_t key)
    {
        const std::size_t bit = Hash(key) & (occupied_.size() * 64 - 1);
        occupied_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    int NewEntry(int segment, const PPVertex& end, int next);
    // Empties the slot and closes the gap in its run.
    void EraseSlot(std::size_t i);
    // Unlinks the segment's entry at that end from the chain; true when found.
    bool Unlink(int& head, int segment, const PPVertex& end);

    double tolerance_ = 0.0;
    double cellSize_ = 1.0;
    bool allWide_ = false;
    std::vector<Slot> slots_; // open addressing, a power of two long
    std::size_t usedSlots_ = 0;
    std::vector<Entry> entries_;
    int freeHead_ = -1;
    int wideHead_ = -1;
    std::vector<std::uint64_t> occupied_;
};
