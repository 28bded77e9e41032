// Arcs, the tangential knife, drum engraving and the park move of GCodeParser.
//
// An arc is found in its plane: the centre words (or R) give the centre, the start is the
// end of the previous line. The plane's first and second axes are (n + 1) % 3 and
// (n + 2) % 3 of the normal axis n, so a counter-clockwise arc turns from the first axis
// towards the second one.
//
// A tangential knife keeps its C axis in the direction of the cut: before each cut the
// knife turns in place (a rapid C-only move), and around large turns it is lifted (M15)
// and lowered again (M14). On a drum the wrapped linear axis becomes the rotary axis, and
// arcs go out as short lines.

#include "interpreter/GCodeParser.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/CommandWord.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

// Length on the drum surface per degree and unit of diameter: pi / 360.
constexpr double DrumLengthPerDegree = 0.008726646259971648;
constexpr double RadiansPerDegree = 0.017453292519943295;
// The lowest path speed of a feed move (units per second).
constexpr double MinPathSpeed = 0.01;
// F words are units per minute; moves take units per second.
constexpr double PerMinute = 0.016666666666666666;
// An arc on the drum goes out in steps of the distance covered in this time (seconds).
constexpr double DrumStepTime = 0.01;
constexpr double MinDrumStep = 0.1; // degrees

// The wrapped linear axis and the rotary axis standing for it on a drum.
struct DrumAxes {
    char linear = 0; // 'Y' or 'X'; 0 without a drum
    char rotary = 0; // 'A' or 'B'
};

DrumAxes GetDrumAxes()
{
    switch (TheMachineConfig.DrumAxis) {
    case 0: return {'Y', 'A'};
    case 1: return {'X', 'B'};
    default: return {};
    }
}

// The point with `first` and `second` on the first and second axis of the plane normal
// to axis n, and `along` on n.
Point3D FromPlane(int n, double first, double second, double along)
{
    switch (n) {
    case 0: return {along, first, second};
    case 1: return {second, along, first};
    default: return {first, second, along};
    }
}

// While radius compensation is on, the compensation stage reports the motion starts.
bool RadiusCompFlagged(const MachineState& view)
{
    return view.TestFlag(RadiusCompLeftFlag) || view.TestFlag(RadiusCompRightFlag);
}

} // namespace

struct GCodeParser::ArcPath {
    Point3D start;
    Point3D centre;
    Point3D end;
    int normal = 2;
    bool clockwise = false;
    ArcTangents tangents;
};

// ---- Arcs -----------------------------------------------------------------------------

bool GCodeParser::EndReadAsStart(int p, int q, double sp, double sq, double ep, double eq) const
{
    // Increments of zero add nothing to the start.
    if (incremental_) return ep == sp && eq == sq;
    const MovedArcEnd& moved = movedArcEnd_;
    if (moved.valid && previousPos_[0] == moved.to[0] && previousPos_[1] == moved.to[1] &&
        previousPos_[2] == moved.to[2]) {
        sp = moved.written[p];
        sq = moved.written[q];
    }
    return IsReadAsStart(sp, sq, ep, eq, HalfUnitOf(finestDecimals_, unitFactor_));
}

