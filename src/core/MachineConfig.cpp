/*
 * Moves the machine configuration between its fields and the parameter file and keeps the values
 * in ranges that work. Two visitor templates name the axis and motion keys; the object passed to
 * them, a reader, a writer or a key lister, decides whether the fields are loaded, saved or only
 * listed. LoadAxes and SaveAxes both run CheckLimits, which also computes the fields that are not
 * stored. LoadOffsets uses the soft limits and the global axis assignment, so both have to be in
 * place before it runs.
 */
#include "core/MachineConfig.h"

#include "core/AxisIds.h"
#include "core/ConfigKeyReader.h"
#include "core/ConfigKeyWriter.h"
#include "core/ConfigTransforms.h"
#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineTypes.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"

#include <set>
#include <string>

MachineConfig TheMachineConfig;

namespace {


// Axis index homed at each step, for the homing orders 0..5 (X Y Z A B C U V W = 0..8).
constexpr int HomingSequences[6][NumAxes] = {
    {2, 8, 0, 1, 3, 4, 5, 6, 7}, // Z first, X next, then Y
    {2, 8, 1, 0, 3, 4, 5, 6, 7}, // Z first, Y next, then X
    {2, 8, 3, 4, 5, 0, 1, 6, 7}, // Z first, A B C before X Y
    {0, 1, 3, 4, 5, 2, 6, 7, 8}, // X first, Z last
    {2, 8, 0, 1, 3, 4, 5, 6, 7}, // Z first, X and Y together
    {0, 2, 8, 1, 3, 4, 5, 6, 7}, // X first, Z next, then Y
};

// The keys of the axis records, in the order of the file.
template <typename Keys>
void VisitAxisParamKeys(MachineConfig& c, Keys& keys)
{
    // The axis is the outer loop, so the keys of X come before those of Y. A field added here is
    // loaded, saved and recognized by IsAxesKey alike.
    for (int i = 0; i < NumAxes; ++i) {
        AxisParams& a = c.Axes[static_cast<std::size_t>(i)];
        keys("Resolution", i, a.Resolution);
        keys("MaxVelocity", i, a.MaxVelocity);
        keys("RefVelocity", i, a.RefVelocity);
        keys("RefInching", i, a.RefInching);
        keys("StopAcceler", i, a.StopAcceler);
        keys("WorkAcceler", i, a.WorkAcceler);
        keys("MaxJumpVel", i, a.MaxJumpVel);
        keys("MinPosition", i, a.MinPosition);
        keys("MaxPosition", i, a.MaxPosition);
        keys("HomePosition", i, a.HomePosition);
        keys("RefOffset", i, a.RefOffset);
        keys("SlaveOffset", i, a.SlaveOffset);
        keys("RefTolerance", i, a.RefTolerance);
        keys("Backlash", i, a.Backlash);
        keys("DisplayAxis", i, a.DisplayAxis);
        keys("HandwheelAxis", i, a.HandwheelAxis);
        keys("DirInverted", i, a.DirInverted);
        keys("SlaveInverted", i, a.SlaveInverted);
        keys("HomeSwitchMode", i, a.HomeSwitchMode);
        keys("HomeExclude", i, a.HomeExclude);
        keys("ExcludeG28", i, a.ExcludeG28);
        keys("SignalType", i, a.SignalType);
    }
}

// The machine-wide motion, jog, drum and handwheel keys, in the order of the file.
template <typename Keys>
void VisitMotionKeys(MachineConfig& c, Keys& keys)
{
    keys("HomingOrder", c.HomingOrder);
    keys("AbsEncType", c.AbsEncType);
    keys("OrientXY", c.OrientXY);
    keys("DisplayPrecision", c.DisplayPrecision);
    keys("AxisConfig", c.AxisConfig);
    keys("GantryConfig", c.GantryConfig);
    for (int i = 0; i < MachineConfig::NumJogEntries; ++i) {
        keys("JogSpeed", i, c.JogSpeed[static_cast<std::size_t>(i)]);
        keys("JogStep", i, c.JogStep[static_cast<std::size_t>(i)]);
    }
    keys("JogRapid", c.JogRapid);
    keys("SafeZLevel", c.SafeZLevel);
    keys("RunFromRapid", c.RunFromRapid);
    keys("BacklashEna", c.BacklashEna);
    keys("JogFastLin", c.JogFastLin);
    keys("JogSlowLin", c.JogSlowLin);
    keys("JogFastRot", c.JogFastRot);
    keys("JogSlowRot", c.JogSlowRot);
    keys("DrumAxis", c.DrumAxis);
    // The three coordinates live in one SharedValue, so the visitor gets the whole point and the
    // number of the component to exchange.
    keys("DrumPosX", c.DrumPos, 0);
    keys("DrumPosY", c.DrumPos, 1);
    keys("DrumPosZ", c.DrumPos, 2);
    keys("DrumEngraving", c.DrumEngraving);
    keys("AutoDrumPos", c.AutoDrumPos);
    keys("GantryHomeMode", c.GantryHomeMode);
    keys("WheelLinSpeed1", c.WheelLinSpeed1);
    keys("WheelLinSpeed1v", c.WheelLinSpeed1v);
    keys("WheelLinSpeed2", c.WheelLinSpeed2);
    keys("WheelLinSpeed2v", c.WheelLinSpeed2v);
    keys("WheelRotSpeed1", c.WheelRotSpeed1);
    keys("WheelRotSpeed1v", c.WheelRotSpeed1v);
    keys("WheelRotSpeed2", c.WheelRotSpeed2);
    keys("WheelRotSpeed2v", c.WheelRotSpeed2v);
    keys("WheelLinStep1", c.WheelLinStep1);
    keys("WheelLinStep1v", c.WheelLinStep1v);
    keys("WheelLinStep2", c.WheelLinStep2);
    keys("WheelLinStep2v", c.WheelLinStep2v);
    keys("WheelRotStep1", c.WheelRotStep1);
    keys("WheelRotStep1v", c.WheelRotStep1v);
    keys("WheelRotStep2", c.WheelRotStep2);
    keys("WheelRotStep2v", c.WheelRotStep2v);
    keys("WheelVelMode", c.WheelVelMode);
    keys("WheelPitch4Steps", c.WheelPitch4Steps);
    keys("WheelFovrOnStart", c.WheelFovrOnStart);
    keys("WheelEnaAlways", c.WheelEnaAlways);
    keys("WheelHideIo", c.WheelHideIo);
    keys("WheelAccFactor", c.WheelAccFactor);
    keys("WheelFilterTime", c.WheelFilterTime);
}

// G54..G59, then G92.
int OffsetCode(int offset)
{
    // Index 0 gives 54 and index 5 gives 59; index 6 would continue to 60, so G92 needs its own
    // case.
    return offset < MachineConfig::G92Offset ? 54 + offset : 92;
}

std::string OffsetKey(int offset)
{
    return "OffsetG" + std::to_string(OffsetCode(offset));
}

// Callers ask only for indices below NumOffsetComments, so G92 has no comment key.
std::string CommentKey(int offset)
{
    return "CommentG" + std::to_string(OffsetCode(offset));
}

using KeySet = std::set<std::string, std::less<>>;

// Lists the keys of the axis records and the machine-wide keys.
class AxesKeyLister {
public:
    // The field parameter is unnamed because only the key counts; it is there to match the calls
    // of the visitors.
    template <typename Field>
    void operator()(const char* key, Field&)
    {
        keys.insert(key);
    }
    template <typename Field>
    void operator()(const char* name, int index, Field&)
    {
        keys.insert(MakeIndexedKey(name, index));
    }
    // Takes the drum position calls, where the number comes last. The key already names the
    // coordinate, so no index is added to it.
    void operator()(const char* key, SharedValue<Point3D>&, int) { keys.insert(key); }

