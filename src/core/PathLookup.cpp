/*
 * Looks up files whose names may differ from the request in ASCII letter case, and checks names
 * for being relative or for ending as a log. FindFileInFolder refuses rooted names and names with
 * a ".." part before it joins and searches; a failed lookup returns an empty string.
 */
#include "core/PathLookup.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

char FoldAscii(char c)
{
    // Bytes outside A .. Z pass unchanged, so accented letters must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsFile(const fs::path& p)
{
    std::error_code ec;
    const auto status = fs::status(p, ec);
    // A status that cannot be read counts as no file.
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

} // namespace

std::string FindFileCaseInsensitive(const std::string& path)
{
    if (path.empty()) return {};
    if (IsFile(path)) return path;

    const fs::path asWritten(path);
    const std::string wanted = asWritten.filename().string();
    // A path ending in a separator has no file name to look for.
    if (wanted.empty()) return {};
    const fs::path folder = asWritten.has_parent_path() ? asWritten.parent_path() : fs::path(".");

    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    std::string best;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        const std::string name = it->path().filename().string();
        if (!EqualIgnoringAsciiCase(name, wanted)) continue;
        // If several names match, the smallest in byte order wins, whatever order the directory
        // lists them in: "DATA.txt" beats "data.txt".
        if (!best.empty() && name >= best) continue;
        if (IsFile(it->path())) best = name;
    }
    if (best.empty()) return {};
    // Keep the folder as the caller wrote it; only the file name changes.
    return asWritten.has_parent_path() ? (asWritten.parent_path() / best).string() : best;
}

bool IsConfinedRelativePath(const std::string& name)
{
    if (name.empty()) return false;
    const fs::path path(name);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    // Whole parts are compared, so "a..b" passes and "a/../b" does not.
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

std::string FindFileInFolder(const std::string& folder, const std::string& name)
{
    if (!IsConfinedRelativePath(name)) return std::string();
    return FindFileCaseInsensitive((fs::path(folder) / name).string());
}

bool IsLogFileName(const std::string& name)
{
    // Something must precede the extension: ".log" alone fails, "a.LOG" passes.
    if (name.size() <= 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = FoldAscii(c);
    return end == ".log";
}
