#pragma once

// Desktop launchers: the freedesktop ".desktop" files that desktops show as icons which
// start a program with fixed arguments (the desktop's form of a program shortcut).

#include <string>
#include <vector>

struct DesktopLauncher {
    std::string name;                   // shown under the icon; any text
    std::string comment;                // tooltip; may be empty
    std::string program;                // full path of the program to start
    std::vector<std::string> arguments; // handed to the program verbatim
    std::string workingDir;             // folder the program starts in; may be empty
};

// The file name of the launcher called name: path separators, control characters and a
// leading dot become '_' (the file stays a visible file in its folder whatever the name
// holds), the name is cut to fit a file name, and ".desktop" is appended. Empty for an
// empty name.
std::string DesktopLauncherFileName(const std::string& name);

// The text of the launcher file. Every value is escaped and every Exec argument quoted
// as the freedesktop Desktop Entry format asks, so no name or argument can add a key, split
// into further arguments or be expanded by the launching desktop.
std::string FormatDesktopLauncher(const DesktopLauncher& launcher);

// Writes the launcher into folder as DesktopLauncherFileName(name), replacing one of the
// same name, through a temporary file renamed into place, and marks it executable by
// its owner (desktops start only such launchers). Returns the written path, or empty
// when the name is empty or the file could not be written (nothing half-written stays).
std::string WriteDesktopLauncher(const std::string& folder, const DesktopLauncher& launcher);
