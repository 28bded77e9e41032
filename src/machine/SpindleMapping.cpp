/*
 * Turns measured screw errors into position lookups for each motor slot. Points come from the
 * parameter file or the editor and are held in three parallel arrays. Build checks them with
 * Validate, then SampleTable turns them into evenly spaced tables that MapPosition and
 * UnmapPosition read. Changing a point drops the built state, and both lookups then hand positions
 * back unchanged until Build succeeds again. The free functions at the end apply switches, loading
 * and saving to the whole array of maps.
 */
#include "machine/SpindleMapping.h"

#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/FillText.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "machine/CubicSpline.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <wx/translation.h>

std::array<SpindleMapping, NumMotors> AxisMappings;

namespace {

// The 0 at index 4 is a placeholder that MakeAxisKey overwrites with the slot digit.
// IsAxisMappingKey cuts off the first five characters to compare the rest, so each template has to
// keep the form of four letters, one digit and a name.
constexpr const char* EnableMappingKey = "Axis0EnableMapping";
constexpr const char* EnableBacklashKey = "Axis0EnableBacklash";
constexpr const char* NumPointsKey = "Axis0NumPoints";
constexpr const char* DrivePosKey = "Axis0DrivePos";
constexpr const char* DispPosForwKey = "Axis0DispPosForw";
constexpr const char* DispPosBackKey = "Axis0DispPosBack";

constexpr size_t TableSize = SpindleMapping::TableIntervals + 1;

bool IsSlot(int slot)
{
    return slot >= 0 && slot < NumMotors;
}

// Strictly rising, written so that a value that is no number counts as not rising.
bool Rises(double before, double after)
{
    return after > before;
}

bool AnyUsedSlot(bool (SpindleMapping::*flag)() const)
{
    for (int slot = 0; slot < NumMotors; ++slot)
        if (TheAxisAssignment.IsMotorUsed(slot) && (AxisMappings[static_cast<size_t>(slot)].*flag)()) return true;
    return false;
}

// A correction can be on only for a used slot whose tables are built.
void SwitchSlots(void (SpindleMapping::*set)(bool), bool on)
{
    // Every slot is set, not just the ones being switched on, so a slot that has lost its motor or
    // its tables is switched off here even when `on` is true.
    for (int slot = 0; slot < NumMotors; ++slot) {
        SpindleMapping& map = AxisMappings[static_cast<size_t>(slot)];
        (map.*set)(TheAxisAssignment.IsMotorUsed(slot) && on && map.IsBuilt());
    }
}

// The result is a view into the caller's text and must not outlive it. A line without an equals
// sign counts as a key as a whole, and blanks are not trimmed.
std::string_view KeyOfLine(std::string_view line)
{
    const size_t equals = line.find('=');
    return std::string_view(line).substr(0, equals == std::string::npos ? line.size() : equals);
}

} // namespace

SpindleMapping::SpindleMapping()
{
    Reset();
}

// The sampled tables keep their old contents; clearing `built` is what keeps the lookups away from
// them. The default step of 0.001 is the range 0..1 divided into 1000 intervals.
void SpindleMapping::Reset()
{
    mappingEnabled = false;
    backlashEnabled = false;
    built = false;
    numPoints = 0;
    drivePos.clear();
    dispPosForw.clear();
    dispPosBack.clear();
    minPos = 0.0;
    maxPos = 1.0;
    minDeviation = 0.0;
    maxDeviation = 0.0;
    maxBacklash = 0.0;
    step = 0.001;
    status = StatusOk;
    errorPosition = 0.0;
    readRefusal_.clear();
}

// The binary search relies on rising nominal positions, which SetPoint and a loaded file can
// break. With points at 0, 100 and 200, adding another 100 returns index 2; Validate later rejects
// such a duplicate as not rising.
int SpindleMapping::AddPoint(double nominal, double forward, double backward)
{
    const auto at = std::upper_bound(drivePos.begin(), drivePos.end(), nominal);
    // The index is taken before the first insertion, because inserting into the vector invalidates
    // the iterator. The same index then keeps the three arrays parallel.
    const auto index = at - drivePos.begin();
    drivePos.insert(at, nominal);
    dispPosForw.insert(dispPosForw.begin() + index, forward);
    dispPosBack.insert(dispPosBack.begin() + index, backward);
    ++numPoints;
    built = false;
    return static_cast<int>(index);
}

