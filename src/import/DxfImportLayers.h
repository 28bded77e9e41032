#pragma once

// What the DXF import dialog does with its settings record and the post-processor, kept
// apart from the dialog so that it runs headless: handing the record's global values to
// the post-processor, giving every layer the global values or the ones remembered under
// its name, remembering an edited layer's values, the rules between the options (inch and
// scale, laser and knife), the ranges of the number fields, the layer list's texts and the
// program's extremas. Every operation works per layer, never per drawing element.
//
// GUI thread (the thread of the conversion); nothing is locked.

#include "import/DxfImportParams.h"

#include <array>
#include <string>
#include <vector>

class PostProcessor;
struct LayerParams;

namespace DxfImportLayers {

// --- The record and the post-processor --------------------------------------------------

// The global output settings into the post-processor: line numbers, zero offset, feeds,
// spindle speed, constant velocity, top of material, safe Z, laser mode and power (percent
// cut to a whole number), the start and end texts and the scale factor. The knife switches
// rounding on; once on it stays on for this post-processor.
void TransferGlobals(const DxfImportParams& p, PostProcessor& pp);
// TransferGlobals, then every layer assigned (global mode: the globals; individual mode:
// its remembered entry). False when in individual mode a layer with contours has no entry
// under its name; those layers keep what they hold.
bool TransferToPostProcessor(DxfImportParams& p, PostProcessor& pp);
// Layer i's values from the globals (its active flag and name stay) or, in individual mode,
// from the entry of its name, whose stamp is then refreshed; the depth-from-drawing flag is
// cleared. A layer without contours is left alone in individual mode (true). False for an
// index out of range or, in individual mode, a name without an entry (layer unchanged).
bool AssignLayerParams(DxfImportParams& p, PostProcessor& pp, int layer, bool useGlobals);
// Layer i's values into the entry of its name; without one the oldest entry is renamed to
// it. The entry is stamped now. An index out of range does nothing.
void StoreLayerParams(DxfImportParams& p, const PostProcessor& pp, int layer);

// --- The option rules -------------------------------------------------------------------

// "File in in inch": the scale 25.4 when ticked, 1.0 when not; "Scale" is unticked.
void SetInch(DxfImportParams& p, bool on);
// "Scale": only recorded; ticking it unticks "File in in inch".
void SetScale(DxfImportParams& p, bool on);
// "Lasermodus:" and "Tangential knife" exclude each other: ticking one unticks the other.
void SetLaser(DxfImportParams& p, bool on);
void SetKnife(DxfImportParams& p, bool on);

// The drill cycle of a radio choice (0..3: 81, 82, 83, none) and back; -1 for a cycle no
// choice shows.
int CycleOfChoice(int choice);
int ChoiceOfCycle(int cycle);

// --- The drawing's unit -----------------------------------------------------------------

// The units a drawing may declare ($INSUNITS): their code, their millimetres and their
// name. Those a machine table has no use for (`taken` false: gigametres, astronomical
// units, light years, parsecs) are named, not taken: such a drawing is converted in the
// unit set in the dialog, as one that declares none.
struct DrawingUnitEntry {
    int code;
    double mm;
    const char* name;
    bool taken;
};
inline constexpr std::array<DrawingUnitEntry, 24> DrawingUnits{{
    {1, 25.4, "inch", true},
    {2, 304.8, "foot", true},
    {3, 1609344.0, "mile", true},
    {4, 1.0, "mm", true},
    {5, 10.0, "cm", true},
    {6, 1000.0, "m", true},
    {7, 1e6, "km", true},
    {8, 2.54e-5, "microinch", true},
    {9, 0.0254, "mil", true},
    {10, 914.4, "yard", true},
    {11, 1e-7, "angstrom", true},
    {12, 1e-6, "nanometre", true},
    {13, 1e-3, "micrometre", true},
    {14, 100.0, "decimetre", true},
    {15, 1e4, "decametre", true},
    {16, 1e5, "hectometre", true},
    {17, 1e12, "gigametre", false},
    {18, 1.495978707e14, "astronomical unit", false},
    {19, 9.4607304725808e18, "light year", false},
    {20, 3.0856775814913673e19, "parsec", false},
    // The US survey units: 1200/3937 m to the foot.
    {21, 1.2e6 / 3937.0, "US survey foot", true},
    {22, 1e5 / 3937.0, "US survey inch", true},
    {23, 3.6e6 / 3937.0, "US survey yard", true},
    {24, 6.336e9 / 3937.0, "US survey mile", true},
}};
// The entry of a code; null for no unit (0) and for codes the table does not hold.
inline const DrawingUnitEntry* FindDrawingUnit(int code)
{
    for (const DrawingUnitEntry& unit : DrawingUnits)
        if (unit.code == code) return &unit;
    return nullptr;
}
// Millimetres per unit of the code; 0 for no unit (0), for unknown codes and for units a
// conversion does not take.
inline double DrawingUnitMm(int code)
{
    const DrawingUnitEntry* unit = FindDrawingUnit(code);
    return unit && unit->taken ? unit->mm : 0.0;
}
// The unit of a code as the operator is told it ("parsec", "code 42"), English.
inline std::string DrawingUnitName(int code)
{
    const DrawingUnitEntry* unit = FindDrawingUnit(code);
    return unit ? unit->name : "code " + std::to_string(code);
}

// The unit the drawing declares (PostProcessor::DrawingUnit) made the conversion's: inch
// ticks "File in in inch" (the scale factor 25.4), the other units set the factor to
// their millimetres, with "Scale" ticked when that factor is not 1. A drawing that declares none keeps the record's
// unit settings ("File in in inch", "Scale" and the factor), which are those of such
// drawings.
void ApplyDrawingUnit(DxfImportParams& p, const PostProcessor& pp);
// The record to store after converting: for a drawing that declares its unit, the unit
// settings of `unitless` (the record as it was before ApplyDrawingUnit), so that the
// stored ones keep their meaning for the drawings that declare none.
DxfImportParams SettingsToStore(const DxfImportParams& p, const DxfImportParams& unitless, const PostProcessor& pp);
// The line about the drawing's unit the dialog shows (translated).
std::string DrawingUnitText(const PostProcessor& pp);
// The same, for a drawing whose unit is not taken from it, followed by the unit the record
// `p` (ApplyDrawingUnit done) takes it in: inch, mm or a scale factor (translated).
std::string TakenUnitText(const DxfImportParams& p, const PostProcessor& pp);

// --- Ranges -----------------------------------------------------------------------------

// The ranges of the dialogs' number fields. The feeds take 1 up to 60 times the machine's
// largest axis velocity (per second), the spindle speeds the configured MinS to MaxS.
struct FieldRanges {
    static constexpr double LengthMin = -99999.9;
    static constexpr double LengthMax = 99999.9;
    static constexpr double FeedMin = 1.0;
    static constexpr double ScaleMin = 0.000001;
    static constexpr double ScaleMax = 99999.9;
    static constexpr double PowerMin = 0.000001;
    static constexpr double PowerMax = 100.0;
    static constexpr int ToolMin = 1;
    static constexpr int ToolMax = 999;

