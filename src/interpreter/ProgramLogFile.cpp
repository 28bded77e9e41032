#include "interpreter/ProgramLogFile.h"

#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex fileLock;
std::FILE* file = nullptr; // guarded by fileLock

} // namespace

bool ProgramLogFile::Open(const std::string& path, bool append)
{
    std::lock_guard lock(fileLock);
    if (file) return false;
    // Only a regular file, and nothing that waits: a FIFO without a reader, or a device,
    // would hold the run in the open or the writes. A link is not followed. The file is
    // emptied only once it is known to be one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
    if (fd < 0) return false;
    struct stat s {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (!append && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return false;
    }
    file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) ::close(fd);
    return file != nullptr;
}

bool ProgramLogFile::IsOpen()
{
    std::lock_guard lock(fileLock);
    return file != nullptr;
}

bool ProgramLogFile::WriteLine(const std::string& text)
{
    std::lock_guard lock(fileLock);
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fputc('\n', file) != EOF;
    // A program may run for hours: what it logged must be on disk when it stops or fails.
    return std::fflush(file) == 0 && written;
}

void ProgramLogFile::Close()
{
    std::lock_guard lock(fileLock);
    if (file) std::fclose(file);
    file = nullptr;
}
