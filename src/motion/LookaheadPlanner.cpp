#include "motion/LookaheadPlanner.h"

#include "core/AxisAssignment.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/BackEnd.h"
#include "machine/CommandWord.h"
#include "machine/FrontEnd.h"
#include "machine/PathGeometry.h"
#include "machine/StateChange.h"
#include "machine/Transformation.h"
#include "driver/src/LinkEncodings.h"
#include "motion/PointSink.h"

#include <algorithm>
#include <cmath>

namespace {


constexpr int32_t ArcOutOfRangeError = -1052; // "arc (partially) out of range"

// Where the polyline's ramp would take more of the acceleration of the axes an arc turns
// through than it leaves for the turn, the two share those axes: the polyline ramps at this
// share of their acceleration, and arcs turn at no more than what is left at right angles
// to it (sqrt(1 - share²), 0.87).
constexpr double SharedRampShare = 0.5;

// A surface-mapped or distorted move is cut into pieces of about one cycle's distance;
// a piece outside this share of it is computed again with a corrected step.
constexpr double PieceMin = 0.7;
constexpr double PieceMax = 1.4;

// A feed move is planned at up to this multiple of its feed, and the module's override is
// scaled by the feed over the planned speed: 100 % override gives the programmed feed, the
// module's 100 % ceiling up to 150 % of it, or the axes' speed where that comes first.
constexpr double FeedCeiling = 1.5;

// The factor between commanded and planned speed for a feed that the axes allow up to
// `axisSpeed`: the feed runs at 100 % override, the headroom above it is what the axes
// leave (at least none, at most FeedCeiling).
double FeedFactorFor(double feed, double axisSpeed)
{
    if (!(axisSpeed > 0.0)) return 1.0;
    return std::clamp(feed / axisSpeed, 1.0 / FeedCeiling, 1.0);
}

// The smallest MaxVelocity of the axes that the move (or direction) uses, capped at the
// velocity scale: the speed a move of these axes has in its slowest direction.
double SlowestMovingAxis(const AxisVector& move, double scale)
{
    double v = scale;
    for (int axis = 0; axis < NumAxes; ++axis)
        if (move[axis] != 0.0) v = std::min(v, TheMachineConfig.Axes[static_cast<size_t>(axis)].MaxVelocity.Get());
    return v;
}

// The filter the module runs for a filter time sent: whole 1.25 ms units, at least eight.
double ModuleFilterSeconds(double filterTime)
{
    return EncodeFilterWord(filterTime) * LinkTimeUnitSeconds;
}

double Tolerance()
{
    return TheMachineConfig.PositionTolerance;
}

bool IsPositiveSpeed(double v)
{
    return v > 0.0 && std::isfinite(v);
}

// A move without a positive speed (no feed, or an axis limit of 0 on a moving axis) is
// refused at its own line, before anything of it is planned.
void RequireSpeed(double v, const char* what)
{
    if (IsPositiveSpeed(v)) return;
    LogMessage(LogTrajectoryMessage, "%s=%f refused", what, v);
    throw Error_t(InterpreterError::FeedTooSmall);
}

AxisVector UnitVector(AxisVector v)
{
    NormalizeAxes(v);
    return v;
}

// The highest speed v at which perSquare v² + perSpeed v stays within the limit (both
// factors at least 0); NoLimit when neither grows with v.
double HighestSpeedWithin(double perSquare, double perSpeed, double limit)
{
    if (!(perSquare > 0.0) && !(perSpeed > 0.0)) return NoLimit;
    if (!(limit > 0.0)) return 0.0;
    return 2.0 * limit / (perSpeed + std::sqrt(perSpeed * perSpeed + 4.0 * perSquare * limit));
}

// The highest speed between `low` (which fits) and `high` (which may not) that fits, to
// the share `precision` of it: what fits at a speed fits at every lower one.
template <typename Fits>
double HighestSpeedWhere(double low, double high, Fits fits, double precision = 1e-6)
{
    while (high - low > precision * high) {
        const double mid = 0.5 * (low + high);
        (fits(mid) ? low : high) = mid;
    }
    return low;
}

} // namespace

std::int32_t LookaheadPlanner::PoolWait::Poll(std::int32_t)
{
    sink_.Poll();
    return 0;
}

LookaheadPlanner::LookaheadPlanner(FrontEnd& stage, PointSink& sink) : stage_(stage), sink_(sink)
{
    velocity_.SetThcState(&stage_.thc);
}

MachineState* LookaheadPlanner::ExecutingView() const
{
    return stage_.GetMachineState();
}

std::int32_t LookaheadPlanner::CurrentLine() const
{
    return stage_.GetLine();
}

// ---- Program ----------------------------------------------------------------------------

void LookaheadPlanner::StartProgram()
{
    state_.segPending = false;
    lastArcPlane_.reset();
    absorbedEnd_.reset();
    MachineState* executing = ExecutingView();
    if (executing) lookahead_.Merge(*executing);
    LogMessage(LogOffsetsInfo, "StartProgram lookAhead=%d act=%d", Trans().IsActive() ? 1 : 0,
               executing && executing->TransformationIsActive() ? 1 : 0);
}

void LookaheadPlanner::SetMotionStart(const Point3D& start, int mode, int tag)
{
    StateChange* change = StateChange::TakeNew(&poolWait_, CurrentLine());
    change->word.code = 'G';
    change->word.number = mode;
    change->start = AxisVector::FromPoint(start);
    change->tag = tag;
    change->Execute(lookahead_);
    PropagateChange(change);
    for (int axis = 0; axis < 3; ++axis) {
        const double halfStep = 0.5 / TheMachineConfig.Axes[static_cast<std::size_t>(axis)].Resolution;
        if (std::fabs(start[axis] - state_.nomPos[axis]) <= halfStep) state_.nomPos[axis] = start[axis];
    }
}

void LookaheadPlanner::EndProgram()
{
    LogMessage(LogBufferMessage, "EndProgram m_state= %X", sink_.GetStateWord());
    HandleBreak();
    sink_.EndMotion();
    sink_.WriteTrace(state_.pendLine, 0.0, static_cast<StateChange*>(nullptr));
    LogMessage(LogBufferMessage, "EndProgram ok");
}

// ---- Lines ------------------------------------------------------------------------------

double LookaheadPlanner::VelocityScale() const
{
    const double scale = TheMachineConfig.MaxAxisVelocity;
    return state_.currVmax > 0.0 ? std::min(scale, state_.currVmax) : scale;
}

double LookaheadPlanner::PolylineRamp() const
{
    return state_.currAcc > 0.0 ? state_.currAcc : GetMinXYZWorkAccel();
}

