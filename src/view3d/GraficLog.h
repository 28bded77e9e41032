#pragma once

// How the 3D view reports: its failures go to the program log with the word 0x11
// (category 0x10, level 1) and texts that begin "Grafic: ", and the operator is told
// through the message list. Any thread (the view itself runs on the GUI thread).

// Logs `logText` and tells the operator `operatorText`, translated.
void ReportGraficFailure(const char* logText, const char* operatorText);
