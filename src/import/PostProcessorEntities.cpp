// The entity calls of the post-processor: each entity is filed under its layer and joined
// at once to an open contour whose end it meets.

#include "import/PostProcessor.h"

#include "import/ImportYield.h"

#include "core/Logging.h"
#include "machine/PathGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// The plane code of the XY plane (its normal axis, Z).
constexpr int PlaneXY = 2;

// Segments whose end elements are asked for ahead of their move.
constexpr std::size_t MoveAhead = 8;

// Moves the segments into a table twice as long. Moving a segment relinks the end elements
// of its list, which lie anywhere in memory: they are asked for a little ahead, so that the
// waits for them overlap.
void GrowSegments(std::vector<PPSegment>& segments)
{
    // The old table is full when AddSegment calls this. After the swap it is destroyed on return,
    // so every pointer or reference to a segment taken earlier dangles, while the elements stay
    // where they are because a moved list keeps its nodes.
    std::vector<PPSegment> bigger;
    // The floor of 16 matters for the first segment of a layer, where twice a size of 0 would
    // reserve nothing.
    bigger.reserve(std::max<std::size_t>(16, 2 * segments.size()));
    const std::size_t n = segments.size();
    for (std::size_t s = 0; s < n; ++s) {
        // The emptiness test must come first, since front() and back() of an empty list are
        // undefined.
        if (s + MoveAhead < n && !segments[s + MoveAhead].Elements.empty()) {
            __builtin_prefetch(&segments[s + MoveAhead].Elements.front(), 1);
            __builtin_prefetch(&segments[s + MoveAhead].Elements.back(), 1);
        }
        bigger.push_back(std::move(segments[s]));
    }
    segments.swap(bigger);
}

// Reverses a piece of a polyline: its ends change places, an arc piece its direction.
void ReversePiece(PPElement& piece)
{
    piece.SwapEnds();
    if (piece.Type == PPElementType::PolyArc) piece.Clockwise = !piece.Clockwise;
}

// Grows the layer's extents by the box of an arc: its ends and every point where it crosses
// a quadrant's boundary (angles and sweep as GetArcTangents gives them).
void ExtendLayerBoundsByArc(PostProcessor& pp, int layer, const PPElement& arc, double radius, double startAngle,
                            double endAngle, double sweep)
{
    Point3D min;
    Point3D max;
    GetArcBoundingBox(nullptr, arc.Start.ToPoint(), arc.Center.ToPoint(), arc.End.ToPoint(), arc.Clockwise, PlaneXY,
                      radius, startAngle, endAngle, sweep, min, max);
    // Two opposite corners are enough to grow the extents by the whole box.
    pp.ExtendLayerBounds(layer, PPVertex(min));
    pp.ExtendLayerBounds(layer, PPVertex(max));
}

} // namespace

// Compares axis by axis, so the tolerance describes a box and not a distance: with 0.01, points
// 0.009 apart in both X and Y count as equal although they lie about 0.0127 apart. A difference
// equal to the tolerance still passes. Each comparison also yields to the import, so callers do
// well to rule out candidates before asking.
bool PostProcessor::PointsIdentical(const PPVertex& a, const PPVertex& b) const
{
    ImportYield();
    const bool same = std::fabs(a.X - b.X) <= Tolerance && std::fabs(a.Y - b.Y) <= Tolerance &&
                      std::fabs(a.Z - b.Z) <= Tolerance;
    if (same) LogMessage(LogImportDebug, "Point Identisch");
    return same;
}

