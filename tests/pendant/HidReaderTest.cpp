// The pendant reader on the scripted transport: which entries it opens, which reports it
// hands on in each mode, its time stamps, feature reports, and the report descriptor
// facts the hidapi transport reads.
#include "pendant/HID_API.h"
#include "pendant/HidReportDescriptor.h"
#include "FakeHidTransport.h"
#include "PipeHidTransport.h"
#include "ReaderRecorder.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t Vid = 0x10CE;
constexpr std::uint16_t Pid = 0xEB93;

// Queues a report and waits until the reader has handed it on or dropped it: the queue is
// empty and the reader has come back for the next one.
void Feed(FakeHidTransport& t, const std::string& path, Bytes report)
{
    t.PushReport(path, std::move(report));
    int reads = 0;
    // The read count is taken in the same look at the transport that finds the queue empty. Taken
    // earlier, the read that fetched this very report could satisfy the second wait, and Feed
    // would return while the reader was still judging it. A failed ASSERT leaves only Feed, not
    // the test that called it.
    ASSERT_TRUE(t.WaitFor([&](FakeHidTransport& f) {
        reads = f.ReadsLocked(path);
        return f.QueuedLocked(path) == 0;
    }));
    ASSERT_TRUE(t.WaitFor([&](FakeHidTransport& f) { return f.ReadsLocked(path) > reads; }));
}

// A reader that has searched once and is reading. The devices are added before the reader exists,
// so its first enumeration sees them. The member order matters: the reader is declared last and so
// destroyed first, while the recorder its callbacks write to is still there.
struct Reader {
    explicit Reader(int mode, std::vector<HidDeviceInfo> entries, HidReaderTimings timings = FastTimings())
    {
        for (const HidDeviceInfo& e : entries) transport->AddDevice(e);
        reader = std::make_unique<HID_API>(rec.Reports(), rec.Connects(), mode, rec.Seconds(), transport, timings);
        reader->SetDeviceIds(Vid, Pid);
        EXPECT_TRUE(reader->WaitUntilEnumerated(std::chrono::seconds(5)));
        reader->EnableReading();
    }
    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
    ReaderRecorder rec;
    std::unique_ptr<HID_API> reader;
};

TEST(HidReaderTest, EntriesGoToTheirSlotsByModeInterfaceAndCollection)
{
    struct Row {
        const char* name;
        int mode;
        int interfaceNumber;
        int collection;
        int slot;
    };
    // Slot -1 means the entry is not opened. In mode 2 the collection decides for interface 0 (1
    // gives slot 0, 2 gives slot 2, 0 gives none), but interface 1 goes to slot 1 even with
    // collection 0.
    const Row rows[] = {
        {"mode 1 takes anything into slot 0", 1, 3, 2, 0},
        {"mode 1, no interface number", 1, -1, 0, 0},
        {"mode 2, first collection", 2, 0, 1, 0},
        {"mode 2, second collection", 2, 0, 2, 2},
        {"mode 2, single collection: not used", 2, 0, 0, -1},
        {"mode 3, interface 0", 3, 0, 0, 0},
        {"mode 3, interface 1", 3, 1, 0, 1},
        {"mode 3, interface 2: not used", 3, 2, 0, -1},
        {"mode 2, interface 1 goes to slot 1", 2, 1, 0, 1},
    };
    for (const Row& row : rows) {
        const HidDeviceInfo info = FakeHidTransport::Entry("/p", Vid, Pid, row.interfaceNumber, row.collection);
        EXPECT_EQ(HID_API::ChooseSlot(info, row.mode), row.slot) << row.name;
    }
}

