#pragma once

// Version rules of the program update: reading version numbers, the server's file listing
// and the choice of the newest package on it. Pure functions, no I/O.
//
// A version is written with digits and points ("3.57"); its number is the integer read
// from its digits once the points are removed (3.57 is 357, 3.6 is 36). A package counts
// when its name starts with the program name and an underscore (letter case included),
// holds "_V" and, after it, "_S"; its version stands between the first "_V" and the first
// "_S": Corvanto2_V3.57_S.deb is 357.

#include <string>
#include <string_view>
#include <vector>

// The number of the digits at the start of `text` with every point removed; `fallback`
// when no digit leads.
int ReadVersionNumber(std::string_view text, int fallback);

// The running program's number from its version text ("V3.56 04-Sep-2026" is 356): the
// text from its second character up to its first blank; 0 when it holds no number.
int InstalledVersionNumber(std::string_view versionText);

struct NewestPackage {
    bool available = false; // a listed package is newer than the installed program
    int number = 0;         // its number (0 when none)
    std::string name;       // its file name (empty when none)
};

// The newest package of `names` that is newer than `installed`; of equal numbers the first
// listed wins.
NewestPackage FindNewestVersion(const std::vector<std::string>& names, std::string_view programName, int installed);

// "3.57" for 357, and "New Update available, Version: 3.57." through the language catalog.
std::string FormatVersion(int number);
std::string UpdateText(int number);

// The file names of a name listing (one per line, as the server's name list gives them):
// trailing white space removed, each reduced to its last path component, empty ones and
// those not ending in `extension` dropped, in listing order.
std::vector<std::string> ParseFileListing(std::string_view listing, std::string_view extension);
