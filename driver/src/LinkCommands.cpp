/*
 * Translates between typed arguments and the command records of the module link. A record is a
 * code byte, a length byte and that many data bytes, multi-byte values low byte first. The Encode
 * functions check what could overrun the record or be refused on decoding, then fill the data area
 * that Begin returns. In the other direction CommandReader cuts a payload into views, and
 * DecodeCommand checks each view's length against its code before reading fields. The two sides
 * mirror each other, so a layout change must be made in both.
 */
#include "driver/src/LinkCommands.h"

#include "driver/src/LinkFrame.h"

#include <cstring>

namespace {

// Starts a record of `code` with n data bytes; returns the data area.
uint8_t* Begin(CommandRecord& record, LinkCmd code, size_t n)
{
    // The length travels in one byte, so n must not exceed 255; callers with variable data bound
    // their count or length before they come here.
    record.bytes[0] = static_cast<uint8_t>(code);
    record.bytes[1] = static_cast<uint8_t>(n);
    return record.bytes + 2;
}

void EncodeWord(CommandRecord& record, LinkCmd code, uint16_t value)
{
    PutLe16(Begin(record, code, 2), value);
}

// Shared by encoder and decoder, so both accept the same blocks: address and length are multiples
// of FirmwareBlockUnit, and the length limits are inclusive.
bool IsFirmwareBlock(uint32_t address, size_t length)
{
    return address % FirmwareBlockUnit == 0 && address <= FirmwareMaxAddress && length % FirmwareBlockUnit == 0 &&
           length >= FirmwareMinBlock && length <= FirmwareMaxBlock;
}

} // namespace

void EncodeNop(CommandRecord& record)
{
    Begin(record, LinkCmd::Nop, 0);
}

bool EncodeSetAxisPosition(CommandRecord& record, int axis, int32_t position)
{
    if (axis < 0 || axis >= LinkMaxAxes) return false;
    uint8_t* d = Begin(record, LinkCmd::SetAxisPosition, 5);
    d[0] = static_cast<uint8_t>(axis);
    PutLe32(d + 1, static_cast<uint32_t>(position));
    return true;
}

// Two bytes of reference number, then two per value, so three values make 8 data bytes. The
// decoder reads each value as signed 16 bits; only -32768 to 32767 survive the trip.
bool EncodePositions(CommandRecord& record, uint16_t refNum, const int32_t* values, int count)
{
    if (values == nullptr || count < 1 || count > LinkMaxAxes) return false;
    uint8_t* d = Begin(record, LinkCmd::Positions, 2 + 2 * static_cast<size_t>(count));
    PutLe16(d, refNum);
    for (int i = 0; i < count; ++i) PutLe16(d + 2 + 2 * i, static_cast<uint32_t>(values[i]));
    return true;
}

void EncodeAcceleration(CommandRecord& record, uint16_t ramp, uint16_t filter)
{
    uint8_t* d = Begin(record, LinkCmd::Acceleration, 4);
    PutLe16(d, ramp);
    PutLe16(d + 2, filter);
}

// Same code as the four-byte form above, whose two words keep their places; the decoder tells the
// forms apart by the length, 4 or 8.
void EncodeAcceleration(CommandRecord& record, uint16_t ramp, uint16_t filter, uint16_t stop, uint16_t estopRamp)
{
    uint8_t* d = Begin(record, LinkCmd::Acceleration, 8);
    PutLe16(d, ramp);
    PutLe16(d + 2, filter);
    PutLe16(d + 4, stop);
    PutLe16(d + 6, estopRamp);
}

void EncodeVelocity(CommandRecord& record, uint16_t velocity)
{
    EncodeWord(record, LinkCmd::Velocity, velocity);
}

void EncodeStopMotion(CommandRecord& record)
{
    Begin(record, LinkCmd::StopMotion, 0);
}

void EncodeFeedOverride(CommandRecord& record, uint16_t value)
{
    EncodeWord(record, LinkCmd::FeedOverride, value);
}

void EncodeOutputSync(CommandRecord& record, uint16_t refNum, uint16_t outputs)
{
    uint8_t* d = Begin(record, LinkCmd::OutputSync, 4);
    PutLe16(d, refNum);
    PutLe16(d + 2, outputs);
}

void EncodeClearBuffer(CommandRecord& record)
{
    Begin(record, LinkCmd::ClearBuffer, 0);
}

// The short form has no field for estopSelect and merges it into select: select 0x01 with
// estopSelect 0x04 is sent as 0x05. The decoder cannot separate them again and leaves estopSelect
// at its default.
void EncodeStopMasks(CommandRecord& record, uint32_t select, uint32_t state, uint32_t estopSelect, bool longForm)
{
    if (longForm) {
        uint8_t* d = Begin(record, LinkCmd::StopMasks, 9);
        PutLe24(d, select);
        PutLe24(d + 3, state);
        PutLe24(d + 6, estopSelect);
    } else {
        uint8_t* d = Begin(record, LinkCmd::StopMasks, 6);
        PutLe24(d, select | estopSelect);
        PutLe24(d + 3, state);
    }
}

