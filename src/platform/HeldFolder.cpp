#include "platform/HeldFolder.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

FileIdentity FileIdentity::OfPath(const std::string& path)
{
    struct stat s {};
    if (path.empty() || ::stat(path.c_str(), &s) != 0) return {};
    return Of(s);
}

HeldFolder::HeldFolder(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat s {};
    if (fd_ < 0 || ::fstat(fd_, &s) != 0) {
        error_ = errno;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return;
    }
    identity_ = FileIdentity::Of(s);
}

HeldFolder::~HeldFolder()
{
    if (fd_ >= 0) ::close(fd_);
}

bool HeldFolder::LiesIn(const FileIdentity& other) const
{
    if (fd_ < 0 || !other.valid) return false;
    if (identity_ == other) return true;
    int current = ::dup(fd_);
    FileIdentity here = identity_;
    // Up by "..", which the kernel resolves from the folder itself, until the root (its
    // own parent); deep trees end there too.
    bool found = false;
    for (int depth = 0; current >= 0 && depth < 4096 && !found; ++depth) {
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = parent;
        struct stat s {};
        if (current < 0 || ::fstat(current, &s) != 0) break;
        const FileIdentity up = FileIdentity::Of(s);
        if (up == here) break;
        found = up == other;
        here = up;
    }
    if (current >= 0) ::close(current);
    return found;
}

bool HeldFolder::StatEntry(const std::string& name, struct stat& s) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!IsFileName(name)) {
        errno = EINVAL;
        return false;
    }
    return ::fstatat(fd_, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0;
}

int HeldFolder::OpenEntry(const std::string& name, int flags, mode_t mode) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (!IsFileName(name)) {
        errno = EINVAL;
        return -1;
    }
    // One part from the folder's descriptor: nothing between the folder and the file can
    // be swapped, and the file itself is no link.
    return ::openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}
