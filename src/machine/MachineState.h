#pragma once

// One view of the machine's modal state: where the tool is in program coordinates, which
// work offset and transformation apply, which tool is loaded with which offsets, which
// modal switches are on, the program line executed last, and the numbered variables it
// derives from. Several views exist at once because several consumers run the same
// program at different moments: the real machine ("Real"), the simulated machine ("Sim"),
// the real machine's look-ahead, the interpreter's working copy and the copy of a
// tool-path rebuild. Copies are made with Copy and brought back in step with Merge.
//
// The current work offset, the tool and its length and the G92 offset survive a restart
// in variables #900..#925 of "VariableTable.txt"; the stored work offsets themselves live
// in the machine configuration.
//
// Threads: a view is worked on by one thread at a time (its back end's worker thread
// while the machine works, the GUI thread while it is idle; a copy by the thread that
// made it). Displays and the GUI's poll read positions, flags, the tool and the current
// line of a working view: those fields are whole-value atomics. The transformation nodes
// belong to the working thread.

#include "core/Coordinates.h"
#include "core/MachineConfig.h"
#include "core/Parameters.h"
#include "core/SharedValue.h"
#include "machine/Transformation.h"

struct CommandWord;

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Bits of the flag word.
enum MachineStateFlag : int {
    SpindleCwFlag = 0,          // M3
    SpindleCcwFlag = 1,         // M4
    CoolantM7Flag = 2,
    CoolantM8Flag = 3,
    RadiusCompLeftFlag = 4,     // G41
    RadiusCompRightFlag = 5,    // G42
    ToolLengthOffsetFlag = 6,   // G43: the tool length is carried in the Z offset
    ContinuousPathMode = 7,     // G62
    HomedFlag = 9,
    PenDownFlag = 10,           // M14, M15
    InchFlag = 11,              // G20
    IncrementalFlag = 12,       // G91
    G95Flag = 13,
    G97Flag = 14,
    M50Flag = 15,
    M51Flag = 16,
    TorchOnFlag = 17,
    ThcEnableFlag = 18,
    MappedFlag = 19,            // the current transformation is surface-mapped
    ScaledFlag = 20,            // the current transformation scales
    RotatedFlag = 21,           // the current transformation rotates
    DeferredBreakMode = 22,     // M53
};

class MachineState : public Parameters {
public:
    static constexpr int NumOwnTransformations = 6;

    // A view at the machine origin in G53, no tool, all switches off, soft limits on, G54..
    // G59 taken from the configuration's set, and six own nodes (tagged from the view
    // counter) whose parents are the configuration's work offsets.
    explicit MachineState(std::string name);
    ~MachineState() override;
    MachineState(const MachineState&) = delete;
    MachineState& operator=(const MachineState&) = delete;

    // A new view named source name + suffix with the source's modal state, its local and
    // stored variables and copies of its own nodes; the same program and machine position.
    // Its soft limits start on, as in a new view.
    static std::unique_ptr<MachineState> Copy(const MachineState& source, std::string_view suffix);
    // Brings this view up to the modal state of another: position, motion start and tag,
    // machine end, work offset and transformation, tool and tool offset, flags, backlash
    // signs, the stored variables (not the locals) and the values of the own nodes (which
    // keep their tags). The changed-offset marks are added to this view's. Keeps the
    // name, the choice of offset set, the soft limits and the current line.
    void Merge(const MachineState& source);

    // ---- Positions --------------------------------------------------------------------
    // In program coordinates of the current transformation.
    AxisVector GetPosition() const { return position_; }
    void SetPosition(const AxisVector& position) { position_ = position; }
    Point3D GetMotionStart() const { return motionStart_; }
    int32_t GetMotionTag() const { return motionTag_; }
    void SetMotionStart(const Point3D& start, int32_t tag);
    // The end of the last motion in machine coordinates, written by the machine stages.
    AxisVector GetMachineEnd() const { return machineEnd_; }
    void SetMachineEnd(const AxisVector& end) { machineEnd_ = end; }

