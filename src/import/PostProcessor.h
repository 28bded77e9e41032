#pragma once

// The geometry store and G-code writer behind every drawing import (DXF, SmartWOP,
// horseshoe jobs) and the hot-wire dialog. A filter feeds it entities layer by layer
// (lines, arcs, circles, drill points, polylines vertex by vertex); each line, arc and open
// polyline is joined at once to an open contour of its layer whose end it meets within
// `Tolerance` on every axis, otherwise it starts a new one. CloseAndJoin then merges the
// contours that still meet end to end and computes the drawing's extents and origin offset,
// and the writer turns the contours into a DIN/ISO program.
//
// The settings, the mode flags and the layer table are public data: the import dialogs and
// the filters set them before a conversion. One object serves one conversion at a time on
// the GUI thread; nothing is locked. Nothing here reports to the operator: faults found in
// a drawing go to the log (category 0x400).
//
// The joining picks exactly the contour a plain search over the layer's segments in index
// order would pick; an index of the contour ends (a grid at the tolerance) finds it without
// visiting every segment. The index follows the entity calls: code that changes a layer's
// segments by hand between entity calls runs ForgetJoinIndex.

#include "import/PostProcessorTypes.h"
#include "import/SegmentEndIndex.h"

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class DrawingSource;
class wxWindow;
struct ToolRecord;

// The base by which the rest of the system holds a writer of drawing entities.
class WriterEntities {
public:
    WriterEntities() = default;
    virtual ~WriterEntities() = default;
    WriterEntities(const WriterEntities&) = default;
    WriterEntities& operator=(const WriterEntities&) = default;
};

// The settings of a conversion; PPClear gives the values noted.
struct PPSettings {
    bool AbsoluteArcCentre = false; // arc centres written absolute (the configuration's "CenterAbs")
    bool ConstantVelocity = true;   // constant-velocity mode
    bool LaserMode = false;         // laser output
    double TopMaterial = 0.0;       // top of the material (SmartWOP: workpiece thickness)
    double TopZ = 0.0;              // highest TopMaterial of the layers (set by the writer)
    double SafeZ = 0.0;             // rapid-move height
    int LaserPower = 0;             // default S value of laser output
    bool LineNumbers = true;        // N words are written
    int OriginMode = 0;             // 0 drawing coordinates, 1 minimum corner to 0, 2 centre to 0
    double DrillInfeed = 0.0;       // drilling infeed per step
    double ClearanceZ = 0.0;        // second rapid height: tool clearance plus TopMaterial
    double MaxPassDepth = 0.0;      // depth of one pass
    double ToolDiameter = 0.0;
    double FeedXY = 0.0;            // contour feed
    double FeedZ = 0.0;             // plunge feed
    double SpindleRpm = 0.0;
    double RampAngle = 0.0;         // approach ramp, degrees
    // Per-axis distance within which end points are the same point, in the drawing's units
    // (ScaleEntities brings it to the program's millimetres with the geometry).
    double Tolerance = 0.01;
    double Scale = 1.0;             // scale factor of the output
    std::string LeadInText;         // program start text (kept by PPClear)
    std::string LeadOutText;        // program end text (kept by PPClear)
    // Header comment lines of a plain SmartWOP program: the joinery the output is made for
    // and its web address; an empty one leaves its line out.
    std::string JoineryName;
    std::string JoineryWebAddress;
    bool SmartWopApplied = false;   // progress of the SmartWOP rules
    bool SmartWopToolOk = false;
    bool SmartWopFeedsOk = false;
    bool SmartWopWorkpiece = false;
};

