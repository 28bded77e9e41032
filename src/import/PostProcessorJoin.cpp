// Joining whole segments after a drawing has been collected, and the drawing's extents and
// origin offset.

#include "import/PostProcessor.h"

#include "core/Logging.h"

#include <climits>

namespace {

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

void PostProcessor::ReverseElements(std::list<PPElement>& elements)
{
    elements.reverse();
    for (PPElement& e : elements) {
        e.SwapEnds();
        if (e.Type == PPElementType::Arc) {
            std::swap(e.StartAngle, e.EndAngle);
            e.Clockwise = !e.Clockwise;
        } else if (e.Type == PPElementType::PolyArc) {
            e.Clockwise = !e.Clockwise;
        }
    }
}

void PostProcessor::ReverseSegment(int layer, int segment, PPVertex& first, PPVertex& last)
{
    PPSegment& seg = Layers[static_cast<std::size_t>(layer)].Segments[static_cast<std::size_t>(segment)];
    ReverseElements(seg.Elements);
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
//
// The passes do not touch the element lists: a contour is kept as a chain of runs, each run
// the list a segment had when the passes began, read forwards or backwards. Reversing a
// contour reverses its chain and turns each run round; a merge links two chains. Finish
// then moves the lists into their contours once, each run reversed where it ends up turned
// round (reversing twice gives the elements back exactly), which gives the contours and
// element order that merging the lists at every join gives.
class LayerJoiner {
public:
    // `spare` lends its memory to the index (the entity calls' index of the layer, no
    // longer needed).
    LayerJoiner(PostProcessor& pp, int layer, SegmentEndIndex spare = {})
        : pp_(pp), layer_(layer), segments_(pp.Layers[static_cast<std::size_t>(layer)].Segments),
          index_(std::move(spare))
    {
        const std::size_t n = segments_.size();
        ends_.resize(n);
        open_.assign(n, NotOpen);
        runs_.resize(n);
        std::size_t open = 0;
        for (std::size_t s = 0; s < n; ++s) {
            // The element lists lie anywhere in memory: ask for the ends of a segment a
            // little ahead, so that the waits for them overlap.
            if (s + PrefetchAhead < n && !segments_[s + PrefetchAhead].Elements.empty()) {
                __builtin_prefetch(&segments_[s + PrefetchAhead].Elements.front());
                __builtin_prefetch(&segments_[s + PrefetchAhead].Elements.back());
            }
            runs_[s] = Run{static_cast<int>(s), static_cast<int>(s), -1, false};
            if (!IsOpen(segments_[s])) continue;
            open_[s] = Open;
            ends_[s].first = segments_[s].Elements.front().Start;
            ends_[s].last = segments_[s].Elements.back().End;
            ++open;
        }
        index_.Reset(pp.Tolerance);
        index_.Reserve(2 * open);
        for (std::size_t s = 0; s < n; ++s) {
            if (s + PrefetchAhead < n && open_[s + PrefetchAhead] == Open) {
                index_.Prefetch(ends_[s + PrefetchAhead].first);
                index_.Prefetch(ends_[s + PrefetchAhead].last);
            }
            if (open_[s] != Open) continue;
            index_.Insert(static_cast<int>(s), false, ends_[s].first);
            index_.Insert(static_cast<int>(s), true, ends_[s].last);
        }
    }

    // One pass: every open segment in index order takes the open candidates after it that
    // meet its current ends; true when one was merged.
    bool Pass()
    {
        LogMessage(LogImportDebug, "PP: Optimize Segments started.");
        const int n = static_cast<int>(segments_.size());
        bool joined = false;
        int i = 0;
        while (i < n - 1) {
            while (i < n && open_[static_cast<std::size_t>(i)] != Open) ++i;
            if (i >= n) return joined;
            LogMessage(LogImportDebug, "PP: Try to optimize Segment: %d on Layer: %d", i, layer_);
            // The next segments' ends are looked up soon (unless this one takes them): ask
            // for their part of the index now.
            if (i + static_cast<int>(PrefetchAhead) < n) {
                const SegmentEnds& ahead = ends_[static_cast<std::size_t>(i) + PrefetchAhead];
                index_.Prefetch(ahead.first);
                index_.Prefetch(ahead.last);
            }
            int j = i + 1;
            while (JoinNext(i, j)) joined = true;
            ++i;
        }
        LogMessage(LogImportDebug, "PP: Optimize Segments finished.");
        return joined;
    }

    // Gives every contour that took others its elements in their joined order; the merged
    // segments are left invalid and empty.
    void Finish()
    {
        // The runs of the contours that took others, in order, each contour's closed by
        // -1 - its index: the lists are moved in one sweep that asks for the segments and
        // their end elements ahead of the one it moves.
        std::vector<int> order;
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const Run& own = runs_[i];
            if (open_[i] != Open || (own.head == static_cast<int>(i) && own.next < 0 && !own.turned)) continue;
            for (int r = own.head; r >= 0; r = runs_[static_cast<std::size_t>(r)].next) order.push_back(r);
            order.push_back(-1 - static_cast<int>(i));
        }
        std::list<PPElement> joined;
        for (std::size_t t = 0; t < order.size(); ++t) {
            if (t + 2 * PrefetchAhead < order.size() && order[t + 2 * PrefetchAhead] >= 0)
                __builtin_prefetch(&segments_[static_cast<std::size_t>(order[t + 2 * PrefetchAhead])]);
            if (t + PrefetchAhead < order.size() && order[t + PrefetchAhead] >= 0) {
                const std::list<PPElement>& ahead = segments_[static_cast<std::size_t>(order[t + PrefetchAhead])].Elements;
                if (!ahead.empty()) {
                    __builtin_prefetch(&ahead.front());
                    __builtin_prefetch(&ahead.back());
                }
            }
            const int r = order[t];
            if (r < 0) {
                // The contour's own list went into `joined` with its run: empty now.
                segments_[static_cast<std::size_t>(-1 - r)].Elements.swap(joined);
                continue;
            }
            PPSegment& run = segments_[static_cast<std::size_t>(r)];
            if (open_[static_cast<std::size_t>(r)] == Merged) run.Valid = false;
            PPVertex first;
            PPVertex last;
            if (runs_[static_cast<std::size_t>(r)].turned) pp_.ReverseSegment(layer_, r, first, last);
            joined.splice(joined.end(), run.Elements);
        }
    }

private:
    // What a segment is to the passes.
    enum : char { NotOpen = 0, Open = 1, Merged = 2 };
    // A segment's run, and for a contour still open the chain of its runs.
    struct Run {
        int head;    // the contour's first run
        int tail;    // the contour's last run
        int next;    // the run after this one in its contour, -1 at the end
        bool turned; // the run is read backwards
    };

    // Turns the contour's chain round.
    void ReverseChain(int contour)
    {
        Run& c = runs_[static_cast<std::size_t>(contour)];
        int previous = -1;
        for (int r = c.head; r >= 0;) {
            Run& run = runs_[static_cast<std::size_t>(r)];
            const int next = run.next;
            run.next = previous;
            run.turned = !run.turned;
            previous = r;
            r = next;
        }
        std::swap(c.head, c.tail);
    }

    // Merges the lowest open candidate from j on that meets segment i; j moves past it.
    bool JoinNext(int i, int& j)
    {
        PPVertex& a = ends_[static_cast<std::size_t>(i)].first;
        PPVertex& b = ends_[static_cast<std::size_t>(i)].last;
        index_.Prefetch(a);
        index_.Prefetch(b);
        // Within a candidate the tests run: a = last, b = first, a = first, b = last.
        int best = INT_MAX;
        int bestTest = 0;
        const auto consider = [&](int k, bool last, int test, const PPVertex& point) {
            if (k < j || k > best || (k == best && test >= bestTest) || open_[static_cast<std::size_t>(k)] != Open)
                return;
            const SegmentEnds& candidate = ends_[static_cast<std::size_t>(k)];
            if (!pp_.PointsIdentical(point, last ? candidate.last : candidate.first)) return;
            best = k;
            bestTest = test;
        };
        index_.ForEachNear(a, [&](int k, bool last) { consider(k, last, last ? 1 : 3, a); });
        index_.ForEachNear(b, [&](int k, bool last) { consider(k, last, last ? 4 : 2, b); });
        if (bestTest == 0) return false;

        const auto k = static_cast<std::size_t>(best);
        PPVertex c = ends_[k].first;
        PPVertex d = ends_[k].last;
        index_.Remove(best, false, c);
        index_.Remove(best, true, d);
        if (bestTest >= 3) {
            ReverseChain(best);
            std::swap(c, d);
        }
        Run& target = runs_[static_cast<std::size_t>(i)];
        const Run& taken = runs_[k];
        if (bestTest == 1 || bestTest == 3) {
            runs_[static_cast<std::size_t>(taken.tail)].next = target.head;
            target.head = taken.head;
            index_.Remove(i, false, a);
            a = c;
            index_.Insert(i, false, a);
            LogMessage(LogImportDebug, "Optimze: Segment %d added to begin", best);
        } else {
            runs_[static_cast<std::size_t>(target.tail)].next = taken.head;
            target.tail = taken.tail;
            index_.Remove(i, true, b);
            b = d;
            index_.Insert(i, true, b);
            LogMessage(LogImportDebug, "Optimze: Segment %d added at end", best);
        }
        open_[k] = Merged; // left invalid by Finish

        j = best + 1;
        return true;
    }

    PostProcessor& pp_;
    const int layer_;
    std::vector<PPSegment>& segments_;
    std::vector<SegmentEnds> ends_;
    std::vector<char> open_;
    std::vector<Run> runs_;
    SegmentEndIndex index_;
};

} // namespace

