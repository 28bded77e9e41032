/*
 * Substitutes by plain text search on its own copy of the pattern.
 */
#include "core/FillText.h"

std::string FillText(std::string pattern, std::initializer_list<std::string> values)
{
    size_t at = 0;
    for (const std::string& value : values) {
        at = pattern.find("%s", at);
        if (at == std::string::npos) break;
        pattern.replace(at, 2, value);
        // Continues behind the inserted text, so a "%s" inside a value is not filled by the next
        // one.
        at += value.size();
    }
    return pattern;
}

std::string FillFirst(std::string pattern, std::string_view conversion, const std::string& value)
{
    if (const size_t at = pattern.find(conversion); at != std::string::npos)
        pattern.replace(at, conversion.size(), value);
    return pattern;
}
