#pragma once

// The Ethernet address of a hardware module, as configured in the mapping file and
// reported by the module. A plain value, copied freely; `valid` is false after Clear and
// after a text that did not parse.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class MacAddress {
public:
    MacAddress() = default;

    // All six bytes 0, not valid.
    void Clear();
    // Copies the bytes (in transmission order); valid.
    void Set(const std::uint8_t bytes[6]);
    void CopyTo(std::uint8_t out[6]) const;
    // True only when both addresses are valid and their bytes are equal.
    bool Equals(const MacAddress& other) const;
    // "00:1A:2B:3C:4D:5E" in upper case; "XX:XX:XX:XX:XX:XX" when not valid.
    std::string ToText() const;
    // Reads "hh:hh:hh:hh:hh:hh" (17 characters, hexadecimal digits in either case). Bytes
    // are stored pair by pair; at the first pair or separator that does not fit the
    // address becomes invalid, keeping the bytes stored so far.
    void Parse(std::string_view text);

    bool IsValid() const { return valid_; }
    const std::array<std::uint8_t, 6>& GetBytes() const { return bytes_; }

private:
    std::array<std::uint8_t, 6> bytes_{};
    bool valid_ = false;
};
