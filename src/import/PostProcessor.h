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
#include <string>
#include <string_view>
#include <vector>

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
    double Tolerance = 0.01;        // per-axis distance within which end points are the same point
    double Scale = 1.0;             // scale factor of the output
    std::string LeadInText;         // program start text (kept by PPClear)
    std::string LeadOutText;        // program end text (kept by PPClear)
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
    // One joining pass over one layer; true when a segment was merged.
    bool OptimizeSegments(int layer);
    // From `index` on, the next segment that is valid, open and not empty.
    bool FindOpenSegment(int layer, int& index, PPVertex& first, PPVertex& last) const;
    // Reverses the segment in place (every arc keeps its shape) and gives its new ends.
    void ReverseSegment(int layer, int segment, PPVertex& first, PPVertex& last);
    // Extents of the active layers, HasDepth, HasDrillPoints, the origin offset and the
    // scaled extents.
    void ComputeExtents();

    // --- Data ---------------------------------------------------------------------------

    std::vector<SmartWopTool> SmartWopTools;
    PPExtents Extents;            // of the whole drawing (ComputeExtents)
    bool HasDepth = false;        // the drawing has a Z extent
    bool HasDrillPoints = false;  // an active layer holds drill points
    std::vector<PPLayer> Layers;  // in order of creation
    std::string Messages;         // operator messages of the SmartWOP rules

    bool SmartWop = false;          // a plain SmartWOP drawing
    bool ToolChanger = true;        // SmartWOP tool changes use M6 and length compensation
    bool SmartWopMultiTool = false; // a SmartWOP drawing with the program's own marker
    bool Horseshoe = false;         // output of the horseshoe import
    bool Rounding = false;          // tangential knife: arcs and circles truncated to hundredths

    std::vector<PPElement> RampElements; // the approach ramp being written
    int LineCounter = 0;                 // last N number given out
    int SegmentCount = 0;                // segments created by the entity calls
    tPolyLine Polyline;                  // the polyline being collected
    std::ofstream NcFile;                // the program being written
    double OffsetX = 0.0;                // added to every written position
    double OffsetY = 0.0;
    double OffsetZ = 0.0;

private:
    // Ends a polyline being collected and resolves the entity's layer.
    int BeginEntity(std::string_view layerName);
    // Adds the piece to the segment in front or behind, keeping the index up to date.
    void PutPiece(int layer, int segment, const PPElement& piece, bool atBegin);
    // A new empty segment, open or closed, appended to the layer.
    PPSegment& AddSegment(int layer, bool closed);
    // The ends of a layer's open segments as the entity calls left them: filed in the
    // index, and kept per segment beside it (so that a join test reads no element list).
    struct LayerEnds {
        SegmentEndIndex index;
        std::vector<SegmentEnds> bySegment; // meaningful where filed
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
};
