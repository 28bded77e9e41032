#pragma once

// Parameter packages: one ".ini" text file that carries any selection of the parameter
// tables, with the macro files and the icon pictures of the macro buttons embedded. A
// package is how a machine configuration is exported, backed up, restored, preset on a
// first start (the sets under "defaults" in the parameter folder) and named on the
// command line.
//
// A package is a parameter file of sections: each part writes one section (macros and
// icons one section per file), headed by the part's name in square brackets, holding the
// lines its table writer produces. Readers take sections in any order and as often as
// they occur, and skip sections that name no part.
//
// Embedded files:
//   [Macros]               [Icons]
//   ClearDirectory=...     ClearDirectory=...      (optional: empties the folder first)
//   Filename=<name>        Filename=<name>
//   NumLines=<n>           Filesize=<bytes>
//   <n lines>              <bytes, 32 a line, two upper-case hex digits each>
// A macro line that begins with "[" would end the section when read back; such lines are
// written with one "\" before them, and so is a line that already begins with "\"s
// followed by "[" (the import takes one "\" off again).
//
// Every path a package names stays in its folder: a file name is a bare name (no
// separator, not "." or "..", not absolute), a file is created without following a link
// in its place, and the embedded files go only into the macro and icon folders set
// before the import, which must lie inside the parameter folder. A package may set those
// folders for later use, inside the parameter folder only; "ClearDirectory" never
// empties the backups' or the shipped sets' folder. Each section sets only the keys its
// part owns (the machine parameters and the offsets each their own of ParameterTable.txt,
// the lead-screw maps not the surface map beside them): another part's keys and the
// installation's own (the scrambler key, the remote support's, the programs the window
// starts, what the optimiser stops, the don't-annoy flags, the backup mark) are refused
// and listed. A record is taken whole or not at all: one that
// ends before its lines do, names a file over MaxEmbeddedFileSize or a link in its place,
// is refused and leaves the file as it was.
//
// GUI thread only (the start-up, the export and import dialog, the support bundle): the
// live objects and the parameter files it reads and writes are the GUI thread's.

#include "platform/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ParaFile;

// The parts of a package, one bit each.
enum ParameterPart : int {
    PartMachineParameters = 0x0001, // "MachineParameters": ParameterTable.txt (general, axes)
    PartToolList = 0x0002,          // "ToolList": ToolTable.txt
    PartOffsets = 0x0004,           // "Offsets": ParameterTable.txt (work offsets, park, safe Z)
    PartHotkeys = 0x0008,           // "Hotkeys": Hotkeys.txt
    PartGuiParameters = 0x0010,     // "GuiParameters": GuiSettings.txt
    PartUserVariables = 0x0020,     // "UserVariables": VariableTable.txt
    PartIoMapping = 0x0040,         // "ioMapping": MappingTable.txt
    ModuleAddresses = 0x0080,       // no section: "ControllerAdr" and the module list
    PartMacros = 0x0200,            // "Macros": the *.txt files of the macro folder
    PartLogic = 0x0400,             // "Logic": LogicArray.txt
    PartModbus = 0x0800,            // "Modbus": ModbusTable.txt
    PartPitchCompensation = 0x1000, // "PitchCompensation": SpindleMapping.txt
    PartImportfilter = 0x2000,      // "Importfilter": the DXF import settings of GuiSettings.txt
    PartIcons = 0x4000,             // "Icons": the *.png and *.jpg files of the icon folder
};
inline constexpr int AllParameterParts = 0x7EFF;

// The largest embedded icon ("Filesize"): a larger one is refused on import and left out
// of an export.
inline constexpr std::int64_t MaxEmbeddedFileSize = 64 * 1024 * 1024;

// The section name of one part bit; empty for ModuleAddresses and for no part.
std::string GetParameterPartName(int part);
// The bit whose section name equals the text exactly (case-sensitive); 0 for any other.
int GetParameterPartBit(std::string_view name);

// Writes a package with the selected parts to the path (a temporary file renamed over it,
// so a failed export leaves an earlier package as it was). False, with the reason in
// problem when given, when the package could not be written or a part's writer failed
// (a part whose table is not there: no hotkey table, no machine state yet). Macro and
// icon files are taken in the order of their names; a file that cannot be read is left
// out.
bool ExportParameters(const std::string& path, int partMask, std::string* problem = nullptr);

// Reading packages back.
class ParameterImport {
public:
    // Which keys of a section an import takes.
    using KeyFilter = std::function<bool(std::string_view key)>;
    // Which lines of the keys taken an import takes, by their values.
    using LineFilter = std::function<bool(std::string_view key, std::string_view value)>;

