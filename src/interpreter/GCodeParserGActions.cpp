// G actions of GCodeParser that change where the program stands rather than move: setting
// a work offset (G10 L2), scaling (G50, G51), rotation (G68, G69), homing (G52, G74) and
// setting the present position (G92).
//
// The axis words of these lines are values, not a target: once the action is done the
// programmed position is the machine's position again.

#include "interpreter/GCodeParser.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "interpreter/InterpreterErrors.h"
#include "interpreter/Truncate.h"
#include "machine/CommandWord.h"
#include "machine/FrontEnd.h"
#include "machine/MachineState.h"

namespace {

constexpr char AxisLetters[] = {'X', 'Y', 'Z', 'A', 'B', 'C', 'U', 'V', 'W'};

} // namespace

// G10 L2 P<n>: the work offset n (1..6 for G54..G59, 0 for the current one) takes the axis
// words of the line: under G90 the machine coordinates of the programmed point, under G91
// its present value plus the increments.
void GCodeParser::SetWorkOffset()
{
    if (!HasLetter('L') || lCode_ != 2) ThrowError(InterpreterError::UnknownLCode);
    const double p = LetterVar('P');
    if (!HasLetter('P') || !(p >= 0.0 && p <= 6.0)) ThrowError(InterpreterError::PArgumentMissing);
    const int32_t current = privateView_->GetCurrTransNum();
    int32_t n = TruncateToInt(p);
    if (n == 0) n = current;
    // G53 has no offset to set.
    if (n == 0) {
        KeepPositionOfLine();
        return;
    }

    const auto slot = static_cast<size_t>(n - 1);
    AxisVector offset = TheMachineConfig.WorkOffsets[slot];
    const AxisVector machine = privateView_->GetCurrentTransformation().ToMachine(programmedPos_);
    for (const char letter : AxisLetters) {
        if (!HasLetter(letter)) continue;
        const int32_t axis = TheAxisAssignment.GetAxisOfLetter(letter);
        if (axis < 0) continue;
        offset[axis] = incremental_ ? offset[axis] + increments_[axis] : machine[axis];
    }
    TheMachineConfig.WorkOffsets[slot] = offset;

    if (n == current) {
        // The machine takes the new offset at this point of the program; the sync reads
        // the position back in it.
        privateView_->UpdateOffset();
        SelectOffset(53 + n);
    } else {
        KeepPositionOfLine();
    }
    privateView_->PutCurrOffsetToFile();
    privateView_->SetOffsetsDirty();
    attachedView_->SetOffsetsDirty();
}

void GCodeParser::KeepPositionOfLine()
{
    privateView_->SetPosition(previousPos_);
    ReadbackPos();
}

// G51 scales about the programmed point by P on all three axes, or by I, J and K; G50
// ends the scaling. Both act on the node of the machine's view once it has executed
// everything before.
void GCodeParser::SetScalingMode(bool on)
{
    WaitForMachine();
    Transformation& node = attachedView_->GetCurrentTransformation();
    if (on) {
        double factors[3] = {};
        if (HasLetter('P')) {
            factors[0] = factors[1] = factors[2] = LetterVar('P');
        } else if (HasLetter('I') && HasLetter('J') && HasLetter('K')) {
            // I, J and K are stored as lengths (converted from inches); a factor is none.
            factors[0] = LetterVar('I') / unitFactor_;
            factors[1] = LetterVar('J') / unitFactor_;
            factors[2] = LetterVar('K') / unitFactor_;
        } else {
            ThrowError(InterpreterError::ScaleFactorsMissing);
        }
        if (!node.SetScaling(factors[0], factors[1], factors[2], Point3D::FromAxes(programmedPos_)))
            ThrowError(ScalingRefusedError);
    } else {
        node.RemoveScaling();
    }
    FinishTransformationChange(ScaledFlag, on, 51);
}

// G68 R<angle> rotates about the programmed point, about the axis normal to the plane;
// G69 removes every rotation.
void GCodeParser::SetRotationMode(bool on)
{
    WaitForMachine();
    Transformation& node = attachedView_->GetCurrentTransformation();
    if (on) {
        if (!HasLetter('R')) ThrowError(InterpreterError::RotationAngleMissing);
        // G17 (XY) turns about Z, G18 (ZX) about Y, G19 (YZ) about X.
        node.AddRotation(2 - plane_, LetterVar('R'), Point3D::FromAxes(programmedPos_));
    } else {
        node.RemoveRotations();
    }
    FinishTransformationChange(RotatedFlag, on, 68);
}

void GCodeParser::FinishTransformationChange(int32_t bit, bool on, int32_t g)
{
    SetModalFlag(bit, on, g);
    privateView_->SetOffsetsDirty();
    attachedView_->SetOffsetsDirty();
    // The same machine position has other program coordinates now.
    Sync();
}

// G52, G74: homes the axes named in the line (all of them when none is), through the
// homing macro "G74.txt" when the machine homes in a custom order.
void GCodeParser::HomeAxes()
{
    int32_t mask = 0;
    for (int i = 0; i < 3; ++i) {
        const struct {
            char letter;
            int id;
        } names[] = {{static_cast<char>('A' + i), 4 + i}, {static_cast<char>('X' + i), 1 + i},
                     {static_cast<char>('U' + i), 7 + i}};
        for (const auto& name : names) {
            if (!HasLetter(name.letter)) continue;
            const int axis = TheAxisAssignment.GetAxisOfId(name.id);
            if (axis >= 0) mask |= int32_t{1} << axis;
        }
    }
    if (mask == 0) mask = -1;

    if (TheMachineConfig.HomingOrder == MachineConfig::CustomHomingOrder && !inHomingMacro_) {
        // The macro reads the axes as #0.
        callArgs_.assign(1, static_cast<double>(mask));
        RunCodeMacro('G', 74);
        return;
    }
    CommandWord word('G', 74);
    word.argument = mask;
    word.subCode = HasLetter('R') ? 1 : 0;
    SendCmd(word);
    Sync();
    ReadbackFromBackEnd();
}

// G92: the present position reads as the values programmed in the line, by shifting the
// current work offset (not the stored one). Nothing happens in G53.
void GCodeParser::SetCurrentPosition()
{
    const MachineState* active = ActiveMachineState.load();
    if ((active && active->GetCurrTransNum() < 1) || privateView_->GetCurrTransNum() < 1 ||
        attachedView_->GetCurrTransNum() < 1) {
        KeepPositionOfLine();
        return;
    }
    const AxisVector programmed = programmedPos_;
    // Where the machine stands now, in program coordinates.
    Sync();
    const AxisVector present = privateView_->GetPosition();
    AxisVector wanted = present;
    for (const char letter : AxisLetters) {
        const int32_t axis = TheAxisAssignment.GetAxisOfLetter(letter);
        if (axis >= 0 && HasLetter(letter)) wanted[axis] = programmed[axis];
    }
    // The machine position of `present` must become that of `wanted`: the offset moves by
    // the difference of the two in machine coordinates (rotation and scaling included).
    const Transformation& node = privateView_->GetCurrentTransformation();
    const AxisVector offset = node.GetTotalOffset() + node.ToMachine(present) - node.ToMachine(wanted);
    // The machine is idle: its view takes the offset directly, and the sync hands it on.
    attachedView_->SetCurrOffsetVec(offset);
    TheMachineConfig.WorkOffsets[MachineConfig::G92Offset] = offset;
    attachedView_->StoreStateVars();
    Sync();
}
