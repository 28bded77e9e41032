#include "interpreter/RadiusComp.h"

#include "core/Assert.h"
#include "core/Error_t.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/Transformation.h"

#include <algorithm>
#include <cmath>

namespace {

Point3D XYZ(const AxisVector& v)
{
    return Point3D::FromAxes(v);
}

void SetXY(AxisVector& v, const Point3D& p)
{
    v[0] = p.x;
    v[1] = p.y;
}

double XYDistance(const AxisVector& a, const AxisVector& b)
{
    return Hypot2(a[0] - b[0], a[1] - b[1]);
}

// An arc's remaining sweep changed sign: a corner moved its start past its end.
bool SweepConsumed(bool clockwise, double sweep)
{
    return std::fabs(sweep) > 360.0 || (clockwise && sweep > 0.0) || (!clockwise && sweep < 0.0);
}

} // namespace

// ---- Geometry --------------------------------------------------------------------------

bool RadiusComp::NormalizeXY(Point3D& v)
{
    const double length = Hypot2(v.x, v.y);
    if (!(length > GeometryEpsilon)) return false;
    v.x /= length;
    v.y /= length;
    return true;
}

double RadiusComp::XYAngleDifference(const Point3D& a, const Point3D& b)
{
    double angleA = 0.0;
    double angleB = 0.0;
    double length = 0.0;
    XYToPolar(a.x, a.y, angleA, length);
    XYToPolar(b.x, b.y, angleB, length);
    double difference = angleA - angleB;
    // A reversal counts as a left turn (+180), whichever way the rounding went, so that
    // it is an inside corner on the left side and an outside corner on the right.
    if (difference <= -180.0) difference += 360.0;
    if (difference > 180.0) difference -= 360.0;
    return difference;
}

bool RadiusComp::SameDirection(double ax, double ay, double bx, double by)
{
    return ax * bx + ay * by >= 0.0;
}

bool RadiusComp::IntersectLines(const Point3D& p1, const Point3D& d1, const Point3D& p2, const Point3D& d2,
                                Point3D& crossing, double& w)
{
    const double k = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(k) < GeometryEpsilon) return false;
    w = (d2.y * (p2.x - p1.x) - d2.x * (p2.y - p1.y)) / k;
    crossing = Point3D(p1.x + w * d1.x, p1.y + w * d1.y, p1.z);
    return true;
}

void RadiusComp::OffsetPoint(const Point3D& t, Point3D& point) const
{
    if (side_ == RadiusCompLeft) {
        point.x -= radius_ * t.y;
        point.y += radius_ * t.x;
    } else if (side_ == RadiusCompRight) {
        point.x += radius_ * t.y;
        point.y -= radius_ * t.x;
    }
}

void RadiusComp::OffsetPoint(const Point3D& t, AxisVector& point) const
{
    Point3D p = XYZ(point);
    OffsetPoint(t, p);
    SetXY(point, p);
}

bool RadiusComp::OffsetArcRadius(bool clockwise, double& arcRadius) const
{
    const bool outside = (side_ == RadiusCompLeft) == clockwise;
    arcRadius += outside ? radius_ : -radius_;
    return arcRadius >= 0.0;
}

bool RadiusComp::IntersectLineCircle(const Point3D& p, const Point3D& d, const Point3D& c, double radius,
                                     Point3D& q) const
{
    const Point3D n(-d.y, d.x, 0.0);
    Point3D foot;
    double w = 0.0;
    if (!IntersectLines(c, n, p, d, foot, w)) return false;
    if (std::fabs(w) >= radius) {
        if (std::fabs(w) - radius > tolerance_) return false;
        q.x = foot.x;
        q.y = foot.y;
        return true;
    }
    double u = std::sqrt(radius * radius - w * w);
    if (!SameDirection(d.x, d.y, q.x - foot.x, q.y - foot.y)) u = -u;
    q.x = foot.x + u * d.x;
    q.y = foot.y + u * d.y;
    return true;
}