void GCodeParser::AddArc(bool clockwise)
{
    const bool drum = TheMachineConfig.DrumEngraving;
    const DrumAxes drumAxes = drum ? GetDrumAxes() : DrumAxes{};
    double drumFactor = 0.0;
    if (drum) {
        drumFactor = TheGeneralConfig.DefaultRotDia * DrumLengthPerDegree;
        // Without a diameter no length on the drum can be turned into an angle.
        if (!(drumFactor > 0.0) || !std::isfinite(drumFactor)) ThrowError(InterpreterError::OutOfRange);
        if (drumAxes.rotary) UnmarkLetter(drumAxes.rotary);
    }

    if (HasLetter('A') || HasLetter('B') || HasLetter('C')) ThrowError(InterpreterError::ArcMovesAbc);
    if (HasLetter('U') || HasLetter('V') || HasLetter('W')) ThrowError(InterpreterError::ArcMovesUvw);
    double feed = privateView_->GetLetterVar('F') * PerMinute;
    if (!(feed >= MinPathSpeed)) ThrowError(InterpreterError::FeedTooSmall);

    if (resumeArc_) {
        for (int axis = 0; axis < 3; ++axis)
            if (!HasLetter(static_cast<char>('X' + axis))) programmedPos_[axis] = previousPos_[axis];
        LogMessage(LogPositionError, "AddArc resumeArc end=(%f,%f,%f)", programmedPos_[0], programmedPos_[1],
                   programmedPos_[2]);
        LogMessage(LogPositionError, "AddArc resumeArc start=(%f,%f,%f)", previousPos_[0], previousPos_[1],
                   previousPos_[2]);
    }

    // Start and end by axis index (the plane's axes are known only below).
    double startAt[3] = {previousPos_[0], previousPos_[1], previousPos_[2]};
    double endAt[3] = {programmedPos_[0], programmedPos_[1], programmedPos_[2]};
    // On the drum the arc lies on the unrolled surface: the wrapped coordinate is the
    // length the rotary axis covers. (Done before the centre is found, so that an R arc
    // is constructed on the same surface it is checked on.)
    if (drum && drumAxes.rotary) {
        const int coordinate = drumAxes.linear == 'Y' ? 1 : 0;
        const int rotary = TheAxisAssignment.GetAxisOfLetter(drumAxes.rotary);
        if (rotary >= 0) {
            startAt[coordinate] = previousPos_[rotary] * drumFactor;
            endAt[coordinate] = programmedPos_[rotary] * drumFactor;
        }
    }

    const bool hasI = HasLetter('I');
    const bool hasJ = HasLetter('J');
    const bool hasK = HasLetter('K');
    int n = 2;
    const bool radiusForm = !hasI && !hasJ && !hasK;
    // The centre word across the selected plane (K in G17, J in G18, I in G19) with both
    // of the plane's or alone: refused by its name.
    const int32_t acrossPlane = InterpreterError::CentreWordNotInXY - plane_;
    if (radiusForm) {
        if (!HasLetter('R')) ThrowError(InterpreterError::UndefinedArc);
        n = plane_ == 1 ? 1 : plane_ == 2 ? 0 : 2;
    } else if (hasI && hasJ && hasK) {
        ThrowError(acrossPlane);
    } else if (hasI && hasJ) {
        n = 2;
    } else if (hasI && hasK) {
        n = 1;
    } else if (hasJ && hasK) {
        n = 0;
    } else if (hasI) {
        if (plane_ == 2) ThrowError(acrossPlane);
        n = plane_ == 1 ? 1 : 2;
    } else if (hasJ) {
        if (plane_ == 1) ThrowError(acrossPlane);
        n = plane_ == 2 ? 0 : 2;
    } else {
        if (plane_ == 0) ThrowError(acrossPlane);
        n = plane_ == 1 ? 1 : 0;
    }
    const int p = (n + 1) % 3;
    const int q = (n + 2) % 3;
    const double sp = startAt[p];
    const double sq = startAt[q];
    double ep = endAt[p];
    double eq = endAt[q];

    // The centre in the plane, and along the normal.
    double cp = 0.0;
    double cq = 0.0;
    double cn = startAt[n];
    if (radiusForm) {
        // R is read as written; it is a length like the axis words.
        const double radius = LetterVar('R') * unitFactor_;
        if (!std::isfinite(radius) || !CalcArcCentre(sp, sq, ep, eq, radius, clockwise, cp, cq))
            ThrowError(InterpreterError::NoArcForRadius);
    } else {
        // The in-plane centre words; a letter that is not in the line keeps the value it
        // last received.
        static constexpr char CentreLetter[3] = {'I', 'J', 'K'};
        cp = privateView_->GetLetterVar(CentreLetter[p]);
        if (!std::isfinite(cp)) ThrowError(InterpreterError::OutOfRange);
        cq = privateView_->GetLetterVar(CentreLetter[q]);
        if (!std::isfinite(cq)) ThrowError(InterpreterError::OutOfRange);
        if (!TheGeneralConfig.CenterAbs) {
            // Offsets from the start, 0 along the normal.
            cp += sp;
            cq += sq;
            cn = 0.0 + startAt[n];
        }
    }

    // Start and end must lie at the same distance from the centre, within the configured
    // tolerance and half a step more: a smaller difference is rounding (of an R centre, of
    // inch values, of the program's decimals) that no machine can tell. A whole circle is
    // only what a post writes as one: its end, as read, its start (EndReadAsStart); an R
    // arc is never one. Any other end ends the arc of the sweep its points give, however
    // short its chord, whatever the tolerance. The centre then moves onto the chord's
    // bisector where that moves the path no further than the radii differ; a whole circle
    // and an arc close to one keep the centre they were given, and their end moves onto the
    // circle through the start (the line after goes on from there). A centre far beyond the
    // travel can pass the first test and lose its digits in the correction: the corrected
    // centre is tested again, so that no arc goes out around a centre that is no number or
    // lies anywhere.
    const double allowance = TheGeneralConfig.CenterTolerance + TheMachineConfig.PositionTolerance;
    if (!RadiiAgree(sp - cp, sq - cq, ep - cp, eq - cq, allowance)) ThrowError(InterpreterError::RadiusDiffers);
    const bool wholeCircle = !radiusForm && EndReadAsStart(p, q, sp, sq, ep, eq);
    FitArcCentre(sp, sq, cp, cq, ep, eq, clockwise, wholeCircle);
    if (!RadiiAgree(sp - cp, sq - cq, ep - cp, eq - cq, allowance)) ThrowError(InterpreterError::RadiusDiffers);
    if (ep != endAt[p] || eq != endAt[q]) {
        if (!drum) {
            movedArcEnd_.valid = true;
            for (int axis = 0; axis < 3; ++axis) movedArcEnd_.written[axis] = endAt[axis];
            programmedPos_[p] = ep;
            programmedPos_[q] = eq;
            for (int axis = 0; axis < 3; ++axis) movedArcEnd_.to[axis] = programmedPos_[axis];
            for (const int axis : {p, q}) {
                const std::string name = TheAxisAssignment.GetAxisName(axis);
                if (!name.empty()) privateView_->SetLetterVar(name[0], programmedPos_[axis]);
            }
        }
        endAt[p] = ep;
        endAt[q] = eq;
    }
    // The square of the radius as GetArcTangents sums it (the radius is its root); most
    // arcs are decided on it without the root. The angles and tangents are found only where
    // they are used.
    const double radiusSquare = (ep - cp) * (ep - cp) + (eq - cq) * (eq - cq);
    // A centre so far away that the square of its radius has no number: its radii agreed
    // only for the digits they lost.
    if (!std::isfinite(radiusSquare)) ThrowError(InterpreterError::RadiusDiffers);
    // An arc without a radius has no plane path to follow: its centre lies on its start,
    // or its end lies so close beside its start that the centre, moved onto their
    // bisector, does.
    if (!RootIsFiniteAndAtLeast(radiusSquare, TheMachineConfig.PositionTolerance))
        ThrowError(InterpreterError::ArcWithoutRadius);
    // Found only where they are used: on the drum, for the knife and for the walk along an
    // arc near the limits.
    std::optional<ArcTangents> found;
    const auto tangents = [&]() -> const ArcTangents& {
        if (!found) found = GetArcTangents(sp, sq, cp, cq, ep, eq, clockwise);
        return *found;
    };
    const Point3D start(startAt[0], startAt[1], startAt[2]);
    const Point3D end(endAt[0], endAt[1], endAt[2]);
    const Point3D centre = FromPlane(n, cp, cq, cn);

    if (drum) {
        AddDrumArc(ArcPath{start, centre, end, n, clockwise, tangents()}, feed);
        return;
    }

    if (!ArcClearlyInsideSquared(*privateView_, start, centre, end, n, radiusSquare)) {
        const ArcTangents& t = tangents();
        const int result = CheckArcKeepout(*privateView_, start, centre, end, clockwise, n, t.radius,
                                           t.startAngle, t.endAngle, t.sweep);
        if (result != LimitOk && !(result == InKeepout && inToolMacro_)) ReportMoveCheck(result);
    }

    const bool knife = IsTangentialTool() && !inToolMacro_;
    if (knife) {
        if (n != 2) ThrowError(InterpreterError::KnifeArcNotXY);
        const ArcTangents& t = tangents();
        const int32_t action = actionCode_;
        const AxisVector arcTarget = programmedPos_;
        privateView_->SetLetterVar('G', 1.0);
        if (resumeArc_) {
            programmedPos_ = lastPosition_;
        } else {
            programmedPos_ = previousPos_;
            double angle = 0.0;
            double length = 0.0;
            XYToPolar(t.startX, t.startY, angle, length);
            InsertCTurn(angle, penDownPending_);
        }
        if (penDownPending_) PenDown();
        programmedPos_[0] = arcTarget[0];
        programmedPos_[1] = arcTarget[1];
        if (TheGeneralConfig.TangentialMode) programmedPos_[2] = arcTarget[2];
        privateView_->SetPosition(programmedPos_);
        SetLetterAndSend('G', action);
        actionCode_ = action;
    }

    if (IsLogEnabled(LogTrajectoryDebug))
        LogMessage(LogTrajectoryDebug, "AddArc to X%1.3f Y%1.3f Z%1.3f", programmedPos_[0], programmedPos_[1],
                   programmedPos_[2]);
    if (!RadiusCompFlagged(*privateView_)) target_->SetMotionStart(start, clockwise ? 2 : 3, 0);
    target_->AddArc(programmedPos_, centre, feed, n, clockwise);

    if (knife) {
        // The knife follows the arc and ends tangent to it.
        const ArcTangents& t = tangents();
        double angle = 0.0;
        double length = 0.0;
        XYToPolar(t.endX, t.endY, angle, length);
        programmedPos_[AxisC] = privateView_->GetCurrentTransformation().TransformAngle(angle);
    }
}

