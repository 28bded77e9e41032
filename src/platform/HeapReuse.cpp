/*
 * Tunes the heap through mallopt and hints at huge pages through madvise.
 */
#include "platform/HeapReuse.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

bool KeepFreedMemoryForReuse()
{
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(HeapMapThresholdBytes)) == 1;
    // Tried even when the first setting was refused.
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(HeapTrimThresholdBytes)) == 1;
    return mapped && trimmed;
}

void AdviseHugePages(void* block, std::size_t bytes)
{
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // Start rounds up and end down: 5 MB starting at 1 MB advises 2 MB to 6 MB.
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(HugePage - 1);
    if (block == nullptr || end <= first) return;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
