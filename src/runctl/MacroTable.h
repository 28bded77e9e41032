#pragma once

// The table of every macro the program knows: the 36 fixed macros that the interpreter
// and the window run by name (codes, program events, start-up and shut-down) and the 20
// user macros that the operator runs from the Custom page and the hotkeys. For each entry
// it gives the file name (without ".txt") and the description the operator sees: the
// "#LABEL" of the file's first line when it has one, else the entry's default.
//
// Macro files live in the macro folder (GetMacroDir); user macro n (1..20) has the file
// "User%02d.txt" and, optionally, the icon "User%02d.png" in the icon folder. Names are
// looked up as written first, then without regard to case (FindFileInFolder).
//
// The table is constant; descriptions are read from the files at every call, so an
// edited label shows at once. GUI thread (the interpreter reads no description).

#include <string>
#include <vector>

struct MacroEntry {
    const char* fileName;    // without ".txt"; a "%02d" template for the user macros
    const char* description; // English; translated when shown
};

class MacroTable {
public:
    static constexpr int FixedCount = 36;
    static constexpr int UserCount = 20;
    static constexpr int Count = FixedCount + UserCount;
    // The table's entry of user macro index 0 (user macro 1).
    static constexpr int FirstUser = FixedCount;

    // The entry of index 0..Count-1 (user macros share one template entry).
    static const MacroEntry& Entry(int index);
};

// The file name without extension of an index 0..55 ("M3", "User07"); empty outside.
std::string GetMacroFileName(int index);
// The description of an index 0..55 as the operator sees it (translated).
std::string GetMacroDescription(int index);
// The description of user macro index n = 0..19 (user macro n + 1).
std::string GetUserMacroName(int n);
// True when the file of user macro index n = 0..19 exists in the macro folder.
bool UserMacroExists(int n);

// The label a macro file's first line gives: the text after "#LABEL", trimmed, with one
// pair of enclosing double quotes removed; empty when the line has no marker.
std::string MacroLabelOfLine(const std::string& firstLine);

// The path of a macro file in `folder`: the existing file the name stands for (as
// written, else without regard to case), or the name as written when there is none.
std::string MacroFilePath(const std::string& folder, const std::string& fileName);

// Replaces the file's contents with the text, atomically (a temporary file renamed over
// the old one): on failure the previous file stays as it was. Logs "Create Macro_File: %s"
// or "Could not create Macro_File: %s". False on failure, with the reason in `error`.
[[nodiscard]] bool WriteMacroFile(const std::string& path, const std::string& text, std::string* error = nullptr);

// The user macros whose files exist, in macro order: index 0..19, description, and the
// path of the icon file "User%02d.png" in the icon folder when that file exists (else
// empty). What the Custom page's macro list shows.
struct UserMacroItem {
    int index = 0;
    std::string name;
    std::string iconPath;
};
std::vector<UserMacroItem> ListUserMacros();

// The texts the delivered macro files print or ask, for the language catalogs only.
const std::vector<const char*>& MacroCatalogTexts();