void GCodeParser::AddDrumArc(const ArcPath& arc, double feed)
{
    const ArcTangents& t = arc.tangents;
    const int n = arc.normal;
    const int p = (n + 1) % 3;
    const int q = (n + 2) % 3;
    const DrumAxes drumAxes = GetDrumAxes();
    const int rotary = drumAxes.rotary ? TheAxisAssignment.GetAxisOfLetter(drumAxes.rotary) : -1;
    const int linear = drumAxes.linear ? TheAxisAssignment.GetAxisOfLetter(drumAxes.linear) : -1;
    const int wrapped = drumAxes.linear == 'Y' ? 1 : 0;
    const double drumFactor = TheGeneralConfig.DefaultRotDia * DrumLengthPerDegree;

    const double rise = arc.end[n] - arc.start[n];
    const double length = t.sweep * t.radius * RadiansPerDegree;
    const double total = std::hypot(length, rise);
    CheckCircularVelocity(privateView_->GetCurrentTransformation(), n, length, rise, t.radius, feed);

    double step = t.sweep * DrumStepTime * feed / total;
    step = std::max(std::min(step, 0.8 * TheGeneralConfig.MaxStopAngle), MinDrumStep);
    const double fraction = step / t.sweep;
    const double riseStep = rise * fraction;
    const double angleStep = (t.endAngle - t.startAngle) * fraction;

    if (!RadiusCompFlagged(*privateView_)) target_->SetMotionStart(arc.start, arc.clockwise ? 2 : 3, 0);

    const Transformation& transformation = privateView_->GetCurrentTransformation();
    double angle = t.startAngle;
    double level = arc.start[n];
    double remaining = t.sweep;
    for (;;) {
        angle += angleStep;
        level += riseStep;
        remaining -= std::fabs(step);
        AxisVector point = programmedPos_;
        const bool last = !(remaining > 0.0);
        if (!last) {
            Point3D onArc;
            PolarToXY(angle, t.radius, onArc[p], onArc[q]);
            onArc[p] += arc.centre[p];
            onArc[q] += arc.centre[q];
            onArc[n] = level;
            for (int axis = 0; axis < 3; ++axis) point[axis] = onArc[axis];
            if (rotary >= 0) point[rotary] = onArc[wrapped] / drumFactor;
            if (linear >= 0) point[linear] = previousPos_[linear];
        }
        // The keep-out box is in machine coordinates.
        if (IsInKeepout(Point3D::FromAxes(transformation.ToMachine(point)), false)) ReportMoveCheck(InKeepout);
        target_->AddLine(point, feed, false, nullptr, false);
        if (last) break;
    }
}