void EncodeConfigPair(CommandRecord& record, uint8_t reg, uint8_t value)
{
    uint8_t* d = Begin(record, LinkCmd::ConfigPair, 2);
    d[0] = reg;
    d[1] = value;
}

void EncodePwm(CommandRecord& record, uint16_t refNum, uint16_t duty)
{
    uint8_t* d = Begin(record, LinkCmd::Pwm, 4);
    PutLe16(d, refNum);
    PutLe16(d + 2, duty);
}

// The third word makes the length 6 instead of 4, which is how the decoder knows that an analogue
// value is present.
void EncodePwm(CommandRecord& record, uint16_t refNum, uint16_t duty, uint16_t analogue)
{
    uint8_t* d = Begin(record, LinkCmd::Pwm, 6);
    PutLe16(d, refNum);
    PutLe16(d + 2, duty);
    PutLe16(d + 4, analogue);
}

// Copies exactly FirmwareKeyBytes without a check, so block must point to at least that many
// readable bytes.
void EncodeFirmwareKey(CommandRecord& record, const uint8_t* block)
{
    std::memcpy(Begin(record, LinkCmd::FirmwareKey, FirmwareKeyBytes), block, FirmwareKeyBytes);
}

// The address takes the first two data bytes and the block follows, so the length byte is the
// block length plus 2.
bool EncodeFirmwareData(CommandRecord& record, uint32_t address, const uint8_t* data, size_t length)
{
    if (data == nullptr || !IsFirmwareBlock(address, length)) return false;
    uint8_t* d = Begin(record, LinkCmd::FirmwareData, 2 + length);
    PutLe16(d, address);
    std::memcpy(d + 2, data, length);
    return true;
}

void EncodeSpindleOverride(CommandRecord& record, uint16_t value)
{
    EncodeWord(record, LinkCmd::SpindleOverride, value);
}

void EncodeUBufOutput(CommandRecord& record, uint8_t output, bool on)
{
    uint8_t* d = Begin(record, LinkCmd::UBufOutput, 2);
    d[0] = output;
    d[1] = on ? 1 : 0;
}

// Only the axis is checked; the other fields go out as given. Signed fields are cast to unsigned
// for the byte writers and get their sign back in the decoder.
bool EncodeThc(CommandRecord& record, const ThcRecord& thc)
{
    if (thc.axis >= LinkMaxAxes) return false;
    uint8_t* d = Begin(record, LinkCmd::Thc, ThcRecordBytes);
    d[0] = ThcRecordTag;
    d[1] = thc.axis;
    d[2] = ThcRecordFill;
    d[3] = thc.mode;
    PutLe16(d + 4, static_cast<uint16_t>(thc.factor));
    PutLe16(d + 6, thc.setPoint);
    PutLe32(d + 8, static_cast<uint32_t>(thc.lower));
    PutLe32(d + 12, static_cast<uint32_t>(thc.upper));
    PutLe32(d + 16, static_cast<uint32_t>(thc.velocity));
    PutLe16(d + 20, thc.acceleration);
    PutLe16(d + 22, thc.automatic);
    PutLe16(d + 24, thc.secondVoltage);
    return true;
}

void EncodeCommand21(CommandRecord& record, uint16_t a, uint16_t b, uint16_t c)
{
    uint8_t* d = Begin(record, LinkCmd::Command21, 6);
    PutLe16(d, a);
    PutLe16(d + 2, b);
    PutLe16(d + 4, c);
}

// A count of zero is valid, even with a null pointer, and gives a record that holds just the
// index.
bool EncodeSetParameterWords(CommandRecord& record, uint16_t index, const uint32_t* words, int count)
{
    if (count < 0 || count > LinkMaxAxes || (count > 0 && words == nullptr)) return false;
    uint8_t* d = Begin(record, LinkCmd::SetParameterWords, 2 + 4 * static_cast<size_t>(count));
    PutLe16(d, index);
    for (int i = 0; i < count; ++i) PutLe32(d + 2 + 4 * i, words[i]);
    return true;
}

// Carries the number of words as a single byte instead of the words themselves, so the data is 3
// bytes whatever the count.
bool EncodeReadParameterWords(CommandRecord& record, uint16_t index, int count)
{
    if (count < 0 || count > LinkMaxAxes) return false;
    uint8_t* d = Begin(record, LinkCmd::ReadParameterWords, 3);
    PutLe16(d, index);
    d[2] = static_cast<uint8_t>(count);
    return true;
}

