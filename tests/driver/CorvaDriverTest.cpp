// The driver's programming interface against two emulated modules on two cards of the
// in-memory wire: scans, opening, streaming with the fill level, status reads, closing,
// the removal of a silent module and the error texts.

#include "DriverTestSupport.h"

#include "driver/src/LinkEncodings.h"
#include "driver/src/ModuleFrames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <cstring>
#include <functional>
#include <tuple>

namespace {

// What a scan must tell of one module.
struct ExpectedModule {
    MacAddress mac;
    EmulatedKind kind;
    const char* adapter;
};

void ExpectRecord(CorvaDriver& driver, const ExpectedModule& expected)
{
    const ModuleId id = ModuleIdOfMac(expected.mac);
    ModuleInfoRecord record;
    ASSERT_TRUE(driver.GetModuleInfo(id, &record, sizeof record));
    const KindIdentity& identity = IdentityOf(expected.kind);
    EXPECT_EQ(record.moduleId, id);
    EXPECT_EQ(std::string(record.name, strnlen(record.name, sizeof record.name)), identity.name);
    EXPECT_STREQ(record.hardware, identity.hardware);
    EXPECT_STREQ(record.software, identity.software);
    EXPECT_STREQ(record.adapterName, expected.adapter);
    EXPECT_EQ(MacAddress::FromBytes(record.mac), expected.mac);
    EXPECT_EQ(record.linkState, NetworkBuffer::StatFree);
    EXPECT_EQ(record.capacity, 512);
}

class CorvaDriverTest : public ::testing::Test {
protected:
    TwoCardComputer computer_;
    CorvaDriver& driver_ = computer_.Driver();
    WireListener listener0_{computer_.Wire0(), MacAddress{{0x02, 0, 0, 0, 0, 0x70}}};
    WireListener listener1_{computer_.Wire1(), MacAddress{{0x02, 0, 0, 0, 0, 0x71}}};
    ModuleOnWire moduleA_{computer_.Wire0(), ModuleMacA, EmulatedKind::Tarvik};
    ModuleOnWire moduleB_{computer_.Wire1(), ModuleMacB, EmulatedKind::Lonvek2};
    const ModuleId idA_ = ModuleIdOfMac(ModuleMacA);
    const ModuleId idB_ = ModuleIdOfMac(ModuleMacB);
};

TEST_F(CorvaDriverTest, ScanFindsBothModulesWithTheirCardsKindsAndVersions)
{
    const ModuleId first = driver_.ScanFirstModule();
    const ModuleId second = driver_.ScanNextModule(first);
    EXPECT_EQ(first, std::min(idA_, idB_));
    EXPECT_EQ(second, std::max(idA_, idB_));
    EXPECT_EQ(driver_.ScanNextModule(second), 0u);
    ExpectRecord(driver_, {ModuleMacA, EmulatedKind::Tarvik, "eth0"});
    ExpectRecord(driver_, {ModuleMacB, EmulatedKind::Lonvek2, "eth1"});

    // The broadcast went out on both cards, each with its own address as source, and the
    // scan ended the conversation with each module (ENDCOM) on its card.
    for (auto [listener, pcMac, moduleMac] : {std::tuple{&listener0_, PcMac0, ModuleMacA},
                                              std::tuple{&listener1_, PcMac1, ModuleMacB}}) {
        const std::vector<LinkHeader> frames = listener->Take();
        int rescoms = 0;
        for (const LinkHeader& header : frames) {
            if (header.len != LinkLenRescom) continue;
            ++rescoms;
            EXPECT_EQ(header.source, pcMac);
            EXPECT_TRUE(header.dest.IsBroadcast());
        }
        EXPECT_GE(rescoms, 3) << "a broadcast scan makes at least three passes";
    }
    // The modules take their ENDCOM on their own threads.
    EXPECT_TRUE(WaitUntilTrue([&] { return !moduleA_.Emulator().GetSnapshot().linked; }));
    EXPECT_TRUE(WaitUntilTrue([&] { return !moduleB_.Emulator().GetSnapshot().linked; }));
}

TEST_F(CorvaDriverTest, OpenStreamReadAndClose)
{
    ASSERT_NE(driver_.ScanFirstModule(), 0u);
    ASSERT_TRUE(driver_.OpenModule(idA_, false));
    ModuleInfoRecord record;
    ASSERT_TRUE(driver_.GetModuleInfo(idA_, &record, sizeof record));
    EXPECT_EQ(record.linkState, NetworkBuffer::StatConnected);
    EXPECT_TRUE(moduleA_.Emulator().GetSnapshot().linked);
    EXPECT_TRUE(WaitUntilTrue([&] { return !moduleB_.Emulator().GetSnapshot().linked; }))
        << "only the module asked for is opened";

    ASSERT_TRUE(driver_.SetAcceleration(idA_, 1000.0, 100.0, 0.01, 2000.0, 0.0));
    ASSERT_TRUE(driver_.SetVelocity(idA_, 50.0));
    // Sixty cycles at once: the module runs one per 5 ms, so the fill level climbs.
    constexpr int Cycles = 60;
    int32_t highest = 0;
    int32_t previousRef = 0;
    for (int i = 1; i <= Cycles; ++i) {
        const int32_t values[3] = {i * 10, -i * 4, 7};
        int32_t refNum = 0;
        int32_t fill = -1;
        ASSERT_TRUE(driver_.SendPositions(idA_, values, 3, &refNum, &fill)) << "cycle " << i;
        EXPECT_GE(fill, 0);
        EXPECT_LT(fill & 0x7FFF, i) << "the fill level counts the entries before this one";
        if (i > 1) {
            EXPECT_EQ(refNum, previousRef + 1);
        }
        previousRef = refNum;
        highest = std::max(highest, fill & 0x7FFF);
    }
    EXPECT_GE(highest, Cycles / 2) << "the fill level reports what waits on both sides";

    // The stream drains; the status follows the module's.
    ASSERT_TRUE(WaitUntilTrue([&] {
        int32_t fill = -1;
        return driver_.Flush(idA_, true) && driver_.ReadStatus(idA_, &fill, nullptr) && fill == 0;
    }));
    moduleA_.Emulator().SetInput(5, true);
    ASSERT_TRUE(WaitUntilTrue([&] {
        uint32_t inputs = 0;
        return driver_.Flush(idA_, true) && driver_.GetInputs(idA_, &inputs) && (inputs & (1u << 5)) != 0;
    }));
    int32_t positions[3] = {};
    int32_t refNum = 0;
    ASSERT_TRUE(driver_.GetPositions(idA_, positions, 3, &refNum));
    const ModuleEmulator::Snapshot snapshot = moduleA_.Emulator().GetSnapshot();
    EXPECT_EQ(positions[0], Cycles * 10);
    EXPECT_EQ(positions[1], -Cycles * 4);
    EXPECT_EQ(positions[0], snapshot.counters[0]);
    EXPECT_EQ(refNum, previousRef);
    int32_t flags = -1;
    ASSERT_TRUE(driver_.ReadStatus(idA_, nullptr, &flags));
    EXPECT_EQ(flags & ModuleFlagEStop, 0);

    // Parameter words go out and come back in the acknowledging report.
    const uint32_t words[2] = {0x12345678, 42};
    ASSERT_TRUE(driver_.SetParameterWords(idA_, 40, words, 2));
    int32_t read[2] = {};
    ASSERT_TRUE(driver_.ReadParameterWords(idA_, 40, read, 2));
    EXPECT_EQ(static_cast<uint32_t>(read[0]), words[0]);
    EXPECT_EQ(read[1], 42);

    ASSERT_TRUE(driver_.CloseModule(idA_));
    ASSERT_TRUE(driver_.GetModuleInfo(idA_, &record, sizeof record));
    EXPECT_EQ(record.linkState, NetworkBuffer::StatFree);
    EXPECT_TRUE(WaitUntilTrue([&] { return !moduleA_.Emulator().GetSnapshot().linked; }));
    // Closed: commands are refused, the module can be opened again.
    const int32_t one = 1;
    EXPECT_FALSE(driver_.SendPositions(idA_, &one, 1, nullptr, nullptr));
    EXPECT_EQ(LastErrorText(driver_, idA_), "unknown error number");
    ASSERT_TRUE(driver_.OpenModule(idA_, false));
    EXPECT_TRUE(driver_.SendNop(idA_));
    EXPECT_TRUE(driver_.CloseModule(idA_));
}

TEST_F(CorvaDriverTest, RefusalsCarryTheirErrorTexts)
{
    ASSERT_NE(driver_.ScanFirstModule(), 0u);
    ASSERT_TRUE(driver_.OpenModule(idB_, false));
    const int32_t values[7] = {};
    struct Case {
        const char* name;
        std::function<bool()> call;
        ModuleId asked;
        int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {"unknown module", [&] { return driver_.SendNop(0x0BADF00D); }, 0x0BADF00D, 1, "module not found"},
        {"seven axes", [&] { return driver_.SendPositions(idB_, values, 7, nullptr, nullptr); }, idB_, 3,
         "range or parameter error"},
        {"status without outputs", [&] { return driver_.ReadStatus(idB_, nullptr, nullptr); }, idB_, 3,
         "range or parameter error"},
        {"null positions", [&] { return driver_.SendPositions(idB_, nullptr, 1, nullptr, nullptr); }, idB_, 3,
         "range or parameter error"},
        {"velocity before any acceleration", [&] { return driver_.SetVelocity(idB_, 1.0); }, idB_, 3,
         "range or parameter error"},
        {"a module not opened", [&] { return driver_.SendNop(idA_); }, idA_, 2, "unknown error number"},
        {"firmware data outside an update", [&] {
             const uint8_t block[32] = {};
             return driver_.SendFirmwareData(idB_, 0, 32, block);
         }, idB_, 3, "range or parameter error"},
        {"positions count in the global record", [&] { return driver_.GetPositions(idB_, nullptr, 7, nullptr); },
         0x0BADF00D, 3, "range or parameter error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        int32_t number = 0;
        EXPECT_EQ(LastErrorText(driver_, c.asked, &number), c.text);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(LastErrorText(driver_, c.asked), "") << "fetching the error clears it";
    }

    // Velocity 0 goes out before any acceleration; a partial fetch copies without text.
    EXPECT_TRUE(driver_.SetVelocity(idB_, 0.0));
    EXPECT_FALSE(driver_.SendNop(0x0BADF00D));
    DriverErrorRecord partial;
    std::strcpy(partial.text, "untouched");
    ASSERT_TRUE(driver_.GetLastError(0x0BADF00D, &partial, 8));
    EXPECT_EQ(partial.number, 1);
    EXPECT_STREQ(partial.text, "untouched");
    partial.number = 99;
    EXPECT_FALSE(driver_.GetLastError(0x0BADF00D, &partial, sizeof partial));
    EXPECT_EQ(partial.number, 0);
    EXPECT_TRUE(driver_.CloseModule(idB_));
}

// A frame claiming to come from the open module is taken only from its address on its
// card; frames of a look-alike address (same module id) or from another card are dropped.
TEST_F(CorvaDriverTest, DataFramesAreTakenOnlyFromTheModulesAddressAndCard)
{
    ASSERT_NE(driver_.ScanFirstModule(), 0u);
    ASSERT_TRUE(driver_.OpenModule(idA_, false));
    // Module B open keeps the other card listening.
    ASSERT_TRUE(driver_.OpenModule(idB_, false));
    ASSERT_TRUE(driver_.Flush(idA_, true));
    moduleA_.Stop(); // the module's own reports would overwrite the forged inputs
    const std::shared_ptr<ModuleInfo> module = driver_.Core().FindModule(idA_);
    ASSERT_TRUE(module);
    MacAddress lookAlike = ModuleMacA;
    lookAlike.bytes[0] = 0x06; // bytes 2..5, the module id, stay
    struct Case {
        const char* name;
        WireListener* sender;
        MacAddress source;
        MacAddress dest;
        bool taken;
    };
    const Case cases[] = {
        {"look-alike address on the module's card", &listener0_, lookAlike, PcMac0, false},
        {"module's address on the other card", &listener1_, ModuleMacA, PcMac1, false},
        {"module's address on its card", &listener0_, ModuleMacA, PcMac0, true},
    };
    uint32_t inputs = 0x0000A5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkHeader header;
        header.dest = c.dest;
        header.source = c.source;
        header.sn = static_cast<uint16_t>(module->GetWindowView().lastAccepted + 1); // next in its numbering
        header.an = static_cast<uint8_t>(module->GetWindowView().newestSent);
        header.ab = 0xFF;
        ModuleStatusData status;
        status.inputs = ++inputs;
        uint8_t frame[ModuleMaxFrameBytes];
        const size_t length = BuildStatusFrame(frame, header, ModuleCodeStatus, status);
        const uint32_t storedBefore = driver_.Core().Statistics().Get(StatCounter::FramesStored);
        const uint32_t dispatchedBefore = driver_.Core().Statistics().Get(StatCounter::FramesDispatched);
        ASSERT_TRUE(c.sender->Send(frame, length));
        // The dispatch counter moves when a frame is taken off the card, before its data is
        // stored: a frame to take is waited for by its inputs; one to drop gets time to do harm.
        ASSERT_TRUE(WaitUntilTrue(
            [&] { return driver_.Core().Statistics().Get(StatCounter::FramesDispatched) > dispatchedBefore; }));
        const auto seenNow = [&] {
            uint32_t seen = 0;
            return driver_.GetInputs(idA_, &seen) && seen == inputs;
        };
        const auto stored = [&] { return driver_.Core().Statistics().Get(StatCounter::FramesStored) > storedBefore; };
        if (c.taken)
            EXPECT_TRUE(WaitUntilTrue([&] { return seenNow() && stored(); }));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(seenNow(), c.taken);
        EXPECT_EQ(stored(), c.taken);
    }
    moduleA_.Start();
}

// A module that went silent stays known for 30 s and is dropped by the first scan after
// that; when it answers again it is a new record.
TEST(CorvaDriverSilence, SilentModuleIsRemovedAfterThirtySeconds)
{
    struct Case {
        const char* name;
        int64_t silentUs;
        bool kept;
    };
    for (const Case c : {Case{"29 s", 29'000'000, true}, Case{"31 s", 31'000'000, false}}) {
        SCOPED_TRACE(c.name);
        ManualDriverClock clock;
        TwoCardComputer computer(&clock);
        CorvaDriver& driver = computer.Driver();
        ModuleOnWire module(computer.Wire0(), ModuleMacA, EmulatedKind::Selmarin);
        const ModuleId id = ModuleIdOfMac(ModuleMacA);
        ASSERT_EQ(driver.ScanFirstModule(), id);
        const std::weak_ptr<ModuleInfo> first = driver.Core().FindModule(id);
        module.Stop();
        clock.Advance(c.silentUs);
        EXPECT_EQ(driver.ScanFirstModule(), c.kept ? id : 0u);
        EXPECT_EQ(driver.Core().FindModule(id) != nullptr, c.kept);
        EXPECT_EQ(driver.GetModuleInfo(id, nullptr, 0), c.kept);
        if (!c.kept) {
            EXPECT_EQ(LastErrorText(driver, id), "module not found");
        }
        module.Start();
        EXPECT_EQ(driver.ScanFirstModule(), id);
        EXPECT_EQ(driver.Core().FindModule(id) == first.lock(), c.kept) << "found again as a new record";
    }
}

TEST(CorvaDriverStart, WithoutCardsEveryScanFailsAndTheErrorIsReported)
{
    MemoryPort port;
    DriverSetup setup;
    setup.port = &port;
    setup.scanPassUs = TestScanPassUs;
    setup.logSection = "Corvanto_driverTestNoViewer";
    CorvaDriver driver(setup);
    EXPECT_EQ(driver.ScanFirstModule(), 0u);
    int32_t number = 0;
    EXPECT_EQ(LastErrorText(driver, 0, &number), "pcap: unable to open network device list");
    EXPECT_EQ(number, -11);
    // Fetched: scans run again, find nothing, and every operation finds no module.
    EXPECT_EQ(driver.ScanFirstModule(), 0u);
    EXPECT_FALSE(driver.OpenModule(1, false));
    EXPECT_FALSE(driver.SendNop(1));
    EXPECT_EQ(LastErrorText(driver, 1), "module not found");
}

TEST(CorvaDriverErrors, FormatErrorAppendsTheStoredText)
{
    struct Case {
        int32_t number;
        const char* stored;
        const char* text;
    };
    for (const Case& c : {Case{0, "", "no error"}, Case{2, "", "unknown error number"},
                          Case{-12, "", "pthread_create() failed"}, Case{77, "", "unknown error number"},
                          Case{1, " (0x1234)", "module not found (0x1234)"}}) {
        DriverErrorRecord record;
        record.number = c.number;
        std::strcpy(record.text, c.stored);
        DriverErrorRecord output;
        CorvaInternal::FormatError(record, output);
        EXPECT_STREQ(output.text, c.text) << c.number;
    }
}

} // namespace

