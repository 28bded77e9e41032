/*
 * Finds the user's home, data and desktop folders from the environment, the account database and
 * user-dirs.dirs. The fallbacks build on each other: the data and configuration folders default to
 * places under the home folder, and the desktop lookup needs both home and configuration. Nothing
 * is cached or created.
 */
#include "platform/UserDirs.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    // A relative value counts as unset, and so does an empty one, whose first character is the
    // terminator. The trim below keeps one character, so "/data/" gives "/data" and "///" gives
    // "/".
    if (!value || value[0] != '/') return {};
    std::string s = value;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string ConfigHome()
{
    std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
    return dir.empty() ? UserHomeDir() + "/.config" : dir;
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path in
// double quotes, where a backslash takes the next character literally. Any other form is
// not a desktop entry and gives an empty result.
std::string ParseDesktopLine(const std::string& line, const std::string& home)
{
    static const std::string key = "XDG_DESKTOP_DIR";
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return {};
    // Only blanks may stand between the key and '=', so a longer name such as XDG_DESKTOP_DIR_OLD
    // is not taken for it.
    i = line.find_first_not_of(" \t", i + key.size());
    if (i == std::string::npos || line[i] != '=') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"') return {};
    ++i;

    std::string path;
    if (line.compare(i, 5, "$HOME") == 0) {
        i += 5;
        // $HOME must end at a slash or the closing quote: "$HOMEX/a" is refused, not read as the
        // home folder followed by X/a.
        if (i < line.size() && line[i] != '/' && line[i] != '"') return {};
        path = home;
    } else if (i >= line.size() || line[i] != '/') {
        return {};
    }
    for (; i < line.size() && line[i] != '"'; ++i) {
        // Stepping over the backslash here keeps an escaped quote from ending the path.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        path += line[i];
    }
    if (i >= line.size()) return {}; // no closing quote
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

std::string UserHomeDir()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit. The strings of the entry lie in this
    // buffer, so the path must be copied out before it goes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string UserDataHome()
{
    std::string dir = AbsoluteEnv("XDG_DATA_HOME");
    return dir.empty() ? UserHomeDir() + "/.local/share" : dir;
}

std::string UserDesktopDir()
{
    const std::string home = UserHomeDir();
    // A file that cannot be opened yields no lines and so leads to the default.
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    std::string desktop;
    // The last assignment wins, as when the file is sourced by a shell.
    while (std::getline(in, line)) {
        if (std::string path = ParseDesktopLine(line, home); !path.empty()) desktop = path;
    }
    return desktop.empty() ? home + "/Desktop" : desktop;
}
