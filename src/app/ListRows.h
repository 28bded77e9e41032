#pragma once

// Two small operations on the main window's lists, used by the refresh of the inputs and
// outputs: the range of rows in view (so that only those are brought up to date) and a
// check that changes only when it differs (so that an unchanged row is not redrawn).
// GUI thread.

class wxCheckListBox;
class wxWindow;

// first: the list's vertical scroll position in rows; last: the last row the client
// area holds whole, cut to the rows the list has (last < first for an empty list). The
// window is a list control or a list box.
void GetVisibleLines(wxWindow* list, int& first, int& last);

// Sets the row's check to ticked unless it shows that already.
void SetCheckIfChanged(wxCheckListBox* list, int row, bool ticked);
