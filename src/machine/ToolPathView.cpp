/*
 * Holds the installed tool-path view in an atomic pointer and forwards the tool direction and tool
 * change to it.
 */
#include "machine/ToolPathView.h"

#include <atomic>

namespace {
std::atomic<ToolPathView*> installedView{nullptr};
} // namespace

void SetToolPathView(ToolPathView* view)
{
    installedView.store(view, std::memory_order_release);
}

ToolPathView* GetToolPathView()
{
    return installedView.load(std::memory_order_acquire);
}

void ShowToolGeometry(const Point3D& direction)
{
    // The pointer is loaded once, so the null test and the call use the same view.
    if (ToolPathView* view = GetToolPathView()) view->SetToolGeometry(direction);
}

void ShowToolChange(int tool)
{
    if (ToolPathView* view = GetToolPathView()) view->ToolChange(tool);
}
