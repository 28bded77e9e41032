/*
 * Keeps one view's modal state: the selected work offset, tool, flags, variables and position. The
 * position is held in program coordinates, so selecting a node or setting its offset first
 * converts it to machine coordinates with the old values and back with the new ones; the machine
 * point stays put while its program coordinates change. Offsets travel from the configuration
 * through SetCurrOffsetFromFile into the current node, and back through PutCurrOffsetToFile. Views
 * can work on their own nodes or on the configuration's shared ones, as SetCurrTransLevel decides.
 * InitMachineStates has to run before the two global views are used.
 */
#include "machine/MachineState.h"

#include "machine/CommandWord.h"

#include "core/Assert.h"
#include "core/GuiThread.h"
#include "core/AxisAssignment.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "machine/ConfigTransformSet.h"
#include "machine/RunTimeCounter.h"
#include "machine/SurfaceCorrection.h"
#include "machine/ToolOffsetLookup.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <wx/translation.h>

// InitMachineStates creates the two views and ShutDownMachineStates deletes them;
// ActiveMachineState owns nothing.
MachineState* RealState = nullptr;
MachineState* SimState = nullptr;
std::atomic<MachineState*> ActiveMachineState{nullptr};

namespace {

// State variables kept in the variable file.
constexpr int OffsetVar = 900;       // #900..#908 the selected work offset
constexpr int SelectedVar = 909;     // the selected work offset 0..6
constexpr int G92Var = 910;          // #910..#918 the G92 offset
constexpr int ToolNumberVar = 920;
constexpr int ToolPlaceVar = 921;
constexpr int ToolLengthVar = 925;

constexpr int AxisIdU = 7;
constexpr int AxisIdV = 8;
constexpr int AxisIdW = 9;

// Tags of the views' own nodes continue from here.
std::atomic<int32_t> transformationCounter{20};
std::atomic<bool> tangentialToolFlag{false};
std::atomic<ActivePositionReader> activePositionReader{nullptr};

// These nodes belong to the configuration, not to a view, so an offset set on one of them through
// one view also holds for the others that use it.
ConfigTransformSet& ConfigNodes()
{
    return GetConfigTransforms(TheMachineConfig);
}

// 0 is the machine frame (G53) and 1 upwards are the work offsets (G54 and on). The arrays hold
// work offsets only and are indexed with n - 1, which is why 0 is handled apart.
bool IsTransNum(int n)
{
    return n >= 0 && n <= MachineState::NumOwnTransformations;
}

bool IsAxis(int axis)
{
    return axis >= 0 && axis < NumAxes;
}

// A variable as a whole number: false for a value that is no finite number or lies
// outside the integer range (a hand-edited file), which callers treat as invalid.
bool TruncateVar(double value, int& result)
{
    // Casting a double outside the int range is undefined, so the range is tested first. The
    // bounds lie one beyond int and are excluded because the cast drops the fraction: 2147483647.9
    // passes and gives 2147483647, 2147483648.0 fails. On failure `result` is left as it was.
    if (!std::isfinite(value) || value <= std::numeric_limits<int>::min() - 1.0 ||
        value >= std::numeric_limits<int>::max() + 1.0)
        return false;
    result = static_cast<int>(value);
    return true;
}

// Drops the fraction (3.9 gives 3) and turns an invalid value into 0.
int VarAsInt(double value)
{
    int result = 0;
    return TruncateVar(value, result) ? result : 0;
}

} // namespace

// ---- Construction and copies ----------------------------------------------------------

MachineState::MachineState(std::string name) : name_(std::move(name))
{
    // A view starts on the machine frame; the pointer has to be valid before any method converts a
    // position.
    currentTransformation_ = &ConfigNodes().MachineFrame();
    // The counter is raised before use, so the first node made gets tag 21.
    for (Transformation& t : ownTransformations_) t.SetTag(++transformationCounter);
    ClearTransformations();
}

MachineState::~MachineState()
{
    // Destroying a view that is not the active one, such as a temporary copy, must leave the
    // active pointer alone.
    if (ActiveMachineState.load() == this) ActiveMachineState = nullptr;
}

