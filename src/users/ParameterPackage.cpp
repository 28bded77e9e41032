/*
 * Writes parameter parts into a package file and brings them back in two ways. ExportParameters
 * walks PartNames and lets the owner of each chosen part write its section, into a temporary file
 * that replaces the target only when every part succeeded. ParameterImport::ImportParameters loads
 * sections into the live objects and saves those into their table files, whereas
 * ImportParameterPackage edits the tables directly and writes each once at the end. Macro and icon
 * records take the same path in both imports: ImportEmbeddedFile checks and collects them, and
 * CommitFiles must run afterwards to write them.
 */
#include "users/ParameterPackage.h"

#include "core/AxisAssignment.h"
#include "core/FillText.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/NumberFormat.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "import/DxfImportParams.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"
#include "io/Modbus.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/ToolTable.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int IconBytesPerLine = 32;

constexpr const char* MacrosName = "Macros";
constexpr const char* IconsName = "Icons";

// Ties a part's bit to its section name. The export and both imports go through this table, so a
// name changed here no longer matches the packages already written.
struct PartName {
    int bit;
    const char* name;
};

// In the order in which an export writes them.
constexpr PartName PartNames[] = {
    {PartMachineParameters, "MachineParameters"},
    {PartOffsets, "Offsets"},
    {PartToolList, "ToolList"},
    {PartHotkeys, "Hotkeys"},
    {PartGuiParameters, "GuiParameters"},
    {PartUserVariables, "UserVariables"},
    {PartIoMapping, "ioMapping"},
    {PartMacros, MacrosName},
    {PartIcons, IconsName},
    {PartLogic, "Logic"},
    {PartModbus, "Modbus"},
    {PartPitchCompensation, "PitchCompensation"},
    {PartImportfilter, "Importfilter"},
};

// ---- Lines -------------------------------------------------------------------------------

std::string_view KeyOf(std::string_view line)
{
    // Without a "=" the whole line is the key, because find gives npos and substr then runs to the
    // end. SetSectionKeys relies on this to tell "abc" from "abc=".
    return line.substr(0, line.find('='));
}

