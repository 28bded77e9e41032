#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Replaces a file as a whole: the bytes go to a fresh temporary file in the same folder,
// which is flushed to the disk and then renamed over the target. A crash or a full disk
// therefore leaves either the old file or the new one, never a half-written one.
// The file gets `mode` when one is given (>= 0); otherwise an existing target keeps its
// access mode and a new one gets the usual mode under the umask. A target that is a
// symbolic link has the file it points to replaced. Returns false and a readable reason in
// `error` (when given) on failure, in which case the target is untouched and no temporary
// file is left behind.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr, int mode = -1);

// Removes the temporary files that saves of these files (bare names) left in the folder
// when the process was killed during the save: ".<name>.tmp<pid>-<n>", regular files only,
// none of this process. Returns the names removed. For the start of the program that owns
// the files, before it saves any.
std::vector<std::string> RemoveLeftoverTemporaries(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& names);

// Replaces the file `name` (a bare name) in the folder open as `folderFd` the same way, but
// never through a link: a link of that name is replaced by the new file and what it points
// to is left alone, and the temporary file is created without following one. A new file
// gets the usual mode under the umask. Returns false and a reason in `error` (when given)
// on failure, leaving the folder as it was.
[[nodiscard]] bool WriteFileInFolder(int folderFd, const std::string& name, std::string_view bytes, std::string* error = nullptr);

// Many files replaced as WriteFileInFolder replaces one, but flushed to the disk together,
// for an import that writes hundreds of them: Add writes the bytes into a fresh temporary
// file of the folder at once (created without following a link); Commit flushes all of
// them with one sync of each file system involved, then renames each over its name in the
// order they were added and flushes each folder once. Until Commit every target stays as
// it was, so a crash leaves each file old or new, never half-written. A batch destroyed
// or moved over before Commit removes its temporary files. One thread at a time.
class FileBatch {
public:
    struct Failure {
        size_t index; // the Add, counted from 0 since the last Commit
        std::string reason;
    };

    FileBatch() = default;
    FileBatch(FileBatch&& other) noexcept;
    FileBatch& operator=(FileBatch&& other) noexcept;
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch();

    // False and a reason (when `error` is given) when the temporary file could not be
    // made; the folder is then as it was and the Add does not count.
    bool Add(int folderFd, const std::string& name, std::string_view bytes, std::string* error = nullptr);
    // Puts every added file in place; the ones that could not be, with their reasons. The
    // batch is empty afterwards.
    std::vector<Failure> Commit();
    size_t Size() const { return entries_.size(); }

private:
    struct Folder {
        dev_t device;
        ino_t inode;
        int fd;
    };
    struct Entry {
        size_t folder;
        std::string temp;
        std::string name;
    };
    void Discard();

    std::vector<Folder> folders_;
    std::vector<Entry> entries_;
};