std::unique_ptr<MachineState> MachineState::Copy(const MachineState& source, std::string_view suffix)
{
    auto copy = std::make_unique<MachineState>(source.GetName() + std::string(suffix));
    copy->position_ = source.position_;
    copy->motionStart_ = source.motionStart_;
    copy->motionTag_ = source.motionTag_.load();
    copy->machineEnd_ = source.machineEnd_;
    copy->flags_ = source.flags_.load();
    copy->currTrans_ = source.currTrans_.load();
    copy->toolNumber_ = source.toolNumber_.load();
    copy->toolPlace_ = source.toolPlace_.load();
    copy->offsetChangedMask_ = source.offsetChangedMask_.load();
    copy->offsetsDirty_ = source.offsetsDirty_.load();
    copy->globalTrans_ = source.globalTrans_.load();
    copy->toolLength_ = source.toolLength_.load();
    copy->currentLine_ = source.currentLine_.load();
    copy->backlashSigns_ = source.backlashSigns_.load();
    copy->toolOffsetOn_ = source.toolOffsetOn_.load();
    copy->toolOffset_ = source.toolOffset_;
    copy->toolOffsetAxis_ = source.toolOffsetAxis_.load();
    copy->CopyVars(source, 0, MinGlobal);
    for (int i = 0; i < NumOwnTransformations; ++i)
        copy->ownTransformations_[static_cast<size_t>(i)] = source.ownTransformations_[static_cast<size_t>(i)];
    const std::string name = copy->GetName();
    LogMessage(LogOffsetsInfo, "MachineState::Copy to %s from %s tag=%d", name.c_str(), source.GetName().c_str(),
               copy->ownTransformations_[0].GetTag());
    // The copy's node equals the source's, so its program position is the source's: take it
    // as it is rather than through a round trip that could move it by a rounding error.
    copy->currentTransformation_ = source.currentTransformation_.load();
    // Until here the pointer may still lead into the source's own nodes. This call moves it to the
    // copy's node of the same number, so the copy can outlive its source.
    copy->SelectCurrTrans();
    copy->position_ = source.position_;
    return copy;
}

// Overwrites this view with the source's state, except that marks for changed offsets are added to
// those already here. The current line and the choice between own and configuration nodes
// (globalTrans_) stay this view's.
void MachineState::Merge(const MachineState& source)
{
    if (&source == this) return;
    const std::string name = GetName();
    const std::string sourceName = source.GetName();
    const Point3D start = source.GetMotionStart();
    LogMessage(LogOffsetsInfo, "Merge() target=%s from=%s start=(%f,%f,%f)", name.c_str(), sourceName.c_str(), start.x,
               start.y, start.z);
    position_ = source.position_;
    motionStart_ = source.motionStart_;
    motionTag_ = source.motionTag_.load();
    machineEnd_ = source.machineEnd_;
    currTrans_ = source.currTrans_.load();
    // position_ now holds the source's program coordinates, so the source's node is borrowed to
    // read them. SelectCurrTrans at the end uses it for the conversion to machine coordinates and
    // then switches to this view's node; it must therefore come after the own nodes have been
    // copied.
    currentTransformation_ = source.currentTransformation_.load();
    toolNumber_ = source.toolNumber_.load();
    toolPlace_ = source.toolPlace_.load();
    toolLength_ = source.toolLength_.load();
    flags_ = source.flags_.load();

    const uint32_t oldSigns = backlashSigns_.load();
    const uint32_t newSigns = source.backlashSigns_.load();
    LogMessage(LogOffsetsInfo, "Backlash Merge old %x", oldSigns);
    if (oldSigns != newSigns) LogMessage(LogOffsetsInfo, "Backlash Merge Change!!!");
    backlashSigns_ = newSigns;
    LogMessage(LogOffsetsInfo, "Backlash Merge new %x", newSigns);

    toolOffsetOn_ = source.toolOffsetOn_.load();
    toolOffset_ = source.toolOffset_;
    toolOffsetAxis_ = source.toolOffsetAxis_.load();
    // Bit n stands for work offset n: G54 marked here (binary 0010) and G56 marked in the source
    // (1000) give 1010.
    offsetChangedMask_ |= source.offsetChangedMask_.load();
    if (source.offsetsDirty_.load()) offsetsDirty_ = true;
    CopyVars(source, MinGlobal, MinGlobal);
    for (size_t i = 0; i < ownTransformations_.size(); ++i) ownTransformations_[i] = source.ownTransformations_[i];
    LogMessage(LogOffsetsInfo, "MachineState::Merge to %s from %s tag=%d", name.c_str(), sourceName.c_str(),
               ownTransformations_[0].GetTag());
    SelectCurrTrans();
}

