/*
 * Expands a message pattern in one pass from left to right, copying plain text and replacing each
 * recognised conversion with the next value. FormatMessage finds the percent signs, ParseSpec
 * turns what follows one into a Conversion, the As functions or FormatNumber produce the text, and
 * Pad brings it to width. A value is used up only after its conversion has parsed, so a malformed
 * placeholder doesn't shift the values behind it. No state outlives a call.
 */
#include "interpreter/MessageFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

struct Conversion {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    // -1 means no precision was written, which differs from 0: %f of 2.5 gives six decimals, %.0f
    // gives none.
    int precision = -1;
    char conversion = 0;
};

// A char counts as its character code and a string as 0, so a mismatched value still yields a
// number.
double AsDouble(const MessageValue& v)
{
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* c = std::get_if<char>(&v)) return static_cast<double>(*c);
    return 0.0;
}

int64_t AsInteger(const MessageValue& v)
{
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* c = std::get_if<char>(&v)) return *c;
    if (const auto* d = std::get_if<double>(&v)) {
        // Toward zero, as a C conversion of the value would; beyond the range it stops.
        if (std::isnan(*d)) return 0;
        // The bounds lie just inside the int64_t range of about 9.22e18, because casting a double
        // beyond that range is undefined behaviour.
        if (*d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (*d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*d);
    }
    return 0;
}

std::string AsText(const MessageValue& v)
{
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* c = std::get_if<char>(&v)) return std::string(1, *c);
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    char buffer[64];
    // Only a double is left here, so the get can't throw. Without a format, to_chars writes the
    // shortest digits that read back as the same value, 0.1 as "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(v));
    return std::string(buffer, result.ptr);
}

std::string FormatNumber(const Conversion& conv, const MessageValue& v)
{
    // Large enough for the longest case, fixed notation just under 1e300: a sign, about 300
    // digits, the point and at most 30 decimals.
    char buffer[400];
    std::to_chars_result result{buffer, std::errc()};
    switch (conv.conversion) {
    case 'd':
    case 'i':
    case 'u': result = std::to_chars(buffer, buffer + sizeof buffer, AsInteger(v)); break;
    case 'e':
        result = std::to_chars(buffer, buffer + sizeof buffer, AsDouble(v), std::chars_format::scientific,
                               conv.precision < 0 ? 6 : conv.precision);
        break;
    case 'g':
        // Precision counts significant digits here, so 0 is raised to 1 as in C.
        result = std::to_chars(buffer, buffer + sizeof buffer, AsDouble(v), std::chars_format::general,
                               conv.precision < 0 ? 6 : (conv.precision == 0 ? 1 : conv.precision));
        break;
    default: {
        const double d = AsDouble(v);
        // Fixed notation of a huge value would not fit; such a value is shown in the
        // shortest form instead.
        if (std::fabs(d) < 1e300)
            result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed,
                                   conv.precision < 0 ? 6 : std::min(conv.precision, 30));
        else
            result = std::to_chars(buffer, buffer + sizeof buffer, d);
        break;
    }
    }
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    // Plus wins over space when both flags are given, and a negative number keeps just its minus.
    if (!text.empty() && text[0] != '-' && (conv.plus || conv.space)) text.insert(0, 1, conv.plus ? '+' : ' ');
    return text;
}

// Width is a minimum, so longer text is never cut. The left flag beats the zero flag.
std::string Pad(const Conversion& conv, std::string text, bool numeric)
{
    if (static_cast<int>(text.size()) >= conv.width) return text;
    const size_t fill = static_cast<size_t>(conv.width) - text.size();
    if (conv.left) return text + std::string(fill, ' ');
    if (conv.zero && numeric) {
        // Zeros go behind the sign: %07.2f of -1.5 turns "-1.50" into "-001.50".
        const size_t signs = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
        text.insert(signs, fill, '0');
        return text;
    }
    return std::string(fill, ' ') + text;
}

// Reads a conversion after its '%'; false when the text there is none.
bool ParseSpec(std::string_view pattern, size_t& pos, Conversion& conv)
{
    // Works on a copy of the position; pos moves only on success, past the conversion letter.
    size_t i = pos;
    for (; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '-')
            conv.left = true;
        else if (c == '0')
            conv.zero = true;
        else if (c == '+')
            conv.plus = true;
        else if (c == ' ')
            conv.space = true;
        else if (c != '#')
            break;
    }
    for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i)
        conv.width = std::min(conv.width * 10 + (pattern[i] - '0'), 200);
    if (i < pattern.size() && pattern[i] == '.') {
        // A point without digits means precision 0.
        conv.precision = 0;
        for (++i; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i)
            conv.precision = std::min(conv.precision * 10 + (pattern[i] - '0'), 200);
    }
    // Length modifiers say nothing here: every value carries its own type.
    while (i < pattern.size() && (pattern[i] == 'l' || pattern[i] == 'h' || pattern[i] == 'z')) ++i;
    if (i >= pattern.size()) return false;
    const char c = pattern[i];
    switch (c) {
    case 'd':
    case 'i':
    case 'u':
    case 'f':
    case 'F':
    case 'e':
    case 'g':
    case 's':
    case 'c': conv.conversion = c == 'F' ? 'f' : c; break;
    default: return false;
    }
    pos = i + 1;
    return true;
}

} // namespace

std::string FormatMessage(std::string_view pattern, std::initializer_list<MessageValue> values)
{
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = values.begin();
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t percent = pattern.find('%', pos);
        if (percent == std::string_view::npos) {
            out.append(pattern.substr(pos));
            break;
        }
        out.append(pattern.substr(pos, percent - pos));
        if (percent + 1 < pattern.size() && pattern[percent + 1] == '%') {
            out += '%';
            pos = percent + 2;
            continue;
        }
        size_t after = percent + 1;
        Conversion conv;
        // A literal percent sign before a space needs doubling: in "50% done" the space is read as
        // a flag and the d as the conversion, which takes a value if one is left.
        if (!ParseSpec(pattern, after, conv) || next == values.end()) {
            // Not a conversion, or no value for it: the text stays as written.
            out += '%';
            pos = percent + 1;
            continue;
        }
        const MessageValue& value = *next++;
        if (conv.conversion == 's') {
            std::string text = AsText(value);
            if (conv.precision >= 0 && static_cast<int>(text.size()) > conv.precision)
                text.resize(static_cast<size_t>(conv.precision));
            out += Pad(conv, std::move(text), false);
        } else if (conv.conversion == 'c') {
            const auto* c = std::get_if<char>(&value);
            // A number given to %c appears as its digits, 65 as "65" and not "A".
            out += Pad(conv, c ? std::string(1, *c) : AsText(value), false);
        } else {
            out += Pad(conv, FormatNumber(conv, value), true);
        }
        pos = after;
    }
    return out;
}