    KeySet keys;
};

// Moves the field up to the bound; a field that is no number stays as it is.
void AtLeast(SharedValue<double>& field, double bound)
{
    // Every comparison with a NaN is false, which is why such a value passes through. The field is
    // written only when it has to change.
    if (field < bound) field = bound;
}

void AtMost(SharedValue<double>& field, double bound)
{
    if (field > bound) field = bound;
}

} // namespace

double AxisParams::GetRefVelocityTenth() const
{
    return RefVelocity / 10.0;
}

// Defined here because the header only forward-declares ConfigTransforms, and destroying a
// unique_ptr to it needs the complete type.
MachineConfig::MachineConfig() = default;
MachineConfig::~MachineConfig() = default;

// A copied configuration gets nodes of its own, so a dialog can edit its copy without touching the
// global ones. No nodes stay no nodes.
MachineConfig::TransformsSlot::TransformsSlot(const TransformsSlot& other)
    : nodes(other.nodes ? other.nodes->Clone() : nullptr)
{
}

MachineConfig::TransformsSlot& MachineConfig::TransformsSlot::operator=(const TransformsSlot& other)
{
    // A source without nodes leaves the present ones in place, so assigning a plain configuration
    // does not remove them.
    if (this == &other || !other.nodes) return *this;
    // Handing over the values keeps the node objects, so pointers obtained from GetTransforms stay
    // valid across an assignment.
    if (nodes)
        nodes->Assign(*other.nodes);
    else
        nodes = other.nodes->Clone();
    return *this;
}

