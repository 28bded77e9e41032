#include "import/DrawingJoin.h"

#include "core/Language.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// The edits of the segment editor a contour carries.
bool Edited(const PPSegment& s) { return !s.Valid || s.HasOwnTool; }

bool SameEdits(const PPSegment& a, const PPSegment& b)
{
    if (a.Valid != b.Valid || a.HasOwnTool != b.HasOwnTool) return false;
    if (!a.HasOwnTool) return true;
    return a.Tool == b.Tool && a.StartPoint.x == b.StartPoint.x && a.StartPoint.y == b.StartPoint.y &&
           a.StartPoint.z == b.StartPoint.z;
}

void TakeEdits(PPSegment& to, const PPSegment& from)
{
    to.Valid = from.Valid;
    to.HasOwnTool = from.HasOwnTool;
    to.StartPoint = from.StartPoint;
    to.Tool = from.Tool;
}

// Where the run of the piece's elements begins and ends in the contour.
bool RunEnds(const std::list<PPElement>& elements, int piece, PPVertex& first, PPVertex& last)
{
    auto at = std::find_if(elements.begin(), elements.end(), [piece](const PPElement& e) { return e.Piece == piece; });
    if (at == elements.end()) return false;
    first = at->Start;
    for (; at != elements.end() && at->Piece == piece; ++at) last = at->End;
    return true;
}

// Turns the new contour to run as its first piece ran in the old one.
void OrientAsBefore(PPSegment& fresh, const PPSegment& old)
{
    if (fresh.Closed || fresh.Elements.empty()) return;
    const int piece = fresh.Elements.front().Piece;
    PPVertex a0, a1, b0, b1;
    if (!RunEnds(old.Elements, piece, a0, a1) || !RunEnds(fresh.Elements, piece, b0, b1)) return;
    // A piece that ends where it starts says nothing of the way it runs.
    if (a0 == a1) return;
    if (b0 == a1 && b1 == a0) PostProcessor::ReverseElements(fresh.Elements);
}

// A new contour of the old one's pieces that ends where it starts begins where the old one
// began.
void StartAsBefore(PPSegment& fresh, const PPSegment& old, double tolerance)
{
    if (fresh.Closed || fresh.Elements.size() < 2 || old.Elements.empty()) return;
    const PPVertex& a = fresh.Elements.front().Start;
    const PPVertex& b = fresh.Elements.back().End;
    if (std::fabs(a.X - b.X) > tolerance || std::fabs(a.Y - b.Y) > tolerance || std::fabs(a.Z - b.Z) > tolerance) return;
    const PPElement& start = old.Elements.front();
    const auto at = std::find_if(fresh.Elements.begin(), fresh.Elements.end(), [&start](const PPElement& e) {
        return e.Piece == start.Piece && e.Start == start.Start;
    });
    if (at == fresh.Elements.end()) return;
    fresh.Elements.splice(fresh.Elements.end(), fresh.Elements, fresh.Elements.begin(), at);
}

// The distinct pieces of a contour, sorted.
std::vector<int> PiecesOf(const PPSegment& s)
{
    std::vector<int> pieces;
    pieces.reserve(s.Elements.size());
    for (const PPElement& e : s.Elements)
        if (pieces.empty() || pieces.back() != e.Piece) pieces.push_back(e.Piece);
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    return pieces;
}

// What the edits of an old contour were, for the operator.
std::string EditsOf(const PostProcessor& pp, const std::vector<PPSegment>& old, std::size_t s)
{
    const PPSegment& seg = old[s];
    std::string what;
    if (!seg.Valid) {
        // Switched off beside a copy of itself: moved in the cutting order.
        const std::vector<int> pieces = PiecesOf(seg);
        bool moved = false;
        for (std::size_t t = 0; t < old.size() && !moved; ++t)
            moved = t != s && !old[t].Elements.empty() && PiecesOf(old[t]) == pieces;
        what = Translate(moved ? "moved in the cutting order" : "switched off");
    }
    if (seg.HasOwnTool) {
        if (!what.empty()) what += ", ";
        what += Translate("own values") + " (" + Translate(pp.LaserMode ? "power" : "depth") + " " +
                DoubleToString(pp.LaserMode ? seg.StartPoint.x : seg.StartPoint.y, 9, true) + ", " +
                Translate("feed") + " " + DoubleToString(seg.StartPoint.z, 9, true) + ", " + Translate("tool") + " " +
                std::to_string(seg.Tool) + ")";
    }
    return what;
}

} // namespace