// Modal memory of the last words written: a word whose value equals the remembered one is
// left out. ResetWriterState sets every remembered number to the largest double.
struct WriterState {
    std::string LastG;          // the remembered G word
    double LastX = 0.0;         // last X, Y, Z as passed by the caller (without origin offset)
    double LastY = 0.0;
    double LastZ = 0.0;
    double LastI = 0.0;
    double LastK = 0.0;
    double LastFeed = 0.0;
    double LastPenUpZ = 0.0;    // R of the last knife-up line
    double LastPenDownP = 0.0;  // P and Q of the last knife-down line
    double LastPenDownQ = 0.0;
    int LastTool = 0;           // tool of the last tool change
    double LastSpindleSpeed = 0.0;
    // The program has started the spindle (set false at the start of every program; a
    // tool change, which keeps the other words, keeps it).
    bool SpindleStarted = false;
};

// The values of the contour being written, cleared at the start of every contour.
struct SegmentOutput {
    double CutFeed = 0.0;       // feed of the contour moves
    double PlungeFeed = 0.0;    // feed of the plunge
    double StartZ = 0.0;        // top of material; the first pass starts here
    double FinalZ = 0.0;        // depth of the contour
    double PassStep = 0.0;      // depth of one pass
    int PassCount = 0;
    double RampLength = 0.0;    // path length of the approach ramp
    double PassZ = 0.0;         // height at which the current pass begins
    double SpindleSpeed = 0.0;  // spindle speed or laser power
    PPSegment* CurrentSegment = nullptr; // the contour being written
};

class PostProcessor : public WriterEntities, public PPSettings, public WriterState, public SegmentOutput {
public:
    PostProcessor();
    ~PostProcessor() override;
    PostProcessor(const PostProcessor&) = delete;

    // End points of a cut closer than this on every axis are one point (millimetres).
    static constexpr double JoinToleranceMm = 0.01;
    PostProcessor& operator=(const PostProcessor&) = delete;

    // --- Model (layers, rounding, extents) ------------------------------------------

    // Resets the settings and the flags, removes every layer and ends a polyline being
    // collected. Keeps TopZ, ClearanceZ, the lead-in and lead-out texts, SmartWopTools,
    // Messages, Extents, RampElements, LineCounter, NcFile and the offsets.
    void PPClear();
    // Index of the first layer of that name (case-sensitive), adding it when there is none;
    // -1 only when it cannot be found even then. With SmartWopMultiTool set, the layer
    // found is switched off.
    int GetLayer(std::string_view name);
    // Appends a layer with the defaults, whether or not the name is in use.
    void AddLayer(std::string_view name);
    bool IsLayerAllowed(int index) const;
    bool IsEmpty() const { return Layers.empty(); }
    // With Rounding set: truncated toward zero to hundredths; otherwise unchanged.
    double RoundValue(double value) const;
    bool GetRounding() const { return Rounding; }
    void SetRounding(bool on) { Rounding = on; }
    void SetSmartWop(bool on) { SmartWop = on; }
    void SetSmartWopMultiTool(bool on) { SmartWopMultiTool = on; }
    void SetHorseshoe(bool on) { Horseshoe = on; }
    // Grows the extents of an existing layer by the point.
    void ExtendLayerBounds(int layer, const PPVertex& point);
    void ResetWriterState();
    // Forgets the remembered G word.
    void ResetLastG() { LastG.clear(); }

    // --- Entity calls ------------------------------------------------------------------
    // Every call but AddVertex first ends a polyline being collected.

