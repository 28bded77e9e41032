#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

// A page of the index: a leaf (level 0) holds the entries of a hundred keys, a page
// above it the hundred child pages of the level below.
struct IndexPage {
    static constexpr int kEntries = 100;

    int level = 0;
    int keyDist = 1;  // keys covered by one entry: 100 to the power of the level
    int firstKey = 0; // key of entry 0
};

struct IndexInner : IndexPage {
    int childCount = 0;
    IndexPage* children[kEntries] = {};
};

// A leaf keeps each entry as two bytes: its distance from the leaf's first entry (the
// hundred lines of a leaf in one file's buffer are rarely farther apart), plus one, 0 for
// a null entry. An entry that does not fit (after long lines, or in a file's buffer
// elsewhere in memory) is kept whole in a side table made for it. A quarter of the size
// of a leaf of pointers.
struct IndexLeaf : IndexPage {
    static constexpr std::uint16_t kWide = UINT16_MAX;

    char* base = nullptr;   // the first entry stored, set once
    char** wide = nullptr;  // the entries marked kWide, made for the first of them
    std::uint16_t offsets[kEntries] = {};

    char* Entry(int i) const
    {
        const std::uint16_t offset = offsets[i];
        if (offset == 0) return nullptr;
        return offset != kWide ? base + (offset - 1) : wide[i];
    }
    void Store(int i, char* entry)
    {
        if (entry == nullptr) {
            offsets[i] = 0;
            return;
        }
        if (base == nullptr) base = entry;
        // Below the base the difference wraps around to a large value: kept whole.
        const auto distance = std::uintptr_t(entry) - std::uintptr_t(base);
        if (distance < kWide - 1)
            offsets[i] = std::uint16_t(distance + 1);
        else
            StoreWide(i, entry);
    }
    void StoreWide(int i, char* entry);
};

// Destroys a page and the pages below it.
void DestroyIndexPage(IndexPage* page);

// Maps the keys 0..count-1, given out in the order entries are added, to pointers (null
// is a valid entry). A tree of pages of a hundred entries: a lookup takes level + 1 page
// steps, adding never moves or rebalances anything, and memory grows by one page per
// hundred entries, so millions of entries cost no allocation per entry.
//
// Threads: one thread adds (and alone may clear or destroy); any number of other threads
// may call Find and GetCount at the same time. Entries become visible to them when they
// are published: AddEntry publishes at once, Append leaves the entry hidden until the
// next Publish, so a writer can make a whole batch appear in one step. A page, once
// linked into the tree, is never changed at a place a reader can reach, and everything a
// reader can reach was written before the count that lets it there was published.
class TextIndex {
public:
    TextIndex();
    virtual ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    // Appends under the next key and publishes it.
    void AddEntry(char* entry);
    // Appends under the next key without publishing it yet.
    void Append(char* entry)
    {
        const int key = appended_;
        if (tail_ && key - tail_->firstKey < IndexPage::kEntries)
            tail_->Store(key - tail_->firstKey, entry);
        else
            StoreSlow(key, entry);
        appended_ = key + 1;
    }
    // Makes every appended entry visible to other threads.
    void Publish();
    // Forgets the entries appended since the last Publish (a batch that failed halfway).
    void DropUnpublished();

    // The entry under a key; null for a key outside 0..count-1 (the published count).
    char* Find(int key) const;
    // The same, for a reader stepping through neighbouring keys: `leaf` remembers the
    // leaf of the last lookup (null at first) and a key in it skips the descent. The
    // caller drops its leaf when the index is cleared.
    char* Find(int key, const IndexLeaf*& leaf) const
    {
        // The count first: the root and pages it leads to were published before it.
        if (key < 0 || key >= count_.load(std::memory_order_acquire)) return nullptr;
        if (leaf && key >= leaf->firstKey && key - leaf->firstKey < IndexPage::kEntries)
            return leaf->Entry(key - leaf->firstKey);
        return Descend(key, leaf);
    }
    // Published entries.
    int GetCount() const { return count_.load(std::memory_order_acquire); }
    // Appended entries, published or not (the adding thread only).
    int GetAppendedCount() const { return appended_; }
    // Level of the root page: 0 while all keys fit in one leaf.
    int GetLevel() const { return root.load(std::memory_order_acquire)->level; }

    // Destroys every page, sets the count to 0 and starts a new empty root.
    void Clear();

private:
    void StoreSlow(int key, char* entry);
    // Find's way from the root for a published key; the leaf reached goes to `leaf`.
    char* Descend(int key, const IndexLeaf*& leaf) const;
    void DestroyTree();

    std::atomic<IndexPage*> root{nullptr};
    std::atomic<int> count_{0};
    int appended_ = 0;
    // The leaf that takes the next keys, so adding a run of entries skips the descent.
    IndexLeaf* tail_ = nullptr;
};
