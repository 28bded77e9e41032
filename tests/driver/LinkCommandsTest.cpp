// The command records of the link, byte for byte as the modules take them, and back.

#include "driver/src/LinkCommands.h"

#include "LinkBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace {

// Builds a record again from what DecodeCommand took out of it: equal bytes prove that
// every field came back.
void Reencode(const DecodedCommand& c, CommandRecord& r)
{
    // There is no default, so a code without a case leaves the record as the caller passed it.
    // Results of encoders that can refuse are not looked at here; the caller's byte comparison has
    // to show the failure.
    switch (c.code) {
    case LinkCmd::Nop: EncodeNop(r); break;
    case LinkCmd::SetAxisPosition: EncodeSetAxisPosition(r, c.axis, c.head); break;
    case LinkCmd::Positions: EncodePositions(r, c.refNum, c.values, c.count); break;
    case LinkCmd::Acceleration:
        // The code byte is the same for both forms, so the form has to come from the decoded
        // record: 4 data bytes carry two words, 8 carry four. Picking the wrong one would change
        // the length byte.
        if (c.longForm) EncodeAcceleration(r, c.word[0], c.word[1], c.word[2], c.word[3]);
        else EncodeAcceleration(r, c.word[0], c.word[1]);
        break;
    case LinkCmd::Velocity: EncodeVelocity(r, c.word[0]); break;
    case LinkCmd::StopMotion: EncodeStopMotion(r); break;
    case LinkCmd::FeedOverride: EncodeFeedOverride(r, c.word[0]); break;
    case LinkCmd::OutputSync: EncodeOutputSync(r, c.refNum, c.word[0]); break;
    case LinkCmd::ClearBuffer: EncodeClearBuffer(r); break;
    // The short form carries one select mask with the e-stop bits already merged in, and encoding
    // it merges estopSelect again. The round trip holds as long as the decoder gives back no
    // e-stop bit outside select: 0x123456 | 0x0F0000 = 0x1F3456, and a second OR changes nothing.
    case LinkCmd::StopMasks: EncodeStopMasks(r, c.select, c.stateMask, c.estopSelect, c.longForm); break;
    // The decoder reuses the general fields here: the register number comes back in output and its
    // value in state, so "0C 02 2A 11" gives output 0x2A and state 17.
    case LinkCmd::ConfigPair: EncodeConfigPair(r, c.output, c.state); break;
    case LinkCmd::Pwm:
        if (c.longForm) EncodePwm(r, c.refNum, c.word[0], c.word[1]);
        else EncodePwm(r, c.refNum, c.word[0]);
        break;
    case LinkCmd::FirmwareKey: EncodeFirmwareKey(r, c.bytes); break;
    case LinkCmd::FirmwareData: EncodeFirmwareData(r, c.index, c.bytes, c.byteCount); break;
    case LinkCmd::SpindleOverride: EncodeSpindleOverride(r, c.word[0]); break;
    case LinkCmd::UBufOutput: EncodeUBufOutput(r, c.output, c.state != 0); break;
    case LinkCmd::Thc: EncodeThc(r, c.thc); break;
    case LinkCmd::Command21: EncodeCommand21(r, c.word[0], c.word[1], c.word[2]); break;
    case LinkCmd::SetParameterWords: {
        uint32_t words[6];
        // The decoder hands the words out as signed values. The cast keeps the bit pattern, so
        // 0xFFFFFFFF, held as -1, goes back unchanged. The array takes six words, the most the
        // encoder accepts; with a count of zero nothing is filled in and the encoder writes the
        // index alone.
        for (int i = 0; i < c.count; ++i) words[i] = static_cast<uint32_t>(c.values[i]);
        EncodeSetParameterWords(r, c.index, words, c.count);
        break;
    }
    case LinkCmd::ReadParameterWords: EncodeReadParameterWords(r, c.index, c.count); break;
    case LinkCmd::SetOutput: EncodeSetOutput(r, c.refNum, c.output, c.state != 0); break;
    // Unlike the output commands, which turn state into on or off, this one passes the whole byte:
    // the table row sends 16 and must get 0x10 back.
    case LinkCmd::HandwheelJog: EncodeHandwheelJog(r, c.head, c.output, c.state); break;
    case LinkCmd::HandwheelPositions: EncodeHandwheelPositions(r, c.head, c.values, c.count); break;
    case LinkCmd::DisplayText: EncodeDisplayText(r, c.index, c.bytes, c.byteCount); break;
    case LinkCmd::ModbusRequest: EncodeModbusRequest(r, c.bytes, c.byteCount); break;
    case LinkCmd::ModbusAck: EncodeModbusAck(r); break;
    }
}