void MachineState::SetMotionStart(const Point3D& start, int32_t tag)
{
    motionStart_ = start;
    motionTag_ = tag;
}

// ---- Flags ----------------------------------------------------------------------------

void MachineState::SetFlag(int bit, bool on)
{
    // Switching off goes through ClearFlag, which also logs the end of mapping.
    if (!on) {
        ClearFlag(bit);
        return;
    }
    // The atomic OR keeps a change that another thread makes to a different bit at the same
    // moment. A bit outside 0..31 is ignored, as shifting by it would be undefined.
    if (bit >= 0 && bit < 32) flags_.fetch_or(uint32_t{1} << bit, std::memory_order_acq_rel);
}

void MachineState::ClearFlag(int bit)
{
    if (bit < 0 || bit >= 32) return;
    flags_.fetch_and(~(uint32_t{1} << bit), std::memory_order_acq_rel);
    if (bit == MappedFlag) LogMessage(LogOffsetsDebug, "Clear L49!!!");
}

// ---- Transformations and work offsets ---------------------------------------------------

Transformation& MachineState::GetOwnTransformation(int n)
{
    CORVA_ASSERT_MSG(n >= 0 && n < NumOwnTransformations, "index >= 0 && index <= 5");
    // The index counts from 0 here, so 0 is G54, unlike the number SetCurrTransNum takes. A bad
    // index is reported and then answered with node 0, so the reference is valid even where the
    // assertion lets the program go on.
    return ownTransformations_[static_cast<size_t>(n >= 0 && n < NumOwnTransformations ? n : 0)];
}

const Transformation& MachineState::GetOwnTransformation(int n) const
{
    return const_cast<MachineState*>(this)->GetOwnTransformation(n);
}

// Picks the node by number and level. With n = 2 it is the configuration's Work(2) when
// globalTrans_ is on, otherwise ownTransformations_[1].
Transformation& MachineState::SelectedNode()
{
    const int n = currTrans_.load();
    if (n == 0) return ConfigNodes().MachineFrame();
    if (globalTrans_.load()) return ConfigNodes().Work(n);
    return ownTransformations_[static_cast<size_t>(n - 1)];
}

void MachineState::SetCurrTransNum(int n)
{
    CORVA_ASSERT_MSG(IsTransNum(n), "index >= 0 && index <= 6");
    // Choosing the number already selected does nothing, not even a refresh of the flags; after
    // changing the level or the nodes themselves, call SelectCurrTrans directly.
    if (!IsTransNum(n) || n == currTrans_.load()) return;
    currTrans_ = n;
    SelectCurrTrans();
}

void MachineState::SelectCurrTrans()
{
    // The machine point has to be taken before the pointer changes. With plain offsets, program X
    // 10 under an offset of 100 is machine X 110; under a new offset of 30 it becomes program X
    // 80.
    const AxisVector machine = GetCurrentTransformation().ToMachine(position_);
    Transformation& node = SelectedNode();
    currentTransformation_ = &node;
    LogMessage(LogOffsetsDebug, "SetCurrTransNum tag=%d", node.GetTag());
    // The flags and the new program position are read from the node only after its update.
    node.Update();
    SetFlag(RotatedFlag, node.IsRotated());
    SetFlag(ScaledFlag, node.IsScaled());
    SetFlag(MappedFlag, node.IsMapped());
    position_ = node.ToProgram(machine);
    const int n = currTrans_.load();
    // Mirrors the selection in its variable, from which LoadStateFromVarFile restores it.
    SetVar(SelectedVar, n);
    const std::string name = GetName();
    LogMessage(LogOffsetsInfo, "SetCurrTransNum view=%s G%d MDI=%d", name.c_str(), 53 + n, globalTrans_.load());
}