void SpindleMapping::GetPoint(int index, SpindleMappingPoint& point) const
{
    if (index < 0 || index >= numPoints) return;
    const size_t i = static_cast<size_t>(index);
    point = {drivePos[i], dispPosForw[i], dispPosBack[i]};
}

// A new nominal position may end up out of order with its neighbours. That is accepted while
// editing and reported by Validate as not monotonic.
void SpindleMapping::SetPoint(int index, const SpindleMappingPoint& point)
{
    if (index < 0 || index >= numPoints) return;
    const size_t i = static_cast<size_t>(index);
    drivePos[i] = point.drivePos;
    dispPosForw[i] = point.dispPosForw;
    dispPosBack[i] = point.dispPosBack;
    built = false;
}

void SpindleMapping::RemovePoint(int index)
{
    if (index < 0 || index >= numPoints) return;
    drivePos.erase(drivePos.begin() + index);
    dispPosForw.erase(dispPosForw.begin() + index);
    dispPosBack.erase(dispPosBack.begin() + index);
    --numPoints;
    built = false;
}

// The checks go on after a failure, so a later failure replaces an earlier one and the editor sees
// the last one found.
void SpindleMapping::Fail(int code, double position)
{
    status = code;
    errorPosition = position;
}

bool SpindleMapping::Validate(double rangeMin, double rangeMax)
{
    status = StatusRange;
    // The negated comparison also refuses a range limit that is no number. A range of zero length
    // passes here but fails below, since two rising points cannot both lie on the same end, so
    // Build never gets a step of 0 from it.
    if (numPoints < 2 || !(rangeMin <= rangeMax)) return false;
    status = StatusOk;
    errorPosition = 0.0;
    // One percent of the travel is the unit of the tolerances: for 0..500 it is 5, so a point may
    // be off by 5 and an end point may lie 50 from its limit.
    const double e = (rangeMax - rangeMin) * 0.01;
    // Each comparison is written as the acceptance it needs, so that a value that is no
    // number fails the check instead of slipping through it.
    const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
    bool ok = true;
    for (size_t i = 0; i < drivePos.size(); ++i) {
        const double d = drivePos[i];
        const double f = dispPosForw[i];
        const double b = dispPosBack[i];
        // The backward values count only while backlash correction is on; otherwise they may hold
        // anything without blocking the build.
        if (!(std::fabs(f - d) <= e) || (backlashEnabled && !(std::fabs(b - d) <= e))) {
            Fail(StatusDeviation, d);
            ok = false;
        }
        if (backlashEnabled && !within(b - f, 0.0, e)) {
            Fail(StatusBacklash, d);
            ok = false;
        }
        if (i == 0) continue;
        // The difference is used as a divisor only after the nominal positions were found to rise,
        // so it is above 0 there. The slope catches local jumps that the deviation allows: on a
        // travel of 1000, nominal 100 to 200 with actual 100 to 106 is only 6 off, but its slope
        // of 1.06 fails.
        const double dd = d - drivePos[i - 1];
        if (!Rises(drivePos[i - 1], d) || !Rises(dispPosForw[i - 1], f) ||
            (backlashEnabled && !Rises(dispPosBack[i - 1], b))) {
            Fail(StatusNotMonotonic, d);
            ok = false;
        } else if (!within((f - dispPosForw[i - 1]) / dd, 0.95, 1.05) ||
                   (backlashEnabled && !within((b - dispPosBack[i - 1]) / dd, 0.95, 1.05))) {
            Fail(StatusSlope, d);
            ok = false;
        }
    }
    // At least two points exist here, so front and back are valid. The points need not reach the
    // limits exactly; the spline is evaluated beyond them to fill the table.
    if (!(std::fabs(drivePos.front() - rangeMin) <= 10.0 * e)) {
        Fail(StatusRange, drivePos.front());
        ok = false;
    }
    if (!(std::fabs(drivePos.back() - rangeMax) <= 10.0 * e)) {
        Fail(StatusRange, drivePos.back());
        ok = false;
    }
    return ok;
}

