#include "platform/OpenForWriting.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool AllDigits(const char* name)
{
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// The access mode of an open file from /proc/<pid>/fdinfo/<fd> ("flags:" in octal).
bool FdOpenForWriting(const std::string& fdinfo)
{
    std::ifstream in(fdinfo);
    std::string key;
    while (in >> key) {
        if (key != "flags:") continue;
        std::string value;
        in >> value;
        const long flags = std::strtol(value.c_str(), nullptr, 8);
        return (flags & O_ACCMODE) != O_RDONLY;
    }
    return false;
}

} // namespace

namespace {

// Looks through the open files of every process this user may look into. `hidden` tells
// whether some process could not be looked into.
bool FoundWriterAmongProcesses(const std::string& path, bool& hidden)
{
    hidden = false;
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return false;
    DIR* proc = opendir("/proc");
    if (!proc) {
        hidden = true;
        return false;
    }
    bool found = false;
    while (!found) {
        const dirent* process = readdir(proc);
        if (!process) break;
        if (!AllDigits(process->d_name)) continue;
        const std::string base = std::string("/proc/") + process->d_name;
        DIR* fds = opendir((base + "/fd").c_str());
        if (!fds) {
            // A process that ended meanwhile holds nothing; one of another user is hidden.
            if (errno != ENOENT) hidden = true;
            continue;
        }
        while (const dirent* fd = readdir(fds)) {
            if (!AllDigits(fd->d_name)) continue;
            struct stat open {};
            // The link leads to the open file itself, also one renamed or replaced since.
            if (stat((base + "/fd/" + fd->d_name).c_str(), &open) != 0) continue;
            if (open.st_dev != file.st_dev || open.st_ino != file.st_ino) continue;
            if (FdOpenForWriting(base + "/fdinfo/" + fd->d_name)) {
                found = true;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return found;
}

} // namespace

bool IsOpenForWritingByProcesses(const std::string& path)
{
    bool hidden = false;
    return FoundWriterAmongProcesses(path, hidden);
}

WriterState FindWriter(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A writer's lease on it stops the open: the writer is at work.
    if (fd < 0) return errno == EWOULDBLOCK ? WriterState::Writing : WriterState::Free;
    // A writer opening the file in the moment the lease stands breaks it, and the kernel
    // tells the lease's holder by a signal, SIGIO unless said otherwise, which would end
    // the program: SIGURG, ignored unless handled, is told instead.
    fcntl(fd, F_SETSIG, SIGURG);
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        close(fd);
        return WriterState::Free;
    }
    const int error = errno;
    close(fd);
    if (error == EAGAIN || error == EBUSY) return WriterState::Writing;
    bool hidden = false;
    if (FoundWriterAmongProcesses(path, hidden)) return WriterState::Writing;
    return hidden ? WriterState::Unknown : WriterState::Free;
}

bool IsOpenForWriting(const std::string& path)
{
    return FindWriter(path) == WriterState::Writing;
}