TEST(HidReaderTest, TimeStampsAreTenTimesTheMicrosecondLowWordWrapping)
{
    EXPECT_EQ(HID_API::TimeStamp(0), 0u);
    EXPECT_EQ(HID_API::TimeStamp(123), 1230u);
    EXPECT_EQ(HID_API::TimeStamp(0x1'0000'0007ull), 70u) << "only the low word counts";
    // 0x1999999A is 429496730; ten times that is 4294967300, which is 4 more than 2^32.
    EXPECT_EQ(HID_API::TimeStamp(0x1999'999Aull), 4u) << "ten times wraps at 2^32";

    // The reader stamps each report from its clock.
    HidReaderTimings timings = FastTimings();
    // The low word is 0x10, that is 16, so the stamp expected below is 160. The clock has to be
    // set before the reader is built, which takes the timings in its constructor.
    timings.utcMicros = [] { return std::uint64_t{0x2'0000'0010}; };
    Reader r(HID_API::ModeSingle, {FakeHidTransport::Entry("/p", Vid, Pid)}, timings);
    Feed(*r.transport, "/p", {0, 1});
    ASSERT_TRUE(r.rec.WaitReports(1));
    EXPECT_EQ(r.rec.Stamps().at(0), 160u);
}

TEST(HidReaderTest, WithoutDeviceIdsTheReaderSleepsAndOpensNothing)
{
    auto transport = std::make_shared<FakeHidTransport>();
    // The device is there from the start, so only the missing ids can keep the reader from opening
    // it.
    transport->AddDevice(FakeHidTransport::Entry("/p", Vid, Pid));
    ReaderRecorder rec;
    HID_API reader(rec.Reports(), rec.Connects(), HID_API::ModeSingle, nullptr, transport, FastTimings());
    EXPECT_FALSE(reader.WaitUntilEnumerated(std::chrono::milliseconds(50))) << "no ids: no enumeration";
    EXPECT_EQ(transport->Enumerations(), 0);
    EXPECT_FALSE(reader.IsConnected());
    reader.SetDeviceIds(Vid, 0);
    EXPECT_FALSE(reader.WaitUntilEnumerated(std::chrono::milliseconds(30))) << "both ids are needed";

    reader.SetDeviceIds(Vid, Pid);
    ASSERT_TRUE(reader.WaitUntilEnumerated(std::chrono::seconds(5)));
    EXPECT_TRUE(reader.IsConnected());
    EXPECT_EQ(rec.ConnectList(), (std::vector<int>{0, 1}));
    std::string maker, product, serial;
    ASSERT_TRUE(reader.GetDeviceStrings(maker, product, serial));
    EXPECT_EQ(maker + "/" + product + "/" + serial, "Test maker/Test pendant/0001");
}

TEST(HidReaderTest, OtherDevicesAndAMissingDeviceConnectNothing)
{
    auto transport = std::make_shared<FakeHidTransport>();
    transport->AddDevice(FakeHidTransport::Entry("/other", Vid, Pid + 1));
    transport->AddDevice(FakeHidTransport::Entry("/broken", Vid, Pid));
    transport->SetOpenFails("/broken", true);
    ReaderRecorder rec;
    HID_API reader(rec.Reports(), rec.Connects(), HID_API::ModeSingle, nullptr, transport, FastTimings());
    reader.SetDeviceIds(Vid, Pid);
    // True says that a search has finished, not that it found something; whether a device is open
    // has to be asked separately.
    ASSERT_TRUE(reader.WaitUntilEnumerated(std::chrono::seconds(5)));
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_EQ(transport->Opens("/other"), 0);
    // It keeps looking.
    ASSERT_TRUE(transport->WaitFor([](FakeHidTransport& f) { return f.EnumerationsLocked() >= 3; }));
    // At least three searches without success, but a single 0: the reader reports a change of
    // state, not the outcome of each search.
    EXPECT_EQ(rec.ConnectList(), (std::vector<int>{0}));
}

TEST(HidReaderTest, WithoutTheHidLibraryTheReaderEndsAndNobodyWaitsForIt)
{
    auto transport = std::make_shared<FakeHidTransport>();
    transport->AddDevice(FakeHidTransport::Entry("/p", Vid, Pid));
    transport->SetInitFails(true);
    HID_API reader(nullptr, nullptr, HID_API::ModeSingle, nullptr, transport, FastTimings());
    reader.SetDeviceIds(Vid, Pid);
    // The wait ends with true although no enumeration ran, so that an owner is not held up by a
    // reader that has given up. IsConnected is what tells the owner there is no device. The reader
    // also has to cope with empty callbacks here.
    EXPECT_TRUE(reader.WaitUntilEnumerated(std::chrono::seconds(5)));
    EXPECT_FALSE(reader.IsConnected());
    EXPECT_EQ(transport->Enumerations(), 0);
}

TEST(HidReaderTest, SingleModeHandsOnChangedReportsWithTheirIdByte)
{
    Reader r(HID_API::ModeSingle, {FakeHidTransport::Entry("/p", Vid, Pid)});
    auto& t = *r.transport;
    // The reader's memory of the last report starts out filled with this byte, so a first report
    // made of nothing else counts as a repeat.
    const Bytes fill(8, HID_API::LastReportFill);
    const Bytes a = {0, 1, 2, 3};
    const Bytes b = {0, 1, 2, 4};
    Bytes longReport(60, 7);
    longReport[0] = 3;
    Bytes longSame = longReport;
    longSame[55] = 9; // differs only past the 50 bytes kept
    Feed(t, "/p", fill);
    Feed(t, "/p", a);
    Feed(t, "/p", a);
    Feed(t, "/p", b);
    Feed(t, "/p", longReport);
    Feed(t, "/p", longSame);
    // Only the report directly before is compared, so bytes already delivered earlier are new
    // again after a different one. Of the seven reports fed, four arrive: a, b, the long one cut
    // to 50 bytes, and a.
    Feed(t, "/p", a);
    ASSERT_TRUE(r.rec.WaitReports(4));
    const Bytes cut(longReport.begin(), longReport.begin() + HID_API::ReportSize);
    EXPECT_EQ(r.rec.ReportList(), (std::vector<Bytes>{a, b, cut, a}))
        << "all-0x55 first report, repeats and a difference past 50 bytes are dropped";
}

TEST(HidReaderTest, CollectionModeHandsOnKeySelectorAndWheelChanges)
{
    Reader r(HID_API::ModeCollections, {FakeHidTransport::Entry("/c1", Vid, Pid, 0, 1),
                                        FakeHidTransport::Entry("/c2", Vid, Pid, 0, 2)});
    auto& t = *r.transport;
    const Bytes keys = {4, 0, 1, 0, 0x11, 0, 0, 0};
    const Bytes otherBytes = {4, 9, 1, 0, 0x11, 0, 0, 9}; // bytes 1 and 7 are not looked at
    const Bytes wheel = {4, 0, 1, 0, 0x11, 0, 1, 0};
    const Bytes shortKeys = {4, 1, 2, 3, 0, 0};
    const Bytes shortWheel = {4, 1, 2, 3, 0xFF, 0};
    const Bytes sentinel = {4, 0, 7, 0, 0x11, 0, 0, 0};
    // Ten reports, seven deliveries. The repeated keys and otherBytes are dropped, as is the
    // second shortKeys. Both copies of wheel and of shortWheel arrive, because a report with the
    // wheel byte set is a new movement even when its bytes are the same. That byte is number 6 in
    // the eight-byte reports and number 4 in the six-byte ones.
    for (const Bytes* report : {&keys, &keys, &otherBytes, &wheel, &wheel, &shortKeys, &shortKeys, &shortWheel,
                                &shortWheel, &sentinel})
        Feed(t, "/c1", *report);
    ASSERT_TRUE(r.rec.WaitReports(7));
    EXPECT_EQ(r.rec.ReportList(), (std::vector<Bytes>{keys, wheel, wheel, shortKeys, shortWheel, shortWheel, sentinel}));
}

TEST(HidReaderTest, InterfaceModeHandsOnEverySecondInterfaceReportAndIdleOnesEvery2s)
{
    // Atomic because the reader's thread reads it through the clock while the test changes it. It
    // is declared before the reader, so it outlives the thread that refers to it.
    std::atomic<std::uint64_t> nowMs{1000};
    HidReaderTimings timings = FastTimings();
    timings.steadyMillis = [&] { return nowMs.load(); };
    Reader r(HID_API::ModeInterfaces, {FakeHidTransport::Entry("/i0", Vid, Pid, 0),
                                       FakeHidTransport::Entry("/i1", Vid, Pid, 1)}, timings);
    auto& t = *r.transport;
    const Bytes zero(6, 0);
    const Bytes wheel = {0, 0, 2, 0, 0, 0};
    Feed(t, "/i1", zero);  // at the timer's start: dropped
    Feed(t, "/i1", wheel); // delivered every time, and restarts the timer
    Feed(t, "/i1", wheel);
    // The last delivery, at 1000, restarted the timer, so an idle report now is 2000 ms old and
    // still held back, while at 3001 it is 2001 ms and goes out. The time may change here because
    // Feed has returned: the earlier reports were judged by the old time.
    nowMs = 3000;
    Feed(t, "/i1", zero); // 2000 ms: not yet
    nowMs = 3001;
    Feed(t, "/i1", zero); // more than 2000 ms
    Feed(t, "/i1", zero); // the timer restarted
    const Bytes sentinel = {0, 1};
    Feed(t, "/i1", sentinel);
    ASSERT_TRUE(r.rec.WaitSeconds(4));
    EXPECT_EQ(r.rec.SecondList(), (std::vector<Bytes>{wheel, wheel, zero, sentinel}));
    EXPECT_TRUE(r.rec.ReportList().empty()) << "slot 1 reports do not reach the first callback";

    // Slot 0 is filtered as in mode 1; the second callback outlives ClearCallbacks.
    Feed(t, "/i0", {0, 5});
    Feed(t, "/i0", {0, 5});
    ASSERT_TRUE(r.rec.WaitReports(1));
    r.reader->ClearCallbacks();
    // It differs from {0, 5}, so only the cleared callback can keep it out of the list.
    Feed(t, "/i0", {0, 6});
    Feed(t, "/i1", sentinel);
    ASSERT_TRUE(r.rec.WaitSeconds(5));
    EXPECT_EQ(r.rec.ReportList(), (std::vector<Bytes>{{0, 5}}));
}

TEST(HidReaderTest, FeatureReportsGoToTheSecondCollectionInCollectionModeElseToSlot0)
{
    const std::uint8_t display[] = {6, 0xFE, 0xFD, 1, 2, 3, 4, 5};
    {
        Reader r(HID_API::ModeCollections, {FakeHidTransport::Entry("/c1", Vid, Pid, 0, 1),
                                            FakeHidTransport::Entry("/c2", Vid, Pid, 0, 2)});
        EXPECT_TRUE(r.reader->SendFeatureReport(display, sizeof display));
        EXPECT_EQ(r.transport->FeatureReports("/c2"), (std::vector<Bytes>{Bytes(display, display + 8)}));
        EXPECT_TRUE(r.transport->FeatureReports("/c1").empty());
        r.transport->SetFeatureFails(true);
        EXPECT_FALSE(r.reader->SendFeatureReport(display, sizeof display)) << "refused";
    }
    {
        Reader r(HID_API::ModeSingle, {FakeHidTransport::Entry("/p", Vid, Pid)});
        EXPECT_TRUE(r.reader->SendFeatureReport(display, sizeof display));
        EXPECT_EQ(r.transport->FeatureReports("/p").size(), 1u);
    }
    {
        // With only the first collection present, slot 0 is open, but the report is not sent there
        // instead.
        Reader r(HID_API::ModeCollections, {FakeHidTransport::Entry("/c1", Vid, Pid, 0, 1)});
        EXPECT_FALSE(r.reader->SendFeatureReport(display, sizeof display)) << "slot 2 not open";
    }
}

// A descriptor with two top-level collections, the first one numbered, with a nested one.
const Bytes TwoCollections = {
    0x06, 0x00, 0xFF, // usage page 0xFF00
    0x09, 0x01,       // usage 1
    0xA1, 0x01,       // collection (application)
    0x85, 0x04,       //   report id 4
    0x09, 0x02,       //   usage 2
    0xA1, 0x02,       //   collection (logical), nested
    0xC0,             //   end
    0xC0,             // end
    0x05, 0x01,       // usage page 1
    0x0B, 0x05, 0x00, 0x0C, 0x00, // usage 0x000C0005 (page in the high word)
    0xA1, 0x01, 0xC0,
};

// A thread of this process stands in poll without a time-out: it sleeps in the kernel
// until one of its files is ready (Linux's record of each thread's system call).
bool AThreadWaitsInPollWithoutTimeOut()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The file holds the number of the system call, then its arguments in hexadecimal; the
        // third argument of poll and ppoll is the time-out. For a thread that is running it holds
        // just a word, so the four reads fail and the thread is skipped, as is one that has ended
        // meanwhile.
        std::ifstream in(task.path() / "syscall");
        std::string number, fds, count, timeout;
        if (!(in >> number >> fds >> count >> timeout)) continue;
#ifdef SYS_poll
        // The time-out of poll is an int, and -1 means no limit. It can show up as 32 bits or
        // sign-extended to 64, so both spellings count. Some platforms have no poll call, only
        // ppoll.
        if (number == std::to_string(SYS_poll) && (timeout == "0xffffffff" || timeout == "0xffffffffffffffff"))
            return true;
#endif
        // ppoll takes a pointer to its time-out, and a null pointer means no limit.
        if (number == std::to_string(SYS_ppoll) && timeout == "0x0") return true;
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tried before the clock is looked at, so one that already holds succeeds
    // without sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(HidReaderTest, AnIdleReaderOfADeviceWithAWaitHandleSleepsInTheKernelUntilAReportComes)
{
    // The program's timings: a reader that read with them would wake ten times a second.
    auto transport = std::make_shared<PipeHidTransport>(FakeHidTransport::Entry("/hidraw", Vid, Pid));
    ReaderRecorder rec;
    auto reader = std::make_unique<HID_API>(rec.Reports(), rec.Connects(), HID_API::ModeSingle, nullptr, transport);
    reader->SetDeviceIds(Vid, Pid);
    ASSERT_TRUE(reader->WaitUntilEnumerated(std::chrono::seconds(5)));
    ASSERT_TRUE(reader->IsConnected());
    reader->EnableReading();
    ASSERT_TRUE(WaitUntil(AThreadWaitsInPollWithoutTimeOut)) << "the reader waits without a time-out";
    EXPECT_EQ(transport->Reads(), 0) << "nothing read before a report came";

    // A report wakes it and is handed on; then it sleeps again.
    const Bytes a = {0, 1, 2, 3};
    ASSERT_TRUE(transport->Push(a));
    ASSERT_TRUE(rec.WaitReports(1));
    EXPECT_EQ(rec.ReportList(), (std::vector<Bytes>{a}));
    // Once the reader is asleep again it has finished with the first report, so the read count
    // taken next is settled.
    ASSERT_TRUE(WaitUntil(AThreadWaitsInPollWithoutTimeOut));
    const int reads = transport->Reads();

    // Closing the device wakes it: it enumerates again and reads the device it opens.
    const int enumerations = transport->Enumerations();
    reader->CloseAll();
    // Both halves are needed: IsConnected alone could still describe the old connection, and a new
    // enumeration alone does not mean that the device is open. Only then is the next report
    // pushed.
    ASSERT_TRUE(WaitUntil([&] { return transport->Enumerations() > enumerations && reader->IsConnected(); }));
    const Bytes b = {0, 4, 5, 6};
    ASSERT_TRUE(transport->Push(b));
    ASSERT_TRUE(rec.WaitReports(2));
    EXPECT_EQ(rec.ReportList()[1], b);
    EXPECT_GT(transport->Reads(), reads);

    // Stop ends the wait (a reader left in it would keep the destructor waiting for good).
    ASSERT_TRUE(WaitUntil(AThreadWaitsInPollWithoutTimeOut));
    reader.reset();
}

TEST(HidReportDescriptorTest, TopLevelCollectionsAndReportIdsAreRead)
{
    const std::vector<HidCollectionUsage> c = HidTopLevelCollections(TwoCollections);
    // The nested logical collection is not counted. Each entry takes the usage in force where its
    // collection opens: 1 for the first, not the 2 set inside it. For the second, the four-byte
    // usage carries its own page, so 0x000C replaces the usage page 1 set just before.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].usagePage, 0xFF00);
    EXPECT_EQ(c[0].usage, 1);
    EXPECT_EQ(c[1].usagePage, 0x000C);
    EXPECT_EQ(c[1].usage, 5);
    EXPECT_TRUE(HidUsesReportIds(TwoCollections));

    // One application collection without a report id item (0x85), so its reports are unnumbered.
    const Bytes unnumbered = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0xC0};
    EXPECT_FALSE(HidUsesReportIds(unnumbered));
    EXPECT_EQ(HidTopLevelCollections(unnumbered).size(), 1u);

    // Eighteen bytes end with the 0x0B prefix, whose four data bytes are missing. The first
    // collection was closed at the fifteenth byte and is kept; the second is not reached.
    const Bytes truncated(TwoCollections.begin(), TwoCollections.begin() + 18);
    EXPECT_EQ(HidTopLevelCollections(truncated).size(), 1u) << "a cut item ends the walk";
    EXPECT_TRUE(HidTopLevelCollections({}).empty());
}

} // namespace
