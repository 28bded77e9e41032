#include "platform/HeapReuse.h"

#include <malloc.h>

bool KeepFreedMemoryForReuse()
{
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(HeapMapThresholdBytes)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(HeapTrimThresholdBytes)) == 1;
    return mapped && trimmed;
}