void MachineState::SetCurrTransLevel(bool global, bool reset)
{
    const int n = currTrans_.load();
    // Has to be worked out before globalTrans_ is overwritten: true only when the view goes from
    // its own nodes to the configuration's with a work offset selected.
    const bool moving = !globalTrans_.load() && global && n > 0;
    globalTrans_ = global;
    char text[160];
    std::snprintf(text, sizeof text, "### SetCurrTransLevel %s glob=%d res=%d", GetName().c_str(), global, reset);
    LogZ(text);
    if (reset) {
        ClearTransformations();
        LogZ("### SetCurrTransLevel 2");
    }
    // The number has not changed, so SetCurrTransNum would return early; only this direct call
    // switches between the own and the configuration node.
    SelectCurrTrans();
    LogZ("### SetCurrTransLevel 3");
    if (global) {
        SetCurrOffsetFromFile(n);
        LogZ("### SetCurrTransLevel 4");
    }
    // Runs after the reload above, so the own node, no longer the selected one, receives the
    // configuration node's fresh total offset.
    if (moving) ownTransformations_[static_cast<size_t>(n - 1)].SetOffset(ConfigNodes().Work(n).GetTotalOffset());
}

void MachineState::ClearTransformations()
{
    const std::string name = GetName();
    LogMessage(LogOffsetsDebug, "ClearTransformations %s.trans3", name.c_str());
    ConfigTransformSet& config = ConfigNodes();
    for (int i = 0; i < NumOwnTransformations; ++i) {
        Transformation& own = ownTransformations_[static_cast<size_t>(i)];
        own.Clear();
        // Ties own node i to work offset i + 1 (node 0 to G54) again after each clearing.
        own.SetParent(&config.Work(i + 1));
    }
}

void MachineState::SetCurrOffsetVec(const AxisVector& offset)
{
    // The machine frame has no offset to set, so the call is reported and then ignored.
    const int n = currTrans_.load();
    CORVA_ASSERT_MSG(n > 0, "G53 must not be altered");
    if (n <= 0) return;
    const std::string name = GetName();
    const AxisVector before = position_;
    LogMessage(LogOffsetsInfo, "SetCurrOffsetVec view=%s G%d X%1.3f Y%1.3f Z%1.3f", name.c_str(), 53 + n, offset[0],
               offset[1], offset[2]);
    LogMessage(LogOffsetsInfo, "SetCurrOffsetVec currPos= X%1.3f Y%1.3f Z%1.3f", before[0], before[1], before[2]);

    // Changes whichever node is current, which with globalTrans_ on is the shared configuration
    // node. The caller passes Z with the tool length already added when G43 is active. With plain
    // offsets, machine X 110 and an offset going from 100 to 60, the program position goes from 10
    // to 50.
    Transformation& node = GetCurrentTransformation();
    const AxisVector machine = node.ToMachine(before);
    node.SetOffset(offset);
    const AxisVector after = node.ToProgram(machine);
    position_ = after;

    LogMessage(LogOffsetsInfo, "SetCurrOffsetVec newPos= X%1.3f Y%1.3f Z%1.3f", after[0], after[1], after[2]);
    if (MachineState* active = ActiveMachineState.load())
        LogMessage(LogOffsetsInfo, "SetCurrOffsetVec ###ActToolLen=%1.3f", active->GetCurrToolLength());
    LogMessage(LogOffsetsInfo, "SetCurrOffsetVec ###OffsetZ=%1.3f", node.GetTotalOffset()[2]);
}

void MachineState::SetCurrOffsetGlobal(const AxisVector& offset)
{
    SetCurrOffsetVec(offset);
    const int n = currTrans_.load();
    if (n < 1 || n > NumOwnTransformations) return;
    // Records which work offset was changed until ResetOffsetChanged; for G55 (n = 2) this adds
    // the value 4.
    offsetChangedMask_ |= uint32_t{1} << n;
    AxisVector stored = offset;
    // The variables hold the offset without the tool length, just as SetCurrOffsetFromFile writes
    // them: Z -50 with a tool of 20 is stored as -70. The configuration's table is not changed
    // here; PutCurrOffsetToFile does that.
    if (TestFlag(ToolLengthOffsetFlag)) stored[2] -= GetCurrToolLength();
    for (int i = 0; i < NumAxes; ++i) SetVar(OffsetVar + i, stored[i]);
    LogMessage(LogOffsetsInfo, "SetCurrOffsetGlobal G%d X%1.3f Y%1.3f Z%1.3f", 53 + n, stored[0], stored[1], stored[2]);
}

