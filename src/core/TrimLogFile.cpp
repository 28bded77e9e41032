#include "core/TrimLogFile.h"

#include "core/Folders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes the last LogTrimLimit bytes of log into temp; false when anything failed.
bool WriteTail(const fs::path& log, std::uintmax_t size, const fs::path& temp)
{
    std::ifstream in(log, std::ios::binary);
    if (!in) return false;
    std::vector<char> tail(LogTrimLimit);
    in.seekg(static_cast<std::streamoff>(size - LogTrimLimit));
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return false;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace

std::string TrimLogFile(const std::string& fileName)
{
    const fs::path folder = GetUserDataDir();
    const fs::path log = folder / fileName;
    const fs::path temp = folder / "log.tmp";
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(log, ec);
    if (ec || size <= LogTrimLimit) return log.string();

    if (!WriteTail(log, size, temp)) {
        fs::remove(temp, ec);
        return log.string();
    }
    // The tail takes the log's place in one step, so there is never a moment without it.
    fs::rename(temp, log, ec);
    if (ec) fs::remove(temp, ec);
    return log.string();
}