    // What the live program has for the import to fill besides the tables: the dialog
    // import reads the GUI settings only while the main window's tool-path view exists,
    // and asks before it takes module addresses while a module is connected.
    struct Live {
        bool guiSettings = false;
        // Asked when the package is to carry module addresses and "DemoMode" bit 1 is
        // set; false keeps the connected modules and "ControllerAdr". Without one the
        // operator is asked (AskOperator).
        std::function<bool()> confirmModuleAddresses;
    };

    ParameterImport();
    explicit ParameterImport(Live live);

    // Reads the selected parts of a package into the live objects, then writes each
    // part's table file. False when the mask is 0 or the package cannot be read.
    bool ImportParameters(const std::string& path, int partMask);

    // What the last ImportParameters took.
    bool NeedsGuiRefresh() const;   // MachineParameters or ioMapping
    bool OffsetsImported() const;   // Offsets
    bool NeedsReconnect() const;    // ModuleAddresses
    bool MacrosImported() const;    // Macros
    bool ToolsImported() const;     // ToolList
    bool VariablesImported() const; // UserVariables
    int GetImportedParts() const { return imported_; }

    // The package a first start chose (empty when none).
    const std::string& GetPackagePath() const { return packagePath_; }
    void SetPackagePath(const std::string& path) { packagePath_ = path; }

    // Records that were refused (a name leaving its folder, a size past the cap, a record
    // cut short, a folder outside the parameter folder), sections skipped because they
    // name no part, table files that could not be written, since the last
    // ImportParameters began: one text each, naming the file and the reason, as they were
    // also logged and printed.
    const std::vector<std::string>& GetProblems() const { return problems_; }

    // The embedded file of the package's current section into the macro or icon folder
    // (put in place with the others by CommitFiles, which the imports run at their end).
    void ImportMacroFile(ParaFile& package);
    void ImportIconFile(ParaFile& package);
    // Deletes the regular files directly in the folder (not hidden ones, no subfolders,
    // no links, nothing reached through a link).
    void ClearFolder(const std::string& folder);
    // Appends the rest of the package's current section to the table file and writes it;
    // false when the write failed.
    [[nodiscard]] static bool CopySectionLines(ParaFile& package, ParaFile& table);
    // Sets each key of the rest of the package's current section in the table file (the
    // key's line replaced, or appended when the table has none), keeping the table's
    // other keys, and writes it; false when the write failed. Only keys that `takes`
    // accepts are set (all without one); the others are added to `refused`, once each. A
    // line whose value `takesLine` refuses is left out (it says why).
    [[nodiscard]] static bool SetSectionKeys(ParaFile& package, ParaFile& table, const KeyFilter& takes = nullptr,
                               std::vector<std::string>* refused = nullptr, const LineFilter& takesLine = nullptr);

    // Puts the embedded files read so far in place, flushed to the disk together; the
    // ones that could not be are problems.
    void CommitFiles();

private:
    friend std::vector<std::string> ImportParameterPackage(const std::string& path);

    // An embedded file waiting for CommitFiles, as the problems name it.
    struct PendingFile {
        std::string source;
        std::string name;
        std::string folder;
    };

    void ImportEmbeddedFile(ParaFile& package, bool macro);
    // The macro and icon folders as set before the import: its embedded files go there.
    void KeepFolders();
    // False, and reported, for a MachineParameters line that names a macro or icon folder
    // outside the parameter folder; true for every other line.
    bool FolderSettingTaken(const ParaFile& package, std::string_view key, std::string_view value);
    // The keys of the rest of the section that `takes` refuses, once each.
    static std::vector<std::string> KeysNotTaken(ParaFile& package, const KeyFilter& takes);
    // One problem listing the keys a section may not set.
    void ReportRefusedKeys(const ParaFile& package, const std::string& section, const std::vector<std::string>& keys);
    void ImportSection(ParaFile& package, int bit, int partMask, bool keepControllerAdr);
    // Logs, prints and keeps one problem.
    void Report(std::string text);
    // A section that names no part is skipped, and said so.
    void ReportUnknownSection(const ParaFile& package, const std::string& name);
    // A table file written after its part was taken; a failed write is a problem.
    void CheckWritten(bool written, const ParaFile& table);

    Live live_;
    int imported_ = 0;
    std::string packagePath_;
    std::vector<std::string> problems_;
    std::string macroFolder_;
    std::string iconFolder_;
    FileBatch files_;
    std::vector<PendingFile> pendingFiles_;
};

// The start-up import of a package named on the command line: runs before the table
// files are parsed and replaces their parts with the package's sections, as text. Parts
// that share a table file with others (MachineParameters and Offsets, GuiParameters and
// Importfilter) set their keys in it, the lead-screw maps replace theirs beside the
// surface map, the others replace the file; the macro and icon folders are taken from the
// MachineParameters section before any embedded file. Returns the problems (as
// ParameterImport::GetProblems, and a package that does not open), for the operator once
// the window stands; a package that does not open leaves the table files as they are.
std::vector<std::string> ImportParameterPackage(const std::string& path);
