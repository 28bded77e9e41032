#pragma once

// How the C library's heap treats large blocks and freed memory, for a process that builds
// and draws large programs again and again (the preview's arrays, the renderer's bins of a
// frame, the program's text).
//
// By default the library maps each block above 128 kB from the system on its own and gives
// it back when freed, and gives the free top of the heap back beyond 128 kB; it raises both
// limits only as it sees such blocks freed (up to 32 MB and 64 MB). Until then every large
// block is memory the system has to clear and map in again page by page on its first
// writes, which is most of the cost of the first program opened in a process (tens of
// thousands of page faults, each far dearer on a virtual machine than writing the page).
// KeepFreedMemoryForReuse sets the limits where the library would end up at once: blocks
// below HeapMapThresholdBytes come from the heap, and freed memory stays in the heap for the
// next block up to HeapTrimThresholdBytes. What an idle process holds is given back by
// malloc_trim (the 3D view calls it once its picture has stood a while).
//
// Call it once at start-up, before the large work; it holds for the whole process.

#include <cstddef>

// Blocks from this size on are mapped on their own.
inline constexpr std::size_t HeapMapThresholdBytes = std::size_t(32) << 20;
// Free memory at the top of the heap kept for reuse, at most.
inline constexpr std::size_t HeapTrimThresholdBytes = std::size_t(256) << 20;
// Sets both; false when the library refused one of them.
bool KeepFreedMemoryForReuse();

// Asks the system to back the whole 2 MB pages within a large block (one the program
// writes through soon after taking it) by huge pages where it offers them on request: one
// fault maps 2 MB instead of 4 kB. Nothing happens where it does not, or for a block too
// small to hold such a page.
void AdviseHugePages(void* block, std::size_t bytes);