double MachineState::GetCurrAxisOffset(int axis) const
{
    // A single axis offset is meant to be read only while no transformation is active. An axis out
    // of range gives 0.
    CORVA_ASSERT_MSG(!TransformationIsActive(), "!TransformationIsActive ()");
    return IsAxis(axis) ? GetCurrentTransformation().GetTotalOffset(axis) : 0.0;
}

void MachineState::SetCurrOffsetFromFile(int n)
{
    CORVA_ASSERT_MSG(IsTransNum(n), "index >= 0 && index <= 6");
    if (!IsTransNum(n)) return;
    // Selects the node first, because the offset below is set on the current one. The values come
    // from the configuration in memory, not from the disk, and for G53 they stay 0.
    SetCurrTransNum(n);
    AxisVector offset;
    if (n >= 1) offset = TheMachineConfig.WorkOffsets[static_cast<size_t>(n - 1)];

    MachineState* active = ActiveMachineState.load();
    LogMessage(LogOffsetsInfo, "SetCurrOffsetFromFile G%d act=%d X%1.3f Y%1.3f Z%1.3f", 53 + n, active == this,
               offset[0], offset[1], offset[2]);
    LogMessage(LogOffsetsInfo, "SetCurrOffsetFromFile trans tag=%d act=%d", GetCurrentTransformation().GetTag(),
               active ? active->GetCurrentTransformation().GetTag() : 0);
    // Stored before the tool length is added, so the variables show the bare work offset.
    for (int i = 0; i < NumAxes; ++i) SetVar(OffsetVar + i, offset[i]);

    if (n >= 1) {
        if (TestFlag(ToolLengthOffsetFlag)) {
            // With G43 active the node carries both parts: a stored Z of -70 and a tool length of
            // 20 give -50.
            offset[2] += GetCurrToolLength();
            LogMessage(LogOffsetsInfo, "  +G43 offset len=%1.3f Z=%1.3f", GetCurrToolLength(), offset[2]);
        }
        SetCurrOffsetVec(offset);
    }
    // In the machine frame the tool offset is switched off, with any work offset it is on.
    EnableToolOffset(n >= 1);

    ConfigTransformSet& config = ConfigNodes();
    Transformation& node = GetCurrentTransformation();
    node.SetMapping(n >= 1 && config.GetSurfaceMapping(n));
    // The flag has to be taken again after SetMapping, since SelectCurrTrans read it earlier, or
    // did not run at all if the number was unchanged.
    SetFlag(MappedFlag, node.IsMapped());
    const SurfaceCorrection* map = GetSurfaceCorrection();
    LogMessage(LogOffsetsInfo, "  Mapping mapIsEnable=%d flag=%d", map && map->IsEnabled(), TestFlag(MappedFlag));
}

// Reloads the selected offset from the configuration, so an offset given only to SetCurrOffsetVec
// or SetCurrOffsetGlobal is replaced by the configured one.
void MachineState::UpdateOffset()
{
    LogMessage(LogOffsetsDebug, "MachineState::UpdateOffset()");
    SetCurrOffsetFromFile(currTrans_.load());
}

void MachineState::SetSurfaceMapping(bool on)
{
    const int n = currTrans_.load();
    LogMessage(LogOffsetsInfo, "SetSurfaceMapping G%d on=%d", 53 + n, on);
    // Records the choice for the work offset; this view's MappedFlag is not touched here and
    // follows when the offset is next loaded or its node selected. In G53 the call has no effect.
    if (n >= 1) ConfigNodes().SetSurfaceMapping(n, on);
}

