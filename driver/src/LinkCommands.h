#pragma once

// The command records that the computer packs into the payload of a data frame: a code
// byte, a length byte n and n data bytes, back to back, at most 256 bytes in a frame.
// The encoders build one record each in a caller's CommandRecord (no allocation), in the
// layout the modules take; the module side walks a payload with CommandReader and takes
// each record apart with DecodeCommand, which trusts nothing of the frame: a length that
// does not fit the code, or a record that reaches past the payload, is refused.
//
// Fixed-point conversions of physical quantities into the words carried here are in
// LinkEncodings.h. Plain functions: any thread.

#include <cstddef>
#include <cstdint>

enum class LinkCmd : uint8_t {
    Nop = 0,
    SetAxisPosition = 1,
    Positions = 2,
    Acceleration = 3,
    Velocity = 4,
    StopMotion = 5,
    FeedOverride = 6,
    OutputSync = 9,
    ClearBuffer = 10,
    StopMasks = 11,
    ConfigPair = 12,
    Pwm = 13,
    FirmwareKey = 14,
    FirmwareData = 15,
    SpindleOverride = 16,
    UBufOutput = 17,
    Thc = 20,
    Command21 = 21,
    SetParameterWords = 22,
    ReadParameterWords = 23,
    SetOutput = 24,
    HandwheelJog = 25,
    HandwheelPositions = 26,
    DisplayText = 27,
    ModbusRequest = 28,
    ModbusAck = 29,
};

// Limits of the record layouts.
inline constexpr int LinkMaxAxes = 6;             // position and parameter words per record
inline constexpr size_t LinkMaxRecordData = 255;  // n is one byte
inline constexpr size_t FirmwareKeyBytes = 128;
inline constexpr size_t FirmwareBlockUnit = 32;
inline constexpr size_t FirmwareMinBlock = 32;
inline constexpr size_t FirmwareMaxBlock = 224;
inline constexpr uint32_t FirmwareMaxAddress = 0x8000;
inline constexpr size_t DisplayTextMax = 60;
inline constexpr size_t ModbusRequestMax = 254;
inline constexpr size_t ThcRecordBytes = 26;
inline constexpr uint8_t ThcRecordTag = 0x10;
inline constexpr uint8_t ThcRecordFill = 0xFF;
inline constexpr uint8_t ThcModeOn = 3;
inline constexpr uint8_t ThcModeOff = 0;

// One record in wire form: code, n, n data bytes.
struct CommandRecord {
    uint8_t bytes[2 + LinkMaxRecordData] = {};

    uint8_t Code() const { return bytes[0]; }
    uint8_t DataLength() const { return bytes[1]; }
    const uint8_t* Data() const { return bytes + 2; }
    size_t Size() const { return 2 + static_cast<size_t>(bytes[1]); }
};

// The torch height control record (command 20) in its wire words.
struct ThcRecord {
    uint8_t axis = 0;
    uint8_t mode = ThcModeOff;    // ThcModeOn or ThcModeOff
    int16_t factor = 0;           // signed 8.8
    uint16_t setPoint = 0;        // volts x 409.5
    int32_t lower = 0;            // position limits, steps
    int32_t upper = 0;
    int32_t velocity = 0;
    uint16_t acceleration = 0;    // a / 200
    uint16_t automatic = 0;       // 0 or 1
    uint16_t secondVoltage = 0;   // volts x 409.5

    bool operator==(const ThcRecord&) const = default;
};

