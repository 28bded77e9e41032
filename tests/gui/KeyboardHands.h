#pragma once

// The operator's keyboard on the main window, for the window tests of hotkeys: the
// application's key filter installed as the program installs it, keys typed on the X
// server through xdotool, the X keyboard focus given to a window, and a text field of the
// MDI window with the keyboard.

#include "app/Corvanto2Frame.h"
#include "app/FrameHotkeyHost.h"
#include "app/KeyEventFilter.h"
#include "platform/Process.h"
#include "runctlgui/MdiDialog.h"

#include "FrameFixture.h"
#include "GuiPump.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// X11's macros of common names end here: the test files compiled after this one in the
// same unit use them for their own.
#undef Bool
#undef None
#undef Status
#undef Success

#include <wx/eventfilter.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>
#include <vector>

// The application's key filter, installed as the program installs it.
class AppKeyFilter : public wxEventFilter {
public:
    AppKeyFilter() { filter_.SetTarget(&target_); }
    int FilterEvent(wxEvent& event) override { return filter_.Filter(event); }

private:
    HotkeyTableTarget target_;
    KeyEventFilter filter_;
};

// Runs xdotool with these arguments; false when it failed.
inline bool XDo(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    return RunProcess(args, std::chrono::seconds(5)).exitCode == 0;
}

inline bool HasXdotool() { return XDo({"version"}); }

// Gives the X keyboard focus to a top-level window.
inline bool FocusOnScreen(wxWindow* window)
{
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    if (!gdk) return false;
    return XDo({"windowfocus", "--sync", std::to_string(GDK_WINDOW_XID(gdk))});
}

// Opens the MDI window and gives the keyboard to its first text field; nullptr when that
// did not come about.
inline wxTextCtrl* FocusMdiField(Corvanto2Frame& frame)
{
    frame.DoMdi();
    MdiDialog* mdi = frame.GetMdiDialog();
    if (!mdi) return nullptr;
    std::vector<wxTextCtrl*> fields;
    FindAll(mdi, fields);
    if (fields.empty() || !PumpUntil([&] { return mdi->IsShownOnScreen(); }) || !FocusOnScreen(mdi)) return nullptr;
    wxTextCtrl* field = fields.front();
    field->SetFocus();
    return PumpUntil([&] { return wxWindow::FindFocus() == field; }) ? field : nullptr;
}
