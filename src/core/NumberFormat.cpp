#include "core/NumberFormat.h"

#include "core/Assert.h"
#include "core/Utf8.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <locale.h>

namespace {

// Half a unit of the last decimal, and the scale of the fraction digits, per decimal
// count 0..9.
constexpr double HalfUnit[] = {0.5,    0.05,    0.005,    0.0005,    0.00005,
                               5e-6,   5e-7,    5e-8,     5e-9,      5e-10};
constexpr double Scale[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr std::uint32_t ScaleInt[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

// Largest magnitude the display form writes as a number.
constexpr double DisplayLimit = 4294967295.0;

// Cuts trailing zeros after the decimal point, keeping at least one digit behind it.
void TrimFraction(std::string& text)
{
    const auto point = text.find('.');
    if (point == std::string::npos) return;
    auto last = text.find_last_not_of('0');
    if (last == point) last = point + 1;
    text.erase(last + 1);
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipLeadingSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    return text.substr(i);
}

// Takes an optional "+" or "-" off the front; true when it was "-".
bool TakeSign(std::string_view& text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        return negative;
    }
    return false;
}

// The shared reading of ParseInt and ParseHex.
bool ParseInteger(std::string_view text, int base, int& value)
{
    text = SkipLeadingSpace(text);
    const bool negative = TakeSign(text);
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // from_chars on an unsigned type takes no sign, so a second sign fails here.
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (magnitude > limit) return false;
    value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<int>(magnitude);
    return true;
}

// The first code point of a UTF-8 text; 0 when it is empty or malformed.
char32_t FirstCodePoint(const unsigned char* s)
{
    if (!s || !*s) return 0;
    if (s[0] < 0x80) return s[0];
    int more = 0;
    char32_t c = 0;
    if ((s[0] & 0xE0) == 0xC0) { more = 1; c = s[0] & 0x1F; }
    else if ((s[0] & 0xF0) == 0xE0) { more = 2; c = s[0] & 0x0F; }
    else if ((s[0] & 0xF8) == 0xF0) { more = 3; c = s[0] & 0x07; }
    else return 0;
    for (int i = 1; i <= more; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    return c;
}

// Asks the user's locale settings for the separator through a private locale object, so
// the process locale (and with it every other conversion) stays "C".
char32_t SeparatorOfUserLocale()
{
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return U'.';
    const char32_t c = FirstCodePoint(reinterpret_cast<const unsigned char*>(nl_langinfo_l(RADIXCHAR, user)));
    freelocale(user);
    return c ? c : U'.';
}

// 0 until first asked.
std::atomic<char32_t> decimalSeparator{0};

} // namespace

std::string DoubleToString(double value, int decimals, bool trim)
{
    CORVA_ASSERT_MSG(decimals >= 1 && decimals <= 9, "DoubleToString takes 1 to 9 decimals");
    decimals = std::clamp(decimals, 1, 9);
    if (std::isnan(value)) return "NAN";

    std::string text;
    if (value < 0) {
        text = "-";
        value = -value;
    }
    if (value > DisplayLimit) return text + "OVFL";

    const double sum = value + HalfUnit[decimals];
    const double whole = std::floor(sum);
    const auto integer = static_cast<std::uint32_t>(whole);
    // The product can round up to the full scale although the fraction is below 1.
    const auto fraction = std::min(static_cast<std::uint32_t>(std::floor((sum - whole) * Scale[decimals])),
                                   ScaleInt[decimals] - 1);

    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, integer).ptr;
    *end++ = '.';
    char digits[16];
    const auto digitsEnd = std::to_chars(digits, digits + sizeof digits, fraction).ptr;
    const auto count = static_cast<int>(digitsEnd - digits);
    end = std::fill_n(end, decimals - count, '0');
    end = std::copy(digits, digitsEnd, end);
    text.append(buffer, end);
    if (trim) TrimFraction(text);
    return text;
}

std::string DoubleToFullString(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (std::fabs(value) <= DisplayLimit) return DoubleToString(value, 9, true);
    // Beyond the display form: the shortest fixed-point text that reads back as the same
    // double (at most 17 significant digits, so never more than 7 decimals here).
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string FixedToString(double value, int decimals, char32_t separator)
{
    CORVA_ASSERT_MSG(decimals >= 0 && decimals <= 17, "FixedToString takes 0 to 17 decimals");
    decimals = std::clamp(decimals, 0, 17);
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 integer digits.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    if (separator != U'.')
        if (const size_t point = text.find('.'); point != std::string::npos) {
            std::string replacement;
            AppendUtf8(replacement, separator);
            text.replace(point, 1, replacement);
        }
    return text;
}

bool ParseDouble(std::string_view text, double& value)
{
    text = SkipLeadingSpace(text);
    const bool negative = TakeSign(text);
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;

    std::string normalised;
    const char32_t separator = GetDecimalSeparator();
    if (separator != U'.') {
        std::string sep;
        AppendUtf8(sep, separator);
        normalised.assign(text);
        for (auto at = normalised.find(sep); at != std::string::npos; at = normalised.find(sep, at + 1))
            normalised.replace(at, sep.size(), ".");
        text = normalised;
    }

    double magnitude = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                           std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

double StringToDouble(std::string_view text)
{
    double value = 0.0;
    return ParseDouble(text, value) ? value : 0.0;
}

bool ParseInt(std::string_view text, int& value)
{
    return ParseInteger(text, 10, value);
}

bool ParseHex(std::string_view text, int& value)
{
    return ParseInteger(text, 16, value);
}

int StringToInt(std::string_view text)
{
    int value = 0;
    return ParseInt(text, value) ? value : 0;
}

int HexToInt(std::string_view text)
{
    int value = 0;
    return ParseHex(text, value) ? value : 0;
}

std::string IntToHexString(int value, int digits)
{
    CORVA_ASSERT_MSG(digits >= 0, "IntToHexString takes a digit count of 0 or more");
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(value), 16).ptr;
    std::string hex(buffer, end);
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    const auto wanted = static_cast<std::size_t>(std::max(digits, 0));
    if (hex.size() >= wanted) return hex.substr(hex.size() - wanted);
    return std::string(wanted - hex.size(), '0') + hex;
}

std::string IntToString(int value)
{
    char buffer[16];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

char32_t GetDecimalSeparator()
{
    char32_t c = decimalSeparator.load(std::memory_order_relaxed);
    if (c == 0) {
        const char32_t found = SeparatorOfUserLocale();
        // Another thread may have set it meanwhile; keep what it set.
        decimalSeparator.compare_exchange_strong(c, found, std::memory_order_relaxed);
        c = decimalSeparator.load(std::memory_order_relaxed);
    }
    return c;
}

void SetDecimalSeparator(char32_t separator)
{
    decimalSeparator.store(separator ? separator : U'.', std::memory_order_relaxed);
}