double LookaheadPlanner::SharedRamp(int plane) const
{
    // A plane with an axis the machine does not have (a foam cutter has no Z) turns no arc
    // (as the smallest of X, Y and Z, the records count where none of them is assigned).
    const auto present = [](int axis) { return TheAxisAssignment.HasAxis(axis); };
    if ((present(AxisX) || present(AxisY) || present(AxisZ)) &&
        !(present((plane + 1) % 3) && present((plane + 2) % 3)))
        return 0.0;
    const double ramp = GetMinXYZWorkAccel();
    const double accel = ArcAxesAccel(Trans(), plane);
    // The ramp takes more of the axes than it leaves the turn where ramp² > accel² - ramp².
    return 2.0 * ramp * ramp > accel * accel ? SharedRampShare * accel : 0.0;
}

bool LookaheadPlanner::RampShared() const
{
    return PolylineRamp() < GetMinXYZWorkAccel();
}

void LookaheadPlanner::UseFeedFactor(double needed, double start, double own, double feed)
{
    PlannerState& s = state_;
    if (s.segPending) {
        if (needed <= s.feedFactor) {
            // Where the polyline runs above its factor, this is the one it would have.
            if (needed > baseFactor_) baseFactor_ = start;
            // A move that could run faster than its feed takes the polyline's factor back
            // as far as the operator's override leaves room above 100 % (none at 100 %):
            // the override falls at once on everything the module holds, sent at the
            // raised factor, and slows none of it.
            if (s.feedFactor > baseFactor_ && own > feed * (1.0 + 1e-9)) {
                LogMessage(LogTrajectoryMessage, "feed factor %f -> %f in motion", s.feedFactor, baseFactor_);
                velocity_.LowerFeedFactorInMotion(baseFactor_);
            }
            return;
        }
        // The module's override acts at once on everything streamed: a higher factor
        // starts a new polyline from a standstill here.
        LogMessage(LogTrajectoryMessage, "feed factor %f -> %f: stop", s.feedFactor, start);
        DoLastMove(true);
        velocity_.ChangeVelocity(0.0);
        ForgetCorners();
    }
    // A polyline starts. A move that cannot run its feed (an arc held below it by its
    // turn) raises the factor to 1: it runs its own speed at 100 % and at every override
    // up to the ceiling, and no faster.
    baseFactor_ = start;
    velocity_.ChangeFeedFactor(own < feed ? 1.0 : start);
}

double LookaheadPlanner::LimitSpeed(const AxisVector& move, double v) const
{
    LimitFeedToAxes(move, v);
    if (v > state_.currVmax && state_.currVmax > 0.0) v = state_.currVmax;
    return v;
}

void LookaheadPlanner::AddLine(const AxisVector& target, double feed, bool rapid, Condition* probe, bool cTurn)
{
    if (const Error_t error = sink_.BeginMotion(false); error.GetCode() != 0) throw error;
    const Transformation& trans = Trans();
    const AxisVector end = trans.ToMachine(target);
    LogMessage(LogOffsetsMessage, "AddLine Zo=%f tag=%d", trans.GetTotalOffset(2), trans.GetTag());

    const AxisVector vec = end - state_.nomPos;
    const double len = vec.Length();
    const bool cv = lookahead_.TestFlag(ContinuousPathMode);
    if ((cv && len < TheGeneralConfig.TrajectTol * 0.1) || len < Tolerance()) {
        absorbedEnd_ = end;
        return;
    }
    absorbedEnd_.reset();
    if (!rapid) RequireSpeed(feed, "AddLine feed");

    PlannerState& s = state_;
    s.newVec = vec;
    s.newLen = len;
    s.newDirStart = s.newDirEnd = UnitVector(vec);
    s.delayCount = 0;

    if (rapid) {
        DoLastMove(true);
        double v = TheMachineConfig.MaxAxisVelocity;
        if (s.tangentialOn && std::fabs(s.newVec[AxisC]) > Tolerance()) {
            s.nomPos[AxisC] = end[AxisC] - ShortTurn(s.newVec[AxisC]);
            LogMessage(LogTrajectoryInfo, "Rapid CTurn oldC=%f newC=%f", s.nomPos[AxisC], end[AxisC]);
            const double cMax = TheMachineConfig.Axes[AxisC].MaxVelocity;
            if (cMax > v) v = cMax;
        }
        moves_.PointToPointMove(end, 3.0 * v, s.feedOvr);
    } else if (probe) {
        DoLastMove(true);
        WaitStop(false);
        sink_.MoveToProbe(end, feed, probe);
    } else {
        s.newTangential = IsTangentialTool() && !cTurn;
        if (s.newTangential) s.newVec[AxisC] = 0.0;
        const double scale = VelocityScale();
        const double along = LimitSpeed(s.newVec, scale);
        UseFeedFactor(FeedFactorFor(feed, along), FeedFactorFor(feed, SlowestMovingAxis(s.newVec, scale)), along,
                      feed);
        const double v = LimitSpeed(s.newVec, feed / s.feedFactor);
        RequireSpeed(v, "AddLine speed");
        s.newIsArc = false;
        s.newVmax = v;
        if (!trans.IsMapped()) {
            s.newEnd = end;
            AddSegment();
        } else {
            AddMappedLine(target, v);
        }
    }
    lookahead_.SetPosition(target);
}

void LookaheadPlanner::AddMappedLine(const AxisVector& target, double v)
{
    const Transformation& trans = Trans();
    const AxisVector from = lookahead_.GetPosition();
    const AxisVector d = target - from;
    const double total = d.Length();
    const double stepM = v * CycleSeconds;
    // Pieces by program distance along the line.
    AddPieces(total, stepM / trans.GetScale(), stepM, v, false, [&](double at) {
        return trans.ToMachine(total > 0.0 ? from + d * (at / total) : target);
    });
}

template <typename PieceAt>
void LookaheadPlanner::AddPieces(double end, double step, double stepM, double v, bool ofArc, PieceAt pieceAt)
{
    PlannerState& s = state_;
    double from = 0.0;
    for (;;) {
        double at = from + step;
        const bool last = !(at < end);
        if (last) at = end;
        const AxisVector piece = pieceAt(at);
        s.newVec = piece - s.nomPos;
        s.newLen = s.newVec.Length();
        if (!last && (s.newLen > PieceMax * stepM || s.newLen < PieceMin * stepM)) {
            step = step * stepM / s.newLen;
            if (ofArc)
                LogMessage(LogPositionInfo, "AddArc() new div=%1.3f", step);
            else
                LogMessage(LogPositionInfo, "AddLine() new step=%1.3f", step);
            continue;
        }
        if (const int result = CheckLineKeepout(lookahead_, false, s.nomPos, piece, true)) {
            // A line's piece tells the limit; an arc's is out of range or in the keep-out area.
            if (!ofArc) throw Error_t(result);
            throw Error_t((result & InKeepout) ? InterpreterError::KeepoutCollision : InterpreterError::OutOfRange);
        }
        s.newDirStart = s.newDirEnd = UnitVector(s.newVec);
        s.newEnd = piece;
        // The map or the distortion turns each piece a little: no axis may exceed its
        // speed.
        s.newVmax = LimitSpeed(s.newVec, v);
        AddSegment();
        if (last) return;
        from = at;
    }
}

