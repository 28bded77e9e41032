/*
 * Drives the toolkit's main loop from test code: the wait alternates its condition with a pump and
 * a short sleep.
 */
#include "ToolkitPump.h"
#include "LateWake.h"

#include <glib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include <thread>

void PumpToolkitPending()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsYielding()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
        return;
    }
    // Reached without an active loop or inside a yield; the bound of 100 keeps sources that are
    // always ready from trapping the pump.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    // Events the toolkit queued for later (CallAfter, posted events) as well.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

bool PumpToolkitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        PumpToolkitPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    WakeLate();
    return true;
}

bool ToolkitInputPending()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    gdk_display_sync(display);
    // Input may sit in GDK's queue or still in Xlib's; QueuedAlready only counts, without reading
    // the connection.
    return gdk_display_has_pending(display) || XEventsQueued(gdk_x11_display_get_xdisplay(display), QueuedAlready) > 0;
}
