#pragma once

// The application-wide key filter: every key event of every window passes it before any
// window sees it, so that hotkeys act wherever the focus is. A key-down (of the top-level
// key hook) or key-up goes to the hotkey table, which runs the command assigned to it;
// the repeats of a held key are swallowed, so a held jog key starts its jog once and its
// key-up still stops it; text fields (spin controls among them) and spin buttons keep
// their typing keys, and an open menu keeps every key pressed while it is open. Owned by
// the application; GUI thread.

#include <wx/event.h>

// What the filter hands keys to: the hotkey table.
class KeyCommandTarget {
public:
    virtual ~KeyCommandTarget() = default;
    // False while hotkey processing is paused (a dialog of a command is open).
    virtual bool IsEnabled() const = 0;
    // Pauses (false) or resumes (true) hotkey processing, the handwheel's with it; the
    // main window's modal sections call it.
    virtual void Enable(bool on) = 0;
    // Runs the command assigned to the key; true when one ran.
    virtual bool DispatchEvent(wxKeyEvent& event) = 0;
};

// False for Escape and the function keys F1 to F24, true for every other key: the keys a
// text field takes as typing.
bool IsTextInputKey(const wxKeyEvent& event);

class KeyEventFilter {
public:
    // The hotkey table, or nullptr while there is none (every key then goes its way).
    void SetTarget(KeyCommandTarget* target) { target_ = target; }
    // The toolkit's filter result for the event: wxEventFilter::Event_Skip (processed as
    // usual) or Event_Processed (consumed, no window sees it).
    int Filter(wxEvent& event);
    // Forget the last key (start-up).
    void Reset();

private:
    KeyCommandTarget* target_ = nullptr;
    wxEventType lastType_ = 0;
    int lastKey_ = 0;
};