// ---- Arcs -------------------------------------------------------------------------------

void LookaheadPlanner::AddArc(const AxisVector& target, const Point3D& centre, double feed, int plane,
                              bool clockwise)
{
    if (const Error_t error = sink_.BeginMotion(false); error.GetCode() != 0) throw error;
    PlannerState& s = state_;
    const int a = (plane + 1) % 3;
    const int b = (plane + 2) % 3;
    const int n = plane;
    const AxisVector start = lookahead_.GetPosition();
    const ArcTangents tangents = GetArcTangents(start[a], start[b], centre[a], centre[b], target[a], target[b],
                                                clockwise);
    s.newPlane = plane;
    s.newCenter = centre;
    s.newRadius = tangents.radius;
    s.newAngStart = tangents.startAngle;
    s.newAngEnd = tangents.endAngle;
    s.newDirStart = AxisVector();
    s.newDirEnd = AxisVector();
    s.newDirStart[a] = tangents.startX;
    s.newDirStart[b] = tangents.startY;
    s.newDirEnd[a] = tangents.endX;
    s.newDirEnd[b] = tangents.endY;

    double rotTime = 0.0;
    const bool knife = IsTangentialTool();
    if (knife) {
        if (plane != 2) throw Error_t(InterpreterError::KnifeArcNotXY);
        rotTime = std::fabs(tangents.sweep) / TheMachineConfig.Axes[AxisC].MaxVelocity;
    }
    const Point3D startXyz = Point3D::FromAxes(start);
    const Point3D endXyz = Point3D::FromAxes(target);
    if (const int result = CheckArcKeepout(lookahead_, startXyz, centre, endXyz, clockwise, plane, s.newRadius,
                                           s.newAngStart, s.newAngEnd, tangents.sweep)) {
        throw Error_t((result & InKeepout) ? InterpreterError::KeepoutCollision : ArcOutOfRangeError);
    }

    const Transformation& trans = Trans();
    const double scale = trans.GetScale();
    const double rM = s.newRadius * scale;
    const double dn = target[n] - start[n];
    const double arcLen = std::fabs(s.newAngEnd - s.newAngStart) * s.newRadius * DegToRad;
    const double len = std::sqrt(arcLen * arcLen + dn * dn) * scale;
    if (len < Tolerance()) {
        absorbedEnd_ = trans.ToMachine(target);
        return;
    }
    absorbedEnd_.reset();
    if (tangents.sweep < 90.0 && (1.0 - std::cos(tangents.sweep * DegToRad)) * rM < Tolerance()) {
        // Within the tolerance of its chord: a line.
        AddLine(target, feed, false, nullptr, false);
        return;
    }
    RequireSpeed(feed, "AddArc feed");
    // An arc turns through the directions of its plane (and rises along the normal axis
    // on a helix): its slowest axis decides the factor.
    AxisVector uses;
    uses[a] = uses[b] = 1.0;
    if (dn != 0.0) uses[n] = 1.0;
    // The arc's own speed: what its axes and its turn allow (a distorted arc is followed in
    // straight pieces, each limited as a line).
    double own = VelocityScale();
    const double ramp = trans.IsDistortedOrMapped() ? 0.0 : SharedRamp(plane);
    if (!trans.IsDistortedOrMapped()) {
        CheckCircularVelocity(trans, plane, arcLen * scale, dn * scale, s.newRadius, own);
        if (ramp > 0.0) {
            // The polyline's ramp may come onto the arc anywhere (the stream slows for what
            // comes later where it must): the arc turns at no more than the ramp leaves of
            // its axes' acceleration.
            const double accel = ArcAxesAccel(trans, plane);
            const double turn = std::sqrt(accel * accel - ramp * ramp);
            const double k = arcLen > 0.0 ? std::sqrt(arcLen * arcLen + dn * dn) / arcLen : 1.0;
            own = std::min(own, std::sqrt(turn * s.newRadius) * k);
        }
    }
    const double factor = FeedFactorFor(feed, SlowestMovingAxis(uses, VelocityScale()));
    UseFeedFactor(factor, factor, own, feed);
    s.newLen = len;
    s.delayCount = 0;
    double v = std::min(feed / s.feedFactor, own);

    if (!trans.IsDistortedOrMapped()) {
        lastArcPlane_ = plane;
        if (ramp > 0.0) {
            // A polyline ramping faster than the arc shares stops here and starts anew at
            // the shared ramp.
            if (s.segPending && PolylineRamp() > ramp) {
                LogMessage(LogTrajectoryMessage, "AddArc() ramp %f shared with the turn: stop", ramp);
                DoLastMove(true);
                velocity_.ChangeVelocity(0.0);
                ForgetCorners();
            }
        }
        if (v > s.currVmax && s.currVmax > 0.0) v = s.currVmax;
        RequireSpeed(v, "AddArc speed");
        if (rotTime > s.newLen / v) v = s.newLen / rotTime;
        // The tangents rise with the helix; an arc without radius runs along its axis.
        const double rise = arcLen > 0.0 ? dn / arcLen : std::copysign(1.0, dn);
        s.newDirStart[n] = rise;
        s.newDirEnd[n] = rise;
        s.newEnd = trans.ToMachine(target);
        s.newDirStart = UnitVector(trans.ToMachine(start + s.newDirStart) - s.nomPos);
        s.newDirEnd = UnitVector(trans.ToMachine(target + s.newDirEnd) - s.newEnd);
        s.newVmax = v;
        s.newIsArc = true;
        s.newTangential = knife;
        if (knife) s.newEnd[AxisC] = trans.TransformAngle(clockwise ? s.newAngEnd - 90.0 : s.newAngEnd + 90.0);
        AddSegment();
    } else {
        AddDistortedArc(start, centre, plane, dn, v, rotTime);
    }
    lookahead_.SetPosition(target);
}

void LookaheadPlanner::AddDistortedArc(const AxisVector& start, const Point3D& centre, int plane, double dn,
                                       double v, double rotTime)
{
    PlannerState& s = state_;
    const Transformation& trans = Trans();
    const bool knife = IsTangentialTool();
    const double time = std::max(s.newLen / v, rotTime);
    const double offset = s.newAngEnd > s.newAngStart ? 90.0 : -90.0;
    const double angStart = s.newAngStart;
    const double sweep = s.newAngEnd - s.newAngStart;
    const double radius = s.newRadius;
    s.newIsArc = false;
    s.newTangential = knife;
    // Pieces by the share of the arc, the pieces themselves lines.
    AddPieces(1.0, CycleSeconds / time, v * CycleSeconds, v, true, [&](double f) {
        const double angle = angStart + sweep * f;
        AxisVector pieceM = trans.ToMachine(ArcPoint(start, centre, radius, angle, start[plane] + f * dn, plane));
        if (knife) pieceM[AxisC] = trans.TransformAngle(angle + offset);
        return pieceM;
    });
}

