// The whole driver over real raw Ethernet: two corva-emulator processes, each in a network
// namespace of its own at the end of its own veth pair, and the driver on the other two
// ends (raw-socket packet port showing just those two cards). A scan finds both modules
// with their cards, kinds and versions; a module is opened, streamed to, read and closed;
// a module that goes silent is dropped by the first scan 30 s later (the driver's clock
// is moved on); opens and parameter reads hold up when the wire loses frames. Needs root (CI runs as root); skipped, with the reason, without it. The
// namespaces, the pairs and the processes are removed.

#include "../ChosenCardsPort.h"
#include "../VethPair.h"
#include "EmulatorProcess.h"

#include "driver/emulator/EmulatorConfig.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/RawSocketPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

namespace {

const MacAddress ModuleMacA{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x41}};
const MacAddress ModuleMacB{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x42}};

// The system's clock, moved on by hand when a test skips time.
class SkippingClock final : public DriverClock {
public:
    int64_t NowUs() const override { return steady_.NowUs() + skippedUs_.load(); }
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t dueUs) override
    {
        steady_.WaitUntil(cv, lock, dueUs == NeverUs ? NeverUs : dueUs - skippedUs_.load());
    }
    void Skip(int64_t us) { skippedUs_ += us; }

private:
    SteadyDriverClock steady_;
    std::atomic<int64_t> skippedUs_{0};
};

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(DriverVeth, TwoModulesOnTwoCardsEndToEnd)
{
    VethPair pairA("da");
    if (!pairA.Available()) GTEST_SKIP() << "no veth pair: " << pairA.SkipReason();
    VethPair pairB("db");
    ASSERT_TRUE(pairB.Available()) << pairB.SkipReason();
    ASSERT_TRUE(pairA.MoveSecondToNamespace(FormatMac(ModuleMacA)));
    ASSERT_TRUE(pairB.MoveSecondToNamespace(FormatMac(ModuleMacB)));
    EmulatorProcess emulatorA(pairA.Namespace(), pairA.Second(), "tarvik");
    EmulatorProcess emulatorB(pairB.Namespace(), pairB.Second(), "lonvek2");
    ASSERT_TRUE(emulatorA.Started());
    ASSERT_TRUE(emulatorB.Started());

    ChosenCardsPort port({pairA.First(), pairB.First()});
    SkippingClock clock;
    DriverSetup setup;
    setup.port = &port;
    setup.clock = &clock;
    setup.scanPassUs = 100'000;
    setup.logSection = "Corvanto_driverVethNoViewer";
    CorvaDriver driver(setup);
    const ModuleId idA = ModuleIdOfMac(ModuleMacA);
    const ModuleId idB = ModuleIdOfMac(ModuleMacB);

    // The emulators need a moment to open their cards: scan until both answered.
    std::set<ModuleId> found;
    for (int attempt = 0; attempt < 20 && found.size() < 2; ++attempt)
        for (ModuleId id = driver.ScanFirstModule(); id != 0; id = driver.ScanNextModule(id)) found.insert(id);
    ASSERT_EQ(found, (std::set<ModuleId>{idA, idB}));
    struct Expected {
        ModuleId id;
        EmulatedKind kind;
        std::string card;
    };
    for (const Expected& e : {Expected{idA, EmulatedKind::Tarvik, pairA.First()},
                              Expected{idB, EmulatedKind::Lonvek2, pairB.First()}}) {
        ModuleInfoRecord record;
        ASSERT_TRUE(driver.GetModuleInfo(e.id, &record, sizeof record));
        EXPECT_EQ(std::string(record.name, strnlen(record.name, sizeof record.name)), IdentityOf(e.kind).name);
        EXPECT_STREQ(record.hardware, IdentityOf(e.kind).hardware);
        EXPECT_STREQ(record.software, IdentityOf(e.kind).software);
        EXPECT_EQ(record.adapterName, e.card);
        EXPECT_EQ(record.linkState, NetworkBuffer::StatFree);
    }

    ASSERT_TRUE(driver.OpenModule(idA, false));
    ASSERT_TRUE(driver.SetAcceleration(idA, 1000.0, 100.0, 0.01, 2000.0, 0.0));
    constexpr int Cycles = 80;
    int32_t highest = 0;
    for (int i = 1; i <= Cycles; ++i) {
        const int32_t values[2] = {i * 3, -i};
        int32_t fill = -1;
        ASSERT_TRUE(driver.SendPositions(idA, values, 2, nullptr, &fill));
        highest = std::max(highest, fill & 0x7FFF);
    }
    EXPECT_GE(highest, Cycles / 4) << "the fill level reports the entries on their way";
    ASSERT_TRUE(WaitFor([&] {
        int32_t fill = -1;
        return driver.Flush(idA, true) && driver.ReadStatus(idA, &fill, nullptr) && fill == 0;
    }));
    int32_t positions[2] = {};
    ASSERT_TRUE(driver.GetPositions(idA, positions, 2, nullptr));
    EXPECT_EQ(positions[0], Cycles * 3);
    EXPECT_EQ(positions[1], -Cycles);
    EXPECT_TRUE(driver.CloseModule(idA));
    EXPECT_FALSE(driver.SendNop(idA));
    DriverErrorRecord error;
    ASSERT_TRUE(driver.GetLastError(idA, &error, sizeof error));
    EXPECT_EQ(error.number, 2);
    EXPECT_STREQ(error.text, "unknown error number");

    // Module B goes silent; 30 s later (the clock moved on) a scan drops it, A answers.
    emulatorB.Stop();
    clock.Skip(31'000'000);
    EXPECT_EQ(driver.ScanFirstModule(), idA);
    EXPECT_FALSE(driver.GetModuleInfo(idB, nullptr, 0));
    ASSERT_TRUE(driver.GetLastError(idB, &error, sizeof error));
    EXPECT_STREQ(error.text, "module not found");
}

