#pragma once

#include <string>

// Whether a file is still held open for writing by any process, so that a reader can
// leave a file alone while its writer is not done with it.
//
// The kernel is asked first: a read lease can be taken only while no process at all holds
// the file open for writing. Where that cannot be asked (a file of another owner without
// the right to lease it, a file system without leases), the processes' open files are
// looked through instead (IsOpenForWritingByProcesses), which sees the processes this
// user may look into. A file that cannot be opened for reading counts as not held.
bool IsOpenForWriting(const std::string& path);

// The same with "cannot tell" kept apart from "not held": a program running as an
// ordinary user can neither lease another user's file nor look into another user's
// processes, so a file of another owner that no visible process holds may still be held by
// a process it cannot see (Unknown). Callers that act on a file only once its writer is
// done must not take Unknown for Free.
enum class WriterState { Free, Writing, Unknown };
WriterState FindWriter(const std::string& path);

// The processes' open files alone: true when a process this user may look into holds the
// file (the same device and inode) open for writing or for reading and writing.
bool IsOpenForWritingByProcesses(const std::string& path);
