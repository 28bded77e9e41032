#pragma once

// The frames a module sends to the computer, behind the link header of LinkFrame.h:
//   20 hlpLen (1): data bytes after the code     22 data (hlpLen)
//   21 code (1): 0xFF identification, 29 Modbus reply, 23 parameter reply, any other value
//      a status report (15 from a module in firmware-update state)
// The header's len field is llpLen, the payload bytes (hlpLen + 2), a signed word.
//
// Status data: bufGauge (2), refNum (2, signed), flags (1), the 24 inputs (3), then up to
// six signed 32-bit words: axis positions in steps, or the parameter words of a code-23
// reply. Identification data: the text "name\nhardware\nsoftware".
//
// The builders serve the module side (the emulator); ParseModuleFrame serves the computer
// and trusts nothing of a received frame: hlpLen is bounded by llpLen and by the bytes
// actually received, so no reader goes past the frame. Plain functions: any thread.

#include "driver/src/LinkFrame.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint8_t ModuleCodeIdentification = 0xFF;
inline constexpr uint8_t ModuleCodeModbusReply = 29;
inline constexpr uint8_t ModuleCodeParameterReply = 23;
inline constexpr uint8_t ModuleCodeUpdate = 15;
inline constexpr uint8_t ModuleCodeStatus = 1;           // what a module in normal state sends
inline constexpr size_t ModulePayloadOffset = LinkOffPayload + 2;
inline constexpr size_t ModuleStatusBytes = 8;           // status data without words
inline constexpr int16_t ModuleMinLlpLen = 10;
inline constexpr size_t ModuleMaxData = 255;
inline constexpr size_t ModuleMaxFrameBytes = ModulePayloadOffset + ModuleMaxData;
inline constexpr size_t ModbusReplyMax = 253;
inline constexpr size_t ModuleNameMax = 255;
inline constexpr size_t ModuleVersionTextMax = 15;

// Status flag bits.
inline constexpr uint8_t ModuleFlagRunning = 0x01;
inline constexpr uint8_t ModuleFlagEStop = 0x02;
inline constexpr uint8_t ModuleFlagSelfStop = 0x04;
inline constexpr uint8_t ModuleFlagStopMatched = 0x08;
inline constexpr uint8_t ModuleFlagModbusReply = 0x10;
// bufGauge bit 15: the module warns and holds the stream.
inline constexpr uint16_t ModuleGaugeWarning = 0x8000;

// Status data as a module reports it.
struct ModuleStatusData {
    uint16_t bufGauge = 0;
    int16_t refNum = 0;
    uint8_t flags = 0;
    uint32_t inputs = 0; // 24 bits
    int count = 0;       // words that follow, 0..6
    int32_t words[6] = {};
};

// Identification texts as the computer keeps them.
struct ModuleIdentText {
    std::string name;     // up to 255 bytes
    std::string hardware; // up to 15 characters
    std::string software; // up to 15 characters
};

// ---- Module side: building frames (into a buffer of ModuleMaxFrameBytes) ------------------
// Each returns the frame's length.
size_t BuildIdentificationFrame(uint8_t* frame, const LinkHeader& header, const std::string& name,
                                const std::string& hardware, const std::string& software);
size_t BuildStatusFrame(uint8_t* frame, const LinkHeader& header, uint8_t code, const ModuleStatusData& status);
// `length` 1..253 reply bytes.
size_t BuildModbusReplyFrame(uint8_t* frame, const LinkHeader& header, const uint8_t* reply, size_t length);

// ---- Computer side: reading frames ----------------------------------------------------------
// A module frame with its payload located inside the received bytes.
struct ModuleFrameView {
    LinkHeader header;
    int16_t llpLen = 0;
    bool hasPayload = false; // hlpLen and code are inside the frame
    uint8_t hlpLen = 0;
    uint8_t code = 0;
    const uint8_t* data = nullptr; // hlpLen bytes, only when dataInFrame
    bool dataInFrame = false;      // llpLen lies within the received bytes, hlpLen within llpLen
};

// Locates header and payload of a received frame of `size` bytes. False when it is no
// link frame (too short for a header, or another type). A frame whose header is readable
// but whose payload is cut off or claims more than llpLen and the received bytes hold is
// still returned (its acknowledgement fields are good), with hasPayload / dataInFrame
// false: its data must not be used.
bool ParseModuleFrame(const uint8_t* frame, size_t size, ModuleFrameView& view);

// Status data of `length` bytes (at least 8); words beyond six are ignored.
bool ParseStatusData(const uint8_t* data, size_t length, ModuleStatusData& status);

// Splits an identification text at its first two line feeds; a text without the second
// line feed leaves hardware and software empty. Hardware and software are cut to 15
// characters, the name to 255 bytes.
ModuleIdentText ParseIdentification(const uint8_t* text, size_t length);
