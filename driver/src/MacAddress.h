#pragma once

// An Ethernet address of an adapter or a module, and the one text every driver log line
// uses for it ("%02X:%02X:%02X:%02X:%02X:%02X"). A plain value; any thread.

#include <array>
#include <cstdint>
#include <string>

struct MacAddress {
    std::array<uint8_t, 6> bytes{};

    // The six bytes at p (a frame's destination or source field).
    static MacAddress FromBytes(const uint8_t* p);
    // Writes the six bytes to p.
    void CopyTo(uint8_t* p) const;

    // FF:FF:FF:FF:FF:FF.
    bool IsBroadcast() const;
    // A group address (broadcast included): bit 0 of the first byte.
    bool IsGroup() const { return (bytes[0] & 0x01) != 0; }

    bool operator==(const MacAddress&) const = default;
};

inline constexpr MacAddress BroadcastMac{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

std::string FormatMac(const uint8_t* mac);
std::string FormatMac(const MacAddress& mac);
