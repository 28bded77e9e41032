// The post-processor finds joins through an index of contour ends. Here a plain model of
// the joining, which compares every end with every segment in index order, is fed the
// same random drawings; both must give the same segments, element order and directions.

#include "import/PostProcessor.h"

#include "core/Coordinates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace {

// The plain joining of one layer, as a linear search.
class LinearJoin {
public:
    // A chain of elements in travel order; its free ends are the Start of the first and the End of
    // the last element. It holds at least one element while valid. Pass empties a segment it has
    // merged into another and clears valid, but leaves it in the list so that the indexes of the
    // others do not shift.
    struct Segment {
        std::deque<PPElement> els;
        bool closed = false;
        bool valid = true;
    };
    // In order of creation. Find and Pass both prefer the lower index, so the order is part of the
    // result being compared.
    std::vector<Segment> segs;
    // The largest gap per axis that still counts as touching; 0.0099 joins and 0.0101 does not.
    double tol = 0.01;

    // Compares each axis by itself, so a gap of 0.009 in both X and Y still joins although the
    // distance is about 0.0127. The relation is not transitive: with points at 0, 0.008 and 0.016
    // the middle one meets both others, which do not meet each other. The search order therefore
    // decides what joins.
    bool Same(const PPVertex& a, const PPVertex& b) const
    {
        return std::fabs(a.X - b.X) <= tol && std::fabs(a.Y - b.Y) <= tol && std::fabs(a.Z - b.Z) <= tol;
    }

    // Looks for the first open segment that a piece from s to e can extend, and says at which end
    // and whether the piece must be turned round. On false, index equals segs.size() and the flags
    // are untouched. It reads the end elements without looking at valid, so it may only run before
    // Pass has emptied a segment.
    bool Find(const PPVertex& s, const PPVertex& e, bool& atBegin, bool& reverse, std::size_t& index) const
    {
        for (index = 0; index < segs.size(); ++index) {
            const Segment& seg = segs[index];
            if (seg.closed) continue;
            const PPVertex& first = seg.els.front().Start;
            const PPVertex& last = seg.els.back().End;
            // The order of these four tests decides when a piece fits in more than one way. With a
            // chain from 0 to 10 on X, a piece from 20 to 10 meets the chain's end with its own
            // end, so it is appended turned round, as 10 to 20.
            if (Same(first, e)) return atBegin = true, reverse = false, true;
            if (Same(first, s)) return atBegin = true, reverse = true, true;
            if (Same(last, s)) return atBegin = false, reverse = false, true;
            if (Same(last, e)) return atBegin = false, reverse = true, true;
        }
        return false;
    }

    // Adds a single element, so a caller with several pieces for the front has to hand them over
    // last piece first.
    void Put(std::size_t index, const PPElement& e, bool atBegin)
    {
        if (atBegin)
            segs[index].els.push_front(e);
        else
            segs[index].els.push_back(e);
    }

    // Extends at most one segment. If the other end of the piece touches a second chain, the two
    // stay apart until Pass, and a chain whose own ends now meet is not marked closed.
    void Single(PPElement e) // a line or an arc
    {
        bool atBegin = false;
        bool reverse = false;
        std::size_t index = 0;
        if (!Find(e.Start, e.End, atBegin, reverse, index)) {
            segs.push_back({{e}, false, true});
            return;
        }
        if (reverse) {
            std::swap(e.Start, e.End);
            // Swapping the vertices has carried their bulges along; this puts each bulge back at
            // the end it came from, in line with Reverse, which moves only coordinates.
            std::swap(e.Start.Bulge, e.End.Bulge);
            if (e.Type == PPElementType::Arc) {
                // The same curve run backwards: an arc from 0 to 90 degrees becomes one from 90 to
                // 0 with the other direction flag. Changing only one of the two would describe
                // another arc.
                std::swap(e.StartAngle, e.EndAngle);
                e.Clockwise = !e.Clockwise;
            }
        }
        Put(index, e, atBegin);
    }