// ---- Tangential knife -----------------------------------------------------------------

template <typename Run>
void GCodeParser::KeepingTarget(Run run)
{
    // A macro ends with the position read back from the machine; the line's target (and
    // the axis letters with it) stays, and the move goes there from wherever the macro
    // left the machine.
    const AxisVector target = programmedPos_;
    run();
    programmedPos_ = target;
    StoreAxisLetters(unitFactor_, false);
}

bool GCodeParser::InsertCTurn(double angle, bool force)
{
    const double oldC = programmedPos_[AxisC];
    // fmod first, so that a C far from the direction still takes two steps at most.
    double d = std::fmod(privateView_->GetCurrentTransformation().TransformAngle(angle) - oldC, 360.0);
    while (d > 180.0) d -= 360.0;
    while (d < -180.0) d += 360.0;
    const double newC = oldC + d;
    LogMessage(LogTrajectoryMessage, "InsertCTurn oldC=%f newC=%f force=%d", oldC, newC, force ? 1 : 0);

    const double turn = std::fabs(d);
    const bool needed = force || turn > TheGeneralConfig.TanStopAngle;
    if (needed) {
        if (!force) {
            LogMessage(LogTrajectoryInfo, "InsertCTurn %1.3f>tanStopAng", turn);
            if (turn > TheGeneralConfig.TanSkipAngle) {
                if (privateView_->TestFlag(PenDownFlag)) penDownPending_ = true;
                if (penDownPending_) {
                    LogMessage(LogTrajectoryInfo, "InsertCTurn PenUp %1.3f>tanSkipAng", turn);
                    if (TheGeneralConfig.TangentialMode) SetLetterAndSend('Q', previousPos_[2]);
                    KeepingTarget([this] { ExecuteM(15); });
                }
            }
        }
        AxisVector turnTarget = previousPos_;
        turnTarget[AxisC] = newC;
        LogMessage(LogTrajectoryInfo, "AddLine to X%1.3f Y%1.3f Z%1.3f C%1.3f rapid=1", turnTarget[0], turnTarget[1],
                   turnTarget[2], turnTarget[AxisC]);
        target_->AddLine(turnTarget, -1.0, true, nullptr, true);
    }
    programmedPos_[AxisC] = newC;
    return needed;
}

