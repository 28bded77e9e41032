/*
 * Looks up named values as lines of one small text file. Each read or write works out the path and
 * loads the file afresh, with nothing cached between calls. A write rebuilds the content in memory
 * from the lines just read, so of two overlapping writers the later would drop the earlier one's
 * value.
 */
#include "users/StoreRegistry.h"

#include "core/Folders.h"
#include "platform/AtomicFile.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A file larger than this is no store of ours and is not read.
constexpr std::streamoff MaxStoreBytes = 64 * 1024;

bool IsUsableFolder(const std::string& folder)
{
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsFitName(const std::string& name)
{
    // An '=' would move the split: name "a=b" with value "c" would read back as name "a" with
    // value "b=c".
    return !name.empty() && name.find_first_of("=\r\n") == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsFitValue(const std::string& value)
{
    // An '=' is fine here, since a read cuts only after the name's own prefix; an empty value is
    // stored as "name=".
    return value.find_first_of("\r\n") == std::string::npos && value.find('\0') == std::string::npos;
}

// The whole file; empty when it is missing, unreadable or too large.
std::string ReadStore(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    if (in.tellg() > MaxStoreBytes) return {};
    in.seekg(0);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

StoreRegistry::StoreRegistry(std::string machineFolder, std::string fallbackFolder)
    : machineFolder_(std::move(machineFolder)), fallbackFolder_(std::move(fallbackFolder))
{
}

std::string StoreRegistry::GetPath() const
{
    // The real machine-wide folder is used only when neither folder was given, so a store built
    // with just a fall-back stays out of it.
    const std::string machine = machineFolder_.empty() && fallbackFolder_.empty() ? GetMachineDataDir() : machineFolder_;
    if (IsUsableFolder(machine)) return machine + "/" + FileName;
    return (fallbackFolder_.empty() ? GetUserDataDir() : fallbackFolder_) + "/" + FileName;
}

void StoreRegistry::ReadSysRun(std::string& text) const
{
    // ReadValue leaves the text untouched when it finds nothing, so old content must go first.
    text.clear();
    ReadValue(SysRunName, text);
}

bool StoreRegistry::WriteSysRun(const std::string& text)
{
    return WriteValue(SysRunName, text);
}

bool StoreRegistry::ReadValue(const std::string& name, std::string& text) const
{
    if (!IsFitName(name)) return false;
    std::istringstream lines(ReadStore(GetPath()));
    // The '=' belongs to the prefix so that "SysRun" does not match a line "SysRun2=5".
    const std::string prefix = name + "=";
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        text = line.substr(prefix.size());
        return true;
    }
    return false;
}

bool StoreRegistry::WriteValue(const std::string& name, const std::string& text)
{
    if (!IsFitName(name) || !IsFitValue(text)) return false;
    const std::string path = GetPath();
    std::istringstream lines(ReadStore(path));
    const std::string prefix = name + "=";
    std::string content;
    bool replaced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            // Later lines of the same name are dropped, leaving one; the new text takes the place
            // of the first, the one ReadValue returns.
            if (replaced) continue;
            line = prefix + text;
            replaced = true;
        }
        content += line + "\n";
    }
    if (!replaced) content += prefix + text + "\n";
    return WriteFileAtomically(path, content);
}
