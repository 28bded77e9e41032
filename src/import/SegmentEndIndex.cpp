#include "import/SegmentEndIndex.h"

namespace {

// Coordinates over this many cells from the origin stay out of the grid (a cell and its
// neighbours are 32-bit numbers).
constexpr double GridReach = 2.0e9;
// Cells are this many tolerances wide: a point within the tolerance of a coordinate lies in
// its cell or, near a border, in the neighbour there.
constexpr double CellTolerances = 32.0;
// A coordinate within this fraction of a cell (beyond the tolerance) of a border also takes
// the neighbour there, so that rounding at the borders can never lose an end.
constexpr double BorderMargin = 0.01;
constexpr std::size_t FirstSlots = 1024;

} // namespace

void SegmentEndIndex::Reset(double tolerance)
{
    tolerance_ = tolerance;
    // A tolerance of 0 (exact ends) or one that is no number keeps cells of 1; a negative
    // one matches nothing. One too large for cells (infinite at the most) puts every end
    // into the wide list.
    allWide_ = tolerance > 0.0 && !std::isfinite(CellTolerances * tolerance);
    perCell_ = 1.0 / ((tolerance > 0.0 && !allWide_) ? CellTolerances * tolerance : 1.0);
    slots_.clear();
    usedSlots_ = 0;
    wide_.clear();
}

bool SegmentEndIndex::Cell(const PPVertex& p, std::int32_t& cx, std::int32_t& cy) const
{
    if (allWide_) return false;
    const double x = std::floor(p.X * perCell_);
    const double y = std::floor(p.Y * perCell_);
    if (!(std::fabs(x) < GridReach && std::fabs(y) < GridReach)) return false;
    cx = static_cast<std::int32_t>(x);
    cy = static_cast<std::int32_t>(y);
    return true;
}

int SegmentEndIndex::NearCells(double v, std::int32_t* cells) const
{
    const double scaled = v * perCell_;
    const double c = std::floor(scaled);
    if (allWide_ || !(std::fabs(c) < GridReach)) return 0;
    const auto cell = static_cast<std::int32_t>(c);
    const double frac = scaled - c;
    // The reach of the tolerance in cells, with the margin.
    const double reach = (tolerance_ > 0.0 ? tolerance_ * perCell_ : 0.0) + BorderMargin;
    int n = 0;
    if (frac < reach) cells[n++] = cell - 1;
    cells[n++] = cell;
    if (frac > 1.0 - reach) cells[n++] = cell + 1;
    return n;
}

std::uint32_t SegmentEndIndex::Hash(std::int32_t cx, std::int32_t cy)
{
    // A 64-bit finaliser over the cell's two numbers: neighbouring cells land far apart.
    std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy);
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(key ^ (key >> 33));
}

void SegmentEndIndex::Grow(std::size_t slots)
{
    std::size_t size = slots_.empty() ? FirstSlots : slots_.size();
    while (size < slots) size *= 2;
    if (size == slots_.size()) return;
    const Entry free{-1, 0};
    if (usedSlots_ == 0) {
        // Nothing to file again: the memory the table has is used as it is.
        slots_.assign(size, free);
        return;
    }
    std::vector<Entry> old;
    old.swap(slots_);
    slots_.assign(size, free);
    const std::size_t mask = size - 1;
    for (const Entry& e : old) {
        if (e.tag < 0) continue;
        std::size_t i = HomeOf(e);
        while (slots_[i].tag >= 0) i = (i + 1) & mask;
        slots_[i] = e;
    }
}

void SegmentEndIndex::Reserve(std::size_t ends) { Grow((usedSlots_ + ends) * 4 / 3 + 1); }

void SegmentEndIndex::Insert(int segment, bool last, const PPVertex& end)
{
    Entry entry{static_cast<std::int32_t>(2 * segment + (last ? 1 : 0)), 0};
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    if (!Cell(end, cx, cy)) {
        wide_.push_back(entry);
        return;
    }
    if (4 * (usedSlots_ + 1) > 3 * slots_.size()) Grow(2 * slots_.size());
    entry.hash = Hash(cx, cy);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = HomeOf(entry);
    while (slots_[i].tag >= 0) i = (i + 1) & mask;
    slots_[i] = entry;
    ++usedSlots_;
}

void SegmentEndIndex::Remove(int segment, bool last, const PPVertex& end)
{
    const auto tag = static_cast<std::int32_t>(2 * segment + (last ? 1 : 0));
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    if (!Cell(end, cx, cy)) {
        for (std::size_t i = 0; i < wide_.size(); ++i)
            if (wide_[i].tag == tag) {
                wide_[i] = wide_.back();
                wide_.pop_back();
                return;
            }
        return;
    }
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(cx, cy) & mask; slots_[i].tag >= 0; i = (i + 1) & mask)
        if (slots_[i].tag == tag) {
            EraseSlot(i);
            return;
        }
}

void SegmentEndIndex::EraseSlot(std::size_t i)
{
    // Backward shift: every later entry of the run that may sit at i moves up, so no
    // search runs past a hole.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j].tag >= 0; j = (j + 1) & mask) {
        const std::size_t home = HomeOf(slots_[j]);
        const bool staysPut = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (staysPut) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i].tag = -1;
    --usedSlots_;
}