bool MachineState::PutCurrOffsetToFile()
{
    const int n = currTrans_.load();
    LogMessage(LogOffsetsInfo, "PutCurrOffsetToFile G%d", 53 + n);
    bool saved = true;
    if (n >= 1) {
        AxisVector offset = GetCurrentTransformation().GetTotalOffset();
        // Takes the tool length out again, because loading adds it: -50 with a tool of 20 is saved
        // as -70 and loads as -50. Saving -50 would count the tool twice.
        if (TestFlag(ToolLengthOffsetFlag)) offset[2] -= GetCurrToolLength();
        TheMachineConfig.WorkOffsets[static_cast<size_t>(n - 1)] = offset;
        saved = SaveStateToVarFile();
    }
    // The call stands first in the condition so that the parameter file is saved even when the
    // variable file failed.
    return SaveWorkOffsets() && saved;
}

namespace {

bool SaveWorkOffsetsNow()
{
    // Fills the parameter file's content from the configuration, which must happen before the
    // write. If the write fails, the new offsets remain in memory.
    TheMachineConfig.SaveOffsets(ParameterTableFile);
    if (ParameterTableFile.Write()) return true;
    LogMessage(LogUserError, "ParameterTable.txt could not be written");
    TellFailedWrite(wxGetTranslation("System error!").ToStdString(wxConvUTF8), ParameterTableFile);
    return false;
}

} // namespace

bool SaveWorkOffsets()
{
    // The parameter file is the GUI thread's: a machine's worker (the end of a run, L53)
    // hands the save over.
    if (MayRunGuiWorkHere()) return SaveWorkOffsetsNow();
    RunOnGuiThread([] { SaveWorkOffsetsNow(); });
    // True here means that the save was handed over, not that it succeeded; a later failure is
    // only logged and shown by SaveWorkOffsetsNow.
    return true;
}

// ---- Tool -----------------------------------------------------------------------------

void MachineState::SetCurrTool(int number, int place, double length)
{
    const std::string name = GetName();
    LogMessage(LogOffsetsInfo, "SetCurrTool view=%s T=%d", name.c_str(), number);
    toolNumber_ = number;
    toolPlace_ = place;
    toolLength_ = length;
    // Must follow the new length: with G43 active the reload puts it into the Z offset and
    // recomputes the program position. The tool's own X, Y, Z offset is not looked up here; that
    // is UpdateToolOffset's part.
    UpdateOffset();
}

void MachineState::UpdateToolOffset()
{
    const ToolOffsetLookup* tools = GetToolOffsetLookup();
    Point3D offset;
    int lengthAxis = 0;
    // Without a lookup, or for a tool it does not find, the previous offset and its on/off state
    // stay in force.
    if (!tools || !tools->FindToolOffset(toolNumber_.load(), toolPlace_.load(), offset, lengthAxis)) return;
    SetToolOffset(offset, lengthAxis);
    EnableToolOffset(currTrans_.load() > 0);
    LogMessage(LogOffsetsInfo, "### UpdateToolOffset tool=%f", static_cast<double>(toolNumber_.load()));
}

void MachineState::EnableToolOffset(bool on)
{
    toolOffsetOn_ = on;
    LogMessage(LogOffsetsDebug, "EnableToolOffset ena=%d", on);
}

void MachineState::SetToolOffset(const Point3D& offset, int lengthAxis)
{
    toolOffset_ = offset;
    int axis = -1;
    if (lengthAxis == 1) {
        axis = TheAxisAssignment.GetAxisOfId(AxisIdU);
    } else if (lengthAxis == 2) {
        axis = TheAxisAssignment.GetAxisOfId(AxisIdV);
    } else if (lengthAxis == 3) {
        axis = TheAxisAssignment.GetAxisOfId(AxisIdW);
        LogMessage(LogOffsetsDebug, "SetToolOffset W");
    } else {
        LogMessage(LogOffsetsDebug, "SetToolOffset Z");
    }
    // Z (index 2) is the fallback for any other length axis and for a U, V or W that is not
    // assigned. SwapToolAxis then exchanges Z with itself and changes nothing.
    toolOffsetAxis_ = IsAxis(axis) ? axis : 2;
}

// Subtracts first and swaps second, the exact reverse of AddToolOffset. With length axis 3 and a Z
// offset of 5, the values 25 (Z) and 7 (axis 3) become 20 and 7, then 7 and 20.
void MachineState::RemoveToolOffset(AxisVector& v) const
{
    if (!IsToolOffsetOn()) return;
    const Point3D offset = toolOffset_;
    v[0] -= offset.x;
    v[1] -= offset.y;
    v[2] -= offset.z;
    SwapToolAxis(v);
}

