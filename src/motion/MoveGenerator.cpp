#include "motion/MoveGenerator.h"

#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/Transformation.h"
#include "motion/LookaheadPlanner.h"
#include "motion/PlannerState.h"
#include "motion/PointSink.h"
#include "motion/VelocityControl.h"

#include <algorithm>
#include <cmath>

namespace {

// The distance one cycle covers at the speed; a speed that is not positive has none, and
// a segment planned without one is refused rather than looped over for ever.
double StepAt(double speed)
{
    const double step = speed * CycleSeconds;
    if (!(step > 0.0) || !std::isfinite(step)) {
        LogMessage(LogPositionMessage, "Move refused: speed=%f", speed);
        throw Error_t(InterpreterError::FeedTooSmall);
    }
    return step;
}

// Sets inWaitLoop while a point-to-point move runs, and clears it however the move ends.
class WaitLoopFlag {
public:
    explicit WaitLoopFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~WaitLoopFlag() { flag_ = false; }
    WaitLoopFlag(const WaitLoopFlag&) = delete;
    WaitLoopFlag& operator=(const WaitLoopFlag&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

MoveGenerator::MoveGenerator(PlannerState& state, PointSink& sink, LookaheadPlanner& planner)
    : state_(state), sink_(sink), planner_(planner)
{
}

void MoveGenerator::EmitPoint(const AxisVector& position, int mode)
{
    try {
        sink_.NextPosition(position, mode);
    } catch (...) {
        state_.lastOutPos = position;
        throw;
    }
    state_.lastOutPos = position;
}

void MoveGenerator::InterpolateLine(AxisVector from, const AxisVector& to, double s0)
{
    const AxisVector d = to - from;
    const double length = d.Length();
    const double step = StepAt(state_.pendVmax);
    // The points are counted from `from`, so none is lost to rounding along a long line
    // and the loop ends whatever the step.
    double s = s0;
    if (length > 0.0 && std::isfinite(length)) {
        for (long k = 1; s <= length; ++k) {
            EmitPoint(from + d * (s / length), PositionNormal);
            s = s0 + static_cast<double>(k) * step;
            sink_.Poll();
        }
    }
    state_.remSegLen = length - s + step;
}

void MoveGenerator::InsertAfterSpeedDrop(double step)
{
    if (state_.remSegLen > step) {
        LogMessage(LogPositionInfo, "Insert remSegLen=%1.3f", state_.remSegLen);
        InterpolateLine(state_.lastOutPos, state_.pendStart, step);
        LogMessage(LogPositionInfo, "End of Insert");
    }
}

void MoveGenerator::MakeLinearMove()
{
    PlannerState& s = state_;
    sink_.CheckMachineStop();
    const double step = StepAt(s.pendVmax);
    planner_.Velocity().ChangeVelocity(s.pendVmax);
    LogMessage(LogPositionInfo, "MakeLinearMove from X%1.3f Y%1.3f Z%1.3f C%1.3f to X%1.3f Y%1.3f Z%1.3f C%1.3f",
               s.pendStart[AxisX], s.pendStart[AxisY], s.pendStart[AxisZ], s.pendStart[AxisC], s.nomPos[AxisX],
               s.nomPos[AxisY], s.nomPos[AxisZ], s.nomPos[AxisC]);
    LogMessage(LogPositionInfo, "MakeLinearMove start ref=%d", s.refNum);
    s.execVmax = s.pendVmax;
    if (s.pendTangential) {
        // The knife stands at the line's end angle from its first point on, turning there
        // the short way; the knife filter smooths the turn.
        const double turn = s.lastOutPos[AxisC] - s.nomPos[AxisC];
        s.lastOutPos[AxisC] -= turn - ShortTurn(turn);
        s.pendStart[AxisC] = s.nomPos[AxisC];
        s.pendVec[AxisC] = 0.0;
        s.pendLen = s.pendVec.Length();
    }
    InsertAfterSpeedDrop(step);
    InterpolateLine(s.pendStart, s.nomPos, step - s.remSegLen);
    LogMessage(LogPositionInfo, "MakeLinearMove end ref=%d", s.refNum);
}

void MoveGenerator::MakeCircularMove()
{
    PlannerState& s = state_;
    sink_.CheckMachineStop();
    const int n = s.pendPlane;
    const double step = StepAt(s.pendVmax);
    s.execVmax = s.pendVmax;
    planner_.Velocity().ChangeVelocity(s.pendVmax);
    LogMessage(LogPositionMessage, "MakeCircularMove l=%1.3f from X%1.3f Y%1.3f to X%1.3f Y%1.3f ref=%d", s.pendLen,
               s.pendStart[AxisX], s.pendStart[AxisY], s.nomPos[AxisX], s.nomPos[AxisY], s.refNum);
    InsertAfterSpeedDrop(step);

    // The arc in program coordinates of the executing view, whose transformation is the
    // one it was planned with until the changes queued behind it reach that view.
    const MachineState* executing = planner_.ExecutingView();
    const Transformation& trans =
        executing ? executing->GetCurrentTransformation() : planner_.Trans();
    const AxisVector start = trans.ToProgram(s.pendStart);
    const AxisVector end = trans.ToProgram(s.nomPos);
    // An arc without length has no points of its own.
    const double r = s.pendLen > 0.0 ? step / s.pendLen : 0.0;
    const double dN = (end[n] - start[n]) * r;
    const double dA = (s.pendAngEnd - s.pendAngStart) * r;
    const double offset = dA > 0.0 ? 90.0 : -90.0;
    const double f = 1.0 - s.remSegLen / step;
    double nVal = start[n] + f * dN;
    double angle = s.pendAngStart + f * dA;
    s.remSegLen += std::max(s.pendLen, 0.0);
    const double count = std::floor(s.remSegLen / step);
    s.remSegLen -= count * step;

    AxisVector point = start;
    for (double i = 0.0; i < count; i += 1.0) {
        point = ArcPoint(point, s.pendCenter, s.pendRadius, angle, nVal, n);
        if (s.pendTangential) point[AxisC] = planner_.Trans().TransformAngle(angle + offset);
        LogMessage(LogPositionTrace, "CircularMove() x=%1.3f y=%1.3f z=%1.3f", point[AxisX], point[AxisY],
                   point[AxisZ]);
        EmitPoint(trans.ToMachine(point), PositionNormal);
        nVal += dN;
        angle += dA;
        sink_.Poll();
    }
    LogMessage(LogPositionInfo, "MakeCircularMove end ref=%d", s.refNum);
}

void MoveGenerator::PointToPointMove(const AxisVector& target, double v, double override)
{
    PlannerState& s = state_;
    s.newVec = target - s.nomPos;
    s.newLen = s.newVec.Length();
    if (s.newLen < TheMachineConfig.PositionTolerance) return;
    LogMessage(LogPositionMessage, "PointToPointMove enter");
    LimitFeedToAxes(s.newVec, v);
    const double a = GetMaxAccelAlong(s.newVec);
    // The speed reached when accelerating over half the distance and braking over the
    // other half.
    const double reachable = std::sqrt(s.newLen * a);
    if (v > reachable) v = reachable;
    // Without a speed (none asked for, an axis or an acceleration of 0) nothing is sent.
    StepAt(v);
    const double vmax = std::max(TheMachineConfig.MaxAxisVelocity.Get(), v);
    VelocityControl& velocity = planner_.Velocity();
    velocity.ChangeFeedFactor(1.0);
    double filterTime = 0.0;
    if (v >= TheGeneralConfig.SCurveSpeed)
        filterTime = std::max(v / a * TheGeneralConfig.SCurveRate / 100.0, TheGeneralConfig.SCurveTime / 1000.0);
    planner_.StartNewPolyLine(a, vmax, filterTime);
    velocity.ChangeFeedOvr(override);

    s.pendVmax = v;
    s.pendStart = s.nomPos;
    s.pendLen = s.newLen;
    s.pendVec = s.newVec;
    s.nomPos = target;
    s.pendIsArc = false;
    s.pendTangential = false;
    {
        const WaitLoopFlag waiting(s.inWaitLoop);
        LogMessage(LogPositionInfo, "PointToPointMove MakeLinearMove");
        MakeLinearMove();
        velocity.ChangeVelocity(0.0);
    }
    LogMessage(LogPositionMessage, "PointToPointMove exit");
}