// ---- Corners ----------------------------------------------------------------------------

void LookaheadPlanner::AddSegment()
{
    PlannerState& s = state_;
    const bool cv = lookahead_.TestFlag(ContinuousPathMode);
    if (!s.segPending) {
        const double vmax = TheMachineConfig.MaxAxisVelocity;
        if (s.newVmax > vmax) s.newVmax = vmax;
        // An arc's plane decides; a line's polyline ramps as the run's last arc did, or
        // before any arc as every plane would (a shared ramp where all three share one).
        double shared = 0.0;
        if (s.newIsArc)
            shared = SharedRamp(s.newPlane);
        else if (lastArcPlane_)
            shared = SharedRamp(*lastArcPlane_);
        else
            shared = std::min({SharedRamp(0), SharedRamp(1), SharedRamp(2)});
        StartNewPolyLine(shared > 0.0 ? shared : GetMinXYZWorkAccel(), vmax, cv ? CalcAccelTimeConstant() : 0.0);
        LeaveRoomForRamp(false, 0.0); // from a standstill
        ShiftSegment();
        return;
    }

    // An arc enters the corner as its tangent with the length cut at a corner, a line as
    // its whole vector.
    if (s.pendIsArc) s.pendVec = cv ? s.pendDirEnd * (s.pendVmax * s.filterTime * 0.5) : s.pendDirEnd;
    if (s.newIsArc) s.newVec = cv ? s.newDirStart * (s.newVmax * s.filterTime * 0.5) : s.newDirStart;
    double vCorn = MaxCornerVelocity(s.pendVec, s.nomPos, s.newVec, s.newVmax);
    const double gap = afterCorner_ + s.pendLen;
    afterCorner_ = 0.0;
    rampBeside_ = false;
    if (cv && vCorn >= GeometryEpsilon) vCorn = LimitCornerToFilter(vCorn, gap);

    if (vCorn < GeometryEpsilon || (!cv && (vCorn < s.pendVmax || vCorn < s.newVmax))) {
        DoLastMove(true);
        velocity_.ChangeVelocity(0.0);
        LogMessage(LogTrajectoryMessage, "vCorn nearly Zero!");
        ForgetCorners();
        LeaveRoomForRamp(false, 0.0); // from a standstill
        ShiftSegment();
        return;
    }

    // The machine passes the junction at the slowest of the corner and the two sides: an
    // arc faster than that ramps along itself.
    const double junction = std::min({vCorn, s.pendVmax, s.newVmax});
    LeaveRoomForRamp(true, junction);
    LeaveRoomForRamp(false, junction);

    // The slow pieces on both sides of the corner last at least one filter time (as far
    // as the segments reach): the ramps to and from the corner speed stay out of the
    // corner's blend.
    const double hold = cv ? vCorn * ModuleFilterSeconds(s.filterTime) : 0.0;
    // Beside an arc that the corner lets pass at its own speed, the faster side ramps to
    // and from that speed by itself where the blend allows the ramp (LimitCornerToFilter).
    if (s.pendVmax > vCorn && !rampBeside_) {
        const double cut = std::max(s.pendVmax * s.filterTime * 0.5, hold);
        if (s.pendLen > 2.0 * cut) {
            const AxisVector corner = s.nomPos;
            const double cornerAngle = s.pendAngEnd;
            CutPendingSegment(s.pendLen - cut);
            LogMessage(LogTrajectoryInfo, "AddSegment() cut before corner l=%f", cut);
            ExecutePending(false);
            s.pendStart = s.nomPos;
            s.pendAngStart = s.pendAngEnd;
            s.pendAngEnd = cornerAngle;
            s.nomPos = corner;
            s.pendVec = s.nomPos - s.pendStart;
            s.pendLen = cut;
            s.segPending = true;
        } else {
            LogMessage(LogTrajectoryInfo, "AddSegment() slow down before corner");
        }
        s.pendVmax = vCorn;
    }
    ExecutePending(true);

    if (s.newVmax > vCorn && !rampBeside_) {
        const double cut = std::max(s.newVmax * s.filterTime * 0.5, hold);
        if (s.newLen > 2.0 * cut) {
            ShiftSegment();
            CutPendingSegment(cut);
            LogMessage(LogTrajectoryInfo, "AddSegment() cut after corner l=%f", cut);
            s.pendVmax = vCorn;
            ExecutePending(false);
            s.newLen -= cut;
            s.newVec = s.newEnd - s.nomPos;
            s.newAngStart = s.pendAngEnd;
            afterCorner_ = cut;
        } else {
            s.newVmax = vCorn;
            LogMessage(LogTrajectoryInfo, "AddSegment() slow down after corner");
        }
    }
    ShiftSegment();
}

