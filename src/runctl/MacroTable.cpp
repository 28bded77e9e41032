/*
 * Resolves macro indexes to file names, paths and descriptions, and writes macro files. An index
 * below FixedCount reads the fixed table, and the rest are numbered from the user template. A
 * description is looked up in steps: find the file in the macro folder, read its first line, take
 * the label from it, and fall back to the table's default text. ListUserMacros combines these
 * lookups for the macros that exist. Apart from constant tables nothing is kept between calls, so
 * each lookup goes to the disk again.
 */
#include "runctl/MacroTable.h"

#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/PathLookup.h"
#include "core/Utf8.h"
#include "platform/AtomicFile.h"
#include "runctl/RunControl.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The position in this array is the macro index used throughout, so reordering entries changes
// what an index means. The array has exactly FixedCount elements: an extra entry does not compile,
// but a missing one leaves null pointers that the string conversions below must not receive.
// Adding a macro therefore means raising FixedCount too, which also moves FirstUser.
constexpr MacroEntry Fixed[MacroTable::FixedCount] = {
    {"M3", "Spindle start CW"},
    {"M4", "Spindle start CCW"},
    {"M5", "Spindle stop"},
    {"M6", "Automatic tool change"},
    {"M7", "Mist coolant on"},
    {"M8", "Flood coolant on"},
    {"M9", "Coolant off"},
    {"M10", "Engage clamping"},
    {"M11", "Release clamping"},
    {"M14", "Pen down"},
    {"M15", "Pen up"},
    {"M41", "Gear shift 1"},
    {"M42", "Gear shift 2"},
    {"M43", "Gear shift 3"},
    {"M44", "Gear shift 4"},
    {"M60", "Workpiece change"},
    {"M61", "Tool preset"},
    {"M66", "Manual tool change"},
    {"G73", "Drill with chip break"},
    {"G74", "Homing"},
    {"G79", "Length measurement"},
    {"G81", "Simple drill"},
    {"G82", "Face drill"},
    {"G83", "Peck drill"},
    {"G84", "Tapping"},
    {"G85", "Reaming"},
    {"G86", "Boring"},
    {"G87", "Countersink"},
    {"G88", "Canned cycle #8"},
    {"G89", "Canned cycle #9"},
    {"Startup", "Machine/Software startup"},
    {"Shutdown", "Machine/Software shutdown"},
    {"PrgStart", "NC-program start"},
    {"PrgEnd", "NC-Program end"},
    {"PrgStop", "NC-Program interruption/abort"},
    {"PrgResume", "NC-Program resume/continue"},
};

// The file name pattern is not used for formatting here, since GetMacroFileName builds the same
// form with TwoDigits. The two must agree if the naming changes.
constexpr MacroEntry UserTemplate = {"User%02d", "User defined macro #%d"};

bool IsIndex(int index) { return index >= 0 && index < MacroTable::Count; }

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The first line of a text file, the way a text editor would show it: without a UTF-8
// byte order mark and line end, Windows-1252 when it is no UTF-8.
bool ReadFirstLine(const std::string& path, std::string& line)
{
    // Binary mode leaves a carriage return in the line on every platform, so it is removed
    // explicitly below.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // An empty file counts as read and gives an empty line; false is returned only when the file
    // cannot be opened.
    std::getline(in, line);
    // The mark has to go before the conversion, or it would become part of the text. Comparing a
    // line shorter than three bytes is harmless, because compare stops at the end of the string.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Utf8OrWindows1252(line);
    return true;
}

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Text made up of blanks ends here, so both searches below find a character.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

const MacroEntry& MacroTable::Entry(int index)
{
    // An index outside the table, negative ones included, also yields the template, so the
    // returned reference is valid for every argument.
    return index >= 0 && index < FixedCount ? Fixed[index] : UserTemplate;
}

std::string GetMacroFileName(int index)
{
    if (!IsIndex(index)) return {};
    if (index < MacroTable::FixedCount) return Fixed[index].fileName;
    // User macros are numbered from 1: index 42 gives 42 - 36 + 1 = 7 and so "User07".
    return "User" + TwoDigits(index - MacroTable::FixedCount + 1);
}

