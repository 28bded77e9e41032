// The acknowledged transport against the module emulator over the in-memory wire: bundling
// by count and by time, a gap in the acknowledgements, the full window, the silent module,
// and 100,000 records through a wire that loses, duplicates or reorders frames. The
// computer's timers run on a hand-moved clock; the emulator runs in real time.

#include "TransportHarness.h"

#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <random>

namespace {

// A display-text record carrying a running number, so the module's side can tell order
// and duplicates.
CommandRecord NumberedRecord(uint32_t number)
{
    CommandRecord record;
    uint8_t text[4];
    PutLe32(text, number);
    EncodeDisplayText(record, 0, text, sizeof text);
    return record;
}

bool FromModule(const uint8_t* frame)
{
    return MacAddress::FromBytes(frame + LinkOffSource) == HarnessModuleMac;
}

class TransportEmulatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        peer_.Emulator().SetRecordObserver([this](const DecodedCommand& record) {
            if (record.code != LinkCmd::DisplayText || record.byteCount != 4) return;
            std::lock_guard lock(mutex_);
            numbers_.push_back(GetLe32(record.bytes));
        });
        ASSERT_TRUE(harness_.ConnectToModule());
        framesAtStart_ = peer_.Emulator().GetCounters().framesReceived;
    }

    std::vector<uint32_t> Numbers()
    {
        std::lock_guard lock(mutex_);
        return numbers_;
    }
    uint64_t FramesSinceStart() { return peer_.Emulator().GetCounters().framesReceived - framesAtStart_; }
    bool WaitForNumbers(size_t count)
    {
        return harness_.WaitFor([&] { return Numbers().size() >= count; });
    }
    NetworkBuffer& Module() { return harness_.Module(); }

    TransportHarness harness_;
    EmulatorPeer peer_{harness_.Wire()};
    std::mutex mutex_;
    std::vector<uint32_t> numbers_;
    uint64_t framesAtStart_ = 0;
};

std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> numbers;
    for (uint32_t n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

TEST_F(TransportEmulatorTest, TenRecordsGoOutAsOneFrameAtOnceNineAfterFiveMilliseconds)
{
    for (uint32_t n = 1; n <= 10; ++n) ASSERT_TRUE(Module().SendBundled(NumberedRecord(n)));
    ASSERT_TRUE(WaitForNumbers(10));
    EXPECT_EQ(FramesSinceStart(), 1u);

    ASSERT_TRUE(Module().SendBundled(NumberedRecord(11)));
    harness_.Advance(3000);
    for (uint32_t n = 12; n <= 19; ++n) ASSERT_TRUE(Module().SendBundled(NumberedRecord(n)));
    harness_.Advance(4999);
    const NetworkBuffer::WindowView open = Module().GetWindowView();
    EXPECT_TRUE(open.bundleOpen) << "the bundle waits 5 ms after its last record";
    EXPECT_EQ(open.bundleCount, 9);
    harness_.Advance(1);
    ASSERT_TRUE(WaitForNumbers(19));
    EXPECT_EQ(FramesSinceStart(), 2u);
    EXPECT_EQ(Numbers(), Range(1, 19));
}

// The wire loses frame 3 once: the module reports the gap, the transport releases 1 and 2,
// repeats 3 at once (no timer runs: the clock stands still) and the module runs all in order.
TEST_F(TransportEmulatorTest, AGapInTheAcknowledgementsReleasesInOrderAndRepeatsTheOldest)
{
    bool dropped = false;
    harness_.Wire()->SetFaultHook([&](const uint8_t* frame, uint32_t) {
        if (FromModule(frame) || GetLe16(frame + LinkOffSn) != 3 || dropped) return WireAction::Deliver;
        dropped = true;
        return WireAction::Drop;
    });
    for (uint32_t n = 1; n <= 5; ++n) ASSERT_TRUE(Module().SendImmediate(NumberedRecord(n)));
    ASSERT_TRUE(WaitForNumbers(5));
    EXPECT_EQ(Numbers(), Range(1, 5));
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().usedFrames == 0; }));
    EXPECT_EQ(harness_.Wire()->GetCounters().dropped, 1u);
    EXPECT_GE(harness_.Statistics().Get(StatCounter::Repeats), 1u);
    EXPECT_EQ(harness_.Statistics().Get(StatCounter::EventNoAck), 0u);
}

