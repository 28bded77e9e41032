// The acknowledged transport of one module against a module the test plays itself, where the
// exact frames matter: the bundle's layout, releases in order, an acknowledgement outside
// the window, keep-alive, reset and closing. (The flows against the emulator are in
// TransportEmulatorConcurrencyTest.)

#include "TransportHarness.h"

#include "driver/src/LinkCommands.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

CommandRecord PositionsRecord(int32_t value)
{
    CommandRecord record;
    EncodePositions(record, static_cast<uint16_t>(value), &value, 1);
    return record;
}

class TransportTest : public testing::Test {
protected:
    TransportTest() { harness_.Connect(); }

    // Sends one immediate NOP per frame until `count` frames are out, each seen by the module.
    void SendFrames(int count)
    {
        CommandRecord nop;
        EncodeNop(nop);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(Module().SendImmediate(nop));
            ASSERT_TRUE(module_.NextFrame().has_value());
        }
    }

    NetworkBuffer& Module() { return harness_.Module(); }

    TransportHarness harness_;
    ScriptedModule module_{harness_.Wire()};
};

TEST_F(TransportTest, TenQueuedRecordsGoOutAsOneFrameAtOnce)
{
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(Module().SendBundled(PositionsRecord(i)));
    int32_t open = 0;
    Module().GetStatus(&open, nullptr);
    EXPECT_EQ(open, 9) << "motion entries of the open bundle count into the fill level";
    ASSERT_TRUE(Module().SendBundled(PositionsRecord(9)));
    const auto frame = module_.NextFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->header.sn, 1);
    EXPECT_EQ(frame->header.dest, HarnessModuleMac);
    EXPECT_EQ(frame->header.source, HarnessPcMac);
    EXPECT_EQ(frame->header.len, 10 * 6);
    CommandReader reader(frame->payload.data(), frame->payload.size());
    CommandView view;
    int records = 0;
    while (reader.Next(view)) ++records;
    EXPECT_EQ(records, 10);
    int32_t fill = 0;
    Module().GetStatus(&fill, nullptr);
    EXPECT_EQ(fill, 10) << "motion entries in the window count into the fill level";
}

// A record that does not fit the open bundle sends the bundle first and goes out alone.
TEST_F(TransportTest, ARecordThatDoesNotFitSendsTheBundleFirst)
{
    CommandRecord pair;
    for (int i = 0; i < 5; ++i) {
        EncodeConfigPair(pair, static_cast<uint8_t>(i), 1);
        ASSERT_TRUE(Module().SendBundled(pair));
    }
    std::vector<uint8_t> request(254, 0x11);
    CommandRecord modbus;
    ASSERT_TRUE(EncodeModbusRequest(modbus, request.data(), request.size()));
    ASSERT_TRUE(Module().SendImmediate(modbus));
    const auto first = module_.NextFrame();
    const auto second = module_.NextFrame();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(first->header.len, 20);
    EXPECT_EQ(first->header.sn, 1);
    EXPECT_EQ(second->header.len, 256);
    EXPECT_EQ(second->header.sn, 2);
}

// The module shows frame 3 missing while 4 and 5 arrived: 1 and 2 are released, 3 is
// repeated at once; once it arrives everything is released.
TEST_F(TransportTest, AGapInTheAcknowledgementsReleasesInOrderAndRepeatsTheOldest)
{
    SendFrames(5);
    module_.Acknowledge(5, 0b11011000); // bits 7..3 = frames 5..1: frame 3 missing
    const auto repeat = module_.NextFrame();
    ASSERT_TRUE(repeat.has_value());
    EXPECT_EQ(repeat->header.sn, 3);
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().usedFrames == 3; }));
    EXPECT_EQ(Module().GetWindowView().oldestUnacknowledged, 3);

    module_.Acknowledge(5, 0b00100000);
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().usedFrames == 0; }));
    EXPECT_EQ(Module().GetWindowView().freeBuffers, NetworkBuffer::BufferCount);
}

