// The link header, the module's frames and the computer's end of the link: numbering,
// acknowledgement of the window, and which module frames are used, acknowledged or
// dropped.

#include "driver/src/ModuleLinkState.h"

#include "LinkBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const MacAddress Pc{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
const MacAddress Module{{0x02, 0xC2, 0x11, 0x22, 0x33, 0x44}};

TEST(LinkFrame, HeaderFieldsSitAtTheirOffsets)
{
    uint8_t frame[LinkHeaderBytes];
    LinkHeader header;
    header.dest = Module;
    header.source = Pc;
    header.len = 0x0102;
    header.sn = 0xA0B0;
    header.an = 0x7F;
    header.ab = 0xDF;
    WriteLinkHeader(frame, header);
    EXPECT_EQ(HexText(frame, sizeof frame), "02 C2 11 22 33 44 " // destination
                                           "02 00 00 00 00 01 " // source
                                           "15 B3 02 01 B0 A0 7F DF");
    LinkHeader back;
    ASSERT_TRUE(ReadLinkHeader(frame, sizeof frame, back));
    EXPECT_EQ(back.dest, Module);
    EXPECT_EQ(back.source, Pc);
    EXPECT_EQ(back.len, 0x0102);
    EXPECT_EQ(back.sn, 0xA0B0);
    EXPECT_EQ(back.an, 0x7F);
    EXPECT_EQ(back.ab, 0xDF);

    EXPECT_FALSE(ReadLinkHeader(frame, LinkHeaderBytes - 1, back)); // too short for a header
    frame[LinkOffType] = 0x08;
    EXPECT_FALSE(ReadLinkHeader(frame, sizeof frame, back)); // another EtherType
}

TEST(LinkFrame, ControlFramesAndModuleIds)
{
    uint8_t frame[LinkHeaderBytes];
    BuildControlFrame(frame, BroadcastMac, Pc, LinkLenRescom);
    EXPECT_EQ(HexText(frame, sizeof frame), "FF FF FF FF FF FF 02 00 00 00 00 01 15 B3 FE FF 00 00 00 00");
    BuildControlFrame(frame, Module, Pc, LinkLenEndcom, 9, 3, 0xFF);
    EXPECT_EQ(HexText(frame + 12, 8), "15 B3 FF FF 09 00 03 FF");
    // Bytes 2..5 of the address, little-endian; the vendor prefix is not part of it.
    EXPECT_EQ(ModuleIdOfMac(Module), 0x44332211u);
}

TEST(ModuleFrames, StatusDataSitsAtTheTableOffsets)
{
    ModuleStatusData status;
    status.bufGauge = 0x8123;
    status.refNum = -2;
    status.flags = ModuleFlagRunning | ModuleFlagModbusReply;
    status.inputs = 0xABCDEF;
    status.count = 2;
    status.words[0] = 1000;
    status.words[1] = -1;
    LinkHeader header;
    header.dest = Pc;
    header.source = Module;
    header.sn = 5;
    uint8_t frame[ModuleMaxFrameBytes];
    const size_t size = BuildStatusFrame(frame, header, ModuleCodeStatus, status);
    ASSERT_EQ(size, 38u);
    EXPECT_EQ(HexText(frame + 14, 2), "12 00"); // llpLen = hlpLen + 2
    EXPECT_EQ(HexText(frame + 20, 18), "10 01 "       // hlpLen 16, code
                                       "23 81 FE FF " // bufGauge, refNum
                                       "11 EF CD AB " // flags, inputs
                                       "E8 03 00 00 FF FF FF FF");
    ModuleStatusData back;
    ASSERT_TRUE(ParseStatusData(frame + ModulePayloadOffset, frame[LinkOffPayload], back));
    EXPECT_EQ(back.bufGauge, 0x8123);
    EXPECT_EQ(back.refNum, -2);
    EXPECT_EQ(back.flags, status.flags);
    EXPECT_EQ(back.inputs, 0xABCDEFu);
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back.words[1], -1);
}