// Uses minPos and step, so Build has to set both first. Rising points do not guarantee a rising
// spline between them, which is why the samples are checked again. A failure does not stop the
// sampling, and the table is always filled to its full length.
bool SpindleMapping::SampleTable(const std::vector<double>& actual, std::vector<double>& table,
                                 const std::vector<double>* forward)
{
    CubicSpline spline;
    spline.fit(drivePos, actual);
    table.resize(TableSize);
    bool ok = true;
    for (size_t j = 0; j < TableSize; ++j) {
        // Computed from the index rather than by adding up steps, so rounding errors do not
        // accumulate along the 1001 samples.
        const double x = minPos + static_cast<double>(j) * step;
        table[j] = spline.value_at(x);
        TrackDeviation(table[j] - x);
        // The inverse lookup searches either table by halving, so both have to rise.
        if (j > 0 && !Rises(table[j - 1], table[j])) {
            Fail(StatusNotMonotonic, x);
            ok = false;
        }
        if (forward) {
            // Both tables are sampled at the same positions, so equal indexes can be subtracted. A
            // sample that is no number leaves the maximum alone but fails the comparison below.
            const double backlash = table[j] - (*forward)[j];
            maxBacklash = std::max(maxBacklash, backlash);
            if (!(backlash >= 0.0)) {
                Fail(StatusBacklash, x);
                ok = false;
            }
        }
    }
    return ok;
}

// When validation fails, the range, the deviations and the tables of the previous build stay in
// place, but the map counts as not built. The backlash flag is read here, so it has to be set
// before the call.
bool SpindleMapping::Build(double rangeMin, double rangeMax)
{
    built = Validate(rangeMin, rangeMax);
    if (!built) return false;
    minPos = rangeMin;
    maxPos = rangeMax;
    // TrackDeviation and the backlash maximum only ever widen, so they have to start from 0 for
    // each build.
    minDeviation = maxDeviation = maxBacklash = 0.0;
    step = (rangeMax - rangeMin) / TableIntervals;

    // The forward table comes first because the backward pass measures the backlash against it.
    // The backward pass runs even after a forward failure, and its success does not turn the
    // result back to true.
    built = SampleTable(dispPosForw, forwardTable, nullptr);
    if (backlashEnabled) {
        if (!SampleTable(dispPosBack, backwardTable, &forwardTable)) built = false;
    } else {
        // With backlash correction off, both directions give the same position.
        backwardTable = forwardTable;
    }
    return built;
}

double SpindleMapping::MapPosition(double x, bool forward) const
{
    if (!built) return x;
    const std::vector<double>& t = Table(forward);
    const size_t last = TableIntervals;
    // The negated test also takes in a position that is no number, which must not reach the
    // conversion to an index below. Positions under the range continue the line of the first
    // interval.
    if (!(x >= minPos)) return t[0] + (t[1] - t[0]) * (x - minPos) / step;
    // Covers the last interval as well as everything above it, measured back from the upper end.
    if (x >= maxPos - step) return t[last] + (t[last] - t[last - 1]) * (x - maxPos) / step;
    const double pos = (x - minPos) / step;
    // The limit keeps t[k + 1] inside the table if rounding pushes the quotient up to the end. On
    // 0..500 the step is 0.5, so 10.2 gives 20.4: k is 20 and the result lies 40 % of the way from
    // t[20] to t[21].
    const size_t k = std::min(static_cast<size_t>(pos), last - 1);
    return t[k] + (t[k + 1] - t[k]) * (pos - static_cast<double>(k));
}

double SpindleMapping::UnmapPosition(double y, bool forward) const
{
    if (!built) return y;
    const std::vector<double>& t = Table(forward);
    // Finds the first sample not below y; the one before it starts the interval. The clamp sends
    // values outside the table to the first or last interval, which is then extended in a straight
    // line.
    const auto found = std::lower_bound(t.begin(), t.end(), y);
    const auto index = static_cast<long>(found - t.begin()) - 1;
    const size_t k = static_cast<size_t>(std::clamp<long>(index, 0, TableIntervals - 1));
    // The divisor cannot be 0, because a map counts as built only when its samples rise strictly.
    // With minPos 0, step 0.5, t[20] = 10.01 and t[21] = 10.51, a y of 10.26 gives 0.5 * 20.5 =
    // 10.25.
    return minPos + step * (static_cast<double>(k) + (y - t[k]) / (t[k + 1] - t[k]));
}