// Swaps first and adds second: 7 (Z) and 20 (axis 3) become 20 and 7, then 25 and 7 with a Z
// offset of 5. In the other order the offset would land on the wrong axis.
void MachineState::AddToolOffset(AxisVector& v) const
{
    if (!IsToolOffsetOn()) return;
    SwapToolAxis(v);
    const Point3D offset = toolOffset_;
    v[0] += offset.x;
    v[1] += offset.y;
    v[2] += offset.z;
}

void MachineState::SwapToolAxis(AxisVector& v) const
{
    if (IsToolOffsetOn()) std::swap(v[2], v[GetToolOffsetAxis()]);
}

// ---- Limits ---------------------------------------------------------------------------

double MachineState::GetLowerLimit(int axis) const
{
    return GetLimit(axis, false);
}

double MachineState::GetUpperLimit(int axis) const
{
    return GetLimit(axis, true);
}

double MachineState::GetLimit(int axis, bool upper) const
{
    double lower = 0.0;
    double higher = 0.0;
    GetLimits(axis, lower, higher);
    return upper ? higher : lower;
}

// `axis` must be a valid index, as it goes into the axis table unchecked.
void MachineState::GetLimitsWithToolOffset(int axis, double& lower, double& upper) const
{
    // A tool mounted on another axis moves that axis where Z would move: Z and the length
    // axis exchange their ranges, while the tool's own offset stays with the axis asked.
    const bool on = IsToolOffsetOn();
    const int lengthAxis = GetToolOffsetAxis();
    int limitAxis = axis;
    if (on && axis == 2)
        limitAxis = lengthAxis;
    else if (on && axis == lengthAxis)
        limitAxis = 2;
    const AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(limitAxis)];
    lower = params.MinPosition;
    upper = params.MaxPosition;
    // Only X, Y and Z have a tool offset. With length axis 3 ranging over -80..10 and a Z offset
    // of 5, asking for Z gives -75..15, while asking for axis 3 gives Z's range unshifted.
    if (on && axis < 3) {
        const double offset = Point3D(toolOffset_)[axis];
        lower += offset;
        upper += offset;
    }
}

void MachineState::FitAxisToLimits(int axis, double& value) const
{
    ::FitToLimits(GetLowerLimit(axis), value, GetUpperLimit(axis));
}

double MachineState::GetZLiftWithinLimits() const
{
    const double offset = GetCurrentTransformation().GetTotalOffset()[2];
    // The safe level counts from the work offset, but limits are machine coordinates, so the sum
    // is fitted and the offset taken off again. Offset -50 and safe level 60 give 10; with an
    // upper limit of 0 that becomes 0, and the result is 50.
    double lift = offset + TheMachineConfig.SafeZLevel;
    FitAxisToLimits(2, lift);
    return lift - offset;
}

// ---- Variable file --------------------------------------------------------------------

bool MachineState::SaveStateToVarFile()
{
    LogMessage(LogOffsetsInfo, "SaveStateToVarFile G%d T%d", 53 + currTrans_.load(), toolNumber_.load());
    // The G92 offset lives in the configuration, so its variables are brought up to date just
    // before the write.
    const AxisVector g92 = TheMachineConfig.WorkOffsets[MachineConfig::G92Offset];
    for (int i = 0; i < NumAxes; ++i) SetVar(G92Var + i, g92[i]);
    return WriteChangedVars();
}

// The selection and the tool are copied into their variables before the write. SaveStateToVarFile
// alone would write whatever values those variables last had.
bool MachineState::StoreStateVars()
{
    SetVar(SelectedVar, currTrans_.load());
    SetVar(ToolNumberVar, toolNumber_.load());
    SetVar(ToolPlaceVar, toolPlace_.load());
    SetVar(ToolLengthVar, toolLength_.load());
    return SaveStateToVarFile();
}

