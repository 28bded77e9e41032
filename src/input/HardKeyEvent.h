#pragma once

// The event by which a change of a machine input assigned to a hotkey command reaches the
// GUI thread: Hotkeys::PollSignals makes one per change and queues it to the main window,
// whose handler (Corvanto2Frame::OnHardKeyEvent) runs the command through
// Hotkeys::DispatchHardKey when the event loop delivers it. Made on the GUI thread.

#include <wx/event.h>

// The input became active (pressed) or inactive (released); made once at program start.
extern const wxEventType HardKeyPressedType;
extern const wxEventType HardKeyReleasedType;

class HardKeyEvent : public wxEvent {
public:
    // Id 0; the event object is set by the caller (the main window).
    HardKeyEvent(wxEventType type, int command);
    HardKeyEvent(const HardKeyEvent& other) = default;

    wxEvent* Clone() const override { return new HardKeyEvent(*this); }
    int GetCommand() const { return command_; }
    bool IsPressed() const { return GetEventType() == HardKeyPressedType; }

private:
    int command_;
};