    // ---- Flags ------------------------------------------------------------------------
    void SetFlag(int bit, bool on = true);
    void ClearFlag(int bit);
    // Sets the bit when the word's sub-code is not 0, clears it otherwise.
    void SetFlagFromWord(int bit, const CommandWord& word);
    bool TestFlag(int bit) const { return bit >= 0 && bit < 32 && (GetFlags() & (uint32_t{1} << bit)) != 0; }
    uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
    void SetFlags(uint32_t flags) { flags_.store(flags, std::memory_order_release); }

    // ---- Transformations and work offsets ----------------------------------------------
    // The node in effect; positions convert through it.
    Transformation& GetCurrentTransformation() const { return *currentTransformation_.load(); }
    // Own node n (0..5 for G54..G59).
    Transformation& GetOwnTransformation(int n);
    const Transformation& GetOwnTransformation(int n) const;

    // 0 G53, 1..6 G54..G59.
    int GetCurrTransNum() const { return currTrans_.load(); }
    // Selects work offset n (0..6; another number is reported and ignored).
    void SetCurrTransNum(int n);
    // Points the view at the node of the selected work offset, keeping the machine
    // position: only the program coordinates change.
    void SelectCurrTrans();
    // Switches between the own set and the configuration's set of G54..G59 (global);
    // reset empties the own set first. A switch from the own to the global set continues
    // the own set from where the global set stands.
    void SetCurrTransLevel(bool global, bool reset);
    // Empties the own nodes and hangs them under the configuration's work offsets.
    void ClearTransformations();
    // The selected work offset (G54..G59 only: G53 is reported and left alone) takes this
    // total offset; the machine position stays.
    void SetCurrOffsetVec(const AxisVector& offset);
    // SetCurrOffsetVec, marking the offset changed and mirroring it into #900..#908 (Z
    // without the tool length while G43 is on). The configuration's stored offsets change
    // only with PutCurrOffsetToFile.
    void SetCurrOffsetGlobal(const AxisVector& offset);
    // One axis of the current total offset; meant for an inactive transformation.
    double GetCurrAxisOffset(int axis) const;
    // Selects work offset n (0..6) with its stored offset (plus the tool length in Z while
    // G43 is on), mirrors the stored offset into #900..#908 and switches the tool offset
    // and the surface map as the offset asks.
    void SetCurrOffsetFromFile(int n);
    void UpdateOffset();
    // The surface-mapping switch of the selected work offset G54..G59.
    void SetSurfaceMapping(bool on);
    // Stores the current offset (without the tool length while G43 is on) as the
    // configuration's offset of the selected G54..G59 and saves the offsets into
    // "ParameterTable.txt". True when the files were saved.
    bool PutCurrOffsetToFile();
    // The current transformation rotates, scales or is mapped.
    bool TransformationIsActive() const { return GetCurrentTransformation().IsActive(); }

    // ---- Tool -------------------------------------------------------------------------
    void SetCurrTool(int number, int place, double length);
    // Takes the tool offset of the current tool from the tool table (see ToolOffsetLookup).
    void UpdateToolOffset();
    void EnableToolOffset(bool on);
    // lengthAxis: 1 U, 2 V, 3 W carries the tool length; anything else Z.
    void SetToolOffset(const Point3D& offset, int lengthAxis);
    // With the tool offset on: subtract the offset, then exchange Z and the length axis.
    void RemoveToolOffset(AxisVector& v) const;
    // With the tool offset on: exchange Z and the length axis, then add the offset.
    void AddToolOffset(AxisVector& v) const;
    void SwapToolAxis(AxisVector& v) const;
    int GetCurrTool() const { return toolNumber_.load(); }
    int GetCurrToolPlace() const { return toolPlace_.load(); }
    double GetCurrToolLength() const { return toolLength_.load(); }
    bool IsToolOffsetOn() const { return toolOffsetOn_.load(); }
    Point3D GetToolOffset() const { return toolOffset_; }
    int GetToolOffsetAxis() const { return toolOffsetAxis_.load(); }