void EncodeSetOutput(CommandRecord& record, uint16_t refNum, uint8_t output, bool on)
{
    uint8_t* d = Begin(record, LinkCmd::SetOutput, 4);
    PutLe16(d, refNum);
    d[2] = output;
    d[3] = on ? 1 : 0;
}

void EncodeHandwheelJog(CommandRecord& record, int32_t fraction, uint8_t ramp, uint8_t filter)
{
    uint8_t* d = Begin(record, LinkCmd::HandwheelJog, 6);
    PutLe32(d, static_cast<uint32_t>(fraction));
    d[4] = ramp;
    d[5] = filter;
}

// The head value comes first as one more 32-bit word, hence count + 1: three positions make 16
// data bytes.
bool EncodeHandwheelPositions(CommandRecord& record, int32_t head, const int32_t* positions, int count)
{
    if (positions == nullptr || count < 1 || count > LinkMaxAxes) return false;
    uint8_t* d = Begin(record, LinkCmd::HandwheelPositions, 4 * (static_cast<size_t>(count) + 1));
    PutLe32(d, static_cast<uint32_t>(head));
    for (int i = 0; i < count; ++i) PutLe32(d + 4 + 4 * i, static_cast<uint32_t>(positions[i]));
    return true;
}

// The text is sent without a terminator; its size follows from the record length less the two
// selector bytes.
bool EncodeDisplayText(CommandRecord& record, uint16_t selector, const uint8_t* text, size_t length)
{
    if (text == nullptr || length < 1 || length > DisplayTextMax) return false;
    uint8_t* d = Begin(record, LinkCmd::DisplayText, 2 + length);
    PutLe16(d, selector);
    std::memcpy(d + 2, text, length);
    return true;
}

bool EncodeModbusRequest(CommandRecord& record, const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < 1 || length > ModbusRequestMax) return false;
    std::memcpy(Begin(record, LinkCmd::ModbusRequest, length), bytes, length);
    return true;
}

void EncodeModbusAck(CommandRecord& record)
{
    Begin(record, LinkCmd::ModbusAck, 0);
}

// ---- Walking and decoding ---------------------------------------------------------------

bool CommandReader::Next(CommandView& view)
{
    // Reaching the end exactly is the normal finish and leaves truncated_ alone. A 7-byte payload
    // with data lengths 2 and 1 uses 4 + 3 bytes and ends here.
    if (position_ >= length_) return false;
    if (length_ - position_ < 2) {
        truncated_ = true;
        position_ = length_;
        return false;
    }
    const uint8_t* p = payload_ + position_;
    const size_t n = p[1];
    // At least two bytes remain after the check above, so the subtraction cannot go below zero. A
    // record that claims more data than is left ends the walk, and moving position_ to the end
    // makes later calls return false too.
    if (length_ - position_ - 2 < n) {
        truncated_ = true;
        position_ = length_;
        return false;
    }
    view.code = p[0];
    view.length = static_cast<uint8_t>(n);
    // Points into the payload, with no copy, so the view is usable only as long as the payload is.
    view.data = p + 2;
    position_ += 2 + n;
    return true;
}

