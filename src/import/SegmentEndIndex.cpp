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

bool SameCoordinate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

void SegmentEndIndex::Reset(double tolerance)
{
    tolerance_ = tolerance;
    // A tolerance of 0 (exact ends) or one that is no number keeps cells of 1; a negative
    // one matches nothing. One too large for cells (infinite at the most) puts every end
    // into the wide list.
    allWide_ = tolerance > 0.0 && !std::isfinite(CellTolerances * tolerance);
    cellSize_ = (tolerance > 0.0 && !allWide_) ? CellTolerances * tolerance : 1.0;
    slots_.clear();
    usedSlots_ = 0;
    entries_.clear();
    freeHead_ = -1;
    wideHead_ = -1;
    occupied_.clear();
}

bool SegmentEndIndex::Cell(const PPVertex& p, std::int32_t& cx, std::int32_t& cy) const
{
    if (allWide_) return false;
    const double x = std::floor(p.X / cellSize_);
    const double y = std::floor(p.Y / cellSize_);
    if (!(std::fabs(x) < GridReach && std::fabs(y) < GridReach)) return false;
    cx = static_cast<std::int32_t>(x);
    cy = static_cast<std::int32_t>(y);
    return true;
}

int SegmentEndIndex::NearCells(double v, std::int32_t* cells) const
{
    const double scaled = v / cellSize_;
    const double c = std::floor(scaled);
    if (allWide_ || !(std::fabs(c) < GridReach)) return 0;
    const auto cell = static_cast<std::int32_t>(c);
    const double frac = scaled - c;
    // The reach of the tolerance in cells, with the margin.
    const double reach = (tolerance_ > 0.0 ? tolerance_ / cellSize_ : 0.0) + BorderMargin;
    int n = 0;
    if (frac < reach) cells[n++] = cell - 1;
    cells[n++] = cell;
    if (frac > 1.0 - reach) cells[n++] = cell + 1;
    return n;
}

std::size_t SegmentEndIndex::Hash(std::uint64_t key)
{
    // A 64-bit finaliser: neighbouring cells land far apart.
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(key ^ (key >> 33));
}

int SegmentEndIndex::FindSlot(std::int32_t cx, std::int32_t cy) const
{
    const std::uint64_t key = Key(cx, cy);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.used) return -1;
        if (s.key == key) return static_cast<int>(i);
    }
}

int SegmentEndIndex::MakeSlot(std::int32_t cx, std::int32_t cy)
{
    if (slots_.empty() || 2 * (usedSlots_ + 1) > slots_.size()) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? FirstSlots : 2 * old.size(), Slot{0, -1, false});
        occupied_.assign(slots_.size() / 8, 0);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (!s.used) continue;
            std::size_t i = Hash(s.key) & mask;
            while (slots_[i].used) i = (i + 1) & mask;
            slots_[i] = s;
            MarkOccupied(s.key);
        }
    }
    const std::uint64_t key = Key(cx, cy);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(key) & mask;
    for (; slots_[i].used; i = (i + 1) & mask)
        if (slots_[i].key == key) return static_cast<int>(i);
    slots_[i] = Slot{key, -1, true};
    MarkOccupied(key);
    ++usedSlots_;
    return static_cast<int>(i);
}

int SegmentEndIndex::NewEntry(int segment, const PPVertex& end, int next)
{
    const Entry entry{end.X, end.Y, segment, next};
    if (freeHead_ >= 0) {
        const int e = freeHead_;
        freeHead_ = entries_[static_cast<std::size_t>(e)].next;
        entries_[static_cast<std::size_t>(e)] = entry;
        return e;
    }
    entries_.push_back(entry);
    return static_cast<int>(entries_.size()) - 1;
}

void SegmentEndIndex::Insert(int segment, const PPVertex& end)
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    if (!Cell(end, cx, cy)) {
        wideHead_ = NewEntry(segment, end, wideHead_);
        return;
    }
    const auto slot = static_cast<std::size_t>(MakeSlot(cx, cy));
    slots_[slot].head = NewEntry(segment, end, slots_[slot].head);
}

bool SegmentEndIndex::Unlink(int& head, int segment, const PPVertex& end)
{
    for (int* link = &head; *link >= 0; link = &entries_[static_cast<std::size_t>(*link)].next) {
        Entry& entry = entries_[static_cast<std::size_t>(*link)];
        if (entry.segment != segment || !SameCoordinate(entry.x, end.X) || !SameCoordinate(entry.y, end.Y))
            continue;
        const int e = *link;
        *link = entry.next;
        entry.next = freeHead_;
        freeHead_ = e;
        return true;
    }
    return false;
}

void SegmentEndIndex::Remove(int segment, const PPVertex& end)
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    if (!Cell(end, cx, cy)) {
        Unlink(wideHead_, segment, end);
        return;
    }
    if (slots_.empty()) return;
    const int slot = FindSlot(cx, cy);
    if (slot < 0) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    if (Unlink(s.head, segment, end) && s.head < 0) EraseSlot(static_cast<std::size_t>(slot));
}

void SegmentEndIndex::EraseSlot(std::size_t i)
{
    // Backward shift: every later slot of the run that may sit at i moves up, so the table
    // holds only cells with ends and no search runs past a hole.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
        const std::size_t home = Hash(slots_[j].key) & mask;
        const bool staysPut = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (staysPut) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i].used = false;
    slots_[i].head = -1;
    --usedSlots_;
}