std::string_view ValueOf(std::string_view line)
{
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

// The number of "\" a line begins with, when a "[" follows them; -1 otherwise.
int BackslashesBeforeBracket(std::string_view line)
{
    const size_t count = line.find_first_not_of('\\');
    if (count == std::string_view::npos || line[count] != '[') return -1;
    return static_cast<int>(count);
}

// A macro line as the package carries it: one "\" more before a leading "[" (and before
// the "\"s that already stand before one), so that no line of the record begins a section.
std::string EscapeMacroLine(const std::string& line)
{
    // "[a" becomes "\[a" and "\[a" becomes "\\[a", so a macro line that already began with "\["
    // comes back unchanged; "\a" needs no escape and stays.
    return BackslashesBeforeBracket(line) >= 0 ? "\\" + line : line;
}

// And back: one "\" less where "\"s and a "[" begin the line.
std::string UnescapeMacroLine(const std::string& line)
{
    return BackslashesBeforeBracket(line) > 0 ? line.substr(1) : line;
}

// The keys a part's section may set in the table it shares with another part (or, for
// the lead-screw maps, with the surface map).
bool IsMachineParametersKey(std::string_view key)
{
    return GeneralConfig::IsPackageKey(key) || AxisAssignment::IsKey(key) || MachineConfig::IsAxesKey(key) ||
           ConfigTransformSet::IsCompensationKey(key);
}

bool IsOffsetsKey(std::string_view key)
{
    return MachineConfig::IsOffsetsKey(key) || ConfigTransformSet::IsWorkKey(key);
}

// The keys a refusal names; the others are counted.
constexpr size_t MaxListedKeys = 20;

// A count with its thousands grouped ("199,980").
std::string GroupedCount(size_t count)
{
    std::string digits = std::to_string(count);
    // The commas go in from the right, so that the positions still to come stay valid: "1234567"
    // becomes "1234,567" and then "1,234,567", while "999" is left alone.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// A name that stays in its folder.
bool IsBareFileName(std::string_view name)
{
    // Both kinds of slash are refused, so that the name cannot lead to another folder, and so is a
    // NUL, at which the c_str() given to the system calls would end early.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Two upper-case digits a byte, high half first: the bytes 10 and 255 give "0AFF", and a full icon
// line of 32 bytes has 64 characters.
std::string HexLine(const unsigned char* bytes, size_t count)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        line += Digits[bytes[i] >> 4];
        line += Digits[bytes[i] & 0x0F];
    }
    return line;
}

// ---- Folders -----------------------------------------------------------------------------

// A folder descriptor that closes itself.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    // The source is left with -1, so its destructor closes nothing and the descriptor is closed
    // once, by the new owner.
    FolderHandle(FolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens the folder itself (not a link in its place) for the *at calls.
FolderHandle OpenFolder(const std::string& folder)
{
    return FolderHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the folder is the backups' or the shipped sets' folder, or lies inside one:
// no package empties those.
bool IsKeptFolder(const std::string& folder)
{
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(folder, ec);
    // A folder that cannot be resolved counts as kept: in doubt nothing is emptied.
    if (ec) return true;
    for (const std::string& kept : {GetBackupDir(), GetDefaultsDir()}) {
        const fs::path base = fs::weakly_canonical(kept, ec);
        if (ec) return true;
        const fs::path relative = target.lexically_relative(base);
        // Both paths were resolved first, so links do not hide the relation. Against the base
        // "/p/b", "/p/b/x" gives "x" and "/p/b" itself gives ".", both kept; "/p/m" gives "../m"
        // and is not.
        if (!relative.empty() && *relative.begin() != "..") return true;
    }
    return false;
}

// The names of the regular files directly in the folder (links to regular files count)
// that are not hidden and end in the extension, in either case; sorted.
std::vector<std::string> FilesWithExtension(const std::string& folder, std::string_view extension)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.size() <= extension.size()) continue;
        const std::string_view tail = std::string_view(name).substr(name.size() - extension.size());
        // Only the file name's letters are lowered, so the extension has to be passed in lower
        // case: ".png" finds "A.PNG", but ".PNG" would find nothing.
        if (!std::equal(tail.begin(), tail.end(), extension.begin(), extension.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            continue;
        // This call has an error code of its own: a file whose type cannot be read is skipped,
        // whereas an error in ec would end the listing.
        std::error_code statError;
        if (fs::is_regular_file(it->path(), statError)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// ---- Export ------------------------------------------------------------------------------

void ExportMacroFiles(ParaFile& package)
{
    const std::string folder = GetMacroDir();
    for (const std::string& name : FilesWithExtension(folder, ".txt")) {
        ParaFile macro(ParaFile::SectionReader);
        // An unreadable macro is left out with a log entry only; the export does not count it as a
        // failure.
        if (!macro.OpenPath(folder + "/" + name)) {
            LogMessage(LogUserMessage, "ExportMacroFiles: %s not read", name.c_str());
            continue;
        }
        package.AddSection(MacrosName);
        // ImportEmbeddedFile expects these two lines in this order before the content.
        SetParaString(package, "Filename", name);
        size_t lines = 0;
        // The reader may hold one line for several equal ones in a row, so the repeats are
        // counted: a line with repeat 3 and one with repeat 1 make NumLines 4, which matches the
        // lines written below.
        for (size_t i = 0; i < macro.GetLineCount(); ++i) lines += macro.GetLineRepeat(i);
        SetParaInt(package, "NumLines", static_cast<int>(lines));
        for (size_t i = 0; i < macro.GetLineCount(); ++i)
            for (size_t n = macro.GetLineRepeat(i); n > 0; --n)
                package.AddLine(EscapeMacroLine(std::string(macro.GetLine(i))));
    }
}

void ExportIconFiles(const std::string& folder, ParaFile& package, std::string_view extension)
{
    for (const std::string& name : FilesWithExtension(folder, extension)) {
        const std::string path = folder + "/" + name;
        std::error_code ec;
        // The size is asked first so that an oversized file is not read into memory. When it
        // cannot be found out, the file is read all the same and the limit is checked on its
        // bytes.
        if (const auto size = fs::file_size(path, ec); !ec && size > static_cast<std::uintmax_t>(MaxEmbeddedFileSize)) {
            LogMessage(LogUserWarning, "ExportIconFiles: %s left out, its %ju bytes are more than a package carries",
                       name.c_str(), static_cast<std::uintmax_t>(size));
            continue;
        }
        std::string bytes;
        if (!ReadWholeFile(path, bytes) || static_cast<std::int64_t>(bytes.size()) > MaxEmbeddedFileSize) {
            LogMessage(LogUserMessage, "ExportIconFiles: %s not read", name.c_str());
            continue;
        }
        package.AddSection(IconsName);
        SetParaString(package, "Filename", name);
        // This counts bytes, and the import derives the lines from it: 70 bytes are written as
        // lines of 32, 32 and 6 bytes, and (70 + 31) / 32 gives the same 3 lines.
        SetParaInt(package, "Filesize", static_cast<int>(bytes.size()));
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (size_t at = 0; at < bytes.size(); at += IconBytesPerLine)
            package.AddLine(HexLine(data + at, std::min<size_t>(IconBytesPerLine, bytes.size() - at)));
    }
}

void ExportIcons(ParaFile& package)
{
    const std::string folder = GetIconDir();
    ExportIconFiles(folder, package, ".png");
    ExportIconFiles(folder, package, ".jpg");
}

// Writes one part; false, with the reason, when its writer failed.
bool ExportPart(ParaFile& package, int bit, bool withModules, std::string& reason)
{
    const std::string name = GetParameterPartName(bit);
    const auto missing = [&](const std::string& what) {
        reason = name + ": " + what;
        return false;
    };
    const auto checked = [&](bool written) {
        if (!written) reason = FillText(Translate("%s: the package could not be written"), {name});
        return written;
    };
    if (bit == PartHotkeys && !TheHotkeys) return missing(Translate("there is no hotkey table"));
    if (bit == PartUserVariables && !RealState) return missing(Translate("there are no program variables yet"));
    // Macros and icons open a section of their own for each file, so they leave before the common
    // AddSection; a folder without such files adds no section at all.
    if (bit == PartMacros) {
        ExportMacroFiles(package);
        return true;
    }
    if (bit == PartIcons) {
        ExportIcons(package);
        return true;
    }
    package.AddSection(name);
    switch (bit) {
    case PartMachineParameters:
        TheGeneralConfig.Save(package, withModules);
        TheAxisAssignment.Save(package);
        TheMachineConfig.SaveAxes(package);
        return true;
    case PartOffsets: TheMachineConfig.SaveOffsets(package); return true;
    case PartToolList: return checked(GlobalToolTable.Write(package));
    case PartHotkeys: return checked(TheHotkeys->WriteFile(false, package));
    case PartGuiParameters: return checked(TheGuiParameters.Save(package));
    case PartUserVariables:
        // The result is that of saving the variable file, which the store reports itself;
        // the package holds the variables either way.
        RealState->WriteAllVars(package);
        return true;
    case PartIoMapping: return checked(TheIoMapping.WriteMapping(package, withModules));
    case PartLogic: TheLogicArray.WriteFile(package); return true;
    case PartModbus: TheModbus.WriteTable(package); return true;
    case PartPitchCompensation: WriteAxisMappings(package); return true;
    case PartImportfilter: {
        DxfImportParams params;
        params.LoadConfig(GuiSettingsFile);
        return checked(params.SaveConfig(package));
    }
    default: return true;
    }
}

// A temporary name beside the package, hidden from listings.
fs::path TemporaryPackagePath(const fs::path& target)
{
    // The process id keeps two running programs apart and the counter two exports within one.
    // Because the name stands in the target's folder, the file can be renamed over the target
    // without crossing file systems.
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter.fetch_add(1)));
}

} // namespace

// ---- Part names --------------------------------------------------------------------------

std::string GetParameterPartName(int part)
{
    // ModuleAddresses has no entry here, so it gives an empty name, as does any value that is not
    // exactly one listed bit.
    for (const PartName& p : PartNames)
        if (p.bit == part) return p.name;
    return {};
}

int GetParameterPartBit(std::string_view name)
{
    for (const PartName& p : PartNames)
        if (name == p.name) return p.bit;
    return 0;
}

// ---- Export ------------------------------------------------------------------------------

bool ExportParameters(const std::string& path, int partMask, std::string* problem)
{
    LogMessage(LogUserMessage, "ExportParameters %s mask=%X", path.c_str(), static_cast<unsigned>(partMask));
    std::vector<std::string> failures;
    // Failures are collected rather than returned at once, so that the remaining parts are still
    // tried and the operator gets every reason in one message.
    const auto fail = [&](std::string reason) {
        LogMessage(LogUserWarning, "ExportParameters: %s", reason.c_str());
        failures.push_back(std::move(reason));
    };
    if (path.empty()) {
        if (problem) *problem = Translate("No file name was given for the package.");
        return false;
    }

    // A link at the path is followed, as every save of the program does.
    std::error_code ec;
    fs::path target = fs::absolute(path, ec);
    // Renaming over a link would replace the link itself, so the path becomes that of the file it
    // points to.
    if (fs::is_symlink(fs::symlink_status(target, ec))) target = fs::weakly_canonical(target, ec);
    const fs::path temp = TemporaryPackagePath(target);
    bool written = false;
    {
        ParaFile package(ParaFile::PackageWriter);
        if (package.Create(temp.string())) {
            const bool withModules = (partMask & ModuleAddresses) != 0;
            for (const PartName& part : PartNames) {
                if ((partMask & part.bit) == 0) continue;
                std::string reason;
                if (!ExportPart(package, part.bit, withModules, reason)) fail(reason);
            }
            written = package.Write();
            if (!written) fail(FillText(Translate("The package %s could not be written."), {path}));
        } else {
            // errno is copied first, because the calls that build the message may change it.
            const std::string reason = std::strerror(errno);
            fail(FillText(Translate("The package %s could not be created: %s"), {path, reason}));
        }
    }
    // A single failed part is enough to skip the rename, so a package already at the path stays as
    // it was.
    if (written && failures.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        fail(FillText(Translate("The package %s could not be created: %s"), {path, reason}));
    }
    if (!failures.empty()) {
        ::unlink(temp.c_str());
        if (problem) {
            problem->clear();
            for (const std::string& text : failures) *problem += (problem->empty() ? "" : "\n") + text;
        }
        return false;
    }
    return true;
}

// ---- Import ------------------------------------------------------------------------------

ParameterImport::ParameterImport() = default;

ParameterImport::ParameterImport(Live live) : live_(std::move(live)) {}

bool ParameterImport::NeedsGuiRefresh() const
{
    return (imported_ & (PartMachineParameters | PartIoMapping)) != 0;
}
bool ParameterImport::OffsetsImported() const { return (imported_ & PartOffsets) != 0; }
// This bit is set only when the module addresses were really read from an ioMapping section, not
// when they were merely asked for.
bool ParameterImport::NeedsReconnect() const { return (imported_ & ModuleAddresses) != 0; }
bool ParameterImport::MacrosImported() const { return (imported_ & PartMacros) != 0; }
bool ParameterImport::ToolsImported() const { return (imported_ & PartToolList) != 0; }
bool ParameterImport::VariablesImported() const { return (imported_ & PartUserVariables) != 0; }

void ParameterImport::Report(std::string text)
{
    LogMessage(LogUserWarning, "#PACKAGE %s", text.c_str());
    Print(text);
    problems_.push_back(std::move(text));
}

void ParameterImport::ReportUnknownSection(const ParaFile& package, const std::string& name)
{
    Report(FillText(Translate("Package %s: the section [%s] names no part; it was skipped."), {package.GetName(), name}));
}

void ParameterImport::CheckWritten(bool written, const ParaFile& table)
{
    if (!written) Report(FillText(Translate("The table file %s could not be written."), {table.GetName()}));
}

// Notes the folders in force before the package, since its machine parameters may set others;
// ImportEmbeddedFile then sends every record to the noted ones, wherever in the package it stands.
void ParameterImport::KeepFolders()
{
    macroFolder_ = GetMacroDir();
    iconFolder_ = GetIconDir();
}

bool ParameterImport::FolderSettingTaken(const ParaFile& package, std::string_view key, std::string_view value)
{
    // Other keys pass untouched, so the method can serve in the line filter for a whole section.
    if (key != "MacroDir" && key != "IconDir") return true;
    const std::string folder(value);
    if (folder.empty() || !FolderInsideParameterFolder(ResolveConfigPath(folder)).empty()) return true;
    Report(FillText(Translate("Package %s: %s=%s is not inside the parameter folder %s; the setting was not "
                              "imported."),
                    {package.GetName(), std::string(key), folder, GetParameterDir()}));
    return false;
}

void ParameterImport::ReportRefusedKeys(const ParaFile& package, const std::string& section,
                                        const std::vector<std::string>& keys)
{
    if (keys.empty()) return;
    // The first keys name what was refused; a package of a million stray keys is not
    // listed whole.
    std::string list;
    // With 25 refused keys, 20 are named and the text ends with "and 5 more"; with 20 or fewer the
    // list stands alone.
    const size_t named = std::min(keys.size(), MaxListedKeys);
    for (size_t i = 0; i < named; ++i) list += (i == 0 ? "" : ", ") + keys[i];
    if (named < keys.size())
        list = FillText(Translate("%s … and %s more"), {list, GroupedCount(keys.size() - named)});
    Report(FillText(Translate("Package %s: the section [%s] may not set %s; these keys were not imported."),
                    {package.GetName(), section, list}));
}

// Judges the section's lines without storing anything: ImportSection calls it after the part's
// owner has loaded, only to tell the operator which keys were passed over. A key that stands twice
// is named once.
std::vector<std::string> ParameterImport::KeysNotTaken(ParaFile& package, const KeyFilter& takes)
{
    RefusedKeys refused;
    while (!package.AtSectionEnd()) {
        const std::string line = package.NextLine();
        const std::string_view key = KeyOf(line);
        if (line.empty() || takes(key)) continue;
        refused.Add(key);
    }
    return std::move(refused.keys);
}

bool ParameterImport::ImportParameters(const std::string& path, int partMask)
{
    imported_ = 0;
    problems_.clear();
    KeepFolders();
    LogMessage(LogUserMessage, "ImportParameters %s mask=%X", path.c_str(), static_cast<unsigned>(partMask));
    bool keepControllerAdr = false;
    if ((partMask & ModuleAddresses) && TheGeneralConfig.GetFlag1()) {
        const bool take = live_.confirmModuleAddresses
                              ? live_.confirmModuleAddresses()
                              : AskOperator({Translate("Import Parameters"),
                                             Translate("The file to import includes hardware module addresses.\nLoading "
                                                       "them will disconnect the current modules. Are\nyou sure you "
                                                       "want to do that?\n(Choosing NO will keep the connected modules)")});
        if (!take) {
            // A "no" drops only the addresses: the other chosen parts are still imported, and the
            // flag passes the refusal on to TheGeneralConfig.Load when the machine parameters are
            // taken.
            partMask &= ~ModuleAddresses;
            keepControllerAdr = true;
        }
    }
    // The mask is empty when nothing was chosen, or when the addresses were the only choice and
    // the operator said no; the package is then not even opened.
    if (partMask == 0) return false;
    ParaFile package(ParaFile::SectionReader);
    if (!package.OpenPath(path)) {
        Report(FillText(Translate("The package %s could not be read."), {path}));
        return false;
    }
    for (std::string name = package.NextSection(); !name.empty(); name = package.NextSection()) {
        const int bit = GetParameterPartBit(name);
        if (bit == 0) {
            ReportUnknownSection(package, name);
            continue;
        }
        // The module addresses stand in the ioMapping section, so choosing them alone is enough to
        // take it.
        const bool selected = (partMask & bit) != 0 || (bit == PartIoMapping && (partMask & ModuleAddresses));
        if (!selected) continue;
        imported_ |= bit;
        ImportSection(package, bit, partMask, keepControllerAdr);
    }
    // Macro and icon files are only collected while the sections are read; without this last
    // commit those still waiting would not be written.
    CommitFiles();
    return true;
}

// Apart from macros and icons, the cases follow one pattern: an object loads the section and saves
// itself into its table, the table file is written, and CheckWritten reports a failure. For parts
// with a key filter, KeysNotTaken names the keys that do not belong to the section. This happens
// section by section, so a problem in a later one does not undo the earlier ones.
void ParameterImport::ImportSection(ParaFile& package, int bit, int partMask, bool keepControllerAdr)
{
    const bool withModules = (partMask & ModuleAddresses) != 0;
    switch (bit) {
    case PartMachineParameters: {
        TheAxisAssignment.Load(package, GetAxisLayoutSettings());
        for (std::string& text : TheMachineConfig.LoadAxes(package)) Report(std::move(text));
        // A folder outside the parameter folder is not taken: the one set stays.
        for (std::string& text : TheGeneralConfig.Load(package, !keepControllerAdr)) Report(std::move(text));
        ReportRefusedKeys(package, "MachineParameters", KeysNotTaken(package, &IsMachineParametersKey));
        TheAxisAssignment.Save(ParameterTableFile);
        TheMachineConfig.SaveAxes(ParameterTableFile);
        TheGeneralConfig.Save(ParameterTableFile, true);
        CheckWritten(ParameterTableFile.Write(), ParameterTableFile);
        // Built again with the machine type and axis flags just taken.
        TheAxisAssignment.Load(package, GetAxisLayoutSettings());
        break;
    }
    case PartOffsets:
        TheMachineConfig.LoadOffsets(package);
        TheMachineConfig.SaveOffsets(ParameterTableFile);
        CheckWritten(ParameterTableFile.Write(), ParameterTableFile);
        ReportRefusedKeys(package, "Offsets", KeysNotTaken(package, &IsOffsetsKey));
        break;
    case PartToolList:
        GlobalToolTable.Read(package);
        CheckWritten(GlobalToolTable.Write(ToolTableFile), ToolTableFile);
        break;
    case PartHotkeys:
        if (!TheHotkeys) break;
        TheHotkeys->ReadFile(false, package);
        CheckWritten(TheHotkeys->WriteFile(true, HotkeysFile), HotkeysFile);
        break;
    case PartGuiParameters:
        if (!live_.guiSettings) break;
        TheGuiParameters.Load(package);
        CheckWritten(TheGuiParameters.Save(GuiSettingsFile), GuiSettingsFile);
        ReportRefusedKeys(package, "GuiParameters", KeysNotTaken(package, &GuiParameters::IsPackageKey));
        break;
    case PartUserVariables:
        if (!RealState) break;
        RealState->ReadVars(package);
        CheckWritten(RealState->WriteAllVars(VariableTableFile), VariableTableFile);
        break;
    case PartIoMapping:
        // The open modules are closed before any address changes and checked again once the
        // addresses are read, so that the mapping is read only after the modules are settled.
        TheIoMapping.CloseModules();
        if (withModules) {
            TheIoMapping.ReadModules(package);
            imported_ |= ModuleAddresses;
        }
        TheIoMapping.CheckModulesOpen();
        // The mapping has told the operator about its broken entries already.
        for (const std::string& text : TheIoMapping.ReadMapping(package))
            problems_.push_back(FillText(Translate("Package %s, I/O mapping: %s"), {package.GetName(), text}));
        CheckWritten(TheIoMapping.WriteMapping(MappingTableFile, withModules), MappingTableFile);
        break;
    case PartMacros: ImportMacroFile(package); break;
    case PartIcons: ImportIconFile(package); break;
    case PartLogic:
        TheLogicArray.ReadFile(package);
        TheLogicArray.WriteFile(LogicArrayFile);
        CheckWritten(LogicArrayFile.Write(), LogicArrayFile);
        break;
    case PartModbus:
        TheModbus.ReadTable(package);
        TheModbus.WriteTable(ModbusTableFile);
        CheckWritten(ModbusTableFile.Write(), ModbusTableFile);
        break;
    case PartPitchCompensation:
        ReadAxisMappings(package);
        WriteAxisMappings(SpindleMappingFile);
        CheckWritten(SpindleMappingFile.Write(), SpindleMappingFile);
        ReportRefusedKeys(package, "PitchCompensation", KeysNotTaken(package, &IsAxisMappingKey));
        break;
    case PartImportfilter: {
        DxfImportParams params;
        params.LoadConfig(package);
        CheckWritten(params.SaveConfig(GuiSettingsFile), GuiSettingsFile);
        ReportRefusedKeys(package, "Importfilter", KeysNotTaken(package, &DxfImportParams::IsConfigKey));
        break;
    }
    default: break;
    }
}

void ParameterImport::ImportMacroFile(ParaFile& package)
{
    ImportEmbeddedFile(package, true);
}

void ParameterImport::ImportIconFile(ParaFile& package)
{
    ImportEmbeddedFile(package, false);
}

// Handles one record: a file to write or to delete, or, with "ClearDirectory", a folder to empty
// first. The folder, the header lines, the name, the count and the content are checked in turn
// before the named file is touched, and each refusal reports its reason and returns. The clearing
// comes before the checks of name and count, so it stands even when the rest of the record is
// refused. A file to write is only handed to the batch here.
void ParameterImport::ImportEmbeddedFile(ParaFile& package, bool macro)
{
    const std::string& source = package.GetName();
    const char* const countKey = macro ? "NumLines" : "Filesize";
    std::string line;
    // At the end of the section `line` keeps its last content, which is what the report on an
    // incomplete record quotes.
    const auto next = [&] {
        if (package.AtSectionEnd()) return false;
        line = package.NextLine();
        return true;
    };
    if (!next()) return;

    // The record: an optional "ClearDirectory", then "Filename" and the count.
    const bool clear = KeyOf(line) == "ClearDirectory";
    // Without "ClearDirectory" the line already read should be the "Filename" line. With it the
    // next one is fetched, and if there is none the record asks only for the clearing.
    const bool more = !clear || next();
    std::string name;
    bool named = false;
    int count = 0;
    bool counted = false;
    if (more && KeyOf(line) == "Filename") {
        named = true;
        name = ValueOf(line);
        // The count must stand directly after the name and under the right key: "Filesize" in a
        // macro record leaves counted false.
        counted = next() && KeyOf(line) == countKey && ParseInt(ValueOf(line), count);
    }
    const std::string what = named ? name : std::string("ClearDirectory");

    const std::string& kept = macro ? macroFolder_ : iconFolder_;
    const std::string configured = !kept.empty() ? kept : macro ? GetMacroDir() : GetIconDir();
    const std::string folder = FolderInsideParameterFolder(configured);
    if (folder.empty()) {
        Report(FillText(Translate("Package %s: the folder %s is not inside the parameter folder %s; %s was not "
                                  "imported."),
                        {source, configured, GetParameterDir(), what}));
        return;
    }
    std::error_code ec;
    const bool folderExists = fs::is_directory(folder, ec);
    // The files written so far go in first, as they came in the package.
    if (clear || count == 0) CommitFiles();
    if (clear && folderExists) {
        if (IsKeptFolder(folder))
            Report(FillText(Translate("Package %s: ClearDirectory would empty %s, which holds the backups or the "
                                      "shipped sets; the folder was left as it is."),
                            {source, folder}));
        else
            ClearFolder(folder);
    }
    if (!more) return;
    if (!named || !counted) {
        Report(FillText(Translate("Package %s: a record of the section %s is incomplete (\"%s\"); it was not "
                                  "imported."),
                        {source, macro ? MacrosName : IconsName, line}));
        return;
    }
    // The name goes to the *at calls below, where one such as "../x" would lead out of the opened
    // folder.
    if (!IsBareFileName(name)) {
        Report(FillText(Translate("Package %s: \"%s\" is no plain file name; the record was not imported."),
                        {source, name}));
        return;
    }
    // A macro's count has no upper bound here, since the loop below stops as soon as the section
    // runs out of lines.
    if (count < 0 || (!macro && count > MaxEmbeddedFileSize)) {
        Report(FillText(Translate("Package %s: %s=%s for %s is out of range; it was not imported."),
                        {source, countKey, IntToString(count), name}));
        return;
    }

    // Every line of the record must stand in the section: one past its end belongs to
    // the next section, or to nothing.
    const int lineCount = macro ? count : (count + IconBytesPerLine - 1) / IconBytesPerLine;
    // The content is gathered in memory first, so that a record that breaks off leaves an existing
    // file of that name untouched.
    std::string bytes;
    int remaining = count;
    for (int i = 0; i < lineCount; ++i) {
        if (!next()) {
            Report(FillText(Translate("Package %s: the record of %s ends after %s of its %s lines; it was not "
                                      "imported."),
                            {source, name, IntToString(i), IntToString(lineCount)}));
            return;
        }
        if (macro) {
            bytes += UnescapeMacroLine(line);
            bytes += '\n';
            continue;
        }
        // Takes the least of what the line holds, what a line may hold and what is still to come:
        // for 70 bytes the third line finds remaining at 6, so its digits beyond the twelfth are
        // ignored.
        const int pairs = std::min({static_cast<int>(line.size() / 2), IconBytesPerLine, remaining});
        for (int k = 0; k < pairs; ++k)
            bytes += static_cast<char>(HexToInt(std::string_view(line).substr(static_cast<size_t>(2 * k), 2)));
        remaining -= IconBytesPerLine;
    }

    // A missing folder is made for a file, not for a deletion.
    if (!folderExists && (count == 0 || !fs::create_directories(folder, ec))) {
        // With a count of 0 there is nothing to delete in a folder that does not exist, so that
        // case ends without a report.
        if (count > 0)
            Report(FillText(Translate("Package %s: the folder %s cannot be made (%s); %s was not imported."),
                            {source, folder, ec.message(), name}));
        return;
    }
    // From here on the work goes through the opened descriptor, so that the check and the deletion
    // concern the same folder even if its path is renamed meanwhile.
    const FolderHandle dir = OpenFolder(folder);
    if (!dir.IsOpen()) {
        const std::string reason = std::strerror(errno);
        Report(FillText(Translate("Package %s: the folder %s cannot be opened (%s); %s was not imported."),
                        {source, folder, reason, name}));
        return;
    }
    // The name must not be taken by a link or anything but a file: that stays as it is.
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW looks at the link itself and not at its target; without it a link to a
    // regular file would pass as one.
    const bool exists = ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        Report(FillText(Translate("Package %s: %s in %s is a link or no regular file; it was not replaced."),
                        {source, name, folder}));
        return;
    }
    if (count == 0) {
        // A count of 0 is an order to delete, and a file that is not there is no error.
        if (exists && ::unlinkat(dir.Get(), name.c_str(), 0) != 0) {
            const std::string reason = std::strerror(errno);
            Report(FillText(Translate("Package %s: %s in %s could not be deleted (%s)."), {source, name, folder, reason}));
        }
        return;
    }
    // Written with the others at the end of the import (CommitFiles), flushed to the disk
    // together.
    std::string error;
    // An entry goes into pendingFiles_ only for a file the batch took, because CommitFiles looks a
    // failure up there by its index in the batch.
    if (files_.Add(dir.Get(), name, bytes, &error))
        pendingFiles_.push_back({source, name, folder});
    else
        Report(FillText(Translate("Package %s: %s in %s could not be written (%s)."), {source, name, folder, error}));
}

void ParameterImport::CommitFiles()
{
    for (const FileBatch::Failure& failure : files_.Commit()) {
        const PendingFile& file = pendingFiles_[failure.index];
        Report(FillText(Translate("Package %s: %s in %s could not be written (%s)."),
                        {file.source, file.name, file.folder, failure.reason}));
    }
    // Emptied at every commit, so that the next file added has the same index here as in the
    // batch.
    pendingFiles_.clear();
}

// Removes the regular files directly in the folder; hidden names, subfolders and links stay. A
// file that cannot be deleted is reported and the others are still tried.
void ParameterImport::ClearFolder(const std::string& folder)
{
    const FolderHandle dir = OpenFolder(folder);
    const auto failed = [&] {
        const std::string reason = std::strerror(errno);
        Report(FillText(Translate("The folder %s could not be emptied (%s)."), {folder, reason}));
    };
    if (!dir.IsOpen()) {
        failed();
        return;
    }
    // The names first: the listing is not to see its own deletions.
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dir stays
    // open for the deletions.
    const int listFd = ::dup(dir.Get());
    DIR* listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!listing) {
        // Reported before the close, which could overwrite the errno that the message needs.
        failed();
        if (listFd >= 0) ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(dir.Get(), name.c_str(), 0) != 0) {
            const std::string reason = std::strerror(errno);
            Report(FillText(Translate("%s in %s could not be deleted (%s)."), {name, folder, reason}));
        }
    }
}

