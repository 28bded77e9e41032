#include "interpreter/ProgramLogFile.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex fileLock;
std::FILE* file = nullptr; // guarded by fileLock

} // namespace

bool ProgramLogFile::Open(const std::string& path, bool append)
{
    std::lock_guard lock(fileLock);
    if (file) return false;
    file = std::fopen(path.c_str(), append ? "ab" : "wb");
    return file != nullptr;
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