    // ---- Limits -----------------------------------------------------------------------
    // The soft limits of an axis (0..8), shifted by the tool offset and with Z and the
    // tool's length axis exchanged while the tool offset is on. Other axes read 0.
    double GetLowerLimit(int axis) const;
    double GetUpperLimit(int axis) const;
    // Both at once, as the two above give them. (This and the next two are inline below:
    // every axis word and every move asks.)
    void GetLimits(int axis, double& lower, double& upper) const;
    // For an axis word: GetCurrAxisOffset as `offset`, and GetLimits less that offset
    // (the limits in program coordinates), in one call. Meant for an inactive
    // transformation.
    void GetProgramLimits(int axis, double& offset, double& lower, double& upper) const;
    // Those of X, Y and Z in one call, as GetLimits gives them.
    void GetXyzLimits(Point3D& lower, Point3D& upper) const;
    void FitAxisToLimits(int axis, double& value) const;
    // The configuration's safe Z level as a program height of the current offset, within
    // the Z limits.
    double GetZLiftWithinLimits() const;
    void SetSoftLimitsOn(bool on) { softLimitsOn_ = on; }
    bool GetSoftLimitsOn() const { return softLimitsOn_.load(); }

    // ---- Variable file ----------------------------------------------------------------
    // Mirrors the G92 offset into #910..#918 and saves the changed variables. True when
    // saved (a failure has told the operator and keeps the variables marked).
    bool SaveStateToVarFile();
    // Mirrors the work offset number, the tool and its length into #909, #920, #921 and
    // #925, then SaveStateToVarFile.
    bool StoreStateVars();
    // Restores the G92 offset, the tool and its length and the work offset from the
    // variables (an invalid #909 becomes 0). The start-up calls it once on the real view.
    void LoadStateFromVarFile();

    // ---- Other state ------------------------------------------------------------------
    int32_t GetCurrLine() const { return currentLine_.load(); }
    // Set with every command and move: relaxed, since nothing else is published with it.
    void SetCurrLine(int32_t line) { currentLine_.store(line, std::memory_order_relaxed); }
    // Direction of the last move of the axis (bit of the backlash signs).
    bool GetBacklashSign(int axis) const;
    uint32_t GetBacklashSigns() const { return backlashSigns_.load(); }
    void SetBacklashSigns(uint32_t signs) { backlashSigns_ = signs; }
    uint32_t GetOffsetChangedMask() const { return offsetChangedMask_.load(); }
    void ResetOffsetChanged();
    void SetOffsetsDirty() { offsetsDirty_ = true; }
    bool GetOffsetsDirty() const { return offsetsDirty_.load(); }
    bool GetGlobalTrans() const { return globalTrans_.load(); }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string GetName() const { return name_; }

private:
    // The node selected by currTrans and the choice of set.
    Transformation& SelectedNode();
    double GetLimit(int axis, bool upper) const;
    [[gnu::noinline]] void GetLimitsWithToolOffset(int axis, double& lower, double& upper) const;

    SharedValue<AxisVector> position_;
    SharedValue<Point3D> motionStart_;
    std::atomic<int32_t> motionTag_{0};
    SharedValue<AxisVector> machineEnd_;
    std::atomic<Transformation*> currentTransformation_;
    std::atomic<uint32_t> flags_{0};
    std::atomic<int32_t> currTrans_{0};
    std::atomic<int32_t> toolNumber_{0};
    std::atomic<int32_t> toolPlace_{0};
    std::atomic<uint32_t> offsetChangedMask_{0};
    std::atomic<double> toolLength_{0.0};
    std::atomic<int32_t> currentLine_{0};
    std::atomic<uint32_t> backlashSigns_{0};
    SharedValue<std::string> name_;
    std::atomic<bool> softLimitsOn_{true};
    std::atomic<bool> offsetsDirty_{false};
    std::atomic<bool> globalTrans_{true};
    std::atomic<bool> toolOffsetOn_{false};
    SharedValue<Point3D> toolOffset_;
    std::atomic<int32_t> toolOffsetAxis_{2};
    std::array<Transformation, NumOwnTransformations> ownTransformations_;
};

