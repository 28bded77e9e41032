#pragma once

#include "core/GuiParameters.h"

class wxTopLevelWindow;
class wxWindow;

// Applies the remembered window placements of GuiParameters to real windows and records
// them back. Windows call LoadWindowPosAndSize (or LoadWindowPos) when they open and
// SaveWindowPosAndSize when they close; all three change memory only.

// Lets the settings ask the toolkit which points lie on a connected display. The
// application installs it before it loads the GUI settings.
void UseToolkitScreens();

// Records the window's current size, position and maximised state under the id.
void SaveWindowPosAndSize(const wxTopLevelWindow* window, int id,
                          GuiParameters& params = TheGuiParameters);
// Moves the window to the stored position when the entry is valid, unless the window is
// already on screen and the entry is maximised.
void LoadWindowPos(wxWindow* window, int id, const GuiParameters& params = TheGuiParameters);
// Under the same condition sets the stored size (unless maximised) and position; then
// maximises the window whenever the entry says so, valid or not.
void LoadWindowPosAndSize(wxTopLevelWindow* window, int id,
                          const GuiParameters& params = TheGuiParameters);
