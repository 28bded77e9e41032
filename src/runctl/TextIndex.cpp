#include "runctl/TextIndex.h"

#include "core/Assert.h"

#include <cstdint>

void IndexLeaf::StoreWide(int i, char* entry)
{
    // Made before the count that publishes the entry, and never changed after: a reader
    // that finds an entry marked kWide finds the table.
    if (wide == nullptr) wide = new char*[kEntries]();
    wide[i] = entry;
    offsets[i] = kWide;
}

void DestroyIndexPage(IndexPage* page)
{
    if (page == nullptr) return;
    CORVA_ASSERT_MSG(page->level >= 0 && page->level <= 100 && page->keyDist > 0, "corrupt index page");
    if (page->level == 0) {
        auto* leaf = static_cast<IndexLeaf*>(page);
        delete[] leaf->wide;
        delete leaf;
        return;
    }
    auto* inner = static_cast<IndexInner*>(page);
    for (int i = 0; i < inner->childCount && i < IndexPage::kEntries; ++i) DestroyIndexPage(inner->children[i]);
    delete inner;
}

TextIndex::TextIndex()
{
    root.store(new IndexLeaf, std::memory_order_release);
}

TextIndex::~TextIndex()
{
    DestroyTree();
}

void TextIndex::DestroyTree()
{
    DestroyIndexPage(root.exchange(nullptr, std::memory_order_acq_rel));
    tail_ = nullptr;
}

void TextIndex::Clear()
{
    DestroyTree();
    appended_ = 0;
    count_.store(0, std::memory_order_release);
    root.store(new IndexLeaf, std::memory_order_release);
}

void TextIndex::AddEntry(char* entry)
{
    Append(entry);
    Publish();
}

void TextIndex::Publish()
{
    count_.store(appended_, std::memory_order_release);
}

void TextIndex::DropUnpublished()
{
    // Pages made for the dropped keys stay linked; the same keys find them again when
    // they are appended anew. Only the shortcut to the last leaf must go.
    appended_ = count_.load(std::memory_order_relaxed);
    tail_ = nullptr;
}

void TextIndex::StoreSlow(int key, char* entry)
{
    IndexPage* top = root.load(std::memory_order_relaxed);
    // Grow by one level when the root is full. 64-bit so that the level-4 root, whose
    // reach is beyond every int key, cannot overflow the test.
    if (int64_t(key) >= int64_t(top->keyDist) * IndexPage::kEntries) {
        auto* grown = new IndexInner;
        grown->level = top->level + 1;
        grown->keyDist = top->keyDist * IndexPage::kEntries;
        grown->firstKey = 0;
        grown->children[0] = top;
        grown->childCount = 1;
        // Published before the count that first needs it: a reader that sees a key in
        // the new reach also sees this root.
        root.store(grown, std::memory_order_release);
        top = grown;
    }
    IndexPage* page = top;
    while (page->level > 0) {
        auto* inner = static_cast<IndexInner*>(page);
        const int slot = (key - inner->firstKey) / inner->keyDist;
        IndexPage* child = inner->children[slot];
        if (!child) {
            child = inner->level == 1 ? static_cast<IndexPage*>(new IndexLeaf) : new IndexInner;
            child->level = inner->level - 1;
            child->keyDist = inner->keyDist / IndexPage::kEntries;
            child->firstKey = key;
            inner->children[slot] = child;
            ++inner->childCount;
        }
        page = child;
    }
    auto* leaf = static_cast<IndexLeaf*>(page);
    leaf->Store(key - leaf->firstKey, entry);
    tail_ = leaf;
    CORVA_ASSERT_MSG(root!=0, "index without root");
}

char* TextIndex::Find(int key) const
{
    const IndexLeaf* leaf = nullptr;
    return Find(key, leaf);
}

char* TextIndex::Descend(int key, const IndexLeaf*& leaf) const
{
    const IndexPage* page = root.load(std::memory_order_acquire);
    while (page->level > 0) {
        const auto* inner = static_cast<const IndexInner*>(page);
        page = inner->children[(key - inner->firstKey) / inner->keyDist];
    }
    leaf = static_cast<const IndexLeaf*>(page);
    return leaf->Entry(key - leaf->firstKey);
}