    // Turns one element round in place. Bulges stay where they are, and a PolyArc changes only its
    // direction flag while its angles stay. The order of elements in a chain is left to the
    // caller.
    static void Reverse(PPElement& e)
    {
        std::swap(e.Start.X, e.End.X);
        std::swap(e.Start.Y, e.End.Y);
        std::swap(e.Start.Z, e.End.Z);
        if (e.Type == PPElementType::Arc) std::swap(e.StartAngle, e.EndAngle);
        if (e.Type == PPElementType::Arc || e.Type == PPElementType::PolyArc) e.Clockwise = !e.Clockwise;
    }

    void Polyline(std::vector<PPVertex> v, bool closed)
    {
        // Fewer than two vertices give no piece, and an empty list must not reach front() below.
        if (v.size() < 2) return;
        const PPVertex first(v.front().X, v.front().Y, v.front().Z);
        const PPVertex last(v.back().X, v.back().Y, v.back().Z);
        // The closing piece starts at the last vertex and so uses that vertex's bulge. Three
        // separate corners become four vertices and three pieces; if the last vertex already lies
        // on the first, nothing is added.
        if (closed && !Same(first, last)) v.push_back(first);
        std::vector<PPElement> pieces;
        for (std::size_t j = 1; j < v.size(); ++j) {
            PPElement p;
            p.Type = PPElementType::PolyLine;
            p.Start = v[j - 1];
            p.End = v[j];
            // A vertex's bulge belongs to the piece that starts there. Straight pieces and pieces
            // without length stay PolyLine, since a bulge needs a chord to define an arc. The
            // conversion is the post-processor's own function, so this comparison tests the
            // joining and not the arc formula.
            if (std::fabs(p.Start.Bulge) > 2.220446049250313e-16 && !(p.Start == p.End)) PostProcessor::BulgeToArc(p);
            pieces.push_back(p);
        }
        bool atBegin = false;
        bool reverse = false;
        std::size_t index = 0;
        // A closed polyline skips the search and always becomes a segment of its own.
        if (closed || !Find(first, last, atBegin, reverse, index)) {
            segs.push_back({std::deque<PPElement>(pieces.begin(), pieces.end()), closed, true});
            return;
        }
        if (reverse) {
            // Turning a polyline round needs both each piece reversed and their order reversed.
            // Pieces 1, 2, 3 must end up as 3, 2, 1 in the chain: pushing them to the front in
            // drawing order does that, while appending has to start with the last.
            for (PPElement& p : pieces) Reverse(p);
            if (atBegin)
                for (const PPElement& p : pieces) Put(index, p, true);
            else
                for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) Put(index, *it, false);
        } else if (atBegin) {
            // Pushing to the front reverses the order, so starting with the last piece leaves 1,
            // 2, 3 ahead of the chain.
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) Put(index, *it, true);
        } else {
            for (const PPElement& p : pieces) Put(index, p, false);
        }
    }

    // Merges later segments into earlier ones and tells whether any merge happened. A candidate
    // passed over early may fit once the segment has grown, and it is not tried again in the same
    // pass, so the caller repeats until the result is false.
    bool Pass()
    {
        bool joined = false;
        // Written as i + 1 because size() - 1 would wrap round to a huge number for an empty list.
        for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
            if (!segs[i].valid || segs[i].closed) continue;
            for (std::size_t j = i + 1; j < segs.size(); ++j) {
                Segment& cand = segs[j];
                if (!cand.valid || cand.closed) continue;
                Segment& seg = segs[i];
                // The ends are read anew for each candidate because an earlier merge in this loop
                // may have moved them.
                const PPVertex a = seg.els.front().Start;
                const PPVertex b = seg.els.back().End;
                const PPVertex c = cand.els.front().Start;
                const PPVertex d = cand.els.back().End;
                // The first match in this order wins: 1 puts the candidate in front, 2 behind, 3
                // in front turned round, 4 behind turned round. A segment from 0 to 10 and a
                // candidate from 20 to 10 share their ends, which is case 4.
                int test = Same(a, d) ? 1 : Same(b, c) ? 2 : Same(a, c) ? 3 : Same(b, d) ? 4 : 0;
                if (test == 0) continue;
                if (test >= 3) {
                    // The order of the elements and each element's own direction must both change,
                    // or neighbours would no longer meet.
                    std::reverse(cand.els.begin(), cand.els.end());
                    for (PPElement& e : cand.els) Reverse(e);
                }
                if (test == 1 || test == 3)
                    seg.els.insert(seg.els.begin(), cand.els.begin(), cand.els.end());
                else
                    seg.els.insert(seg.els.end(), cand.els.begin(), cand.els.end());
                cand.els.clear();
                cand.valid = false;
                joined = true;
            }
        }
        return joined;
    }
};

