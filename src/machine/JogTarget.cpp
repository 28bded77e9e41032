#include "machine/JogTarget.h"

#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/NumberFormat.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The fraction of a motor step within which the machine counts as standing at a limit.
constexpr double StepFraction = 0.75;
// The reach of a continuous jog: an hour of travel.
constexpr double ContinuousSeconds = 3600.0;
// The walking step of the limit search under a distorting transformation, in program
// units along the direction.
constexpr double SearchStep = 1.0;

const AxisParams& Axis(int i)
{
    return TheMachineConfig.Axes[static_cast<size_t>(i)];
}

// Three quarters of one step of the axis. A configuration without a resolution counts
// one step per unit.
double StepTolerance(int axis)
{
    const double resolution = Axis(axis).Resolution;
    return StepFraction / (resolution > 0.0 ? resolution : 1.0);
}

// The search along the program line start + direction * x for the first point that leaves
// the soft limits or enters the keep-out box.
class LimitSearch {
public:
    LimitSearch(const MachineState& view, const Transformation& t, const AxisVector& start,
                const AxisVector& direction)
        : view_(view), t_(t), start_(start), direction_(direction)
    {
    }

    bool Blocked(double x)
    {
        last_ = t_.ToMachine(start_ + direction_ * x);
        return !IsWithinSoftLimits(view_, last_) || IsInKeepout(Point3D::FromAxes(last_), false);
    }

    // The last machine point tested.
    const AxisVector& Last() const { return last_; }

    // How far along the line the jog may go, 0..length: walks in SearchStep steps to the
    // first blocked point, then halves the step between the last free and the first
    // blocked point down to `tol`. Sets `stuck` when it cannot move at all.
    double FreeLength(double length, double tol, bool& stuck)
    {
        double w = 0.0;
        double x = SearchStep;
        while (x < length) {
            if (Blocked(x)) break;
            w = x;
            x += SearchStep;
        }
        if (x > length) x = length;
        for (double h = x - w;;) {
            h /= 2.0;
            if (h <= tol) break;
            if (Blocked(w + h))
                x -= h;
            else
                w += h;
        }
        stuck = false;
        if (length <= w + tol || std::abs(x - length) < tol) return length;
        stuck = w < tol;
        return w;
    }

private:
    const MachineState& view_;
    const Transformation& t_;
    AxisVector start_;
    AxisVector direction_;
    AxisVector last_;
};

// Every axis that the point has passed in the direction of motion from `position`.
void ShowLimitsPassed(const MachineState& view, const AxisVector& position, const AxisVector& point)
{
    for (int i = 0; i < NumAxes; ++i) {
        const double diff = point[i] - position[i];
        if ((diff > 0 && point[i] > view.GetUpperLimit(i)) || (diff < 0 && point[i] < view.GetLowerLimit(i)))
            ShowSoftLimitMessage(view, i, diff);
    }
}

// Under a transformation that bends straight lines: the target is searched along the
// program line.
AxisVector DistortedTarget(const MachineState& view, const Transformation& t, const AxisVector& position,
                           const AxisVector& q0, const AxisVector& direction, const AxisVector& move,
                           const AxisVector& programTarget, double distance, bool continuous, bool snap, double tol)
{
    double length = distance;
    AxisVector along = direction;
    if (continuous) {
        length = 1.0;
        for (int i = 0; i < NumAxes; ++i)
            if (move[i] != 0.0) length = std::max(length, Axis(i).MaxVelocity * ContinuousSeconds);
    } else if (snap) {
        // Towards the grid point itself, at the pace of the direction: for a jog of one
        // axis that is the direction; a jog of two axes snapped on both would otherwise
        // end beside the grid.
        length = (programTarget - q0).Length() / direction.Length();
        if (length > 0.0) along = (programTarget - q0) * (1.0 / length);
    }
    double w = length;
    if (view.GetSoftLimitsOn()) {
        LimitSearch search(view, t, q0, along);
        bool stuck = false;
        w = search.FreeLength(length, tol, stuck);
        if (stuck) ShowLimitsPassed(view, position, search.Last());
    }
    return t.ToMachine(q0 + along * w);
}

