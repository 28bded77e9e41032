#pragma once

// The segment editor's changes to a post-processor's contours before the program is
// written: switching a contour off, giving it its own depth or power, feed and tool,
// moving it to the end or the front of its layer's cutting order, joining touching
// contours, and the rows of its list. The editor dialog calls these on the GUI thread;
// a layer or segment index outside the set changes nothing.

#include "import/PostProcessor.h"

#include <string>
#include <string_view>
#include <vector>

namespace SegmentEdits {

// One row of the editor's list: a contour of an active layer with its six cell texts.
struct Row {
    int layer = 0;
    int segment = 0;
    std::string cells[6]; // "On", layer name, layer index, segment index, depth or power, feed
};

// The heading of the fifth column: "Power %" in laser mode, else "Z-depth" (untranslated).
const char* ValueHeading(const PostProcessor& pp);
// Every contour of the active layers that have contours, enabled or not, in index order.
std::vector<Row> Rows(const PostProcessor& pp);

// The contour, or nullptr when the indices name none.
PPSegment* Find(PostProcessor& pp, int layer, int segment);

bool SetEnabled(PostProcessor& pp, int layer, int segment, bool on);

// The values shown for a contour's own values: its depth (or power in laser mode), feed
// and tool.
struct OwnValues {
    double power = 0.0;
    double feed = 0.0;
    double tool = 0.0;
};
// Switches the contour's own values on or off; the values it holds.
OwnValues SetOwnValues(PostProcessor& pp, int layer, int segment, bool on);
OwnValues GetOwnValues(PostProcessor& pp, int layer, int segment);
// Store a field's text (a text that is no number stores 0): the depth, or the power in
// laser mode; the feed; the tool, truncated toward zero.
void StorePower(PostProcessor& pp, int layer, int segment, std::string_view text);
void StoreFeed(PostProcessor& pp, int layer, int segment, std::string_view text);
void StoreTool(PostProcessor& pp, int layer, int segment, std::string_view text);

// A copy of the contour goes to the end (or the front) of its layer, and the contour
// itself is switched off: the layer cuts it last (or first). A disabled contour gives a
// disabled copy.
bool MoveToEnd(PostProcessor& pp, int layer, int segment);
bool MoveToFirst(PostProcessor& pp, int layer, int segment);

// Joins the contours whose ends touch (CloseAndJoin): the absorbed ones are switched off.
void Optimize(PostProcessor& pp);

} // namespace SegmentEdits