bool RadiusComp::IntersectCircles(const Point3D& c1, double r1, const Point3D& c2, double r2, Point3D& q) const
{
    const double sx = c2.x - c1.x;
    const double sy = c2.y - c1.y;
    const double dist = Hypot2(sx, sy);
    if (dist < tolerance_) {
        if (std::fabs(r1 - r2) > tolerance_) return false;
        const double mx = c1.x + sx / 2.0;
        const double my = c1.y + sy / 2.0;
        const double toM = Hypot2(mx - q.x, my - q.y);
        if (toM > GeometryEpsilon) {
            const double f = 1.0 - ((r1 + r2) / 2.0) / toM;
            q.x += (mx - q.x) * f;
            q.y += (my - q.y) * f;
        }
        return true;
    }
    if (dist > r1 + r2 + tolerance_ || std::fabs(r1 - r2) > tolerance_ + dist) return false;
    const double a = (r1 * r1 - r2 * r2 + dist * dist) / (2.0 * dist);
    const double ux = sx / dist;
    const double uy = sy / dist;
    const double px = c1.x + a * ux;
    const double py = c1.y + a * uy;
    const double nx = -uy;
    const double ny = ux;
    double h2 = r1 * r1 - a * a;
    double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
    if (!SameDirection(nx, ny, q.x - c2.x, q.y - c2.y)) h = -h;
    q.x = px + h * nx;
    q.y = py + h * ny;
    return true;
}

void RadiusComp::UpdateArcTangent(double arcRadius, bool clockwise, const Point3D& centre, const Point3D& point,
                                  Point3D& tangent, double& sweep, bool atEnd)
{
    if (!(arcRadius > GeometryEpsilon)) return;
    Point3D t((centre.y - point.y) / arcRadius, (point.x - centre.x) / arcRadius, 0.0);
    if (clockwise) {
        t.x = -t.x;
        t.y = -t.y;
    }
    // Moving the end forward adds the tangent's turn to the sweep; moving the start
    // forward takes it away from what remains of the arc.
    const double turn = XYAngleDifference(t, tangent);
    sweep += atEnd ? turn : -turn;
    tangent = t;
}

void RadiusComp::FitLeadArc(const Point3D& e, const Point3D& t, const Point3D& s, bool& clockwise, bool& isArc,
                            Point3D& centre) const
{
    Point3D o;
    OffsetPoint(t, o);
    const double chx = e.x - s.x;
    const double chy = e.y - s.y;
    const Point3D m(s.x + chx / 2.0, s.y + chy / 2.0, 0.0);
    const Point3D n(-chy, chx, 0.0);
    Point3D crossing;
    double w = 0.0;
    if (!IntersectLines(e, o, m, n, crossing, w)) {
        isArc = false;
        return;
    }
    centre.x = crossing.x;
    centre.y = crossing.y;
    if (w < 0.0) clockwise = !clockwise;
}

// ---- Starting and ending ---------------------------------------------------------------

void RadiusComp::Raise(int32_t code)
{
    if (host_.raise) host_.raise(code);
    throw Error_t(code);
}

void RadiusComp::ClearSideFlags()
{
    for (MachineState* v : {view, host_.privateView}) {
        if (v == nullptr) continue;
        v->ClearFlag(RadiusCompLeftFlag);
        v->ClearFlag(RadiusCompRightFlag);
    }
}

