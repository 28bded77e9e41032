// The program file of a drawing import: header and preamble, the CLAMEX grooves, the drill
// cycles, the contours cut in passes with their approach ramps, and the end of program.
// The whole file is built in memory and then written in one piece.

#include "import/PostProcessor.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "import/ImportYield.h"
#include "platform/AtomicFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Turns the layers of an imported drawing into G-code. WriteNcFile sets up the shared state, then
// three section writers walk the same layers in turn and append to one string. The
// post-processor's members are the working state between them, so order counts: a layer passes its
// tool rule before its tool change, and a contour gets its heights before PlanPasses, whose
// results the ramp then needs. A layer that fails its tool rule is switched off, and later
// sections pass over it. An unwritable number is noted where it arises but holds the file back at
// the very end.
constexpr double DegreesToRadians = 0.017453292519943295;

// Height above a pass level to which the tool lifts between passes.
constexpr double PassLift = 0.5;
// Height above TopZ at which the tangential knife is lifted after a contour.
constexpr double KnifeLift = 10.0;

// Built at the first call, so an editor can be installed even while other globals are being
// initialised.
PostProcessor::SegmentEditor& InstalledSegmentEditor()
{
    static PostProcessor::SegmentEditor editor;
    return editor;
}

// The number of passes of `step` that cover `depth`: any excess adds one.
int PassesFor(double depth, double step)
{
    // Depth 10 with step 3 gives 3 whole passes, and 10 > 9 adds a fourth; depth 9 gives exactly
    // 3. A quotient beyond int, as with a step near 0, is capped because the cast would be
    // undefined.
    const double whole = std::trunc(depth / step);
    int count = whole >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                         : static_cast<int>(whole);
    if (depth > count * step && count < std::numeric_limits<int>::max()) ++count;
    return count;
}

// The point where the element starts or ends in the plane; a circle runs from its top.
void ElementEnd(const PPElement& e, bool atStart, double& x, double& y)
{
    if (e.Type == PPElementType::Circle) {
        x = e.Center.X;
        y = e.Center.Y + e.Radius;
        return;
    }
    x = atStart ? e.Start.X : e.End.X;
    y = atStart ? e.Start.Y : e.End.Y;
}

} // namespace

// Compares the start of `first` with the end of `last` on each axis separately, limit included: at
// a tolerance of 0.5, ends 0.5 apart on both X and Y still meet.
bool PostProcessor::EndsMeet(const PPElement& first, const PPElement& last) const
{
    double sx = 0.0;
    double sy = 0.0;
    double ex = 0.0;
    double ey = 0.0;
    ElementEnd(first, true, sx, sy);
    ElementEnd(last, false, ex, ey);
    return std::fabs(sx - ex) <= Tolerance && std::fabs(sy - ey) <= Tolerance;
}