void SpindleMapping::TrackDeviation(double deviation)
{
    if (deviation < minDeviation) minDeviation = deviation;
    if (deviation > maxDeviation) maxDeviation = deviation;
}

// Leaves the map unbuilt even after a successful read, so Build has to follow before the lookups
// correct anything.
void SpindleMapping::ReadFromParaFile(int slot, ParaFile& file)
{
    Reset();
    GetParaBool(file, MakeAxisKey(EnableMappingKey, slot), mappingEnabled);
    GetParaBool(file, MakeAxisKey(EnableBacklashKey, slot), backlashEnabled);
    int count = 0;
    const std::string countKey = MakeAxisKey(NumPointsKey, slot);
    GetParaInt(file, countKey, count);
    // Every point is a line of its own: a count beyond the file's lines of this map, or
    // beyond what a map may have, comes from a broken file and would only exhaust the memory.
    const size_t lines = CountKeysStartingWith(file, MakeAxisKey("Axis0", slot));
    // The negative case has to come first, since a negative count would turn into a huge number
    // when converted to size_t. The line count is just a ceiling, as it also includes the switches
    // and up to three lines per point.
    std::string problem;
    if (count < 0)
        problem = " is no count";
    else if (count > MaxPoints)
        problem = ": more than the " + std::to_string(MaxPoints) + " a map may have";
    else if (static_cast<size_t>(count) > lines)
        problem = ": more than the file's " + std::to_string(lines) + " lines of the map hold";
    if (!problem.empty()) {
        const std::string name = file.GetName();
        problem = countKey + "=" + std::to_string(count) + problem;
        LogMessage(LogUserError, "SpindleMapping %s not read: %s", name.c_str(), problem.c_str());
        // Drops the switches already read. The refusal text has to be stored after this call,
        // because Reset clears it.
        Reset();
        readRefusal_ = FillText(Translate(wxTRANSLATE("The lead-screw map of motor %s in %s was not read: %s")),
                                {std::to_string(slot), name, problem});
        return;
    }
    const std::string driveKey = MakeAxisKey(DrivePosKey, slot);
    const std::string forwKey = MakeAxisKey(DispPosForwKey, slot);
    const std::string backKey = MakeAxisKey(DispPosBackKey, slot);
    for (int i = 0; i < count; ++i) {
        // One holder for the three keys: an absent forward position takes the nominal
        // one, an absent backward position the forward one.
        double value = 0.0;
        // The holder starts at 0 for every point, so an absent nominal position becomes 0 and not
        // the value of the point before.
        GetParaDoubleAt(file, driveKey, i, value);
        drivePos.push_back(value);
        GetParaDoubleAt(file, forwKey, i, value);
        dispPosForw.push_back(value);
        GetParaDoubleAt(file, backKey, i, value);
        dispPosBack.push_back(value);
        ++numPoints;
    }
}

// Sets keys but removes none; the leftovers of a longer map are cleared by WriteAxisMappings
// beforehand.
void SpindleMapping::WriteToParaFile(int slot, ParaFile& file) const
{
    SetParaBool(file, MakeAxisKey(EnableMappingKey, slot), mappingEnabled);
    SetParaBool(file, MakeAxisKey(EnableBacklashKey, slot), backlashEnabled);
    SetParaInt(file, MakeAxisKey(NumPointsKey, slot), numPoints);
    const std::string driveKey = MakeAxisKey(DrivePosKey, slot);
    const std::string forwKey = MakeAxisKey(DispPosForwKey, slot);
    const std::string backKey = MakeAxisKey(DispPosBackKey, slot);
    for (int i = 0; i < numPoints; ++i) {
        const size_t k = static_cast<size_t>(i);
        SetParaDoubleAt(file, driveKey, i, drivePos[k]);
        SetParaDoubleAt(file, forwKey, i, dispPosForw[k]);
        SetParaDoubleAt(file, backKey, i, dispPosBack[k]);
    }
}

// StatusRange also stands for fewer than two points, so its text appears for an empty map too.
const char* SpindleMapping::StatusText(int code)
{
    switch (code) {
    case StatusNotMonotonic: return "function is not monotonically increasing";
    case StatusDeviation: return "position deviation too high (>1%)";
    case StatusSlope: return "velocity continuity problem";
    case StatusRange: return "range does not match axis stroke";
    case StatusBacklash: return "backlash too high or negative";
    default: return "";
    }
}