inline void MachineState::GetXyzLimits(Point3D& lower, Point3D& upper) const
{
    if (!IsToolOffsetOn()) {
        const auto& axes = TheMachineConfig.Axes;
        lower = Point3D(axes[0].MinPosition, axes[1].MinPosition, axes[2].MinPosition);
        upper = Point3D(axes[0].MaxPosition, axes[1].MaxPosition, axes[2].MaxPosition);
        return;
    }
    GetLimitsWithToolOffset(0, lower.x, upper.x);
    GetLimitsWithToolOffset(1, lower.y, upper.y);
    GetLimitsWithToolOffset(2, lower.z, upper.z);
}

inline void MachineState::GetLimits(int axis, double& lower, double& upper) const
{
    lower = 0.0;
    upper = 0.0;
    if (axis < 0 || axis >= NumAxes) return;
    if (!IsToolOffsetOn()) {
        // No tool offset, the common case: nothing to lock, and no call.
        const AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        lower = params.MinPosition;
        upper = params.MaxPosition;
        return;
    }
    GetLimitsWithToolOffset(axis, lower, upper);
}

inline void MachineState::GetProgramLimits(int axis, double& offset, double& lower, double& upper) const
{
    // GetCurrAxisOffset (without its check of the transformation) and GetLimits.
    offset = 0.0;
    GetLimits(axis, lower, upper);
    if (axis < 0 || axis >= NumAxes) return;
    offset = GetCurrentTransformation().GetTotalOffset(axis);
    lower -= offset;
    upper -= offset;
}

// The views of the real and the simulated machine; null before InitMachineStates and
// after ShutDownMachineStates.
extern MachineState* RealState;
extern MachineState* SimState;
// The view of the active machine: the real view after start-up; the main window switches
// it to the simulated view in demo mode, and a tool-path rebuild points it at its copy.
extern std::atomic<MachineState*> ActiveMachineState;

// Installs the configuration's transformation nodes and the run-time counter, and builds
// the real and the simulated view, the real one active. The start-up calls it before it
// loads the configuration and the variables; later calls do nothing.
void InitMachineStates();
// The end of the views, at program exit after the back ends are gone: destroys the real
// and the simulated view and closes every parameter file, saving what is modified. The
// files are closed here, by the program, not by whichever view a destructor at process
// exit happens to take last.
void ShutDownMachineStates();

// Saves the configuration's work offsets into "ParameterTable.txt". True when saved; a
// failure is logged and told to the operator (a box on the GUI thread, the message list
// elsewhere), and the file stays marked for the next save. Called on another thread (a
// machine's worker), it hands the save to the GUI thread (RunOnGuiThread) and answers true;
// a failure is told there.
bool SaveWorkOffsets();

// A tangential-knife tool is selected (set by the interpreter's tool selection, read by
// the motion producers of any thread).
void SetTangentialTool(bool on);
bool IsTangentialTool();

// The active machine's current position in machine coordinates, for LogZ; the back ends
// install a reader when they exist. Returns false when there is no position to tell.
using ActivePositionReader = bool (*)(AxisVector& machinePosition);
void SetActivePositionReader(ActivePositionReader reader);

// A diagnostic line: the active machine's position converted with the active view's
// transformation ("LogZ %s %f" with the text and Z) and that transformation's Z offset.
void LogZ(std::string_view text);
