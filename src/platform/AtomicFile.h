#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Replaces a file as a whole: the bytes go to a fresh temporary file in the same folder,
// which is flushed to the disk and then renamed over the target. A crash or a full disk
// therefore leaves either the old file or the new one, never a half-written one.
// The file gets `mode` when one is given (>= 0); otherwise an existing target keeps its
// access mode and a new one gets the usual mode under the umask. A target that is a
// symbolic link has the file it points to replaced. Returns false and a readable reason in
// `error` (when given) on failure, in which case the target is untouched and no temporary
// file is left behind.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr, int mode = -1);

// Replaces the file `name` (a bare name) in the folder open as `folderFd` the same way, but
// never through a link: a link of that name is replaced by the new file and what it points
// to is left alone, and the temporary file is created without following one. A new file
// gets the usual mode under the umask. Returns false and a reason in `error` (when given)
// on failure, leaving the folder as it was.
bool WriteFileInFolder(int folderFd, const std::string& name, std::string_view bytes, std::string* error = nullptr);
