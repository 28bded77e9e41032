#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The outcome of unscrambling a stored value. On failure `text` holds "LEN-Error" or
// "CRC-Error" for display only: a caller that compares the text with something the user
// typed must test `ok` first, so that a damaged entry can never pass for typed text.
struct DecodedString {
    bool ok = false;
    std::string text;
};

// Mix-in of the classes that keep values scrambled in their text files (user accounts,
// run-time counters). The stored form hides a value from casual reading and detects
// damaged or hand-edited entries; it is not a cipher.
//
// Stored form of a text: its UTF-8 bytes, each shifted by the key character of its
// position (modulo the key length) minus KeyOffset, followed by the CRC-32 of the shifted
// bytes (least significant byte first), all Base64-encoded (RFC 4648, "=" padding, no
// line breaks).
//
// The key is a setting: it starts as DefaultKey, which is what every stored value so far
// was made with, and an installation may replace it (SetKey) before it reads or writes
// any scrambled value. Every operation may run on any thread.
class encryptions {
public:
    static constexpr std::size_t KeyLength = 80;
    // A key character c shifts a byte by c - KeyOffset.
    static constexpr int KeyOffset = 32;
    static const std::string_view DefaultKey;

    virtual ~encryptions() = default;

    static std::string EncodeString(std::string_view text);
    [[nodiscard]] static DecodedString DecodeString(std::string_view stored);

    // CRC-32 as zlib computes it (reflected IEEE 802.3 polynomial): chaining calls over
    // consecutive buffers gives the CRC of the whole; start from 0.
    static std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

    // Replaces the key. Refused (false, key unchanged) unless it is exactly KeyLength
    // printable ASCII characters.
    static bool SetKey(std::string_view key);
    static std::string GetKey();
    static bool IsValidKey(std::string_view key);
};