void GCodeParser::PenDown()
{
    LogMessage(LogTrajectoryMessage, "ExecuteM14 PenDown");
    penDownPending_ = false;
    privateView_->SetFlag(PenDownFlag);
    SetLetterAndSend('Z', programmedPos_[2]);
    SendCmd(CommandWord('M', 14));
    KeepingTarget([this] { RunCodeMacro('M', 14); });
}

void GCodeParser::PrepareKnifeRapid()
{
    // The rapid's Z is where the lifted knife travels.
    SetLetterAndSend('R', LetterVar('Z'));
    if (privateView_->TestFlag(PenDownFlag)) KeepingTarget([this] { ExecuteM(15); });
}

bool GCodeParser::PrepareKnifeFeed()
{
    // Only a cut that starts with the pen up needs preparing.
    if (penDownPending_ || privateView_->TestFlag(PenDownFlag)) return true;
    SetLetterAndSend('Q', LetterVar('Z'));
    const double dx = programmedPos_[0] - previousPos_[0];
    const double dy = programmedPos_[1] - previousPos_[1];
    if (dx != 0.0 || dy != 0.0) {
        double angle = 0.0;
        double length = 0.0;
        XYToPolar(dx, dy, angle, length);
        InsertCTurn(angle, true);
        privateView_->SetFlag(PenDownFlag);
        return true;
    }
    // A plunge alone: the knife goes down with the first cut, already turned.
    if (HasLetter('F')) SetLetterAndSend('P', LetterVar('F'));
    LogMessage(LogTrajectoryMessage, "ExecuteG defered Pen down");
    penDownPending_ = true;
    programmedPos_[2] = previousPos_[2];
    return false;
}

