#include "runctl/TextIndex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Distinct addresses to store, with a null entry every seventh key (empty entries are
// part of what the index holds).
struct Entries {
    explicit Entries(int n) : bytes(size_t(n)) {}
    char* For(int key) { return key % 7 == 3 ? nullptr : &bytes[size_t(key)]; }
    std::vector<char> bytes;
};

} // namespace

TEST(TextIndex, GrowsALevelPerHundredfoldAndKeepsEveryKey)
{
    constexpr int kTotal = 1'000'002;
    Entries entries(kTotal);
    TextIndex index;
    // Count after adding -> level of the root.
    const std::pair<int, int> levels[] = {{1, 0},     {100, 0},       {101, 1},
                                          {10000, 1}, {10001, 2},     {1000000, 2},
                                          {1000001, 3}, {kTotal, 3}};
    size_t next = 0;
    for (int key = 0; key < kTotal; ++key) {
        index.AddEntry(entries.For(key));
        if (next < std::size(levels) && index.GetCount() == levels[next].first) {
            EXPECT_EQ(index.GetLevel(), levels[next].second) << "count " << index.GetCount();
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(levels));
    ASSERT_EQ(index.GetCount(), kTotal);
    for (int key : {0, 99, 100, 9999, 10000, 10001, 999999, 1000000, 1000001})
        EXPECT_EQ(index.Find(key), entries.For(key)) << key;
    int wrong = 0;
    for (int key = 0; key < kTotal; ++key) wrong += index.Find(key) != entries.For(key);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(index.Find(-1), nullptr);
    EXPECT_EQ(index.Find(kTotal), nullptr);
}

TEST(TextIndex, ClearStartsAgainAtKeyZero)
{
    Entries entries(20000);
    TextIndex index;
    for (int key = 0; key < 15000; ++key) index.AddEntry(entries.For(key + 1));
    index.Clear();
    EXPECT_EQ(index.GetCount(), 0);
    EXPECT_EQ(index.GetLevel(), 0);
    EXPECT_EQ(index.Find(0), nullptr);
    for (int key = 0; key < 200; ++key) index.AddEntry(entries.For(key));
    EXPECT_EQ(index.GetCount(), 200);
    EXPECT_EQ(index.GetLevel(), 1);
    EXPECT_EQ(index.Find(0), entries.For(0));
    EXPECT_EQ(index.Find(199), entries.For(199));
}

TEST(TextIndex, AppendedEntriesStayHiddenUntilPublishedAndCanBeDropped)
{
    Entries entries(1000);
    TextIndex index;
    for (int key = 0; key < 90; ++key) index.AddEntry(entries.For(key));
    // A batch that crosses into new leaves and grows the root, then fails.
    for (int key = 90; key < 250; ++key) index.Append(entries.For(999 - key));
    EXPECT_EQ(index.GetCount(), 90);
    EXPECT_EQ(index.GetAppendedCount(), 250);
    EXPECT_EQ(index.Find(95), nullptr);
    index.DropUnpublished();
    EXPECT_EQ(index.GetAppendedCount(), 90);

    for (int key = 90; key < 300; ++key) index.Append(entries.For(key));
    EXPECT_EQ(index.GetCount(), 90);
    index.Publish();
    ASSERT_EQ(index.GetCount(), 300);
    int wrong = 0;
    for (int key = 0; key < 300; ++key) wrong += index.Find(key) != entries.For(key);
    EXPECT_EQ(wrong, 0);
}

// A leaf keeps its entries as short distances from its first one: entries from buffers
// far apart in memory (the heap and the stack), below the first one, beyond the reach of
// two bytes and null are all found as stored, through a lookup from the root and
// stepping on from the last leaf alike.
TEST(TextIndex, EntriesOfBuffersFarApartInOneLeafAreAllFound)
{
    std::vector<char> heap(250000);
    char stack[64] = {};
    TextIndex index;
    std::vector<char*> stored;
    for (int key = 0; key < 250; ++key) {
        char* entry = nullptr;
        switch (key % 5) {
        case 0: entry = &heap[size_t(500 + key)]; break;
        case 1: entry = &heap[size_t(key)]; break; // below the leaf's first entry
        case 2: entry = &stack[key % 64]; break;
        case 3: entry = nullptr; break;
        default: entry = &heap[size_t(1000 * key)]; break; // up to 249 kB on
        }
        stored.push_back(entry);
        index.AddEntry(entry);
    }
    const IndexLeaf* leaf = nullptr;
    for (int key = 0; key < 250; ++key) {
        EXPECT_EQ(index.Find(key), stored[size_t(key)]) << key;
        EXPECT_EQ(index.Find(key, leaf), stored[size_t(key)]) << key;
    }
    index.Clear();
    index.AddEntry(&stack[1]);
    EXPECT_EQ(index.Find(0), &stack[1]);
}
