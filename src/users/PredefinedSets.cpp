/*
 * Copies a tree of ".ini" files into another folder without replacing what stands there. The walk
 * skips hidden entries, links and other file types, rebuilds the relative path of a remaining file
 * under the target and creates its folders on demand. An error of the walk itself ends the loop
 * and is reported last.
 */
#include "users/PredefinedSets.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

bool IsPackageName(const fs::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".ini";
}

} // namespace

int InstallPredefinedSets(const std::string& from, const std::string& to, std::vector<std::string>& problems)
{
    std::error_code error;
    if (!fs::is_directory(from, error)) {
        problems.push_back(from + ": " + (error ? error.message() : std::string("not a folder")));
        return 0;
    }
    int copied = 0;
    fs::recursive_directory_iterator walk(from, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        if (IsHidden(entry.path())) {
            // Without this the walk would still enter a hidden folder and find files whose own
            // names carry no dot.
            if (entry.is_directory(error)) walk.disable_recursion_pending();
            continue;
        }
        // Links are neither followed nor copied: what is installed is what was shipped.
        if (entry.is_symlink(error) || !entry.is_regular_file(error) || !IsPackageName(entry.path())) continue;
        // With `from` as "defaults", the file "defaults/mill/a.ini" goes to "mill/a.ini" below
        // `to`.
        const fs::path target = fs::path(to) / fs::relative(entry.path(), from, error);
        if (error) break;
        // symlink_status looks at the link itself, so even a dangling link counts as present and
        // stays.
        if (fs::exists(fs::symlink_status(target, error))) continue;
        // Kept apart from the walk's error, so that one failed file does not end the loop.
        std::error_code copyError;
        fs::create_directories(target.parent_path(), copyError);
        if (!copyError) fs::copy_file(entry.path(), target, fs::copy_options::skip_existing, copyError);
        if (copyError)
            problems.push_back(target.string() + ": " + copyError.message());
        else
            ++copied;
    }
    if (error) problems.push_back(from + ": " + error.message());
    return copied;
}