CarriedJoin CarryEdits(const PostProcessor& pp, JoinedPieces joined)
{
    CarriedJoin carried;
    if (!joined.complete || joined.layers.size() != pp.Layers.size()) {
        carried.joined = std::move(joined);
        return carried;
    }
    for (std::size_t layer = 0; layer < pp.Layers.size(); ++layer) {
        const std::vector<PPSegment>& old = pp.Layers[layer].Segments;
        std::vector<PPSegment>& fresh = joined.layers[layer];
        // A layer the segment editor has not changed is what a read at the new size gives.
        const bool changed = std::any_of(old.begin(), old.end(), [](const PPSegment& s) {
            return !s.Valid || s.HasOwnTool || s.Elements.empty();
        });
        if (!changed) continue;
        // The new contour of every piece, and how many pieces each has.
        int pieceEnd = 0;
        for (const PPSegment& f : fresh)
            for (const PPElement& e : f.Elements) pieceEnd = std::max(pieceEnd, e.Piece + 1);
        constexpr std::size_t None = static_cast<std::size_t>(-1);
        std::vector<std::size_t> contourOf(static_cast<std::size_t>(pieceEnd), None);
        std::vector<std::size_t> freshPieces(fresh.size(), 0);
        for (std::size_t f = 0; f < fresh.size(); ++f)
            for (const PPElement& e : fresh[f].Elements) {
                if (e.Piece < 0) continue;
                std::size_t& of = contourOf[static_cast<std::size_t>(e.Piece)];
                if (of == None) ++freshPieces[f];
                of = f;
            }
        const auto contourOfPiece = [&](int piece) {
            return piece >= 0 && piece < pieceEnd ? contourOf[static_cast<std::size_t>(piece)] : None;
        };
        // For each old contour the new ones it meets, in the order it meets them, with
        // whether it holds all of their pieces (one list, `meetingsOf` marking where each
        // old contour's part begins); for each new contour the first old one it meets and
        // whether all it meets carry the same edits.
        struct Meeting {
            std::size_t contour;
            bool within;
        };
        std::vector<Meeting> meetings;
        meetings.reserve(fresh.size());
        std::vector<std::size_t> meetingsOf(old.size() + 1, 0);
        std::vector<std::size_t> oldPieceCount(old.size(), 0);
        std::vector<std::size_t> firstMember(fresh.size(), None);
        std::vector<char> sameEdits(fresh.size(), 1);
        std::vector<char> withinSome(fresh.size(), 0);
        std::vector<std::size_t> lastOld(fresh.size(), None);
        std::vector<std::size_t> count(fresh.size(), 0);
        for (std::size_t s = 0; s < old.size(); ++s) {
            meetingsOf[s] = meetings.size();
            int lastPiece = -2;
            for (const PPElement& e : old[s].Elements) {
                // The pieces of a polyline come together.
                if (e.Piece == lastPiece) continue;
                lastPiece = e.Piece;
                ++oldPieceCount[s];
                const std::size_t f = contourOfPiece(e.Piece);
                if (f == None) continue;
                if (lastOld[f] != s) {
                    lastOld[f] = s;
                    count[f] = 0;
                    meetings.push_back({f, false});
                    if (firstMember[f] == None)
                        firstMember[f] = s;
                    else if (!SameEdits(old[s], old[firstMember[f]]))
                        sameEdits[f] = 0;
                }
                ++count[f];
            }
            for (std::size_t m = meetingsOf[s]; m < meetings.size(); ++m) {
                meetings[m].within = count[meetings[m].contour] == freshPieces[meetings[m].contour];
                if (meetings[m].within) withinSome[meetings[m].contour] = 1;
            }
        }
        meetingsOf[old.size()] = meetings.size();
        // How often each new contour is placed: once for each old contour it lies within
        // (a contour moved in the cutting order lies beside its switched-off original), once
        // otherwise. The last placing takes it, the others a copy.
        std::vector<std::size_t> uses(fresh.size(), 0);
        for (const Meeting& m : meetings)
            if (m.within) ++uses[m.contour];
        for (std::size_t f = 0; f < fresh.size(); ++f)
            if (!withinSome[f]) uses[f] = 1;
        const auto place = [&](std::size_t f) {
            return --uses[f] == 0 ? std::move(fresh[f]) : PPSegment(fresh[f]);
        };

        std::vector<PPSegment> result;
        result.reserve(fresh.size());
        std::vector<char> placed(fresh.size(), 0);
        std::vector<char> lostOld(old.size(), 0);
        for (std::size_t s = 0; s < old.size(); ++s) {
            for (std::size_t m = meetingsOf[s]; m < meetingsOf[s + 1]; ++m) {
                const std::size_t f = meetings[m].contour;
                if (meetings[m].within) {
                    PPSegment contour = place(f);
                    OrientAsBefore(contour, old[s]);
                    if (oldPieceCount[s] == freshPieces[f]) StartAsBefore(contour, old[s], joined.tolerance);
                    TakeEdits(contour, old[s]);
                    contour.Layer = static_cast<int>(layer);
                    result.push_back(std::move(contour));
                    continue;
                }
                // Another old contour holds all of it: it comes there.
                if (withinSome[f]) continue;
                // It takes pieces of several old contours: their edits go with it where
                // they were the same, and are lost otherwise.
                if (!sameEdits[f] && Edited(old[s]) && !lostOld[s]) {
                    lostOld[s] = 1;
                    carried.lost.push_back({static_cast<int>(layer), static_cast<int>(s), EditsOf(pp, old, s)});
                }
                if (placed[f]) continue;
                placed[f] = 1;
                PPSegment contour = place(f);
                if (sameEdits[f]) TakeEdits(contour, old[firstMember[f]]);
                contour.Layer = static_cast<int>(layer);
                result.push_back(std::move(contour));
            }
        }
        // Pieces no old contour held (none, as the same calls made them): last.
        for (std::size_t f = 0; f < fresh.size(); ++f)
            if (firstMember[f] == None) result.push_back(std::move(fresh[f]));
        fresh = std::move(result);
    }
    carried.joined = std::move(joined);
    return carried;
}

