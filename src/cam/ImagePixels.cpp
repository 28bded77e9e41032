#include "cam/ImagePixels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

using Bytes = std::array<unsigned char, 32>;

// `n` bytes at `offset` of the stream; false when the stream holds fewer.
bool ReadAt(std::istream& in, std::uint64_t offset, unsigned char* into, std::size_t n)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return false;
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

std::uint32_t Le(const unsigned char* p, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint64_t Le64(const unsigned char* p)
{
    return (static_cast<std::uint64_t>(Le(p + 4, 4)) << 32) | Le(p, 4);
}

std::uint32_t Be(const unsigned char* p, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool Starts(const Bytes& b, std::string_view magic)
{
    return std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// Sizes and counts far beyond any bound are told as such without overflowing.
constexpr std::uint64_t LargestSide = std::uint64_t(1) << 31;
constexpr long long LargestTotal = 1LL << 62;

DeclaredPixels One(std::uint64_t width, std::uint64_t height)
{
    const auto w = static_cast<long long>(std::min(width, LargestSide));
    const auto h = static_cast<long long>(std::min(height, LargestSide));
    return {w, h, w * h};
}

// Another picture the reader makes: the largest one is named, all are counted.
void Add(DeclaredPixels& all, const DeclaredPixels& one)
{
    if (one.total >= all.width * all.height) {
        all.width = one.width;
        all.height = one.height;
    }
    all.total = one.total > LargestTotal - all.total ? LargestTotal : all.total + one.total;
}

constexpr std::string_view PngSignature("\x89PNG\r\n\x1a\n", 8);

std::optional<DeclaredPixels> Png(std::istream& in, std::uint64_t at)
{
    Bytes b{};
    // The signature, then the first chunk, which must be the header.
    if (!ReadAt(in, at, b.data(), 24) || !Starts(b, PngSignature) || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return One(Be(b.data() + 16, 4), Be(b.data() + 20, 4));
}

std::optional<DeclaredPixels> Jpeg(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 2) || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::uint64_t at = 2;
    for (;;) {
        // A marker: 0xFF (perhaps repeated as fill), then its code.
        if (!ReadAt(in, at, b.data(), 2) || b[0] != 0xFF) return std::nullopt;
        ++at;
        while (b[1] == 0xFF) {
            if (!ReadAt(in, ++at, b.data() + 1, 1)) return std::nullopt;
        }
        const unsigned marker = b[1];
        ++at;
        // Markers without a segment: TEM and the restarts.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA || marker == 0xD8) return std::nullopt;
        if (!ReadAt(in, at, b.data(), 2)) return std::nullopt;
        const std::uint32_t length = Be(b.data(), 2);
        if (length < 2) return std::nullopt;
        // The frame headers (SOF0..SOF15 without DHT, JPG and DAC): precision, height,
        // width.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (!ReadAt(in, at + 2, b.data(), 5)) return std::nullopt;
            return One(Be(b.data() + 3, 2), Be(b.data() + 1, 2));
        }
        at += length;
    }
}

// Skips a run of sub-blocks (each its length, then its bytes; a length of 0 ends it).
bool SkipSubBlocks(std::istream& in, std::uint64_t& at)
{
    unsigned char length = 0;
    do {
        if (!ReadAt(in, at, &length, 1)) return false;
        at += 1 + length;
    } while (length != 0);
    return true;
}

std::optional<DeclaredPixels> Gif(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 13) || !(Starts(b, "GIF87a") || Starts(b, "GIF89a"))) return std::nullopt;
    std::uint64_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    DeclaredPixels all;
    bool framed = false;
    for (;;) {
        if (!ReadAt(in, at, b.data(), 1)) break;
        ++at;
        if (b[0] == 0x3B) break; // the trailer
        if (b[0] == 0x21) {      // an extension: its label, then sub-blocks
            ++at;
            if (!SkipSubBlocks(in, at)) break;
            continue;
        }
        if (b[0] != 0x2C || !ReadAt(in, at, b.data(), 9)) break;
        // A frame: its place and size, its own colours, the code size, its data.
        Add(all, One(Le(b.data() + 4, 2), Le(b.data() + 6, 2)));
        framed = true;
        at += 9;
        if (b[8] & 0x80) at += 3u << ((b[8] & 7) + 1);
        ++at;
        if (!SkipSubBlocks(in, at)) break;
    }
    if (!framed) return std::nullopt;
    return all;
}

