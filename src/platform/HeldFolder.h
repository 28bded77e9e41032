#pragma once

// A folder held open by its descriptor, for code that judges a folder and then creates,
// opens or removes a file in it: what was judged and where the file is used are the same
// folder, whatever anybody renames or swaps for a link meanwhile. A file is opened by its
// name directly in the folder (one part, never a link), or by a relative path the kernel
// keeps inside the folder (OpenBeneath), and the opened file is judged by what its
// descriptor says, not by its name again.
//
// Any thread; the const operations may be used by several threads at once (a job's folder
// is read by the window's preview and by the machine's run).

#include <string>
#include <vector>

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

    // The entry `name` (one file name, no '/') as it is, a link not followed unless
    // `followLink`: false with errno set when there is none.
    bool StatEntry(const std::string& name, struct stat& s, bool followLink = false) const;
    // Opens `name` directly in this folder with the open(2) flags (O_NOFOLLOW is added: a
    // link is never followed, nor is a name of more than one part taken). The descriptor,
    // or -1 with errno set (ELOOP for a link, EINVAL for a name that is no file name).
    // `followLink` opens what a link of that name leads to, for a file the operator named
    // himself (a program opened by hand).
    int OpenEntry(const std::string& name, int flags, mode_t mode = 0, bool followLink = false) const;
    // Opens the relative path (no "..", not absolute) below this folder, each part found
    // from this folder's descriptor; a link is followed only where it stays below the
    // folder (the kernel refuses one that leads out: EXDEV, or ELOOP where the kernel
    // cannot keep a path below a folder, which then follows no link at all).
    int OpenBeneath(const std::string& relative, int flags) const;
    // The relative path of the file (anything but a folder) that `relative` stands for
    // below this folder: as written when that names one, else the one whose last part
    // equals it when ASCII letters are compared without case (the first byte-wise of
    // several). Empty when there is none. Only names are looked up: whether the file may
    // be used is for OpenBeneath to say.
    std::string FindBeneath(const std::string& relative) const;
    // Removes the entry `name` (a file or a link, never what a link leads to); false with
    // errno set.
    bool RemoveEntry(const std::string& name) const;
    // The names of the folder's entries that are regular files, a link followed; in the
    // folder's own order. Empty when it cannot be read.
    std::vector<std::string> ListFiles() const;

private:
    // An open folder and one file name: false with errno set otherwise.
    bool IsUsableEntry(const std::string& name) const;

    int fd_ = -1;
    int error_ = 0;
    FileIdentity identity_;
};
