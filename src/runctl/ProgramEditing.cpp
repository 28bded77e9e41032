/*
 * Turns editor text or a generated header into the bytes of a program file and writes them in one
 * step. Saving runs the text through the ASCII reduction and then the line-end pass; creating a
 * file builds the header instead, and both end in WriteProgram, which logs the result. Taking over
 * the teach-in file writes its bytes unchanged and touches the source only after the write
 * succeeded.
 */
#include "runctl/ProgramEditing.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/Utf8.h"
#include "platform/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

std::string TimeOfDay(const std::tm& time)
{
    char text[16];
    // strftime returns the number of characters without the terminator, which gives the string its
    // length.
    return std::string(text, std::strftime(text, sizeof text, "%H:%M:%S", &time));
}

std::string Date(const std::tm& time)
{
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &time));
}

// printf-style "%s" substitution of a text that is itself no format.
std::string Substitute(const std::string& format, const std::string& a, const std::string& b = std::string())
{
    // One pass over the format, so a "%s" inside an inserted text is copied and not filled in
    // again. A third "%s" in the format stays as it stands.
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
            out += used++ == 0 ? a : b;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool WriteProgram(const std::string& path, const std::string& bytes, std::string* error)
{
    std::string reason;
    if (!WriteFileAtomically(std::filesystem::path(path), bytes, &reason)) {
        LogMessage(LogUserError, "Could not create NC_File: %s", path.c_str());
        if (error) *error = reason;
        return false;
    }
    LogMessage(LogUserMessage, "Create NC_File: %s", path.c_str());
    return true;
}

} // namespace

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string NewProgramHeader(const std::string& appName, const std::tm& now, bool translate)
{
    const std::string created = "(NC-Program created by %s)";
    const std::string when = "(created %s on %s)";
    std::string text = Substitute(translate ? Translate(created) : created, appName);
    text += '\n';
    text += Substitute(translate ? Translate(when) : when, TimeOfDay(now), Date(now));
    text += "\n%\n";
    return text;
}

// The first line end found sets the style: "a\r\nb\nc" becomes "a\r\nb\r\nc\r\n". Empty text stays
// empty.
std::string UnifyLineEnds(const std::string& text)
{
    const std::size_t first = text.find_first_of("\r\n");
    const char* end = "\n";
    if (first != std::string::npos && text[first] == '\r')
        end = first + 1 < text.size() && text[first + 1] == '\n' ? "\r\n" : "\r";
    std::string out;
    // Spare room for line feeds that grow into CR LF; only a saving of reallocations.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // CR LF is consumed as a pair, otherwise its line feed would count as a second line
            // end.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += end;
        } else if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += end;
    return out;
}

std::string ToProgramAscii(const std::string& text)
{
    // The text is UTF-8 (the editor's); bytes of other files are taken as Windows-1252
    // first, so that each character becomes one byte either way.
    const std::string utf8 = Utf8OrWindows1252(text);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Example: "é" is C3 A9 in UTF-8. C3 is a lead byte and gives "_", A9 matches the
        // continuation pattern 10xxxxxx and gives nothing.
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if ((byte & 0xC0) != 0x80) {
            // The lead byte of a character outside ASCII; its continuation bytes are skipped.
            out += '_';
        }
    }
    return out;
}

bool SaveProgramText(const std::string& path, const std::string& text, std::string* error)
{
    return WriteProgram(path, UnifyLineEnds(ToProgramAscii(text)), error);
}

bool CreateProgramFile(const std::string& path, const std::string& appName, const std::tm& now)
{
    return WriteProgram(path, NewProgramHeader(appName, now, false), nullptr);
}

bool TakeOverTeachFile(const std::string& teachFile, const std::string& target)
{
    std::ifstream in(teachFile, std::ios::binary);
    if (!in) return false;
    // The whole file is read before the target is opened for writing, so a read error returns with
    // the target untouched.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return false;
    in.close();
    std::string reason;
    if (!WriteFileAtomically(std::filesystem::path(target), bytes, &reason)) {
        LogMessage(LogUserError, "Could not create NC_File: %s", target.c_str());
        return false;
    }
    std::error_code ec;
    // A failed delete is ignored: the copy is already complete, so the result is still true.
    std::filesystem::remove(teachFile, ec);
    return true;
}
