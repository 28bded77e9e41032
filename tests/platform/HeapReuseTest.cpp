// The heap keeps what a large block used once it is freed: the next block of that size
// takes the same pages without the system clearing and mapping them in again. A large
// block asks for huge pages over its whole 2 MB pages, and only there.
#include "platform/HeapReuse.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The page faults of allocating `bytes`, writing every byte and freeing them.
[[maybe_unused]] long FaultsOfAWrittenBlock(std::size_t bytes)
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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the C library's heap";
#else
    ASSERT_TRUE(KeepFreedMemoryForReuse());
    // 16 MB, 4,096 pages: above the library's own start limit, below the set one.
    constexpr std::size_t Bytes = std::size_t(16) << 20;
    ASSERT_GE(FaultsOfAWrittenBlock(Bytes), 0);
    for (int round = 0; round < 3; ++round)
        EXPECT_LT(FaultsOfAWrittenBlock(Bytes), 64) << "round " << round << ": the pages were given back";
#endif
}

// Whether the mapping that holds `address` asks for huge pages (its flags in smaps).
bool AsksForHugePages(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

TEST(HeapReuse, ALargeBlockAsksForHugePagesOverItsWholeOnes)
{
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    // 6 MB from 1 MB past a boundary: whole huge pages from 2 MB to 6 MB past it.
    constexpr std::size_t Bytes = std::size_t(12) << 20;
    void* mapped = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::uintptr_t base = (reinterpret_cast<std::uintptr_t>(mapped) + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t block = base + (std::uintptr_t(1) << 20);
    AdviseHugePages(reinterpret_cast<void*>(block), std::size_t(6) << 20);
    EXPECT_FALSE(AsksForHugePages(block)) << "the part before the first whole huge page";
    EXPECT_TRUE(AsksForHugePages(base + Huge));
    EXPECT_TRUE(AsksForHugePages(base + 3 * Huge - 1));
    EXPECT_FALSE(AsksForHugePages(base + 3 * Huge)) << "the part after the last whole huge page";
    // Too small to hold one: nothing asked.
    AdviseHugePages(reinterpret_cast<void*>(base + 3 * Huge + 4096), std::size_t(1) << 20);
    EXPECT_FALSE(AsksForHugePages(base + 3 * Huge + 4096));
    munmap(mapped, Bytes);
}

} // namespace
