// The driver's log ring as a log viewer sees it: a section made here plays the viewer's.

#include "driver/src/Log_Client.h"

#include "driver/src/CorvaDriver.h"
#include "core/Logging.h"

#include "DriverTestSupport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

namespace {

// The viewer's side: creates the section (removed again with the object) and reads it.
class ViewerSection {
public:
    // The name joins the process id and a running number, so sections of parallel test processes
    // and of several tests in one process stay apart. ftruncate fills a new section with zero
    // bytes, so head and tail both start at 0, which is an empty ring.
    explicit ViewerSection(size_t bytes = 8192)
        : name_("Corvanto_sharedLog_test_" + std::to_string(getpid()) + "_" + std::to_string(counter_++))
    {
        const int fd = shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
        view_ = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        fd_ = fd;
        bytes_ = bytes;
    }
    ~ViewerSection()
    {
        // A client made after the section in a test is destroyed before it, so it lets go of the
        // section before the name is unlinked here.
        munmap(view_, bytes_);
        ::close(fd_);
        shm_unlink(("/" + name_).c_str());
    }

    // Without the leading slash that shm_open needs; the client is given the name in this form
    // too.
    const std::string& Name() const { return name_; }
    int Fd() const { return fd_; }

    uint16_t Head() const { return Field(LogRingHeadOffset).load(); }
    uint16_t Tail() const { return Field(LogRingTailOffset).load(); }
    void SetHead(uint16_t value) { Field(LogRingHeadOffset).store(value); }
    void SetTail(uint16_t value) { Field(LogRingTailOffset).store(value); }
    uint8_t* Data() { return view_ + LogRingDataOffset; }
    uint32_t Word(StatCounter counter) const
    {
        uint32_t word;
        // The counters are consecutive 4-byte words, so the counter with value 3 is read 12 bytes
        // into the statistics.
        std::memcpy(&word, view_ + LogRingStatisticsOffset + 4 * static_cast<uint32_t>(counter), 4);
        return word;
    }

    // Everything between tail and head; the tail follows.
    std::string ReadAll()
    {
        std::string text;
        // The modulo is needed because a line ending exactly at the end of the area leaves the
        // index at 4091, the same place as 0. Compared unreduced, the loop's tail would wrap to 0
        // and miss a head of 4091 for good.
        uint32_t tail = Tail() % LogRingDataBytes;
        // The head is read once, so a line written during the copy stays for the next call.
        const uint32_t head = Head() % LogRingDataBytes;
        while (tail != head) {
            text += static_cast<char>(Data()[tail]);
            tail = (tail + 1) % LogRingDataBytes;
        }
        // Stored only after the copy, because moving the tail gives the bytes back to the writer.
        SetTail(static_cast<uint16_t>(tail));
        return text;
    }

private:
    // The indices are shared with the writer, which may run on another thread, so each access is
    // atomic; the offset must be aligned for a uint16_t.
    std::atomic_ref<uint16_t> Field(uint32_t offset) const
    {
        return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(view_ + offset));
    }

    static inline int counter_ = 0;
    std::string name_;
    uint8_t* view_ = nullptr;
    int fd_ = -1;
    size_t bytes_ = 0;
};

// Installs a client as TheLogClient for a scope.
class InstalledClient {
public:
    // Only the pointer is stored, so the client must outlive this object. Declaring it after the
    // client ensures that, as locals are destroyed in reverse order.
    explicit InstalledClient(Log_Client& client) { TheLogClient.store(&client); }
    ~InstalledClient() { TheLogClient.store(nullptr); }
};

TEST(Log_ClientTest, WithoutViewerLinesAreDroppedAndCountersStayPrivate)
{
    Log_Client client("Corvanto_sharedLog_absent_" + std::to_string(getpid()));
    EXPECT_FALSE(client.IsAttached());
    client.Write("nobody reads this");
    client.GetStatistics().Count(StatCounter::Scans);
    EXPECT_EQ(client.GetStatistics().Get(StatCounter::Scans), 1u);
}

