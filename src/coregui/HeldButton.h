#pragma once

// Whether the left mouse button is held with the pointer over the window, as the pointer
// itself tells it now. A button that runs something while it is held asks this at every
// tick besides its mouse events: the toolkit does not tell a button of the leave or the
// release when it took the press before it had seen the pointer over the button (a tap on
// a touch screen, a pointer put onto the button). GUI thread only.

class wxWindow;

bool LeftHeldOver(const wxWindow& window);