void ParameterImport::RefusedKeys::Add(std::string_view key)
{
    // emplace tells whether the key is new, so the keys a, b, a are kept as a, b: each once, in
    // the order of appearance.
    if (seen.emplace(key).second) keys.emplace_back(key);
}

// Appends the remaining lines as they are, empty ones and repeated keys included; a caller that
// wants to replace the table's content clears it first.
void ParameterImport::CopySectionLines(ParaFile& package, ParaFile& table)
{
    while (!package.AtSectionEnd()) table.AddLine(package.NextLine());
}

// Merges a section into a table: the keys the package names are set, and the table's other lines
// stay. `takes` decides by the key, and what it refuses is gathered in `refused`; `takesLine`
// decides by key and value and has to report a refusal itself. An empty filter takes everything.
void ParameterImport::SetSectionKeys(ParaFile& package, ParaFile& table, const KeyFilter& takes,
                                     RefusedKeys* refused, const LineFilter& takesLine)
{
    while (!package.AtSectionEnd()) {
        const std::string line = package.NextLine();
        if (line.empty()) continue;
        const std::string_view key = KeyOf(line);
        if (takes && !takes(key)) {
            if (refused) refused->Add(key);
            continue;
        }
        if (takesLine && !takesLine(key, ValueOf(line))) continue;
        // Equal lengths mean that KeyOf found no "=". "abc=" has a key of 3 and a line of 4
        // characters and goes on to SetValue with an empty value.
        if (key.size() == line.size()) {
            // A line without a value is a key of its own (read as an empty value).
            if (table.FindKey(line) < 0) table.AddLine(line);
            continue;
        }
        table.SetValue(key, ValueOf(line));
    }
}

