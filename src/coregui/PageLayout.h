#pragma once

// Laying controls out at no less than the toolkit lets them have.
//
// A notebook page whose controls changed. Until the toolkit first lays the
// notebook out (at its window's first show), a page keeps the size it was built at, a few
// pixels, while its controls need more room: laid out at that size they would be squeezed
// below their minimum, and the show would first give them that (a spin field lower than
// its text, a slider narrower than its knob) before the page gets its real size. GUI
// thread only.

class wxWindow;

// Lays the page out; until the toolkit has sized it, at no less than its controls need.
void LayOutPage(wxWindow* page);

// The least height the toolkit itself allows the control (a spin button's entry, a
// multi-line field's scroll bar); laid out lower, the toolkit complains at every layout.
int ToolkitMinimumHeight(wxWindow* control);
