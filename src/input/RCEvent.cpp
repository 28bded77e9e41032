/*
 * Registers the pendant event's type and passes the constructor arguments to wxThreadEvent.
 */
#include "input/RCEvent.h"

const wxEventType RCEventType = wxNewEventType();

RCEvent::RCEvent(wxEventType type, int id) : wxThreadEvent(type, id) {}
