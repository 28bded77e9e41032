/*
 * Allocates the two event types and builds the event carrying a command.
 */
#include "input/HardKeyEvent.h"

const wxEventType HardKeyPressedType = wxNewEventType();
const wxEventType HardKeyReleasedType = wxNewEventType();

HardKeyEvent::HardKeyEvent(wxEventType type, int command) : wxEvent(0, type), command_(command) {}
