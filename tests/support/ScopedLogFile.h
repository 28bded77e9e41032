#pragma once

// For tests: the program's log goes to "log.txt" of a folder, at the given level and
// categories, while the object lives; then the log is closed and the level and categories
// in force before come back. GUI thread (as OpenLogFile).

#include "core/Logging.h"

#include <cstdint>
#include <filesystem>

class ScopedLogFile {
public:
    ScopedLogFile(const std::filesystem::path& folder, int32_t level, int32_t categories)
        : level_(LogLevel.load()), mask_(LogCategoryMask.load()), open_(OpenLogFile(folder))
    {
        SetLogPriority(level);
        SetLogCategoryMask(categories);
    }
    ~ScopedLogFile()
    {
        SetLogPriority(level_);
        SetLogCategoryMask(mask_);
        CloseLogFile();
    }
    ScopedLogFile(const ScopedLogFile&) = delete;
    ScopedLogFile& operator=(const ScopedLogFile&) = delete;

    bool IsOpen() const { return open_; }

private:
    const int32_t level_;
    const int32_t mask_;
    const bool open_;
};