double LookaheadPlanner::LimitCornerToFilter(double vCorn, double gap)
{
    PlannerState& s = state_;
    const double filter = ModuleFilterSeconds(s.filterTime);
    // No window is longer than the distance the fastest speed covers within the filter:
    // corners beyond it are forgotten.
    const double longest = std::max({VelocityScale(), s.pendVmax, s.newVmax}) * filter;
    for (PassedCorner& corner : corners_) corner.distance += gap;
    size_t stale = 0;
    while (stale < corners_.size() && !(corners_[stale].distance < longest)) ++stale;
    corners_.erase(corners_.begin(), corners_.begin() + static_cast<std::ptrdiff_t>(stale));

    const double angle = GetCornerAngle(s.pendVec, Point3D::FromAxes(s.nomPos), s.newVec);
    // A junction tangent within the program's rounding is no corner: its blend at the
    // fastest speed asks no axis for more than a hundredth of the smallest acceleration
    // (v turn / T), and, as T² = 8 TrajectTol / a, keeps within a hundredth of the
    // tolerance (v T turn / 8). On the shipped mill that is 0.11 degrees. (A fine polyline
    // of such junctions is held to its curvature by the corner's own rule.)
    // Where an arc meets it and the window of the corner just behind reaches past it, the
    // junction is planned with that corner in its window (the arc turns, its speed may
    // ramp).
    const double fastest = VelocityScale();
    const double tangent = fastest > 0.0 ? 0.01 * GetMinXYZWorkAccel() * filter / fastest * RadToDeg : 0.0;
    const bool rampAhead = rampIntoNext_;
    rampIntoNext_ = false;
    const bool cornerBehind = startCorner_ && gap < startCorner_->speed * filter && (s.pendIsArc || s.newIsArc);
    const AxisVector incoming = UnitVector(s.pendVec);
    // The pending arc reaches back to the last corner (the piece cut after it included),
    // the new one is whole.
    const ArcBend inAtCorner = s.pendIsArc ? BendAtCorner(s.pendCenter, s.pendRadius, s.pendPlane, incoming,
                                                          s.pendVmax, gap)
                                           : ArcBend{0.0, {}, incoming, s.pendVmax};
    // The side the pending segment came from, and this one for the next junction.
    const std::optional<ArcBend> sideBefore = sideBefore_;
    sideBefore_ = inAtCorner;
    sideBefore_->length = 0.0;
    if ((angle < GeometryEpsilon || angle < tangent) && !cornerBehind) {
        startCorner_.reset();
        return vCorn;
    }
    const AxisVector outgoing = UnitVector(s.newVec);
    const ArcBend out = s.newIsArc ? BendAtCorner(s.newCenter, s.newRadius, s.newPlane, outgoing, s.newVmax,
                                                  s.newLen)
                                   : ArcBend{0.0, {}, outgoing, s.newVmax};

    // The corners behind within one filter window are rounded with this one as one corner
    // of their summed turn. The window is the path the machine covers within the filter
    // time at the speed it has there: the corner's own speed, and no more than the
    // pending segment's, at which it comes. A lower speed takes fewer corners into the
    // window: the corner speed is the highest v that the corners within v's window allow.
    // Taking the corners behind one by one, `bound` is the lowest limit so far, and the
    // next corner stays out of the window below distance / filter. With a corner behind
    // in the window, the window holds the pending segment whole: it comes in along the
    // direction the path had before that corner.
    const double polyline = PolylineRamp();
    // The pending segment may still ramp from the arc before it (see below).
    ArcBend in = inAtCorner;
    if (rampAhead) {
        in.ramp = polyline;
        in.rampEitherWay = true;
    }
    // The pending segment starts at the corner behind, passed slower than the segment
    // runs: where its ramp up from that speed reaches this corner's window, the window
    // holds the ramp (taken as ending at the corner) and the segment's turn together.
    if (!rampAhead && startCorner_ && startCorner_->speed < s.pendVmax &&
        (s.pendVmax * s.pendVmax - startCorner_->speed * startCorner_->speed) / (2.0 * polyline) +
                s.pendVmax * filter >
            s.pendLen) {
        in.ramp = polyline;
        in.rampEitherWay = true;
        in.rampDownTo = startCorner_->speed;
    }
    const double reach = s.pendVmax * filter;
    // A window that reaches back past the pending arc holds the corner it starts at and
    // the side before that, as it came in: at the corner's speed, or ramping down into the
    // arc where the corner let it pass at its own speed.
    std::optional<ArcBend> before;
    if (startCorner_ && s.pendIsArc) {
        before = startCorner_->in;
        // Passed slower than that corner was planned for (a short arc slowed down for this
        // corner), the side before it ramps down into it, from no faster than it came.
        before->ramp = polyline;
        if (!startCorner_->rampIn) before->vmax = std::min(before->vmax, startCorner_->speed);
        before->rampEitherWay = false;
        in.length = gap;
        in.beyond = &*before;
    } else if (sideBefore && RampShared() && gap < reach) {
        // Where the ramp is shared, the window that reaches back past the pending segment
        // (a line, or an arc after a junction that is no corner) holds the side before it
        // too, which the ramp may slow or speed up.
        before = sideBefore;
        before->ramp = polyline;
        before->rampEitherWay = true;
        in.length = gap;
        in.beyond = &*before;
    }
    double best = 0.0;
    double bound = vCorn;
    double turn = angle;
    ArcBend from = in;
    bool summed = false;
    for (auto it = corners_.rbegin();; ++it) {
        bound = std::min(bound, FilterCornerSpeed(turn, filter, summed, from, out));
        const bool more = it != corners_.rend() && it->distance < reach;
        best = std::max(best, more ? std::min(bound, it->distance / filter) : bound);
        if (!more || bound <= best) break;
        turn += it->angle;
        from = ArcBend{0.0, {}, it->incoming, s.pendVmax};
        summed = true;
    }
    if (best < vCorn) LogMessage(LogTrajectoryInfo, "AddSegment() corner limited by the filter v=%f", best);
    corners_.push_back({angle, 0.0, incoming});
    // The corner the pending segment starts at (none after a junction that is no corner,
    // a start or a stop), and this one for the next segment.
    const std::optional<CornerSides> lineStart = startCorner_;
    startCorner_ = CornerSides{in, out, std::min(best, std::max(s.pendVmax, s.newVmax))};
    startCorner_->in.beyond = nullptr; // the side beyond is this corner's alone
    startCorner_->in.length = 0.0;

    // An arc that the corner lets pass at its own speed, beside a faster line or arc: the
    // faster side needs no slow piece where the blend keeps the axes within their
    // acceleration with its speed ramp (at the polyline's acceleration) in the window; a
    // faster arc ramps no faster than it may along itself. Where the ramp may reach the
    // corner at the faster side's other end, that corner takes it too: the one behind was
    // checked for it, the one ahead is limited for it when it comes.
    const bool arcIn = s.pendIsArc && s.newVmax > s.pendVmax;
    const bool arcOut = s.newIsArc && s.pendVmax > s.newVmax;
    if ((arcIn || arcOut) && best >= std::min(s.pendVmax, s.newVmax)) {
        const ArcBend& arc = arcIn ? in : out;
        ArcBend line = arcIn ? out : in;
        line.ramp = polyline;
        line.rampEitherWay = false;
        line.vmax = RampingSpeed(!arcIn, arc.vmax);
        const double lineLen = arcIn ? s.newLen : s.pendLen;
        const bool within = lineLen >= (line.vmax * line.vmax - arc.vmax * arc.vmax) / (2.0 * polyline) +
                                           line.vmax * filter;
        const bool fits = arcIn ? BlendFits(arc.vmax, filter, arc, line) : BlendFits(arc.vmax, filter, line, arc);
        // The corner the faster side starts at takes the ramp where its blend fits with a
        // ramp either way on that side (down to the arc's speed, or up from its own).
        const auto lineStartTakesRamp = [&] {
            if (!lineStart) return true;
            ArcBend ramped = lineStart->out;
            ramped.ramp = polyline;
            ramped.rampEitherWay = true;
            return lineStart->speed > 0.0 && BlendFits(lineStart->speed, filter, lineStart->in, ramped);
        };
        rampBeside_ = fits && (arcIn || within || lineStartTakesRamp());
        if (rampBeside_) {
            // The ramp may reach the next corner: along the faster side after this one, or
            // through the arc after it where that corner's window reaches back here.
            rampIntoNext_ = arcIn && !within;
            startCorner_->rampIn = arcOut;
            LogMessage(LogTrajectoryInfo, "AddSegment() ramp beside the arc v=%f", arc.vmax);
            return arc.vmax;
        }
    }
    return best;
}

