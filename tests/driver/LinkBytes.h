#pragma once

// Byte helpers of the link tests: hexadecimal texts ("0B 06 56 34") to bytes and back,
// so that the expected frames in the tests read like the layout tables.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> HexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) bytes.push_back(static_cast<uint8_t>(std::strtoul(token.c_str(), nullptr, 16)));
    return bytes;
}

inline std::string HexText(const uint8_t* bytes, size_t size)
{
    std::string text;
    char two[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i) text += ' ';
        text += two;
    }
    return text;
}

inline std::string HexText(const std::vector<uint8_t>& bytes)
{
    return HexText(bytes.data(), bytes.size());
}
