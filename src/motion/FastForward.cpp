#include "motion/FastForward.h"

#include "core/Assert.h"
#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/StateChange.h"
#include "machine/Transformation.h"

FastForward::FastForward(GCodeParser* parser)
    : parser_(parser), knifeMachine_(TheGeneralConfig.MachineType == MachineTypeKnifeCutter)
{
    (void)parser_;
}

AxisVector FastForward::ToMachine(const AxisVector& target) const
{
    const MachineState* state = GetMachineState();
    return state ? state->GetCurrentTransformation().ToMachine(target) : target;
}

void FastForward::AddLine(const AxisVector& target, double, bool, Condition*, bool)
{
    endPos_ = ToMachine(target);
}

void FastForward::AddArc(const AxisVector& target, const Point3D& centre, double, int normalAxis, bool clockwise)
{
    endPos_ = ToMachine(target);
    if (!knifeMachine_) return;
    // The knife stands along the arc's tangent at its end. Asked from the end to the end,
    // the arc is a full circle: the end angle lies a turn beyond the start angle
    // (counter-clockwise) or a turn below it (clockwise), which gives the side of the
    // tangent. End and centre are both taken in program coordinates, so that a work
    // offset cannot turn the circle into a part of one and the knife a turn aside.
    const int a = (normalAxis + 1) % 3;
    const int b = (normalAxis + 2) % 3;
    const ArcTangents arc =
        GetArcTangents(target[a], target[b], centre[a], centre[b], target[a], target[b], clockwise);
    endPos_[AxisC] = arc.endAngle + (arc.endAngle > arc.startAngle ? 90.0 : -90.0);
}

void FastForward::SetMotionStart(const Point3D& start, int, int)
{
    if (MachineState* state = GetMachineState()) state->SetMotionStart(start, state->GetMotionTag());
}

void FastForward::AddCmd(const CommandWord& word)
{
    MachineState* state = GetMachineState();
    CORVA_ASSERT_MSG(state, "the run-from tracker has no view");
    if (state) ExecuteStateChange(*state, word);
}
