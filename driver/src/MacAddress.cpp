#include "driver/src/MacAddress.h"

#include <cstdio>
#include <cstring>

MacAddress MacAddress::FromBytes(const uint8_t* p)
{
    MacAddress mac;
    std::memcpy(mac.bytes.data(), p, mac.bytes.size());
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