struct LineEntity {
    PPLineData data;
};
struct ArcEntity {
    PPArcData data;
    bool clockwise;
};
struct CircleEntity {
    PPCircleData data;
};
struct PolylineEntity {
    std::vector<PPVertexData> vertices;
    bool closed;
};
using Entity = std::variant<LineEntity, ArcEntity, CircleEntity, PolylineEntity>;

// A random drawing: contours of lines, arcs and polylines whose pieces meet, miss by a hair
// or miss, shuffled, about half of the pieces drawn the other way.
// `contours` 0 draws one to twelve contours; `origin` moves the drawing along both axes.
std::vector<Entity> RandomDrawing(std::mt19937& rng, bool dense, int contourCount = 0, double origin = 0.0)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Dense drawings use only the six values 0 to 25 in steps of 5 per axis, so many ends fall on
    // the same point and the choice between several partners is tested. The others use thousandths
    // between 0 and 200, where chance meetings are rare.
    const auto coord = [&] {
        return origin + (dense ? 5.0 * std::floor(unit(rng) * 6.0) : std::round(unit(rng) * 200000.0) / 1000.0);
    };
    // Values on both sides of the 0.01 tolerance: 0.0099 must still join and 0.0101 must not. Zero
    // is listed twice, so exact meetings are more frequent.
    const double gaps[] = {0.0, 0.0, 0.0099, -0.0099, 0.0101, -0.0101, 0.005};
    const auto gap = [&] { return gaps[rng() % std::size(gaps)]; };

    std::vector<Entity> out;
    const int contours = contourCount > 0 ? contourCount : 1 + static_cast<int>(rng() % 12);
    for (int c = 0; c < contours; ++c) {
        double x = coord();
        double y = coord();
        const int pieces = 1 + static_cast<int>(rng() % 6);
        for (int p = 0; p < pieces; ++p) {
            // The next piece starts near where the last one ended.
            if (rng() % 2)
                x += gap();
            else
                y += gap();
            // Of ten values, five give a line, two an arc and two an open polyline; the last is
            // split between a circle and a closed polyline.
            const unsigned kind = rng() % 10;
            if (kind < 5) {
                const double ex = dense ? coord() : x + (unit(rng) - 0.5) * 40.0;
                const double ey = dense ? coord() : y + (unit(rng) - 0.5) * 40.0;
                out.push_back(LineEntity{PPLineData(x, y, 0, ex, ey, 0)});
                x = ex;
                y = ey;
            } else if (kind < 7) {
                // An arc that starts here: its centre lies a radius away at angle a1.
                const double r = 1.0 + unit(rng) * 10.0;
                // Both angles are whole degrees and may be equal, which ArcElement treats as a
                // full turn.
                const double a1 = std::floor(unit(rng) * 360.0);
                const double a2 = std::floor(unit(rng) * 360.0);
                double dx = 0.0;
                double dy = 0.0;
                PolarToXY(a1, r, dx, dy);
                // Subtracting the offset at a1 from the current point puts the start of the arc
                // there; the point then moves on to the arc's end at a2.
                const double cx = x - dx;
                const double cy = y - dy;
                out.push_back(ArcEntity{PPArcData(cx, cy, 0, r, a1, a2), false});
                PolarToXY(a2, r, dx, dy);
                x = cx + dx;
                y = cy + dy;
            } else if (kind < 9) {
                PolylineEntity poly{{}, false};
                const int n = 2 + static_cast<int>(rng() % 3);
                for (int k = 0; k < n; ++k) {
                    const double bulge = (rng() % 3 == 0) ? 0.0 : (unit(rng) - 0.5) * 3.0;
                    // The last vertex of an open polyline starts no piece, so its bulge is 0.
                    poly.vertices.push_back(PPVertexData{x, y, 0, k + 1 < n ? bulge : 0.0});
                    if (k + 1 < n) {
                        x = dense ? coord() : x + (unit(rng) - 0.5) * 30.0;
                        y = dense ? coord() : y + (unit(rng) - 0.5) * 30.0;
                    }
                }
                out.push_back(poly);
            } else if (rng() % 2) {
                out.push_back(CircleEntity{PPCircleData{x, y, 0, 1.0 + unit(rng)}});
            } else {
                out.push_back(PolylineEntity{{{x, y, 0, 0.4}, {x + 5, y, 0, 0}, {x + 5, y + 5, 0, 0}}, true});
            }
        }
    }
    // Without the shuffle nearly every piece would just extend the chain before it, and few
    // segments would be left for Pass.
    std::shuffle(out.begin(), out.end(), rng);
    for (Entity& e : out) {
        if (rng() % 2) continue;
        if (auto* line = std::get_if<LineEntity>(&e)) {
            PPLineData& d = line->data;
            d = PPLineData(d.X2, d.Y2, d.Z2, d.X1, d.Y1, d.Z1);
        } else if (auto* arc = std::get_if<ArcEntity>(&e)) {
            // Swapping the angles and setting the clockwise flag keeps the curve and exchanges its
            // ends.
            std::swap(arc->data.Angle1, arc->data.Angle2);
            arc->clockwise = true;
        } else if (auto* poly = std::get_if<PolylineEntity>(&e)) {
            std::vector<PPVertexData>& v = poly->vertices;
            std::vector<PPVertexData> r(v.rbegin(), v.rend());
            // A bulge belongs to the piece after its vertex, so reversing moves it by one vertex
            // as well as changing its sign: bulges b0, b1, 0 become -b1, -b0, 0.
            for (std::size_t k = 0; k < r.size(); ++k) r[k].Bulge = k + 1 < r.size() ? -v[v.size() - 2 - k].Bulge : 0.0;
            v = r;
        }
    }
    return out;
}

