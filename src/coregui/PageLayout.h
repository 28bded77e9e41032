#pragma once

// Laying out a notebook page whose controls changed. Until the toolkit first lays the
// notebook out (at its window's first show), a page keeps the size it was built at, a few
// pixels, while its controls need more room: laid out at that size they would be squeezed
// below their minimum, and the show would first give them that (a spin field lower than
// its text, a slider narrower than its knob) before the page gets its real size. GUI
// thread only.

class wxWindow;

// Lays the page out; until the toolkit has sized it, at no less than its controls need.
void LayOutPage(wxWindow* page);
