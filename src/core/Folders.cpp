/*
 * Works out the program's folders from the environment, the executable's location and two stored
 * settings, and tests, creates or opens what lies there. DataRoot and GetResourceSubDir give the
 * roots of the writable and the shipped folders; the machine-wide and temporary folders stand
 * apart. The macro and icon folders are held in memory, each behind its own lock: a setter
 * converts to the stored form, and a getter resolves that again against the current parameter
 * folder. Relative variables are resolved against the working folder, so
 * MakeFolderVariablesAbsolute has to run before that changes.
 */
#include "core/Folders.h"

#include "core/Language.h"
#include "platform/DefaultApplication.h"
#include "platform/DesktopLauncher.h"
#include "platform/Process.h"
#include "platform/UserDirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Part of the default data, installed resources and machine-wide paths alike; changing it moves
// all three away from folders that already exist.
const char* const AppFolder = "corvanto2";
const std::string TestFileName = "Testfile.tst";
const std::string TestMessage = "Testmessage to check file system rights.";

// The root "/" keeps its slash, so a path never becomes empty here; "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An environment variable naming a folder, made absolute; empty when unset or empty.
std::string FolderFromEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(value, ec);
    // When the working folder cannot be determined, the value is used as given and may still be
    // relative. MakeFolderVariablesAbsolute tests for that.
    return WithoutTrailingSlash((ec ? fs::path(value) : absolute).lexically_normal().string());
}

std::string DataRoot()
{
    std::string root = FolderFromEnv("CORVANTO_DATA");
    return root.empty() ? UserDataHome() + "/" + AppFolder : root;
}

// One folder setting read by the interpreter's threads while a dialog may change it.
class StoredFolder {
public:
    // value_ is initialised from defaultName_, which works because defaultName_ is declared first.
    explicit StoredFolder(std::string defaultName)
        : defaultName_(std::move(defaultName)), value_(defaultName_)
    {
    }
    std::string Get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(const std::string& path)
    {
        // The stored form is worked out before the lock is taken, so readers wait for no more than
        // the move.
        std::string stored = path.empty() ? defaultName_ : MakeConfigRelativePath(path);
        std::lock_guard lock(mutex_);
        value_ = std::move(stored);
    }

private:
    const std::string defaultName_;
    mutable std::mutex mutex_;
    std::string value_;
};

StoredFolder& MacroFolder()
{
    // Built on the first call, so it also works during static initialisation, and the language
    // makes that first call thread-safe.
    static StoredFolder folder("macros");
    return folder;
}

StoredFolder& IconFolder()
{
    static StoredFolder folder("icons");
    return folder;
}

// A path split the way the configuration reads it: the last component is the name
// unless the path ends in '/', which makes every component a folder.
struct SplitPath {
    std::vector<std::string> dirs;
    std::string name;
};

// "/a/b/c" gives the folders a, b and the name c; with trailingSlash it gives a, b, c and an empty
// name. The root is dropped, and the empty last part that a trailing '/' produces is skipped.
SplitPath Split(const fs::path& normal, bool trailingSlash)
{
    SplitPath split;
    for (const auto& part : normal.relative_path()) {
        if (!part.empty()) split.dirs.push_back(part.string());
    }
    if (!trailingSlash && !split.dirs.empty()) {
        split.name = split.dirs.back();
        split.dirs.pop_back();
    }
    return split;
}

