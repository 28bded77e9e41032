#include "runctl/TextIndex.h"

#include "core/Assert.h"

#include <cstdint>

void IndexPage::DestroyChildren()
{
    CORVA_ASSERT_MSG(level>=0 && level<= 100 && keyDist>0, "corrupt index page");
    if (level > 0) {
        for (int i = 0; i < childCount && i < kEntries; ++i) {
            auto* child = static_cast<IndexPage*>(entries[i]);
            if (child) child->DestroyChildren();
            delete child;
            entries[i] = nullptr;
        }
    }
    childCount = 0;
    keyDist = 0;
}

TextIndex::TextIndex()
{
    root.store(new IndexPage, std::memory_order_release);
}

TextIndex::~TextIndex()
{
    DestroyTree();
}

void TextIndex::DestroyTree()
{
    IndexPage* page = root.exchange(nullptr, std::memory_order_acq_rel);
    if (page) page->DestroyChildren();
    delete page;
    tail_ = nullptr;
}

void TextIndex::Clear()
{
    DestroyTree();
    appended_ = 0;
    count_.store(0, std::memory_order_release);
    root.store(new IndexPage, std::memory_order_release);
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

void TextIndex::StoreSlow(int key, void* entry)
{
    IndexPage* top = root.load(std::memory_order_relaxed);
    // Grow by one level when the root is full. 64-bit so that the level-4 root, whose
    // reach is beyond every int key, cannot overflow the test.
    if (int64_t(key) >= int64_t(top->keyDist) * IndexPage::kEntries) {
        auto* grown = new IndexPage;
        grown->level = top->level + 1;
        grown->keyDist = top->keyDist * IndexPage::kEntries;
        grown->firstKey = 0;
        grown->entries[0] = top;
        grown->childCount = 1;
        // Published before the count that first needs it: a reader that sees a key in
        // the new reach also sees this root.
        root.store(grown, std::memory_order_release);
        top = grown;
    }
    IndexPage* page = top;
    while (page->level > 0) {
        const int slot = (key - page->firstKey) / page->keyDist;
        auto* child = static_cast<IndexPage*>(page->entries[slot]);
        if (!child) {
            child = new IndexPage;
            child->level = page->level - 1;
            child->keyDist = page->keyDist / IndexPage::kEntries;
            child->firstKey = key;
            page->entries[slot] = child;
            ++page->childCount;
        }
        page = child;
    }
    page->entries[key - page->firstKey] = entry;
    tail_ = page;
    CORVA_ASSERT_MSG(root!=0, "index without root");
}

char* TextIndex::Find(int key) const
{
    const IndexPage* leaf = nullptr;
    return Find(key, leaf);
}

char* TextIndex::Descend(int key, const IndexPage*& leaf) const
{
    const IndexPage* page = root.load(std::memory_order_acquire);
    while (page->level > 0)
        page = static_cast<const IndexPage*>(page->entries[(key - page->firstKey) / page->keyDist]);
    leaf = page;
    return static_cast<char*>(page->entries[key - page->firstKey]);
}