    double feedMax = 0.0;
    double spindleMin = 0.0;
    double spindleMax = 0.0;

    // From the machine's largest axis velocity (per second) and the spindle limits.
    static FieldRanges From(double maxAxisVelocityPerSec, double minS, double maxS);
};

// Brings every number of the record into its field's range, as a field's losing the focus
// does (the spindle speed only when a highest speed is configured); true when a value
// changed.
bool ApplyRanges(DxfImportParams& p, const FieldRanges& ranges);

// --- Texts ------------------------------------------------------------------------------

constexpr int ListColumns = 16;

// The layer list's headings (English, the catalog's keys).
const std::array<const char*, ListColumns>& ListHeadings();
// The layers that get a row (those with contours), in layer order.
std::vector<int> ListedLayers(const PostProcessor& pp);
// The text of one cell of a layer's row.
std::string CellText(const LayerParams& layer, int column);

// The nine extrema texts: X-, X+, Y-, Y+, Z-, Z+ and the sizes X, Y, Z of the active
// layers, scaled; empty when nothing is active. Computes the post-processor's extents.
std::array<std::string, 9> ExtentTexts(PostProcessor& pp);
// "Size of the result: <x> x <y> mm": the active layers' extents at the scale factor, three
// decimals (translated). Computes the post-processor's extents.
std::string ResultSizeText(PostProcessor& pp, double scale);
// Safe Z minus top of material with three decimals ("10.000").
std::string RelativeSafeZText(double safeZ, double topMaterial);

// A number as the dialogs show it: nine decimals, trailing zeros trimmed to one.
std::string NumberText(double value);

} // namespace DxfImportLayers