double LookaheadPlanner::FilterCornerSpeed(double turn, double filter, bool summed, const ArcBend& in,
                                           const ArcBend& out) const
{
    double v = NoLimit;
    if (summed) {
        LogMessage(LogTrajectoryInfo, "AddSegment() corners within the filter turn by %f", turn);
        if (turn > TheGeneralConfig.MaxBendAngle) return 0.0;
        v = CornerToleranceVelocity(turn);
    }
    // The rounding with the module's filter T: the blend cuts the corner by v T / 8 times
    // the sine of the turn (twice the sine of half of it beyond 90 degrees); the stream's
    // points, which do not lie on the corner, cut it by up to another v c² / (8 T) times
    // that (c the 5 ms cycle), and the machine, which runs the chord between the points
    // on either side of the corner at the same speed, is ahead on the outgoing direction
    // after it by up to v c (1 - cos(turn / 2)) (twice that over 8 times the bend). An arc
    // beside the corner adds its own sag: the filter pulls it inside by up to v² T² / 24
    // times its curvature and its points' chords by up to v² c² / 8 times that, and no
    // more than a corner of its whole sweep would (an arc shorter than the window); of
    // two arcs, the window holds shares that add up to one, so the more curved one counts.
    const auto bendOf = [](double radians) {
        if (radians <= 90.0 * DegToRad) return std::sin(radians);
        return 2.0 * std::sin(std::min(radians, 180.0 * DegToRad) / 2.0);
    };
    const double radians = turn * DegToRad;
    const double spread = filter + CycleSeconds * CycleSeconds / filter +
                          2.0 * CycleSeconds * (1.0 - std::cos(radians / 2.0));
    // The corner pulls the path towards the inside of its turn, an arc towards its
    // centre: they add as vectors, so an arc turning against the corner takes part of
    // the cut back.
    const ArcBend& curved = in.curvature >= out.curvature ? in : out;
    const double sag = (filter * filter / 24.0 + CycleSeconds * CycleSeconds / 8.0) * curved.curvature;
    const double tolerance = TheGeneralConfig.TrajectTol;
    const double cut = spread * bendOf(radians) / 8.0;
    const double sweepCut = spread * bendOf(curved.sweep) / 8.0;
    const AxisVector inside = UnitVector(out.along - in.along);
    double together = 0.0;
    for (int axis = 0; axis < NumAxes; ++axis) together += inside[axis] * curved.inward[axis];
    together = std::max(0.0, together);
    // The deviation at v: the cut (per v) and the arc's sag (per v², or per v as a corner
    // of its sweep) at the cosine `together` between them.
    const auto within = [&](double speed, double arc) {
        return speed * speed * (cut * cut + arc * arc + 2.0 * together * cut * arc) <= tolerance * tolerance;
    };
    // Each alone within the tolerance bounds it from above, both added from below.
    const double high =
        std::min(cut > 0.0 ? tolerance / cut : NoLimit, sag > 0.0 ? std::sqrt(tolerance / sag) : NoLimit);
    const double bySag = high < NoLimit ? HighestSpeedWhere(HighestSpeedWithin(sag, cut, tolerance), high,
                                                            [&](double speed) { return within(speed, sag * speed); })
                                        : NoLimit;
    const double bySweep = std::sqrt(cut * cut + sweepCut * sweepCut + 2.0 * together * cut * sweepCut);
    v = std::min(v, std::max(bySag, bySweep > 0.0 ? tolerance / bySweep : NoLimit));

    // The filtered velocity is the mean of the stream's over one filter time, so its
    // change is the stream's velocity change between two instants T apart, over T: the
    // blend asks each axis for the change between the direction before the corner and
    // the direction after it, an arc's turned as far as the window reaches into it (and
    // no further than its own sweep), whether it turns with the corner or against it.
    const double upper = std::min(v, std::max(in.vmax, out.vmax));
    // Where the ramp is shared and the segment after the corner is too short for the ramp
    // of a slowdown that comes later to stay out of the window, the stream may ramp on
    // either side within the blend, either way.
    const double ramp = PolylineRamp();
    if (upper > 0.0 && RampShared() && state_.newLen < upper * upper / (2.0 * ramp) + upper * filter) {
        ArcBend rampIn = in;
        ArcBend rampOut = out;
        for (ArcBend* side : {&rampIn, &rampOut}) {
            side->ramp = std::max(side->ramp, ramp);
            side->rampEitherWay = true;
        }
        const auto fits = [&](double speed) { return BlendFits(speed, filter, rampIn, rampOut); };
        return fits(upper) ? upper : HighestSpeedWhere(0.0, upper, fits);
    }
    if (in.curvature == 0.0 && out.curvature == 0.0 && in.ramp == 0.0 && out.ramp == 0.0 && !in.beyond) {
        // Between two lines at the corner's speed the change is v times the directions'.
        for (int axis = 0; axis < NumAxes; ++axis) {
            const double share = std::fabs(out.along[axis] - in.along[axis]);
            if (share > GeometryEpsilon)
                v = std::min(v, TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler * filter / share);
        }
        return v;
    }
    if (!(upper > 0.0) || BlendFits(upper, filter, in, out)) return upper;
    return HighestSpeedWhere(0.0, upper, [&](double speed) { return BlendFits(speed, filter, in, out); });
}

bool LookaheadPlanner::BlendFits(double v, double filter, const ArcBend& in, const ArcBend& out)
{
    // The instants: tau after the corner and filter - tau before it, on a grid fine
    // against the arcs' turn, and where an arc's sweep ends. A ramp either way is taken
    // both ways.
    constexpr int Samples = 32;
    // The grid's Samples + 1 instants, the ends of the two arcs' sweeps and where the side
    // before the corner gives way to the side beyond it.
    double instants[Samples + 1 + 3];
    int count = 0;
    for (int k = 0; k <= Samples; ++k) instants[count++] = filter * k / Samples;
    if (out.curvature > 0.0) instants[count++] = std::min(filter, out.sweep / (v * out.curvature));
    if (in.curvature > 0.0) instants[count++] = std::max(0.0, filter - in.sweep / (v * in.curvature));
    if (in.beyond) instants[count++] = std::max(0.0, filter - in.length / v);
    // Only the axes a side moves.
    const auto moves = [](const ArcBend* side, int axis) {
        return side && (side->along[axis] != 0.0 || side->inward[axis] != 0.0);
    };
    int axes[NumAxes];
    int used = 0;
    for (int axis = 0; axis < NumAxes; ++axis)
        if (moves(&in, axis) || moves(&out, axis) || moves(in.beyond, axis)) axes[used++] = axis;
    for (const double inWay : {1.0, -1.0}) {
        if (inWay < 0.0 && !in.rampEitherWay) continue;
        for (const double outWay : {1.0, -1.0}) {
            if (outWay < 0.0 && !out.rampEitherWay) continue;
            for (int k = 0; k < count; ++k) {
                const double tau = instants[k];
                const ArcBend::Turned after = out.Velocity(v, tau, 1.0, outWay);
                const ArcBend::Turned before = in.Velocity(v, filter - tau, -1.0, inWay);
                for (int j = 0; j < used; ++j) {
                    const int axis = axes[j];
                    if (std::fabs(after.On(axis) - before.On(axis)) >
                        TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler * filter)
                        return false;
                }
            }
        }
    }
    return true;
}