// Compares whole components of the path text and follows no links: "/a/bc" against "/a/b" gives
// "../bc" and is outside, although the strings share a prefix. The folder itself gives "." and
// counts as inside.
bool IsInside(const fs::path& path, const fs::path& folder)
{
    const auto rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

// Opens the test file without following a link planted under its name: in a shared
// folder such as /tmp it could otherwise truncate someone else's file.
int OpenTestFile(const std::string& file, int flags)
{
    int fd;
    // A signal may interrupt open before it finishes; that is no failure of the folder, so the
    // call is repeated.
    do {
        fd = open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteTestFile(const std::string& file)
{
    const int fd = OpenTestFile(file, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    const std::string line = TestMessage + "\n";
    bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close comes first in the condition so that it runs even after a failed write. Its result
    // counts because some file systems report a write error only then.
    return close(fd) == 0 && ok;
}

bool ReadTestFile(const std::string& file)
{
    const int fd = OpenTestFile(file, O_RDONLY);
    if (fd < 0) return false;
    // Room for the message, its newline and one byte more; only the text before the first newline
    // is compared.
    std::string text(TestMessage.size() + 2, '\0');
    const ssize_t n = read(fd, text.data(), text.size());
    close(fd);
    if (n < 0) return false;
    text.resize(static_cast<size_t>(n));
    return text.substr(0, text.find('\n')) == TestMessage;
}

} // namespace

std::string GetParameterDir() { return DataRoot(); }
std::string GetDefaultsDir() { return GetParameterDir() + "/defaults/"; }
std::string GetBackupDir() { return GetParameterDir() + "/backup/"; }
std::string GetHelpDir() { return GetParameterDir() + "/Help/"; }

// A lookup that fails with an error counts as a missing file, because exists then returns false.
std::string FindManual(const std::string& fileName)
{
    const std::string own = GetHelpDir() + fileName;
    const std::string shipped = GetResourceSubDir("Help") + "/" + fileName;
    std::error_code ec;
    if (!fs::exists(own, ec) && fs::exists(shipped, ec)) return shipped;
    return own;
}

std::string ResourcesDirForExecutable(const std::string& executable)
{
    const fs::path programDir = fs::path(executable).lexically_normal().parent_path();
    // For /usr/bin/corvanto2 this is /usr/share/corvanto2. For /opt/corvanto2/bin/corvanto2 it is
    // /opt/corvanto2/share/corvanto2, and when that is missing the last return gives
    // /opt/corvanto2.
    const fs::path installed = (programDir.parent_path() / "share" / AppFolder).lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return WithoutTrailingSlash(installed.string());
#if defined(CORVANTO_BUILD_DIR)
    if (IsInside(executable, CORVANTO_BUILD_DIR))
        return std::string(CORVANTO_BUILD_DIR) + "/resources";
#endif
    return WithoutTrailingSlash(programDir.parent_path().string());
}

std::string GetResourceSubDir(const std::string& name)
{
    std::string root = FolderFromEnv("CORVANTO_RESOURCES");
    if (root.empty()) root = ResourcesDirForExecutable(GetExecutablePath());
    if (name.empty()) return root;
    // A root of "/" is left out of the join, otherwise "lang" would become "//lang".
    return (root == "/" ? "" : root) + "/" + name;
}

std::string GetResourcesDir() { return GetResourceSubDir(""); }
std::string GetLangDir() { return GetResourceSubDir("lang"); }
std::string GetToolsDir() { return GetResourceSubDir("tools"); }
std::string GetStlDir() { return GetResourceSubDir("stl"); }
std::string GetImageFile() { return GetResourceSubDir("images") + "/"; }
std::string GetUpdateFile() { return GetResourceSubDir("update") + "/"; }

std::string GetUserDataDir() { return DataRoot(); }

std::string GetMachineDataDir()
{
    std::string folder = FolderFromEnv("CORVANTO_MACHINE_DATA");
    return folder.empty() ? std::string("/var/lib/") + AppFolder : folder;
}

void MakeFolderVariablesAbsolute()
{
    for (const char* name : {"CORVANTO_DATA", "CORVANTO_RESOURCES", "CORVANTO_MACHINE_DATA"}) {
        const char* value = std::getenv(name);
        if (!value || !*value || value[0] == '/') continue;
        const std::string absolute = FolderFromEnv(name);
        // FolderFromEnv may hand back a relative path when resolving fails; the variable then
        // keeps its old value. setenv may invalidate pointers from getenv, hence the need to run
        // before other threads start.
        if (!absolute.empty() && absolute[0] == '/') setenv(name, absolute.c_str(), 1);
    }
}

std::string GetTempDir()
{
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    // The lookup fails, for instance, when $TMPDIR names something that is not a folder.
    return ec ? "/tmp" : WithoutTrailingSlash(temp.string());
}

std::string GetExecutablePath() { return ExecutablePath(); }

std::string GetProgramDir()
{
    const std::string exe = GetExecutablePath();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// With the parameter folder /home/u/.local/share/corvanto2, the path
// /home/u/.local/share/Other/macros shares four folders with it. One ".." and "Other" remain, two
// steps, so the result is "../Other/macros". The name itself is not counted as a step.
// /home/u/macros would need three "..", so it stays absolute.
std::string MakeConfigRelativePath(const std::string& path)
{
    if (path.empty() || path[0] != '/') return path;

    // Taken from the path as given, since normalising can add a slash of its own: "/a/b/.."
    // becomes "/a/".
    const bool trailing = path.back() == '/';
    const SplitPath target = Split(fs::path(path).lexically_normal(), trailing);
    const SplitPath base = Split(fs::path(GetParameterDir()).lexically_normal(), true);

    size_t common = 0;
    while (common < target.dirs.size() && common < base.dirs.size() &&
           target.dirs[common] == base.dirs[common])
        ++common;
    std::vector<std::string> relative(base.dirs.size() - common, "..");
    relative.insert(relative.end(), target.dirs.begin() + static_cast<long>(common),
                    target.dirs.end());
    // Further away, the relative form would only break when the parameter folder moves.
    if (relative.size() > 2) return path;

    std::string result;
    for (const auto& dir : relative) result += dir + "/";
    result += target.name;
    // Empty when the path is the parameter folder written with a trailing '/'; "." keeps it apart
    // from an unset folder, which Set would replace by the default.
    return result.empty() ? "." : result;
}

std::string ResolveConfigPath(const std::string& stored)
{
    if (!stored.empty() && stored[0] == '/') return stored;

    fs::path full;
    if (stored == "~" || stored.rfind("~/", 0) == 0)
        full = fs::path(UserHomeDir()) / stored.substr(stored.size() > 1 ? 2 : 1);
    else
        full = fs::path(GetParameterDir()) / stored;
    std::string result = full.lexically_normal().string();
    // "." and "x/.." normalise to a trailing '/'; keep one only where it was stored.
    if (stored.empty() || stored.back() != '/') result = WithoutTrailingSlash(result);
    return result;
}

// Both sides have their links resolved before they are compared, so a parameter folder reached
// through a link still matches, while a link inside it that leads elsewhere gives a path starting
// with ".." and is refused. The folder need not exist yet: weakly_canonical resolves the part that
// does.
std::string FolderInsideParameterFolder(const std::string& folder)
{
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(GetParameterDir(), ec);
    if (ec) return {};
    const fs::path target = fs::weakly_canonical(folder, ec);
    if (ec) return {};
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return {};
    std::string result = target.string();
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

void SetMacroDir(const std::string& path) { MacroFolder().Set(path); }
void SetIconDir(const std::string& path) { IconFolder().Set(path); }
std::string GetStoredMacroDir() { return MacroFolder().Get(); }
std::string GetStoredIconDir() { return IconFolder().Get(); }
std::string GetMacroDir() { return ResolveConfigPath(GetStoredMacroDir()); }
std::string GetIconDir() { return ResolveConfigPath(GetStoredIconDir()); }

// message is written only on failure, so a caller may read it just when the result is false.
bool TryOpenManual(const std::string& path, std::string& message)
{
    switch (OpenWithDefaultApplication(path)) {
    case OpenFileResult::Opened:
        return true;
    case OpenFileResult::NotFound:
        message = Translate("The manual could not be found or is damaged.\nPlease try to reinstall.") +
                  " (" + path + ")";
        break;
    case OpenFileResult::OutOfMemory:
        message = Translate("Your system is running out of memory.\nCannot open the manual.");
        break;
    case OpenFileResult::NoApplication:
        message = Translate("There is no PDF-Reader installed on this computer.");
        break;
    case OpenFileResult::Failed:
        message = Translate("Unknown Error occured. Cannot open the manual.") + "\n(" + path + ")";
        break;
    }
    return false;
}

bool CreateDesktopShortcut(const std::string& linkName, const std::string& target,
                           const std::string& description, const std::string& workingDir,
                           const std::vector<std::string>& arguments)
{
    const DesktopLauncher launcher{linkName, description, target, arguments, workingDir};
    return !WriteDesktopLauncher(UserDesktopDir(), launcher).empty();
}

bool TestFolderAccess(const std::string& folder, std::string* reason)
{
    const auto fail = [reason](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    if (folder.empty()) return fail(std::strerror(ENOENT));
    const std::string file = WithoutTrailingSlash(folder) + "/" + TestFileName;
    // A short write fails without setting errno; clearing it first keeps an older error from being
    // reported, and EIO stands in when nothing was set.
    errno = 0;
    if (!WriteTestFile(file)) return fail(std::strerror(errno != 0 ? errno : EIO));
    const bool readBack = ReadTestFile(file);
    // Saved before unlink can overwrite it.
    const int readError = errno;
    // Removed even when the read failed: a folder check leaves nothing behind.
    if (unlink(file.c_str()) != 0) return fail(std::strerror(errno));
    if (!readBack) return fail(readError != 0 ? std::strerror(readError) : "the test file did not read back");
    return true;
}

// Goes on after a failure so that the operator sees all of them at once. The parameter and log
// folders are both the data root, so a fault there is listed under both headings.
bool CheckFolderAccess(std::string& messages)
{
    struct Check {
        std::string folder;
        const char* failure;
    };
    const Check checks[] = {
        {GetParameterDir(), "Parameter File Folder has no access rights.\n"},
        {GetMacroDir(), "Macrco File Folder has no access rights.\n"},
        {GetUserDataDir(), "Logfile Folder has no access rights.\n"},
        {GetBackupDir(), "Backup Folder has no access rights.\n"},
        {GetTempDir(), "Tempfile Folder has no access rights.\n"},
    };
    bool all = true;
    for (const auto& check : checks) {
        std::string reason;
        if (TestFolderAccess(check.folder, &reason)) continue;
        // Which folder, and why: the operator can mend it.
        messages += Translate(check.failure) + "    " + WithoutTrailingSlash(check.folder) + ": " + reason + "\n";
        all = false;
    }
    return all;
}

std::vector<std::string> MakeDataFolders()
{
    std::vector<std::string> problems;
    for (const std::string& folder : {GetMacroDir(), GetIconDir(), GetBackupDir(), GetDefaultsDir()}) {
        std::error_code error;
        const fs::path path(WithoutTrailingSlash(folder));
        if (fs::is_directory(path, error)) continue;
        // create_directories makes missing parents too, and also returns false when the folder is
        // already there. The second test therefore accepts a folder that another process made in
        // the meantime.
        if (!fs::create_directories(path, error) && !fs::is_directory(path))
            problems.push_back(path.string() + ": " + error.message());
    }
    return problems;
}
