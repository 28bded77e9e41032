#pragma once

// For GUI tests: keeps a picture of a window as a test artefact, named after the running
// test ("<suite>.<test>.png", or "<suite>.<test>-<suffix>.png" for a second picture), in a
// folder of that test ("<suite>.<test>/") under $CORVANTO_ARTEFACTS when set, else under
// `defaultFolder`. The test's folder is emptied at its first picture in a process, so
// that it holds the pictures of the test's last run only. (CTest runs every test alone and
// each executable whole beside it; the whole runs keep theirs under a folder named after
// the executable, cmake/Corvanto.cmake.)
//
// The picture is what the X server shows in the window's place once the window has
// drawn: the window is asked to draw itself whole, and the screen is read only after
// GTK has finished that drawing (its frame clock's paint phase after the window's draw)
// and the server has done every request. A window shown a moment before is therefore
// taken as drawn, never as the blank or the earlier window the screen held in its place.
// A picture with the very pixels of the previous test's picture is reported as a failure
// of the running test (it would be a stale copy of another window). GUI thread only.

#include <wx/image.h>
#include <wx/window.h>

#include <filesystem>
#include <functional>
#include <string>

// The file of the running test's artefact "<suite>.<test>[-<suffix>]<extension>", its
// folder made (and emptied at the test's first artefact), an earlier file of that name
// removed.
std::filesystem::path ArtefactFile(const std::filesystem::path& defaultFolder, const std::string& suffix,
                                   const std::string& extension = ".png");

// True when the picture was written. `drawn`, when given, runs once the window has drawn
// and before the screen is read: it draws what the window's paint leaves to others (the
// 3D view, which draws from the application's idle handler).
bool SaveScreenshotIn(wxWindow* window, const std::filesystem::path& defaultFolder, const std::string& suffix = {},
                      const std::function<void()>& drawn = {});

// The same for an area of the screen, in screen coordinates: a window of another program
// (the end-to-end tests' program), which the server has drawn by the time it is read. Not
// checked against the pictures of earlier tests: two runs of the program in the same state
// draw the same window.
bool SaveScreenAreaIn(int x, int y, int width, int height, const std::filesystem::path& defaultFolder,
                      const std::string& suffix = {});

// What the X server shows in an area of the screen now (screen coordinates), read as the
// pictures above are; an empty image when it could not be read.
wxImage ScreenAreaImage(int x, int y, int width, int height);

// For the pictures' own test: the last picture counts as one of an earlier test.
void MarkLastScreenshotAsAnotherTests();