// The module behind a lossy wire: the emulator program drops 10 % of the frames in each
// direction. Every open either succeeds with a link that answers, or fails; every
// parameter read, while a second thread keeps sending, returns the words written just
// before it (its own request's answer) or fails, never the words of an earlier read.
TEST(DriverVeth, OpensAndParameterReadsAtTenPercentLoss)
{
    constexpr int Opens = 8;
    constexpr int ReadsPerOpen = 40;
    VethPair pair("dl");
    if (!pair.Available()) GTEST_SKIP() << "no veth pair: " << pair.SkipReason();
    ASSERT_TRUE(pair.MoveSecondToNamespace(FormatMac(ModuleMacA)));
    EmulatorProcess emulator(pair.Namespace(), pair.Second(), "tarvik", {"--drop", "0.1", "--seed", "54"});
    ASSERT_TRUE(emulator.Started());
    ChosenCardsPort port({pair.First()});
    DriverSetup setup;
    setup.port = &port;
    setup.scanPassUs = 100'000;
    setup.logSection = "Corvanto_driverVethNoViewer";
    CorvaDriver driver(setup);
    const ModuleId id = ModuleIdOfMac(ModuleMacA);
    ModuleId found = 0;
    for (int attempt = 0; attempt < 20 && found != id; ++attempt) found = driver.ScanFirstModule();
    ASSERT_EQ(found, id);

    int opened = 0;
    int failedReads = 0;
    uint32_t value = 0;
    for (int open = 0; open < Opens; ++open) {
        SCOPED_TRACE(open);
        if (!driver.OpenModule(id, false)) continue;
        ++opened;
        std::atomic<bool> done{false};
        std::thread other([&] {
            while (!done) {
                driver.SendNop(id);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        for (int i = 0; i < ReadsPerOpen; ++i) {
            const uint32_t words[2] = {++value, value * 3u};
            ASSERT_TRUE(driver.SetParameterWords(id, 40, words, 2));
            int32_t read[2] = {};
            if (!driver.ReadParameterWords(id, 40, read, 2)) {
                ++failedReads;
                continue;
            }
            ASSERT_EQ(static_cast<uint32_t>(read[0]), words[0]) << "the words of another request";
            ASSERT_EQ(static_cast<uint32_t>(read[1]), words[1]);
        }
        done = true;
        other.join();
        EXPECT_FALSE(driver.IsConnectionBad(id));
        EXPECT_TRUE(driver.CloseModule(id));
    }
    EXPECT_GE(opened, Opens / 2) << "opens that succeeded";
    EXPECT_LE(failedReads, 2) << "reads without an answer, of " << opened * ReadsPerOpen;
}

} // namespace
