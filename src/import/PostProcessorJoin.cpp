// Joining whole segments after a drawing has been collected, and the drawing's extents and
// origin offset.

#include "import/PostProcessor.h"

#include "core/Logging.h"

#include <climits>

namespace {

constexpr int32_t LogDetail = 0x406;

bool IsOpen(const PPSegment& seg) { return seg.Valid && !seg.Closed && !seg.Elements.empty(); }

constexpr std::size_t PrefetchAhead = 8;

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

namespace {

// The joining passes over one layer. The ends of the open segments are kept beside the
// segments and filed in an index for as long as the passes run (the segments change only
// through the passes meanwhile), so a pass reads each segment's ends from a flat array and
// finds its candidates through the index; which candidate joins, and how, is decided in
// segment order exactly as a pass over all candidates decides it.
class LayerJoiner {
public:
    LayerJoiner(PostProcessor& pp, int layer)
        : pp_(pp), layer_(layer), segments_(pp.Layers[static_cast<std::size_t>(layer)].Segments)
    {
        const std::size_t n = segments_.size();
        ends_.resize(n);
        open_.assign(n, 0);
        index_.Reset(pp.Tolerance);
        for (std::size_t s = 0; s < n; ++s) {
            // The element lists lie anywhere in memory: ask for the ends of a segment a
            // little ahead, so that the waits for them overlap.
            if (s + PrefetchAhead < n && !segments_[s + PrefetchAhead].Elements.empty()) {
                __builtin_prefetch(&segments_[s + PrefetchAhead].Elements.front());
                __builtin_prefetch(&segments_[s + PrefetchAhead].Elements.back());
            }
            if (!IsOpen(segments_[s])) continue;
            open_[s] = 1;
            ends_[s].first = segments_[s].Elements.front().Start;
            ends_[s].last = segments_[s].Elements.back().End;
            index_.Insert(static_cast<int>(s), ends_[s].first);
            index_.Insert(static_cast<int>(s), ends_[s].last);
        }
    }

    // One pass: every open segment in index order takes the open candidates after it that
    // meet its current ends; true when one was merged.
    bool Pass()
    {
        LogMessage(LogDetail, "PP: Optimize Segments started.");
        const int n = static_cast<int>(segments_.size());
        bool joined = false;
        int i = 0;
        while (i < n - 1) {
            while (i < n && !open_[static_cast<std::size_t>(i)]) ++i;
            if (i >= n) return joined;
            LogMessage(LogDetail, "PP: Try to optimize Segment: %d on Layer: %d", i, layer_);
            int j = i + 1;
            while (JoinNext(i, j)) joined = true;
            ++i;
        }
        LogMessage(LogDetail, "PP: Optimize Segments finished.");
        return joined;
    }

private:
    // Merges the lowest open candidate from j on that meets segment i; j moves past it.
    bool JoinNext(int i, int& j)
    {
        PPVertex& a = ends_[static_cast<std::size_t>(i)].first;
        PPVertex& b = ends_[static_cast<std::size_t>(i)].last;
        int best = INT_MAX;
        int bestTest = 0;
        const auto consider = [&](int k) {
            if (k < j || k >= best || !open_[static_cast<std::size_t>(k)]) return;
            const PPVertex& c = ends_[static_cast<std::size_t>(k)].first;
            const PPVertex& d = ends_[static_cast<std::size_t>(k)].last;
            int test = 0;
            if (pp_.PointsIdentical(a, d))
                test = 1;
            else if (pp_.PointsIdentical(b, c))
                test = 2;
            else if (pp_.PointsIdentical(a, c))
                test = 3;
            else if (pp_.PointsIdentical(b, d))
                test = 4;
            if (test == 0) return;
            best = k;
            bestTest = test;
        };
        index_.ForEachNear(a, consider);
        index_.ForEachNear(b, consider);
        if (bestTest == 0) return false;

        const auto k = static_cast<std::size_t>(best);
        index_.Remove(best, ends_[k].first);
        index_.Remove(best, ends_[k].last);
        PPVertex c = ends_[k].first;
        PPVertex d = ends_[k].last;
        if (bestTest >= 3) pp_.ReverseSegment(layer_, best, c, d);
        // The elements move over: the merged segment is left empty, so nothing can attach
        // to a contour that is no longer written.
        std::list<PPElement>& target = segments_[static_cast<std::size_t>(i)].Elements;
        if (bestTest == 1 || bestTest == 3) {
            target.splice(target.begin(), segments_[k].Elements);
            index_.Remove(i, a);
            a = c;
            index_.Insert(i, a);
            LogMessage(LogDetail, "Optimze: Segment %d added to begin", best);
        } else {
            target.splice(target.end(), segments_[k].Elements);
            index_.Remove(i, b);
            b = d;
            index_.Insert(i, b);
            LogMessage(LogDetail, "Optimze: Segment %d added at end", best);
        }
        segments_[k].Valid = false;
        open_[k] = 0;
        j = best + 1;
        return true;
    }

    PostProcessor& pp_;
    const int layer_;
    std::vector<PPSegment>& segments_;
    std::vector<SegmentEnds> ends_;
    std::vector<char> open_;
    SegmentEndIndex index_;
};

} // namespace

bool PostProcessor::OptimizeSegments(int layer)
{
    LayerJoiner joiner(*this, layer);
    const bool joined = joiner.Pass();
    // The segment table changed: the entity calls' index starts over.
    ForgetJoinIndex();
    return joined;
}

void PostProcessor::CloseAndJoin()
{
    PPclose();
    for (int layer = 0; layer < static_cast<int>(Layers.size()); ++layer) {
        PPLayer& l = Layers[static_cast<std::size_t>(layer)];
        if (!l.Segments.empty()) {
            LayerJoiner joiner(*this, layer);
            while (joiner.Pass()) {
            }
        }
        if (l.Segments.empty() && l.Points.empty()) l.Active = false;
    }
    ForgetJoinIndex();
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