// Clears c first, so no field of an earlier record shows through. Each case checks before it
// stores, so after false only code has been taken from the view. The bytes pointer refers to the
// view's data, which must outlive its use.
bool DecodeCommand(const CommandView& view, DecodedCommand& c)
{
    c = DecodedCommand{};
    const uint8_t* d = view.data;
    const size_t n = view.length;
    c.code = static_cast<LinkCmd>(view.code);
    switch (c.code) {
    case LinkCmd::Nop:
    case LinkCmd::StopMotion:
    case LinkCmd::ClearBuffer:
    case LinkCmd::ModbusAck:
        return n == 0;
    // The position is returned in head, not in values.
    case LinkCmd::SetAxisPosition:
        if (n != 5 || d[0] >= LinkMaxAxes) return false;
        c.axis = d[0];
        c.head = GetLeS32(d + 1);
        return true;
    case LinkCmd::Positions:
        // At least one value is required and an odd length is refused; n = 8 gives (8 - 2) / 2 = 3
        // values.
        if (n < 4 || n > 2 + 2 * LinkMaxAxes || n % 2 != 0) return false;
        c.refNum = GetLe16(d);
        c.count = static_cast<int>((n - 2) / 2);
        for (int i = 0; i < c.count; ++i) c.values[i] = GetLeS16(d + 2 + 2 * i);
        return true;
    case LinkCmd::Acceleration:
        if (n != 4 && n != 8) return false;
        c.longForm = n == 8;
        // Fills two words for the short form and four for the long one.
        for (size_t i = 0; i < n / 2; ++i) c.word[i] = GetLe16(d + 2 * i);
        return true;
    case LinkCmd::Velocity:
    case LinkCmd::FeedOverride:
    case LinkCmd::SpindleOverride:
        if (n != 2) return false;
        c.word[0] = GetLe16(d);
        return true;
    case LinkCmd::OutputSync:
        if (n != 4) return false;
        c.refNum = GetLe16(d);
        c.word[0] = GetLe16(d + 2);
        return true;
    case LinkCmd::StopMasks:
        if (n == 9) {
            c.longForm = true;
            c.select = GetLe24(d);
            c.stateMask = GetLe24(d + 3);
            c.estopSelect = GetLe24(d + 6);
            return true;
        }
        if (n != 6) return false;
        c.select = GetLe24(d);
        c.stateMask = GetLe24(d + 3);
        return true;
    // Both commands share the output and state fields; for ConfigPair these hold the register and
    // its value.
    case LinkCmd::ConfigPair:
    case LinkCmd::UBufOutput:
        if (n != 2) return false;
        c.output = d[0];
        c.state = d[1];
        return true;
    case LinkCmd::Pwm:
        if (n != 4 && n != 6) return false;
        c.longForm = n == 6;
        c.refNum = GetLe16(d);
        c.word[0] = GetLe16(d + 2);
        if (c.longForm) c.word[1] = GetLe16(d + 4);
        return true;
    case LinkCmd::FirmwareKey:
        if (n != FirmwareKeyBytes) return false;
        c.bytes = d;
        c.byteCount = n;
        return true;
    case LinkCmd::FirmwareData:
        // The n < 2 test must come first: it keeps GetLe16 inside the data and n - 2 from wrapping
        // around.
        if (n < 2 || !IsFirmwareBlock(GetLe16(d), n - 2)) return false;
        c.index = GetLe16(d);
        c.bytes = d + 2;
        c.byteCount = n - 2;
        return true;
    case LinkCmd::Thc:
        // The tag and fill bytes, d[0] and d[2], are neither compared nor returned.
        if (n != ThcRecordBytes || d[1] >= LinkMaxAxes) return false;
        c.thc.axis = d[1];
        c.thc.mode = d[3];
        c.thc.factor = GetLeS16(d + 4);
        c.thc.setPoint = GetLe16(d + 6);
        c.thc.lower = GetLeS32(d + 8);
        c.thc.upper = GetLeS32(d + 12);
        c.thc.velocity = GetLeS32(d + 16);
        c.thc.acceleration = GetLe16(d + 20);
        c.thc.automatic = GetLe16(d + 22);
        c.thc.secondVoltage = GetLe16(d + 24);
        return true;
    case LinkCmd::Command21:
        if (n != 6) return false;
        for (int i = 0; i < 3; ++i) c.word[i] = GetLe16(d + 2 * i);
        return true;
    case LinkCmd::SetParameterWords:
        // n = 2 is accepted and yields a count of zero, matching the encoder; n = 10 yields two
        // words.
        if (n < 2 || n > 2 + 4 * LinkMaxAxes || (n - 2) % 4 != 0) return false;
        c.index = GetLe16(d);
        c.count = static_cast<int>((n - 2) / 4);
        for (int i = 0; i < c.count; ++i) c.values[i] = GetLeS32(d + 2 + 4 * i);
        return true;
    case LinkCmd::ReadParameterWords:
        if (n != 3 || d[2] > LinkMaxAxes) return false;
        c.index = GetLe16(d);
        c.count = d[2];
        return true;
    case LinkCmd::SetOutput:
        if (n != 4) return false;
        c.refNum = GetLe16(d);
        c.output = d[2];
        c.state = d[3];
        return true;
    // Ramp and filter come back in output and state.
    case LinkCmd::HandwheelJog:
        if (n != 6) return false;
        c.head = GetLeS32(d);
        c.output = d[4];
        c.state = d[5];
        return true;
    case LinkCmd::HandwheelPositions:
        // Eight bytes is the head plus one position; n = 16 gives 16 / 4 - 1 = 3 positions.
        if (n < 8 || n > 4 * (LinkMaxAxes + 1) || n % 4 != 0) return false;
        c.head = GetLeS32(d);
        c.count = static_cast<int>(n / 4 - 1);
        for (int i = 0; i < c.count; ++i) c.values[i] = GetLeS32(d + 4 + 4 * i);
        return true;
    case LinkCmd::DisplayText:
        // Two selector bytes and at least one byte of text.
        if (n < 3 || n > 2 + DisplayTextMax) return false;
        c.index = GetLe16(d);
        c.bytes = d + 2;
        c.byteCount = n - 2;
        return true;
    case LinkCmd::ModbusRequest:
        if (n < 1 || n > ModbusRequestMax) return false;
        c.bytes = d;
        c.byteCount = n;
        return true;
    }
    // Codes without a case end here. The reader can still step past such a record, because its
    // length does not depend on the code.
    return false;
}
