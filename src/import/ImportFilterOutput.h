#pragma once

// Where and how a pre-filter reads its input and writes its file (the ConstruCAM copy, the NCP check file).
//
// The file is "<base name>.converted" in the input's folder when that folder is writable,
// otherwise in the user's temporary folder. The temporary folder is shared: a name there
// is one anyone can predict, and a link or a file of someone else may already stand on
// it. So the file is never opened by its name: the bytes go to a fresh file of our own
// (created exclusively, without following a link), which takes the name only when it is
// complete. A link of that name is replaced by the new file and what it points to is left
// alone; a file of another user in a sticky folder cannot be replaced, and the write fails.
// Until then the name keeps what it had, and a failed or abandoned write leaves nothing.
//
// One thread at a time.

#include <string>
#include <string_view>

// The text after the last dot of the path's file name; empty without a dot.
std::string FileNameExtension(const std::string& path);

// The file opened for reading, or -1 when it cannot be opened or is no regular file (a
// FIFO given as a program does not hang the open). The caller closes it.
int OpenRegularFile(const std::string& path);

// True when both paths name one file (the same path, or links to one file).
bool IsSameFile(const std::string& a, const std::string& b);

// True when the process may create files in the folder.
bool IsFolderWritable(const std::string& folder);

// The path a pre-filter writes for `input` (see above).
std::string ConvertedFilePath(const std::string& input);

class ConvertedFile {
public:
    ConvertedFile() = default;
    // Removes the unfinished file unless Commit succeeded.
    ~ConvertedFile();
    ConvertedFile(const ConvertedFile&) = delete;
    ConvertedFile& operator=(const ConvertedFile&) = delete;

    // Prepares the file that will become `path`; false and a readable reason when its
    // folder cannot take it.
    bool Create(const std::string& path, std::string& error);
    // Appends bytes (buffered); false once a write has failed, with the reason kept.
    bool Write(std::string_view bytes);
    // Writes what is buffered and gives the file its name; false and the reason when a
    // write failed or the name cannot be taken, the unfinished file then removed.
    [[nodiscard]] bool Commit(std::string& error);
    // Removes the unfinished file.
    void Discard();

private:
    bool Flush();

    int folderFd_ = -1;
    int fd_ = -1;
    std::string temp_;
    std::string name_;
    std::string buffer_;
    std::string error_;
};
