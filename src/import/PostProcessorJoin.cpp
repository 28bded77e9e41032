// Joining whole segments after a drawing has been collected, and the drawing's extents and
// origin offset.

#include "import/PostProcessor.h"

#include "core/Logging.h"

#include <climits>

namespace {

constexpr int32_t LogDetail = 0x406;

bool IsOpen(const PPSegment& seg) { return seg.Valid && !seg.Closed && !seg.Elements.empty(); }

} // namespace

bool PostProcessor::FindOpenSegment(int layer, int& index, PPVertex& first, PPVertex& last) const
{
    const std::vector<PPSegment>& segments = Layers[static_cast<std::size_t>(layer)].Segments;
    for (int s = index < 0 ? 0 : index; s < static_cast<int>(segments.size()); ++s) {
        const PPSegment& seg = segments[static_cast<std::size_t>(s)];
        if (!IsOpen(seg)) continue;
        index = s;
        first = seg.Elements.front().Start;
        last = seg.Elements.back().End;
        return true;
    }
    return false;
}

void PostProcessor::ReverseSegment(int layer, int segment, PPVertex& first, PPVertex& last)
{
    PPSegment& seg = Layers[static_cast<std::size_t>(layer)].Segments[static_cast<std::size_t>(segment)];
    seg.Elements.reverse();
    for (PPElement& e : seg.Elements) {
        e.SwapEnds();
        if (e.Type == PPElementType::Arc) {
            std::swap(e.StartAngle, e.EndAngle);
            e.Clockwise = !e.Clockwise;
        } else if (e.Type == PPElementType::PolyArc) {
            e.Clockwise = !e.Clockwise;
        }
    }
    if (seg.Elements.empty()) return;
    first = seg.Elements.front().Start;
    last = seg.Elements.back().End;
}

bool PostProcessor::OptimizeSegments(int layer)
{
    LogMessage(LogDetail, "PP: Optimize Segments started.");
    std::vector<PPSegment>& segments = Layers[static_cast<std::size_t>(layer)].Segments;
    // Within a pass only segment i grows and the candidates after it are only reversed and
    // dropped, so the ends filed at the start stay right for every candidate search.
    SegmentEndIndex ends;
    ends.Reset(Tolerance);
    for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
        const PPSegment& seg = segments[static_cast<std::size_t>(s)];
        if (!IsOpen(seg)) continue;
        ends.Insert(s, seg.Elements.front().Start);
        ends.Insert(s, seg.Elements.back().End);
    }
    // The segment table is going to change: the entity calls' index starts over.
    if (static_cast<std::size_t>(layer) < joinIndex_.size()) joinIndex_[static_cast<std::size_t>(layer)].Reset(Tolerance);

    bool joined = false;
    int i = 0;
    while (i < static_cast<int>(segments.size()) - 1) {
        PPVertex a;
        PPVertex b;
        if (!FindOpenSegment(layer, i, a, b)) return joined;
        LogMessage(LogDetail, "PP: Try to optimize Segment: %d on Layer: %d", i, layer);
        int j = i + 1;
        for (;;) {
            // The lowest open candidate from j on that meets segment i, and the first of
            // the four tests that it passes.
            int best = INT_MAX;
            int bestTest = 0;
            const auto consider = [&](int k) {
                if (k < j || k >= best) return;
                const PPSegment& cand = segments[static_cast<std::size_t>(k)];
                if (!IsOpen(cand)) return;
                const PPVertex& c = cand.Elements.front().Start;
                const PPVertex& d = cand.Elements.back().End;
                int test = 0;
                if (PointsIdentical(a, d))
                    test = 1;
                else if (PointsIdentical(b, c))
                    test = 2;
                else if (PointsIdentical(a, c))
                    test = 3;
                else if (PointsIdentical(b, d))
                    test = 4;
                if (test == 0) return;
                best = k;
                bestTest = test;
            };
            ends.ForEachNear(a, consider);
            ends.ForEachNear(b, consider);
            if (bestTest == 0) break;

            joined = true;
            PPSegment& cand = segments[static_cast<std::size_t>(best)];
            PPVertex c = cand.Elements.front().Start;
            PPVertex d = cand.Elements.back().End;
            if (bestTest >= 3) ReverseSegment(layer, best, c, d);
            std::list<PPElement>& target = segments[static_cast<std::size_t>(i)].Elements;
            if (bestTest == 1 || bestTest == 3) {
                target.insert(target.begin(), cand.Elements.begin(), cand.Elements.end());
                a = c;
                LogMessage(LogDetail, "Optimze: Segment %d added to begin", best);
            } else {
                target.insert(target.end(), cand.Elements.begin(), cand.Elements.end());
                b = d;
                LogMessage(LogDetail, "Optimze: Segment %d added at end", best);
            }
            cand.Valid = false;
            j = best + 1;
        }
        ++i;
    }
    LogMessage(LogDetail, "PP: Optimize Segments finished.");
    return joined;
}

void PostProcessor::CloseAndJoin()
{
    PPclose();
    for (int layer = 0; layer < static_cast<int>(Layers.size()); ++layer) {
        PPLayer& l = Layers[static_cast<std::size_t>(layer)];
        if (!l.Segments.empty())
            while (OptimizeSegments(layer)) {
            }
        if (l.Segments.empty() && l.Points.empty()) l.Active = false;
    }
    ComputeExtents();
}

void PostProcessor::ComputeExtents()
{
    HasDepth = false;
    HasDrillPoints = false;
    Extents.Reset();
    for (const PPLayer& l : Layers) {
        if (!l.Active) continue;
        for (int axis = 0; axis < 3; ++axis) {
            if (l.Extents.Min[axis] < Extents.Min[axis]) Extents.Min[axis] = l.Extents.Min[axis];
            if (l.Extents.Max[axis] > Extents.Max[axis]) Extents.Max[axis] = l.Extents.Max[axis];
        }
        if (!l.Points.empty()) HasDrillPoints = true;
    }
    for (int axis = 0; axis < 3; ++axis) Extents.Size[axis] = Extents.Max[axis] - Extents.Min[axis];
    HasDepth = Extents.Size.z > 0.0;

    switch (OriginMode) {
    case 0:
        OffsetX = OffsetY = OffsetZ = 0.0;
        break;
    case 1:
        OffsetX = -Extents.Min.x;
        OffsetY = -Extents.Min.y;
        OffsetZ = -Extents.Min.z;
        break;
    case 2:
        OffsetX = -(Extents.Max.x + Extents.Min.x) / 2.0;
        OffsetY = -(Extents.Max.y + Extents.Min.y) / 2.0;
        OffsetZ = -(Extents.Max.z + Extents.Min.z) / 2.0;
        break;
    default:
        break;
    }
    for (int axis = 0; axis < 3; ++axis) {
        Extents.ScaledSize[axis] = Extents.Size[axis] * Scale;
        Extents.ScaledMin[axis] = Extents.Min[axis] * Scale;
        Extents.ScaledMax[axis] = Extents.Max[axis] * Scale;
    }
}