// Brings the layer's index of open contour ends up to date and returns it. Only segments added
// since the last call are filed here; ends that move afterwards are refiled by PutPiece. The layer
// must be a valid index. The reference lasts only until joinIndex_ is resized for new layers.
PostProcessor::LayerEnds& PostProcessor::JoinIndex(int layer)
{
    if (joinIndex_.size() < Layers.size()) joinIndex_.resize(Layers.size());
    LayerEnds& ends = joinIndex_[static_cast<std::size_t>(layer)];
    const std::vector<PPSegment>& segments = Layers[static_cast<std::size_t>(layer)].Segments;
    // A changed tolerance or a segment table that shrank behind the index's back: start over.
    const double tol = ends.index.Tolerance();
    // NaN never equals itself, so without the second test a NaN tolerance would look changed on
    // every call and rebuild the index each time.
    const bool sameTolerance = tol == Tolerance || (std::isnan(tol) && std::isnan(Tolerance));
    // A count of 0 also leads here, so that an index used for the first time takes over the
    // current tolerance before anything is inserted.
    if (!sameTolerance || ends.seenSegments > static_cast<int>(segments.size()) || ends.seenSegments == 0) {
        ends.index.Reset(Tolerance);
        ends.filed.clear();
        ends.seenSegments = 0;
    }
    const auto n = segments.size();
    // Flags of segments already seen are kept; new ones start at 0, which PutPiece reads as "not
    // in the index".
    ends.filed.resize(n, 0);
    for (auto s = static_cast<std::size_t>(ends.seenSegments); s < n; ++s) {
        const PPSegment& seg = segments[s];
        // Skipped segments still count as seen and are not looked at again. Closed contours thus
        // never become join candidates, and a new segment must receive its first element before
        // the next call.
        if (seg.Closed || seg.Elements.empty()) continue;
        ends.filed[s] = 1;
        ends.index.Insert(static_cast<int>(s), false, seg.Elements.front().Start);
        ends.index.Insert(static_cast<int>(s), true, seg.Elements.back().End);
    }
    // Set only after the loop, which starts from the old value.
    ends.seenSegments = static_cast<int>(n);
    return ends;
}

// Looks for an open contour that the new piece or polyline can continue. On success, index names
// the segment, atBegin the end to attach to, and reverse whether the new geometry must be turned
// round first. On failure the three outputs are left untouched. Example: a contour runs from (0,0)
// to (10,0) and a line from (20,0) to (10,0) arrives. The contour's last point equals newEnd,
// which is test 4, so the line is reversed and appended.
bool PostProcessor::FindJoinSegment(int layer, bool& atBegin, bool& reverse, int& index, const PPVertex& newStart,
                                    const PPVertex& newEnd)
{
    if (layer < 0 || layer >= static_cast<int>(Layers.size())) return false;
    if (Layers[static_cast<std::size_t>(layer)].Segments.empty()) return false;

    // The lowest segment index with a hit wins; within it the first of the four tests
    // (first point = newEnd, first = newStart, last = newStart, last = newEnd). Every end
    // that passes a test lies near newStart or newEnd, so the two queries see them all.
    const LayerEnds& ends = JoinIndex(layer);
    ends.index.Prefetch(newStart);
    ends.index.Prefetch(newEnd);
    const std::vector<PPSegment>& segments = Layers[static_cast<std::size_t>(layer)].Segments;
    // INT_MAX lets the first real hit win whatever its segment index.
    int best = INT_MAX;
    int bestTest = 0;
    // The index holds the segments' current ends (their lists are not empty).
    const auto consider = [&](int s, bool last, int test, const PPVertex& point) {
        // The index may deliver hits in whatever order; this keeps the result independent of it. A
        // hit on segment 5 by test 1 gives way to a later hit on segment 3 by test 4, and within
        // segment 3 only a lower test can still replace it. Losing candidates leave before the
        // costlier point comparison.
        if (s > best || (s == best && test >= bestTest)) return;
        const std::list<PPElement>& elements = segments[static_cast<std::size_t>(s)].Elements;
        if (elements.empty() || !PointsIdentical(last ? elements.back().End : elements.front().Start, point)) return;
        best = s;
        bestTest = test;
    };
    ends.index.ForEachNear(newStart, [&](int s, bool last) { consider(s, last, last ? 3 : 2, newStart); });
    ends.index.ForEachNear(newEnd, [&](int s, bool last) { consider(s, last, last ? 4 : 1, newEnd); });
    if (bestTest == 0) return false;
    index = best;
    // Tests 1 and 2 met the contour's first point. Tests 2 and 4 paired start with start or end
    // with end, so the new geometry runs against the contour.
    atBegin = bestTest <= 2;
    reverse = bestTest == 2 || bestTest == 4;
    return true;
}

