#pragma once

// The file side of editing and creating NC programs: the header of a new program, the
// text the program editor saves, and taking over the teach-in file as a new program.
// The main window's edit and create commands call these on the GUI thread; they hold no
// state.

#include <ctime>
#include <string>

// The teach-in file in the user data folder that "Create NC-File" offers to take over.
inline constexpr const char* TeachFileName = "TeachLog.txt";

// The current local time, for the header of a new program.
std::tm LocalTimeNow();

// The three lines a new program starts with, each ended by a line feed (the line end of
// this system's text files, and the one the editor types):
// "(NC-Program created by <app>)", "(created <HH:MM:SS> on <YYYY-MM-DD>)" and "%".
// With `translate` the two comment texts are looked up in the language catalog first.
std::string NewProgramHeader(const std::string& appName, const std::tm& now, bool translate);

// The editor's text (UTF-8) as the 8-bit ASCII a program file holds: every character
// outside ASCII becomes one "_".
std::string ToProgramAscii(const std::string& text);

// The text with one line end throughout: the text's first line end (LF, CR LF or CR)
// becomes every line's, LF when it has none, and a last line without one gets it.
std::string UnifyLineEnds(const std::string& text);

// Writes the editor's text as the program file (ASCII, one line end throughout),
// replacing it as a whole (a temporary file renamed over it), so a failed save leaves the
// old file as it was. Logs "Create NC_File: %s" or "Could not create NC_File: %s"; false
// on failure, with the reason in `error`.
bool SaveProgramText(const std::string& path, const std::string& text, std::string* error = nullptr);

// Writes a new program holding only the header (untranslated), for the external editor.
// Logged as SaveProgramText; false when the file cannot be written.
bool CreateProgramFile(const std::string& path, const std::string& appName, const std::tm& now);

// Copies the teach-in file to `target` (overwriting it) and deletes the teach-in file once
// the copy is complete; false when the copy failed, in which case the teach-in file stays.
bool TakeOverTeachFile(const std::string& teachFile, const std::string& target);
