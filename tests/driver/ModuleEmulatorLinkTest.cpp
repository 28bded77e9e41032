// The emulated module as a link peer: identification, numbering and acknowledgement,
// frames out of order or repeated, the end of a conversation, and what it refuses.

#include "EmulatorFixture.h"

namespace {

class LinkTest : public EmulatorFixture {
protected:
    // Keeps the values of the parameter writes the module runs, in the order it runs them.
    void WatchParameterWrites()
    {
        emulator_->SetRecordObserver([this](const DecodedCommand& r) {
            if (r.code == LinkCmd::SetParameterWords) written_.push_back(r.values[0]);
        });
    }

    static CommandRecord Words(uint16_t index, uint32_t value)
    {
        CommandRecord r;
        EncodeSetParameterWords(r, index, &value, 1);
        return r;
    }

    std::vector<int32_t> written_;
};

TEST_F(LinkTest, EveryRescomIsAnsweredWithTheIdentificationOfItsKind)
{
    const struct {
        EmulatedKind kind;
        const char* name;
        const char* software;
    } kinds[] = {
        {EmulatedKind::Tarvik, "Tarvik Talvesk-Electronics", "Sw V1.35"},
        {EmulatedKind::Lonvek2, "Lonvek2 Talvesk-Electronics", "Sw V1.42"},
        {EmulatedKind::Zemt3, "NetZemt3 Talvesk-Electronics", "Sw V1.34"},
        {EmulatedKind::Pexlo, "NetPexlo1 Talvesk-Electronics", "Sw V1.34"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        config_.kind = k.kind;
        Make();
        for (const MacAddress& dest : {BroadcastMac, TestModuleMac}) {
            const Frame ident = Rescom(dest);
            ModuleFrameView view;
            ASSERT_TRUE(ParseModuleFrame(ident.data(), ident.size(), view));
            ASSERT_TRUE(view.dataInFrame);
            EXPECT_EQ(view.code, ModuleCodeIdentification);
            EXPECT_EQ(view.header.source, TestModuleMac); // from its own address
            EXPECT_EQ(view.header.dest, TestPcMac);       // to the RESCOM's sender
            EXPECT_EQ(view.header.sn, 0);                 // it numbers afresh
            const ModuleIdentText text = ParseIdentification(view.data, view.hlpLen);
            EXPECT_EQ(text.name, k.name);
            EXPECT_EQ(text.software, k.software);
        }
    }
}

TEST_F(LinkTest, FramesForOthersOrBeforeARescomAreNotAnswered)
{
    const MacAddress other{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x99}};
    EXPECT_TRUE(Rescom(other).empty());
    // A data frame with no conversation open.
    Deliver(DataFrame(1, {Nop()}));
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(emulator_->GetCounters().unlinked, 1u);

    // Once linked, only the RESCOM's sender is taken.
    Rescom();
    Frame foreign = DataFrame(1, {Nop()});
    const MacAddress intruder{{0x02, 0x00, 0x00, 0x00, 0x00, 0x66}};
    intruder.CopyTo(foreign.data() + LinkOffSource);
    Deliver(foreign);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(emulator_->GetCounters().foreignPeer, 1u);
}

TEST_F(LinkTest, EachDataFrameIsAnsweredAndAcknowledgedInOrder)
{
    Rescom();
    std::vector<uint8_t> seen;
    emulator_->SetRecordObserver([&](const DecodedCommand& r) { seen.push_back(static_cast<uint8_t>(r.code)); });
    for (int i = 0; i < 3; ++i) {
        const std::vector<ReceiveOutcome> out = Send({Nop()});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].result, ReceiveResult::Accepted);
        EXPECT_EQ(out[0].ack.releaseCount, 1);
        EXPECT_TRUE(out[0].ack.allAcknowledged);
    }
    EXPECT_EQ(ack_.Unacknowledged(), 0);
    EXPECT_EQ(ack_.LastAccepted(), 3); // module frames 1..3 after the identification
    EXPECT_EQ(seen.size(), 3u);
}

