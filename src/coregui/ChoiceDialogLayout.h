#pragma once

// A choice dialog of the toolkit (a list of texts to pick one from) laid out without the
// toolkit's complaints. Its list's scroll bars measure at their full size until the list
// is realized, and the toolkit may lay the dialog out before that (or, under a window
// manager that tells the frame's size late, while the inside is still lower by the title
// bar): the vertical bar then gets less than its minimum and GTK complains on standard
// error. GUI thread only.

class wxDialog;

// Before the dialog is shown: the list joins the window once the dialog is shown (the
// layout keeps its place all along) and then takes the keyboard focus, as the dialog's
// first control; and the dialog keeps its layout until its inside holds what it needs.
void KeepChoiceListLayoutSound(wxDialog& dialog);