// Under a linear transformation: the limits are met exactly along the move.
AxisVector LinearTarget(const MachineState& view, const AxisVector& position, const AxisVector& move,
                        bool continuous)
{
    double f = NoLimit;
    int a = -1;
    double reach = 0.0;
    for (int i = 0; i < NumAxes; ++i) {
        if (move[i] == 0.0) continue;
        const double bound = move[i] > 0 ? view.GetUpperLimit(i) : view.GetLowerLimit(i);
        const double t = (bound - position[i]) / move[i];
        if (t < f) {
            f = t;
            a = i;
        }
        reach = std::max(reach, Axis(i).MaxVelocity * ContinuousSeconds);
    }
    const bool limitsOn = view.GetSoftLimitsOn();
    // Whether the machine stands at the first limit met: what is left of the way there on
    // that axis, against three quarters of one of its steps.
    const bool atLimit = a >= 0 && StepTolerance(a) > f * std::abs(move[a]);
    if (!continuous) {
        if (!limitsOn) {
            f = 1.0;
        } else if (atLimit) {
            f = 0.0;
            ShowSoftLimitMessage(view, a, move[a]);
        } else {
            f = std::min(f, 1.0);
        }
        return position + move * f;
    }
    if (!limitsOn) return position + move * reach;
    if (a < 0) return position;
    if (atLimit) {
        ShowSoftLimitMessage(view, a, move[a]);
        return position;
    }
    return position + move * f;
}

} // namespace

AxisVector CalcJogTarget(FrontEnd& stage, const AxisVector& position, const AxisVector& direction, double& speed,
                         double distance, bool snap)
{
    const MachineState* view = stage.GetMachineState();
    CORVA_ASSERT_MSG(view, "jog on a stage without a machine state");
    if (!view) return position;
    const Transformation& t = view->GetCurrentTransformation();

    const bool continuous = distance <= 0.0;
    const AxisVector q0 = t.ToProgram(position);
    AxisVector q = q0;

    // About three quarters of one motor step along the jog.
    AxisVector step = t.ToMachine(q0 + direction) - position;
    for (int i = 0; i < NumAxes; ++i)
        if (step[i] != 0.0) step[i] *= StepTolerance(i);
    const double tol = step.Length();

    if (continuous) {
        distance = 1.0;
    } else if (snap) {
        // The start rounded to the grid; when that lies ahead in the jog direction, one
        // grid step back, so that the target is the next grid point in the jog direction.
        for (int i = 0; i < NumAxes; ++i) {
            if (direction[i] == 0.0) continue;
            double g = RoundToInt(q[i] / distance) * distance;
            const double d = g - q[i];
            if ((d > tol && direction[i] > 0) || (d < -tol && direction[i] < 0)) g -= direction[i] * distance;
            q[i] = g;
        }
    }
    const AxisVector programTarget = q + direction * distance;
    const AxisVector target = t.ToMachine(programTarget);

    const AxisVector move = target - position;
    double top = 0.0;
    for (int i = 0; i < NumAxes; ++i)
        if (move[i] != 0.0) top += Axis(i).MaxVelocity;
    LimitFeedToAxes(move, top);
    if (speed <= 0.0 || speed > top) speed = top;

    if (t.IsDistortedOrMapped())
        return DistortedTarget(*view, t, position, q0, direction, move, programTarget, distance, continuous, snap,
                               tol);
    return LinearTarget(*view, position, move, continuous);
}

void ShowSoftLimitMessage(const MachineState& view, int axis, double direction)
{
    const bool upper = direction > 0;
    double limit = upper ? view.GetUpperLimit(axis) : view.GetLowerLimit(axis);
    if (TheGeneralConfig.DisplayInch) limit /= MillimetresPerInch;
    Print(FillText(Translate("Position is at/behind %s soft limit of axis %s = %s"),
                   {Translate(upper ? "upper(2)" : "lower(2)"), TheAxisAssignment.GetAxisName(axis),
                DoubleToString(limit, 3, true)}));
}