bool GCodeParser::KnifeTurnBeforeLine()
{
    const AxisVector cutTarget = programmedPos_;
    // The knife waits where the last line ended, already turned when G1 turned it for the
    // first cut (so that this turn is not output twice).
    const auto stayAtStart = [&] {
        programmedPos_ = previousPos_;
        programmedPos_[AxisC] = cutTarget[AxisC];
    };
    const bool keepC = HasLetter('C');
    bool changed = false;
    if (!keepC) {
        double angle = 0.0;
        double length = 0.0;
        XYToPolar(cutTarget[0] - previousPos_[0], cutTarget[1] - previousPos_[1], angle, length);
        if (length != 0.0) {
            stayAtStart();
            InsertCTurn(angle, penDownPending_);
            changed = true;
        }
    }
    if (penDownPending_) {
        if (!changed) stayAtStart();
        changed = true;
        PenDown();
    }
    if (changed) {
        programmedPos_[0] = cutTarget[0];
        programmedPos_[1] = cutTarget[1];
        if (TheGeneralConfig.TangentialMode) programmedPos_[2] = cutTarget[2];
    }
    return keepC;
}

// ---- Drum engraving -------------------------------------------------------------------

char GCodeParser::DrumWordLetter(char letter) const
{
    const DrumAxes drumAxes = GetDrumAxes();
    return drumAxes.linear && letter == drumAxes.linear ? drumAxes.rotary : letter;
}

void GCodeParser::MapDrumAxisWord(char& letter, double& value)
{
    const DrumAxes drumAxes = GetDrumAxes();
    if (!drumAxes.linear) return;
    if (letter == drumAxes.linear) {
        const double diameter = TheGeneralConfig.DefaultRotDia;
        // Without a diameter no length on the drum can be turned into an angle.
        if (!(diameter > 0.0) || !std::isfinite(diameter)) ThrowError(InterpreterError::OutOfRange);
        letter = drumAxes.rotary;
        value = value / (diameter * DrumLengthPerDegree);
    }
    if (!drumYZeroed_) {
        const int linear = TheAxisAssignment.GetAxisOfLetter(drumAxes.linear);
        if (linear >= 0) programmedPos_[linear] = 0.0;
        privateView_->SetLetterVar(drumAxes.linear, 0.0);
        drumYZeroed_ = true;
    }
}

// ---- Park move ------------------------------------------------------------------------

void GCodeParser::MoveToParkPos()
{
    CheckRadiusCompOff(false);
    LogMessage(LogOffsetsMessage, "MoveToParkPos");
    const AxisVector park = privateView_->GetCurrentTransformation().ToProgram(TheMachineConfig.ParkPos);
    AxisVector parkTarget = programmedPos_;
    const bool named = HasAxisWord();
    for (int axis = 0; axis < NumAxes; ++axis) {
        if (named) {
            // The words name the axes; their values are not used: not as a target, nor as a
            // point on the way (G28 Z0 above the work must not first go down to Z0).
            const std::string name = TheAxisAssignment.GetAxisName(axis);
            if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z' && HasLetter(name[0])) {
                parkTarget[axis] = park[axis];
                programmedPos_[axis] = previousPos_[axis];
            }
        } else if (!TheMachineConfig.Axes[static_cast<size_t>(axis)].ExcludeG28) {
            parkTarget[axis] = park[axis];
        }
    }
    // Each leg starts where the one before ended.
    const auto leg = [this] {
        AddLine(-1.0);
        previousPos_ = programmedPos_;
    };
    if (parkTarget[2] > programmedPos_[2]) {
        programmedPos_[2] = parkTarget[2];
        leg();
        programmedPos_ = parkTarget;
    } else {
        const double z = programmedPos_[2];
        programmedPos_ = parkTarget;
        programmedPos_[2] = z;
        leg();
        programmedPos_[2] = parkTarget[2];
    }
    leg();
    Sync();
}