TEST(Log_ClientTest, AttachingZeroesTheViewersCountersAndCountsThere)
{
    ViewerSection section;
    // Nonzero bytes go in first, since a new section is zero anyway and would not show that
    // attaching clears the counters.
    std::memset(section.Data() + LogRingStatisticsOffset - LogRingDataOffset, 0x5A, StatisticsBytes);
    Log_Client client(section.Name());
    ASSERT_TRUE(client.IsAttached());
    EXPECT_EQ(section.Word(StatCounter::Scans), 0u);
    client.GetStatistics().Count(StatCounter::Scans);
    EXPECT_EQ(section.Word(StatCounter::Scans), 1u);
}

TEST(Log_ClientTest, LinesCarryATimePrefixAndPassTheLevelAndCategoryTest)
{
    ViewerSection section;
    Log_Client client(section.Name());
    InstalledClient installed(client);
    client.SetCategoryMask(DriverLogCategory | 0x7);
    client.SetLevel(3);
    // The argument is itself a conversion specifier: it must come out as plain text, which would
    // fail if the finished line were used as a format again.
    SharedLogPrint(DriverLogCategory | 3, "Network scan started %s", "%n");
    SharedLogPrint(DriverLogCategory | 6, "SendBundled size=%d", 12);
    const std::string text = section.ReadAll();
    // The whole text has to match, so this also shows that the level 6 line was not written.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d:\d\d\.\d{6} Network scan started %n\n)"))) << text;

    client.SetCategoryMask(0x10);
    // The level now lets the line through, which leaves the category mask as the only reason for
    // silence.
    client.SetLevel(15);
    SharedLogPrint(DriverLogCategory | 1, "SetError n=%d", 1);
    EXPECT_EQ(section.ReadAll(), "") << "a mask without 0x200 silences the driver";
}

TEST(Log_ClientTest, LongLinesAreCut)
{
    ViewerSection section;
    Log_Client client(section.Name());
    client.Write(std::string(400, 'x').c_str());
    EXPECT_EQ(section.ReadAll(), std::string(LogLineMax, 'x') + "\n");
}

// A 100-byte line with the head at 4050: 41 bytes at the end, 59 at the start.
TEST(Log_ClientTest, ALineWrapsAroundTheEndOfTheRing)
{
    ViewerSection section;
    section.SetHead(4050);
    section.SetTail(4050);
    Log_Client client(section.Name());
    const std::string line = std::string(40, 'a') + std::string(59, 'b');
    client.Write(line.c_str());
    // 4050 + 100 - 4091 = 59.
    EXPECT_EQ(section.Head(), 59);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(section.Data()) + 4050, 41), std::string(40, 'a') + "b");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(section.Data()), 59), std::string(58, 'b') + "\n");
    EXPECT_EQ(section.ReadAll(), line + "\n");
}

TEST(Log_ClientTest, ALineEndingAtTheEndOfTheAreaLeavesTheHeadAt4091)
{
    ViewerSection section;
    // Nine characters and the newline fill 4081 to 4090, so the head stops at 4091 without
    // wrapping; the next line starts at 0 and its two bytes move the head to 2.
    section.SetHead(4091 - 10);
    section.SetTail(4091 - 10);
    Log_Client client(section.Name());
    client.Write("123456789");
    EXPECT_EQ(section.Head(), 4091);
    client.Write("z");
    EXPECT_EQ(section.Head(), 2);
    EXPECT_EQ(section.ReadAll(), "123456789\nz\n");
}

// With 4000 bytes unread a 100-byte line waits until the viewer has read 10 bytes.
TEST(Log_ClientTest, AFullRingWaitsForTheViewer)
{
    ViewerSection section;
    section.SetHead(4000);
    // The limit is in microseconds, here 5 s, far longer than the viewer's two pauses.
    Log_Client client(section.Name(), 5'000'000);
    std::thread viewer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // One byte too few: the line would end with the head at 4000 + 100 - 4091 = 9, equal to
        // the tail, and a full ring would look empty. A tail of 10 keeps one byte free between
        // them.
        section.SetTail(9);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        section.SetTail(10);
    });
    client.Write(std::string(99, 'w').c_str());
    viewer.join();
    EXPECT_EQ(section.Head(), 9);
    EXPECT_EQ(client.DroppedLines(), 0u);
}

