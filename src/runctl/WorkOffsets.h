#pragma once

// The arithmetic of the main window's work-offset commands, apart from the window: the
// offset that makes the machine's position read a wanted program position (axis reset,
// typed coordinate), the reading of a typed coordinate, the colour mode of the coordinate
// displays and the test whether an offset change needs a new preview. The main window
// calls these on the GUI thread; they hold no state.

#include "core/Coordinates.h"

#include <cstdint>
#include <string_view>

class Transformation;

// Bits of the interpreter's used-offset mask (GCodeParser::GetUsedOffsets).
inline constexpr std::uint32_t UsedTemporaryOffset = 0x80;
inline constexpr std::uint32_t UsedOffsetAtStart = 0x8000;

// The total offset under which `machine` (machine coordinates) reads `program` through
// `transformation`: its total offset plus machine - ToMachine(program).
AxisVector OffsetShowing(const Transformation& transformation, const AxisVector& machine, const AxisVector& program);

// A reset of one axis (0..8) or of every axis (negative): `program` becomes the machine
// position in program coordinates with that axis (all axes) at 0, `offset` the total
// offset that shows it. False, nothing set, for an axis above 8.
bool ResetOffset(const Transformation& transformation, const AxisVector& machine, int axis, AxisVector& program,
                 AxisVector& offset);

// A coordinate typed for an axis: the text in the display unit (inch when `inch`, turned
// into millimetres; a rotary axis is never converted), added to `current` when `relative`.
// False, and `value` untouched, when the text is empty or no number: nothing is to change.
bool ReadTypedCoordinate(std::string_view text, bool inch, bool relative, double current, double& value);

// The colour mode of the coordinate displays: 0 machine coordinates (G53), 2 a work
// offset whose transformation rotates, scales or maps, else 1.
int CoordinateColourMode(int offsetNumber, bool transformationActive);

// What the rebuild test after an offset change looks at.
struct OffsetRebuildState {
    int manualMode = 0;            // the main window's manual-action mode (2: MDI)
    bool previewErrorFree = true;  // the last preview ended cleanly
    std::uint32_t used = 0;        // the interpreter's used-offset mask
    std::uint32_t changed = 0;     // the view's changed-offset mask (bit n = offset n)
    bool dirty = false;            // the view's offsets are dirty
    int activeOffset = 0;          // the view's offset number now
    int mdiStartOffset = 0;        // the offset number when the MDI text started
};
bool OffsetsNeedRebuild(const OffsetRebuildState& state);