MachineConfig::TransformsSlot::~TransformsSlot() = default;

void MachineConfig::SetTransforms(std::unique_ptr<ConfigTransforms> transforms)
{
    // Takes ownership and destroys any nodes installed before, which ends the validity of pointers
    // GetTransforms gave out for them.
    transforms_.nodes = std::move(transforms);
}

std::vector<std::string> MachineConfig::LoadAxes(ParaFile& file)
{
    ConfigKeyReader reader(file);
    VisitAxisParamKeys(*this, reader);
    VisitMotionKeys(*this, reader);
    // The limits apply to everything just read, the jog and handwheel defaults included:
    // a jog speed, jog step or handwheel acceleration of 0 from the file would otherwise
    // stay in force until the next save.
    CheckLimits();
    if (auto* nodes = GetTransforms()) nodes->LoadCompensation(file);

    // A tolerance the homing cannot work with is told now, not at the switch; the value
    // stays as stored (only the operator knows the switch).
    std::vector<std::string> notices;
    for (int i = 0; i < NumAxes; ++i) {
        const AxisParams& a = Axes[static_cast<std::size_t>(i)];
        const int mode = a.HomeSwitchMode;
        const double tolerance = a.RefTolerance;
        // Mode 0 has no switch and modes above 4 are undefined, so neither gets a notice. Both
        // bounds are allowed: in mode 1 a tolerance of 0.01 passes, while 0.005 is reported. A NaN
        // fails both comparisons and is reported too.
        if (mode < 1 || mode > AxisParams::MaxHomeSwitchMode ||
            (tolerance >= AxisParams::MinRefTolerance && tolerance <= AxisParams::MaxRefTolerance))
            continue;
        // AxisNames is indexed by axis id, which is one more than the axis index because id 0
        // means no axis.
        notices.push_back(FillText(Translate("Axis %s homes on a switch with a home switch tolerance of %s, outside %s "
                                             "to %s. Set \"Home Switch Tolerance\" in the configuration of the "
                                             "axes before homing."),
                                   {AxisNames[static_cast<std::size_t>(i + 1)],
                                    DoubleToString(tolerance, 9, true),
                                    DoubleToString(AxisParams::MinRefTolerance, 9, true),
                                    DoubleToString(AxisParams::MaxRefTolerance, 9, true)}));
        LogMessage(LogUserError, "%s: %s", file.GetName().c_str(), notices.back().c_str());
    }
    return notices;
}

void MachineConfig::SaveAxes(ParaFile& file)
{
    // Corrects this object as well as the file, so the values in force after a save are the ones
    // written.
    CheckLimits();
    ConfigKeyWriter writer(file);
    VisitAxisParamKeys(*this, writer);
    VisitMotionKeys(*this, writer);
    if (auto* nodes = GetTransforms()) nodes->SaveCompensation(file);
}