// A viewer that stopped reading holds a writer for the wait limit once; further lines
// are dropped at once until it reads again.
TEST(Log_ClientTest, AViewerThatStoppedReadingNeverBlocksAWriter)
{
    ViewerSection section;
    section.SetHead(4050);
    Log_Client client(section.Name(), 30'000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) client.Write(std::string(99, 'w').c_str());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client.DroppedLines(), 50u);
    // Fifty waits of 30 ms would take 1500 ms; the bound is half of that.
    EXPECT_LT(elapsed, std::chrono::milliseconds(50 * 30 / 2)) << "later lines did not wait the limit";
    EXPECT_EQ(section.Head(), 4050);

    // Tail equal to head empties the ring, and the next write has to notice that the viewer is
    // back.
    section.SetTail(4050);
    client.Write("back");
    EXPECT_EQ(section.ReadAll(), "back\n");
}

// Indices from shared memory are checked before use.
TEST(Log_ClientTest, ADamagedTailDropsTheLineAndADamagedHeadRestartsAtTheTail)
{
    ViewerSection section;
    section.SetHead(60000);
    section.SetTail(100);
    Log_Client client(section.Name());
    client.Write("first");
    // The head of 60000 lies outside the area, so writing starts at the tail: 100 plus the six
    // bytes of "first" and its newline.
    EXPECT_EQ(section.Head(), 106);
    // A tail outside the area gives no usable position, so the head stays where it was.
    section.SetTail(5000);
    client.Write("second");
    EXPECT_EQ(client.DroppedLines(), 1u);
    EXPECT_EQ(section.Head(), 106);
}

TEST(Log_ClientTest, ASectionTooSmallOrOfAnotherUserIsNotAttached)
{
    ViewerSection small(LogSectionBytes - 1);
    EXPECT_FALSE(Log_Client(small.Name()).IsAttached());

    ViewerSection foreign;
    // Comes after the size check, so that part runs for every user. Root can open the section
    // despite its 0600 mode, so the refusal has to come from the client's own look at the owner.
    if (geteuid() != 0) GTEST_SKIP() << "handing the section to another user needs root";
    ASSERT_EQ(fchown(foreign.Fd(), 12345, 12345), 0);
    EXPECT_FALSE(Log_Client(foreign.Name()).IsAttached());
}

} // namespace

// The driver's lines follow the program's log settings as they change: its category
// enabled, a line up to the set level is written and one above it is not; without its
// category the driver is silent.
TEST(Log_ClientTest, TheDriversLinesFollowTheLogSettings)
{
    // These settings are global to the process and are put back at the end for the tests that
    // follow.
    const std::int32_t level = LogLevel;
    const std::int32_t mask = LogCategoryMask;
    ViewerSection section;
    MemoryPort port;
    DriverSetup setup;
    setup.port = &port;
    setup.logSection = section.Name();
    {
        CorvaDriver driver(setup);
        // Discards whatever the driver logged while starting, so that the text read below comes
        // from the two prints alone.
        section.ReadAll();
        SetLogCategoryMask(0x10 | DriverLogCategory);
        SetLogPriority(3);
        SharedLogPrint(DriverLogCategory | 3, "Network scan started");
        SharedLogPrint(DriverLogCategory | 6, "SendBundled size=%d", 12);
        const std::string text = section.ReadAll();
        EXPECT_NE(text.find("Network scan started"), std::string::npos) << text;
        EXPECT_EQ(text.find("SendBundled"), std::string::npos) << text;

        SetLogPriority(6);
        SharedLogPrint(DriverLogCategory | 6, "SendBundled size=%d", 12);
        EXPECT_NE(section.ReadAll().find("SendBundled"), std::string::npos);

        SetLogCategoryMask(0x10);
        SetLogPriority(7);
        SharedLogPrint(DriverLogCategory | 1, "SetError n=%d", 1);
        EXPECT_EQ(section.ReadAll(), "") << "without the network driver's category nothing is written";
    }
    SetLogCategoryMask(mask);
    SetLogPriority(level);
}
