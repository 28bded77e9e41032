/*
 * Converts six-byte hardware addresses to and from text, with a flag telling whether the bytes are
 * usable.
 */
#include "io/MacAddress.h"

#include <cstdio>

namespace {

// Six pairs and five separators: 6 * 2 + 5 = 17.
constexpr size_t MacTextLength = 17;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void MacAddress::Clear()
{
    bytes_.fill(0);
    valid_ = false;
}

void MacAddress::Set(const std::uint8_t bytes[6])
{
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = bytes[i];
    valid_ = true;
}

void MacAddress::CopyTo(std::uint8_t out[6]) const
{
    for (size_t i = 0; i < bytes_.size(); ++i) out[i] = bytes_[i];
}

bool MacAddress::Equals(const MacAddress& other) const
{
    // An invalid address equals nothing, not even itself.
    return valid_ && other.valid_ && bytes_ == other.bytes_;
}

std::string MacAddress::ToText() const
{
    if (!valid_) return "XX:XX:XX:XX:XX:XX";
    char text[MacTextLength + 1];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes_[0], bytes_[1],
                  bytes_[2], bytes_[3], bytes_[4], bytes_[5]);
    return text;
}

void MacAddress::Parse(std::string_view text)
{
    // The exact length is checked first, which keeps all the indexing below inside the text.
    valid_ = text.size() == MacTextLength;
    for (size_t i = 0; valid_ && i < bytes_.size(); ++i) {
        // Byte 2 has its digits at 6 and 7 and its separator at 8.
        const size_t at = i * 3;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) {
            valid_ = false;
            break;
        }
        bytes_[i] = static_cast<std::uint8_t>(high * 16 + low);
        // The last pair has no separator after it.
        if (i + 1 < bytes_.size() && text[at + 2] != ':') valid_ = false;
    }
}