void RadiusComp::Begin(const Host& host, int side, FrontEnd** hostSlot, double r, bool immediate)
{
    // The error handler may hand over an empty host: the stage keeps the one it has.
    if (host.privateView != nullptr) {
        host_ = host;
        view = host.machineView;
    }
    MachineState* priv = host_.privateView;
    CORVA_ASSERT_MSG(priv != nullptr, "radius compensation without the interpreter's view");
    if (priv == nullptr) return;

    const bool resume = side == RadiusCompResume;
    if ((side == RadiusCompLeft || side == RadiusCompRight) && IsActive()) Raise(RadiusCompError::AlreadyActive);
    if (resume) {
        side = lastSide_;
        r = radius_;
        immediate = true;
    }
    if (hostSlot == nullptr || *hostSlot == nullptr || r < GeometryEpsilon) side = RadiusCompOff;

    if (side == RadiusCompOff) {
        // A G40 while compensation is off (as in a program's safe header) has nothing
        // to end.
        if (!IsActive()) {
            priv->ClearFlag(RadiusCompLeftFlag);
            priv->ClearFlag(RadiusCompRightFlag);
            return;
        }
        // A run resumed in the lead-out executes the G40 of its line once more.
        const bool resumedLeadOut = restarting_ && state_ == 4;
        if (!immediate && state_ != 3 && !resumedLeadOut) Raise(RadiusCompError::EndedEarly);
        priv->ClearFlag(RadiusCompLeftFlag);
        priv->ClearFlag(RadiusCompRightFlag);
        if (immediate) {
            End(true);
            return;
        }
        state_ = 4;
        return;
    }

    if (resume) {
        pendEnd_ = AxisVector::FromPoint(priv->GetMotionStart());
        pendProgEnd_ = pendEnd_;
        const int tag = priv->GetMotionTag();
        // A stop in the lead-in re-sends the lead-in; a tag that is no state of ours (the
        // stage had emitted nothing yet) starts over as well.
        state_ = (tag < 1 || tag > 6 || tag == 2) ? 1 : tag;
    } else {
        pendEnd_ = priv->GetPosition();
        pendProgEnd_ = pendEnd_;
        pendTangent_ = Point3D();
    }
    restarting_ = resume;

    priv->SetFlag(side == RadiusCompLeft ? RadiusCompLeftFlag : RadiusCompRightFlag);
    tolerance_ = TheMachineConfig.PositionTolerance;
    radius_ = r;
    maxFlatAngle_ = r > tolerance_ ? std::acos(1.0 - tolerance_ / r) * RadToDeg : 90.0;
    side_ = side;
    if (!immediate) state_ = 1;

    next_ = *hostSlot;
    hostSlot_ = hostSlot;
    *hostSlot = this;
    // The line of the G41/G42 was told to the stage behind before the stage came in.
    if (!resume) line.store(next_->GetLine(), std::memory_order_relaxed);
    next_->BeginRadiusComp();
    pendLine_ = GetLine();
}

void RadiusComp::Rehome(const Host& host, FrontEnd** from, FrontEnd** to)
{
    if (host.privateView != nullptr) {
        host_ = host;
        view = host.machineView;
    }
    if (hostSlot_ != nullptr && hostSlot_ == from) hostSlot_ = to;
}

void RadiusComp::End(bool immediate)
{
    if (side_ == RadiusCompOff || hostSlot_ == nullptr || next_ == nullptr) return;
    ClearSideFlags();
    FrontEnd* behind = next_;
    behind->EndRadiusComp();
    if (!immediate) behind->SetMotionStart(XYZ(pendEnd_), 0, 0);
    // Splice out before waiting: a stop raised while waiting must find the interpreter's
    // pointer already given back.
    *hostSlot_ = behind;
    hostSlot_ = nullptr;
    lastSide_ = side_;
    side_ = RadiusCompOff;
    next_ = nullptr;
    behind->WaitIdle();
}

// ---- Receiving ---------------------------------------------------------------------------

void RadiusComp::AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC)
{
    CORVA_ASSERT_MSG(next_ != nullptr, "radius compensation is not spliced in");
    if (next_ == nullptr) return;
    Point3D t(target[0] - pendEnd_[0], target[1] - pendEnd_[1], 0.0);
    // A move without XY motion keeps the direction and so makes no corner.
    if (!NormalizeXY(t)) t = pendTangent_;
    newStartTangent_ = t;
    newEndTangent_ = t;
    newIsArc_ = false;
    newRapid_ = rapid;
    newKeepC_ = keepC;
    if (condition != nullptr) Raise(RadiusCompError::WaitCondition);
    next_->AddProgrammedLine(target);
    newFeed_ = feed;
    if (restarting_)
        AddFirstResumedSegment(target);
    else
        AddSegment(target);
}