// Adds one piece to a contour that already has elements and keeps the join index in step. The
// piece must already be turned so that it continues the contour. A segment not yet filed needs no
// refiling, because JoinIndex later reads its ends as they then are.
void PostProcessor::PutPiece(int layer, int segment, const PPElement& piece, bool atBegin)
{
    PPSegment& seg = Layers[static_cast<std::size_t>(layer)].Segments[static_cast<std::size_t>(segment)];
    LayerEnds* ends = nullptr;
    if (static_cast<std::size_t>(layer) < joinIndex_.size()) {
        LayerEnds& e = joinIndex_[static_cast<std::size_t>(layer)];
        // The order of the tests matters: filed has entries only for segments already seen.
        if (segment < e.seenSegments && e.filed[static_cast<std::size_t>(segment)]) ends = &e;
    }
    // The end filed so far is the one the piece covers (the list holds at least it).
    if (ends) ends->index.Remove(segment, !atBegin, atBegin ? seg.Elements.front().Start : seg.Elements.back().End);
    if (atBegin)
        seg.Elements.push_front(piece);
    else
        seg.Elements.push_back(piece);
    // The piece's outer end becomes the contour's new end. Its inner end now lies inside the
    // contour and is not offered for joining.
    if (ends) ends->index.Insert(segment, !atBegin, atBegin ? piece.Start : piece.End);
}

// Opens an empty contour on a valid layer. The returned reference holds only until the table grows
// again, so callers fill it at once.
PPSegment& PostProcessor::AddSegment(int layer, bool closed)
{
    std::vector<PPSegment>& segments = Layers[static_cast<std::size_t>(layer)].Segments;
    // Growing here, before the insertion, means emplace_back always finds room and the vector's
    // own reallocation is not used.
    if (segments.size() == segments.capacity()) GrowSegments(segments);
    segments.emplace_back(layer, closed);
    // Counts over all layers, so the number in the log messages is not the segment's index within
    // its layer.
    ++SegmentCount;
    return segments.back();
}

// A polyline still being collected is filed first, so that it precedes the new entity and can be
// joined by it. The result may be negative, and callers then drop the entity.
int PostProcessor::BeginEntity(std::string_view layerName)
{
    PPclose();
    return GetLayer(layerName);
}

// A block boundary ends a pending polyline, so its vertices cannot run on into the block's
// contents.
void PostProcessor::AddBlock(std::string_view name)
{
    PPclose();
    // A string_view need not end in a null character, which %s requires, hence the copy.
    const std::string text(name);
    LogMessage(LogImportInfo, "PP: Block %s added.", text.c_str());
}

void PostProcessor::EndBlock()
{
    PPclose();
    LogMessage(LogImportInfo, "PP: Block end.");
}

// Points are filed flat, with Z set to 0, and take no part in joining.
void PostProcessor::AddPoint(const PPPointData& point, std::string_view layerName, int value)
{
    const int layer = BeginEntity(layerName);
    if (layer < 0) return;
    const PPVertex p(point.X, point.Y, 0.0);
    ExtendLayerBounds(layer, p);
    Layers[static_cast<std::size_t>(layer)].Points.push_back(PPPoint{p, value});
    LogMessage(LogImportInfo, "PP: Point added.");
    LogMessage(LogImportInfo, "POINT    (%6.3f, %6.3f)\n", point.X, point.Y);
}

