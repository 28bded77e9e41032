/*
 * Helpers for paths and input files, and a buffered writer that publishes its file by a rename. A
 * ConvertedFile goes through Create, any number of Write calls and then Commit; Discard ends it
 * early and also serves as the common cleanup of the other steps. The first write error stays in
 * error_, blocks later writes and is reported by Commit, so callers may check late. A non-empty
 * temp_ means that an unfinished file still has to be removed.
 */
#include "import/ImportFilterOutput.h"

#include "core/Folders.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t BufferBytes = size_t{1} << 18;

std::string Reason(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

// Writes all of `bytes` to `fd`; false, with the reason, when a write failed.
bool WriteAll(int fd, std::string_view bytes, const std::string& name, std::string& error)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason("cannot write", name, errno);
            return false;
        }
        // write may take fewer bytes than offered; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

std::string FileNameExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "/a.b/prog" has its dot at 2 but its name at 5, so
    // the result is empty.
    if (dot == std::string::npos || dot < nameStart) return {};
    return path.substr(dot + 1);
}

int OpenRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    // The check is made on the open descriptor, so it concerns the very file that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    // Device and inode together identify a file. If either path cannot be examined, differing
    // paths count as different files.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool IsFolderWritable(const std::string& folder)
{
    // The effective user's rights: the ones a create is checked against.
    return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string ConvertedFilePath(const std::string& input)
{
    const size_t slash = input.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: "part.v2.nc" becomes "part.v2.converted".
    if (dot != std::string::npos) name.resize(dot);
    name += ".converted";
    if (IsFolderWritable(folder)) return folder.empty() ? name : (folder == "/" ? "/" : folder + "/") + name;
    return GetTempDir() + "/" + name;
}

ConvertedFile::~ConvertedFile()
{
    Discard();
}

bool ConvertedFile::Create(const std::string& path, std::string& error)
{
    Discard();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder stays open so that creating, renaming and removing all act in the same directory,
    // even if its path changes meanwhile.
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        error = Reason("cannot open the folder", folder, errno);
        return false;
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // Process id and counter keep names apart between processes and between objects; a name
        // already taken only leads to the next attempt.
        temp_ = "." + name_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        fd_ = ::openat(folderFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // The reason is built first, because the calls in Discard may change errno.
        error = Reason("cannot create", path, errno);
        // Nothing was created under this name, so Discard must not unlink it.
        temp_.clear();
        Discard();
        return false;
    }
    buffer_.clear();
    buffer_.reserve(BufferBytes);
    error_.clear();
    return true;
}

bool ConvertedFile::Flush()
{
    // The result shows in error_, which the return line tests.
    WriteAll(fd_, buffer_, name_, error_);
    buffer_.clear();
    return error_.empty();
}

bool ConvertedFile::Write(std::string_view bytes)
{
    if (fd_ < 0 || !error_.empty()) return false;
    // Flushing first keeps the bytes in order: 262000 buffered plus 200 new exceed 262144, so the
    // old ones go out before the new ones are stored.
    if (buffer_.size() + bytes.size() > BufferBytes) {
        if (!Flush()) return false;
        // A block larger than the buffer goes to the file as it is.
        if (bytes.size() > BufferBytes) return WriteAll(fd_, bytes, name_, error_);
    }
    buffer_.append(bytes);
    return true;
}

bool ConvertedFile::Commit(std::string& error)
{
    if (fd_ < 0) {
        error = error_.empty() ? "no file was created" : error_;
        return false;
    }
    Flush();
    // close can still report a write error, so it comes before the rename; the descriptor is given
    // up either way.
    if (::close(fd_) != 0 && error_.empty()) error_ = Reason("cannot write", name_, errno);
    fd_ = -1;
    // The rename replaces a link of the name itself, never what it points to.
    if (error_.empty() && ::renameat(folderFd_, temp_.c_str(), folderFd_, name_.c_str()) != 0)
        error_ = Reason("cannot replace", name_, errno);
    if (!error_.empty()) {
        error = error_;
        Discard();
        return false;
    }
    // The temporary name no longer exists after the rename; cleared, it makes Discard merely close
    // the folder.
    temp_.clear();
    Discard();
    return true;
}

void ConvertedFile::Discard()
{
    // Repeated calls do nothing more, as each descriptor is reset to -1. error_ is kept, so a
    // later Commit can still give the reason.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (folderFd_ >= 0) {
        // The unlink needs the folder descriptor and so comes before its close.
        if (!temp_.empty()) ::unlinkat(folderFd_, temp_.c_str(), 0);
        ::close(folderFd_);
    }
    folderFd_ = -1;
    temp_.clear();
    buffer_.clear();
}