// The module's answers are lost: eight frames fill the window and the ninth waits, until
// the module's answers to the repeats get through. The first of them comes nine frames
// after the module's last one taken: beyond the window, it is dropped, and so is the
// answer to the next repeat that follows it; the third in a row is taken.
TEST_F(TransportEmulatorTest, TheNinthFrameBlocksUntilTheModuleAcknowledges)
{
    std::atomic<bool> silent{true};
    harness_.Wire()->SetFaultHook([&](const uint8_t* frame, uint32_t) {
        return silent && FromModule(frame) ? WireAction::Drop : WireAction::Deliver;
    });
    for (uint32_t n = 1; n <= 8; ++n) ASSERT_TRUE(Module().SendImmediate(NumberedRecord(n)));
    auto ninth = std::async(std::launch::async, [&] { return Module().SendImmediate(NumberedRecord(9)); });
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().waiters == 1; }));
    ASSERT_TRUE(WaitForNumbers(8));
    EXPECT_EQ(ninth.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);

    silent = false;
    harness_.Advance(NetworkBuffer::NoAckFirstUs);
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetReceiveCounters().farAhead == 1; }));
    EXPECT_EQ(ninth.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    harness_.Advance(2 * NetworkBuffer::NoAckFirstUs);
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetReceiveCounters().farAhead == 2; }));
    EXPECT_EQ(ninth.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    harness_.Advance(4 * NetworkBuffer::NoAckFirstUs);
    ASSERT_EQ(ninth.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(ninth.get());
    ASSERT_TRUE(WaitForNumbers(9));
    EXPECT_EQ(Numbers(), Range(1, 9));
}

// A module that falls silent: repeats after 25, 50, 100, 200, 400 and then every 500 ms; the
// 26th expiry, 11.275 s after the last acknowledgement, breaks the link and releases every
// waiting caller.
TEST_F(TransportEmulatorTest, ASilentModuleBreaksTheLinkAndReleasesEveryWaiter)
{
    harness_.Wire()->SetFaultHook([](const uint8_t* frame, uint32_t) {
        return FromModule(frame) ? WireAction::Drop : WireAction::Deliver;
    });
    for (uint32_t n = 1; n <= 8; ++n) ASSERT_TRUE(Module().SendImmediate(NumberedRecord(n)));
    ASSERT_TRUE(WaitForNumbers(8));
    // Both callers wait before the clock moves on: one for a window slot, one for the
    // acknowledgements.
    auto blockedSend = std::async(std::launch::async, [&] { return Module().SendImmediate(NumberedRecord(9)); });
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().waiters == 1; }));
    auto blockedWait = std::async(std::launch::async, [&] { Module().WaitAllAcked(); });
    ASSERT_TRUE(harness_.WaitFor([&] { return Module().GetWindowView().waiters == 2; }));

    int64_t elapsedUs = 0;
    for (int expiry = 1; expiry <= NetworkBuffer::NoAckBrokenCount; ++expiry) {
        const int64_t period =
            std::min<int64_t>(int64_t{NetworkBuffer::NoAckFirstUs} << std::min(expiry - 1, 8), NetworkBuffer::NoAckMaxUs);
        harness_.Advance(period - 1);
        ASSERT_NE(Module().GetModStat(), NetworkBuffer::StatBroken) << "broken before expiry " << expiry;
        ASSERT_EQ(Module().GetWindowView().noAckCount, expiry - 1);
        harness_.Advance(1);
        elapsedUs += period;
    }
    EXPECT_EQ(elapsedUs, 11'275'000);
    EXPECT_EQ(Module().GetModStat(), NetworkBuffer::StatBroken);
    EXPECT_EQ(harness_.Statistics().Get(StatCounter::EventNoAck), 26u);
    ASSERT_EQ(blockedWait.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(blockedSend.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(blockedSend.get());
    EXPECT_EQ(Module().GetWindowView().freeBuffers, NetworkBuffer::BufferCount);
    // Each expiry but the last queued a repeat (one still waiting for the send thread is
    // not queued twice, and the reset takes the last off the queue); each repeat that went
    // out reached the module as a duplicate.
    DriverStatistics& stats = harness_.Statistics();
    EXPECT_TRUE(harness_.WaitFor(
        [&] { return peer_.Emulator().GetCounters().duplicates == stats.Get(StatCounter::Repeats); }));
    EXPECT_LE(stats.Get(StatCounter::Repeats), 25u);
}

struct FaultCase {
    const char* name;
    WireAction action;

    friend void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }
};

class TransportFaultTest : public TransportEmulatorTest, public testing::WithParamInterface<FaultCase> {};

// 10 % of the frames in both directions lost (or duplicated, or held back behind the next
// one): every record reaches the module exactly once and in order.
TEST_P(TransportFaultTest, EveryRecordArrivesOnceAndInOrder)
{
    constexpr uint32_t Records = 100'000;
    const WireAction action = GetParam().action;
    std::mt19937 random(21);
    harness_.Wire()->SetFaultHook([&](const uint8_t*, uint32_t) {
        return std::uniform_int_distribution<int>(0, 9)(random) == 0 ? action : WireAction::Deliver;
    });
    std::atomic<bool> done{false};
    int64_t virtualUs = 0;
    std::thread clockPump([&] {
        while (!done) {
            harness_.Advance(1000);
            virtualUs += 1000;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 1; n <= Records; ++n) ASSERT_TRUE(Module().SendBundled(NumberedRecord(n)));
    Module().WaitAllAcked();
    const auto wall = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WaitForNumbers(Records));
    done = true;
    clockPump.join();
    harness_.Wire()->SetFaultHook({});

    const std::vector<uint32_t> numbers = Numbers();
    ASSERT_EQ(numbers.size(), Records);
    for (uint32_t i = 0; i < Records; ++i) ASSERT_EQ(numbers[i], i + 1) << "at record " << i;
    EXPECT_EQ(Module().GetModStat(), NetworkBuffer::StatConnected);

    const MemoryWire::Counters wire = harness_.Wire()->GetCounters();
    const ModuleEmulator::Counters module = peer_.Emulator().GetCounters();
    DriverStatistics& stats = harness_.Statistics();
    std::cout << "[ recovery ] " << GetParam().name << ": " << Records << " records in "
              << stats.Get(StatCounter::FirstSends) << " frames; wire " << wire.sent << " sent, " << wire.dropped
              << " dropped, " << wire.duplicated << " duplicated, " << wire.heldBack << " held back; "
              << stats.Get(StatCounter::Repeats) << " repeats (" << stats.Get(StatCounter::EventNoAck)
              << " after a time-out); module: " << module.duplicates << " duplicates dropped, " << module.heldBack
              << " frames held for a gap; " << virtualUs / 1000 << " ms link time, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() << " ms real\n";
}

INSTANTIATE_TEST_SUITE_P(TenPercent, TransportFaultTest,
                         testing::Values(FaultCase{"loss", WireAction::Drop},
                                         FaultCase{"duplication", WireAction::Duplicate},
                                         FaultCase{"reordering", WireAction::HoldBack}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