// Gives n bytes that count up from first and wrap from 0xFF to 0. Neighbouring bytes always
// differ, so a block copied one byte off cannot pass for the right one.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Joins a record's head, written as hex text, to raw data. The head has to include the length
// byte, which is not worked out here: "0F 22 E0 7F" counts 34 bytes, two of address and 32 of
// data.
std::vector<uint8_t> Concat(const std::string& head, const std::vector<uint8_t>& tail)
{
    std::vector<uint8_t> bytes = HexBytes(head);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// One row of the table: how to build a record and the exact bytes it must have, code and length
// included.
struct CommandCase {
    const char* name;
    // Returns what the encoder returns where it can refuse its arguments; the rows whose encoder
    // has nothing to report return true themselves.
    std::function<bool(CommandRecord&)> encode;
    std::vector<uint8_t> expected;
};

// These objects must stay above CommandCases. Objects of one source file are initialised in the
// order they are written, and the rows copy the key and the blocks into their expected bytes at
// that moment; further down they would still be empty.
const std::vector<uint8_t> FirmwareKey = Counting(FirmwareKeyBytes);
const std::vector<uint8_t> FirmwareBlock = Counting(32, 0xA0);
const std::vector<uint8_t> DisplayMessage = HexBytes("FF 02 00 48 69");
const std::vector<uint8_t> ModbusBatch = HexBytes("06 05 01 03 00 10 00 01 00 00");
// 70000 does not fit in 16 bits, so the record holds only 0x1170, sent as 70 11. The table test
// still passes the round trip because it compares bytes, not values: encoding 0x1170 again gives
// the same two bytes.
const int32_t PositionValues[3] = {1, -1, 70000};
// Handwheel targets travel as full 32-bit values, low byte first, so -100 becomes 9C FF FF FF. Two
// of them after the four-byte head give the length 0x0C.
const int32_t WheelTargets[2] = {100, -100};
// The first word has four different bytes and so shows the byte order; the second has its top bit
// set and so shows that the way through signed values loses nothing.
const uint32_t ParameterWords[2] = {0x11223344, 0xFFFFFFFF};

// The command table of the link, one row per layout.
const CommandCase CommandCases[] = {
    {"NOP", [](CommandRecord& r) { EncodeNop(r); return true; }, HexBytes("00 00")},
    {"set axis position", [](CommandRecord& r) { return EncodeSetAxisPosition(r, 2, -2); },
     HexBytes("01 05 02 FE FF FF FF")},
    {"positions keep the low 16 bits", [](CommandRecord& r) { return EncodePositions(r, 0x1234, PositionValues, 3); },
     HexBytes("02 08 34 12 01 00 FF FF 70 11")},
    {"acceleration, short form", [](CommandRecord& r) { EncodeAcceleration(r, 0x0102, 8); return true; },
     HexBytes("03 04 02 01 08 00")},
    {"acceleration, long form", [](CommandRecord& r) { EncodeAcceleration(r, 0x0102, 8, 0x0304, 0x0506); return true; },
     HexBytes("03 08 02 01 08 00 04 03 06 05")},
    {"velocity", [](CommandRecord& r) { EncodeVelocity(r, 0xFFFF); return true; }, HexBytes("04 02 FF FF")},
    {"stop motion", [](CommandRecord& r) { EncodeStopMotion(r); return true; }, HexBytes("05 00")},
    {"feed override", [](CommandRecord& r) { EncodeFeedOverride(r, 1024); return true; }, HexBytes("06 02 00 04")},
    {"output sync", [](CommandRecord& r) { EncodeOutputSync(r, 7, 0xA5F0); return true; }, HexBytes("09 04 07 00 F0 A5")},
    {"clear buffer", [](CommandRecord& r) { EncodeClearBuffer(r); return true; }, HexBytes("0A 00")},
    {"stop masks, long form",
     [](CommandRecord& r) { EncodeStopMasks(r, 0x123456, 0xABCDEF, 0x0F0000, true); return true; },
     HexBytes("0B 09 56 34 12 EF CD AB 00 00 0F")},
    {"stop masks, short form ORs the e-stop select in",
     [](CommandRecord& r) { EncodeStopMasks(r, 0x123456, 0xABCDEF, 0x0F0000, false); return true; },
     HexBytes("0B 06 56 34 1F EF CD AB")},
    {"configuration pair", [](CommandRecord& r) { EncodeConfigPair(r, 0x2A, 17); return true; }, HexBytes("0C 02 2A 11")},
    {"PWM, short form", [](CommandRecord& r) { EncodePwm(r, 3, 0x8000); return true; }, HexBytes("0D 04 03 00 00 80")},
    {"PWM with analogue word", [](CommandRecord& r) { EncodePwm(r, 3, 0x8000, 0x3FF); return true; },
     HexBytes("0D 06 03 00 00 80 FF 03")},
    {"firmware key block", [](CommandRecord& r) { EncodeFirmwareKey(r, FirmwareKey.data()); return true; },
     Concat("0E 80", FirmwareKey)},
    {"firmware data block",
     [](CommandRecord& r) { return EncodeFirmwareData(r, 0x7FE0, FirmwareBlock.data(), FirmwareBlock.size()); },
     Concat("0F 22 E0 7F", FirmwareBlock)},
    {"spindle override", [](CommandRecord& r) { EncodeSpindleOverride(r, 1536); return true; }, HexBytes("10 02 00 06")},
    {"output in step", [](CommandRecord& r) { EncodeUBufOutput(r, 5, true); return true; }, HexBytes("11 02 05 01")},
    {"command 21", [](CommandRecord& r) { EncodeCommand21(r, 1, 2, 0xFFFF); return true; },
     HexBytes("15 06 01 00 02 00 FF FF")},
    {"set parameter words", [](CommandRecord& r) { return EncodeSetParameterWords(r, 4, ParameterWords, 2); },
     HexBytes("16 0A 04 00 44 33 22 11 FF FF FF FF")},
    {"set no parameter word", [](CommandRecord& r) { return EncodeSetParameterWords(r, 2, nullptr, 0); },
     HexBytes("16 02 02 00")},
    {"read parameter words", [](CommandRecord& r) { return EncodeReadParameterWords(r, 4, 1); },
     HexBytes("17 03 04 00 01")},
    {"set output with reference number", [](CommandRecord& r) { EncodeSetOutput(r, 0x0100, 12, false); return true; },
     HexBytes("18 04 00 01 0C 00")},
    {"handwheel jog", [](CommandRecord& r) { EncodeHandwheelJog(r, 0x40000000, 5, 16); return true; },
     HexBytes("19 06 00 00 00 40 05 10")},
    {"handwheel positions", [](CommandRecord& r) { return EncodeHandwheelPositions(r, 0x20000000, WheelTargets, 2); },
     HexBytes("1A 0C 00 00 00 20 64 00 00 00 9C FF FF FF")},
    {"display text",
     [](CommandRecord& r) { return EncodeDisplayText(r, 0x0102, DisplayMessage.data(), DisplayMessage.size()); },
     HexBytes("1B 07 02 01 FF 02 00 48 69")},
    {"Modbus request", [](CommandRecord& r) { return EncodeModbusRequest(r, ModbusBatch.data(), ModbusBatch.size()); },
     Concat("1C 0A", ModbusBatch)},
    {"Modbus flag acknowledge", [](CommandRecord& r) { EncodeModbusAck(r); return true; }, HexBytes("1D 00")},
};

// Takes each row through the whole circle: encode, compare with the table, read, decode, encode
// again and compare once more. The second comparison covers the fields without naming them, so a
// new command needs only a row here and a case in Reencode.
TEST(LinkCommands, EveryRecordEncodesAsItsTableRowAndDecodesBack)
{
    for (const CommandCase& c : CommandCases) {
        // Names the row in a failure message. A failed ASSERT leaves the whole test, so the rows
        // after it are not tried in that run.
        SCOPED_TRACE(c.name);
        CommandRecord record;
        ASSERT_TRUE(c.encode(record));
        ASSERT_EQ(HexText(record.bytes, record.Size()), HexText(c.expected));

        CommandReader reader(record.bytes, record.Size());
        CommandView view;
        ASSERT_TRUE(reader.Next(view));
        DecodedCommand decoded;
        ASSERT_TRUE(DecodeCommand(view, decoded));
        // A fresh record, so that the bytes compared below come from the decoded fields and not
        // from the first encoding.
        CommandRecord again;
        Reencode(decoded, again);
        EXPECT_EQ(HexText(again.bytes, again.Size()), HexText(c.expected));
        // The record must fill its bytes exactly. Next returns false both at a proper end and at a
        // cut-off record; Truncated tells the two apart.
        EXPECT_FALSE(reader.Next(view));
        EXPECT_FALSE(reader.Truncated());
    }
}

// The upper half of a position is lost on the link: 70000 comes back as 4464. Only the low word is
// sign-extended, so 0xFFFF returns as -1 as a position but stays 0xFFFF as a reference number.
TEST(LinkCommands, PositionsComeBackSignExtendedFromTheirLowWords)
{
    CommandRecord record;
    ASSERT_TRUE(EncodePositions(record, 0xFFFF, PositionValues, 3));
    CommandReader reader(record.bytes, record.Size());
    CommandView view;
    ASSERT_TRUE(reader.Next(view));
    DecodedCommand decoded;
    ASSERT_TRUE(DecodeCommand(view, decoded));
    EXPECT_EQ(decoded.refNum, 0xFFFF);
    ASSERT_EQ(decoded.count, 3);
    EXPECT_EQ(decoded.values[0], 1);
    EXPECT_EQ(decoded.values[1], -1);
    EXPECT_EQ(decoded.values[2], 0x1170); // 70000 = 0x11170
}

// The torch height control record, offset by offset.
TEST(LinkCommands, ThcRecordLaysOutItsFields)
{
    // The values are chosen so that most fields show their place, sign and byte order in the
    // expected bytes: -384 appears as 80 FE, 1842 as 32 07 and -5000 as 78 EC FF FF.
    ThcRecord thc;
    thc.axis = 2;
    thc.mode = ThcModeOn;
    thc.factor = -384;     // 1.5 inverted
    thc.setPoint = 1842;   // 4.5 V
    thc.lower = -5000;
    thc.upper = 0x01020304;
    thc.velocity = 50;
    thc.acceleration = 0xBEEF;
    thc.automatic = 1;
    thc.secondVoltage = 0x0203;
    CommandRecord record;
    ASSERT_TRUE(EncodeThc(record, thc));
    // The length 0x1A is 26 bytes, the sum of the four groups below: 4, 4, 8 and 10. The test sets
    // neither the tag nor the fill byte.
    EXPECT_EQ(HexText(record.bytes, record.Size()),
              "14 1A "
              "10 02 FF 03 " // tag, axis, fill, mode
              "80 FE 32 07 " // factor, set point
              "78 EC FF FF 04 03 02 01 " // lower, upper
              "32 00 00 00 EF BE 01 00 03 02"); // velocity, acceleration, automatic, second voltage

    CommandReader reader(record.bytes, record.Size());
    CommandView view;
    ASSERT_TRUE(reader.Next(view));
    DecodedCommand decoded;
    ASSERT_TRUE(DecodeCommand(view, decoded));
    // Compares the whole structure at once, so a field the decoder drops or misplaces shows up
    // even if its bytes were encoded correctly.
    EXPECT_EQ(decoded.thc, thc);

    // Axes run from 0 to 5, as for setting an axis position.
    thc.axis = 6;
    EXPECT_FALSE(EncodeThc(record, thc));
}

// Tries values at or just past the limits, with the largest accepted size beside some of them, so
// that a limit moved in either direction is noticed.
TEST(LinkCommands, EncodersRefuseWhatTheLayoutCannotCarry)
{
    CommandRecord r;
    const int32_t seven[7] = {};
    const uint32_t words[7] = {};
    // Longer than the largest length tried below, 256, so that even an encoder that wrongly
    // accepted it would read inside the buffer.
    const std::vector<uint8_t> bytes(300, 1);
    EXPECT_FALSE(EncodeSetAxisPosition(r, 6, 0));
    EXPECT_FALSE(EncodeSetAxisPosition(r, -1, 0));
    EXPECT_FALSE(EncodePositions(r, 0, seven, 0));
    EXPECT_FALSE(EncodePositions(r, 0, seven, 7));
    EXPECT_FALSE(EncodePositions(r, 0, nullptr, 1));
    EXPECT_FALSE(EncodeFirmwareData(r, 16, bytes.data(), 32));   // address not a multiple of 32
    EXPECT_FALSE(EncodeFirmwareData(r, 0x8020, bytes.data(), 32)); // beyond 0x8000
    EXPECT_FALSE(EncodeFirmwareData(r, 0, bytes.data(), 48));    // length not a multiple of 32
    EXPECT_FALSE(EncodeFirmwareData(r, 0, bytes.data(), 256));   // longer than 224
    // The address limit applies to the start of the block and not to its end: 224 bytes from
    // 0x8000 are accepted although they reach beyond it. 224 is also the last multiple of 32 that
    // fits, since 256 data bytes and the address would overflow the one-byte length.
    EXPECT_TRUE(EncodeFirmwareData(r, 0x8000, bytes.data(), 224));
    // Only too many words are refused here. A count of zero is valid for this command, as its
    // table row shows, whereas positions need at least one value.
    EXPECT_FALSE(EncodeSetParameterWords(r, 0, words, 7));
    EXPECT_FALSE(EncodeReadParameterWords(r, 0, 7));
    EXPECT_FALSE(EncodeHandwheelPositions(r, 0, seven, 0));
    EXPECT_FALSE(EncodeHandwheelPositions(r, 0, seven, 7));
    EXPECT_FALSE(EncodeDisplayText(r, 0, bytes.data(), 0));
    EXPECT_FALSE(EncodeDisplayText(r, 0, bytes.data(), 61));
    EXPECT_TRUE(EncodeDisplayText(r, 0, bytes.data(), 60));
    EXPECT_FALSE(EncodeModbusRequest(r, bytes.data(), 0));
    EXPECT_FALSE(EncodeModbusRequest(r, bytes.data(), 255));
    // With the code and length bytes the largest request makes a record of 256 bytes.
    EXPECT_TRUE(EncodeModbusRequest(r, bytes.data(), 254));
}

// A record whose length does not fit its code, or whose code the modules do not know, is
// refused as a whole.
TEST(LinkCommands, DecoderRefusesLengthsThatDoNotFitTheCode)
{
    // In each row the length byte agrees with the bytes that follow, so the reader accepts the
    // record and the refusal can only come from DecodeCommand. A new row must keep to this, or it
    // fails at the reader instead. Codes 7, 8, 18 and 19 are gaps between known codes; 30 is the
    // first one past the last.
    const struct {
        const char* name;
        std::vector<uint8_t> record;
    } cases[] = {
        {"NOP with data", HexBytes("00 01 00")},
        {"axis position one byte short", HexBytes("01 04 00 00 00 00")},
        {"axis 6", HexBytes("01 05 06 00 00 00 00")},
        {"positions without values", HexBytes("02 02 00 00")},
        {"positions of odd length", HexBytes("02 05 00 00 01 00 02")},
        {"positions of seven axes", Concat("02 10", std::vector<uint8_t>(16))},
        {"acceleration of 6 bytes", HexBytes("03 06 00 00 00 00 00 00")},
        {"stop masks of 7 bytes", HexBytes("0B 07 00 00 00 00 00 00 00")},
        {"PWM of 5 bytes", HexBytes("0D 05 00 00 00 00 00")},
        {"firmware key of 127 bytes", Concat("0E 7F", std::vector<uint8_t>(127))},
        {"firmware block above 0x8000", Concat("0F 22 20 80", std::vector<uint8_t>(32))},
        {"firmware block of 16 bytes", Concat("0F 12 00 00", std::vector<uint8_t>(16))},
        {"THC one byte short", Concat("14 19", std::vector<uint8_t>(25))},
        {"parameter words of 7 bytes", HexBytes("16 07 00 00 01 02 03 04 05")},
        {"parameter read of seven words", HexBytes("17 03 00 00 07")},
        {"handwheel positions without targets", HexBytes("1A 04 00 00 00 00")},
        {"empty display text", HexBytes("1B 02 00 00")},
        {"empty Modbus request", HexBytes("1C 00")},
        {"code 7", HexBytes("07 00")},
        {"code 8", HexBytes("08 00")},
        {"code 18", HexBytes("12 00")},
        {"code 19", HexBytes("13 00")},
        {"code 30", HexBytes("1E 00")},
        {"code 255", HexBytes("FF 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandReader reader(c.record.data(), c.record.size());
        CommandView view;
        ASSERT_TRUE(reader.Next(view));
        DecodedCommand decoded;
        EXPECT_FALSE(DecodeCommand(view, decoded));
    }
}

// The reader checks that a record is complete before handing it out. Complete records in front of
// a damaged one are still delivered, so a caller has to look at Truncated once Next returns false.
TEST(LinkCommands, ReaderNeverReadsPastThePayload)
{
    // Two records, then one that claims eight bytes of which two arrived.
    const std::vector<uint8_t> payload = HexBytes("00 00 04 02 FF FF 02 08 34 12");
    CommandReader reader(payload.data(), payload.size());
    CommandView view;
    ASSERT_TRUE(reader.Next(view));
    EXPECT_EQ(view.code, 0);
    ASSERT_TRUE(reader.Next(view));
    EXPECT_EQ(view.code, 4);
    // The view points into the payload and is no copy, so the payload must outlive it. The first
    // record takes bytes 0 and 1, the second has its code and length at 2 and 3, and its data
    // starts at 4.
    EXPECT_EQ(view.data, payload.data() + 4);
    EXPECT_FALSE(reader.Next(view));
    EXPECT_TRUE(reader.Truncated());
    // Once cut off, the reader stays at its end; it must not go on from the middle of the
    // incomplete record and take data bytes for a code.
    EXPECT_FALSE(reader.Next(view));

    // A lone code byte at the end.
    const std::vector<uint8_t> lone = HexBytes("00 00 05");
    // After the NOP one byte is left, too few for a code and a length. This must count as
    // truncated too, without the missing length byte being read.
    CommandReader second(lone.data(), lone.size());
    ASSERT_TRUE(second.Next(view));
    EXPECT_FALSE(second.Next(view));
    EXPECT_TRUE(second.Truncated());
}

} // namespace