// Files a line by one of two rules. Flat layers drop Z and search all open contours of the layer,
// reversing the line if need be; layers that keep Z extend only the latest contour and leave the
// line's direction alone. Where neither finds a place, the line opens a new contour.
void PostProcessor::AddLine(const PPLineData& line, std::string_view layerName)
{
    const int layer = BeginEntity(layerName);
    if (layer < 0) return;
    const bool keepZ = Layers[static_cast<std::size_t>(layer)].KeepZ;
    PPElement e;
    e.Type = PPElementType::Line;
    // The number is taken before placement, so it follows the order of arrival and not the
    // position in the contour.
    e.Piece = PieceCount++;
    e.Start = PPVertex(line.X1, line.Y1, keepZ ? line.Z1 : 0.0);
    e.End = PPVertex(line.X2, line.Y2, keepZ ? line.Z2 : 0.0);
    ExtendLayerBounds(layer, e.Start);
    ExtendLayerBounds(layer, e.End);

    std::vector<PPSegment>& segments = Layers[static_cast<std::size_t>(layer)].Segments;
    bool placed = false;
    if (keepZ) {
        // A 3D layer continues only its last contour, and only where it ends exactly; a
        // closed contour (a circle) is never continued.
        if (!segments.empty() && !segments.back().Closed && !segments.back().Elements.empty() &&
            segments.back().Elements.back().End == e.Start) {
            PutPiece(layer, static_cast<int>(segments.size()) - 1, e, false);
            placed = true;
        }
    } else {
        bool atBegin = false;
        bool reverse = false;
        int index = 0;
        if (FindJoinSegment(layer, atBegin, reverse, index, e.Start, e.End)) {
            if (reverse) {
                // Joining start to start or end to end would break the run of the contour, so the
                // line's ends change places before PutPiece.
                e.SwapEnds();
                LogMessage(LogImportDebug, "PP: Line reversed.");
                LogMessage(LogImportDebug, "rLINE (%.3f, %.3f) (%.3f, %.3f)", e.Start.X, e.Start.Y, e.End.X, e.End.Y);
            }
            PutPiece(layer, index, e, atBegin);
            if (atBegin)
                LogMessage(LogImportDebug, "PP: Line added to begin of segment: %d", index);
            else
                LogMessage(LogImportDebug, "PP: Line added to end of segment: %d", index);
            placed = true;
        }
    }
    if (!placed) {
        AddSegment(layer, false).Elements.push_back(e);
        LogMessage(LogImportDebug, "PP: Line added to new segment: %d", SegmentCount);
    }
    LogMessage(LogImportDebug, "LINE (%.3f, %.3f) (%.3f, %.3f)", e.Start.X, e.Start.Y, e.End.X, e.End.Y);
}

