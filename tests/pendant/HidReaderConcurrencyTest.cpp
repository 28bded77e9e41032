// The pendant reader's life with its device and its owner: a device unplugged is dropped
// after 102 failed reads and opened again once it is back; feature reports from the owner
// run while the thread reads; shutting down joins the thread, after which no callback
// runs. Run under ThreadSanitizer too.
#include "pendant/HID_API.h"
#include "FakeHidTransport.h"
#include "ReaderRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t Vid = 0x04D8;
constexpr std::uint16_t Pid = 0xED16;

// Returns with the first search over and reading enabled. The ids have to be set before the wait,
// because a reader without ids does not enumerate. The check is EXPECT, not ASSERT, since ASSERT
// cannot be used in a function that returns a value.
std::unique_ptr<HID_API> StartReader(const std::shared_ptr<FakeHidTransport>& transport, ReaderRecorder& rec,
                                     int mode = HID_API::ModeSingle)
{
    auto reader = std::make_unique<HID_API>(rec.Reports(), rec.Connects(), mode, rec.Seconds(), transport,
                                            FastTimings());
    reader->SetDeviceIds(Vid, Pid);
    EXPECT_TRUE(reader->WaitUntilEnumerated(std::chrono::seconds(5)));
    reader->EnableReading();
    return reader;
}

TEST(HidReaderConcurrencyTest, AnUnpluggedDeviceIsDroppedAt102FailedReadsAndFoundAgain)
{
    auto transport = std::make_shared<FakeHidTransport>();
    transport->AddDevice(FakeHidTransport::Entry("/p", Vid, Pid));
    ReaderRecorder rec;
    auto reader = StartReader(transport, rec);
    ASSERT_TRUE(reader->IsConnected());
    const Bytes report = {0, 1, 2, 3};
    transport->PushReport("/p", report);
    ASSERT_TRUE(rec.WaitReports(1));

    transport->Unplug("/p");
    ASSERT_TRUE(rec.WaitConnects(3));
    // The reader reports 0 before it has found anything, 1 when it opens the device and 0 again
    // when it gives it up.
    EXPECT_EQ(rec.ConnectList(), (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(reader->IsConnected());
    EXPECT_EQ(transport->FailedReads("/p"), HID_API::MaxReadErrors + 2) << "the 101st keeps it, the 102nd drops it";
    ASSERT_TRUE(transport->WaitFor([](FakeHidTransport& f) { return f.EnumerationsLocked() >= 3; }))
        << "the reader keeps looking while the device is away";

    transport->Plug("/p");
    ASSERT_TRUE(rec.WaitConnects(4));
    EXPECT_EQ(rec.ConnectList().back(), 1);
    EXPECT_TRUE(reader->IsConnected());
    EXPECT_EQ(transport->Opens("/p"), 2);
    EXPECT_EQ(transport->OpenHandles("/p"), 1) << "the dead handle was closed";
    // The same bytes as before the unplugging: had the reader kept its last report across the
    // reopening, this one would be dropped as a repeat and the wait for two would run out.
    transport->PushReport("/p", report);
    ASSERT_TRUE(rec.WaitReports(2)) << "the first report after finding it again is new";
    reader.reset();
    EXPECT_EQ(transport->OpenHandles("/p"), 0);
}

TEST(HidReaderConcurrencyTest, ShuttingDownJoinsTheReaderWhileTheOwnerSendsFeatureReports)
{
    auto transport = std::make_shared<FakeHidTransport>();
    transport->AddDevice(FakeHidTransport::Entry("/p", Vid, Pid));
    ReaderRecorder rec;
    auto reader = StartReader(transport, rec);
    std::atomic<bool> sending{true};
    std::atomic<int> sent{0};
    std::thread display([&] {
        const std::uint8_t bytes[] = {0, 1, 2, 3, 4};
        while (sending.load())
            if (reader->SendFeatureReport(bytes, sizeof bytes)) ++sent;
    });
    // Each report differs from the one before it, because single mode drops repeats; so all 50
    // have to arrive.
    for (std::uint8_t i = 1; i <= 50; ++i) transport->PushReport("/p", {0, i});
    ASSERT_TRUE(rec.WaitReports(50));
    // Without this wait the 50 reports could be through before the display thread got a turn, and
    // the two would not have overlapped.
    ASSERT_TRUE(transport->WaitFor([&](FakeHidTransport&) { return sent.load() > 10; }));
    // The display thread uses the reader through a reference, so it has to end before the reader
    // is destroyed.
    sending = false;
    display.join();

    reader->ClearCallbacks();
    // 99 differs from the last report, 50, so it would be handed on if the callbacks were still
    // set.
    transport->PushReport("/p", {0, 99});
    reader.reset(); // joins the thread
    EXPECT_EQ(rec.ReportList().size(), 50u) << "nothing after ClearCallbacks";
    EXPECT_EQ(transport->OpenHandles("/p"), 0);
}

TEST(HidReaderConcurrencyTest, AReaderWithoutIdsOrWithoutDeviceStopsAtOnce)
{
    auto transport = std::make_shared<FakeHidTransport>();
    ReaderRecorder rec;
    // Asleep for want of ids: the stop wakes it.
    { HID_API idle(rec.Reports(), rec.Connects(), HID_API::ModeSingle, nullptr, transport); }
    // Between enumerations of an absent device (the real 200 ms pause).
    HID_API looking(rec.Reports(), rec.Connects(), HID_API::ModeSingle, nullptr, transport);
    looking.SetDeviceIds(Vid, Pid);
    ASSERT_TRUE(looking.WaitUntilEnumerated(std::chrono::seconds(5)));
    looking.Stop();
    // One 0 from each of the two readers: neither had a device to open, and the one without ids
    // reports its state too.
    EXPECT_EQ(rec.ConnectList(), (std::vector<int>{0, 0}));
}

} // namespace
