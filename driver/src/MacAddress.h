#pragma once

// An Ethernet address of an adapter or a module, and the one text every driver log line
// uses for it ("%02X:%02X:%02X:%02X:%02X:%02X"). A plain value; any thread.
//
// An address read from a frame or an adapter is always valid. An address configured in the
// mapping file starts invalid and becomes valid when its text parses; `valid` is false after
// Clear and after a text that did not parse.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct MacAddress {
    std::array<uint8_t, 6> bytes{};
    bool valid = false;

    // Six zero bytes, not valid (a configured address not read yet).
    constexpr MacAddress() = default;
    // A valid address of these bytes.
    constexpr MacAddress(const std::array<uint8_t, 6>& b) : bytes(b), valid(true) {}

    // The six bytes at p (a frame's destination or source field); valid.
    static MacAddress FromBytes(const uint8_t* p);
    // Writes the six bytes to p.
    void CopyTo(uint8_t* p) const;

    // FF:FF:FF:FF:FF:FF.
    bool IsBroadcast() const;
    // A group address (broadcast included): bit 0 of the first byte.
    bool IsGroup() const { return (bytes[0] & 0x01) != 0; }

    // Byte equality, whatever the validity (frames and adapters).
    bool operator==(const MacAddress& other) const { return bytes == other.bytes; }

    // ---- Configured addresses ----
    // All six bytes 0, not valid.
    void Clear();
    // True only when both addresses are valid and their bytes are equal.
    bool Equals(const MacAddress& other) const { return valid && other.valid && bytes == other.bytes; }
    bool IsValid() const { return valid; }
    // "00:1A:2B:3C:4D:5E" in upper case; "XX:XX:XX:XX:XX:XX" when not valid.
    std::string ToText() const;
    // Reads "hh:hh:hh:hh:hh:hh" (17 characters, hexadecimal digits in either case). Bytes
    // are stored pair by pair; at the first pair or separator that does not fit the
    // address becomes invalid, keeping the bytes stored so far.
    void Parse(std::string_view text);
};

inline constexpr MacAddress BroadcastMac{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

std::string FormatMac(const uint8_t* mac);
std::string FormatMac(const MacAddress& mac);