bool PostProcessor::OptimizeSegments(int layer)
{
    LayerJoiner joiner(*this, layer);
    const bool joined = joiner.Pass();
    joiner.Finish();
    // The segment table changed: the entity calls' index starts over.
    ForgetJoinIndex();
    return joined;
}

bool PostProcessor::JoinLayer(int layer)
{
    SegmentEndIndex spare;
    if (static_cast<std::size_t>(layer) < joinIndex_.size()) spare = std::move(joinIndex_[static_cast<std::size_t>(layer)].index);
    LayerJoiner joiner(*this, layer, std::move(spare));
    bool joined = false;
    while (joiner.Pass()) joined = true;
    joiner.Finish();
    return joined;
}

void PostProcessor::CloseAndJoin()
{
    PPclose();
    for (int layer = 0; layer < static_cast<int>(Layers.size()); ++layer) {
        PPLayer& l = Layers[static_cast<std::size_t>(layer)];
        if (!l.Segments.empty()) JoinLayer(layer);
        if (l.Segments.empty() && l.Points.empty()) l.Active = false;
    }
    ForgetJoinIndex();
    ComputeExtents();
}

void PostProcessor::JoinSegments()
{
    PPclose();
    for (int layer = 0; layer < static_cast<int>(Layers.size()); ++layer) {
        PPLayer& l = Layers[static_cast<std::size_t>(layer)];
        // A 3D layer continues a contour only where it ends exactly, as its pieces came.
        if (l.Segments.empty() || l.KeepZ || !JoinLayer(layer)) continue;
        std::erase_if(l.Segments, [](const PPSegment& s) { return !s.Valid && s.Elements.empty(); });
    }
    ForgetJoinIndex();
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
