/*
 * Holds a working copy of the work offsets, their comments and the park position, so edits reach
 * TheMachineConfig only through Apply. Load has to come first, because Apply overwrites every
 * configured offset and comment from the copy. The park position shares the offsets' array but has
 * no comment and cannot be in use.
 */
#include "runctl/OffsetTable.h"

#include "core/MachineConfig.h"
#include "machine/MachineState.h"


void OffsetTable::Load(int currentTransNum)
{
    for (int i = 0; i < NumOffsets; ++i) {
        entries_[static_cast<size_t>(i)] = TheMachineConfig.WorkOffsets[static_cast<size_t>(i)];
        comments_[static_cast<size_t>(i)] = TheMachineConfig.OffsetComments[static_cast<size_t>(i)];
    }
    entries_[ParkEntry] = TheMachineConfig.ParkPos;
    // The number counts from 1 and entries from 0: 1 selects entry 0, while 0 becomes -1, none in
    // use.
    SetInUse(currentTransNum - 1);
}

AxisVector OffsetTable::GetEntry(int entry) const
{
    return IsEntry(entry) ? entries_[static_cast<size_t>(entry)] : AxisVector();
}

void OffsetTable::SetEntry(int entry, const AxisVector& value)
{
    if (IsEntry(entry)) entries_[static_cast<size_t>(entry)] = value;
}

std::string OffsetTable::GetComment(int entry) const
{
    return entry >= 0 && entry < NumOffsets ? comments_[static_cast<size_t>(entry)] : std::string();
}

void OffsetTable::SetComment(int entry, const std::string& comment)
{
    if (entry < 0 || entry >= NumOffsets) return;
    comments_[static_cast<size_t>(entry)] = comment;
}

void OffsetTable::SetInUse(int entry) { inUse_ = entry >= 0 && entry < NumOffsets ? entry : -1; }

// Reads the configuration, not the copy, so edits not yet applied do not show here.
AxisVector OffsetTable::StoredOffsetInUse() const
{
    return inUse_ >= 0 ? AxisVector(TheMachineConfig.WorkOffsets[static_cast<size_t>(inUse_)]) : AxisVector();
}

AxisVector OffsetTable::ClampToLimits(const AxisVector& position)
{
    AxisVector low, high;
    for (int i = 0; i < NumAxes; ++i) {
        low[i] = TheMachineConfig.Axes[static_cast<size_t>(i)].MinPosition;
        high[i] = TheMachineConfig.Axes[static_cast<size_t>(i)].MaxPosition;
    }
    AxisVector clamped = position;
    clamped.FitToLimits(low, high);
    return clamped;
}

void OffsetTable::ClampPark() { entries_[ParkEntry] = ClampToLimits(entries_[ParkEntry]); }

bool OffsetTable::Apply(MachineState& view) const
{
    for (int i = 0; i < NumOffsets; ++i) {
        TheMachineConfig.WorkOffsets[static_cast<size_t>(i)] = entries_[static_cast<size_t>(i)];
        TheMachineConfig.OffsetComments[static_cast<size_t>(i)] = comments_[static_cast<size_t>(i)];
    }
    // Clamped even if ClampPark was not called; the copy keeps its unclamped value.
    TheMachineConfig.ParkPos = ClampToLimits(entries_[ParkEntry]);
    view.SetCurrOffsetFromFile(inUse_ + 1);
    const bool saved = SaveWorkOffsets();
    // StoreStateVars stands first so that a failed save cannot short-circuit it.
    return view.StoreStateVars() && saved;
}
