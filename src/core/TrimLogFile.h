#pragma once

// Keeps the program's log short: the start-up trims "log.txt" before it opens the file
// for appending, so the log holds the last runs and never grows without bound. GUI
// thread, before the log is open.

#include <cstdint>
#include <string>

// A longer log keeps exactly its last LogTrimLimit bytes (the cut may fall inside a line).
inline constexpr std::uintmax_t LogTrimLimit = 100000;

// The full path of fileName in the user data folder (GetUserDataDir). When that file is
// longer than LogTrimLimit, its last LogTrimLimit bytes are first written to "log.tmp" in
// the same folder, which then replaces the file. When the tail cannot be written, the log
// stays as it was and no "log.tmp" is left behind: nothing of the log is lost.
std::string TrimLogFile(const std::string& fileName);
