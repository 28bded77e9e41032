#include "machine/SurfaceView.h"

namespace {
SurfaceView* installedView = nullptr;
} // namespace

void SetSurfaceView(SurfaceView* view)
{
    installedView = view;
}

SurfaceView* GetSurfaceView()
{
    return installedView;
}
