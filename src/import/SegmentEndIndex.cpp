#include "import/SegmentEndIndex.h"

#include <algorithm>
#include <cmath>

namespace {

// Coordinates over this many cells from the origin stay out of the grid.
constexpr double GridReach = 4.0e15;
// Within this fraction of a cell's middle a coordinate also takes the neighbour on the
// other side, so that rounding at the cell borders can never lose an end.
constexpr double BorderMargin = 0.01;

} // namespace

void SegmentEndIndex::Reset(double tolerance)
{
    tolerance_ = tolerance;
    // Ends within the tolerance are at most half a cell apart. A tolerance of 0 (exact
    // ends) or one that is no number keeps cells of 1; a negative one matches nothing. An
    // infinite one matches every finite end: all go into the wide list.
    cellSize_ = (tolerance > 0.0 && std::isfinite(tolerance)) ? 2.0 * tolerance : 1.0;
    allWide_ = std::isinf(tolerance) && tolerance > 0.0;
    count_ = 0;
    cells_.clear();
    wide_.clear();
    filedSegments = 0;
}

bool SegmentEndIndex::Cell(double v, std::int64_t& cell) const
{
    const double c = std::floor(v / cellSize_);
    if (allWide_ || !(std::fabs(c) < GridReach)) return false;
    cell = static_cast<std::int64_t>(c);
    return true;
}

int SegmentEndIndex::NearCells(double v, std::int64_t* cells) const
{
    const double scaled = v / cellSize_;
    const double c = std::floor(scaled);
    if (allWide_ || !(std::fabs(c) < GridReach)) return 0;
    const auto cell = static_cast<std::int64_t>(c);
    const double frac = scaled - c;
    int n = 0;
    if (frac < 0.5 + BorderMargin) cells[n++] = cell - 1;
    cells[n++] = cell;
    if (frac > 0.5 - BorderMargin) cells[n++] = cell + 1;
    return n;
}

void SegmentEndIndex::Insert(int segment, const PPVertex& end)
{
    ++count_;
    std::int64_t cx = 0;
    std::int64_t cy = 0;
    if (Cell(end.X, cx) && Cell(end.Y, cy))
        cells_[Key(cx, cy)].push_back(segment);
    else
        wide_.push_back(segment);
}

void SegmentEndIndex::Remove(int segment, const PPVertex& end)
{
    std::int64_t cx = 0;
    std::int64_t cy = 0;
    std::vector<int>* list = &wide_;
    if (Cell(end.X, cx) && Cell(end.Y, cy)) {
        const auto it = cells_.find(Key(cx, cy));
        if (it == cells_.end()) return;
        list = &it->second;
    }
    const auto at = std::find(list->begin(), list->end(), segment);
    if (at == list->end()) return;
    *at = list->back();
    list->pop_back();
    --count_;
}