// A G-code comment ends at its first closing bracket, so the rest of a bracketed name would run on
// as code: "Side (left)" becomes "Side [left]". Blanks for control characters, line breaks among
// them, keep the comment on one line.
std::string PostProcessor::CommentText(std::string_view text)
{
    std::string clean(text);
    for (char& c : clean) {
        // Without the cast in the last test, bytes from 0x80 up, as in UTF-8 umlauts, would be
        // negative where char is signed and be blanked.
        if (c == '(')
            c = '[';
        else if (c == ')')
            c = ']';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return clean;
}

void PostProcessor::SetSegmentEditor(SegmentEditor editor) { InstalledSegmentEditor() = std::move(editor); }

bool PostProcessor::EditSegments(wxWindow* parent, PostProcessor& entities)
{
    const SegmentEditor& editor = InstalledSegmentEditor();
    if (!editor) return false;
    editor(parent, entities);
    return true;
}

// The first table entry with that number wins. With no match nothing changes and the result is
// false.
bool PostProcessor::ApplyToolRule(int tool)
{
    for (const SmartWopTool& t : SmartWopTools) {
        if (t.Number != tool) continue;
        SpindleRpm = t.SpindleSpeed;
        FeedXY = t.FeedXY;
        FeedZ = t.FeedZ;
        MaxPassDepth = t.MillInfeed;
        RampAngle = t.RampAngle;
        DrillInfeed = t.DrillInfeed;
        ToolDiameter = t.Diameter;
        // A clearance of 20 over a TopMaterial of 19 gives 39. This overwrites the layer's SafeZ
        // that PassToolRule has just set.
        SafeZ = ClearanceZ = t.Clearance + TopMaterial;
        return true;
    }
    return false;
}

// Works in place and leaves Scale as it is, so a further call multiplies once more. Depths, feeds
// and safe heights kept in the layers are not touched.
void PostProcessor::ScaleEntities()
{
    if (Layers.empty()) return;
    const auto scale = [this](PPVertex& v) {
        v.X *= Scale;
        v.Y *= Scale;
        v.Z *= Scale;
    };
    for (PPLayer& layer : Layers) {
        for (PPSegment& seg : layer.Segments) {
            for (PPElement& e : seg.Elements) {
                e.Radius *= Scale;
                scale(e.Start);
                scale(e.End);
                scale(e.Center);
            }
        }
        for (PPPoint& p : layer.Points) scale(p.Position);
    }
    OffsetX *= Scale;
    OffsetY *= Scale;
    OffsetZ *= Scale;
    // Scaled along so that EndsMeet judges as before: at Scale 25.4 a gap of 0.01 and a tolerance
    // of 0.01 both become 0.254.
    Tolerance *= Scale;
}

// Without tool handling the layer goes through and SafeZ stays as it was. An unknown tool puts an
// error line into the program and switches the layer off; the other layers are still written.
bool PostProcessor::PassToolRule(std::string& text, PPLayer& layer)
{
    if (!HasToolHandling()) return true;
    SafeZ = layer.SafeZ;
    if (ApplyToolRule(layer.Tool)) return true;
    layer.Active = false;
    text += "\nLayer " + CommentText(layer.Name) + " Tool Assignment ERROR\n";
    return false;
}

bool PostProcessor::WriteNcFile(const std::string& path, bool append, int firstLineNumber)
{
    ComputeExtents();
    if (!SmartWop) ToolChanger = false;
    if (!SmartWop && !SmartWopMultiTool) ScaleEntities();

    // Starting from the lowest double lets a top below 0 win as well. Inactive layers count too.
    if (!Layers.empty()) {
        TopZ = -std::numeric_limits<double>::max();
        for (const PPLayer& layer : Layers) TopZ = std::max(TopZ, layer.TopMaterial);
    }
    LineCounter = firstLineNumber;
    ResetWriterState();
    SpindleStarted = false;
    // A text left here from an earlier program would stop the passes in WriteContour and hold this
    // file back.
    unwritable_.clear();

    const std::string fileName = path + ".nc";
    std::string file;
    if (append) {
        // The program follows what the caller has written into the file already.
        std::ifstream old(fileName, std::ios::binary);
        std::error_code exists;
        if (!old && std::filesystem::exists(fileName, exists)) {
            // There but unreadable: what the caller wrote must not be lost.
            LogMessage(LogImportDebug, "PP:: Could not write NC File");
            return false;
        }
        if (old) {
            std::ostringstream s;
            s << old.rdbuf();
            if (old.bad()) {
                LogMessage(LogImportDebug, "PP:: Could not write NC File");
                return false;
            }
            file = std::move(s).str();
        }
    }

    file += "(";
    file += ProgramName;
    file += " Import Filter)\n";
    if (SmartWop) {
        file += "(Filter Version: SmartWOP 1.04 (13.03.2025))\n";
        if (ToolChanger) file += "Version mit Werkzeugwechsler\n";
        if (!JoineryName.empty()) file += "(" + CommentText(JoineryName) + ")\n";
        if (!JoineryWebAddress.empty()) file += "(" + CommentText(JoineryWebAddress) + ")\n";
        file += "\n";
    } else if (SmartWopMultiTool) {
        file += "(Import-Filter Version: SmartWOP 1.05 (12.06.2025))\n(Multi-Tool support)\n\n";
    } else if (Rounding) {
        file += "(Filter Version: Tangentialmesser 1.00)\n";
    } else {
        file += "(Filter Version: 1.00)\n";
    }
    file += "(converted from: " + CommentText(path) + ")\n";

    // With no active layer the program is the header and an end mark, and the file is still
    // written.
    bool anyActive = false;
    for (const PPLayer& layer : Layers) anyActive = anyActive || layer.Active;
    if (!anyActive) {
        file += "(End of data)\n";
    } else {
        AbsoluteArcCentre = TheGeneralConfig.CenterAbs.Get();
        if (!append) file += "%\n";
        if (SmartWop && !ToolChanger) file += "M66 T0 (safety tool)\n";
        if (ConstantVelocity)
            AppendLine(file, GWord("G64") + " (constant velocity mode)");
        else
            AppendLine(file, GWord("G61") + " (exact stop mode)");
        if (!LeadInText.empty()) {
            file += "(Start custom leadin)\n" + LeadInText + "\n(End custom leadin)\n";
        } else {
            AppendLine(file, GWord("G21") + " (metric)");
            AppendLine(file, GWord("G90") + GWord("G49"));
        }
        // Reset again so that the sections do not build on what the preamble or a custom lead-in
        // has left.
        ResetWriterState();
        if (LaserMode) {
            LogMessage(LogImportInfo, "Lasermode on.");
            AppendLine(file, " M7 (Abluft an, K\u00fchlung an, Schneidluft an)");
        } else if (Rounding) {
            AppendLine(file, PenUpWords(SafeZ));
        } else if (!SmartWop && !SmartWopMultiTool) {
            AppendLine(file, GWord("G0") + ZWord(SafeZ, true) + " (move to secure Z-hight)");
        }

        WriteClamexSection(file);
        WriteDrillSection(file);
        WriteContourSection(file);

        // A custom lead-out replaces the whole ending: M5, the parking moves and M30 are then not
        // added.
        if (!LeadOutText.empty()) {
            file += "(Start custom leadout)\n" + LeadOutText + "\n(End custom leadout)\n";
        } else {
            AppendLine(file, "M5");
            if (SmartWop) {
                // Z goes first; the other way round the tool would travel in X and Y before it is
                // raised.
                AppendLine(file, GWord("G53") + RapidZ(0.0, false));
                // Machine coordinates: the program's last X and Y say nothing of them, and
                // a G53 line without its words is refused.
                LastX = LastY = std::numeric_limits<double>::max();
                AppendLine(file, GWord("G53") + RapidXY(0.0, 0.0));
            } else {
                AppendLine(file, GWord("G28"));
            }
            AppendLine(file, "M30");
        }
    }

    // A number no machine reaches is a fault of the drawing or of its settings, never a
    // move: nothing is written.
    if (!unwritable_.empty()) {
        LogMessage(LogImportInfo, "PP: %s not written: %s lies beyond what a machine reaches", fileName.c_str(),
                   unwritable_.c_str());
        return false;
    }
    std::string error;
    if (!WriteFileAtomically(fileName, file, &error)) {
        LogMessage(LogImportDebug, "PP:: Could not write NC File");
        LogMessage(LogImportInfo, "PP: %s: %s", fileName.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Rejects empty contours as well as disabled ones, which lets WriteContour take the front and back
// element without a test.
bool PostProcessor::SegmentToWrite(std::size_t layer, std::size_t segment) const
{
    ImportYield();
    const PPSegment& seg = Layers[layer].Segments[segment];
    LogMessage(LogImportDebug, "Layer: %d, Segment: %d", static_cast<int>(layer), static_cast<int>(segment));
    if (seg.Elements.empty()) {
        LogMessage(LogImportDebug, "Segment was empty");
        return false;
    }
    if (!seg.Valid) {
        LogMessage(LogImportDebug, "skipped");
        return false;
    }
    LogMessage(LogImportDebug, "Segment contains: %d elements", static_cast<int>(seg.Elements.size()));
    return true;
}

void PostProcessor::WriteClamexSection(std::string& text)
{
    LogMessage(LogImportInfo, "##### Processing CLAMEX DATA ######");
    bool first = true;
    for (std::size_t li = 0; li < Layers.size(); ++li) {
        PPLayer& layer = Layers[li];
        if (!layer.Clamex || !layer.Active || layer.Segments.empty()) continue;
        if (!PassToolRule(text, layer)) continue;
        // Heading and tool change come once. `first` is cleared after PassToolRule, so a rejected
        // layer does not use them up.
        if (first) {
            first = false;
            text += "\n(Processing CLAMEX data from layer " + CommentText(layer.Name) + ")\n";
            LogMessage(LogImportInfo, "##### Processing CLAMEX-Tool ######");
            WriteToolChange(text, static_cast<int>(li), false, -1);
        }
        LogMessage(LogImportDebug, "Processing Vector Data Clamex");
        for (std::size_t si = 0; si < layer.Segments.size(); ++si) {
            if (!SegmentToWrite(li, si)) continue;
            for (const PPElement& e : layer.Segments[si].Elements) WriteClamex(e, text, layer.ClamexValue);
        }
    }
}

// In laser mode the loop condition is false from the start, so nothing is drilled. Layers without
// points must be skipped because points.front() is read here and in WriteDrillCycle.
void PostProcessor::WriteDrillSection(std::string& text)
{
    bool firstLayer = true;
    for (std::size_t li = 0; li < Layers.size() && !LaserMode; ++li) {
        PPLayer& layer = Layers[li];
        if (!layer.Active || layer.Points.empty()) continue;
        LogMessage(LogImportInfo, "Processing Drill Data.");
        if (HasToolHandling()) {
            if (!PassToolRule(text, layer)) continue;
            WriteToolChange(text, static_cast<int>(li), false, 0);
        } else {
            WriteToolChange(text, static_cast<int>(li), true, -1);
        }
        ImportYield();
        if (firstLayer && !SmartWop) AppendLine(text, RapidXY(layer.Points.front().Position.X, layer.Points.front().Position.Y));
        firstLayer = false;
        WriteDrillCycle(text, layer);
    }
}

// Cycle 0 spells each hole out as single moves and can take the depth from the point's own Z
// (DrillOption); the canned cycles use the layer's depth for all holes.
void PostProcessor::WriteDrillCycle(std::string& text, const PPLayer& layer)
{
    const std::vector<PPPoint>& points = layer.Points;
    const PPVertex& p0 = points.front().Position;
    const auto cycle = [&](const char* code, const std::string& between) {
        // The first hole carries depth, R, feed and the P or Q from `between`; the controller
        // holds them while the cycle is active, so the further holes need X and Y alone.
        AppendLine(text, GWord(code) + XYZWords(p0.X, p0.Y, layer.DrillDepth) + RWord(layer.DrillRetract) + between +
                             FWord(layer.DrillFeed));
        for (std::size_t i = 1; i < points.size(); ++i)
            AppendLine(text, GWord(code) + XWord(points[i].Position.X) + YWord(points[i].Position.Y));
    };
    switch (layer.DrillCycle) {
    case 0:
        for (const PPPoint& p : points) {
            AppendLine(text, RapidXY(p.Position.X, p.Position.Y));
            AppendLine(text, RapidZ(layer.DrillRetract, true));
            const double depth = layer.DrillOption ? p.Position.Z : layer.DrillDepth;
            AppendLine(text, GWord("G1") + ZWord(depth, true) + FWord(layer.DrillFeed));
            AppendLine(text, RapidZ(layer.DrillRetract, true));
        }
        AppendLine(text, RapidZ(SafeZ, true));
        return;
    case 81:
        cycle("G81", {});
        break;
    case 82:
        cycle("G82", PWord(layer.DrillDwell));
        break;
    case 83:
        if (SmartWop) {
            // The lift to SafeZ after each hole breaks the run of the cycle, so depth, R, peck and
            // feed are given again every time.
            for (const PPPoint& p : points) {
                AppendLine(text, RapidXY(p.Position.X, p.Position.Y));
                AppendLine(text, GWord("G83") + XYZWords(p.Position.X, p.Position.Y, layer.DrillDepth) +
                                     RWord(layer.DrillRetract) + QWord(layer.DrillPeck) + FWord(layer.DrillFeed));
                AppendLine(text, RapidZ(SafeZ, false));
            }
        } else {
            cycle("G83", QWord(layer.DrillPeck));
        }
        break;
    // An unknown cycle number writes no holes, so there is no cycle for G80 to end.
    default:
        return;
    }
    AppendLine(text, GWord("G80"));
    AppendLine(text, RapidZ(SafeZ, true));
}

void PostProcessor::WriteContourSection(std::string& text)
{
    LogMessage(LogImportInfo, "##### Processing Segment DATA ######");
    for (std::size_t li = 0; li < Layers.size(); ++li) {
        PPLayer& layer = Layers[li];
        // A layer with both points and contours that is neither CLAMEX nor a drill layer is
        // handled twice: drilled before, cut here.
        if (!layer.Active || layer.Segments.empty() || layer.Clamex || layer.DrillLayer) continue;
        if (!PassToolRule(text, layer)) continue;
        LogMessage(LogImportDebug, "Processing Vector Data");
        if (!LaserMode) WriteToolChange(text, static_cast<int>(li), false, -1);
        for (std::size_t si = 0; si < layer.Segments.size(); ++si) {
            if (!SegmentToWrite(li, si)) continue;
            if (layer.Segments[si].HasOwnTool) LogMessage(LogImportDebug, "Segment contains his own values");
            WriteContour(text, static_cast<int>(li), static_cast<int>(si));
        }
    }
}

// Reads StartZ, FinalZ, MaxPassDepth and RampAngle, which must be set before. The passes share the
// depth equally: from 0 to -10 with MaxPassDepth 4 gives 3 passes of 3.333, not 4, 4 and 2.
void PostProcessor::PlanPasses(const PPLayer& layer)
{
    if (layer.KeepZ) {
        PassCount = 1;
        return;
    }
    const double depth = StartZ - FinalZ;
    if (depth > MaxPassDepth && !LaserMode) {
        // A MaxPassDepth of 0 means no limit, and is kept away from the division in PassesFor.
        if (MaxPassDepth == 0.0) {
            PassCount = 1;
            PassStep = depth;
        } else {
            PassCount = PassesFor(depth, MaxPassDepth);
            // The ramp follows from this step, not from MaxPassDepth: a step of 5 at 30 degrees
            // needs 5 / tan 30 = 8.66 of travel.
            PassStep = depth / PassCount;
        }
    } else {
        PassCount = 1;
        PassStep = depth;
    }
    // A ramp of 90 degrees or more would run backwards: it is a vertical plunge.
    RampLength = RampAngle > 0.0 && RampAngle < 90.0 ? PassStep / std::tan(RampAngle * DegreesToRadians) : 0.0;
}

// Cuts all passes but the last along RampElements and the last along the contour's own elements,
// then lifts the tool or switches the laser off. The contour must have at least one element.
void PostProcessor::WriteContour(std::string& text, int layerIndex, int segmentIndex)
{
    const PPLayer& layer = Layers[static_cast<std::size_t>(layerIndex)];
    PPSegment& seg = Layers[static_cast<std::size_t>(layerIndex)].Segments[static_cast<std::size_t>(segmentIndex)];

    // Replaces that base part alone, so nothing in it carries over from the contour before, while
    // the rest of the post-processor is kept.
    static_cast<SegmentOutput&>(*this) = SegmentOutput();
    PlungeFeed = layer.FeedZ;
    StartZ = layer.TopMaterial;
    // StartPoint is no position here: x is the spindle speed or laser power, y the final depth and
    // z the feed, the same slots SegmentEdits fills. Plunge feed and starting height still come
    // from the layer.
    if (seg.HasOwnTool) {
        CutFeed = seg.StartPoint.z;
        FinalZ = seg.StartPoint.y;
        SpindleSpeed = seg.StartPoint.x;
        if (!LaserMode) WriteToolChange(text, layerIndex, false, segmentIndex);
    } else {
        CutFeed = layer.FeedXY;
        FinalZ = layer.ZDepth;
        SpindleSpeed = LaserPower;
    }

    PlanPasses(layer);
    if (PassCount > 1) {
        CurrentSegment = &seg;
        double reached = 0.0;
        double covered = 0.0;
        if (!MakeAnfahrt(reached, covered)) {
            const double depth = StartZ - FinalZ;
            // For depth 10 with `reached` 3 and `covered` 6, PassesFor gives 4 passes, PassStep
            // 2.5 and RampLength 2.5 / 3 * 6 = 5. The slope stays the same and the ramp now fits
            // into the 6, so the second result is not tested.
            if (reached > 0.0) {
                // The contour is shorter than the ramp: more, shallower passes, each ramp
                // running along the whole contour.
                PassCount = PassesFor(depth, reached);
                PassStep = depth / PassCount;
                RampLength = PassStep / reached * covered;
                MakeAnfahrt(reached, covered);
            } else {
                // A contour of no length has nothing to ramp along: one pass.
                PassCount = 1;
                PassStep = depth;
            }
        }
        // Between the passes the tool stays 0.5 above the cut; a contour that does not end
        // where it starts is crossed back at the safe height, not through the material.
        const bool returnsToStart = EndsMeet(seg.Elements.front(), seg.Elements.back());
        // The loop leaves out the last pass. With StartZ 0 and 4 passes of 2.5, WriteElement gets
        // a PassZ of 0, -2.5 and -5, and the lifts after them go to -2, -4.5 and -7.
        PassZ = StartZ;
        // A number no machine reaches ends the passes: the program is not written.
        for (int pass = 1; pass < PassCount && unwritable_.empty(); ++pass) {
            bool first = true;
            for (const PPElement& e : RampElements) WriteElement(e, first, text, true, PassZ, returnsToStart);
            PassZ -= PassStep;
            AppendLine(text, RapidZ(PassZ + PassLift, true));
        }
    }

    bool first = true;
    for (const PPElement& e : seg.Elements) WriteElement(e, first, text, layer.KeepZ, 0.0, false);

    // The laser is switched off without a Z move. The knife rises from the highest top of all
    // layers, not this one's: TopZ 18 gives 28.
    if (LaserMode)
        AppendLine(text, " M5");
    else if (Rounding)
        AppendLine(text, PenUpWords(TopZ + KnifeLift));
    else
        AppendLine(text, RapidZ(SafeZ, true));
}
