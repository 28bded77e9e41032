#include "interpreter/ProgramLogFile.h"

#include "core/GeneralConfig.h"
#include "core/PathLookup.h"
#include "platform/HeldFolder.h"
#include "runctl/FileWatch.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex fileLock;
std::FILE* file = nullptr; // guarded by fileLock
// Taken alone, or inside fileLock (an open asks for the watched folder).
std::mutex watchLock;
FileIdentity watchedFolder; // guarded by watchLock

std::string SystemReason(int error)
{
    return std::error_code(error, std::system_category()).message();
}

// The spool's folder while the watch runs as a spool; not valid otherwise.
FileIdentity SpoolFolder()
{
    if (TheGeneralConfig.WatchFileMode.Get() != FileWatch::ModeSpool) return {};
    std::lock_guard lock(watchLock);
    return watchedFolder;
}

// The folder a LOGFILE's name leads into, held open, and the file's name in it; or why
// the name may not be written there.
struct Target {
    std::shared_ptr<const HeldFolder> folder;
    std::string name;
    std::string refusal;
};

Target Locate(const std::string& written, const ProgramLogFile::Places& places)
{
    Target target;
    if (!written.empty() && written[0] == '/') {
        // Opened by the name written, and judged below by what it is.
        const size_t at = written.find_last_of('/');
        target.folder = std::make_shared<HeldFolder>(at == 0 ? std::string("/") : written.substr(0, at));
        target.name = written.substr(at + 1);
    } else if (written.find('/') != std::string::npos) {
        target.refusal = "a relative name is a file name in the program's folder, not in a folder below it";
        return target;
    } else {
        // The program's own folder is the one it was loaded from, whatever bears its name
        // now; a text's is the data folder.
        target.folder = places.programFolder ? places.programFolder : std::make_shared<HeldFolder>(places.dataFolder);
        target.name = written;
    }
    if (target.name.empty() || target.name == "." || target.name == "..") {
        target.refusal = "it names no file";
        return target;
    }
    // A shell's start file, a desktop's autostart entry.
    if (target.name[0] == '.') {
        target.refusal = "it is a hidden name";
        return target;
    }
    if (!target.folder->IsOpen()) {
        target.refusal = "its folder cannot be opened: " + SystemReason(target.folder->Error());
        return target;
    }
    const FileIdentity here = target.folder->Identity();
    const FileIdentity data = FileIdentity::OfPath(places.dataFolder);
    // Everything in the data folder is the program's, but for the logs programs keep there.
    if (here == data) {
        if (!IsLogFileName(target.name)) target.refusal = "in the data folder only a name ending in \".log\" is a program's log";
        return target;
    }
    if (!places.programFolder || !(here == places.programFolder->Identity())) {
        target.refusal = "it must lie directly in the program's folder or in the data folder";
        return target;
    }
    // A program saved in one of the program's own folders writes no log there either.
    if (target.folder->LiesIn(data)) {
        target.refusal = "the program's folder lies in the data folder";
        return target;
    }
    for (const std::string& own : places.ownFolders)
        if (target.folder->LiesIn(FileIdentity::OfPath(own))) {
            target.refusal = "the program's folder lies in " + own;
            return target;
        }
    // Every other file of the spool's folder is a job, now or once written: a log there
    // takes a name the spool never runs.
    if (here == SpoolFolder() && !IsLogFileName(target.name))
        target.refusal = "in the spool folder only a name ending in \".log\" is a program's log: any other file there "
                         "is a job";
    return target;
}

// What the file found under the name is: a log may only be a regular file of one name
// that runs nothing and is not the program itself.
std::string JudgeFile(const struct stat& s, const ProgramLogFile::Places& places)
{
    if (S_ISLNK(s.st_mode)) return "it is a link";
    if (!S_ISREG(s.st_mode)) return "it is no regular file";
    if (s.st_nlink != 1) return "it has more than one name (a hard link)";
    if (s.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return "it is executable";
    if (FileIdentity::Of(s) == places.programFile) return "it is the program itself";
    return std::string();
}

// The file as it stands now, without opening it: empty when it may be written or is not
// there yet.
std::string JudgeEntry(const Target& target, const ProgramLogFile::Places& places)
{
    struct stat s {};
    if (target.folder->StatEntry(target.name, s)) return JudgeFile(s, places);
    return errno == ENOENT ? std::string() : SystemReason(errno);
}

} // namespace

std::string ProgramLogFile::Check(const std::string& name, const Places& places)
{
    const Target target = Locate(name, places);
    return target.refusal.empty() ? JudgeEntry(target, places) : target.refusal;
}

std::string ProgramLogFile::Open(const std::string& name, bool append, const Places& places)
{
    std::lock_guard lock(fileLock);
    if (file) return "a log file is open already";
    const Target target = Locate(name, places);
    if (!target.refusal.empty()) return target.refusal;
    // What is not to be written is not opened either (a device may act on its open).
    if (std::string refusal = JudgeEntry(target, places); !refusal.empty()) return refusal;
    // Nothing that waits: a FIFO without a reader, or a device, would hold the run in the
    // open or the writes.
    const int fd = target.folder->OpenEntry(
        target.name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        if (errno == ELOOP) return "it is a link";
        if (errno == ENXIO) return "it is no regular file";
        return SystemReason(errno);
    }
    // Judged again by what was opened: the name may have changed hands since. Emptied only
    // once it is known to be a file that may be.
    struct stat s {};
    std::string refusal = ::fstat(fd, &s) != 0 ? SystemReason(errno) : JudgeFile(s, places);
    const int flags = refusal.empty() ? ::fcntl(fd, F_GETFL) : -1;
    if (refusal.empty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
                            (!append && ::ftruncate(fd, 0) != 0)))
        refusal = SystemReason(errno);
    if (!refusal.empty()) {
        ::close(fd);
        return refusal;
    }
    file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        refusal = SystemReason(errno);
        ::close(fd);
        return refusal;
    }
    return std::string();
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

void ProgramLogFile::SetWatchedFolder(const FileIdentity& folder)
{
    std::lock_guard lock(watchLock);
    watchedFolder = folder;
}