void RadiusComp::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis, bool clockwise)
{
    CORVA_ASSERT_MSG(next_ != nullptr, "radius compensation is not spliced in");
    if (next_ == nullptr) return;
    if (normalAxis != 2) Raise(RadiusCompError::NotXYPlane);
    newArcCentre_ = centre;
    const ArcTangents arc =
        GetArcTangents(pendEnd_[0], pendEnd_[1], centre.x, centre.y, target[0], target[1], clockwise);
    newArcRadius_ = arc.radius;
    newSweep_ = clockwise ? -arc.sweep : arc.sweep;
    newStartTangent_ = Point3D(arc.startX, arc.startY, 0.0);
    newEndTangent_ = Point3D(arc.endX, arc.endY, 0.0);
    newIsArc_ = true;
    newRapid_ = false;
    newKeepC_ = false;
    newArcCw_ = clockwise;
    next_->AddProgrammedArc(target, centre, normalAxis, clockwise);
    newFeed_ = feed;
    if (restarting_)
        AddFirstResumedSegment(target);
    else
        AddSegment(target);
}

void RadiusComp::AddCmd(const CommandWord& word)
{
    if (next_ != nullptr) next_->AddCmd(word);
}

void RadiusComp::SetExecMode(int mode)
{
    if (next_ != nullptr) next_->SetExecMode(mode);
}

int RadiusComp::GetExecMode()
{
    return next_ != nullptr ? next_->GetExecMode() : FrontEnd::GetExecMode();
}

// ---- The segment step --------------------------------------------------------------------

void RadiusComp::OffsetNewArcRadius(int32_t error)
{
    if (!newIsArc_) return;
    if (!OffsetArcRadius(newArcCw_, newArcRadius_)) Raise(error);
}

void RadiusComp::AddSegment(const AxisVector& target)
{
    newTarget_ = target;
    switch (state_) {
    case 1: // the lead-in: held until the next segment says where it must end
        state_ = 2;
        Shift();
        break;
    case 2:
        OffsetPoint(newStartTangent_, pendEnd_);
        OffsetNewArcRadius(RadiusCompError::Intersection);
        if (pendIsArc_)
            FitLeadArc(XYZ(pendEnd_), pendTangent_, XYZ(pendStart_), pendArcCw_, pendIsArc_, pendArcCentre_);
        EmitPending();
        state_ = 3;
        Shift();
        break;
    case 3: {
        cornerAngle_ = XYAngleDifference(newStartTangent_, pendTangent_);
        const double m = maxFlatAngle_;
        const bool left = side_ == RadiusCompLeft;
        if ((left && cornerAngle_ < -m) || (!left && cornerAngle_ > m))
            OutsideCorner();
        else if ((left && cornerAngle_ > m) || (!left && cornerAngle_ < -m))
            InsideCorner();
        else
            FlatCorner();
        Shift();
        break;
    }
    case 4: // the lead-out after G40
        OffsetPoint(pendTangent_, pendEnd_);
        state_ = 3;
        EmitPending();
        state_ = 4;
        if (newIsArc_)
            FitLeadArc(XYZ(pendEnd_), newStartTangent_, XYZ(newTarget_), newArcCw_, newIsArc_, newArcCentre_);
        Shift();
        EmitPending();
        End(false);
        break;
    case 5:
    case 6: // completes the corner arc the stop interrupted
        OffsetPoint(newStartTangent_, pendEnd_);
        pendTangent_ = newStartTangent_;
        OffsetNewArcRadius(RadiusCompError::CornerArc);
        // A machine that had finished the arc stands at its end already: an arc from
        // there to there would be a full circle.
        if (XYDistance(pendStart_, pendEnd_) > tolerance_) EmitPending();
        state_ = 3;
        Shift();
        break;
    default:
        CORVA_ASSERT_MSG(false, "radius compensation in an unknown state");
        break;
    }
}

