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
    if (!HasLetter('P') || !(p >= 0.0 && p <= 6.0)) ThrowError(InterpreterError::OffsetNumberMissing);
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