void MachineState::LoadStateFromVarFile()
{
    // Starting from the configured offset lets axes that are not assigned keep their value.
    AxisVector g92 = TheMachineConfig.WorkOffsets[MachineConfig::G92Offset];
    for (int axis = 0; axis < NumAxes; ++axis)
        if (TheAxisAssignment.HasAxis(axis)) g92[axis] = GetVar(G92Var + axis);
    TheMachineConfig.WorkOffsets[MachineConfig::G92Offset] = g92;

    // The tool comes before the work offset, because SetCurrOffsetFromFile adds its length when
    // G43 is active.
    toolNumber_ = VarAsInt(GetVar(ToolNumberVar));
    toolPlace_ = VarAsInt(GetVar(ToolPlaceVar));
    const double length = GetVar(ToolLengthVar);
    // A length that is no number would turn every position with G43 into one.
    toolLength_ = std::isfinite(length) ? length : 0.0;

    int n = 0;
    // An unusable selection, such as 7 or a value that is not finite, falls back to G53. The
    // variable is corrected here since SetCurrTransNum would not write it if 0 is already
    // selected.
    if (!TruncateVar(GetVar(SelectedVar), n) || !IsTransNum(n)) {
        SetVar(SelectedVar, 0);
        n = 0;
    }
    SetCurrOffsetFromFile(n);
    // Comes after the selection, which decides whether the tool offset is switched on.
    UpdateToolOffset();
    SetLetterVar('T', toolNumber_.load());
    LogMessage(LogOffsetsInfo, "LoadStateFromVarFile G%d T%d", 53 + n, toolNumber_.load());
}

// ---- Other state ----------------------------------------------------------------------

bool MachineState::GetBacklashSign(int axis) const
{
    // One bit per axis: with the signs at binary 101, axes 0 and 2 give true. An index that is no
    // axis gives false.
    return IsAxis(axis) && ((backlashSigns_.load() >> axis) & 1u) != 0;
}

// Clears both kinds of mark together; Merge only ever adds to them, so they last until this call.
void MachineState::ResetOffsetChanged()
{
    offsetChangedMask_ = 0;
    offsetsDirty_ = false;
}

// ---- Globals --------------------------------------------------------------------------

void InitMachineStates()
{
    // A second call leaves the existing views as they are.
    if (RealState) return;
    // Fetches the configuration's nodes before the first view is built, since the constructor
    // links each own node to one of them.
    GetConfigTransforms(TheMachineConfig);
    SetRunTimeCounter(&GetRunTime, &SetRunTimeBase);
    RealState = new MachineState("Real");
    SimState = new MachineState("Sim");
    ActiveMachineState = RealState;
}

void ShutDownMachineStates()
{
    // Cleared before the deletions, so that LogZ and other readers find null instead of a view
    // being destroyed.
    ActiveMachineState = nullptr;
    SetRunTimeCounter(nullptr, nullptr);
    delete SimState;
    SimState = nullptr;
    delete RealState;
    RealState = nullptr;
    // The last view closed the files as it went; views that outlive the shut-down (a
    // leak) must not keep the modified files unsaved.
    if (const int left = GetParametersOpenCount(); left > 0) {
        LogMessage(LogUserWarning, "#PARAMETERS %d views left at shut-down, closing the parameter files", left);
        CloseParameterFiles();
    }
}

void SetTangentialTool(bool on)
{
    tangentialToolFlag = on;
}

bool IsTangentialTool()
{
    return tangentialToolFlag.load();
}

void SetActivePositionReader(ActivePositionReader reader)
{
    activePositionReader = reader;
}

// Logs the Z values of the active view, even when another view's method calls it. Without a
// reader, or when the reader returns false, the line with the current position is left out and
// only the offset is logged.
void LogZ(std::string_view text)
{
    if (!IsLogEnabled(LogOffsetsDebug)) return;
    MachineState* active = ActiveMachineState.load();
    if (!active) return;
    const Transformation& node = active->GetCurrentTransformation();
    const std::string line(text);
    AxisVector machine;
    if (const ActivePositionReader reader = activePositionReader.load(); reader && reader(machine))
        LogMessage(LogOffsetsDebug, "LogZ %s %f", line.c_str(), node.ToProgram(machine)[2]);
    LogMessage(LogOffsetsDebug, "LogZ ###OffsetZ=%1.3f", node.GetTotalOffset()[2]);
}

void MachineState::SetFlagFromWord(int bit, const CommandWord& word)
{
    // Any sub-code other than 0 switches the flag on.
    SetFlag(bit, word.subCode != 0);
}
