#pragma once

// A folder held open by its descriptor, for code that judges a folder and then creates or
// opens a file in it: what was judged and where the file is opened are the same folder,
// whatever anybody renames or swaps for a link meanwhile. A file is opened by its name
// directly in the folder (one part, never a link), and the opened file is judged by what
// its descriptor says, not by its name again.
//
// Any thread; an object is used by one thread at a time.

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// A file or folder by what it is: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
    bool operator==(const FileIdentity& other) const
    {
        return valid && other.valid && device == other.device && inode == other.inode;
    }
    static FileIdentity Of(const struct stat& s) { return {s.st_dev, s.st_ino, true}; }
    // Of the path, links followed; not valid when it cannot be looked up.
    static FileIdentity OfPath(const std::string& path);
};

class HeldFolder {
public:
    // Opens the folder the path names (links in the path are followed: the folder is
    // judged by what it is, through Identity and LiesIn). Not open when the path names no
    // folder that can be opened; `Error` tells why.
    explicit HeldFolder(const std::string& path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Error() const { return error_; }
    FileIdentity Identity() const { return identity_; }
    // Whether this folder is the folder `other` or lies anywhere below it (found by
    // walking up its parents, so no name of the path counts).
    bool LiesIn(const FileIdentity& other) const;

    // The entry `name` (one file name, no '/') as it is, a link not followed: false with
    // errno set when there is none.
    bool StatEntry(const std::string& name, struct stat& s) const;
    // Opens `name` directly in this folder with the open(2) flags (O_NOFOLLOW is added: a
    // link is never followed, nor is a name of more than one part taken). The descriptor,
    // or -1 with errno set (ELOOP for a link, EINVAL for a name that is no file name).
    int OpenEntry(const std::string& name, int flags, mode_t mode = 0) const;

private:
    int fd_ = -1;
    int error_ = 0;
    FileIdentity identity_;
};
