/*
 * Hands one map pointer between threads: the acquiring load sees everything written before the
 * releasing store.
 */
#include "machine/SurfaceCorrection.h"

#include <atomic>

namespace {
std::atomic<SurfaceCorrection*> installedMap{nullptr};
} // namespace

void SetSurfaceCorrection(SurfaceCorrection* map)
{
    installedMap.store(map, std::memory_order_release);
}

SurfaceCorrection* GetSurfaceCorrection()
{
    return installedMap.load(std::memory_order_acquire);
}