void RadiusComp::AddFirstResumedSegment(const AxisVector& target)
{
    newTarget_ = target;
    switch (state_) {
    case 1:
        state_ = 2;
        break;
    case 2:
        state_ = 3;
        break;
    case 3:
        // The re-sent segment starts at its own offset start, where the corner before it
        // put the machine; the next inside corner needs that point on its offset line.
        if (newIsArc_) OffsetArcRadius(newArcCw_, newArcRadius_);
        OffsetPoint(newStartTangent_, pendEnd_);
        break;
    case 4:
        Shift();
        if (view != nullptr) pendStart_ = view->GetPosition();
        restarting_ = false;
        EmitPending();
        End(false);
        return;
    case 5:
    case 6:
        // The held segment is the interrupted corner arc, from where the machine stands
        // around the programmed corner.
        newIsArc_ = true;
        newArcRadius_ = radius_;
        newArcCentre_ = XYZ(pendProgEnd_);
        newArcCw_ = state_ == 5;
        newRapid_ = false;
        newKeepC_ = false;
        if (view != nullptr) pendEnd_ = view->GetPosition();
        break;
    default:
        break;
    }
    Shift();
    restarting_ = false;
}

void RadiusComp::Shift()
{
    pendStart_ = pendEnd_;
    pendProgStart_ = pendProgEnd_;
    pendEnd_ = newTarget_;
    pendProgEnd_ = newTarget_;
    pendFeed_ = newFeed_;
    pendTangent_ = newEndTangent_;
    pendIsArc_ = newIsArc_;
    pendArcRadius_ = newArcRadius_;
    pendArcCentre_ = newArcCentre_;
    pendArcCw_ = newArcCw_;
    pendSweep_ = newSweep_;
    pendRapid_ = newRapid_;
    pendKeepC_ = newKeepC_;
    pendLine_ = GetLine();
}

void RadiusComp::EmitPending()
{
    if (view != nullptr) {
        const AxisVector machine = view->GetCurrentTransformation().ToMachine(pendEnd_);
        for (int axis = 0; axis < 2; ++axis) {
            if (machine[axis] < view->GetLowerLimit(axis) || machine[axis] > view->GetUpperLimit(axis))
                Raise(RadiusCompError::OutOfRange);
        }
    }
    next_->SetLine(pendLine_);
    const Point3D programmedStart = XYZ(pendProgStart_);
    if (pendIsArc_) {
        pendArcCentre_.z = pendEnd_[2];
        // The ends come from the stage's own intersections: their rounding is no
        // programming error, even with a centre tolerance of zero. The centre moves onto
        // the bisector of the ends only as far as the arc allows (a full circle and an arc
        // close to one keep theirs, and their end moves onto the circle). The offset arc
        // is a whole circle only where the programmed one was and its corners left it
        // whole (more than half a turn, its ends that close): a short arc stays short.
        const double rounding = std::fabs(XYDistance(pendStart_, AxisVector::FromPoint(pendArcCentre_)) -
                                          XYDistance(pendEnd_, AxisVector::FromPoint(pendArcCentre_)));
        const double allowance = std::max<double>(TheGeneralConfig.CenterTolerance, tolerance_);
        if (!(rounding <= allowance)) Raise(RadiusCompError::RadiusDiffers);
        const bool wholeCircle = std::fabs(pendSweep_) > 180.0 && XYDistance(pendStart_, pendEnd_) <= allowance;
        FitArcCentre(pendStart_[0], pendStart_[1], pendArcCentre_.x, pendArcCentre_.y, pendEnd_[0], pendEnd_[1],
                     pendArcCw_, wholeCircle);
        next_->SetMotionStart(programmedStart, pendArcCw_ ? 2 : 3, state_);
        next_->AddArc(pendEnd_, pendArcCentre_, pendFeed_, 2, pendArcCw_);
    } else {
        next_->SetMotionStart(programmedStart, 1, state_);
        next_->AddLine(pendEnd_, pendFeed_, pendRapid_, nullptr, pendKeepC_);
    }
}

// ---- Corners -----------------------------------------------------------------------------

void RadiusComp::FlatCorner()
{
    // Within maxFlatAngle the offset end lies within the tolerance of the next offset
    // element, so both simply meet there.
    OffsetPoint(pendTangent_, pendEnd_);
    OffsetNewArcRadius(RadiusCompError::Intersection);
    EmitPending();
}

