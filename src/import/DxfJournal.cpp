/*
 * Records drawing calls as a flat list of equal-sized entries and plays the list back into a fresh
 * post-processor. Each entry goes to the end, so list order is call order, and a vertex belongs to
 * the polyline recorded before it. Layer names, curves and curve placements sit in side tables
 * that entries refer to by index; these tables only grow, which keeps the indexes valid. Replay
 * changes none of this and builds its result from local objects.
 */
#include "import/DxfJournal.h"

#include "core/Logging.h"

#include <algorithm>
#include <utility>

// Gives each name a number in order of first appearance: A, B, A yield 0, 1, 0. These numbers are
// private to the journal; Replay turns them back into names, because its own layer list may be
// ordered differently.
int DxfJournal::LayerOf(std::string_view name)
{
    // Entities come in runs of one layer: the last one first.
    if (lastLayer_ >= 0 && layers_[static_cast<std::size_t>(lastLayer_)] == name) return lastLayer_;
    const auto found = std::find(layers_.begin(), layers_.end(), name);
    if (found != layers_.end()) {
        lastLayer_ = static_cast<int>(found - layers_.begin());
    } else {
        layers_.emplace_back(name);
        lastLayer_ = static_cast<int>(layers_.size()) - 1;
    }
    return lastLayer_;
}

void DxfJournal::Line(std::string_view layer, const PPLineData& line)
{
    Entry e;
    e.kind = Kind::Line;
    e.layer = LayerOf(layer);
    // The slot order is an agreement with the matching case in Replay, which passes v[0] to v[5]
    // on in the same order; change both together.
    e.v[0] = line.X1, e.v[1] = line.Y1, e.v[2] = line.Z1, e.v[3] = line.X2, e.v[4] = line.Y2, e.v[5] = line.Z2;
    entries_.push_back(e);
}

void DxfJournal::Arc(std::string_view layer, const PPArcData& arc, bool rounded)
{
    Entry e;
    e.kind = Kind::Arc;
    e.flag = rounded;
    e.layer = LayerOf(layer);
    e.v[0] = arc.CX, e.v[1] = arc.CY, e.v[2] = arc.CZ, e.v[3] = arc.Radius, e.v[4] = arc.Angle1, e.v[5] = arc.Angle2;
    entries_.push_back(e);
}

void DxfJournal::Circle(std::string_view layer, const PPCircleData& circle, bool rounded)
{
    Entry e;
    e.kind = Kind::Circle;
    e.flag = rounded;
    e.layer = LayerOf(layer);
    e.v[0] = circle.CX, e.v[1] = circle.CY, e.v[2] = circle.CZ, e.v[3] = circle.Radius;
    entries_.push_back(e);
}

// Records only the head; the points follow as Vertex entries.
void DxfJournal::Polyline(std::string_view layer, bool closed, int color)
{
    Entry e;
    e.kind = Kind::Polyline;
    e.flag = closed;
    e.layer = LayerOf(layer);
    e.value = color;
    entries_.push_back(e);
}

// A vertex names no layer and leaves lastLayer_ alone.
void DxfJournal::Vertex(const PPVertexData& vertex)
{
    Entry e;
    e.kind = Kind::Vertex;
    e.v[0] = vertex.X, e.v[1] = vertex.Y, e.v[2] = vertex.Z, e.v[3] = vertex.Bulge;
    entries_.push_back(e);
}

void DxfJournal::Close()
{
    // A call that ends nothing but a polyline after another such call adds nothing.
    if (!entries_.empty() && entries_.back().kind == Kind::Close) return;
    // A default Entry already has the kind Close.
    entries_.push_back(Entry{});
}

// The number stays valid for the journal's life, and several Curve calls may share it, each with
// its own map.
int DxfJournal::AddCurve(DxfCurve curve)
{
    curves_.push_back(std::move(curve));
    return static_cast<int>(curves_.size()) - 1;
}

void DxfJournal::Curve(std::string_view layer, int color, int curve, const Map& map)
{
    Entry e;
    e.kind = Kind::Curve;
    e.layer = LayerOf(layer);
    // Taken before the push, so it is the index the new use will get: with two uses stored, the
    // third gets 2.
    e.value = static_cast<int>(curveUses_.size());
    curveUses_.push_back(CurveUse{curve, color, map});
    entries_.push_back(e);
}

