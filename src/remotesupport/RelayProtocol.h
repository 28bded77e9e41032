#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The relay link's wire format: a 24-byte little-endian frame header followed by its
// payload, the records carried in it (window image, input event, file) and the LZ4 blocks
// inside them. Pure functions over byte buffers, so that the link, the tests and the fuzz
// targets share them.

using ByteBuffer = std::vector<uint8_t>;

constexpr uint32_t RelayMagic = 0xB2B2B2B2u;
constexpr uint16_t RelayVersion = 1;
constexpr uint32_t RelayMaxPayload = 67108864u;  // 64 MiB
constexpr size_t RelayHeaderSize = 24;
constexpr uint32_t MaxTransferFileSize = 52428800u;  // 50 MiB, both directions
constexpr uint64_t InputFreshnessMicros = 2000000;

enum RelayMessage : uint16_t
{
    MsgHello = 1,
    MsgViewerReady = 5,
    MsgClientReady = 6,
    MsgWindowBlob = 17,
    MsgInputEvent = 33,
    MsgFileRequest = 64,
    MsgFileToViewer = 65,
    MsgFileFromViewer = 66,
    MsgPing = 240,
    MsgPong = 241,
};

struct RelayFrameHeader
{
    uint32_t Magic = RelayMagic;
    uint16_t Version = RelayVersion;
    uint16_t Type = 0;
    uint32_t Length = 0;
    uint32_t Sequence = 0;
    uint64_t TimeStamp = 0;
};

void PutU8(ByteBuffer& buffer, uint8_t value);
void PutU16(ByteBuffer& buffer, uint16_t value);
void PutU32(ByteBuffer& buffer, uint32_t value);
void PutI32(ByteBuffer& buffer, int32_t value);
void PutU64(ByteBuffer& buffer, uint64_t value);
void PutBytes(ByteBuffer& buffer, const void* bytes, size_t count);
uint8_t GetU8(const uint8_t* bytes, size_t pos);
uint16_t GetU16(const uint8_t* bytes, size_t pos);
uint32_t GetU32(const uint8_t* bytes, size_t pos);
int32_t GetI32(const uint8_t* bytes, size_t pos);
uint64_t GetU64(const uint8_t* bytes, size_t pos);

// Microseconds since 1601-01-01 00:00 UTC, the time stamp of every header.
uint64_t NowMicros();

ByteBuffer EncodeHeader(const RelayFrameHeader& header);
// False for another magic, another version or a payload over 64 MiB.
bool DecodeHeader(const uint8_t* bytes, RelayFrameHeader& header);

bool CompressBlock(const uint8_t* source, size_t size, ByteBuffer& compressed);
bool DecompressBlock(const uint8_t* source, size_t size, ByteBuffer& out, size_t expected);

// The hello, written by the JSON library: "role", "token" and, when not empty, "machine_id".
std::string BuildHelloText(const std::string& token, const std::string& machineId);

struct WindowImage
{
    uint8_t Kind = 1;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    ByteBuffer Pixels;  // one LZ4 block of Width x Height x 3 bytes (RGB, top row first)
};

struct CaptureFrame
{
    std::vector<WindowImage> Images;
};

ByteBuffer EncodeWindowImage(const WindowImage& image);
bool DecodeWindowImage(const uint8_t* bytes, size_t size, WindowImage& image);

enum class InputAction : uint8_t
{
    Move = 1,
    ButtonDown = 2,
    ButtonUp = 3,
    Wheel = 4,
    KeyDown = 5,
    KeyUp = 6,
};

struct InputRecord
{
    uint8_t Action = 0;
    uint8_t Button = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t WheelDelta = 0;
    uint32_t KeyCode = 0;
    uint32_t Character = 0;
};

constexpr size_t InputRecordMinSize = 27;
ByteBuffer EncodeInputRecord(const InputRecord& record);
bool DecodeInputRecord(const uint8_t* bytes, size_t size, InputRecord& record);

// Input is taken only after an image set went out on this connection and while that set is
// at most two seconds old (a clock that went back counts as fresh).
bool IsInputFresh(uint64_t lastImageMicros, uint64_t nowMicros);
// Whether a record is taken: a press, move, wheel step or key while the image set is fresh;
// a release (button or key up) whenever an image set went out, however old: a dropped release
// would leave a held jog button or key pressed on this side.
bool IsInputTaken(const InputRecord& record, uint64_t lastImageMicros, uint64_t nowMicros);

struct FileRecord
{
    std::string Name;  // UTF-8, base name only
    ByteBuffer Data;   // uncompressed
};

// Compresses and frames a file; false (with the message to show) when it is empty, over
// 50 MiB or cannot be compressed.
bool EncodeFileRecord(const std::string& name, const ByteBuffer& data, ByteBuffer& payload, std::string& error);
// Checks sizes without overflow, bounds the stated size before allocating, decompresses
// and reduces the name to its base name. False for anything malformed.
bool DecodeFileRecord(const uint8_t* bytes, size_t size, FileRecord& record);
// The last path component of a name sent by the peer ("" for "..", "." or a bare folder).
std::string FileBaseName(const std::string& name);