// Builds an arc from centre, radius and two angles, grows the extents by its box, then joins it
// like a flat line. Z is 0 throughout.
void PostProcessor::AddArc(const PPArcData& arc, std::string_view layerName, bool clockwise)
{
    const int layer = BeginEntity(layerName);
    if (layer < 0) return;
    PPElement e;
    e.Type = PPElementType::Arc;
    e.Piece = PieceCount++;
    e.Center = PPVertex(RoundValue(arc.CX), RoundValue(arc.CY), 0.0);
    e.StartAngle = RoundValue(arc.Angle1);
    e.EndAngle = RoundValue(arc.Angle2);
    e.Radius = RoundValue(arc.Radius);
    e.Clockwise = clockwise;
    double x = 0.0;
    double y = 0.0;
    // The offsets come from the unrounded angle and radius and are added to the rounded centre;
    // only the stored angles and radius are rounded.
    PolarToXY(arc.Angle1, arc.Radius, x, y);
    e.Start = PPVertex(e.Center.X + x, e.Center.Y + y, 0.0);
    PolarToXY(arc.Angle2, arc.Radius, x, y);
    e.End = PPVertex(e.Center.X + x, e.Center.Y + y, 0.0);
    e.Sweep = arc.Angle2 - arc.Angle1;
    // Brings an arc across the zero direction back to a positive sweep: from 350 to 10 degrees the
    // difference is -340, which becomes 20. Equal angles give 360, a full turn.
    if (e.Sweep <= 0.0) e.Sweep += 360.0;

    ExtendLayerBoundsByArc(*this, layer, e, e.Radius, e.StartAngle, e.EndAngle, e.Sweep);

    bool atBegin = false;
    bool reverse = false;
    int index = 0;
    if (FindJoinSegment(layer, atBegin, reverse, index, e.Start, e.End)) {
        if (reverse) {
            // Ends, angles and direction must change together to describe the same curve run
            // backwards. The sweep keeps its value, as the size of the arc does not change.
            e.SwapEnds();
            std::swap(e.StartAngle, e.EndAngle);
            e.Clockwise = !e.Clockwise;
            LogMessage(LogImportDebug, "PP: ARC reversed.");
        }
        PutPiece(layer, index, e, atBegin);
        if (atBegin)
            LogMessage(LogImportDebug, "PP: ARC added to begin of segment: %d", index);
        else
            LogMessage(LogImportDebug, "PP: ARC added to end of segment: %d", index);
    } else {
        AddSegment(layer, false).Elements.push_back(e);
        LogMessage(LogImportDebug, "PP: Arc added to new segment: %d", SegmentCount);
    }
    LogMessage(LogImportDebug, "ARC C(%.3f,%.3f) P1(%.3f,%.3f) P2(%.3f,%.3f) R:%.3f, W1:%.3f, W2:%.3f CW:%d",
               e.Center.X, e.Center.Y, e.Start.X, e.Start.Y, e.End.X, e.End.Y, e.Radius, e.StartAngle, e.EndAngle,
               e.Clockwise ? 1 : 0);
}

// A circle is a contour of its own. It is added as closed, which keeps it out of the join index,
// so nothing is attached to it later.
void PostProcessor::AddCircle(const PPCircleData& circle, std::string_view layerName)
{
    const int layer = BeginEntity(layerName);
    if (layer < 0) return;
    PPElement e;
    e.Type = PPElementType::Circle;
    e.Piece = PieceCount++;
    e.Center = PPVertex(RoundValue(circle.CX), RoundValue(circle.CY), 0.0);
    e.Radius = RoundValue(circle.Radius);
    ExtendLayerBounds(layer, PPVertex(e.Center.X + e.Radius, e.Center.Y + e.Radius, 0.0));
    ExtendLayerBounds(layer, PPVertex(e.Center.X - e.Radius, e.Center.Y - e.Radius, 0.0));
    AddSegment(layer, true).Elements.push_back(e);
    LogMessage(LogImportDebug, "PP: Circle added: %d", SegmentCount);
    LogMessage(LogImportDebug, "CIRCLE   (%6.3f, %6.3f, %6.3f) %6.3f\n", circle.CX, circle.CY, circle.CZ,
               circle.Radius);
}

// Starts collecting vertices; nothing is filed until PPclose runs. The previous polyline must be
// closed first, as both share the one Polyline member. A negative layer is accepted here, and
// PPclose then discards the vertices.
void PostProcessor::GCaddPolyline(const PPPolylineData&, std::string_view layerName, bool closed, int color)
{
    PPclose();
    const int layer = GetLayer(layerName);
    Polyline.Start(closed);
    Polyline.Layer = layer;
    Polyline.Color = color;
    LogMessage(LogImportDebug, "PP: new POLYLINE started (GCaddPolyline)");
}

// The bulge belongs to the piece that leaves this vertex, not the one that arrives. The extents
// grow here by the vertex alone; PPclose adds what the arcs reach beyond it.
void PostProcessor::AddVertex(const PPVertexData& vertex)
{
    Polyline.Add(PPVertex(vertex.X, vertex.Y, 0.0, vertex.Bulge));
    if (Polyline.IsStarted() && Polyline.Layer >= 0) ExtendLayerBounds(Polyline.Layer, PPVertex(vertex.X, vertex.Y, 0.0));
    LogMessage(LogImportDebug, "PP: Vertex added.");
    LogMessage(LogImportDebug, "VERTEX   (%6.3f, %6.3f) %6.3f", vertex.X, vertex.Y, vertex.Bulge);
}