void MachineConfig::LoadOffsets(ParaFile& file)
{
    ConfigKeyReader reader(file);
    for (int p = 0; p < NumWorkOffsets; ++p) {
        if (p < NumOffsetComments) reader(CommentKey(p).c_str(), OffsetComments[static_cast<std::size_t>(p)]);
        const std::string key = OffsetKey(p);
        // The axes are filled in on a local copy that is stored once at the end of the pass, so
        // another thread sees the old or the new offset but no mixture of the two.
        AxisVector offset = WorkOffsets[static_cast<std::size_t>(p)];
        for (int j = 0; j < NumAxes; ++j) {
            // An axis that is not present gets 0 whatever the file holds, which keeps the rule
            // stated for WorkOffsets.
            if (TheAxisAssignment.HasAxis(j))
                reader(key.c_str(), j, offset[j]);
            else
                offset[j] = 0.0;
        }
        WorkOffsets[static_cast<std::size_t>(p)] = offset;
    }
    // Runs after the loop because it receives this configuration, whose work offsets are complete
    // by now.
    if (auto* nodes = GetTransforms()) nodes->LoadWork(file, *this);

    // As with the offsets, the position is built in a local copy and stored whole. The limits come
    // from Axes, so loading the offsets before the axes would fit it to outdated limits.
    AxisVector park = ParkPos;
    for (int j = 0; j < NumAxes; ++j) {
        reader("ParkPos", j, park[j]);
        if (TheAxisAssignment.HasAxis(j)) {
            const AxisParams& axis = Axes[static_cast<std::size_t>(j)];
            FitToLimits(axis.MinPosition, park[j], axis.MaxPosition);
        } else {
            park[j] = 0.0;
        }
    }
    ParkPos = park;
    // This key is also among the motion keys, so LoadAxes reads it too, and both IsAxesKey and
    // IsOffsetsKey accept it.
    reader("SafeZLevel", SafeZLevel);
}

void MachineConfig::SaveOffsets(ParaFile& file)
{
    ConfigKeyWriter writer(file);
    for (int p = 0; p < NumWorkOffsets; ++p) {
        if (p < NumOffsetComments) writer(CommentKey(p).c_str(), OffsetComments[static_cast<std::size_t>(p)]);
        const std::string key = OffsetKey(p);
        // One read of the whole vector, so the nine values written belong together even if the
        // interpreter stores a new offset meanwhile.
        const AxisVector offset = WorkOffsets[static_cast<std::size_t>(p)];
        for (int j = 0; j < NumAxes; ++j) writer(key.c_str(), j, offset[j]);
    }
    if (auto* nodes = GetTransforms()) nodes->SaveWork(file);
    const AxisVector park = ParkPos;
    for (int j = 0; j < NumAxes; ++j) writer("ParkPos", j, park[j]);
    writer("SafeZLevel", SafeZLevel);
}

bool MachineConfig::IsAxesKey(std::string_view key)
{
    // Built once, on the first call; the language makes that initialization thread-safe. The
    // lister ignores the values, so an empty configuration is enough to run the visitors.
    static const KeySet keys = [] {
        AxesKeyLister lister;
        MachineConfig config;
        VisitAxisParamKeys(config, lister);
        VisitMotionKeys(config, lister);
        return lister.keys;
    }();
    // The set compares with std::less<>, so the string_view is looked up without building a
    // string.
    return keys.contains(key);
}

bool MachineConfig::IsOffsetsKey(std::string_view key)
{
    // No visitor supplies these keys, so this list has to be kept in step by hand with LoadOffsets
    // and SaveOffsets.
    static const KeySet keys = [] {
        KeySet keys;
        for (int p = 0; p < NumWorkOffsets; ++p) {
            if (p < NumOffsetComments) keys.insert(CommentKey(p));
            for (int j = 0; j < NumAxes; ++j) keys.insert(MakeIndexedKey(OffsetKey(p), j));
        }
        for (int j = 0; j < NumAxes; ++j) keys.insert(MakeIndexedKey("ParkPos", j));
        keys.insert("SafeZLevel");
        return keys;
    }();
    return keys.contains(key);
}

