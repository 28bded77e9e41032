#pragma once

// Move generation of the real machine: turns one planned segment into the points the
// motion module executes, one per 5 ms cycle, at equal path distances of
// step = speed x 0.005. The distance from a segment's last point to its end
// (PlannerState::remSegLen) is carried into the next segment, so the spacing stays even
// across segment boundaries; the module's path filter smooths what lies between.
//
//   segment:   pendStart |--s0--*-----*-----*-----*--| nomPos      s0 = step - remSegLen
//   next:                            remSegLen = |--|, first point one step after the last
//
// Every point goes to PointSink::NextPosition, and after every point the worker polls its
// inbox (PointSink::Poll), which may end the motion with the user break. Line points are
// computed from the start and a distance (no error builds up along a line); arc points
// step their angle and height.
//
// Owned by LookaheadPlanner and called by it (MakeLinearMove, MakeCircularMove for the
// pending segment) and by rapids, jogs, direct moves and probing (PointToPointMove); on
// the real machine's worker thread only.

#include "core/Coordinates.h"

class LookaheadPlanner;
class PointSink;
struct PlannerState;

class MoveGenerator {
public:
    MoveGenerator(PlannerState& state, PointSink& sink, LookaheadPlanner& planner);
    MoveGenerator(const MoveGenerator&) = delete;
    MoveGenerator& operator=(const MoveGenerator&) = delete;

    // The points of the pending segment (a line, an arc). Throw: the stop codes of
    // PointSink::CheckMachineStop before the first point, what NextPosition and Poll throw
    // after any point, -1041 ("feed rate is zero or too small") for a segment planned
    // without a speed.
    void MakeLinearMove();
    void MakeCircularMove();
    // Points along the straight piece from `from` to `to`, the first s0 after `from`, at
    // the pending segment's spacing; leaves the distance from the last point to `to` in
    // remSegLen. Throws as MakeLinearMove.
    void InterpolateLine(AxisVector from, const AxisVector& to, double s0);
    // One stand-alone line from nomPos to the target (machine coordinates) at up to v
    // (units/s, lowered to what the axes and the distance allow) with the feed override
    // in percent, from standstill to standstill; a target within the position tolerance
    // does nothing. Throws -1041 for a speed that is not positive, and what the motion
    // throws.
    void PointToPointMove(const AxisVector& target, double v, double override);
    // Hands one point to the stream and records it as the last point (lastOutPos).
    void EmitPoint(const AxisVector& position, int mode);

private:
    // Points on the straight line from the last point to the segment's start when the
    // previous segment ended more than one new step after its last point.
    void InsertAfterSpeedDrop(double step);

    PlannerState& state_;
    PointSink& sink_;
    LookaheadPlanner& planner_;
};