TEST(ModuleFrames, IdentificationTextSplitsAtTheFirstTwoLineFeeds)
{
    const struct {
        const char* name;
        std::string text;
        ModuleIdentText expected;
    } cases[] = {
        {"three lines", "Tarvik Talvesk-Electronics\nHw V1.00\nSw V1.35",
         {"Tarvik Talvesk-Electronics", "Hw V1.00", "Sw V1.35"}},
        {"a single line feed leaves the versions empty", "Lonvek Marwendt\nHw V1.00", {"Lonvek Marwendt", "", ""}},
        {"no line feed", "NetZemt3 Marwendt", {"NetZemt3 Marwendt", "", ""}},
        {"long versions are cut to 15 characters", "X\nHardware V1.00 extra\nSoftware V1.35 extra",
         {"X", "Hardware V1.00 ", "Software V1.35 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModuleIdentText ident =
            ParseIdentification(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(ident.name, c.expected.name);
        EXPECT_EQ(ident.hardware, c.expected.hardware);
        EXPECT_EQ(ident.software, c.expected.software);
    }

    uint8_t frame[ModuleMaxFrameBytes];
    LinkHeader header;
    const size_t size = BuildIdentificationFrame(frame, header, "Tarvik Marwendt", "Hw V1.00", "Sw V1.35");
    EXPECT_EQ(frame[LinkOffPayload + 1], ModuleCodeIdentification);
    EXPECT_EQ(size, ModulePayloadOffset + frame[LinkOffPayload]);
    const ModuleIdentText ident = ParseIdentification(frame + ModulePayloadOffset, frame[LinkOffPayload]);
    EXPECT_EQ(ident.software, "Sw V1.35");
}

// ---- Acknowledgement of the computer's window -------------------------------------------

TEST(LinkAckState, NumbersFromOneAndHoldsEightFrames)
{
    LinkAckState ack;
    for (uint16_t sn = 1; sn <= 8; ++sn) {
        ASSERT_TRUE(ack.CanSend());
        EXPECT_EQ(ack.NextSequence(), sn);
    }
    EXPECT_EQ(ack.Unacknowledged(), 8);
    EXPECT_FALSE(ack.CanSend());
    // The module acknowledges 1..8 at once.
    const AckOutcome out = ack.EvaluateAck(8, 0xFF);
    EXPECT_FALSE(out.ignored);
    EXPECT_EQ(out.releaseFirst, 1);
    EXPECT_EQ(out.releaseCount, 8);
    EXPECT_FALSE(out.repeatOldest);
    EXPECT_TRUE(out.allAcknowledged);
    EXPECT_TRUE(ack.CanSend());
}

TEST(LinkAckState, AGapReleasesInOrderAndRepeatsTheOldestMissing)
{
    LinkAckState ack;
    for (int i = 0; i < 5; ++i) ack.NextSequence();
    // Frames 1, 2, 4 and 5 arrived, 3 did not: bit 7 is frame 5, bit 5 frame 3.
    const AckOutcome out = ack.EvaluateAck(5, 0xDF);
    EXPECT_EQ(out.releaseFirst, 1);
    EXPECT_EQ(out.releaseCount, 2);
    ASSERT_TRUE(out.repeatOldest);
    EXPECT_EQ(out.repeatSn, 3);
    EXPECT_FALSE(out.allAcknowledged);
    EXPECT_EQ(ack.OldestUnacknowledged(), 3);
    // The repeat arrives: 3, 4 and 5 go in order.
    const AckOutcome later = ack.EvaluateAck(5, 0xFF);
    EXPECT_EQ(later.releaseFirst, 3);
    EXPECT_EQ(later.releaseCount, 3);
    EXPECT_TRUE(later.allAcknowledged);
}

TEST(LinkAckState, AnAcknowledgementOfAnOlderFrameShiftsItsBits)
{
    LinkAckState ack;
    for (int i = 0; i < 4; ++i) ack.NextSequence();
    // The module's newest is 2 (offset 2): frames 1 and 2 go, 3 and 4 stay unasked.
    const AckOutcome out = ack.EvaluateAck(2, 0xFF);
    EXPECT_EQ(out.offset, 2);
    EXPECT_EQ(out.releaseCount, 2);
    EXPECT_FALSE(out.repeatOldest); // ab is full: nothing is missing, 3 and 4 are on their way
    EXPECT_FALSE(out.allAcknowledged);
}

TEST(LinkAckState, AnOffsetOutsideTheWindowIgnoresTheFrame)
{
    LinkAckState ack;
    for (int i = 0; i < 9; ++i) {
        ack.NextSequence();
        if (i == 0) ack.EvaluateAck(1, 0xFF);
    }
    // Newest 9; an 1 is 8 behind.
    AckOutcome out = ack.EvaluateAck(1, 0xFF);
    EXPECT_TRUE(out.ignored);
    EXPECT_EQ(out.offset, 8);
    EXPECT_EQ(ack.OldestUnacknowledged(), 2);
    // An an ahead of what was sent (negative offset).
    out = ack.EvaluateAck(10, 0xFF);
    EXPECT_TRUE(out.ignored);
    EXPECT_EQ(out.offset, -1);
    EXPECT_EQ(ack.OldestUnacknowledged(), 2);
}

TEST(LinkAckState, TheAcknowledgementOwedToTheModuleFollowsItsNumbers)
{
    LinkAckState ack;
    EXPECT_FALSE(ack.NoteModuleSequence(1));
    EXPECT_EQ(ack.AnToSend(), 1);
    EXPECT_FALSE(ack.NoteModuleSequence(1)); // not ahead
    EXPECT_FALSE(ack.NoteModuleSequence(0)); // behind
    EXPECT_EQ(ack.AnToSend(), 1);
    EXPECT_FALSE(ack.NoteModuleSequence(9)); // 8 ahead
    EXPECT_TRUE(ack.NoteModuleSequence(19)); // 10 ahead: frames were lost, an moves all the same
    EXPECT_EQ(ack.AnToSend(), 19);
    EXPECT_EQ(ack.AbToSend(), 0xFF);
}

// ---- Receiving module frames -------------------------------------------------------------

class ModuleReceive : public ::testing::Test {
protected:
    // A status frame from the module: sn, an/ab for the computer's frames, data.
    std::vector<uint8_t> Status(uint16_t sn, uint8_t an, uint8_t ab, ModuleStatusData status,
                                uint8_t code = ModuleCodeStatus)
    {
        LinkHeader header;
        header.dest = Pc;
        header.source = Module;
        header.sn = sn;
        header.an = an;
        header.ab = ab;
        std::vector<uint8_t> frame(ModuleMaxFrameBytes);
        frame.resize(BuildStatusFrame(frame.data(), header, code, status));
        if (frame.size() < 60) frame.resize(60); // padded to the Ethernet minimum
        return frame;
    }

    ReceiveOutcome Receive(const std::vector<uint8_t>& frame)
    {
        return ReceiveModuleFrame(frame.data(), frame.size(), ack_, report_, counters_);
    }

    static ModuleStatusData Positions(int count, int32_t first, uint16_t gauge = 10, int16_t ref = 7)
    {
        ModuleStatusData s;
        s.bufGauge = gauge;
        s.refNum = ref;
        s.inputs = 0x010203;
        s.count = count;
        for (int i = 0; i < count && i < 6; ++i) s.words[i] = first + i;
        return s;
    }

    LinkAckState ack_;
    ModuleReport report_;
    LinkReceiveCounters counters_;
};

TEST_F(ModuleReceive, AStatusWithoutWordsKeepsThePositions)
{
    ASSERT_EQ(Receive(Status(1, 0, 0xFF, Positions(6, 100))).result, ReceiveResult::Accepted);
    ModuleStatusData none = Positions(0, 0, 33, -4);
    none.flags = ModuleFlagEStop;
    ASSERT_EQ(Receive(Status(2, 0, 0xFF, none)).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.bufGauge, 33);
    EXPECT_EQ(report_.refNum, -4);
    EXPECT_EQ(report_.flags, ModuleFlagEStop);
    EXPECT_EQ(report_.inputs[0], 0x03);
    EXPECT_EQ(report_.inputs[2], 0x01);
    EXPECT_EQ(report_.inputs[3], 0);
    EXPECT_EQ(report_.positions[0], 100);
    EXPECT_EQ(report_.positions[5], 105);
}

TEST_F(ModuleReceive, EightWordsUpdateSixPositions)
{
    ModuleStatusData eight = Positions(6, 10);
    // Eight words: hlpLen 40; the two words beyond six are ignored.
    LinkHeader header;
    header.sn = 1;
    header.ab = 0xFF;
    std::vector<uint8_t> frame(ModuleMaxFrameBytes);
    frame.resize(BuildStatusFrame(frame.data(), header, ModuleCodeStatus, eight));
    const uint8_t extra[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    frame.insert(frame.end(), extra, extra + 8);
    frame[LinkOffPayload] = 40;
    PutLe16(frame.data() + LinkOffLen, 42);
    ASSERT_EQ(Receive(frame).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.positions[0], 10);
    EXPECT_EQ(report_.positions[5], 15);
}

TEST_F(ModuleReceive, AStaleSequenceNumberAcknowledgesButItsDataIsDropped)
{
    ack_.NextSequence();
    ack_.NextSequence();
    ASSERT_EQ(Receive(Status(5, 0, 0xFF, Positions(1, 50))).result, ReceiveResult::Accepted);
    // Sn 4 is behind 5: it still acknowledges frames 1 and 2, but carries old data.
    const ReceiveOutcome out = Receive(Status(4, 2, 0xFF, Positions(1, 99, 77)));
    EXPECT_EQ(out.result, ReceiveResult::Stale);
    EXPECT_EQ(out.ack.releaseCount, 2);
    EXPECT_EQ(ack_.Unacknowledged(), 0);
    EXPECT_EQ(report_.positions[0], 50);
    EXPECT_EQ(report_.bufGauge, 10);
    EXPECT_EQ(counters_.staleFrames, 1u);
    // The same sn again is stale as well.
    EXPECT_EQ(Receive(Status(5, 2, 0xFF, Positions(1, 99))).result, ReceiveResult::Stale);
}

// A frame whose sn lies more than eight ahead of the last accepted one is outside the
// acknowledgement window: it is dropped whole (no acknowledgement, no data, the owed an
// stays) and counted, so a single stray frame cannot make the module's own later frames
// look stale. A module whose numbering really jumped is taken again at its third frame.
TEST_F(ModuleReceive, AFrameFarAheadIsDroppedWholeAndTheNextInOrderIsTaken)
{
    const struct {
        const char* name;
        uint16_t sn;
        bool taken;
    } cases[] = {
        {"eight ahead", 13, true},
        {"nine ahead", 14, false},
        {"thirty thousand ahead", 30'005, false},
        {"wrapped to just behind", 4, false}, // stale: acknowledges, data dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ack_ = LinkAckState{};
        report_ = ModuleReport{};
        counters_ = LinkReceiveCounters{};
        ack_.NextSequence();
        ack_.NextSequence();
        ASSERT_EQ(Receive(Status(5, 0, 0xFF, Positions(1, 50, 100))).result, ReceiveResult::Accepted);
        const ReceiveOutcome out = Receive(Status(c.sn, 2, 0xFF, Positions(1, 99, 0)));
        EXPECT_EQ(out.result == ReceiveResult::Accepted, c.taken);
        EXPECT_EQ(report_.bufGauge, c.taken ? 0 : 100) << "the module's buffer as last reported";
        EXPECT_EQ(counters_.farAhead, c.taken || c.sn == 4 ? 0u : 1u);
        if (!c.taken && c.sn != 4) {
            EXPECT_EQ(out.result, ReceiveResult::DroppedAhead);
            EXPECT_EQ(ack_.Unacknowledged(), 2) << "its acknowledgement is not trusted";
            EXPECT_EQ(ack_.AnToSend(), 5);
        }
        // The module's next frame in its own numbering is taken and current.
        const uint16_t next = c.taken ? c.sn + 1 : 6;
        EXPECT_EQ(Receive(Status(next, 2, 0xFF, Positions(1, 60, 42))).result, ReceiveResult::Accepted);
        EXPECT_EQ(report_.bufGauge, 42);
        EXPECT_EQ(ack_.Unacknowledged(), 0);
    }

    // A real jump (the module's frames in between were lost): its frames go on in the new
    // numbering; the first two beyond the window are dropped, the third is taken.
    ASSERT_EQ(Receive(Status(107, 2, 0xFF, Positions(1, 0, 7))).result, ReceiveResult::DroppedAhead);
    ASSERT_EQ(Receive(Status(108, 2, 0xFF, Positions(1, 0, 8))).result, ReceiveResult::DroppedAhead);
    EXPECT_EQ(Receive(Status(109, 2, 0xFF, Positions(1, 0, 9))).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.bufGauge, 9);
    EXPECT_EQ(Receive(Status(110, 2, 0xFF, Positions(1, 0, 10))).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.bufGauge, 10);
}

// Two forged frames far ahead, back to back (the second following the first): both are
// dropped, and the module's own frames go on being taken; a frame of the module between
// forged ones starts their count again.
TEST_F(ModuleReceive, TwoFramesFarAheadBackToBackLeaveTheModulesOwnFramesCurrent)
{
    ack_.NextSequence();
    ASSERT_EQ(Receive(Status(5, 1, 0xFF, Positions(1, 50, 100))).result, ReceiveResult::Accepted);
    EXPECT_EQ(Receive(Status(5000, 1, 0xFF, Positions(1, 0, 0))).result, ReceiveResult::DroppedAhead);
    EXPECT_EQ(Receive(Status(5001, 1, 0xFF, Positions(1, 0, 0))).result, ReceiveResult::DroppedAhead);
    EXPECT_EQ(Receive(Status(6, 1, 0xFF, Positions(1, 60, 42))).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.bufGauge, 42);
    EXPECT_EQ(Receive(Status(5002, 1, 0xFF, Positions(1, 0, 0))).result, ReceiveResult::DroppedAhead);
    EXPECT_EQ(Receive(Status(5003, 1, 0xFF, Positions(1, 0, 0))).result, ReceiveResult::DroppedAhead);
    EXPECT_EQ(Receive(Status(7, 1, 0xFF, Positions(1, 70, 41))).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.bufGauge, 41);
    EXPECT_EQ(counters_.farAhead, 4u);
}

TEST_F(ModuleReceive, AnOffsetAboveSevenIgnoresTheWholeFrameStatusIncluded)
{
    ack_.NextSequence();
    ack_.EvaluateAck(1, 0xFF);
    for (int i = 0; i < 8; ++i) ack_.NextSequence();
    const ReceiveOutcome out = Receive(Status(1, 1, 0xFF, Positions(1, 99, 300)));
    EXPECT_EQ(out.result, ReceiveResult::Ignored);
    EXPECT_EQ(out.ack.offset, 8);
    EXPECT_EQ(report_.bufGauge, 0);
    EXPECT_EQ(ack_.AnToSend(), 0);         // nothing of it is used, not even its sn
    EXPECT_EQ(ack_.Unacknowledged(), 8);
    EXPECT_EQ(counters_.ignoredOffset, 1u);
}

TEST_F(ModuleReceive, ASizeErrorAcknowledgesAndDropsTheData)
{
    ack_.NextSequence();
    std::vector<uint8_t> frame = Status(1, 1, 0xFF, Positions(0, 0, 55));
    frame[LinkOffPayload] = 6; // hlpLen 6 < 8
    PutLe16(frame.data() + LinkOffLen, 8);
    const ReceiveOutcome out = Receive(frame);
    EXPECT_EQ(out.result, ReceiveResult::SizeError);
    EXPECT_EQ(out.ack.releaseCount, 1);
    EXPECT_EQ(report_.bufGauge, 0);
    EXPECT_EQ(ack_.AnToSend(), 1);
    EXPECT_EQ(ack_.LastAccepted(), 0);
}

TEST_F(ModuleReceive, AShortUpdateFrameCarriesGaugeAndReference)
{
    std::vector<uint8_t> frame = Status(1, 0, 0xFF, Positions(0, 0, 4095, 32576), ModuleCodeUpdate);
    frame[LinkOffPayload] = 4;
    PutLe16(frame.data() + LinkOffLen, 6);
    const ReceiveOutcome out = Receive(frame);
    EXPECT_EQ(out.result, ReceiveResult::Accepted);
    EXPECT_TRUE(out.updateShort);
    EXPECT_EQ(report_.bufGauge, 4095);
    EXPECT_EQ(report_.refNum, 32576);
}

// A frame whose lengths claim more than arrived is dropped whole and counted; nothing is
// read past its end, and its acknowledgement is not trusted either.
TEST_F(ModuleReceive, ShortAndForgedFramesAreDroppedAndCounted)
{
    ack_.NextSequence();
    const std::vector<uint8_t> good = Status(1, 1, 0xFF, Positions(6, 1));
    const struct {
        const char* name;
        size_t size;               // bytes handed over (of the good frame, or less)
        int llpLen;                // -1: as built
        int hlpLen;
        ReceiveResult expected;
    } cases[] = {
        {"header alone", 20, -1, -1, ReceiveResult::DroppedShort},
        {"header and one payload byte", 21, -1, -1, ReceiveResult::DroppedShort},
        {"llpLen below 2", good.size(), 1, -1, ReceiveResult::DroppedShort},
        {"negative llpLen", good.size(), 0x8000, -1, ReceiveResult::DroppedShort},
        {"hlpLen beyond llpLen", good.size(), 34, 40, ReceiveResult::DroppedForged},
        {"llpLen beyond the frame", 40, -1, -1, ReceiveResult::DroppedForged},
        {"hlpLen 255 in a padded frame", 60, 257, 255, ReceiveResult::DroppedForged},
    };
    uint64_t dropped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame = good;
        if (c.llpLen >= 0) PutLe16(frame.data() + LinkOffLen, static_cast<uint32_t>(c.llpLen));
        if (c.hlpLen >= 0) frame[LinkOffPayload] = static_cast<uint8_t>(c.hlpLen);
        // Hand over exactly `size` bytes, so that a read past them shows under the sanitizer.
        std::vector<uint8_t> cut(frame.begin(), frame.begin() + static_cast<long>(c.size));
        const ReceiveOutcome out = ReceiveModuleFrame(cut.data(), cut.size(), ack_, report_, counters_);
        EXPECT_EQ(out.result, c.expected);
        ++dropped;
        EXPECT_EQ(counters_.shortFrames + counters_.forgedFrames, dropped);
        EXPECT_EQ(ack_.Unacknowledged(), 1);
        EXPECT_EQ(report_.bufGauge, 0);
    }
    EXPECT_EQ(Receive(good).result, ReceiveResult::Accepted);
}

TEST_F(ModuleReceive, ParameterRepliesModbusRepliesAndIdentifications)
{
    // A parameter reply stores its words as parameter words and leaves refNum alone.
    ModuleStatusData words = Positions(2, 0x4000, 3, 99);
    ASSERT_EQ(Receive(Status(1, 0, 0xFF, words, ModuleCodeParameterReply)).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.parameterWords[0], 0x4000);
    EXPECT_EQ(report_.parameterWords[1], 0x4001);
    EXPECT_EQ(report_.refNum, 0);
    EXPECT_EQ(report_.positions[0], 0);
    EXPECT_EQ(report_.bufGauge, 3);

    // A Modbus reply is stored as it came and changes nothing else.
    LinkHeader header;
    header.sn = 2;
    header.ab = 0xFF;
    const std::vector<uint8_t> reply = HexBytes("00 05 01 03 02 FF FE 00 00 00");
    std::vector<uint8_t> frame(ModuleMaxFrameBytes);
    frame.resize(BuildModbusReplyFrame(frame.data(), header, reply.data(), reply.size()));
    const ReceiveOutcome out = Receive(frame);
    EXPECT_EQ(out.result, ReceiveResult::Accepted);
    EXPECT_TRUE(out.modbusStored);
    ASSERT_EQ(report_.modbusLength, reply.size());
    EXPECT_EQ(HexText(report_.modbusReply, report_.modbusLength), HexText(reply));
    EXPECT_EQ(report_.bufGauge, 3);

    // An identification that reaches an open link is no status report.
    header.sn = 3;
    frame.assign(ModuleMaxFrameBytes, 0);
    frame.resize(BuildIdentificationFrame(frame.data(), header, "Tarvik Marwendt", "Hw V1.00", "Sw V1.35"));
    EXPECT_EQ(Receive(frame).result, ReceiveResult::Accepted);
    EXPECT_EQ(report_.bufGauge, 3);

    // The Modbus flag is reported for the caller's log.
    ModuleStatusData flagged = Positions(0, 0);
    flagged.flags = ModuleFlagModbusReply;
    EXPECT_TRUE(Receive(Status(4, 0, 0xFF, flagged)).modbusFlagSet);
}

} // namespace