void MachineConfig::CheckLimits()
{
    for (AxisParams& a : Axes) {
        AtLeast(a.Resolution, 1.0);
        AtLeast(a.MaxVelocity, 0.1);
        AtLeast(a.RefVelocity, 0.01);
        // The order matters, as each bound is a value corrected just before. With MaxVelocity 200,
        // WorkAcceler 50 and StopAcceler 100, WorkAcceler rises to 200 and then StopAcceler to
        // 200.
        AtLeast(a.WorkAcceler, a.MaxVelocity);
        AtLeast(a.StopAcceler, a.WorkAcceler);
        // A reversed range shrinks to its lower end: 0 to -10 becomes 0 to 0. This has to precede
        // the two home position lines, which rely on the minimum not exceeding the maximum.
        AtLeast(a.MaxPosition, a.MinPosition);
        AtMost(a.HomePosition, a.MaxPosition);
        AtLeast(a.HomePosition, a.MinPosition);
    }
    for (int i = 0; i < NumJogEntries; ++i) {
        AtLeast(JogSpeed[static_cast<std::size_t>(i)], 0.0);
        AtLeast(JogStep[static_cast<std::size_t>(i)], 0.0);
    }
    // Only the first entry has a default; the others may stay 0. A negative first speed was raised
    // to 0 above and so becomes 100 here.
    if (JogSpeed[0] == 0.0) JogSpeed[0] = 100.0;
    if (JogStep[0] == 0.0) JogStep[0] = 1.0;
    if (WheelAccFactor == 0.0) WheelAccFactor = 50.0;

    // Not in the file, so it is 0 in a new configuration until this method has run.
    MinFeedVelocity = 0.01;

    // On a knife cutter the C axis does not count towards the highest velocity, though its
    // resolution still counts below. The type comes from the global configuration, so after a
    // change of type this method must run again.
    const bool knifeCutter = TheGeneralConfig.MachineType == MachineTypeKnifeCutter;
    double maxVelocity = 0.0;
    double maxResolution = 1.0;
    for (int i = 0; i < NumAxes; ++i) {
        const AxisParams& a = Axes[static_cast<std::size_t>(i)];
        if (!(knifeCutter && i == AxisC) && a.MaxVelocity > maxVelocity) maxVelocity = a.MaxVelocity;
        if (a.Resolution > maxResolution) maxResolution = a.Resolution;
    }
    MaxAxisVelocity = maxVelocity;
    // Half a step of the finest axis: at 400 steps per unit this is 0.00125. Starting
    // maxResolution at 1 rules out a division by zero.
    PositionTolerance = 0.5 / maxResolution;
}

int MachineConfig::GetHomingAxis(int step) const
{
    // Read once, so the value checked is also the one used as index even if another thread changes
    // the field in between.
    const int order = HomingOrder;
    // The custom order, an unknown order and a step out of range return the step itself, which for
    // valid steps means X first, then Y, up to W.
    if (order < 0 || order >= CustomHomingOrder || step < 0 || step >= NumAxes) return step;
    // For example, order 2 at step 2 gives 3, the A axis, after Z and W.
    return HomingSequences[order][step];
}

AxisLayoutSettings GetAxisLayoutSettings()
{
    return GetAxisLayoutSettings(TheMachineConfig, TheGeneralConfig.MachineType);
}

AxisLayoutSettings GetAxisLayoutSettings(const MachineConfig& config, int machineType)
{
    AxisLayoutSettings settings;
    settings.machineType = machineType;
    for (int i = 0; i < NumAxes; ++i) {
        const AxisParams& a = config.Axes[static_cast<std::size_t>(i)];
        // Bit i stands for axis index i, so X and Z set bits 0 and 2.
        if (a.DisplayAxis) settings.displayAxes |= 1u << i;
        if (a.HandwheelAxis) settings.handwheelAxes |= 1u << i;
    }
    return settings;
}
