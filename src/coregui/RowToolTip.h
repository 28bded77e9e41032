#pragma once

// Makes a row that is wider than a one-column report list readable whole: the list has
// classic scroll bars, so that its horizontal bar stands on the screen whenever a row runs
// past the list's edge (GTK's overlay bars show only while the mouse moves over them), and
// the row is shown as the list's tool tip while the mouse rests on it. The operator message
// lists and the program list cut long lines at their edge, and this is how such a line is
// read. The list keeps its rows and columns as they are. GUI thread only; installed once
// per list, for the list's life.

class wxListCtrl;

void MakeWideRowsReadable(wxListCtrl* list);
