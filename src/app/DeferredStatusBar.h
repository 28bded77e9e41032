#pragma once

// The main window's status bar. A field whose text changes is drawn with the window's next
// paint, not at once: the toolkit's bar draws a changed field on the spot, which first
// waits for the X server to finish everything queued before (a round trip that takes
// milliseconds while the 3D view draws), and the 40 ms poll writes the line and the time
// fields on every line change of a run. Nothing the window writes there needs to show
// earlier: every lengthy operation that follows a write lets the window process events.
// Made by the main window; GUI thread only.

#include <wx/statusbr.h>

class DeferredStatusBar : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int field) override;
};
