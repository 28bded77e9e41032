#pragma once

// Lead-screw maps: the pitch error and backlash of one motor's screw.
//
// The user measures, at nominal (drive) positions, the position the axis actually reaches
// when it approaches forwards and backwards. From these points a map fits a natural cubic
// spline per direction, samples it into a table of 1001 values over the axis travel and then
// converts between nominal and actual positions in both directions.
//
// Nine maps, one per motor slot, live in AxisMappings and are stored in "SpindleMapping.txt"
// beside the surface height map. They are built and edited while no motion runs; during a
// run the worker thread only looks positions up, so no lock is taken.

#include "core/AxisIds.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class ParaFile;

// One measured point: the nominal position and the actual positions reached forwards and
// backwards.
struct SpindleMappingPoint {
    double drivePos = 0.0;
    double dispPosForw = 0.0;
    double dispPosBack = 0.0;
};

class SpindleMapping {
public:
    // Result of the last validation or build; the editor shows StatusText of it.
    enum Status : int {
        StatusOk = 0,
        StatusNotMonotonic = 1,     // positions or a sampled table not strictly rising
        StatusDeviation = 2,        // an actual position more than 1 % of the range off
        StatusSlope = 3,            // neighbouring points' slope outside 0.95..1.05
        StatusRange = 4,            // too few points, reversed range, ends far from the range
        StatusBacklash = 5,         // backward minus forward negative or above 1 % of the range
    };

    // Samples of a built table: minPos + j * step, j = 0..TableIntervals.
    static constexpr int TableIntervals = 1000;
    // The most points a map read from a file may have: far beyond any measured screw.
    static constexpr int MaxPoints = 100000;

    SpindleMapping();
    virtual ~SpindleMapping() = default;

    // No flags, no points, range 0..1; the tables become invalid.
    void Reset();

    // Inserts the point after every point whose nominal position is not greater and
    // returns its index.
    int AddPoint(double drivePos, double dispPosForw, double dispPosBack);
    // Copies point `index`; an index out of range leaves `point` unchanged.
    void GetPoint(int index, SpindleMappingPoint& point) const;
    // Replaces point `index` (no re-sorting); ignored out of range.
    void SetPoint(int index, const SpindleMappingPoint& point);
    // Ignored out of range.
    void RemovePoint(int index);

    // Checks the points against the axis range; sets the status and the position of the
    // last failure found. True when the map can be built.
    bool Validate(double rangeMin, double rangeMax);
    // Validates, fits and samples the tables; the result is also whether the map is built.
    bool Build(double rangeMin, double rangeMax);

    // Actual position of a nominal one (forward or backward table); unchanged when not built.
    // Outside the range the end intervals are extended.
    double MapPosition(double nominal, bool forward) const;
    // Nominal position whose tabulated actual position is `actual`; the inverse of
    // MapPosition within the table's resolution. Unchanged when not built.
    double UnmapPosition(double actual, bool forward) const;

    // Widens the deviation range to include `deviation`.
    void TrackDeviation(double deviation);

    void EnableMapping(bool on) { mappingEnabled = on; }
    bool IsMappingEnabled() const { return mappingEnabled; }
    void EnableBacklash(bool on) { backlashEnabled = on; }
    bool IsBacklashEnabled() const { return backlashEnabled; }
    bool IsBuilt() const { return built; }

    int GetNumPoints() const { return numPoints; }
    double GetMinPos() const { return minPos; }
    double GetMaxPos() const { return maxPos; }
    double GetMinDeviation() const { return minDeviation; }
    double GetMaxDeviation() const { return maxDeviation; }
    double GetMaxBacklash() const { return maxBacklash; }
    int GetStatus() const { return status; }
    double GetErrorPosition() const { return errorPosition; }

    // Resets the map and reads its flags and points for the motor slot; not built. A point
    // count that is negative, above MaxPoints or above the lines the file holds is refused:
    // the map stays empty, GetReadRefusal tells why (and the log), the file is left alone.
    void ReadFromParaFile(int slot, ParaFile& file);
    // Sets the map's keys for the motor slot.
    void WriteToParaFile(int slot, ParaFile& file) const;
    // Why the last read refused the file's points (naming the file); empty when it did not.
    const std::string& GetReadRefusal() const { return readRefusal_; }

    // The editor's text for a status (a catalog key); empty for StatusOk and unknown codes.
    static const char* StatusText(int status);

private:
    // Fits the spline through the nominal positions and `actual` and samples it into
    // `table`, tracking the deviations and, given the forward table, the backlash. False
    // when the samples do not rise strictly or fall below the forward table.
    bool SampleTable(const std::vector<double>& actual, std::vector<double>& table,
                     const std::vector<double>* forward);
    void Fail(int code, double position);
    const std::vector<double>& Table(bool forward) const { return forward ? forwardTable : backwardTable; }

    bool mappingEnabled = false;
    bool backlashEnabled = false;
    bool built = false;
    int numPoints = 0;
    double minPos = 0.0;
    double maxPos = 1.0;
    double minDeviation = 0.0;
    double maxDeviation = 0.0;
    double maxBacklash = 0.0;
    double step = 0.001;
    std::vector<double> drivePos;
    std::vector<double> dispPosForw;
    std::vector<double> dispPosBack;
    std::vector<double> forwardTable;
    std::vector<double> backwardTable;
    int status = StatusOk;
    double errorPosition = 0.0;
    std::string readRefusal_;
};

// The maps of motor slots 0..8.
extern std::array<SpindleMapping, NumMotors> AxisMappings;

// True when a used motor slot has pitch correction switched on.
bool IsAnyAxisMappingEnabled();
// Every slot: pitch correction = slot used, `on` and the map built.
void EnableAxisMapping(bool on);
// True when a used motor slot has backlash correction switched on.
bool IsAnyAxisBacklashEnabled();
// Every slot: backlash correction = slot used, `on` and the map built.
void EnableAxisBacklash(bool on);
// The largest sampled backlash of the slot's map; 0 for a slot out of range.
double GetAxisMaxBacklash(int slot);

// Reads the maps of all slots.
void ReadAxisMappings(ParaFile& file);
// Sets the keys of all slots in the file; the caller writes the file to disk. In a key
// file the keys of points that no longer exist are removed first, and every key that is
// not a lead-screw key (the surface height map's) stays.
void WriteAxisMappings(ParaFile& file);
// Whether the key is a lead-screw key of some slot (its switches, its point count or one
// of its points), not the surface height map's.
bool IsAxisMappingKey(std::string_view key);

// The key template ("Axis0...") with its digit replaced by the slot's.
std::string MakeAxisKey(std::string_view keyTemplate, int slot);
