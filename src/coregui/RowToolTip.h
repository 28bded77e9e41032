#pragma once

// Makes a one-column report list show a row that is wider than the list as the list's
// tool tip while the mouse rests on it: the operator message lists and the program list
// cut long lines at their edge, and this is how such a line is read whole. The list keeps
// its rows and columns as they are; only the tool tip follows the mouse. GUI thread only;
// installed once per list, for the list's life.

class wxListCtrl;

void ShowWideRowsAsToolTips(wxListCtrl* list);