double LookaheadPlanner::RampingSpeed(bool pending, double end) const
{
    const PlannerState& s = state_;
    const double vmax = pending ? s.pendVmax : s.newVmax;
    if (!(pending ? s.pendIsArc : s.newIsArc) || !(vmax > end)) return vmax;
    const Transformation& trans = Trans();
    const double radius = pending ? s.pendRadius : s.newRadius;
    const int plane = pending ? s.pendPlane : s.newPlane;
    const double sweep = std::fabs((pending ? s.pendAngEnd - s.pendAngStart : s.newAngEnd - s.newAngStart) * DegToRad);
    const double r = radius * trans.GetScale();
    const double inPlane = sweep * r;
    const double length = pending ? s.pendLen : s.newLen;
    if (!(inPlane > 0.0) || !(length > 0.0)) return vmax;
    // Along a helix the direction turns by the path in the plane over the radius.
    const double k = std::max(1.0, length / inPlane);
    ArcBend arc{1.0 / (r * k), {}, {}, vmax, sweep};
    arc.ramp = PolylineRamp();
    arc.rampDownTo = end;
    // The ramp and the centripetal acceleration at vmax added as vectors: within the axes'
    // acceleration, every window fits, as their mean.
    const double accel = ArcAxesAccel(trans, plane);
    const double centripetal = vmax * vmax * arc.curvature / k;
    if (arc.ramp * arc.ramp + centripetal * centripetal <= accel * accel) return vmax;
    const double filter = ModuleFilterSeconds(s.filterTime);
    const auto fits = [&](double v) { return RampFitsOnArc(v, filter, arc, accel); };
    if (fits(vmax)) return vmax;
    // Running at the junction's speed the arc only turns, which fits where its own speed
    // keeps the centripetal acceleration within its axes'; an arc allowed more
    // (CvAcceler above them) runs slower than the junction instead.
    if (!fits(end)) return HighestSpeedWhere(0.0, end, fits, 1e-3);
    return HighestSpeedWhere(end, vmax, fits, 1e-3);
}

void LookaheadPlanner::LeaveRoomForRamp(bool pending, double end)
{
    (pending ? state_.pendVmax : state_.newVmax) = RampingSpeed(pending, end);
}

bool LookaheadPlanner::RampFitsOnArc(double v, double filter, const ArcBend& arc, double accel)
{
    // The windows from running at v into the ramp down (a ramp up to v mirrors them): the
    // direction turns with the path covered, the speed falls with the ramp. The change
    // grows smoothly with the share of the window in the ramp, most often up to the
    // window that lies in it whole, which comes first.
    constexpr int Samples = 8;
    ArcBend running = arc;
    running.ramp = 0.0;
    const double most = accel * filter;
    for (int k = Samples; k >= 0; --k) {
        const double tau = filter * k / Samples;
        const ArcBend::Turned before = running.Velocity(v, filter - tau, -1.0, 1.0);
        const ArcBend::Turned after = arc.Velocity(v, tau, 1.0, -1.0);
        const double along = after.along - before.along;
        const double towards = after.towards - before.towards;
        if (along * along + towards * towards > most * most) return false;
    }
    return true;
}

LookaheadPlanner::ArcBend LookaheadPlanner::BendAtCorner(const Point3D& centre, double radius, int plane,
                                                         const AxisVector& along, double vmax, double length) const
{
    const Transformation& trans = Trans();
    const double r = radius * trans.GetScale();
    if (!(r > 0.0)) return {0.0, {}, along, vmax};
    const AxisVector corner = trans.ToProgram(state_.nomPos);
    AxisVector towards;
    for (int axis : {(plane + 1) % 3, (plane + 2) % 3}) towards[axis] = centre[axis] - corner[axis];
    return {1.0 / r, UnitVector(trans.ToMachine(corner + towards) - state_.nomPos), along, vmax, length / r};
}

LookaheadPlanner::ArcBend::Turned LookaheadPlanner::ArcBend::Velocity(double v, double time, double sense,
                                                                     double way) const
{
    // Before the corner, a side that ends `length` back goes on as the side beyond it,
    // passed at the same speed.
    if (beyond && sense < 0.0 && v > 0.0 && v * time > length)
        return beyond->Velocity(v, time - length / v, sense, way);
    // A side's speed ramps up (way 1) or down (-1) away from the corner's, up to its own
    // or down to rampDownTo; along an arc the direction turns towards the centre by the
    // path covered over the radius, up to its sweep.
    const double reach = way > 0.0 ? std::max(v, vmax) : std::min(v, rampDownTo);
    const double rampTime = ramp > 0.0 ? std::min(time, std::fabs(reach - v) / ramp) : 0.0;
    const double speed = v + way * ramp * rampTime;
    if (!(curvature > 0.0)) return {speed, 0.0, this};
    const double path = v * time + way * ramp * rampTime * (time - 0.5 * rampTime);
    const double angle = std::min(path * curvature, sweep);
    return {speed * std::cos(angle), speed * sense * std::sin(angle), this};
}

void LookaheadPlanner::ForgetCorners()
{
    sideBefore_.reset();
    corners_.clear();
    startCorner_.reset();
    rampIntoNext_ = false;
    afterCorner_ = 0.0;
}

void LookaheadPlanner::StartNewPolyLine(double a, double vmax, double filterTime)
{
    PlannerState& s = state_;
    if (s.sCount != 0 && s.nomS == 0.0) sink_.UpdatePwmNow(false);
    filterTime = VelocityControl::SaturateFilterTime(filterTime);
    if (filterTime != s.filterTime) {
        s.filterTime = filterTime;
        s.currAcc = 0.0;
    }
    velocity_.ChangeAcceleration(a, vmax);
    if (s.currVel > 0.0)
        velocity_.ChangeVelocity(0.0);
    else
        velocity_.ChangeFeedOvr(s.feedOvr);
    LogMessage(LogTrajectoryInfo, "StartNewPolyLine !");
    s.remSegLen = 0.0;
    ForgetCorners();
    if (s.sCount != 0 && s.nomS != 0.0) sink_.UpdatePwmNow(false);
    s.tangStartCount = 0;
}

