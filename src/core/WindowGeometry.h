#pragma once

#include <functional>

// Tells whether a point in screen coordinates lies on one of the connected displays.
using ScreenLocator = std::function<bool(int x, int y)>;

// The remembered placement of one window: its outer rectangle in screen coordinates and
// whether it was maximised. Only a valid entry is applied to a window; an invalid one
// leaves the window at its own default placement (the maximised state still applies).
class WindowGeometry {
public:
    int width = -1;
    int height = -1;
    int x = 0;
    int y = 0;
    bool maximised = false;
    bool valid = false;

    // Takes the placement when its position lies on a connected display and the window
    // is more than 9 pixels wide and high; otherwise the entry becomes new (invalid),
    // keeping only the maximised flag. A window placed on a display that has since been
    // removed thus opens where the toolkit puts it instead of off every screen.
    void Set(int newWidth, int newHeight, int newX, int newY, bool newMaximised);

    // The displays are the GUI's to know: it installs the locator before the settings
    // are loaded. Until then no point lies on a display.
    static void SetScreenLocator(ScreenLocator locator);
    static bool IsOnScreen(int px, int py);
};
