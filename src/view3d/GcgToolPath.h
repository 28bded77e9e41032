#pragma once

// The live tool path of the 3D view: a ring of the machine positions handed to the view
// while the machine moves, drawn every frame as a line strip over the preview: yellow
// for moves made while no program runs (jogging, direct moves, homing), cyan for the moves
// of a running program. The ring's capacity is the GUI setting "ToolPathMaxLines" (kept
// within 10000..1000000); its memory is reserved, and filled as points come (an empty ring
// touches none of it). It holds at most capacity - 1 points; once full, each new point
// overwrites the oldest.
//
// Owned by the view; GUI thread only. Draw needs the view's GL context to be current.

#include "core/Coordinates.h"

#include <array>
#include <vector>

struct PathPoint {
    std::array<float, 3> pos{}; // GL x, y, z (machine X, Z, -Y)
    std::array<float, 3> rgb{};
};

class GcgToolPath {
public:
    static constexpr int MinCapacity = 10000;
    static constexpr int MaxCapacity = 1000000;

    // SetCapacity("ToolPathMaxLines").
    GcgToolPath();
    virtual ~GcgToolPath() = default;
    GcgToolPath(const GcgToolPath&) = delete;
    GcgToolPath& operator=(const GcgToolPath&) = delete;

    // Clamps n into MinCapacity..MaxCapacity, stores the clamped value as the setting and
    // empties the ring.
    void SetCapacity(int n);
    // SetCapacity from the setting, then the first point: the active machine's current
    // position, in the colour of a running program (none without an active machine).
    void Reset();
    bool HasPoints() const { return head_ != tail_; }
    // Appends one machine point (X, Y, Z); notRunning picks the colour.
    void AddPoint(const Point3D& point, bool notRunning);
    // Draws the ring as one line strip, lighting off. GL context current.
    void Draw();

    int GetCapacity() const { return capacity_; }
    // The number of points held.
    int Size() const;
    // The i-th point from the oldest.
    const PathPoint& At(int i) const;

private:
    // The points written so far: grows to the capacity, then the ring turns within it.
    std::vector<PathPoint> points_;
    int capacity_ = 0;
    int head_ = 0;   // the oldest point
    int tail_ = 0;   // where the next point goes
    int cursor_ = 0; // the running index of Draw
};
