/*
 * Accepts or rejects a window placement by asking one process-wide locator about its position.
 */
#include "core/WindowGeometry.h"

#include <utility>

namespace {

ScreenLocator& Locator()
{
    static ScreenLocator locator;
    return locator;
}

} // namespace

void WindowGeometry::SetScreenLocator(ScreenLocator locator)
{
    Locator() = std::move(locator);
}

bool WindowGeometry::IsOnScreen(int px, int py)
{
    const ScreenLocator& locator = Locator();
    // An empty std::function tests false here; calling it would throw.
    return locator && locator(px, py);
}

void WindowGeometry::Set(int newWidth, int newHeight, int newX, int newY, bool newMaximised)
{
    *this = WindowGeometry();
    // Stored before the checks, since either early return must still keep it.
    maximised = newMaximised;
    if (!IsOnScreen(newX, newY)) return;
    if (newWidth <= 9 || newHeight <= 9) return;
    width = newWidth;
    height = newHeight;
    x = newX;
    y = newY;
    valid = true;
}
