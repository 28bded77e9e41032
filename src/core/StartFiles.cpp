#include "core/StartFiles.h"

#include "core/FillText.h"
#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// A byte no text file of the program holds: a control character other than tab, or a
// NUL (a UTF-16 file without its byte-order mark is full of them).
bool HoldsNonText(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool IsReadableSetting(std::string_view line)
{
    const size_t equals = line.find('=');
    return equals != std::string_view::npos && equals > 0 && !HoldsNonText(line);
}

// The last record when it is a line that ends without its line end.
bool LastLineUnended(const ParaFile& file)
{
    const size_t count = file.GetLineCount();
    return count > 0 && file.GetLineRepeat(count - 1) == 1 && !file.GetLine(count - 1).empty() &&
           file.GetLineEnd(count - 1) == ParaFile::LineEnd::None;
}

struct StartFile {
    ParaFile* file;
    bool mayBeEmpty;
};

// The name of the n-th copy kept of a damaged file: "<path>.damaged", then
// "<path>.damaged.2", ...
std::string KeptName(const std::string& path, int n)
{
    return path + ".damaged" + (n == 1 ? std::string() : "." + std::to_string(n));
}

// The first kept name that names nothing yet: every earlier copy stays.
int FreeKeptNumber(const std::string& path)
{
    int n = 1;
    std::error_code error;
    while (std::filesystem::symlink_status(KeptName(path, n), error).type() != std::filesystem::file_type::not_found)
        ++n;
    return n;
}

// Copies the file as it stands on the disk to the first free kept name from `n` on, never
// over another file; the name taken, or empty and `error` says why.
std::string KeepCopy(const std::string& path, int n, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = std::strerror(errno);
        return {};
    }
    for (;; ++n) {
        const std::string kept = KeptName(path, n);
        const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = std::strerror(errno);
            return {};
        }
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) break;
            written += static_cast<size_t>(done);
        }
        const bool whole = written == bytes.size() && ::fsync(fd) == 0;
        if (!whole) error = std::strerror(errno);
        ::close(fd);
        if (!whole) {
            ::unlink(kept.c_str());
            return {};
        }
        return kept;
    }
}

// Whether the file holds a hotkey setting beyond its version: an assignment, or a line of
// an older layout.
bool HoldsHotkeys(const ParaFile& file)
{
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        if (IsReadableSetting(line) && !line.starts_with("HK_File_Version=")) return true;
    }
    return false;
}

// Puts the hotkeys of a new installation into the file: the shipped sets' hotkey file
// ("defaults/Hotkeys.txt" of the resources), its settings without the comments. False when
// that cannot be read.
bool TakeNewInstallationHotkeys(ParaFile& file)
{
    const std::string shipped = GetResourceSubDir("defaults") + "/Hotkeys.txt";
    std::ifstream in(shipped, std::ios::binary);
    std::vector<std::string> settings;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with(";") && IsReadableSetting(line)) settings.push_back(line);
    }
    if (settings.empty()) {
        LogMessage(LogUserMessageAlways, "#PARAMETERS the hotkeys of a new installation cannot be read from %s",
                   shipped.c_str());
        return false;
    }
    file.ClearLines();
    for (const std::string& line : settings) file.AddLine(line);
    return true;
}

} // namespace

std::string ForeignFileReason(const ParaFile& file, bool mayBeEmpty)
{
    bool anyText = false;
    bool anySetting = false;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        if (line.empty()) continue;
        if (HoldsNonText(line)) return Translate("it holds bytes that are not text");
        anyText = true;
        anySetting = anySetting || IsReadableSetting(line);
    }
    if (!anyText) return mayBeEmpty ? std::string() : Translate("it is empty");
    if (!anySetting) return Translate("it holds no readable setting");
    if (LastLineUnended(file))
        return FillText(Translate("its last line \"%s\" has no end: the file is cut short"),
                        {std::string(file.GetLine(file.GetLineCount() - 1))});
    // Cut after a whole line: fewer lines than the save that wrote it put in.
    if (const std::optional<size_t> stated = file.StatedLineCount(); stated && file.GetLineTotal() < *stated)
        return FillText(Translate("it holds %s of the %s lines the program wrote: the file is cut short"),
                        {std::to_string(file.GetLineTotal()), std::to_string(*stated)});
    return {};
}

