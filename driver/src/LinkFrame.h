#pragma once

// The link header that both ends of the module link put in front of every frame, the two
// special frames that open and close a conversation (RESCOM, ENDCOM), the little-endian
// field access every payload uses, and the module id of an address. The payloads are
// LinkCommands.h (computer to module) and ModuleFrames.h (module to computer).
//
// Layout of every frame (multi-byte fields little-endian except the EtherType):
//   0  destination MAC (6)     12 type 0x15, 0xB3     16 sn (2)    19 ab (1)
//   6  source MAC (6)          14 len (2)             18 an (1)    20 payload
// Computer frames: len = payload bytes (0..256), 0xFFFE RESCOM, 0xFFFF ENDCOM. Module
// frames: len = llpLen, the payload bytes as a signed word.
//
// Plain functions and values: any thread.

#include "driver/src/MacAddress.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t LinkHeaderBytes = 20;
inline constexpr size_t LinkMaxPayload = 256;
inline constexpr size_t LinkMaxFrameBytes = LinkHeaderBytes + LinkMaxPayload;
inline constexpr uint16_t LinkLenRescom = 0xFFFE;
inline constexpr uint16_t LinkLenEndcom = 0xFFFF;
inline constexpr uint8_t LinkTypeHigh = 0x15;
inline constexpr uint8_t LinkTypeLow = 0xB3;

// Offsets of the header fields.
inline constexpr size_t LinkOffDest = 0;
inline constexpr size_t LinkOffSource = 6;
inline constexpr size_t LinkOffType = 12;
inline constexpr size_t LinkOffLen = 14;
inline constexpr size_t LinkOffSn = 16;
inline constexpr size_t LinkOffAn = 18;
inline constexpr size_t LinkOffAb = 19;
inline constexpr size_t LinkOffPayload = 20;

// The computer names a module by bytes 2..5 of its address, read as a little-endian word.
using ModuleId = uint32_t;

struct LinkHeader {
    MacAddress dest;
    MacAddress source;
    uint16_t len = 0;
    uint16_t sn = 0;
    uint8_t an = 0;
    uint8_t ab = 0;
};

// ---- Little-endian fields -------------------------------------------------------------
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLe24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }
inline uint32_t GetLe32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetLeS16(const uint8_t* p) { return static_cast<int16_t>(GetLe16(p)); }
inline int32_t GetLeS32(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }

inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe24(uint8_t* p, uint32_t v)
{
    PutLe16(p, v);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// ---- Header --------------------------------------------------------------------------
// Writes the 20 header bytes at frame.
void WriteLinkHeader(uint8_t* frame, const LinkHeader& header);

// Reads the header of a received frame of `size` bytes. False when the frame is shorter
// than a header or is not of the link's type; nothing of it is read then.
bool ReadLinkHeader(const uint8_t* frame, size_t size, LinkHeader& header);

// True for a frame of the link's type that holds at least a header.
bool IsLinkFrame(const uint8_t* frame, size_t size);

// Writes a 20-byte RESCOM or ENDCOM frame (len 0xFFFE or 0xFFFF) with the given numbers.
void BuildControlFrame(uint8_t* frame, const MacAddress& dest, const MacAddress& source, uint16_t len,
                       uint16_t sn = 0, uint8_t an = 0, uint8_t ab = 0);

// The id of a module address: bytes 2..5, little-endian.
ModuleId ModuleIdOfMac(const MacAddress& mac);
ModuleId ModuleIdOfMac(const uint8_t* mac);

// The signed distance from `from` to `to` on the 16-bit and the 8-bit sequence circles.
inline int16_t SeqDiff16(uint16_t to, uint16_t from) { return static_cast<int16_t>(static_cast<uint16_t>(to - from)); }
inline int8_t SeqDiff8(uint8_t to, uint8_t from) { return static_cast<int8_t>(static_cast<uint8_t>(to - from)); }