    void AddBlock(std::string_view name);
    void EndBlock();
    // A drill point carrying the filter's value (the DXF colour). Dropped when the layer
    // cannot be resolved.
    void AddPoint(const PPPointData& point, std::string_view layerName, int value);
    void AddLine(const PPLineData& line, std::string_view layerName);
    void AddArc(const PPArcData& arc, std::string_view layerName, bool clockwise);
    void AddCircle(const PPCircleData& circle, std::string_view layerName);
    // Starts collecting a polyline; the record itself is not read.
    void GCaddPolyline(const PPPolylineData& polyline, std::string_view layerName, bool closed, int color);
    // A vertex of the polyline being collected; dropped when none is.
    void AddVertex(const PPVertexData& vertex);
    void GCendSequence();
    void ClosePolyline();
    // Registers a layer of the drawing (its record, the colour number the drawing gives it
    // and, for a text-defined layer, the text): ends the polyline being collected, finds or
    // adds the layer and stores the colour. In an ordinary drawing (neither SmartWOP mode)
    // the layer then takes tool 0 and the global spindle speed and feeds; its Active flag
    // stays as it was. The two SmartWOP modes read their rules from the name or the text
    // (the SmartWOP filter's part).
    void PP_SmartWOP(const PPLayerData& layer, int color, std::string_view text);
    // A text of a SmartWOP drawing with the program's marker: it defines the layer it lies
    // on through PP_SmartWOP. Ignored on the layer "TEXT" and in every other kind of drawing.
    void AddLayerText(std::string_view text, std::string_view layerName);
    // The number after the first occurrence of `key` in `text` (case-sensitive), over the
    // characters "0123456789-_", '_' read as the decimal point; what is no number reads 0.
    // False, the value 0, when the key does not occur.
    static bool ParseLayerValue(std::string_view text, std::string_view key, double& value);
    // The first record of that number in the machine's tool table.
    static bool IsToolInMachine(int number, ToolRecord& tool);
    // After a SmartWOP drawing is read, before it is written: every active machining layer
    // takes the values of its tool (a tool-changer or text-mode drawing) or of the single
    // tool. False, the reason appended to `message`, when a layer's tool is faulty or not
    // defined, or when the drawing defines no workpiece (then without a text).
    bool AssignLayerTools(std::string& message);
    // The values of a single-tool SmartWOP drawing given to one of its machining layers.
    void ApplySingleTool(PPLayer& layer) const;
    // Turns the collected polyline into segment pieces (or a drill point when it has one
    // vertex); nothing when no polyline is being collected.
    void PPclose();

    // --- Joining ------------------------------------------------------------------------

    // Each axis within Tolerance; Bulge is ignored.
    bool PointsIdentical(const PPVertex& a, const PPVertex& b) const;
    // The open segment of the layer that a piece from newStart to newEnd continues: the
    // lowest segment index wins, and within a segment the tests first point = newEnd, first
    // point = newStart, last point = newStart, last point = newEnd, in that order.
    bool FindJoinSegment(int layer, bool& atBegin, bool& reverse, int& index, const PPVertex& newStart,
                         const PPVertex& newEnd);
    // Turns a polyline piece whose start vertex carries a bulge into a PolyArc; a piece
    // whose ends coincide stays straight.
    static void BulgeToArc(PPElement& piece);
    // Drops the index of segment ends; the next join rebuilds it from the layers.
    void ForgetJoinIndex() { joinIndex_.clear(); }

    // --- Segment optimisation and extents ---------------------------------------------

    // Ends the polyline, merges the segments of every layer that meet until nothing joins,
    // switches off layers without segments and points, then ComputeExtents.
    void CloseAndJoin();
    // The joining of a drawing just read: ends the polyline and merges the segments of
    // every layer that meet (end to start, or end to end with one reversed) until nothing
    // joins, so that a contour the drawing closes is cut in one; the merged segments are
    // removed. Layers keeping their Z and the layers' other settings are left as they are.
    void JoinSegments();
    // One joining pass over one layer; true when a segment was merged. A merged segment
    // gives its elements to the one it joined and stays behind invalid and empty.
    bool OptimizeSegments(int layer);
    // From `index` on, the next segment that is valid, open and not empty.
    bool FindOpenSegment(int layer, int& index, PPVertex& first, PPVertex& last) const;
    // Reverses the segment in place (every arc keeps its shape) and gives its new ends.
    void ReverseSegment(int layer, int segment, PPVertex& first, PPVertex& last);
    // The elements of a contour in reverse order, each running the other way.
    static void ReverseElements(std::list<PPElement>& elements);
    // Extents of the active layers, HasDepth, HasDrillPoints, the origin offset and the
    // scaled extents.
    void ComputeExtents();

