#pragma once

// Helpers of the post-processor tests: contours written as lists of pieces, and layers
// built by hand where a test needs segments that the entity calls would have joined.

#include "import/PostProcessor.h"

#include <string>
#include <vector>

namespace ppfixture {

// A piece as its start and end in the plane.
struct Piece {
    double sx, sy, ex, ey;
    bool operator==(const Piece& o) const { return sx == o.sx && sy == o.sy && ex == o.ex && ey == o.ey; }
};

inline std::string ToString(const std::vector<Piece>& pieces)
{
    std::string text;
    for (const Piece& p : pieces)
        text += "(" + std::to_string(p.sx) + "," + std::to_string(p.sy) + ")-(" + std::to_string(p.ex) + "," +
                std::to_string(p.ey) + ") ";
    return text;
}

inline std::vector<Piece> Pieces(const PPSegment& seg)
{
    std::vector<Piece> pieces;
    for (const PPElement& e : seg.Elements) pieces.push_back({e.Start.X, e.Start.Y, e.End.X, e.End.Y});
    return pieces;
}

// The valid segments of a layer, each as its pieces.
inline std::vector<std::vector<Piece>> Contours(const PostProcessor& pp, int layer)
{
    std::vector<std::vector<Piece>> contours;
    for (const PPSegment& seg : pp.Layers[static_cast<std::size_t>(layer)].Segments)
        if (seg.Valid) contours.push_back(Pieces(seg));
    return contours;
}

inline PPElement LineElement(double sx, double sy, double ex, double ey)
{
    PPElement e;
    e.Type = PPElementType::Line;
    e.Start = PPVertex(sx, sy, 0);
    e.End = PPVertex(ex, ey, 0);
    return e;
}

// Appends an open segment of the elements to the layer, as the entity calls leave them.
inline void AddSegmentByHand(PostProcessor& pp, int layer, const std::vector<PPElement>& elements, bool closed = false)
{
    PPSegment seg(layer, closed);
    for (const PPElement& e : elements) seg.Elements.push_back(e);
    pp.Layers[static_cast<std::size_t>(layer)].Segments.push_back(seg);
}

} // namespace ppfixture
