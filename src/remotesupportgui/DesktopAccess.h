#pragma once

#include <string>
#include <vector>

#include "remotesupport/Composite.h"
#include "remotesupport/RelayClient.h"

// The program's side of the desktop during a session, all on the GUI thread: grabbing its
// visible top-level windows from the X server and playing the viewer's input into it
// through XTest. Both need an X display (Xvfb will do).

// True when the toolkit runs on an X display; else `error` says so.
bool HasXDisplay(std::string& error);

// The visible, not minimised top-level windows of the program, each as an RGB image at its
// screen position (clipped to the screen). False with a text when there is no X display.
bool GrabProgramWindows(std::vector<RawImage>& items, std::string& error);

// The X key symbol for one of the viewer's key codes (letters a to z taken as A to Z);
// 0 when the table has none.
unsigned long ViewerKeyToKeysym(uint32_t keyCode);

// Plays one input record: mouse events at origin + record position, keys by the table or,
// when the record carries a character, that character.
void InjectInput(const InputRecord& record, const RelayClient::Rect& origin);
