/*
 * Computes offsets from a transformation and a machine position, reads typed coordinates, and
 * decides display colour and preview rebuilds. ResetOffset builds the wanted program position and
 * leaves the offset to OffsetShowing. Results depend only on the arguments.
 */
#include "runctl/WorkOffsets.h"

#include "core/NumberFormat.h"
#include "machine/Transformation.h"

namespace {

constexpr int ManualMdi = 2;

} // namespace

AxisVector OffsetShowing(const Transformation& transformation, const AxisVector& machine, const AxisVector& program)
{
    // With a plain shift of 10, machine 50 and wanted 0, ToMachine gives 10, so the result is 10 +
    // (50 - 10) = 50.
    return transformation.GetTotalOffset() + (machine - transformation.ToMachine(program));
}

bool ResetOffset(const Transformation& transformation, const AxisVector& machine, int axis, AxisVector& program,
                 AxisVector& offset)
{
    if (axis >= NumAxes) return false;
    // Converted as a whole before one axis is zeroed, so the others keep their present program
    // values.
    AxisVector shown = transformation.ToProgram(machine);
    if (axis < 0)
        shown = AxisVector();
    else
        shown[axis] = 0.0;
    program = shown;
    offset = OffsetShowing(transformation, machine, shown);
    return true;
}

bool ReadTypedCoordinate(std::string_view text, bool inch, bool relative, double current, double& value)
{
    double typed = 0.0;
    if (!ParseDouble(text, typed)) return false;
    if (inch) typed *= MillimetresPerInch;
    value = relative ? current + typed : typed;
    return true;
}

int CoordinateColourMode(int offsetNumber, bool transformationActive)
{
    if (offsetNumber == 0) return 0;
    return transformationActive ? 2 : 1;
}

bool OffsetsNeedRebuild(const OffsetRebuildState& s)
{
    if (s.manualMode != ManualMdi && !s.previewErrorFree) return true;
    if ((s.used & s.changed) != 0) return true;
    // Here a change to any offset counts: used 0x8000 and changed 0x4 share no bit, yet they
    // rebuild.
    if (s.changed != 0 && (s.used & UsedOffsetAtStart)) return true;
    if (s.dirty) return true;
    return s.manualMode == ManualMdi && s.activeOffset != s.mdiStartOffset && (s.used & UsedOffsetAtStart);
}
