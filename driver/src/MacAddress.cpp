/*
 * Converts six-byte Ethernet addresses between raw bytes, upper-case text and the validity-tracked
 * form used for configured addresses. Formatting goes through the raw-byte FormatMac, and Parse is
 * the one path here that can reject its input.
 */
#include "driver/src/MacAddress.h"

#include <cstdio>
#include <cstring>

MacAddress MacAddress::FromBytes(const uint8_t* p)
{
    MacAddress mac;
    std::memcpy(mac.bytes.data(), p, mac.bytes.size());
    mac.valid = true;
    return mac;
}

void MacAddress::CopyTo(uint8_t* p) const
{
    std::memcpy(p, bytes.data(), bytes.size());
}

bool MacAddress::IsBroadcast() const
{
    return *this == BroadcastMac;
}

std::string FormatMac(const uint8_t* mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return text;
}

std::string FormatMac(const MacAddress& mac)
{
    return FormatMac(mac.bytes.data());
}

void MacAddress::Clear()
{
    bytes.fill(0);
    valid = false;
}

std::string MacAddress::ToText() const
{
    return valid ? FormatMac(*this) : "XX:XX:XX:XX:XX:XX";
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void MacAddress::Parse(std::string_view text)
{
    constexpr size_t textLength = 17;
    // The exact length is checked first, so every index below stays inside the text.
    valid = text.size() == textLength;
    for (size_t i = 0; valid && i < bytes.size(); ++i) {
        const size_t at = i * 3;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) {
            valid = false;
            break;
        }
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
        // A wrong separator is noticed only after its pair is stored: "00:1A-2B:3C:4D:5E" leaves
        // 00 and 1A in place and the address invalid.
        if (i + 1 < bytes.size() && text[at + 2] != ':') valid = false;
    }
}