bool IsAnyAxisMappingEnabled()
{
    return AnyUsedSlot(&SpindleMapping::IsMappingEnabled);
}

void EnableAxisMapping(bool on)
{
    SwitchSlots(&SpindleMapping::EnableMapping, on);
}

bool IsAnyAxisBacklashEnabled()
{
    return AnyUsedSlot(&SpindleMapping::IsBacklashEnabled);
}

void EnableAxisBacklash(bool on)
{
    SwitchSlots(&SpindleMapping::EnableBacklash, on);
}

double GetAxisMaxBacklash(int slot)
{
    return IsSlot(slot) ? AxisMappings[static_cast<size_t>(slot)].GetMaxBacklash() : 0.0;
}

// A refused map does not stop the others from being read; each keeps its own refusal text.
void ReadAxisMappings(ParaFile& file)
{
    for (int slot = 0; slot < NumMotors; ++slot) AxisMappings[static_cast<size_t>(slot)].ReadFromParaFile(slot, file);
}

void WriteAxisMappings(ParaFile& file)
{
    if (file.GetMode() == ParaFile::KeyFile) {
        // The file is shared with the surface height map, so only the lead-screw keys
        // that this save does not set again (points that were removed) go; everything
        // else stays where it is.
        std::unordered_set<std::string> kept;
        // Collects each key the maps are about to write. If a map shrank from 12 points to 10, its
        // keys with index 10 and 11 are missing from the set and so become stale.
        for (int slot = 0; slot < NumMotors; ++slot) {
            for (const char* name : {EnableMappingKey, EnableBacklashKey, NumPointsKey}) kept.insert(MakeAxisKey(name, slot));
            const int count = AxisMappings[static_cast<size_t>(slot)].GetNumPoints();
            for (const char* name : {DrivePosKey, DispPosForwKey, DispPosBackKey})
                for (int i = 0; i < count; ++i) kept.insert(MakeIndexedKey(MakeAxisKey(name, slot), i));
        }
        // The keys are copied first and removed after the walk, so that a removal cannot shift the
        // lines still to be visited.
        std::vector<std::string> stale;
        for (size_t line = 0; line < file.GetLineCount(); ++line) {
            const std::string_view key = KeyOfLine(file.GetLine(line));
            if (IsAxisMappingKey(key) && !kept.contains(std::string(key))) stale.emplace_back(key);
        }
        for (const std::string& key : stale) file.RemoveKey(key);
    }
    for (int slot = 0; slot < NumMotors; ++slot) AxisMappings[static_cast<size_t>(slot)].WriteToParaFile(slot, file);
}

// The slot and point keys of a lead-screw map, whatever their slot digit or index.
bool IsAxisMappingKey(std::string_view key)
{
    // The digit limit 8 is the last of the nine motor slots and has to change together with
    // NumMotors.
    if (key.size() < 5 || key.substr(0, 4) != "Axis" || key[4] < '0' || key[4] > '8') return false;
    const std::string_view rest = key.substr(5);
    for (const char* name : {EnableMappingKey, EnableBacklashKey, NumPointsKey})
        if (rest == std::string_view(name).substr(5)) return true;
    for (const char* name : {DrivePosKey, DispPosForwKey, DispPosBackKey}) {
        // A point key needs an underscore after its name: Axis3DrivePos_12 is accepted,
        // Axis3DrivePos alone is not.
        const std::string_view base = std::string_view(name).substr(5);
        if (rest.size() > base.size() && rest.substr(0, base.size()) == base && rest[base.size()] == '_')
            return true;
    }
    return false;
}

std::string MakeAxisKey(std::string_view keyTemplate, int slot)
{
    std::string key(keyTemplate);
    CORVA_ASSERT_MSG(key.size() > 4 && IsSlot(slot), "axis key template and motor slot");
    // Tested again so that a bad slot or a short template gives the template back unchanged if
    // execution continues after the assertion. The slot is written as a single character, so this
    // form holds no slot above 9.
    if (key.size() > 4 && IsSlot(slot)) key[4] = static_cast<char>('0' + slot);
    return key;
}