namespace {

std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

// Voluntary context switches of the threads named, so far: a thread that wakes and sleeps
// again counts one each time. Forced ones (the scheduler taking the processor from a thread
// that runs) follow the machine's load, not the thread: a busy machine counted them too.
long ContextSwitches(const std::set<std::string>& ids)
{
    long total = 0;
    for (const std::string& id : ids) {
        std::ifstream status("/proc/self/task/" + id + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

} // namespace

// Without a module the driver's threads sleep: the receive threads of both cards do not
// look at their cards until something arrives, neither before the first scan nor after one
// that found nothing.
TEST(CorvaDriverIdle, WithoutAModuleTheDriversThreadsSleep)
{
    const std::set<std::string> before = ThreadIds();
    TwoCardComputer computer;
    std::set<std::string> driverThreads;
    for (const std::string& id : ThreadIds())
        if (!before.contains(id)) driverThreads.insert(id);
    ASSERT_GE(driverThreads.size(), 2u) << "a receive thread per card";
    for (const bool scanned : {false, true}) {
        if (scanned) {
            EXPECT_EQ(computer.Driver().ScanFirstModule(), 0u);
        }
        const long start = ContextSwitches(driverThreads);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_LE(ContextSwitches(driverThreads) - start, 4) << (scanned ? "after a scan" : "before any scan");
    }
}
