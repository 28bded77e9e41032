/*
 * Moves values between the settings record, its remembered layer entries and the post-processor's
 * layers, and makes the texts the dialog shows of them. TransferToPostProcessor hands over the
 * globals first and then fills each layer, from the globals or from the entry of its name;
 * StoreLayerParams goes the other way. ApplyDrawingUnit changes the record's unit settings, so a
 * copy taken before it is what SettingsToStore needs later. The functions keep no state of their
 * own: what they change is the record or the post-processor given to them.
 */
#include "import/DxfImportLayers.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "import/PostProcessor.h"

#include <algorithm>
#include <climits>

namespace DxfImportLayers {

namespace {

// The remembered values of an entry into a layer's block, and back; the active flag, the
// name and the depth-from-drawing flag are the callers'.
void EntryToLayer(const DxfLayerEntry& e, LayerParams& l)
{
    l.SpindleSpeed = e.Spindle;
    l.Tool = e.Tool;
    l.ZDepth = e.ZValue;
    l.TopMaterial = e.MatTop;
    l.SafeZ = e.G0Z;
    l.FeedZ = e.ZFeed;
    l.FeedXY = e.XYFeed;
    l.DrillDepth = e.DrillZ;
    l.DrillRetract = e.DrillR;
    l.DrillDwell = e.DrillP;
    l.DrillPeck = e.DrillQ;
    l.DrillCycle = e.Cycle;
    l.DrillFeed = e.DrillFeed;
    l.DrillTool = e.DrillTool;
}

void LayerToEntry(const LayerParams& l, DxfLayerEntry& e)
{
    e.Spindle = l.SpindleSpeed;
    e.Tool = l.Tool;
    e.ZValue = l.ZDepth;
    e.MatTop = l.TopMaterial;
    e.G0Z = l.SafeZ;
    e.ZFeed = l.FeedZ;
    e.XYFeed = l.FeedXY;
    e.DrillZ = l.DrillDepth;
    e.DrillR = l.DrillRetract;
    e.DrillP = l.DrillDwell;
    e.DrillQ = l.DrillPeck;
    e.Cycle = l.DrillCycle;
    e.DrillFeed = l.DrillFeed;
    e.DrillTool = l.DrillTool;
}

// Sets the same layer fields as EntryToLayer, so a layer switched between the two sources keeps no
// value of the other. A field added to one belongs in the other and in LayerToEntry.
void GlobalsToLayer(const DxfImportParams& p, LayerParams& l)
{
    l.SpindleSpeed = p.SpindelSpeed;
    l.Tool = p.Tool;
    l.ZDepth = p.ZTiefe;
    l.TopMaterial = p.TopMat;
    l.SafeZ = p.ZG0;
    l.FeedZ = p.ZFeed;
    l.FeedXY = p.Feedrate;
    l.DrillDepth = p.DrillDepth;
    l.DrillRetract = p.DrillR;
    l.DrillDwell = p.DrillP;
    l.DrillPeck = p.DrillQ;
    l.DrillCycle = p.DrillCycle;
    l.DrillFeed = p.DrillFeed;
    l.DrillTool = p.DrillTool;
}

// Percent cut toward zero to a whole number; a value beyond int stops at its end.
int WholePercent(double percent)
{
    // NaN fails the comparison as well and becomes 0. Both ends are tested before the cast, which
    // is undefined for a value int cannot hold; 72.9 gives 72.
    if (!(percent > INT_MIN)) return percent != percent ? 0 : INT_MIN;
    if (percent >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(percent);
}

// True when the value was changed. NaN becomes the minimum and counts as a change; the minimum
// must not lie above the maximum, as std::clamp requires.
bool Clamp(double& value, double minimum, double maximum)
{
    const double clamped = value != value ? minimum : std::clamp(value, minimum, maximum);
    if (clamped == value) return false;
    value = clamped;
    return true;
}

} // namespace

void TransferGlobals(const DxfImportParams& p, PostProcessor& pp)
{
    pp.LineNumbers = p.withLN != 0;
    pp.OriginMode = p.OffsetSel;
    pp.FeedZ = p.ZFeed;
    pp.SpindleRpm = p.SpindelSpeed;
    pp.FeedXY = p.Feedrate;
    pp.ConstantVelocity = p.CV != 0;
    pp.TopMaterial = p.TopMat;
    pp.SafeZ = p.ZG0;
    pp.LaserMode = p.Laser != 0;
    pp.LaserPower = WholePercent(p.LaserPower);
    pp.LeadInText = p.Leadin;
    pp.LeadOutText = p.Leadout;
    pp.Scale = p.ScaleValue;
    pp.SetRounding(p.TangKnife != 0 || pp.GetRounding());
}

bool TransferToPostProcessor(DxfImportParams& p, PostProcessor& pp)
{
    TransferGlobals(p, pp);
    bool allAssigned = true;
    // A layer without an entry does not end the loop, so the layers after it still get their
    // values.
    for (int i = 0; i < static_cast<int>(pp.Layers.size()); ++i)
        if (!AssignLayerParams(p, pp, i, p.Individual == 0)) allAssigned = false;
    return allAssigned;
}

bool AssignLayerParams(DxfImportParams& p, PostProcessor& pp, int layer, bool useGlobals)
{
    if (layer < 0 || layer >= static_cast<int>(pp.Layers.size())) return false;
    PPLayer& l = pp.Layers[static_cast<size_t>(layer)];
    if (useGlobals) {
        GlobalsToLayer(p, l);
        l.DrillOption = false;
        return true;
    }
    // Layers of drill points alone keep their values in individual mode.
    if (l.Segments.empty()) return true;
    const int k = p.FindLayerEntry(l.Name);
    if (k < 0) return false;
    DxfLayerEntry& e = p.Layers[static_cast<size_t>(k)];
    // Only an entry switches a layer on or off; the globals have no such flag.
    l.Active = e.Used;
    EntryToLayer(e, l);
    l.DrillOption = false;
    // The fresh stamp keeps an entry in use from being the oldest, which StoreLayerParams gives to
    // a layer it does not know. This is why the record is not const here.
    e.TimeStamp = p.Now();
    return true;
}

void StoreLayerParams(DxfImportParams& p, const PostProcessor& pp, int layer)
{
    if (layer < 0 || layer >= static_cast<int>(pp.Layers.size())) return;
    const PPLayer& l = pp.Layers[static_cast<size_t>(layer)];
    int k = p.FindLayerEntry(l.Name);
    if (k < 0) {
        // The record gets no new entry: the oldest one changes its name, and the values remembered
        // under the former name are overwritten below.
        k = p.FindOldestLayerEntry();
        p.Layers[static_cast<size_t>(k)].Name = l.Name;
    }
    DxfLayerEntry& e = p.Layers[static_cast<size_t>(k)];
    e.Used = l.Active;
    LayerToEntry(l, e);
    e.TimeStamp = p.Now();
}

// Overwrites the scale factor in both directions, so a caller with a factor of its own must set it
// afterwards.
void SetInch(DxfImportParams& p, bool on)
{
    p.Inch = on ? 1 : 0;
    p.ScaleValue = on ? 25.4 : 1.0;
    p.Scale = 0;
}

// The factor itself stays: ticking this right after inch leaves 25.4 in force.
void SetScale(DxfImportParams& p, bool on)
{
    p.Scale = on ? 1 : 0;
    if (on) p.Inch = 0;
}

// Unticking leaves the knife as it is, so both may be off but ticking never leaves both on.
void SetLaser(DxfImportParams& p, bool on)
{
    p.Laser = on ? 1 : 0;
    if (on) p.TangKnife = 0;
}

void SetKnife(DxfImportParams& p, bool on)
{
    p.TangKnife = on ? 1 : 0;
    if (on) p.Laser = 0;
}

void ApplyDrawingUnit(DxfImportParams& p, const PostProcessor& pp)
{
    if (!(pp.DrawingUnit > 0.0)) return;
    // SetInch must come first, as it resets the factor to 1.0 and unticks "Scale". For centimetres
    // it leaves 1.0, then the factor becomes 10 and "Scale" is ticked; for millimetres neither
    // option is ticked.
    SetInch(p, pp.DrawingUnit == 25.4);
    p.ScaleValue = pp.DrawingUnit;
    // "Scale" shows a factor in force other than the inch's.
    if (p.Inch == 0 && pp.DrawingUnit != 1.0) p.Scale = 1;
}

DxfImportParams SettingsToStore(const DxfImportParams& p, const DxfImportParams& unitless, const PostProcessor& pp)
{
    DxfImportParams stored = p;
    // If the record was set to inch and the drawing declares centimetres, the conversion runs with
    // 10 while 25.4 and the inch tick are stored.
    if (pp.DrawingUnit > 0.0) {
        stored.Inch = unitless.Inch;
        stored.Scale = unitless.Scale;
        stored.ScaleValue = unitless.ScaleValue;
    }
    return stored;
}

std::string DrawingUnitText(const PostProcessor& pp)
{
    if (pp.DrawingUnit > 0.0) {
        // The code names it; a unit set without its code is found by its length.
        int code = pp.DeclaredUnit;
        // Testing the code in the condition lets the first match win: 25.4 without a code gives 1,
        // inch. Without a match the code stays 0 and is shown as "code 0".
        for (const DrawingUnitEntry& unit : DrawingUnits)
            if (code == 0 && unit.taken && unit.mm == pp.DrawingUnit) code = unit.code;
        return Translate("Drawing unit:") + " " + DrawingUnitName(code) + " " + Translate("(declared in the drawing)");
    }
    if (pp.DeclaredUnit != 0)
        return Translate("Drawing unit:") + " " + DrawingUnitName(pp.DeclaredUnit) + " " +
               Translate("(declared in the drawing, not taken: the unit set here is used)");
    return Translate("Drawing unit: not declared in the drawing");
}

std::string TakenUnitText(const DxfImportParams& p, const PostProcessor& pp)
{
    const std::string shown = DrawingUnitText(pp);
    if (pp.DrawingUnit > 0.0) return shown;
    // Asked before the factor, because inch also sets one and would otherwise be shown as a plain
    // scale of 25.4.
    if (p.Inch != 0) return shown + "; " + Translate("taken in inch as set");
    if (p.ScaleValue == 1.0) return shown + "; " + Translate("taken in mm as set");
    return shown + "; " + Translate("taken at the scale set:") + " " + NumberText(p.ScaleValue);
}

int CycleOfChoice(int choice)
{
    static constexpr int cycles[4] = {81, 82, 83, 0};
    // A choice out of range gives 81, so the two functions are not exact inverses: cycle 84 gives
    // choice -1, which comes back as 81.
    return choice >= 0 && choice < 4 ? cycles[choice] : 81;
}

int ChoiceOfCycle(int cycle)
{
    switch (cycle) {
    case 81: return 0;
    case 82: return 1;
    case 83: return 2;
    case 0: return 3;
    default: return -1;
    }
}

FieldRanges FieldRanges::From(double maxAxisVelocityPerSec, double minS, double maxS)
{
    FieldRanges r;
    // Turns a velocity per second into a feed per minute: 50 gives 3000. The lower bound keeps the
    // range from turning upside down when the velocity is zero, which Clamp could not take.
    r.feedMax = std::max(FeedMin, 60.0 * maxAxisVelocityPerSec);
    r.spindleMin = minS;
    r.spindleMax = std::max(minS, maxS);
    return r;
}

bool ApplyRanges(DxfImportParams& p, const FieldRanges& r)
{
    bool changed = false;
    // The |= operator evaluates its right side even when changed is already true, so a first
    // correction does not keep later fields from being brought into range.
    for (double* length : {&p.ZTiefe, &p.TopMat, &p.ZG0, &p.DrillDepth, &p.DrillR, &p.DrillP, &p.DrillQ})
        changed |= Clamp(*length, FieldRanges::LengthMin, FieldRanges::LengthMax);
    for (double* feed : {&p.ZFeed, &p.Feedrate, &p.DrillFeed}) changed |= Clamp(*feed, FieldRanges::FeedMin, r.feedMax);
    // Without configured spindle limits there is no range to apply.
    if (r.spindleMax > 0.0) changed |= Clamp(p.SpindelSpeed, r.spindleMin, r.spindleMax);
    changed |= Clamp(p.ScaleValue, FieldRanges::ScaleMin, FieldRanges::ScaleMax);
    changed |= Clamp(p.LaserPower, FieldRanges::PowerMin, FieldRanges::PowerMax);
    return changed;
}

// The order is tied to the column numbers in CellText: a heading moved here needs its case moved
// there.
const std::array<const char*, ListColumns>& ListHeadings()
{
    static const std::array<const char*, ListColumns> headings = {
        "used",         "Layername",   "Spindle speed", "Tool no.",      "Mat. Top",   "Safe Z",
        "Z-depth (mm)", "Z-Feed (mm/min)", "XY-Feed (mm/min)", "Drill Cycle", "Drill depth", "Drill retract",
        "Drill peck",   "Drill Dwell", "Drill Feed",    "Drill Tool"};
    return headings;
}

// Gives indices into the post-processor's layers, not row numbers. If only layers 0 and 2 have
// contours, row 1 stands for layer 2, and edits must go through this list.
std::vector<int> ListedLayers(const PostProcessor& pp)
{
    std::vector<int> layers;
    for (size_t i = 0; i < pp.Layers.size(); ++i)
        if (!pp.Layers[i].Segments.empty()) layers.push_back(static_cast<int>(i));
    return layers;
}

std::string CellText(const LayerParams& l, int column)
{
    switch (column) {
    case 0: return IntToString(l.Active ? 1 : 0);
    case 1: return l.Name;
    case 2: return NumberText(l.SpindleSpeed);
    case 3: return IntToString(l.Tool);
    case 4: return NumberText(l.TopMaterial);
    case 5: return NumberText(l.SafeZ);
    case 6: return NumberText(l.ZDepth);
    case 7: return NumberText(l.FeedZ);
    case 8: return NumberText(l.FeedXY);
    case 9: return IntToString(l.DrillCycle);
    case 10: return NumberText(l.DrillDepth);
    case 11: return NumberText(l.DrillRetract);
    case 12: return NumberText(l.DrillPeck);
    case 13: return NumberText(l.DrillDwell);
    case 14: return NumberText(l.DrillFeed);
    case 15: return IntToString(l.DrillTool);
    default: return {};
    }
}

std::array<std::string, 9> ExtentTexts(PostProcessor& pp)
{
    // Must run before the extents are read, since they would otherwise describe an earlier state
    // of the layers; it is also why the post-processor is not const.
    pp.ComputeExtents();
    std::array<std::string, 9> texts;
    const PPExtents& e = pp.Extents;
    // Nothing active leaves the extents at their reset values: nothing to show.
    if (e.Min.x > e.Max.x) return texts;
    texts = {NumberText(e.ScaledMin.x), NumberText(e.ScaledMax.x),  NumberText(e.ScaledMin.y),
             NumberText(e.ScaledMax.y), NumberText(e.ScaledMin.z),  NumberText(e.ScaledMax.z),
             NumberText(e.ScaledSize.x), NumberText(e.ScaledSize.y), NumberText(e.ScaledSize.z)};
    return texts;
}

// Multiplies the unscaled size by the given factor instead of reading the scaled one, so a factor
// not yet handed to the post-processor can be shown. A size of 100 x 50 at 25.4 reads "2540.000 x
// 1270.000 mm".
std::string ResultSizeText(PostProcessor& pp, double scale)
{
    pp.ComputeExtents();
    const PPExtents& e = pp.Extents;
    if (e.Min.x > e.Max.x) return Translate("Size of the result: nothing to cut");
    return Translate("Size of the result:") + " " + DoubleToString(e.Size.x * scale, 3, false) + " x " +
           DoubleToString(e.Size.y * scale, 3, false) + " mm";
}

std::string RelativeSafeZText(double safeZ, double topMaterial)
{
    return DoubleToString(safeZ - topMaterial, 3, false);
}

std::string NumberText(double value) { return DoubleToString(value, 9, true); }

} // namespace DxfImportLayers
