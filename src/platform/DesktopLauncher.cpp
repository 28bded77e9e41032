#include "platform/DesktopLauncher.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t MaxFileNameBytes = 255;
const std::string Extension = ".desktop";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A value's text in the key file: the escapes the format knows for a backslash, line
// breaks and tabs, and \s for a leading blank, which the reader would strip otherwise.
// Other control characters have no escape; false when the value holds one.
bool EscapeValue(const std::string& value, std::string& out)
{
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default:
            if (IsControl(static_cast<unsigned char>(c))) return false;
            out += c;
        }
    }
    return true;
}

// One Exec argument, quoted as a whole: inside the double quotes a backslash escapes
// the characters the launcher would otherwise interpret (" ` $ \), and % is doubled so
// that no field code (%f, %u, ...) is expanded. The value escaping is applied on top.
std::string QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool AddKey(std::string& text, const char* key, const std::string& value)
{
    text += key;
    text += '=';
    if (!EscapeValue(value, text)) return false;
    text += '\n';
    return true;
}

} // namespace

std::string DesktopLauncherFileName(const std::string& name)
{
    if (name.empty()) return {};
    std::string file;
    for (const char c : name)
        file += (c == '/' || IsControl(static_cast<unsigned char>(c))) ? '_' : c;
    if (file[0] == '.') file[0] = '_';

    const size_t limit = MaxFileNameBytes - Extension.size();
    if (file.size() > limit) {
        size_t cut = limit;
        // Never cut inside a UTF-8 sequence: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(file[cut]) & 0xC0) == 0x80) --cut;
        file.resize(cut);
        if (file.empty()) return {};
    }
    return file + Extension;
}

std::string FormatDesktopLauncher(const DesktopLauncher& launcher)
{
    std::string exec = QuoteExecArgument(launcher.program);
    for (const auto& argument : launcher.arguments) exec += ' ' + QuoteExecArgument(argument);

    std::string text = "[Desktop Entry]\nType=Application\n";
    bool ok = AddKey(text, "Name", launcher.name);
    if (!launcher.comment.empty()) ok = ok && AddKey(text, "Comment", launcher.comment);
    ok = ok && AddKey(text, "Exec", exec);
    if (!launcher.workingDir.empty()) ok = ok && AddKey(text, "Path", launcher.workingDir);
    text += "Terminal=false\n";
    return ok ? text : std::string();
}

std::string WriteDesktopLauncher(const std::string& folder, const DesktopLauncher& launcher)
{
    const std::string fileName = DesktopLauncherFileName(launcher.name);
    const std::string text = FormatDesktopLauncher(launcher);
    if (fileName.empty() || text.empty() || folder.empty()) return {};

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string target = folder + "/" + fileName;
    // Owner may run it (the desktop requires that); others may read and run it, as
    // with any program launcher.
    return WriteFileAtomically(target, text, nullptr, 0755) ? target : std::string();
}