// A device-independent bitmap's header at `at`, as in a BMP after its file header and in
// an icon; icons hold two masks, so their height is twice the picture's.
std::optional<DeclaredPixels> Dib(std::istream& in, std::uint64_t at, bool icon)
{
    Bytes b{};
    if (!ReadAt(in, at, b.data(), 12)) return std::nullopt;
    const std::uint32_t size = Le(b.data(), 4);
    long long width = 0, height = 0;
    if (size == 12) {
        width = Le(b.data() + 4, 2);
        height = Le(b.data() + 6, 2);
    } else {
        width = static_cast<std::int32_t>(Le(b.data() + 4, 4));
        height = static_cast<std::int32_t>(Le(b.data() + 8, 4));
    }
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
    if (icon) height /= 2;
    return One(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

std::optional<DeclaredPixels> Bmp(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 2) || !Starts(b, "BM")) return std::nullopt;
    return Dib(in, 14, false);
}

std::optional<DeclaredPixels> Tiff(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 16)) return std::nullopt;
    const bool little = Starts(b, "II");
    if (!little && !Starts(b, "MM")) return std::nullopt;
    const auto num = [little](const unsigned char* p, int n) -> std::uint64_t {
        if (n == 8) return little ? Le64(p) : (static_cast<std::uint64_t>(Be(p, 4)) << 32) | Be(p + 4, 4);
        return little ? Le(p, n) : Be(p, n);
    };
    const std::uint64_t version = num(b.data() + 2, 2);
    if (version != 42 && version != 43) return std::nullopt;
    const bool big = version == 43;
    std::uint64_t at = big ? num(b.data() + 8, 8) : num(b.data() + 4, 4);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int valueAt = big ? 12 : 8;
    if (!ReadAt(in, at, b.data(), static_cast<std::size_t>(countBytes))) return std::nullopt;
    const std::uint64_t entries = num(b.data(), countBytes);
    at += static_cast<std::uint64_t>(countBytes);
    std::uint64_t width = 0, height = 0;
    bool hasWidth = false, hasHeight = false;
    for (std::uint64_t i = 0; i < entries && !(hasWidth && hasHeight); ++i, at += static_cast<std::uint64_t>(entryBytes)) {
        if (!ReadAt(in, at, b.data(), static_cast<std::size_t>(entryBytes))) return std::nullopt;
        const std::uint64_t tag = num(b.data(), 2);
        if (tag != 256 && tag != 257) continue;
        // SHORT, LONG or (BigTIFF) LONG8, the value in the entry itself.
        const std::uint64_t type = num(b.data() + 2, 2);
        const int bytes = type == 3 ? 2 : type == 4 ? 4 : type == 16 && big ? 8 : 0;
        if (bytes == 0) return std::nullopt;
        const std::uint64_t value = num(b.data() + valueAt, bytes);
        (tag == 256 ? width : height) = value;
        (tag == 256 ? hasWidth : hasHeight) = true;
    }
    if (!hasWidth || !hasHeight) return std::nullopt;
    return One(width, height);
}

std::optional<DeclaredPixels> Tga(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 18)) return std::nullopt;
    return One(Le(b.data() + 12, 2), Le(b.data() + 14, 2));
}

