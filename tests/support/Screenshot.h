#pragma once

// For GUI tests: keeps a picture of a window as a test artefact, named after the running
// test ("<suite>.<test>.png", or "<suite>.<test>-<suffix>.png" for a second picture), in
// $CORVANTO_ARTEFACTS when set, else in `defaultFolder` (created when missing).
//
// The picture is what the X server shows in the window's place once the window has
// drawn: its pending paints are processed and the server has finished every request
// before the screen is read, so a picture is never an earlier one or a blank. GUI thread
// only.

#include <wx/window.h>

#include <filesystem>
#include <string>

// True when the picture was written.
bool SaveScreenshotIn(wxWindow* window, const std::filesystem::path& defaultFolder, const std::string& suffix = {});

// The same for an area of the screen, in screen coordinates: a window of another program
// (the end-to-end tests' program), which the server has drawn by the time it is read.
bool SaveScreenAreaIn(int x, int y, int width, int height, const std::filesystem::path& defaultFolder,
                      const std::string& suffix = {});