// The arc element as the post-processor builds it (no rounding).
PPElement ArcElement(const ArcEntity& a)
{
    PPElement e;
    e.Type = PPElementType::Arc;
    e.Center = PPVertex(a.data.CX, a.data.CY, 0);
    e.StartAngle = a.data.Angle1;
    e.EndAngle = a.data.Angle2;
    e.Radius = a.data.Radius;
    e.Clockwise = a.clockwise;
    double x = 0.0;
    double y = 0.0;
    PolarToXY(a.data.Angle1, a.data.Radius, x, y);
    e.Start = PPVertex(e.Center.X + x, e.Center.Y + y, 0);
    PolarToXY(a.data.Angle2, a.data.Radius, x, y);
    e.End = PPVertex(e.Center.X + x, e.Center.Y + y, 0);
    e.Sweep = a.data.Angle2 - a.data.Angle1;
    // Brings the sweep into the range above 0 up to 360: from 350 to 10 degrees the difference of
    // -340 becomes 20, and equal angles give 360.
    if (e.Sweep <= 0.0) e.Sweep += 360.0;
    return e;
}

// Gives each entity to the post-processor and to the model of the same layer, ref[0] for A and
// ref[1] for B. Both must see the same entities in the same order, since the joining depends on
// it.
void Feed(const std::vector<Entity>& drawing, PostProcessor& pp, LinearJoin* ref, std::mt19937& rng)
{
    for (const Entity& entity : drawing) {
        // Two layers, so that a layer's index never reaches into the other.
        const int layer = static_cast<int>(rng() % 2);
        const std::string name = layer ? "B" : "A";
        LinearJoin& r = ref[layer];
        if (const auto* line = std::get_if<LineEntity>(&entity)) {
            pp.AddLine(line->data, name);
            PPElement e;
            e.Type = PPElementType::Line;
            e.Start = PPVertex(line->data.X1, line->data.Y1, 0);
            e.End = PPVertex(line->data.X2, line->data.Y2, 0);
            r.Single(e);
        } else if (const auto* arc = std::get_if<ArcEntity>(&entity)) {
            pp.AddArc(arc->data, name, arc->clockwise);
            r.Single(ArcElement(*arc));
        } else if (const auto* circle = std::get_if<CircleEntity>(&entity)) {
            pp.AddCircle(circle->data, name);
            PPElement e;
            e.Type = PPElementType::Circle;
            e.Center = PPVertex(circle->data.CX, circle->data.CY, 0);
            e.Radius = circle->data.Radius;
            // Stored as closed, so neither Find nor Pass ever joins anything to a circle.
            r.segs.push_back({{e}, true, true});
        } else {
            const auto& poly = std::get<PolylineEntity>(entity);
            pp.GCaddPolyline(PPPolylineData{}, name, poly.closed, 0);
            std::vector<PPVertex> v;
            for (const PPVertexData& d : poly.vertices) {
                pp.AddVertex(d);
                v.emplace_back(d.X, d.Y, 0, d.Bulge);
            }
            // The model takes the polyline as a whole, while the post-processor receives it vertex
            // by vertex.
            r.Polyline(v, poly.closed);
        }
    }
    // A polyline at the end of the drawing has no entity after it, so it has to be finished here
    // before anything is compared.
    pp.ClosePolyline();
}

