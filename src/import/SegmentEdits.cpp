/*
 * Changes the contours held by a PostProcessor, addressed by layer and segment index, and keeps no
 * state of its own. Rows gives a snapshot with those indices; the setters look a contour up
 * through Find and write into it, and the program writer later reads Valid, HasOwnTool and
 * StartPoint from there. Moving a contour to the front shifts the indices in its layer, so rows
 * fetched earlier no longer fit.
 */
#include "import/SegmentEdits.h"

#include "core/NumberFormat.h"

#include <cmath>
#include <limits>

namespace SegmentEdits {

namespace {

std::string Number(double value) { return DoubleToString(value, 9, true); }

// NaN, which is not equal to itself, gives 0. Both ends are capped because casting a double
// outside int's range is undefined. 12.9 becomes 12, -0.5 becomes 0.
int ToolNumber(double value)
{
    const double t = std::trunc(value);
    if (!(t == t)) return 0;
    if (t >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (t <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

} // namespace

const char* ValueHeading(const PostProcessor& pp) { return pp.LaserMode ? "Power %" : "Z-depth"; }

std::vector<Row> Rows(const PostProcessor& pp)
{
    std::vector<Row> rows;
    for (std::size_t li = 0; li < pp.Layers.size(); ++li) {
        const PPLayer& layer = pp.Layers[li];
        // Skipped layers leave gaps in the numbers: the indices stay those of pp.Layers, as Find
        // expects.
        if (!layer.Active || layer.Segments.empty()) continue;
        for (std::size_t si = 0; si < layer.Segments.size(); ++si) {
            Row row;
            row.layer = static_cast<int>(li);
            row.segment = static_cast<int>(si);
            row.cells[0] = std::to_string(layer.Segments[si].Valid ? 1 : 0);
            row.cells[1] = layer.Name;
            row.cells[2] = std::to_string(li);
            row.cells[3] = std::to_string(si);
            // These two cells show the common values even for a contour with its own; GetOwnValues
            // gives those.
            row.cells[4] = Number(pp.LaserMode ? pp.LaserPower : layer.ZDepth);
            row.cells[5] = Number(layer.FeedXY);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The pointer holds until the layer's Segments are inserted into or resized.
PPSegment* Find(PostProcessor& pp, int layer, int segment)
{
    if (layer < 0 || layer >= static_cast<int>(pp.Layers.size())) return nullptr;
    std::vector<PPSegment>& segments = pp.Layers[static_cast<std::size_t>(layer)].Segments;
    if (segment < 0 || segment >= static_cast<int>(segments.size())) return nullptr;
    return &segments[static_cast<std::size_t>(segment)];
}

bool SetEnabled(PostProcessor& pp, int layer, int segment, bool on)
{
    PPSegment* seg = Find(pp, layer, segment);
    if (!seg) return false;
    seg->Valid = on;
    return true;
}

OwnValues GetOwnValues(PostProcessor& pp, int layer, int segment)
{
    OwnValues v;
    if (const PPSegment* seg = Find(pp, layer, segment)) {
        v.power = pp.LaserMode ? seg->StartPoint.x : seg->StartPoint.y;
        v.feed = seg->StartPoint.z;
        v.tool = seg->Tool;
    }
    return v;
}

OwnValues SetOwnValues(PostProcessor& pp, int layer, int segment, bool on)
{
    // Switching off keeps the stored values, so switching on again brings them back.
    if (PPSegment* seg = Find(pp, layer, segment)) seg->HasOwnTool = on;
    return GetOwnValues(pp, layer, segment);
}

void StorePower(PostProcessor& pp, int layer, int segment, std::string_view text)
{
    PPSegment* seg = Find(pp, layer, segment);
    if (!seg) return;
    (pp.LaserMode ? seg->StartPoint.x : seg->StartPoint.y) = StringToDouble(text);
}

void StoreFeed(PostProcessor& pp, int layer, int segment, std::string_view text)
{
    if (PPSegment* seg = Find(pp, layer, segment)) seg->StartPoint.z = StringToDouble(text);
}

void StoreTool(PostProcessor& pp, int layer, int segment, std::string_view text)
{
    if (PPSegment* seg = Find(pp, layer, segment)) seg->Tool = ToolNumber(StringToDouble(text));
}

namespace {

bool MoveTo(PostProcessor& pp, int layer, int segment, bool toEnd)
{
    PPSegment* seg = Find(pp, layer, segment);
    if (!seg) return false;
    // The copy is taken before the source changes; the insertion may move the segments.
    const PPSegment copy = *seg;
    // Last use of seg, which the insertion can leave dangling. Moving contour 2 to the front puts
    // the copy at 0 and the disabled original at 3.
    seg->Valid = false;
    std::vector<PPSegment>& segments = pp.Layers[static_cast<std::size_t>(layer)].Segments;
    segments.insert(toEnd ? segments.end() : segments.begin(), copy);
    // Join entries are filed by segment number, and an insertion at the front raises every number
    // in the layer by one.
    pp.ForgetJoinIndex();
    return true;
}

} // namespace

bool MoveToEnd(PostProcessor& pp, int layer, int segment) { return MoveTo(pp, layer, segment, true); }

bool MoveToFirst(PostProcessor& pp, int layer, int segment) { return MoveTo(pp, layer, segment, false); }

void Optimize(PostProcessor& pp) { pp.CloseAndJoin(); }

} // namespace SegmentEdits
