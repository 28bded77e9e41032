/*
 * Turns version texts and package names into integers that compare directly, and picks the newest
 * package from a listing. ParseFileListing reduces a listing to bare file names, the form
 * FindNewestVersion expects; that one reads each name's number with ReadVersionNumber, as
 * InstalledVersionNumber does for the running program. UpdateText words a number for the user. No
 * state is kept between calls.
 */
#include "ProgramUpdateVersion.h"

#include "core/Language.h"

#include <cstdio>

int ReadVersionNumber(std::string_view text, int fallback)
{
    long long value = 0;
    bool any = false;
    for (char c : text) {
        if (c == '.') continue;
        // Any other character ends the number: "3.57-12" gives 357 and the 12 is not read.
        if (c < '0' || c > '9') break;
        any = true;
        value = value * 10 + (c - '0');
        // A listed name can hold any digits: keep far from overflow, a real version never
        // comes near.
        if (value > 1'000'000'000) return fallback;
    }
    return any ? static_cast<int>(value) : fallback;
}

int InstalledVersionNumber(std::string_view versionText)
{
    if (versionText.size() < 2) return 0;
    std::string_view rest = versionText.substr(1);
    const size_t blank = versionText.find(' ');
    // The count runs from index 1, so the blank itself is still included: "V3.56 04" passes on
    // "3.56 ", and ReadVersionNumber stops at the blank.
    if (blank != std::string_view::npos) rest = versionText.substr(1, blank);
    return ReadVersionNumber(rest, 0);
}

NewestPackage FindNewestVersion(const std::vector<std::string>& names, std::string_view programName, int installed)
{
    NewestPackage result;
    // Starting from the installed number means that an equal or older package is never chosen.
    int best = installed;
    int work = 0; // carried from name to name: a name without a leading digit keeps it
    const std::string* chosen = nullptr;
    for (const std::string& name : names) {
        const size_t underscore = name.find('_');
        if (underscore == std::string::npos || std::string_view(name).substr(0, underscore) != programName) continue;
        const size_t v = name.find("_V");
        const size_t s = name.find("_S");
        if (v == std::string::npos || s == std::string::npos || s <= v) continue;
        work = ReadVersionNumber(std::string_view(name).substr(v + 2, s - v - 2), work);
        if (work > best) {
            best = work;
            chosen = &name;
        }
    }
    if (chosen) {
        result.available = true;
        result.number = best;
        result.name = *chosen;
    }
    return result;
}

std::string FormatVersion(int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", number / 100.0);
    return text;
}

std::string UpdateText(int number)
{
    const std::string format = Translate("New Update available, Version: %.2f.");
    // The catalog's text must keep the one number it is given; any other is not used.
    const size_t at = format.find("%.2f");
    // Falls back to the English text when the placeholder is missing or another percent sign
    // stands before or after it, so "100% new: %.2f" is refused.
    if (at == std::string::npos || format.find('%', at + 4) != std::string::npos || format.find('%') != at)
        return "New Update available, Version: " + FormatVersion(number) + ".";
    return format.substr(0, at) + FormatVersion(number) + format.substr(at + 4);
}

std::vector<std::string> ParseFileListing(std::string_view listing, std::string_view extension)
{
    std::vector<std::string> names;
    while (!listing.empty()) {
        size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // A last line without a line feed leaves an empty view, which ends the loop.
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\v' ||
                                 line.back() == '\f'))
            line.remove_suffix(1);
        const size_t slash = line.find_last_of("/\\");
        if (slash != std::string_view::npos) line.remove_prefix(slash + 1);
        // The length is compared first because the subtraction would wrap for a name shorter than
        // the extension, and substr would throw.
        if (line.empty() || line.size() < extension.size() || line.substr(line.size() - extension.size()) != extension)
            continue;
        names.emplace_back(line);
    }
    return names;
}
