/*
 * Turns the relay's frames and records into bytes and back, with integers in little-endian order
 * whatever the machine's own order. The Put functions append to a buffer and the Get functions
 * read at an offset without a bounds check, so each decoder here that takes a size checks it
 * before reading. File contents travel as LZ4 blocks, with both sizes written ahead of them. The
 * input checks decide from the time of the last image whether a record still counts. Apart from a
 * scratch buffer kept per thread, no state is held.
 */
#include "remotesupport/RelayProtocol.h"

#include <chrono>
#include <cstring>
#include <limits>

#include <lz4.h>
#include <nlohmann/json.hpp>

void PutU8(ByteBuffer& buffer, uint8_t value) { buffer.push_back(value); }

void PutU16(ByteBuffer& buffer, uint16_t value)
{
    buffer.push_back(static_cast<uint8_t>(value));
    buffer.push_back(static_cast<uint8_t>(value >> 8));
}

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void PutU32(ByteBuffer& buffer, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        buffer.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutI32(ByteBuffer& buffer, int32_t value) { PutU32(buffer, static_cast<uint32_t>(value)); }

void PutU64(ByteBuffer& buffer, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        buffer.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutBytes(ByteBuffer& buffer, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    buffer.insert(buffer.end(), p, p + count);
}

uint8_t GetU8(const uint8_t* bytes, size_t pos) { return bytes[pos]; }

uint16_t GetU16(const uint8_t* bytes, size_t pos)
{
    return static_cast<uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
}

uint32_t GetU32(const uint8_t* bytes, size_t pos)
{
    uint32_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: 04 03 02 01
    // gives 0x01020304 again.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[pos + static_cast<size_t>(i)];
    return value;
}

int32_t GetI32(const uint8_t* bytes, size_t pos) { return static_cast<int32_t>(GetU32(bytes, pos)); }

uint64_t GetU64(const uint8_t* bytes, size_t pos)
{
    // Both halves are widened before the shift; shifting a 32-bit value by 32 is undefined.
    return static_cast<uint64_t>(GetU32(bytes, pos)) | (static_cast<uint64_t>(GetU32(bytes, pos + 4)) << 32);
}

// Microseconds since 1601 in UTC, from the system clock. Setting that clock moves the value, so
// two readings may run backwards.
uint64_t NowMicros()
{
    // 11644473600 s lie between 1601-01-01 and 1970-01-01.
    const auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint64_t>(since1970.count()) + 11644473600ull * 1000000ull;
}

// Field offsets are 0, 4, 6, 8, 12 and 16, 24 bytes in all. DecodeHeader reads by the same
// offsets, so both must change together.
ByteBuffer EncodeHeader(const RelayFrameHeader& header)
{
    ByteBuffer bytes;
    bytes.reserve(RelayHeaderSize);
    PutU32(bytes, header.Magic);
    PutU16(bytes, header.Version);
    PutU16(bytes, header.Type);
    PutU32(bytes, header.Length);
    PutU32(bytes, header.Sequence);
    PutU64(bytes, header.TimeStamp);
    return bytes;
}

// The caller must provide a full header's bytes. The fields are filled in even when the result is
// false, and then must not be relied on.
bool DecodeHeader(const uint8_t* bytes, RelayFrameHeader& header)
{
    header.Magic = GetU32(bytes, 0);
    header.Version = GetU16(bytes, 4);
    header.Type = GetU16(bytes, 6);
    header.Length = GetU32(bytes, 8);
    header.Sequence = GetU32(bytes, 12);
    header.TimeStamp = GetU64(bytes, 16);
    return header.Magic == RelayMagic && header.Version == RelayVersion && header.Length <= RelayMaxPayload;
}

bool CompressBlock(const uint8_t* source, size_t size, ByteBuffer& compressed)
{
    // LZ4 takes its sizes as int, so the limit is checked before the casts below.
    if (size == 0 || size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        return false;
    const int bound = LZ4_compressBound(static_cast<int>(size));
    if (bound <= 0)
        return false;
    // The bound is the size of the source and more; a scratch buffer kept per thread spares
    // clearing and faulting in that much memory for every picture.
    thread_local ByteBuffer scratch;
    if (scratch.size() < static_cast<size_t>(bound))
        scratch.resize(static_cast<size_t>(bound));
    const int written = LZ4_compress_default(reinterpret_cast<const char*>(source),
                                             reinterpret_cast<char*>(scratch.data()),
                                             static_cast<int>(size), bound);
    if (written <= 0)
        return false;
    // Copies only the bytes written, so the result does not carry the size of the bound.
    compressed.assign(scratch.begin(), scratch.begin() + written);
    if (scratch.size() > 2 * static_cast<size_t>(MaxTransferFileSize))
        ByteBuffer().swap(scratch);  // a one-off large block does not stay
    return true;
}

// `expected` must be the exact size of the unpacked data: a block that gives fewer bytes fails
// too. On failure `out` may already be resized and partly written.
bool DecompressBlock(const uint8_t* source, size_t size, ByteBuffer& out, size_t expected)
{
    if (size == 0 || expected == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())
        || expected > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    out.resize(expected);
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(source),
                                             reinterpret_cast<char*>(out.data()),
                                             static_cast<int>(size), static_cast<int>(expected));
    return produced >= 0 && static_cast<size_t>(produced) == expected;
}

std::string BuildHelloText(const std::string& token, const std::string& machineId)
{
    // An ordered object keeps the members in the order written.
    nlohmann::ordered_json hello;
    hello["role"] = "client";
    hello["token"] = token;
    // Without a machine id the member is left out altogether, not sent as an empty string.
    if (!machineId.empty())
        hello["machine_id"] = machineId;
    // Compact, on one line. Invalid UTF-8 in the token or id is replaced; the default error
    // handling would throw.
    return hello.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Kind, a zero byte, four 32-bit numbers and the pixel size make 22 bytes before the pixels.
ByteBuffer EncodeWindowImage(const WindowImage& image)
{
    ByteBuffer bytes;
    bytes.reserve(image.Pixels.size() + 32);
    PutU8(bytes, image.Kind);
    PutU8(bytes, 0);
    PutI32(bytes, image.X);
    PutI32(bytes, image.Y);
    PutI32(bytes, image.Width);
    PutI32(bytes, image.Height);
    PutU32(bytes, static_cast<uint32_t>(image.Pixels.size()));
    PutBytes(bytes, image.Pixels.data(), image.Pixels.size());
    return bytes;
}

bool DecodeWindowImage(const uint8_t* bytes, size_t size, WindowImage& image)
{
    if (size < 22)
        return false;
    image.Kind = GetU8(bytes, 0);
    image.X = GetI32(bytes, 2);
    image.Y = GetI32(bytes, 6);
    image.Width = GetI32(bytes, 10);
    image.Height = GetI32(bytes, 14);
    const uint32_t n = GetU32(bytes, 18);
    // Compared with what is left after the 22 bytes, a subtraction the first check keeps from
    // wrapping. Further bytes after the pixels are accepted, and the pixel count is not compared
    // with width and height.
    if (n > size - 22 || image.Width < 0 || image.Height < 0)
        return false;
    image.Pixels.assign(bytes + 22, bytes + 22 + n);
    return true;
}

ByteBuffer EncodeInputRecord(const InputRecord& record)
{
    ByteBuffer bytes;
    PutU8(bytes, record.Action);
    PutU8(bytes, record.Button);
    // Two zero bytes that DecodeInputRecord skips; they put X at offset 4.
    PutU16(bytes, 0);
    PutI32(bytes, record.X);
    PutI32(bytes, record.Y);
    PutI32(bytes, record.WheelDelta);
    PutU32(bytes, record.KeyCode);
    PutU32(bytes, record.Character);
    // The fields take 24 bytes; this sets the record to the size that DecodeInputRecord requires.
    bytes.resize(InputRecordMinSize, 0);
    return bytes;
}

bool DecodeInputRecord(const uint8_t* bytes, size_t size, InputRecord& record)
{
    if (size < InputRecordMinSize)
        return false;
    record.Action = GetU8(bytes, 0);
    record.Button = GetU8(bytes, 1);
    record.X = GetI32(bytes, 4);
    record.Y = GetI32(bytes, 8);
    record.WheelDelta = GetI32(bytes, 12);
    record.KeyCode = GetU32(bytes, 16);
    record.Character = GetU32(bytes, 20);
    return true;
}

bool IsInputFresh(uint64_t lastImageMicros, uint64_t nowMicros)
{
    if (lastImageMicros == 0)
        return false;
    // An image time at or after `nowMicros` counts as fresh. This is tested first, as the unsigned
    // subtraction would otherwise wrap to a huge age. An age of exactly InputFreshnessMicros still
    // passes.
    return lastImageMicros >= nowMicros || nowMicros - lastImageMicros <= InputFreshnessMicros;
}

bool IsInputTaken(const InputRecord& record, uint64_t lastImageMicros, uint64_t nowMicros)
{
    const auto action = static_cast<InputAction>(record.Action);
    // Releases are taken however old the image is, since a refused one would leave a button or key
    // held down. Some image must still have been sent.
    if (action == InputAction::ButtonUp || action == InputAction::KeyUp)
        return lastImageMicros != 0;
    return IsInputFresh(lastImageMicros, nowMicros);
}

bool EncodeFileRecord(const std::string& name, const ByteBuffer& data, ByteBuffer& payload, std::string& error)
{
    if (data.size() > MaxTransferFileSize)
    {
        error = "Datei zu groß (max 50 MB)!";
        return false;
    }
    // Refused here with its own message; CompressBlock would also fail for no data, but as a
    // compression error.
    if (data.empty())
    {
        error = "Die Datei ist leer und wird nicht gesendet.";
        return false;
    }
    ByteBuffer compressed;
    if (!CompressBlock(data.data(), data.size(), compressed))
    {
        error = "Komprimierung fehlgeschlagen!";
        return false;
    }
    payload.clear();
    payload.reserve(12 + name.size() + compressed.size());
    // Three sizes come first, 12 bytes: unpacked data, packed data, name. The name and the packed
    // data follow without separators.
    PutU32(payload, static_cast<uint32_t>(data.size()));
    PutU32(payload, static_cast<uint32_t>(compressed.size()));
    PutU32(payload, static_cast<uint32_t>(name.size()));
    PutBytes(payload, name.data(), name.size());
    PutBytes(payload, compressed.data(), compressed.size());
    return true;
}

// Cuts at the last slash of either kind, so "a/b\c.txt" gives "c.txt". A name ending in a slash,
// "." and ".." all give an empty string, which DecodeFileRecord refuses.
std::string FileBaseName(const std::string& name)
{
    const auto cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base == "." || base == "..")
        return {};
    return base;
}

bool DecodeFileRecord(const uint8_t* bytes, size_t size, FileRecord& record)
{
    if (size < 12)
        return false;
    const uint32_t uncompressed = GetU32(bytes, 0);
    const uint32_t c = GetU32(bytes, 4);
    const uint32_t m = GetU32(bytes, 8);
    // Summed in 64 bits: two lengths near the 32-bit limit would wrap to a small sum and pass the
    // check.
    const uint64_t needed = 12ull + m + c;
    if (needed > size || uncompressed > MaxTransferFileSize)
        return false;
    const std::string name(reinterpret_cast<const char*>(bytes + 12), m);
    ByteBuffer data;
    // The declared size was limited above, so it cannot demand a larger buffer than a permitted
    // file. A declared size of 0 fails here.
    if (!DecompressBlock(bytes + 12 + m, c, data, uncompressed))
        return false;
    record.Name = FileBaseName(name);
    // A NUL inside the name would cut it short wherever it is used as a C string.
    if (record.Name.empty() || record.Name.find('\0') != std::string::npos)
        return false;
    record.Data = std::move(data);
    return true;
}