void RadiusComp::OutsideCorner()
{
    const Point3D corner = XYZ(pendEnd_);
    AxisVector newStart = pendEnd_;
    OffsetPoint(pendTangent_, pendEnd_);
    EmitPending();
    OffsetPoint(newStartTangent_, newStart);
    // The corner arc runs at the lower feed of its neighbours; a rapid neighbour (feed
    // -1) sets no limit, since an arc is never a rapid move.
    if (newFeed_ > 0.0) pendFeed_ = pendFeed_ > 0.0 ? std::min(pendFeed_, newFeed_) : newFeed_;
    if (XYDistance(pendEnd_, newStart) > tolerance_) {
        const bool clockwise = cornerAngle_ < 0.0;
        next_->SetMotionStart(corner, clockwise ? 2 : 3, clockwise ? 5 : 6);
        next_->AddArc(newStart, corner, pendFeed_, 2, clockwise);
    }
    pendEnd_ = newStart;
    OffsetNewArcRadius(RadiusCompError::CornerArc);
}

void RadiusComp::CheckPendingSweep()
{
    if (!(pendArcRadius_ > 0.0)) return;
    UpdateArcTangent(pendArcRadius_, pendArcCw_, pendArcCentre_, XYZ(pendEnd_), pendTangent_, pendSweep_, true);
    if (SweepConsumed(pendArcCw_, pendSweep_)) Raise(RadiusCompError::Intersection);
}

void RadiusComp::InsideCorner()
{
    Point3D q;
    if (!pendIsArc_ && !newIsArc_) {
        OffsetPoint(newStartTangent_, pendEnd_);
        double w = 0.0;
        if (IntersectLines(XYZ(pendStart_), pendTangent_, XYZ(pendEnd_), newStartTangent_, q, w)) {
            if (w < 0.0) Raise(RadiusCompError::Intersection);
            SetXY(pendEnd_, q);
        } else if (!SameDirection(pendTangent_.x, pendTangent_.y, newStartTangent_.x, newStartTangent_.y)) {
            Raise(RadiusCompError::Reversal);
        }
    } else if (!pendIsArc_) {
        OffsetPoint(pendTangent_, pendEnd_);
        OffsetNewArcRadius(RadiusCompError::Intersection);
        q = XYZ(pendEnd_);
        if (!IntersectLineCircle(XYZ(pendStart_), pendTangent_, newArcCentre_, newArcRadius_, q))
            Raise(RadiusCompError::Intersection);
        if (!SameDirection(pendTangent_.x, pendTangent_.y, q.x - pendStart_[0], q.y - pendStart_[1]))
            Raise(RadiusCompError::Intersection);
        SetXY(pendEnd_, q);
        UpdateArcTangent(newArcRadius_, newArcCw_, newArcCentre_, q, newStartTangent_, newSweep_, false);
        if (SweepConsumed(newArcCw_, newSweep_)) Raise(RadiusCompError::Intersection);
    } else if (!newIsArc_) {
        OffsetPoint(newStartTangent_, pendEnd_);
        q = XYZ(pendEnd_);
        const Point3D onNewLine = q;
        if (!IntersectLineCircle(onNewLine, newStartTangent_, pendArcCentre_, pendArcRadius_, q))
            Raise(RadiusCompError::Intersection);
        SetXY(pendEnd_, q);
        CheckPendingSweep();
    } else {
        OffsetNewArcRadius(RadiusCompError::Intersection);
        q = XYZ(pendEnd_);
        if (!IntersectCircles(pendArcCentre_, pendArcRadius_, newArcCentre_, newArcRadius_, q))
            Raise(RadiusCompError::Intersection);
        SetXY(pendEnd_, q);
        CheckPendingSweep();
        UpdateArcTangent(newArcRadius_, newArcCw_, newArcCentre_, q, newStartTangent_, newSweep_, false);
        if (SweepConsumed(newArcCw_, newSweep_)) Raise(RadiusCompError::Intersection);
    }
    EmitPending();
}