// ---- Encoders -------------------------------------------------------------------------
// Each fills `record`; those with a result refuse (false, record unspecified) arguments
// the layout cannot carry.
void EncodeNop(CommandRecord& record);
bool EncodeSetAxisPosition(CommandRecord& record, int axis, int32_t position);
// The low 16 bits of each of `count` (1..6) values.
bool EncodePositions(CommandRecord& record, uint16_t refNum, const int32_t* values, int count);
// The long form (stop time and e-stop ramp) is taken by software "Sw V1.35" and later.
void EncodeAcceleration(CommandRecord& record, uint16_t ramp, uint16_t filter);
void EncodeAcceleration(CommandRecord& record, uint16_t ramp, uint16_t filter, uint16_t stop, uint16_t estopRamp);
void EncodeVelocity(CommandRecord& record, uint16_t velocity);
void EncodeStopMotion(CommandRecord& record);
void EncodeFeedOverride(CommandRecord& record, uint16_t value);
void EncodeOutputSync(CommandRecord& record, uint16_t refNum, uint16_t outputs);
void EncodeClearBuffer(CommandRecord& record);
// 9 bytes with the e-stop select of its own (long form), else 6 bytes with the e-stop
// select ORed into the select mask. Masks are 24 bits.
void EncodeStopMasks(CommandRecord& record, uint32_t select, uint32_t state, uint32_t estopSelect, bool longForm);
void EncodeConfigPair(CommandRecord& record, uint8_t reg, uint8_t value);
// The analogue word is taken by software newer than "Sw V1.31".
void EncodePwm(CommandRecord& record, uint16_t refNum, uint16_t duty);
void EncodePwm(CommandRecord& record, uint16_t refNum, uint16_t duty, uint16_t analogue);
// `block` holds FirmwareKeyBytes bytes.
void EncodeFirmwareKey(CommandRecord& record, const uint8_t* block);
// Address a multiple of 32 up to 0x8000, length a multiple of 32 in 32..224.
bool EncodeFirmwareData(CommandRecord& record, uint32_t address, const uint8_t* data, size_t length);
void EncodeSpindleOverride(CommandRecord& record, uint16_t value);
void EncodeUBufOutput(CommandRecord& record, uint8_t output, bool on);
bool EncodeThc(CommandRecord& record, const ThcRecord& thc);
void EncodeCommand21(CommandRecord& record, uint16_t a, uint16_t b, uint16_t c);
// `count` 0..6 words from index on.
bool EncodeSetParameterWords(CommandRecord& record, uint16_t index, const uint32_t* words, int count);
bool EncodeReadParameterWords(CommandRecord& record, uint16_t index, int count);
void EncodeSetOutput(CommandRecord& record, uint16_t refNum, uint8_t output, bool on);
void EncodeHandwheelJog(CommandRecord& record, int32_t fraction, uint8_t ramp, uint8_t filter);
// `count` 1..6 positions after the head word.
bool EncodeHandwheelPositions(CommandRecord& record, int32_t head, const int32_t* positions, int count);
// 1..60 text bytes, no terminating zero.
bool EncodeDisplayText(CommandRecord& record, uint16_t selector, const uint8_t* text, size_t length);
// 1..254 raw bytes.
bool EncodeModbusRequest(CommandRecord& record, const uint8_t* bytes, size_t length);
void EncodeModbusAck(CommandRecord& record);

// ---- Walking a payload ------------------------------------------------------------------
// One record as found in a payload; data points into the payload.
struct CommandView {
    uint8_t code = 0;
    uint8_t length = 0;
    const uint8_t* data = nullptr;
};

// Walks the records of a payload of `length` bytes. Next stops (false) at the end of the
// payload, and also when a record's header or data would reach past it; Truncated then
// says the payload ended inside a record.
class CommandReader {
public:
    CommandReader(const uint8_t* payload, size_t length) : payload_(payload), length_(length) {}

    bool Next(CommandView& view);
    bool Truncated() const { return truncated_; }

private:
    const uint8_t* payload_;
    size_t length_;
    size_t position_ = 0;
    bool truncated_ = false;
};

// A record taken apart. Which fields are used depends on the code:
//   1  axis, head (position)             13 refNum, word[0] duty, word[1] analogue (long)
//   2  refNum, count, values (low 16     14 bytes (128)
//      bits, sign-extended)              15 index (address), bytes, byteCount
//   3  word[0..3] ramp, filter, stop,    16 word[0]
//      e-stop ramp (stop words: long)    17 output, state
//   4, 6 word[0]                         20 thc
//   9  refNum, word[0] outputs           21 word[0..2]
//   11 select, stateMask, estopSelect    22 index, count, values (words)
//      (short form: select holds both,   23 index, count
//      estopSelect 0)                    24 refNum, output, state
//   12 output (register), state (value)  25 head (fraction), output (ramp), state (filter)
//   27 index (selector), bytes,          26 head, count, values
//      byteCount                         28 bytes, byteCount
// longForm marks the long layouts of 3, 11 and 13.
struct DecodedCommand {
    LinkCmd code = LinkCmd::Nop;
    uint16_t refNum = 0;
    uint8_t axis = 0;
    uint8_t output = 0;
    uint8_t state = 0;
    bool longForm = false;
    int count = 0;
    int32_t values[LinkMaxAxes] = {};
    int32_t head = 0;
    uint16_t word[4] = {};
    uint32_t select = 0;
    uint32_t stateMask = 0;
    uint32_t estopSelect = 0;
    uint16_t index = 0;
    ThcRecord thc;
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
};

// Takes one record apart. False for a code the modules do not know and for a length that
// does not fit the code's layout (the record is then to be skipped and counted).
bool DecodeCommand(const CommandView& view, DecodedCommand& command);