    // --- G-code words and moves -----------------------------------------------------
    // A word returns its text with one leading blank, or nothing when it is left out
    // because its value equals the one last written (exact equality). Positions get the
    // origin offset added; the value remembered is the caller's. Numbers are written
    // locale-free with a decimal point.

    // Normalises the number of a word written with a decimal comma: trailing zeros and a
    // trailing comma go, commas become points. A text without a comma stays as it is.
    static void TrimDecimals(std::string& text);
    // The finished line: with LineNumbers the next N number (the counter grows by 10) and
    // every pair of blanks made one; then a newline. Empty words give an empty line and use
    // no number.
    std::string FormatLine(std::string_view words);
    // FormatLine's result appended to the text.
    void AppendLine(std::string& text, std::string_view words);

    std::string XWord(double x);
    std::string YWord(double y);
    std::string ZWord(double z, bool omitIfSame);
    std::string IWord(double i);
    std::string KWord(double k);
    // Never left out; remembers the value as the last Z.
    std::string RWord(double r);
    std::string PWord(double p);
    std::string QWord(double q);
    // Up to six significant digits; a value that would need an exponent is written in
    // fixed notation, trailing zeros dropped (F2000000, F0.00001).
    std::string FWord(double f);
    std::string SWord(int n);
    std::string GWord(std::string_view code);
    // "M15" (knife up) and the R word unless z is the last knife-up height.
    std::string PenUpWords(double z);
    // "M14" (knife down) with the P and Q words that changed.
    std::string PenDownWords(double p, double q);
    // "G68" about (x, y) by the angle in degrees (no offset on the angle).
    std::string RotateWords(double x, double y, double angle);
    std::string RotateOffWord() const { return "G69"; }
    // " G0 " with the X and Y words; empty when both are left out.
    std::string RapidXY(double x, double y);
    // " G0 " with the Z word; empty when it is left out.
    std::string RapidZ(double z, bool omitIfSame);
    // The three words of a drill position, always written.
    std::string XYZWords(double x, double y, double z);
    // An arc in the XY plane to (x, y) about (cx, cy): G2/G3, X, Y, I, J (relative to the
    // last position written, or absolute with AbsoluteArcCentre), F.
    std::string ArcWords(double x, double y, double cx, double cy, bool clockwise, double feed);
    // ArcWords with the Z word before the F word.
    std::string HelixWords(double x, double y, double cx, double cy, bool clockwise, double feed, double z);
    // The element is an arc the machine cuts as a straight move, or cannot cut as the
    // drawing's arc: its radius below the circle centre tolerance and half a step of the
    // machine, its sagitta no more than half a step (ArcSagitta), or, turning less than
    // half a circle, its words as written would be read as a whole circle (its end read as
    // its start) or as nearly one (EndsMayReadAsLoop, WrittenArcSweep). WriteElement writes it as a straight move
    // to its end.
    bool CutsAsLine(const PPElement& element) const;
    // Appends the lines of one contour element; `first` set, the approach comes first (safe
    // height, rapid to the start, plunge, knife down or laser on) and `first` is cleared.
    // With elementHeights the element's own Z plus heightBase is cut. An arc the machine
    // cannot cut (CutsAsLine) is a straight move to its end. An element of an unknown type
    // appends the error comment and no motion.
    void WriteElement(const PPElement& element, bool& first, std::string& text, bool elementHeights,
                      double heightBase, bool noSafeZ);

    // --- Tool changes and CLAMEX grooves ---------------------------------------------

    // Appends the lines that select the tool (the layer's drill tool with `drill`, the
    // contour's own tool for a contour index whose contour has one, else the layer's tool)
    // and its spindle speed, in the form the kind of drawing needs; nothing when they are
    // in force already.
    void WriteToolChange(std::string& text, int layer, bool drill, int contour);
    // Appends one connector groove along the element (from the midpoint of its ends,
    // turned into its direction with G68).
    void WriteClamex(const PPElement& element, std::string& text, double clamexValue);
    // Appends the groove profile about the midpoint (mx, my), in the local frame.
    void WriteClamexGroove(std::string& text, double clamexValue, double mx, double my, double feed);