// Empty text when the layer equals the reference, else where they first differ.
std::string Compare(const PostProcessor& pp, const std::string& name, const LinearJoin& ref)
{
    // Stays -1 when there is no layer of that name, which then counts as a layer without segments.
    int layer = -1;
    for (std::size_t i = 0; i < pp.Layers.size(); ++i)
        if (pp.Layers[i].Name == name) layer = static_cast<int>(i);
    const std::vector<PPSegment> none;
    const std::vector<PPSegment>& segs = layer < 0 ? none : pp.Layers[static_cast<std::size_t>(layer)].Segments;
    // Segments emptied by a merge count too, so both sides must keep them in the same places.
    if (segs.size() != ref.segs.size())
        return name + ": " + std::to_string(segs.size()) + " segments, expected " + std::to_string(ref.segs.size());
    for (std::size_t s = 0; s < segs.size(); ++s) {
        const std::string where = name + " segment " + std::to_string(s);
        if (segs[s].Valid != ref.segs[s].valid || segs[s].Closed != ref.segs[s].closed) return where + ": flags";
        if (segs[s].Elements.size() != ref.segs[s].els.size()) return where + ": element count";
        auto it = segs[s].Elements.begin();
        for (std::size_t k = 0; k < ref.segs[s].els.size(); ++k, ++it) {
            const PPElement& a = *it;
            const PPElement& b = ref.segs[s].els[k];
            // The angles are compared without tolerance, so reversing must swap the stored values
            // and not work them out again. Radius and Sweep are not compared.
            if (a.Type != b.Type || !(a.Start == b.Start) || !(a.End == b.End) || a.Clockwise != b.Clockwise ||
                !(a.Center == b.Center) || a.StartAngle != b.StartAngle || a.EndAngle != b.EndAngle)
                return where + " element " + std::to_string(k) + " differs: type " + std::to_string(a.Type) + "/" +
                       std::to_string(b.Type) + " start " + std::to_string(a.Start.X) + "," + std::to_string(a.Start.Y) +
                       "/" + std::to_string(b.Start.X) + "," + std::to_string(b.Start.Y) + " end " +
                       std::to_string(a.End.X) + "," + std::to_string(a.End.Y) + "/" + std::to_string(b.End.X) + "," +
                       std::to_string(b.End.Y) + " cw " + std::to_string(a.Clockwise) + "/" +
                       std::to_string(b.Clockwise);
        }
    }
    return {};
}