// Frames that overtake a lost one wait; the gap shows in ab, the repeat fills it and the
// waiting frames run behind it, each exactly once and in order.
TEST_F(LinkTest, AFrameLostBetweenOthersIsRepeatedAndEverythingRunsInOrderOnce)
{
    Rescom();
    WatchParameterWrites();
    const auto words = [](uint32_t value) { return Words(100, value); };
    const Frame f1 = DataFrame(ack_.NextSequence(), {words(1)});
    const Frame f2 = DataFrame(ack_.NextSequence(), {words(2)});
    const Frame f3 = DataFrame(ack_.NextSequence(), {words(3)});
    Deliver(f1);
    Deliver(f3); // 2 is lost on the way
    std::vector<ReceiveOutcome> out = Absorb();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].ack.releaseCount, 0); // 1 was released by the first answer
    ASSERT_TRUE(out[1].ack.repeatOldest);
    EXPECT_EQ(out[1].ack.repeatSn, 2);
    EXPECT_EQ(written_, std::vector<int32_t>({1}));

    Deliver(f2); // the repeat
    Deliver(f3); // and a late duplicate of 3
    out = Absorb();
    EXPECT_EQ(out[0].ack.releaseCount, 2);
    EXPECT_TRUE(out[0].ack.allAcknowledged);
    EXPECT_EQ(written_, std::vector<int32_t>({1, 2, 3}));
    EXPECT_EQ(emulator_->ParameterWord(100), 3u);
    const ModuleEmulator::Counters c = emulator_->GetCounters();
    EXPECT_EQ(c.heldBack, 1u);
    EXPECT_EQ(c.duplicates, 1u);

    // A frame eight or more ahead of the next expected one is not taken.
    Deliver(DataFrame(static_cast<uint16_t>(ack_.NewestSent() + 9), {words(9)}));
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(emulator_->GetCounters().beyondWindow, 1u);
}

TEST_F(LinkTest, ARepeatedParameterReadGetsItsWordsAgain)
{
    Rescom();
    Send({Words(6, 0xCAFE)});
    CommandRecord read;
    EncodeReadParameterWords(read, 6, 1);
    const Frame frame = DataFrame(ack_.NextSequence(), {read});
    Deliver(frame);
    TakeSent(); // the answer with the words is lost
    Deliver(frame);
    const std::vector<ReceiveOutcome> out = Absorb();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, ModuleCodeParameterReply);
    EXPECT_EQ(report_.parameterWords[0], 0xCAFE);
}

TEST_F(LinkTest, EndcomEndsTheConversation)
{
    // The closing link's ENDCOM is numbered and acknowledged first.
    Rescom();
    Poll();
    Frame endcom(LinkHeaderBytes);
    BuildControlFrame(endcom.data(), TestModuleMac, TestPcMac, LinkLenEndcom, ack_.NextSequence(), ack_.AnToSend(),
                      0xFF);
    Deliver(endcom);
    const std::vector<ReceiveOutcome> out = Absorb();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].ack.allAcknowledged);
    EXPECT_FALSE(emulator_->GetSnapshot().linked);
    Deliver(DataFrame(ack_.NextSequence(), {Nop()}));
    EXPECT_TRUE(TakeSent().empty());

    // A scan's ENDCOM carries no number and gets no answer.
    Rescom();
    BuildControlFrame(endcom.data(), TestModuleMac, TestPcMac, LinkLenEndcom);
    Deliver(endcom);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_FALSE(emulator_->GetSnapshot().linked);
    EXPECT_EQ(emulator_->GetCounters().endcoms, 2u);
}