    // --- The program file -------------------------------------------------------------

    // Writes the program of the collected drawing to path + ".nc": header, preamble, CLAMEX
    // grooves, drill cycles, contours in their passes and the end of program. The file is
    // written whole to a temporary beside it and renamed over the old one; with `append`
    // the program (without the "%" line) follows what the file holds already. The first
    // numbered line is firstLineNumber + 10. False, with the old file left as it was, when
    // the file cannot be written.
    [[nodiscard]] bool WriteNcFile(const std::string& path, bool append, int firstLineNumber);
    // The first word of the last WriteNcFile whose number is not finite or lies beyond
    // ReachMm either way ("Z-1.79769e+308"): the program was not written. Empty when none.
    const std::string& UnwritableWord() const { return unwritable_; }
    // No position, offset or distance of a program lies farther than this (mm).
    static constexpr double ReachMm = 1e6;
    // Multiplies the geometry, the drill points, the origin offset and the join tolerance
    // by Scale.
    void ScaleEntities();
    // Opens the segment editor for the entity set through the hook the GUI installs; true
    // once the editor has closed, false when no editor is installed.
    bool EditSegments(wxWindow* parent, PostProcessor& entities);
    using SegmentEditor = std::function<void(wxWindow* parent, PostProcessor& entities)>;
    static void SetSegmentEditor(SegmentEditor editor);
    // Copies the values of the SmartWOP tool record with that number into the settings;
    // false, changing nothing, when there is none.
    bool ApplyToolRule(int tool);
    // Builds RampElements, the approach ramp of CurrentSegment: the contour's elements with
    // heights relative to the pass level, descending PassStep over RampLength of path, the
    // element in which the ramp ends split in two. Sets the contour's own start heights.
    // True when the ramp reached PassStep within the contour; `reached` is the depth it
    // descended, `covered` the path length looked at.
    bool MakeAnfahrt(double& reached, double& covered);
    // Text from outside made fit for a comment: parentheses become brackets and control
    // characters blanks, so it cannot end the comment or the line.
    static std::string CommentText(std::string_view text);

    // --- Data ---------------------------------------------------------------------------

    std::vector<SmartWopTool> SmartWopTools;
    PPExtents Extents;            // of the whole drawing (ComputeExtents)
    bool HasDepth = false;        // the drawing has a Z extent
    bool HasDrillPoints = false;  // an active layer holds drill points
    std::vector<PPLayer> Layers;  // in order of creation
    std::string Messages;         // operator messages of the SmartWOP rules
    // Millimetres per drawing unit as the drawing declares its unit (a DXF drawing's
    // $INSUNITS); 0 when it declares none or one that is not taken. PPClear sets 0.
    double DrawingUnit = 0.0;
    // The unit code the drawing declares, taken or not; 0 when it declares none.
    int DeclaredUnit = 0;
    // What the drawing was read from, so that its pieces are joined anew where Scale is no
    // longer the scale they were joined at (ends meet within JoinToleranceMm at the size
    // cut) and its file is found changed: set by the filter that read them (DrawingJoin.h),
    // null for entities from elsewhere. Not owned; it outlives the post-processor's use.
    DrawingSource* Source = nullptr;

    bool SmartWop = false;          // a plain SmartWOP drawing
    bool ToolChanger = true;        // SmartWOP tool changes use M6 and length compensation
    bool SmartWopMultiTool = false; // a SmartWOP drawing with the program's own marker
    bool Horseshoe = false;         // output of the horseshoe import
    bool Rounding = false;          // tangential knife: arcs and circles truncated to hundredths

