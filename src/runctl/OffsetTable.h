#pragma once

// The change object of the work offsets dialog: working copies of the six stored work
// offsets G54..G59 with their comments and of the park position, and the work offset
// chosen for use. The dialog loads it from the machine configuration, edits it while the
// operator types, switches entries and presses "Use", "Current Position ->" or "Current
// Offset ->", and on "Save" hands it to Apply, which stores everything and makes the
// chosen offset the current one of a machine-state view. Until then nothing outside
// changes, so Cancel only drops the object.
//
// GUI thread (the dialog's), while the machine is idle.

#include "core/Coordinates.h"

#include <array>
#include <string>

class MachineState;

class OffsetTable {
public:
    // Entries 0..5 are G54..G59, entry 6 the park position.
    static constexpr int NumOffsets = 6;
    static constexpr int ParkEntry = 6;
    static constexpr int NumEntries = 7;
    // The comment field takes at most this many characters.
    static constexpr int MaxCommentLength = 20;

    // Copies the stored offsets, comments and park position from the machine
    // configuration; the offset in use is transformation number - 1 (none for G53).
    void Load(int currentTransNum);

    AxisVector GetEntry(int entry) const;
    void SetEntry(int entry, const AxisVector& value);
    // The park position has no comment: it reads empty and takes none.
    std::string GetComment(int entry) const;
    void SetComment(int entry, const std::string& comment);

    // The work offset in use: 0..5, or -1 for the machine coordinates.
    int GetInUse() const { return inUse_; }
    void SetInUse(int entry);
    // The stored offset (not the working copy) of the entry in use; zero when none is.
    AxisVector StoredOffsetInUse() const;

    // Every coordinate within the soft limits of its axis (MinPosition..MaxPosition).
    static AxisVector ClampToLimits(const AxisVector& position);
    // The park position's working copy within the soft limits (as the dialog shows it).
    void ClampPark();

    // Stores G54..G59 with their comments and the park position (within the limits) in
    // the machine configuration, makes the offset in use (or G53) the current one of
    // `view` with its stored vector, writes the offsets to "ParameterTable.txt" and the
    // view's state variables to the variable file. False when a file could not be
    // written (the operator has been told; the values in memory are the new ones).
    bool Apply(MachineState& view) const;

private:
    static bool IsEntry(int entry) { return entry >= 0 && entry < NumEntries; }

    std::array<AxisVector, NumEntries> entries_{};
    std::array<std::string, NumOffsets> comments_{};
    int inUse_ = -1;
};