void KeepReadableLines(ParaFile& file)
{
    std::vector<std::string> kept;
    const size_t complete = file.GetLineCount() - (LastLineUnended(file) ? 1 : 0);
    for (size_t i = 0; i < complete; ++i)
        if (IsReadableSetting(file.GetLine(i))) kept.emplace_back(file.GetLine(i));
    file.ClearLines();
    for (const std::string& line : kept) file.AddLine(line);
}

bool ConfirmMissingTables(const MainTables& found)
{
    if (!found.earlierStart || found.missing.empty()) return true;
    std::string names;
    bool users = false;
    for (const std::string& name : found.missing) {
        LogMessage(LogUserMessageAlways, "#PARAMETERS %s is missing beside the tables of an earlier start",
                   name.c_str());
        names += "\n" + name;
        users = users || name == "Users.txt";
    }
    std::string text = FillText(Translate("The data folder %s holds the tables of an earlier start, but these are "
                                          "missing:%s\n\nYes: make them anew with their defaults and start.\nNo: end "
                                          "the program and leave the data folder as it is."),
                                {GetParameterDir(), names});
    if (users)
        text += "\n\n" + Translate("Without Users.txt the Administrator and the Default User stay locked until a user "
                                    "with the right to change passwords sets their passwords.");
    if (AskOperator({Translate("Missing tables"), text})) {
        LogMessage(LogUserMessageAlways, "#PARAMETERS the missing tables are made anew with their defaults");
        return true;
    }
    LogMessage(LogUserMessageAlways, "#PARAMETERS the start ends: the missing tables are not made");
    return false;
}

bool ConfirmStartFiles(bool tablesExisted)
{
    const StartFile startFiles[] = {{&ParameterTableFile, !tablesExisted}, {&HotkeysFile, true}};
    for (const StartFile& start : startFiles) {
        ParaFile& file = *start.file;
        const std::string reason = ForeignFileReason(file, start.mayBeEmpty);
        if (reason.empty()) continue;
        const std::string path = file.GetName();
        const int keptNumber = FreeKeptNumber(path);
        std::string kept = KeptName(path, keptNumber);
        LogMessage(LogUserMessageAlways, "#PARAMETERS %s was not written by the program: %s", path.c_str(),
                   reason.c_str());
        const bool useDefaults = AskOperator(
            {Translate("Damaged start file"),
             FillText(Translate("The start file %s was not written by this program: %s.\n\nYes: start with the "
                                "defaults for the settings that cannot be read (the file is kept as %s).\nNo: end "
                                "the program and leave the file as it is."),
                      {path, reason, kept})});
        if (!useDefaults) {
            LogMessage(LogUserMessageAlways, "#PARAMETERS the start ends: %s left as it is", path.c_str());
            return false;
        }
        // An earlier copy is never written over: a name taken meanwhile moves the copy on.
        std::string error;
        const std::string taken = KeepCopy(path, keptNumber, error);
        if (taken.empty()) {
            LogMessage(LogUserMessageAlways, "#PARAMETERS %s cannot be kept as %s (%s): the start ends", path.c_str(),
                       kept.c_str(), error.c_str());
            ShowOperatorMessage({Translate("Damaged start file"),
                                 FillText(Translate("%s cannot be kept as %s (%s); the program ends and leaves the "
                                                    "file as it is."),
                                          {path, kept, error})});
            return false;
        }
        kept = taken;
        LogMessage(LogUserMessageAlways, "#PARAMETERS %s kept as %s; the defaults are taken", path.c_str(),
                   kept.c_str());
        KeepReadableLines(file);
        // The hotkeys' defaults are a new installation's assignments.
        if (&file == &HotkeysFile && !HoldsHotkeys(file) && TakeNewInstallationHotkeys(file))
            LogMessage(LogUserMessageAlways, "#PARAMETERS %s holds the hotkeys of a new installation", path.c_str());
        WriteOrTell(file);
    }
    return true;
}