void LookaheadPlanner::ShiftSegment()
{
    PlannerState& s = state_;
    s.pendStart = s.nomPos;
    s.pendDirEnd = s.newDirEnd;
    s.pendVec = s.newVec;
    s.pendVmax = s.newVmax;
    s.pendLen = s.newLen;
    s.pendIsArc = s.newIsArc;
    if (s.newIsArc) {
        s.pendRadius = s.newRadius;
        s.pendCenter = s.newCenter;
        s.pendPlane = s.newPlane;
        s.pendAngStart = s.newAngStart;
        s.pendAngEnd = s.newAngEnd;
    }
    s.segPending = true;
    s.nomPos = s.newEnd;
    s.pendTangential = s.newTangential;
    s.pendLine = CurrentLine();
    s.actS = s.nomS;
    s.pendSCount = s.sCount;
    if (s.engraverMode) {
        s.sCount = 0;
        s.sSum = 0.0;
        s.pendSStartX = s.sStartX;
        s.pendSStartY = s.sStartY;
    }
}

void LookaheadPlanner::CutPendingSegment(double l)
{
    PlannerState& s = state_;
    // A segment without length keeps its end (there is nothing to cut).
    const double r = s.pendLen > 0.0 ? l / s.pendLen : 1.0;
    if (!s.pendIsArc) {
        s.pendVec = s.pendVec * r;
        s.nomPos = s.pendStart + s.pendVec;
    } else {
        const Transformation& trans = Trans();
        const int n = s.pendPlane;
        s.pendAngEnd = s.pendAngStart + r * (s.pendAngEnd - s.pendAngStart);
        const AxisVector p = trans.ToProgram(s.pendStart);
        const AxisVector e = trans.ToProgram(s.nomPos);
        s.nomPos = trans.ToMachine(ArcPoint(p, s.pendCenter, s.pendRadius, s.pendAngEnd, p[n] + (e[n] - p[n]) * r, n));
    }
    s.pendLen = l;
}

void LookaheadPlanner::DoLastMove(bool push)
{
    // The machine stops after it: an arc ramps down along itself.
    if (state_.segPending) LeaveRoomForRamp(true, 0.0);
    ExecutePending(push);
}

void LookaheadPlanner::ExecutePending(bool push)
{
    PlannerState& s = state_;
    if (s.segPending) {
        LogMessage(LogTrajectoryInfo, "DoLastMove()");
        if (s.pendIsArc)
            moves_.MakeCircularMove();
        else
            moves_.MakeLinearMove();
        if (push) PushChangeQueue();
        s.segPending = false;
    }
    s.pendLine = CurrentLine();
}

// ---- Modal changes ----------------------------------------------------------------------

bool LookaheadPlanner::ReleasesLookahead(const CommandWord& word, bool engraverMode)
{
    switch (word.code) {
    case 'G': return word.argument > 3.0;
    case 'F':
    case 'I':
    case 'J':
    case 'K': return false;
    case 'S': return !engraverMode;
    default: return true;
    }
}

void LookaheadPlanner::RecordChange(const CommandWord& word)
{
    PropagateChange(NewChange(word));
}

StateChange* LookaheadPlanner::NewChange(const CommandWord& word)
{
    StateChange* change = StateChange::NewCopy(word, &poolWait_, CurrentLine());
    change->Execute(lookahead_);
    return change;
}

void LookaheadPlanner::AdoptExecutingTransformation()
{
    // On the configuration's set the current node is the configuration's own, shared by
    // every view: nothing to copy, and nothing of it may be overwritten.
    const MachineState* executing = ExecutingView();
    if (!executing || lookahead_.GetGlobalTrans()) return;
    Transformation& own = lookahead_.GetCurrentTransformation();
    if (&own != &executing->GetCurrentTransformation()) own = executing->GetCurrentTransformation();
}

void LookaheadPlanner::PropagateChange(StateChange* change)
{
    PlannerState& s = state_;
    const bool gWord = change->word.code == 'G';
    if (s.segPending) {
        if (gWord) LogMessage(LogTrajectoryInfo, "PropagateChange() -> queue G%d", change->word.number);
        s.changeQueue.Add(change);
    } else {
        if (gWord) LogMessage(LogTrajectoryInfo, "PropagateChange() -> trace");
        sink_.WriteTrace(s.pendLine, s.execVmax * s.feedFactor, change);
    }
}

void LookaheadPlanner::PushChangeQueue()
{
    PlannerState& s = state_;
    LogMessage(LogTrajectoryInfo, "PushChangeQueue() ref=%d", s.refNum);
    sink_.WriteTrace(s.pendLine, s.execVmax * s.feedFactor, s.changeQueue);
}

// ---- Stops and waits --------------------------------------------------------------------

void LookaheadPlanner::HandleBreak()
{
    const std::uint32_t stateWord = sink_.GetStateWord();
    const bool stopping = (stateWord & BackEnd::stateBreak) != 0;
    LogMessage(LogBufferMessage, "HandleBreak m_state= %X", stateWord);
    if (stopping) CatchBreak();
    try {
        if (!stopping) {
            LogMessage(LogBufferMessage, "EndProgram LastMove");
            DoLastMove(true);
            // A last move too short to plan still ends the run where the program ends:
            // the final point goes there (less than the tolerance away); from a standstill
            // it takes one cycle.
            if (absorbedEnd_) {
                const double distance = (*absorbedEnd_ - state_.lastOutPos).Length();
                state_.nomPos = *absorbedEnd_;
                if (state_.currVel == 0.0 && distance > 0.0)
                    velocity_.ChangeVelocity(std::min(distance / CycleSeconds, state_.currVmax));
            }
        }
        absorbedEnd_.reset();
        velocity_.ChangeVelocity(0.0);
        state_.execVmax = 0.0;
        WaitStop(false);
    } catch (const Error_t& error) {
        LogMessage(LogBufferMessage, "HandleBreak ended by error=%d", error.GetCode());
    }
}

void LookaheadPlanner::CatchBreak()
{
    sink_.HoldFeed();
    LogMessage(LogBufferMessage, "CatchBreak, actFeedOvr=-1");
    state_.actFeedOvr = NotSent;
    state_.currVel = 0.0;
    state_.segPending = false;
}

void LookaheadPlanner::InternalWaitStop(bool forceClear)
{
    if (!(sink_.GetStateWord() & BackEnd::stateBreak)) DoLastMove(true);
    velocity_.ChangeVelocity(0.0);
    sink_.WaitForStandstill(forceClear);
}

void LookaheadPlanner::WaitStop(bool forceClear)
{
    InternalWaitStop(forceClear);
    const AxisVector actual = sink_.GetActualPosition();
    state_.nomPos = actual;
    if (MachineState* executing = ExecutingView())
        executing->SetPosition(executing->GetCurrentTransformation().ToProgram(actual));
}
