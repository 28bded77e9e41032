#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Reason(const char* what, const fs::path& path, int err)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

bool Fail(std::string* error, std::string reason)
{
    if (error) *error = std::move(reason);
    return false;
}

// Writes everything, retrying short writes and interrupted calls.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes the bytes into the fresh temporary file, flushes it (unless a batch flushes it
// later) and closes it; a reason naming `named` (the file the temporary one is to become)
// when a step fails (the descriptor is closed either way).
bool FillTemporary(int fd, std::string_view bytes, const fs::path& named, std::string& reason, bool flush = true)
{
    bool ok = true;
    if (!WriteAll(fd, bytes)) {
        reason = Reason("cannot write", named, errno);
        ok = false;
    }
    if (ok && flush && ::fsync(fd) != 0) {
        reason = Reason("cannot flush", named, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        reason = Reason("cannot close", named, errno);
        ok = false;
    }
    return ok;
}

std::string TemporaryName(const std::string& base)
{
    static std::atomic<unsigned> counter{0};
    return "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Whether the name is one TemporaryName gave for the base, and by which process.
bool IsTemporaryOf(std::string_view name, const std::string& base, pid_t& pid)
{
    const std::string prefix = "." + base + ".tmp";
    if (!name.starts_with(prefix)) return false;
    const std::string_view rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return false;
    const auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return false;
    pid = static_cast<pid_t>(std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10));
    return true;
}

// The file that a save must replace: the target of a symbolic link rather than the link.
fs::path ResolveTarget(const fs::path& target)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    fs::path resolved = fs::weakly_canonical(target, ec);
    return ec ? target : resolved;
}

} // namespace

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error, int mode)
{
    const fs::path path = ResolveTarget(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");

    // A name of our own, created exclusively: the process umask applies to its mode as it
    // would to a plain new file.
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / TemporaryName(path.filename().string());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    // The reasons name the file being saved: its temporary file means nothing to a reader.
    if (fd < 0) return Fail(error, Reason("cannot create", path, errno));

    struct stat old {};
    bool ok = true;
    std::string reason;
    const bool setMode = mode >= 0 || ::stat(path.c_str(), &old) == 0;
    const mode_t wanted = mode >= 0 ? static_cast<mode_t>(mode) : old.st_mode & 07777;
    if (setMode && ::fchmod(fd, wanted) != 0) {
        reason = Reason("cannot set the mode of", path, errno);
        ok = false;
    }
    if (ok) {
        ok = FillTemporary(fd, bytes, path, reason);
    } else {
        ::close(fd);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        reason = Reason("cannot replace", path, errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(error, std::move(reason));
    }
    // Make the rename itself durable; a failure here no longer endangers the data.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

// A fresh temporary file in the open folder, created without following a link; -1 (and
// the reason) when none can be made.
int CreateTemporaryIn(int folderFd, std::string& temp, std::string* error)
{
    // A short name of our own: the target's name may already be as long as a name can be.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TemporaryName("new");
        fd = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) Fail(error, Reason("cannot create", temp, errno));
    return fd;
}

} // namespace

bool WriteFileInFolder(int folderFd, const std::string& name, std::string_view bytes, std::string* error)
{
    std::string temp;
    const int fd = CreateTemporaryIn(folderFd, temp, error);
    if (fd < 0) return false;
    std::string reason;
    bool ok = FillTemporary(fd, bytes, name, reason);
    // The rename replaces a link of the name itself, never what it points to.
    if (ok && ::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) {
        reason = Reason("cannot replace", name, errno);
        ok = false;
    }
    if (!ok) {
        ::unlinkat(folderFd, temp.c_str(), 0);
        return Fail(error, std::move(reason));
    }
    ::fsync(folderFd);
    return true;
}

// ---- Batches -----------------------------------------------------------------------------

FileBatch::FileBatch(FileBatch&& other) noexcept
    : folders_(std::move(other.folders_)), entries_(std::move(other.entries_))
{
    other.folders_.clear();
    other.entries_.clear();
}

FileBatch& FileBatch::operator=(FileBatch&& other) noexcept
{
    if (this != &other) {
        Discard();
        folders_ = std::move(other.folders_);
        entries_ = std::move(other.entries_);
        other.folders_.clear();
        other.entries_.clear();
    }
    return *this;
}

FileBatch::~FileBatch()
{
    Discard();
}

void FileBatch::Discard()
{
    for (const Entry& entry : entries_) ::unlinkat(folders_[entry.folder].fd, entry.temp.c_str(), 0);
    for (const Folder& folder : folders_) ::close(folder.fd);
    entries_.clear();
    folders_.clear();
}

bool FileBatch::Add(int folderFd, const std::string& name, std::string_view bytes, std::string* error)
{
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) return Fail(error, Reason("cannot use the folder of", name, errno));
    size_t index = 0;
    while (index < folders_.size() && (folders_[index].device != st.st_dev || folders_[index].inode != st.st_ino))
        ++index;
    if (index == folders_.size()) {
        // The batch keeps the folder open until it is done with it.
        const int kept = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        if (kept < 0) return Fail(error, Reason("cannot keep the folder of", name, errno));
        folders_.push_back({st.st_dev, st.st_ino, kept});
    }
    std::string temp;
    const int fd = CreateTemporaryIn(folders_[index].fd, temp, error);
    if (fd < 0) return false;
    std::string reason;
    if (!FillTemporary(fd, bytes, name, reason, false)) {
        ::unlinkat(folders_[index].fd, temp.c_str(), 0);
        return Fail(error, std::move(reason));
    }
    entries_.push_back({index, std::move(temp), name});
    return true;
}

std::vector<FileBatch::Failure> FileBatch::Commit()
{
    std::vector<Failure> failures;
    // Every new file on the disk before any of them takes its name: one sync of each file
    // system the folders are on.
    std::vector<dev_t> synced;
    bool flushed = true;
    int flushError = 0;
    for (const Folder& folder : folders_) {
        if (std::find(synced.begin(), synced.end(), folder.device) != synced.end()) continue;
        synced.push_back(folder.device);
        if (::syncfs(folder.fd) != 0) {
            flushed = false;
            flushError = errno;
        }
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        const int dir = folders_[entry.folder].fd;
        if (!flushed) {
            failures.push_back({i, Reason("cannot flush", entry.temp, flushError)});
            ::unlinkat(dir, entry.temp.c_str(), 0);
            continue;
        }
        // The rename replaces a link of the name itself, never what it points to.
        if (::renameat(dir, entry.temp.c_str(), dir, entry.name.c_str()) != 0) {
            failures.push_back({i, Reason("cannot replace", entry.name, errno)});
            ::unlinkat(dir, entry.temp.c_str(), 0);
        }
    }
    for (const Folder& folder : folders_) {
        ::fsync(folder.fd);
        ::close(folder.fd);
    }
    entries_.clear();
    folders_.clear();
    return failures;
}

std::vector<std::string> RemoveLeftoverTemporaries(const fs::path& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        const bool ours = std::any_of(names.begin(), names.end(),
                                      [&](const std::string& base) { return IsTemporaryOf(name, base, pid); });
        if (!ours || pid == ::getpid() || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (fs::remove(it->path(), ec)) removed.push_back(name);
    }
    return removed;
}
