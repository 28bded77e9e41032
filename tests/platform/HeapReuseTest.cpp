// The heap keeps what a large block used once it is freed: the next block of that size
// takes the same pages without the system clearing and mapping them in again.
#include "platform/HeapReuse.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The page faults of allocating `bytes`, writing every byte and freeing them.
long FaultsOfAWrittenBlock(std::size_t bytes)
{
    const long before = MinorFaults();
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) return -1;
    std::memset(block, 1, bytes);
    // The writes must not be left out as dead stores.
    volatile char kept = block[bytes - 1];
    (void)kept;
    std::free(block);
    return MinorFaults() - before;
}

TEST(HeapReuse, AFreedLargeBlocksPagesServeTheNextOne)
{
    ASSERT_TRUE(KeepFreedMemoryForReuse());
    // 16 MB, 4,096 pages: above the library's own start limit, below the set one.
    constexpr std::size_t Bytes = std::size_t(16) << 20;
    ASSERT_GE(FaultsOfAWrittenBlock(Bytes), 0);
    for (int round = 0; round < 3; ++round)
        EXPECT_LT(FaultsOfAWrittenBlock(Bytes), 64) << "round " << round << ": the pages were given back";
}

} // namespace