// Feeds the drawing to a post-processor and to the plain model (the entities spread over two
// layers as the seed says) and compares them after the entity calls and after CloseAndJoin;
// counts the joins of the model's passes. False, with the failure reported, at a difference.
bool JoinsAsTheLinearSearch(const std::vector<Entity>& entities, unsigned layerSeed, const std::string& what,
                            int& joinedSomewhere)
{
    PostProcessor pp;
    pp.GetLayer("A");
    pp.GetLayer("B");
    LinearJoin ref[2];
    // A generator of its own makes the layer choice depend on layerSeed alone.
    std::mt19937 layers(layerSeed);
    Feed(entities, pp, ref, layers);
    // Comparing before the optimisation shows whether a difference comes from adding the entities
    // or from CloseAndJoin.
    for (int l = 0; l < 2; ++l) {
        const std::string diff = Compare(pp, l ? "B" : "A", ref[l]);
        if (!diff.empty()) {
            ADD_FAILURE() << what << " after the entity calls: " << diff;
            return false;
        }
    }

    pp.CloseAndJoin();
    // The model repeats its pass until nothing joins. The counter goes up once for each pass that
    // joined something, however many segments it merged.
    for (int l = 0; l < 2; ++l) {
        while (ref[l].Pass()) ++joinedSomewhere;
        const std::string diff = Compare(pp, l ? "B" : "A", ref[l]);
        if (!diff.empty()) {
            ADD_FAILURE() << what << " after CloseAndJoin: " << diff;
            return false;
        }
    }
    return true;
}

TEST(JoinEquivalenceTest, IndexedJoiningGivesTheLinearSearchesContours)
{
    // The fixed seed gives the same drawings in each run with the same standard library, so a
    // drawing number in a failure can be found again.
    std::mt19937 rng(20261215);
    int joinedSomewhere = 0;
    for (int drawing = 0; drawing < 3000; ++drawing) {
        const bool dense = drawing % 2 == 0;
        const std::vector<Entity> entities = RandomDrawing(rng, dense);
        const unsigned layerSeed = static_cast<unsigned>(rng());
        // Stops at the first difference, as one faulty rule could otherwise report thousands of
        // drawings.
        if (!JoinsAsTheLinearSearch(entities, layerSeed, "drawing " + std::to_string(drawing), joinedSomewhere)) return;
    }
    // If the entity calls had joined everything already, the comparison after CloseAndJoin would
    // prove nothing.
    EXPECT_GT(joinedSomewhere, 100) << "the drawings leave segments for the optimisation to join";
}

// Drawings with thousands of ends, so that the index grows several times and closes many
// gaps as ends leave it, and one so far out that its ends lie beyond the index's grid.
TEST(JoinEquivalenceTest, LargeAndFarDrawingsGiveTheLinearSearchesContours)
{
    struct Case {
        const char* name;
        bool dense;
        int contours;
        double origin;
    };
    // With one to six pieces per contour, 800 contours give about 2800 entities. At 1.0e11
    // neighbouring doubles lie about 0.000015 apart, so the 0.01 tolerance still separates ends
    // that meet from ends that miss.
    const Case cases[] = {
        {"large", false, 800, 0.0},
        {"large and dense", true, 300, 0.0},
        {"far out", false, 30, 1.0e11},
    };
    std::mt19937 rng(4711);
    for (const Case& c : cases) {
        const std::vector<Entity> entities = RandomDrawing(rng, c.dense, c.contours, c.origin);
        // Counted afresh for each case, so one case cannot hide that another left nothing to join.
        int joined = 0;
        EXPECT_TRUE(JoinsAsTheLinearSearch(entities, static_cast<unsigned>(rng()), c.name, joined));
        EXPECT_GT(joined, 0) << c.name << ": segments are left for the optimisation to join";
    }
}

} // namespace
