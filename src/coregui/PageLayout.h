#pragma once

// Laying controls out at no less room than the toolkit lets them have: laid out smaller,
// GTK squeezes them below their own minimum and complains on standard error. GUI thread
// only.

class wxWindow;

// Lays a notebook page out after its controls changed. Until the toolkit first lays the
// notebook out (at its window's first show) a page keeps the size it was built at, a few
// pixels; laid out there, its controls would get that (a spin field lower than its text,
// a slider narrower than its knob) before the page gets its real size. So until then the
// page is first grown to what its controls need.
void LayOutPage(wxWindow* page);

// The least height the toolkit itself allows the control (a spin button's entry, a
// multi-line field's scroll bar).
int ToolkitMinimumHeight(wxWindow* control);