// Frames whose lengths claim more than they hold, and frames holding a record of an
// unknown code or of a length that does not fit its code, are dropped whole and counted
// (and not acknowledged): none of their records runs, not even the good ones.
TEST_F(LinkTest, ShortForgedAndMalformedFramesAreDroppedAndCounted)
{
    Rescom();
    const auto deliverAndExpectSilence = [&](const Frame& frame) {
        Deliver(frame);
        EXPECT_TRUE(TakeSent().empty());
    };
    Frame header(LinkHeaderBytes - 1);
    deliverAndExpectSilence(header);

    Frame claims = DataFrame(1, {Nop()});
    PutLe16(claims.data() + LinkOffLen, 40); // 40 payload bytes claimed, 2 present
    deliverAndExpectSilence(claims);

    Frame huge = DataFrame(1, {Nop()});
    huge.resize(LinkHeaderBytes + 300);
    PutLe16(huge.data() + LinkOffLen, 300);
    deliverAndExpectSilence(huge);

    Frame runsPast = DataFrame(1, {Nop()});
    runsPast.push_back(static_cast<uint8_t>(LinkCmd::Velocity));
    runsPast.push_back(2); // two data bytes announced, none follow
    PutLe16(runsPast.data() + LinkOffLen, 4);
    deliverAndExpectSilence(runsPast);

    ModuleEmulator::Counters c = emulator_->GetCounters();
    EXPECT_EQ(c.shortFrames, 2u);
    EXPECT_EQ(c.forgedFrames, 2u);
    EXPECT_EQ(c.recordsRun, 0u);

    // Frame 1 with a bad record between an output and a parameter write.
    const struct {
        const char* name;
        uint8_t code;
        uint8_t length;
    } badRecords[] = {
        {"velocity of three bytes", static_cast<uint8_t>(LinkCmd::Velocity), 3},
        {"code 7, never sent", 7, 0},
    };
    CommandRecord output;
    EncodeUBufOutput(output, 5, true);
    for (const auto& b : badRecords) {
        SCOPED_TRACE(b.name);
        CommandRecord bad;
        bad.bytes[0] = b.code;
        bad.bytes[1] = b.length;
        deliverAndExpectSilence(DataFrame(1, {output, bad, Words(1, 5)}));
    }
    c = emulator_->GetCounters();
    EXPECT_EQ(c.badRecords, 2u);
    EXPECT_EQ(c.recordsRun, 0u);
    EXPECT_EQ(emulator_->ParameterWord(1), 0u);
    RunCycles(2);
    EXPECT_EQ(emulator_->GetSnapshot().outputs, 0u) << "the output of a dropped frame was switched";

    // Frame 1 sent again as it should be runs and is acknowledged.
    const std::vector<ReceiveOutcome> out = Send({output, Words(1, 6)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].ack.allAcknowledged);
    EXPECT_EQ(emulator_->ParameterWord(1), 6u);
}

TEST_F(LinkTest, FaultsOnRequestDropDuplicateDelayAndReorder)
{
    Rescom();
    WatchParameterWrites();
    const auto words = [](uint32_t value) { return Words(7, value); };

    // Everything inbound dropped: nothing runs, nothing answers.
    FaultSettings faults;
    faults.dropRate = 1.0;
    faults.outbound = false;
    emulator_->SetFaults(faults);
    const Frame lost = DataFrame(ack_.NextSequence(), {words(1)});
    Deliver(lost);
    EXPECT_TRUE(TakeSent().empty());

    // Duplicated inbound: runs once, answered twice.
    faults = FaultSettings{};
    faults.duplicateRate = 1.0;
    faults.outbound = false;
    emulator_->SetFaults(faults);
    Deliver(lost);
    EXPECT_EQ(Absorb().size(), 2u);
    EXPECT_EQ(written_, std::vector<int32_t>({1}));

    // Outbound delayed by 30 ms: the answer leaves when the module's clock gets there.
    faults = FaultSettings{};
    faults.delayUs = 30000;
    faults.inbound = false;
    emulator_->SetFaults(faults);
    Send({words(2)});
    EXPECT_TRUE(TakeSent().empty());
    RunCycles(5);
    EXPECT_TRUE(TakeSent().empty());
    RunCycles(1);
    EXPECT_EQ(Absorb().size(), 1u);

    // Every inbound frame held back behind the next: the module still runs them in order.
    faults = FaultSettings{};
    faults.reorderRate = 1.0;
    faults.outbound = false;
    emulator_->SetFaults(faults);
    const Frame a = DataFrame(ack_.NextSequence(), {words(3)});
    const Frame b = DataFrame(ack_.NextSequence(), {words(4)});
    Deliver(a);
    Deliver(b);
    Absorb();
    EXPECT_EQ(written_, std::vector<int32_t>({1, 2, 3, 4}));
    EXPECT_EQ(emulator_->GetInboundFaults().reordered, 1u);
    EXPECT_EQ(ack_.Unacknowledged(), 0);
}

} // namespace
