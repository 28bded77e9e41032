#pragma once

#include <string>
#include <vector>

// Programs, subprograms and macro files come from a world where file names ignore case:
// a program may call "m6.TXT" when the file on disk is "M6.txt". This finds the file a
// name stands for.
//
// Returns `path` when a file (anything but a folder) exists under it as written. Otherwise
// it looks in the path's folder for an entry whose name equals the path's file name when
// ASCII letters are compared without case, and returns the folder joined with that
// entry's name; among several such entries the one whose name sorts first byte-wise wins,
// so the answer does not depend on the order the folder lists them in. Only the file
// name is matched this way; the folders in front of it must be spelt as they are. An
// empty string means no such file.
std::string FindFileCaseInsensitive(const std::string& path);

// True when `name` is a relative path that stays inside the folder it is taken in: not
// empty, not absolute, and no ".." among its parts ("sub/file.txt" stays, "../file.txt"
// and "/etc/file" do not). Only the text is judged; nothing is looked up.
bool IsConfinedRelativePath(const std::string& name);

// The file `name` stands for inside `folder` (as FindFileCaseInsensitive finds it), or an
// empty string when there is none or when the name would leave the folder.
std::string FindFileInFolder(const std::string& folder, const std::string& name);

// Whether a file name is that of a program's log: it ends in ".log", in any case, after at
// least one other character. Such a file is never one of the program's own files nor a
// job of the spool.
bool IsLogFileName(const std::string& name);
