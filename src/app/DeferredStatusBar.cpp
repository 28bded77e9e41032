#include "app/DeferredStatusBar.h"

void DeferredStatusBar::DoUpdateStatusText(int field)
{
    // A field without room (the window narrower than the fixed fields, as at a later
    // start before the first show) has nothing to draw; the size that gives it room
    // repaints the bar.
    wxRect rect;
    if (GetFieldRect(field, rect) && !rect.IsEmpty()) RefreshRect(rect);
}