std::string LostEditsText(const PostProcessor& pp, const std::vector<LostEdit>& lost)
{
    constexpr std::size_t NamedAtMost = 10;
    std::string text;
    for (std::size_t i = 0; i < lost.size() && i < NamedAtMost; ++i) {
        const LostEdit& e = lost[i];
        const std::string& name =
            e.layer >= 0 && e.layer < static_cast<int>(pp.Layers.size()) ? pp.Layers[static_cast<std::size_t>(e.layer)].Name : std::string();
        if (!text.empty()) text += "\n";
        text += Translate("Layer") + " \"" + name + "\", " + Translate("segment") + " " + std::to_string(e.segment) + ": " +
                e.what;
    }
    if (lost.size() > NamedAtMost) text += "\n" + Translate("and more:") + " " + std::to_string(lost.size() - NamedAtMost);
    return text;
}

void TakeJoin(PostProcessor& pp, CarriedJoin&& carried)
{
    JoinedPieces& joined = carried.joined;
    if (!joined.complete || joined.layers.size() != pp.Layers.size()) return;
    for (std::size_t layer = 0; layer < pp.Layers.size(); ++layer) pp.Layers[layer].Segments = std::move(joined.layers[layer]);
    pp.Tolerance = joined.tolerance;
    pp.SegmentCount = joined.segmentCount;
    pp.ForgetJoinIndex();
    if (pp.Source) pp.Source->JoinedAt(joined.scale);
}

JoinThread::JoinThread(JoinWork work)
    : thread_([this, work = std::move(work)] {
          result_ = work(control_);
          done_.store(true, std::memory_order_release);
      })
{
}

JoinThread::~JoinThread()
{
    control_.Stop();
    if (thread_.joinable()) thread_.join();
}

JoinedPieces JoinThread::Take()
{
    if (thread_.joinable()) thread_.join();
    return std::move(result_);
}
