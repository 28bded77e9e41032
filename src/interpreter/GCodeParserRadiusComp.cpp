// Tool-radius compensation in the interpreter: G40/G41/G42 splice the compensation stage
// in front of the target and out again, and the run keeps it across a stop inside a
// compensated contour so that the resumed run can go on with it.
//
// The stage belongs to the parser that created it (the main program's, or a
// subprogram's whose G41 came first: the caller takes it over at the merge) and is lent
// to subprogram parsers. While it is spliced in, the target pointer of the parser that
// runs points at it; a subprogram's parser takes that pointer over for its run and gives
// it back when it is merged or destroyed, so that a contour may begin or end inside a
// subprogram.

#include "interpreter/GCodeParser.h"

#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"

RadiusComp::Host GCodeParser::RadiusCompHost()
{
    return {privateView_.get(), attachedView_, [this](int32_t code) { ThrowError(code); }};
}

bool GCodeParser::RadiusCompActive() const
{
    return radiusComp_ != nullptr && radiusComp_->IsActive();
}

void GCodeParser::SetRadiusComp(int32_t g)
{
    if (g == 40) {
        // Nothing is sent while no compensation is active (a program's safe header).
        if (!RadiusCompActive()) return;
        radiusComp_->Begin(RadiusCompHost(), RadiusCompOff, &target_, 0.0, false);
        SendModalWord(40, false);
        return;
    }
    if (RepeatsResumedRadiusComp(g)) return;
    CheckRadiusCompOff(false);
    // D is a length of the program (in its units); the tool table's diameter is the
    // machine's, in millimetres.
    const double radius = (HasLetter('D') ? LetterVar('D') * unitFactor_ : privateView_->GetVar(923)) / 2.0;
    // A zero (or negative) radius leaves the compensation off.
    if (!(radius >= TheMachineConfig.PositionTolerance)) return;
    // The offset is taken in X and Y: in another plane it would move the tool out of the
    // plane of its contour.
    if (plane_ != 0) ThrowError(RadiusCompError::NotXYPlane);
    if (radiusComp_ == nullptr) {
        if (!ownedRadiusComp_) ownedRadiusComp_ = std::make_unique<RadiusComp>();
        radiusComp_ = ownedRadiusComp_.get();
    }
    LogMessage(LogPositionError, "SetRadiusComp G%d r=%f", g, radius);
    radiusComp_->Begin(RadiusCompHost(), g == 41 ? RadiusCompLeft : RadiusCompRight, &target_, radius, false);
    SendModalWord(g, true);
}

void GCodeParser::EndRadiusCompAtOnce()
{
    if (!RadiusCompActive()) return;
    // The stage keeps the host and slot of its start; it gives the target pointer back.
    radiusComp_->Begin(RadiusComp::Host{}, RadiusCompOff, nullptr, 0.0, true);
}

void GCodeParser::ReleaseRadiusComp()
{
    if (keepRadiusComp_) return;
    EndRadiusCompAtOnce();
    radiusComp_ = nullptr;
    ownedRadiusComp_.reset();
}

void GCodeParser::ResumeRadiusComp()
{
    if (!keepRadiusComp_ || radiusComp_ == nullptr) return;
    radiusComp_->Begin(RadiusCompHost(), RadiusCompResume, &target_, 0.0, false);
    // The interrupted segment is sent again from its programmed start.
    const Point3D start = attachedView_->GetMotionStart();
    programmedPos_[0] = start.x;
    programmedPos_[1] = start.y;
    LogMessage(LogPositionError, "ResumeRadiusComp side=%d start=(%f,%f)", radiusComp_->GetSide(), start.x, start.y);
}

bool GCodeParser::RepeatsResumedRadiusComp(int32_t g) const
{
    return RadiusCompActive() && radiusComp_->IsResumingLeadIn() &&
           radiusComp_->GetSide() == (g == 41 ? RadiusCompLeft : RadiusCompRight);
}

void GCodeParser::TakeTargetFromParent(GCodeParser& parent)
{
    caller_ = &parent;
    if (radiusComp_ != nullptr) radiusComp_->Rehome(RadiusCompHost(), &parent.target_, &target_);
}

void GCodeParser::ReturnTargetToParent()
{
    GCodeParser* caller = caller_;
    if (caller == nullptr) return;
    caller_ = nullptr;
    // A stage this parser created that the caller did not take over must not stay
    // spliced in.
    if (ownedRadiusComp_) EndRadiusCompAtOnce();
    caller->target_ = target_;
    if (radiusComp_ != nullptr) radiusComp_->Rehome(caller->RadiusCompHost(), &target_, &caller->target_);
}
