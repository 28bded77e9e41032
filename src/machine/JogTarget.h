#pragma once

// The target of a jog. A jog is asked for in program coordinates of the current
// transformation (a jog of X on a rotated coordinate system moves along the rotated X); it
// may snap to a grid of the jog distance, and while the soft limits are on it never leaves
// them or enters the tool changer's keep-out box. When it cannot move at all because the
// machine stands at a soft limit, the operator is told why. Called on the worker thread
// of the back end that executes the jog.

#include "core/Coordinates.h"
#include "machine/Transformation.h"

class FrontEnd;
class MachineState;

// The target in machine coordinates of a jog from `position` (machine coordinates) along
// `direction` (program axes: +1 or -1 for each jogged axis, 0 for the others), with the
// transformation, soft limits and soft-limit switch of the stage's view.
// distance > 0: a step of that length, snapped with `snap` to the next multiple of the
//               distance in the jog direction; distance <= 0: a continuous jog (as far as
//               the soft limits allow, or an hour of travel when they are off).
// speed (units per second, in and out): 0 or less, or more than the moving axes allow
//               along the jog, becomes that limit.
// A jog that cannot move because the machine stands at (within three quarters of a step
// of) a soft limit returns the position and shows ShowSoftLimitMessage. A keep-out stop is
// the caller's (LimitJogToKeepout). A stage without a view returns the position.
AxisVector CalcJogTarget(FrontEnd& stage, const AxisVector& position, const AxisVector& direction, double& speed,
                         double distance, bool snap);

// Tells the operator (message list and log) that the machine stands at or behind the
// upper (direction > 0) or lower soft limit of the axis, with the limit in the display
// unit.
void ShowSoftLimitMessage(const MachineState& view, int axis, double direction);

// A jog on a surface map runs straight in program coordinates. This walks it from
// `programStart` to the machine point `machineTarget` in pieces of about one cycle's travel
// at `speed`: a piece whose machine length (from `from()`, the point the piece starts at)
// lies outside 0.7 .. 1.4 of that travel, and is at least `tolerance` long, is taken again
// with its step scaled; the last piece ends exactly on the target. `piece(end)` takes the
// machine end point of each accepted piece and moves `from()` on.
template <typename From, typename Piece>
void WalkJogOverSurface(const Transformation& transformation, const AxisVector& programStart,
                        const AxisVector& machineTarget, double speed, double cycleSeconds, double tolerance,
                        From from, Piece piece)
{
    constexpr double PieceMin = 0.7;
    constexpr double PieceMax = 1.4;
    const AxisVector delta = transformation.ToProgram(machineTarget) - programStart;
    const double length = delta.Length();
    double step = speed * cycleSeconds / transformation.GetScale();
    const double travel = speed * cycleSeconds;
    double at = 0.0;
    while (at < length) {
        at += step;
        const bool last = at >= length;
        if (last) at = length;
        const AxisVector end = transformation.ToMachine(programStart + delta * (at / length));
        const double l = (end - from()).Length();
        if (!last && l >= tolerance && (l > PieceMax * travel || l < PieceMin * travel)) {
            at -= step;
            step *= travel / l;
            continue;
        }
        piece(end);
    }
}