// ---- The command-line import -------------------------------------------------------------

namespace {

// Keeps the lines of the table whose keys `keep` takes (its empty lines go).
void KeepLines(ParaFile& table, const ParameterImport::KeyFilter& keep)
{
    // The lines are copied out first, because clearing the table would take away what the views
    // refer to.
    std::vector<std::string> kept;
    for (size_t i = 0; i < table.GetLineCount(); ++i) {
        const std::string_view line = table.GetLine(i);
        if (!line.empty() && keep(KeyOf(line))) kept.emplace_back(line);
    }
    table.ClearLines();
    for (const std::string& line : kept) table.AddLine(line);
}

} // namespace

// Works on the tables rather than on the live objects, unlike ImportParameters, takes every
// section whose name is known and asks no question. The returned texts are the problems met on the
// way; an empty list means that nothing was reported.
std::vector<std::string> ImportParameterPackage(const std::string& path)
{
    LogMessage(LogUserMessage, "ImportParameterPackage %s", path.c_str());
    ParameterImport import;
    // The embedded files go to the folders set before the package: a package that sets
    // others sets them for later.
    import.KeepFolders();
    ParaFile package(ParaFile::SectionReader);
    if (!package.OpenPath(path)) {
        import.Report(FillText(Translate("The package %s could not be read."), {path}));
        return import.problems_;
    }
    // Each table changed is written once, after the whole package: a package of many
    // sections costs one write of each, not one a section.
    std::vector<ParaFile*> changed;
    const auto change = [&](ParaFile& table) {
        // Tables are compared by address, so one touched by several sections, such as the
        // parameter table by machine parameters and offsets, is listed once.
        if (std::find(changed.begin(), changed.end(), &table) == changed.end()) changed.push_back(&table);
    };
    // For tables that take their whole content from one part: the section replaces the old lines,
    // so what the package leaves out is gone, and of two such sections the later one stays.
    const auto replace = [&](ParaFile& table) {
        table.ClearLines();
        ParameterImport::CopySectionLines(package, table);
        change(table);
    };
    const auto setKeys = [&](ParaFile& table, const std::string& section, const ParameterImport::KeyFilter& takes) {
        ParameterImport::RefusedKeys refused;
        ParameterImport::SetSectionKeys(package, table, takes, &refused);
        change(table);
        import.ReportRefusedKeys(package, section, refused.keys);
    };
    for (std::string name = package.NextSection(); !name.empty(); name = package.NextSection()) {
        switch (GetParameterPartBit(name)) {
        case PartMachineParameters: {
            // Every line of a folder key is judged as it is copied (a key may stand in the
            // package more than once): one outside the parameter folder is refused and said,
            // the last one taken is the folder for later use.
            std::optional<std::string> macroDir, iconDir;
            const auto takesFolder = [&](std::string_view key, std::string_view value) {
                if (!import.FolderSettingTaken(package, key, value)) return false;
                if (key == "MacroDir") macroDir = value;
                if (key == "IconDir") iconDir = value;
                return true;
            };
            // The table holds the offsets too: a package without them keeps this machine's.
            ParameterImport::RefusedKeys refused;
            ParameterImport::SetSectionKeys(package, ParameterTableFile, &IsMachineParametersKey, &refused, takesFolder);
            change(ParameterTableFile);
            if (macroDir) SetMacroDir(*macroDir);
            if (iconDir) SetIconDir(*iconDir);
            import.ReportRefusedKeys(package, name, refused.keys);
            break;
        }
        case PartOffsets: setKeys(ParameterTableFile, name, &IsOffsetsKey); break;
        case PartToolList: replace(ToolTableFile); break;
        case PartHotkeys: replace(HotkeysFile); break;
        case PartGuiParameters: setKeys(GuiSettingsFile, name, &GuiParameters::IsPackageKey); break;
        case PartUserVariables: replace(VariableTableFile); break;
        case PartIoMapping: replace(MappingTableFile); break;
        case PartMacros: import.ImportMacroFile(package); break;
        case PartIcons: import.ImportIconFile(package); break;
        case PartLogic: replace(LogicArrayFile); break;
        case PartModbus: replace(ModbusTableFile); break;
        case PartPitchCompensation:
            // The surface map's lines stay; the lead-screw maps are the package's.
            KeepLines(SpindleMappingFile, [](std::string_view key) { return !IsAxisMappingKey(key); });
            // The old map lines had to be dropped first, because setKeys alone would leave those
            // that the package does not name.
            setKeys(SpindleMappingFile, name, &IsAxisMappingKey);
            break;
        case PartImportfilter: setKeys(GuiSettingsFile, name, &DxfImportParams::IsConfigKey); break;
        default: import.ReportUnknownSection(package, name); break;
        }
    }
    // A table that cannot be written is reported and the rest are still written; the embedded
    // files follow last, since their records were only collected.
    for (ParaFile* table : changed) import.CheckWritten(table->Write(), *table);
    import.CommitFiles();
    return import.problems_;
}