// Feeds the entries in recorded order to a local post-processor, then joins once. Both tolerances
// are divided by scale to get drawing units, so scale must not be zero: at 25.4, a curve tolerance
// of 0.0254 mm becomes 0.001 units.
JoinedPieces DxfJournal::Replay(const std::vector<LayerKey>& layers, double scale, double curveToleranceMm,
                                JoinControl& control) const
{
    JoinedPieces joined;
    joined.scale = scale;
    PostProcessor pp;
    pp.Tolerance = PostProcessor::JoinToleranceMm / scale;
    for (const LayerKey& key : layers) {
        pp.AddLayer(key.name);
        pp.Layers.back().KeepZ = key.keepZ;
    }
    const double curveTolerance = curveToleranceMm / scale;
    // How often the stop and the progress are looked at.
    constexpr std::size_t Stride = 4096;
    const std::size_t total = entries_.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (i % Stride == 0) {
            // Leaving here skips the line that sets complete, which is how the caller tells a
            // stopped join from a finished one.
            if (control.StopAsked()) return joined;
            // The entity calls are most of the work; the joining of the segments the rest.
            control.Report(static_cast<int>(900 * i / total));
        }
        const Entry& e = entries_[i];
        const auto layerOf = [this](const Entry& entry) -> const std::string& {
            return layers_[static_cast<std::size_t>(entry.layer)];
        };
        switch (e.kind) {
        case Kind::Line:
            pp.AddLine(PPLineData(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]), layerOf(e));
            break;
        case Kind::Arc:
            // The post-processor keeps this setting between calls, so each arc and circle restores
            // the one it was recorded with.
            pp.SetRounding(e.flag);
            pp.AddArc(PPArcData(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]), layerOf(e), false);
            break;
        case Kind::Circle: {
            pp.SetRounding(e.flag);
            PPCircleData circle;
            circle.CX = e.v[0], circle.CY = e.v[1], circle.CZ = e.v[2], circle.Radius = e.v[3];
            pp.AddCircle(circle, layerOf(e));
            break;
        }
        case Kind::Polyline:
            pp.GCaddPolyline(PPPolylineData(), layerOf(e), e.flag, e.value);
            break;
        case Kind::Vertex: {
            PPVertexData vertex;
            vertex.X = e.v[0], vertex.Y = e.v[1], vertex.Z = e.v[2], vertex.Bulge = e.v[3];
            pp.AddVertex(vertex);
            break;
        }
        case Kind::Close:
            pp.ClosePolyline();
            break;
        case Kind::Curve: {
            const CurveUse& use = curveUses_[static_cast<std::size_t>(e.value)];
            bool closed = false;
            const auto points = curves_[static_cast<std::size_t>(use.curve)].Points(curveTolerance, closed);
            // Fewer than two points make no polyline; the break leaves the switch, and the loop
            // goes on with the next entry.
            if (points.size() < 2) break;
            pp.GCaddPolyline(PPPolylineData(), layerOf(e), closed, use.color);
            const Map& m = use.map;
            // A closed polyline closes itself: its last point, the first again, is left out.
            const std::size_t count = closed && points.size() > 2 ? points.size() - 1 : points.size();
            // A closed curve of 5 points gives 4 vertices. One with just 2 points keeps both, as a
            // single vertex would be no line.
            for (std::size_t k = 0; k < count; ++k) {
                const auto& p = points[k];
                PPVertexData vertex;
                // With the map {2, 0, 0, 2, 10, 5, 1, 0} the point (3, 4, 0) lands at X 16, Y 13,
                // Z 0.
                vertex.X = m[0] * p[0] + m[1] * p[1] + m[4];
                vertex.Y = m[2] * p[0] + m[3] * p[1] + m[5];
                vertex.Z = m[6] * p[2] + m[7];
                pp.AddVertex(vertex);
            }
            break;
        }
        }
    }
    // Last look at the stop before JoinSegments, which is not given the control.
    if (control.StopAsked()) return joined;
    pp.JoinSegments();
    control.Report(1000);
    joined.layers.reserve(pp.Layers.size());
    // The segments can be moved out because the post-processor ends with this call.
    for (PPLayer& layer : pp.Layers) joined.layers.push_back(std::move(layer.Segments));
    joined.tolerance = pp.Tolerance;
    joined.segmentCount = pp.SegmentCount;
    joined.complete = true;
    return joined;
}
