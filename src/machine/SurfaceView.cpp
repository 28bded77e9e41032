/*
 * Holds the one installed surface view in an atomic pointer; the release store pairs with the
 * acquire load, so a thread that reads the pointer also sees the view's earlier set-up.
 */
#include "machine/SurfaceView.h"

#include <atomic>

namespace {
std::atomic<SurfaceView*> installedView{nullptr};
} // namespace

void SetSurfaceView(SurfaceView* view)
{
    installedView.store(view, std::memory_order_release);
}

SurfaceView* GetSurfaceView()
{
    return installedView.load(std::memory_order_acquire);
}