void PostProcessor::GCendSequence()
{
    LogMessage(LogImportDebug, "PP: GCendSequence. Open:%d", Polyline.IsStarted() ? 1 : 0);
    if (Polyline.IsStarted()) PPclose();
}

void PostProcessor::ClosePolyline() { PPclose(); }

// Turns a straight piece into an arc using the bulge at its start, the tangent of a quarter of the
// sweep. Example: from (0,0) to (10,0) with bulge 0.41421 the sweep is 90 degrees, h is 5 and d is
// 5, so the centre is (5,5). With the sign reversed d is -5, the centre is (5,-5) and the arc runs
// clockwise. The bulge must not be 0, or the division by the tangent fails; PPclose checks this.
void PostProcessor::BulgeToArc(PPElement& piece)
{
    const double b = piece.Start.Bulge;
    const Point3D s = piece.Start.ToPoint();
    const Point3D e = piece.End.ToPoint();
    const double a = 4.0 * std::atan(b);
    const Point3D m((s.x + e.x) * 0.5, (s.y + e.y) * 0.5, (s.z + e.z) * 0.5);
    const double h = Hypot3(e.x - s.x, e.y - s.y, e.z - s.z) * 0.5;
    // A piece between two equal vertices has no chord to bend: it stays a straight piece
    // of no length rather than an arc about no centre.
    if (h == 0.0) return;
    // Signed distance from the chord's midpoint to the centre, positive to the left of the chord.
    // Beyond half a turn the tangent changes sign, which moves the centre to the other side.
    const double d = h / std::tan(a / 2.0);
    // The chord's direction turned left by 90 degrees, at unit length because h is half the chord.
    const double ux = -(e.y - m.y) / h;
    const double uy = (e.x - m.x) / h;
    piece.Type = PPElementType::PolyArc;
    piece.Clockwise = b < 0.0;
    piece.Center.X = m.x + ux * d;
    piece.Center.Y = m.y + uy * d;
    piece.Sweep = a * RadToDeg;
}

// PutPiece adds one piece at a time, so the loop's direction decides the final order. For pieces
// A, B, C: at the end they go in as they come; at the beginning C goes first, so that A ends up in
// front. Reversed at the beginning, A goes first and the contour starts C, B, A; reversed at the
// end, C goes first. Reversing alters the caller's pieces.
void PostProcessor::AttachPolyline(int layer, int segment, std::vector<PPElement>& pieces, bool atBegin, bool reverse)
{
    const int n = static_cast<int>(pieces.size());
    if (!atBegin && !reverse) {
        for (int k = 0; k < n; ++k) PutPiece(layer, segment, pieces[k], false);
    } else if (atBegin && !reverse) {
        for (int k = n - 1; k >= 0; --k) PutPiece(layer, segment, pieces[k], true);
    } else if (atBegin && reverse) {
        for (int k = 0; k < n; ++k) {
            ReversePiece(pieces[k]);
            PutPiece(layer, segment, pieces[k], true);
        }
    } else {
        for (int k = n - 1; k >= 0; --k) {
            ReversePiece(pieces[k]);
            PutPiece(layer, segment, pieces[k], false);
        }
    }
}

