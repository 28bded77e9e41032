#include "app/DeferredStatusBar.h"

void DeferredStatusBar::DoUpdateStatusText(int field)
{
    wxRect rect;
    if (GetFieldRect(field, rect)) RefreshRect(rect);
}
