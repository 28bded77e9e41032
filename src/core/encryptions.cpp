#include "core/encryptions.h"

#include <wx/string.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

const std::string_view encryptions::DefaultKey =
    "KS_z^G2WQNV(=.V%}>BD7|}i7`%[/iUul'G{1H#^^`RMmmWYbq_k8U^+8zMN8iBJ2PL:>)l(I![L_W=I";

namespace {

constexpr std::string_view LengthErrorText = "LEN-Error";
constexpr std::string_view CrcErrorText = "CRC-Error";
constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct KeySetting {
    std::mutex mutex;
    std::string key{encryptions::DefaultKey};
};

// Built on first use, so that scrambling from another unit's static initialiser finds it.
KeySetting& TheKey()
{
    static KeySetting setting;
    return setting;
}

std::string KeySnapshot()
{
    KeySetting& s = TheKey();
    std::lock_guard lock(s.mutex);
    return s.key;
}

int Shift(const std::string& key, size_t position)
{
    return static_cast<unsigned char>(key[position % key.size()]) - encryptions::KeyOffset;
}

int Base64Value(char c)
{
    const auto pos = Base64Alphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::string Base64Encode(const std::vector<unsigned char>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (left > 2) group |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k)
            out += k <= left ? Base64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// Decodes up to the end, the first "=" or the first character outside the alphabet. A
// trailing group of k characters gives k - 1 bytes.
std::vector<unsigned char> Base64Decode(std::string_view text)
{
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) break;
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(group >> 16));
            out.push_back(static_cast<unsigned char>(group >> 8));
            out.push_back(static_cast<unsigned char>(group));
            group = 0;
            count = 0;
        }
    }
    if (count >= 2) {
        group <<= 6 * (4 - count);
        out.push_back(static_cast<unsigned char>(group >> 16));
        if (count == 3) out.push_back(static_cast<unsigned char>(group >> 8));
    }
    return out;
}

uint32_t ReadLittleEndian32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool encryptions::IsValidKey(std::string_view key)
{
    return key.size() == KeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool encryptions::SetKey(std::string_view key)
{
    if (!IsValidKey(key)) return false;
    KeySetting& s = TheKey();
    std::lock_guard lock(s.mutex);
    s.key = key;
    return true;
}

std::string encryptions::GetKey()
{
    return KeySnapshot();
}

uint32_t encryptions::Crc32Update(uint32_t crc, const void* data, size_t length)
{
    auto p = static_cast<const Bytef*>(data);
    uLong value = crc;
    // zlib takes the length as uInt; feed larger buffers in pieces.
    while (length > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
        value = crc32(value, p, chunk);
        p += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(value);
}

std::string encryptions::EncodeString(std::string_view text)
{
    const std::string key = KeySnapshot();
    std::vector<unsigned char> bytes(text.begin(), text.end());
    // Shifting stops at an embedded zero byte; decoding ends the text there anyway.
    for (size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i)
        bytes[i] = static_cast<unsigned char>(bytes[i] + Shift(key, i));
    const uint32_t crc = Crc32Update(0, bytes.data(), bytes.size());
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<unsigned char>(crc >> (8 * k)));
    return Base64Encode(bytes);
}

DecodedString encryptions::DecodeString(std::string_view stored)
{
    std::vector<unsigned char> bytes = Base64Decode(stored);
    // Four bytes holding the CRC of nothing (zero) are how the empty text is stored, so
    // that every stored form decodes; anything else of four bytes or fewer is too short.
    if (bytes.size() == 4 && ReadLittleEndian32(bytes.data()) == 0) return {true, std::string()};
    if (bytes.size() <= 4) return {false, std::string(LengthErrorText)};
    const size_t n = bytes.size() - 4;
    if (Crc32Update(0, bytes.data(), n) != ReadLittleEndian32(bytes.data() + n))
        return {false, std::string(CrcErrorText)};

    const std::string key = KeySnapshot();
    size_t length = 0;
    for (; length < n; ++length) {
        bytes[length] = static_cast<unsigned char>(bytes[length] - Shift(key, length));
        if (bytes[length] == 0) break;
    }
    // The toolkit's UTF-8 rules: bytes that are not valid UTF-8 give an empty text.
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), length);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return {true, std::string(utf8.data(), utf8.length())};
}