// Files the collected polyline and ends it; without an open one it does nothing, so it can be
// called before every entity. No vertex makes nothing, one vertex a point, and more a run of
// pieces that either extends an open contour or becomes a new one.
void PostProcessor::PPclose()
{
    if (!Polyline.IsStarted()) return;
    const int layer = Polyline.Layer;
    LogMessage(LogImportDebug, "PP: closing PolyLine on Layer %d :", layer);
    std::vector<PPVertex>& v = Polyline.Vertices;
    const std::size_t n = v.size();
    if (layer < 0 || layer >= static_cast<int>(Layers.size())) {
        // No layer to file it under (the name could not be resolved).
    } else if (n == 0) {
        LogMessage(LogImportDebug, "PPclose: PolyLine contains nothing.");
    } else if (n == 1) {
        Layers[static_cast<std::size_t>(layer)].Points.push_back(PPPoint{PPVertex(v[0].X, v[0].Y, v[0].Z), Polyline.Color});
        LogMessage(LogImportDebug, "PPclose: PolyLine was a point.");
    } else {
        LogMessage(LogImportDebug, "PPclose: PolyLine cointains %d elements.", static_cast<int>(n));
        // Copies, because the push_back below may reallocate the vertices. The bulge is left out:
        // as the closing vertex, this point begins no piece.
        const PPVertex first(v.front().X, v.front().Y, v.front().Z);
        const PPVertex last(v.back().X, v.back().Y, v.back().Z);
        const bool smartWop = SmartWop || SmartWopMultiTool;
        // Adds the closing side: a square given by four vertices yields four pieces instead of
        // three. If the last vertex already meets the first, a further one would only add a piece
        // of almost no length.
        if (Polyline.IsClosed() && !smartWop && !PointsIdentical(first, last)) v.push_back(first);

        bool atBegin = false;
        bool reverse = false;
        int index = 0;
        const bool join = !Polyline.IsClosed() && !smartWop &&
                          FindJoinSegment(layer, atBegin, reverse, index, first, last);

        std::vector<PPElement> pieces;
        pieces.reserve(v.size() - 1);
        // All pieces of one polyline share this number, whereas lines, arcs and circles each take
        // their own.
        const int number = PieceCount++;
        for (std::size_t j = 1; j < v.size(); ++j) {
            PPElement piece;
            piece.Type = PPElementType::PolyLine;
            piece.Piece = number;
            piece.Start = v[j - 1];
            piece.End = v[j];
            if (std::fabs(piece.Start.Bulge) > std::numeric_limits<double>::epsilon()) {
                BulgeToArc(piece);
                // The arc reaches beyond its vertices where it crosses a quadrant's
                // boundary: the extents (and so the zero point) cover it.
                if (piece.Type == PPElementType::PolyArc) {
                    // BulgeToArc leaves radius and angles unset, so they are worked out here for
                    // the box.
                    const ArcTangents t = GetArcTangents(piece.Start.X, piece.Start.Y, piece.Center.X, piece.Center.Y,
                                                         piece.End.X, piece.End.Y, piece.Clockwise);
                    ExtendLayerBoundsByArc(*this, layer, piece, t.radius, t.startAngle, t.endAngle, t.sweep);
                }
                if (!join)
                    LogMessage(LogImportDebug, "PP-PolyArc: Seg %d, Line X1:%f,Y1:%f X2:%f,Y2:%f, CX: %f, CY: %f",
                               SegmentCount, piece.Start.X, piece.Start.Y, piece.End.X, piece.End.Y, piece.Center.X,
                               piece.Center.Y);
            } else if (!join) {
                LogMessage(LogImportDebug, "PP-PolyLine: Seg %d, Line X1:%f,Y1:%f X2:%f,Y2:%f", SegmentCount,
                           piece.Start.X, piece.Start.Y, piece.End.X, piece.End.Y);
            }
            pieces.push_back(piece);
        }
        if (join) {
            LogMessage(LogImportDebug, "PP: PolyLine can be attached at Segment %d", index);
            if (reverse) LogMessage(LogImportDebug, "PP: PolyLine must be reversed");
            if (atBegin) LogMessage(LogImportDebug, "PP: PolyLine must added to begin");
            AttachPolyline(layer, index, pieces, atBegin, reverse);
        } else {
            PPSegment& seg = AddSegment(layer, Polyline.IsClosed());
            seg.Elements.insert(seg.Elements.end(), pieces.begin(), pieces.end());
            LogMessage(LogImportDebug, "PP: PolyLine: new Segment: %d created.", SegmentCount);
        }
    }
    // Reached in every case, including a dropped polyline, so that the next entity does not file
    // the same vertices again.
    Polyline.Stopp();
}
