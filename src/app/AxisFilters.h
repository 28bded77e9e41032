#pragma once

// Which logical axes (0 to 8) each page's coordinate display shows: the "Program" and
// "Custom" pages the axes marked for display, the "Jog/Setup" page those and the axes
// set for the handwheel, the "Diagnostics" page every axis present. The display settings
// hand one of these to each coordinate display. They read the axis assignment and the
// machine configuration; GUI thread, like the displays.

bool IsDisplayedAxis(int axis);
bool IsDisplayedOrHandwheelAxis(int axis);
bool IsConfiguredAxis(int axis);