std::string MacroLabelOfLine(const std::string& firstLine)
{
    static const std::string marker = "#LABEL";
    // The marker may stand anywhere in the line, for example behind a comment sign, but its
    // capitals must match.
    const auto at = firstLine.find(marker);
    if (at == std::string::npos) return {};
    std::string label = Trim(firstLine.substr(at + marker.size()));
    // A lone quote is its own first and last character and is treated as an empty label. Quotes
    // are removed only as a pair, so a label with a quote at one end keeps it.
    if (!label.empty() && label.front() == '"' && label.back() == '"')
        label = label.size() == 1 ? std::string() : label.substr(1, label.size() - 2);
    return label;
}

std::string MacroFilePath(const std::string& folder, const std::string& fileName)
{
    const std::string found = FindFileInFolder(folder, fileName);
    // The fallback path lets a caller create a file that does not exist yet, while a reader simply
    // fails to open it.
    return found.empty() ? (fs::path(folder) / fileName).string() : found;
}

std::string GetMacroDescription(int index)
{
    if (!IsIndex(index)) return {};
    std::string label;
    std::string line;
    // A missing file, a line without the marker and an empty label all leave the label empty and
    // lead to the default below.
    if (ReadFirstLine(MacroFilePath(GetMacroDir(), GetMacroFileName(index) + ".txt"), line))
        label = MacroLabelOfLine(line);
    if (label.empty()) {
        // The template is translated before the number is filled in, so one catalog text serves
        // all 20 user macros. Index 42 becomes number 7.
        if (index >= MacroTable::FixedCount)
            label = RunControl::FillConversions(Translate(UserTemplate.description),
                                                {std::to_string(index - MacroTable::FixedCount + 1)});
        else
            label = Fixed[index].description;
    }
    return Translate(label);
}

std::string GetUserMacroName(int n)
{
    // The range is checked before FirstUser is added, because n = -1 would otherwise reach index
    // 35, the fixed macro "PrgResume".
    if (n < 0 || n >= MacroTable::UserCount) return {};
    return GetMacroDescription(MacroTable::FirstUser + n);
}

bool UserMacroExists(int n)
{
    if (n < 0 || n >= MacroTable::UserCount) return false;
    // The existence test uses the same lookup as MacroFilePath, so a file whose name differs only
    // in case counts as present here and is also the one read for the description.
    const std::string found = FindFileInFolder(GetMacroDir(), GetMacroFileName(MacroTable::FirstUser + n) + ".txt");
    return !found.empty();
}

bool WriteMacroFile(const std::string& path, const std::string& text, std::string* error)
{
    std::string reason;
    // The reason is collected locally because the log needs it even when the caller passes no
    // error pointer. On success the caller's string is left untouched.
    if (!WriteFileAtomically(path, text, &reason)) {
        LogMessage(LogUserError, "Could not create Macro_File: %s (%s)", path.c_str(), reason.c_str());
        if (error) *error = reason;
        return false;
    }
    LogMessage(LogUserMessage, "Create Macro_File: %s", path.c_str());
    return true;
}

std::vector<UserMacroItem> ListUserMacros()
{
    std::vector<UserMacroItem> items;
    const std::string icons = GetIconDir();
    for (int n = 0; n < MacroTable::UserCount; ++n) {
        // Macros without a file leave gaps, so a position in the result is not a macro index. With
        // only User01 and User05 present, the second item has index 4.
        if (!UserMacroExists(n)) continue;
        UserMacroItem item;
        item.index = n;
        item.name = GetUserMacroName(n);
        // The icon shares the macro's base name, so User05 looks for "User05.png". A missing icon
        // does not keep the macro out of the list.
        item.iconPath = FindFileInFolder(icons, GetMacroFileName(MacroTable::FirstUser + n) + ".png");
        items.push_back(std::move(item));
    }
    return items;
}