    std::vector<PPElement> RampElements; // the approach ramp being written
    int LineCounter = 0;                 // last N number given out
    int SegmentCount = 0;                // segments created by the entity calls
    // Lines, arcs, circles and polylines of two vertices or more given so far (PPClear
    // sets 0): each numbers the pieces it makes (PPElement::Piece), so that the same
    // entity calls made again number them alike.
    int PieceCount = 0;
    tPolyLine Polyline;                  // the polyline being collected
    std::ofstream NcFile;                // the program being written
    double OffsetX = 0.0;                // added to every written position
    double OffsetY = 0.0;
    double OffsetZ = 0.0;

private:
    // Word text of a number with four decimals, and the word with its letter.
    std::string Word(char letter, double value) const;
    // Keeps the word as the first unwritable one when its number is not finite or lies
    // beyond ReachMm.
    void CheckReach(char letter, double value) const;
    // Appending forms of the moves (RapidXY, RapidZ, the arc up to its centre words).
    void PutRapidXY(std::string& out, double x, double y);
    void PutRapidZ(std::string& out, double z, bool omitIfSame);
    void PutArc(std::string& out, double x, double y, double cx, double cy, bool clockwise);
    // An element's arc at the cutting feed, with the Z word for a helix.
    void PutArcOrHelix(std::string& out, const PPVertex& end, const PPVertex& centre, bool clockwise, bool helix,
                       double z);
    // The line buffer, emptied (its room kept).
    std::string& NewLine();
    // Resets the word memory but keeps the tool and spindle speed just chosen.
    void ResetWordsKeepTool();

    // The sections of the program text.
    void WriteClamexSection(std::string& text);
    void WriteDrillSection(std::string& text);
    void WriteContourSection(std::string& text);
    void WriteDrillCycle(std::string& text, const PPLayer& layer);
    void WriteContour(std::string& text, int layer, int segment);
    // The passes of the contour's depth into PassCount, PassStep and RampLength.
    void PlanPasses(const PPLayer& layer);
    // The SmartWOP tool check of a layer; a layer without a tool record is switched off and
    // its error line appended.
    bool PassToolRule(std::string& text, PPLayer& layer);
    // Yields the processor, logs the segment and tells whether it is to be written (it
    // has elements and is valid).
    bool SegmentToWrite(std::size_t layer, std::size_t segment) const;
    // The contour from `first` to `last` ends where it starts, in the plane.
    bool EndsMeet(const PPElement& first, const PPElement& last) const;
    bool HasToolHandling() const { return SmartWopMultiTool || ToolChanger; }

    // The joining passes over one layer until nothing joins; true when a segment was
    // merged.
    bool JoinLayer(int layer);
    // Ends a polyline being collected and resolves the entity's layer.
    int BeginEntity(std::string_view layerName);
    // Adds the piece to the segment in front or behind, keeping the index up to date.
    void PutPiece(int layer, int segment, const PPElement& piece, bool atBegin);
    // A new empty segment, open or closed, appended to the layer.
    PPSegment& AddSegment(int layer, bool closed);
    // The ends of a layer's open segments as the entity calls left them, filed in the
    // index.
    struct LayerEnds {
        SegmentEndIndex index;
        std::vector<char> filed;     // the segment is open and filed
        int seenSegments = 0;        // segments of the layer looked at so far
    };
    // The ends of the layer, brought up to the layer's segments.
    LayerEnds& JoinIndex(int layer);
    // Attaches the pieces of a polyline to the segment found by FindJoinSegment.
    void AttachPolyline(int layer, int segment, std::vector<PPElement>& pieces, bool atBegin, bool reverse);

    // Per layer: the ends of its open segments (invalid ones too, as the join search
    // takes them).
    std::vector<LayerEnds> joinIndex_;
    // The words of the line being written, reused for every line.
    std::string line_;
    // See UnwritableWord (Word keeps the first).
    mutable std::string unwritable_;
};
