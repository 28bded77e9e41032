#pragma once

// The main window's input while a program loads. The load reads the text on a thread of
// its own and then builds the preview with the window's interpreter on the GUI thread,
// processing events between the lines; the window stays enabled all that while and keeps
// taking the operator's input for looking around: the notebook's tabs, the page and view
// tools of the toolbar, the 3D view's mouse, wheel and view menu, the lists' scroll bars
// and wheel.
// What would act on the machine, the interpreter or the program is refused and logged
// until the load ends: the buttons, check boxes, choices and lists of the pages, the
// menus, clicks into the lists, keys; the hotkeys, the handwheel and the pendant pause
// (a modal section of the window). Dialogs over the window, the load's progress dialog
// with its Abort among them, take their input as usual.
//
// Made on the stack around a load; a guard made while another stands does nothing, so
// a preview rebuild inside a load is covered once. GUI thread only.

#include <wx/eventfilter.h>

class Corvanto2Frame;
class wxWindow;

class LoadInputGuard : public wxEventFilter {
public:
    explicit LoadInputGuard(Corvanto2Frame& frame);
    ~LoadInputGuard() override;
    LoadInputGuard(const LoadInputGuard&) = delete;
    LoadInputGuard& operator=(const LoadInputGuard&) = delete;

    int FilterEvent(wxEvent& event) override;
    // Whether a load is under way (a guard stands).
    static bool IsLoading() { return anyStanding_; }

private:
    // Whether the event is operator input to the frame that the load refuses.
    bool Refuses(const wxEvent& event, wxWindow* window) const;

    Corvanto2Frame& frame_;
    // False for a guard made while another stood.
    bool standing_ = false;
    static bool anyStanding_;
};