// The texts that the delivered macro files print or ask; the interpreter translates them
// when it runs the files. Nothing reads this list: it keeps the texts in the catalogs.
const std::vector<const char*>& MacroCatalogTexts()
{
    // Built on the first call and returned by reference afterwards. The pointers refer to string
    // literals and stay valid for the whole run.
    static const std::vector<const char*> texts = {
        "Spindle on, dwell time=",
        "Spindle stop, dwell time=",
        "Flood coolant on",
        "Mist coolant on",
        "Coolant off",
        "Startup Macro",
        "PrgEnd Macro",
        "Shutdown Macro",
        "PrgResume Macro",
        "PrgStop Macro",
        "PrgStart Macro",
        "PrgEnd Macro retract Z",
        "PrgStop Macro retract Z",
        "Please insert tool no. ",
        "Confirm toolchange",
        "manual toolchange",
        "Toolchange aborted",
        "Simulated toolchange, T=",
        "Edge-finder",
        "Z0-finder with mobile tool length probe",
        "Edge-finder with 3D-probe",
        "Edge-finder with 3D-probe (XY)",
        "Edge finder",
        "Start point",
        "Edge-finder with 3D-probe (X only)",
        "left edge not found",
        "Edge-finder with 3D-probe (Y only)",
        "front edge not found",
        "3D-probe must be in front of the workpiece",
        "Distance to corner",
        "Distance to corner (A)",
        "Distance 2nd to 3rd point (B)",
        "3D-probe must be at the left side of workpiece",
        "Center-finder with 3D-probe",
        "Edge-finder with rotation",
        "3D-probe must be at the left side of workpiece\n(Position '1')",
        "no offset G54..G59 selected",
        "probe switch not triggered",
        "probe switch not released",
        "wall of drill hole not found",
        "3D-probe must be located inside drill hole",
        "Z0-finder (simulation)",
        "Center-finder with 3D-probe (simulation)",
        "Offset G",
        "Z0-finder with 3D-probe",
        "Center-finder (inside) with 3D-probe",
        "Edge-finder with 3D-probe (simulation)",
        "no tool inserted",
        "Tool length = ",
        "Tool length measurement (simulation)",
        "Tool length measurement",
        "Z0-finder with mobile probe",
        "undefined macro parameters, please check variables #951 and up",
        "Please insert tool no. %d\nwith diameter %fmm\nand perform length measurement afterwards.",
        "Please insert tool no. %d\nwith diameter %fmm",
        "Tool length measurement with mobile probe",
        "Plasma torch auto-level",
        "Torch auto Z-level (simulation)",
        "Plasma torch OFF",
        "Plasma torch ON",
        "Plasma off",
        "Plasma on, pierce delay=",
        "ArcOk signal timeout",
        "Waterjet on",
        "Waterjet off",
        "Scan surface with 3D-probe",
        "Continue scanning? (Cancel to set new parameters)",
        "Surface scan",
        "End point",
        "X pitch",
        "Y pitch",
        "Current position was saved as starting point\nMove to end position and restart macro\n(or cancel to start over)",
        "Current position was saved as end point\nPlease enter grid pitch for X/Y directions",
        "Endpoint must be in X+ and Y+ direction\nrelative to starting point",
        "Surface must contain at least two probe\npoints in each direction",
        "Warning: Scanning will take very long\n(more than 200 probe points)",
        "Ready to start scanning?\n(cancel to abort)",
        "Scan surface with 3D-probe (simulation)",
        "Center-finder (outside) with 3D-probe",
        "Center-finder",
        "collision with cylinder",
        "wall of cylinder not found",
        "Z stroke",
        "diameter",
        "3D-probe must be located near center above\nthe cylinder. Please enter approx. diameter\nand distance between start point and\nmeasuring level. (or cancel to abort)",
        "Abort! Please check the machine parameter (variables #951,#952 and #960 - #964) for the tool length probe",
        "Abort! Please check the machine parameter (variables #952 - #953) for the tool length probe",
        "Info! saved tool length = ",
        "Abort! no tool inserted",
        "Abort! probe switch not triggered",
        "Abort! probe switch not released",
        "Info! new tool lenght = ",
        "Info! Spindle on, dwell time=",
        "Info! Spindle stop, dwell time=",
        "Info! Waterjet on, pierce delay=",
        "Info! Waterjet off",
        "Water pressure=",
        " sand flow=",
        "Info! Please insert tool no. ",
        "Info! Mist coolant on",
        "Info! Flood coolant on",
        "Info! Coolant off",
        "Info! PrgEnd Macro retract Z",
        "Info! PrgResume Macro",
        "Info! PrgStart Macro",
        "Info! Shutdown Macro",
        "Info! Startup Macro",
        "Abort! no offset G54..G59 selected",
        "Low on Oil",
        "VFD Alarm",
        "start button",
    };
    return texts;
}