std::optional<DeclaredPixels> Pcx(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 12) || b[0] != 0x0A) return std::nullopt;
    const long long width = static_cast<long long>(Le(b.data() + 8, 2)) - Le(b.data() + 4, 2) + 1;
    const long long height = static_cast<long long>(Le(b.data() + 10, 2)) - Le(b.data() + 6, 2) + 1;
    // A picture whose corners are swapped counts as the reader's unsigned sizes take it.
    return One(static_cast<std::uint64_t>(width > 0 ? width : width + 65536),
               static_cast<std::uint64_t>(height > 0 ? height : height + 65536));
}

std::optional<DeclaredPixels> Iff(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 12) || !Starts(b, "FORM")) return std::nullopt;
    std::uint64_t at = 12;
    for (;;) {
        if (!ReadAt(in, at, b.data(), 8)) return std::nullopt;
        const std::uint32_t size = Be(b.data() + 4, 4);
        if (Starts(b, "BMHD")) {
            if (!ReadAt(in, at + 8, b.data(), 4)) return std::nullopt;
            return One(Be(b.data(), 2), Be(b.data() + 2, 2));
        }
        at += 8 + static_cast<std::uint64_t>(size) + (size & 1);
    }
}

// An icon file at `at`: its largest picture (the reader takes one of them).
std::optional<DeclaredPixels> Icon(std::istream& in, std::uint64_t at)
{
    Bytes b{};
    if (!ReadAt(in, at, b.data(), 6) || Le(b.data(), 2) != 0) return std::nullopt;
    const std::uint32_t kind = Le(b.data() + 2, 2);
    if (kind != 1 && kind != 2) return std::nullopt;
    const std::uint32_t count = Le(b.data() + 4, 2);
    DeclaredPixels largest;
    bool found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!ReadAt(in, at + 6 + 16ull * i, b.data(), 16)) break;
        const std::uint64_t picture = at + Le(b.data() + 12, 4);
        std::optional<DeclaredPixels> one = Png(in, picture);
        if (!one) one = Dib(in, picture, true);
        if (!one) continue;
        found = true;
        if (one->total >= largest.total) largest = *one;
    }
    if (!found) return std::nullopt;
    return largest;
}

std::optional<DeclaredPixels> Ani(std::istream& in)
{
    Bytes b{};
    if (!ReadAt(in, 0, b.data(), 12) || !Starts(b, "RIFF") || std::memcmp(b.data() + 8, "ACON", 4) != 0)
        return std::nullopt;
    DeclaredPixels all;
    bool framed = false;
    // Chunks, each its name, its size and its bytes (padded to an even count); the reader
    // goes into lists and makes a picture of every icon in them.
    for (std::uint64_t at = 12; ReadAt(in, at, b.data(), 8);) {
        const std::uint32_t size = Le(b.data() + 4, 4);
        if (Starts(b, "LIST")) {
            at += 12;
            continue;
        }
        if (Starts(b, "icon")) {
            if (const std::optional<DeclaredPixels> frame = Icon(in, at + 8)) {
                Add(all, *frame);
                framed = true;
            }
        }
        at += 8 + static_cast<std::uint64_t>(size) + (size & 1);
    }
    if (!framed) return std::nullopt;
    return all;
}

} // namespace

std::optional<DeclaredPixels> ReadDeclaredPixels(std::istream& in, ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png: return Png(in, 0);
    case ImageFormat::Jpeg: return Jpeg(in);
    case ImageFormat::Gif: return Gif(in);
    case ImageFormat::Bmp: return Bmp(in);
    case ImageFormat::Tiff: return Tiff(in);
    case ImageFormat::Tga: return Tga(in);
    case ImageFormat::Pcx: return Pcx(in);
    case ImageFormat::Iff: return Iff(in);
    case ImageFormat::Ico:
    case ImageFormat::Cur: return Icon(in, 0);
    case ImageFormat::Ani: return Ani(in);
    case ImageFormat::Other: break;
    }
    return std::nullopt;
}
