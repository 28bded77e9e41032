/*
 * Keeps a folder open by descriptor, so that work on its entries stays with that same folder even
 * if its path is later renamed or replaced. Operations on a single entry let IsUsableEntry check
 * the name and then work relative to the descriptor. OpenBeneath and FindBeneath accept paths of
 * several parts, which IsPathBelow checks first. A failed constructor leaves the descriptor at -1
 * and the reason in error_, and the other methods test for that before they touch the system.
 */
#include "platform/HeldFolder.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A zero byte is refused because c_str() would end there and the kernel would see a different name
// from the one checked.
bool IsFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A path below a folder: relative, without "..", and nothing the kernel would cut short.
bool IsPathBelow(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/' || relative.find('\0') != std::string::npos) return false;
    // Runs up to and including the size so that the part after a last slash is looked at too.
    // Whole parts are compared: "a/.." is refused, while "a/..b" and "a//b" pass.
    for (size_t start = 0; start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside A to Z must match exactly, so accented letters in UTF-8 are not folded.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Where the kernel cannot keep a path below a folder, it is walked part by part and no
// link is followed on the way.
int OpenWithoutLinks(int folder, const std::string& relative, int flags)
{
    // The walk closes each folder it leaves; the duplicate keeps the caller's descriptor out of
    // that.
    int current = ::dup(folder);
    size_t start = 0;
    while (current >= 0) {
        const size_t end = relative.find('/', start);
        const std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only the last part gets the caller's flags: for "a/b/c", a and b are opened as folders
        // to step through and c as the file asked for.
        if (end == std::string::npos) {
            const int fd = ::openat(current, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
            // close may change errno, so the reason of the open is put back for the caller.
            const int error = errno;
            ::close(current);
            errno = error;
            return fd;
        }
        start = end + 1;
        if (part.empty() || part == ".") continue;
        const int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(current);
        errno = error;
        current = next;
    }
    return -1;
}

// The names of a folder's entries (without "." and ".."), through a descriptor of it.
template <typename Visit>
bool ForEachEntry(int folder, Visit visit)
{
    // A descriptor opened with O_PATH cannot be read, so the folder is opened again through it for
    // listing. On success fdopendir takes this new descriptor over and closedir closes it; the
    // caller's stays open.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return false;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") visit(::dirfd(dir), name);
    }
    ::closedir(dir);
    return true;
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
    // O_PATH pins the folder without asking for permission to read it; listing needs that
    // permission later.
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

// Compares identities on the way up rather than path text, so a different spelling of the same
// folder makes no difference. A folder counts as lying in itself. False also when a parent cannot
// be opened or the depth limit is reached.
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
        // Only the root has itself as its parent, so an unchanged identity means there is nothing
        // further up.
        if (up == here) break;
        found = up == other;
        here = up;
    }
    if (current >= 0) ::close(current);
    return found;
}

bool HeldFolder::IsUsableEntry(const std::string& name) const
{
    // Sets errno as well as the result, so callers can return at once and leave the reason to be
    // read there.
    errno = fd_ < 0 ? EBADF : !IsFileName(name) ? EINVAL : 0;
    return errno == 0;
}

bool HeldFolder::StatEntry(const std::string& name, struct stat& s, bool followLink) const
{
    if (!IsUsableEntry(name)) return false;
    return ::fstatat(fd_, name.c_str(), &s, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

int HeldFolder::OpenEntry(const std::string& name, int flags, mode_t mode, bool followLink) const
{
    if (!IsUsableEntry(name)) return -1;
    // One part from the folder's descriptor: nothing between the folder and the file can
    // be swapped, and the file itself is no link.
    return ::openat(fd_, name.c_str(), flags | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC, mode);
}

int HeldFolder::OpenBeneath(const std::string& relative, int flags) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (!IsPathBelow(relative)) {
        errno = EINVAL;
        return -1;
    }
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    // Links are followed as long as they stay below the folder; the kernel refuses a path that
    // leaves it, by a link or otherwise.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, fd_, relative.c_str(), &how, sizeof how);
    // Only a kernel without openat2 leads to the stricter walk. Any other error is the answer,
    // since retrying would hide the kernel's refusal.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    return OpenWithoutLinks(fd_, relative, flags);
}

// Takes the exact path if it names something other than a folder, and otherwise looks for the last
// part without regard to ASCII case. The folders before it must be spelled exactly. Empty when
// nothing fits.
std::string HeldFolder::FindBeneath(const std::string& relative) const
{
    if (fd_ < 0 || !IsPathBelow(relative)) return std::string();
    struct stat s {};
    if (::fstatat(fd_, relative.c_str(), &s, 0) == 0 && !S_ISDIR(s.st_mode)) return relative;
    const size_t slash = relative.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : relative.substr(0, slash);
    const std::string wanted = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (wanted.empty()) return std::string();
    const int listed = ::openat(fd_, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return std::string();
    std::string best;
    ForEachEntry(listed, [&](int dir, const std::string& name) {
        struct stat entry {};
        // Of several matches the smallest in byte order wins, whatever order the folder lists them
        // in: for "sub/a.TXT", with "a.txt" and "A.txt" present, the result is "sub/A.txt".
        if (!EqualIgnoringAsciiCase(name, wanted) || (!best.empty() && name >= best)) return;
        if (::fstatat(dir, name.c_str(), &entry, 0) == 0 && !S_ISDIR(entry.st_mode)) best = name;
    });
    ::close(listed);
    if (best.empty()) return std::string();
    return slash == std::string::npos ? best : relative.substr(0, slash + 1) + best;
}

bool HeldFolder::RemoveEntry(const std::string& name) const
{
    if (!IsUsableEntry(name)) return false;
    // Without AT_REMOVEDIR this refuses a folder, and a link is removed itself while its target
    // stays.
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

std::vector<std::string> HeldFolder::ListFiles() const
{
    std::vector<std::string> names;
    if (fd_ < 0) return names;
    ForEachEntry(fd_, [&names](int dir, const std::string& name) {
        struct stat s {};
        // Links are followed here, so a link to a regular file is listed under its own name and a
        // dangling one is left out. The names come in the folder's own order, unsorted.
        if (::fstatat(dir, name.c_str(), &s, 0) == 0 && S_ISREG(s.st_mode)) names.push_back(name);
    });
    return names;
}