// A frame 8 or more behind the newest sent is ignored, status included.
TEST_F(TransportTest, AnAcknowledgementOutsideTheWindowIsIgnoredWhole)
{
    SendFrames(1);
    ModuleStatusData status;
    status.bufGauge = 77;
    module_.Acknowledge(static_cast<uint8_t>(1 - 8), 0xFF, status);
    module_.Acknowledge(1, 0xFF, ModuleStatusData{.bufGauge = 5, .refNum = -3, .count = 2, .words = {10, -20}});
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().usedFrames == 0; }));
    int32_t fill = 0;
    Module().GetStatus(&fill, nullptr);
    EXPECT_EQ(fill, 5);
    int32_t positions[6] = {};
    int32_t ref = 0;
    Module().CopyPositions(positions, 9, &ref);
    EXPECT_EQ(positions[0], 10);
    EXPECT_EQ(positions[1], -20);
    EXPECT_EQ(ref, -3);
}

TEST_F(TransportTest, AnIdleLinkSendsAKeepAliveNopAfterOneSecond)
{
    SendFrames(1);
    module_.Acknowledge(1);
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().usedFrames == 0; }));
    harness_.Advance(999'999);
    EXPECT_TRUE(module_.Quiet());
    harness_.Advance(1);
    const auto keepAlive = module_.NextFrame();
    ASSERT_TRUE(keepAlive.has_value());
    EXPECT_EQ(keepAlive->header.sn, 2);
    EXPECT_EQ(keepAlive->payload, (std::vector<uint8_t>{0, 0}));
}

TEST_F(TransportTest, ResettingTheLinkWithAnOpenBundleFreesAllNineBuffers)
{
    SendFrames(3);
    ASSERT_TRUE(Module().SendBundled(PositionsRecord(1)));
    Module().ResetLink();
    const NetworkBuffer::WindowView view = Module().GetWindowView();
    EXPECT_EQ(view.freeBuffers, NetworkBuffer::BufferCount);
    EXPECT_FALSE(view.bundleOpen);
    EXPECT_EQ(view.usedFrames, 0);
    EXPECT_EQ(view.usedCmd, 0);
}

TEST_F(TransportTest, ClosingSendsANumberedEndcomUnlessTheConnectionIsBad)
{
    SendFrames(1);
    module_.Acknowledge(1);
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().usedFrames == 0; }));
    EXPECT_TRUE(Module().SendEndcom());
    const auto endcom = module_.NextFrame();
    ASSERT_TRUE(endcom.has_value());
    EXPECT_EQ(endcom->header.len, LinkLenEndcom);
    EXPECT_EQ(endcom->header.sn, 2);

    // Seven expiries without answer: the connection is bad, no ENDCOM goes out.
    harness_.Connect();
    SendFrames(1);
    for (int32_t period : {25'000, 50'000, 100'000, 200'000, 400'000, 500'000, 500'000}) harness_.Advance(period);
    EXPECT_EQ(Module().GetWindowView().noAckCount, 7);
    EXPECT_TRUE(Module().IsConnectionBad());
    EXPECT_FALSE(Module().SendEndcom());
    // Repeats of frame 1 may still come; no ENDCOM among them.
    while (const auto frame = module_.NextFrame(std::chrono::milliseconds(50)))
        EXPECT_NE(frame->header.len, LinkLenEndcom);
    EXPECT_EQ(Module().GetWindowView().usedFrames, 1);
}

TEST_F(TransportTest, ReferenceNumbersCountOnAndWrapAt16Bits)
{
    EXPECT_EQ(Module().NextReference(), 1);
    for (int i = 2; i < 32767; ++i) Module().NextReference();
    EXPECT_EQ(Module().NextReference(), 32767);
    EXPECT_EQ(Module().NextReference(), -32768) << "sign-extended";
    Module().ResetLink();
    EXPECT_EQ(Module().NextReference(), -32767) << "a link reset keeps the counter";
}

} // namespace
