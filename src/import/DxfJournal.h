#pragma once

// The entity calls a DXF read made to its post-processor, kept so that the drawing's pieces
// can be joined anew at another size without reading the drawing again (the import dialog
// takes another unit or scale): Replay makes the same calls to a post-processor of its own,
// with the join tolerance of the new size, and joins the segments as the read did. The
// calls number the pieces alike (PPElement::Piece), which tells which new contour comes
// from which old one. A curve is kept as the curve with the placement of its insert, and
// made a polyline again at the new size.
//
// The reader writes it while it reads the drawing, on its thread; afterwards nothing
// changes it, and a join at another size may read it on a thread of its own (the reader
// hands it over as a shared pointer to const).

#include "import/DrawingJoin.h"
#include "import/DxfCurve.h"
#include "import/PostProcessorTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DxfJournal {
public:
    // The plane map of an insert, x' = a x + b y + e, y' = c x + d y + f, z' = sz z + g, as
    // {a, b, c, d, e, f, sz, g}.
    using Map = std::array<double, 8>;

    // The calls, as the reader makes them to its post-processor. `rounded`: the post-
    // processor's coordinate rounding was on (it rounds arcs and circles).
    void Line(std::string_view layer, const PPLineData& line);
    void Arc(std::string_view layer, const PPArcData& arc, bool rounded);
    void Circle(std::string_view layer, const PPCircleData& circle, bool rounded);
    void Polyline(std::string_view layer, bool closed, int color);
    void Vertex(const PPVertexData& vertex);
    // A call that only ends a polyline being collected (a point, a block's start or end).
    void Close();
    // The polyline of the curve `curve` (AddCurve) placed by `map`, made at the join's size.
    void Curve(std::string_view layer, int color, int curve, const Map& map);
    // Keeps a curve for Curve; its number.
    int AddCurve(DxfCurve curve);
    const DxfCurve& CurveAt(int curve) const { return curves_[static_cast<std::size_t>(curve)]; }

    // The layers of the post-processor the pieces are joined for, in its order.
    struct LayerKey {
        std::string name;
        bool keepZ = false;
    };
    // The calls made again to a post-processor with those layers, ends meeting within
    // PostProcessor::JoinToleranceMm at `scale` (mm a drawing unit), curves within
    // `curveToleranceMm`, then joined as a read joins them (JoinSegments). Incomplete once
    // the control asks to stop; reports its progress to it.
    JoinedPieces Replay(const std::vector<LayerKey>& layers, double scale, double curveToleranceMm,
                        JoinControl& control) const;

    bool empty() const { return entries_.empty(); }

private:
    enum class Kind : std::uint8_t { Line, Arc, Circle, Polyline, Vertex, Close, Curve };
    struct Entry {
        Kind kind = Kind::Close;
        bool flag = false; // Arc, Circle: rounded; Polyline: closed
        int layer = 0;     // in layers_
        int value = 0;     // Polyline: colour; Curve: in curveUses_
        double v[6] = {};
    };
    struct CurveUse {
        int curve = 0;
        int color = 0;
        Map map{};
    };
    int LayerOf(std::string_view name);

    std::vector<Entry> entries_;
    std::vector<std::string> layers_;
    int lastLayer_ = -1; // the layer of the last call that named one
    std::vector<DxfCurve> curves_;
    std::vector<CurveUse> curveUses_;
};
