// The whole driver against emulated modules on the in-memory wire when the link misbehaves:
// a stray module frame far ahead in the numbering, a link that broke, lost
// identifications while a module is opened, lost parameter replies while another thread
// sends, and a peer that answers a scan with endless new identities.

#include "DriverTestSupport.h"

#include "driver/src/LinkEncodings.h"
#include "driver/src/ModuleFrames.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace {

// A module frame as the module would send it, with the given sequence number.
std::vector<uint8_t> StatusFrame(const MacAddress& module, const MacAddress& card, uint16_t sn, uint8_t an,
                                 const ModuleStatusData& status)
{
    LinkHeader header;
    header.dest = card;
    header.source = module;
    header.sn = sn;
    header.an = an;
    header.ab = 0xFF;
    std::vector<uint8_t> frame(ModuleMaxFrameBytes);
    frame.resize(BuildStatusFrame(frame.data(), header, ModuleCodeStatus, status));
    return frame;
}

// Streams `count` positions on axis 0 as the motion side does: it waits while the fill
// level the driver reports is at `limit` or above. False when a call failed or the
// level did not fall within the time limit.
bool StreamPositions(CorvaDriver& driver, ModuleId id, int count, int32_t limit)
{
    for (int i = 1; i <= count; ++i) {
        const int32_t values[1] = {i * 3};
        int32_t fill = 0;
        if (!driver.SendPositions(id, values, 1, nullptr, &fill)) return false;
        const auto room = [&] {
            driver.Flush(id, false);
            return driver.ReadStatus(id, &fill, nullptr) && (fill & 0x7FFF) < limit;
        };
        if ((fill & 0x7FFF) >= limit && !WaitUntilTrue(room, std::chrono::seconds(10))) return false;
    }
    return true;
}

// One module frame whose sequence number lies far ahead (a stray or forged frame, here
// claiming an empty buffer) changes nothing: the driver keeps following the module's own
// reports, throttles the stream by them and overfills nothing.
TEST(CorvaDriverLinkFault, AFrameFarAheadInTheNumberingChangesNothing)
{
    constexpr double TimeScale = 20.0;
    constexpr int Positions = 3000;
    constexpr int32_t Limit = 400; // of the module's 512
    TwoCardComputer computer;
    CorvaDriver& driver = computer.Driver();
    WireListener forger(computer.Wire0(), MacAddress{{0x02, 0, 0, 0, 0, 0x70}});
    ModuleOnWire module(computer.Wire0(), ModuleMacA, EmulatedKind::Tarvik, TimeScale);
    const ModuleId id = ModuleIdOfMac(ModuleMacA);
    ASSERT_EQ(driver.ScanFirstModule(), id);
    ASSERT_TRUE(driver.OpenModule(id, false));
    ASSERT_TRUE(driver.SetAcceleration(id, 1000.0, 100.0, 0.01, 2000.0, 0.0));
    ASSERT_TRUE(driver.SetVelocity(id, 50.0));
    ASSERT_TRUE(driver.Flush(id, true));
    const std::shared_ptr<ModuleInfo> info = driver.Core().FindModule(id);
    ASSERT_TRUE(info);

    const NetworkBuffer::WindowView window = info->GetWindowView();
    ModuleStatusData empty; // an empty buffer, far ahead
    const std::vector<uint8_t> forged =
        StatusFrame(ModuleMacA, PcMac0, static_cast<uint16_t>(30'000), static_cast<uint8_t>(window.newestSent), empty);
    DriverStatistics& statistics = driver.Core().Statistics();
    const uint32_t offered = statistics.Get(StatCounter::FramesOffered);
    ASSERT_TRUE(forger.Send(forged.data(), forged.size()));
    ASSERT_TRUE(WaitUntilTrue([&] { return statistics.Get(StatCounter::FramesOffered) > offered; }));

    ASSERT_TRUE(StreamPositions(driver, id, Positions, Limit));
    ASSERT_TRUE(WaitUntilTrue([&] {
        const MotionUnit::Counters motion = module.Emulator().GetMotionCounters();
        return motion.positionsRun + motion.positionsRefused == Positions;
    }));
    EXPECT_EQ(module.Emulator().GetMotionCounters().positionsRefused, 0u) << "the driver overfilled the module's buffer";
    int32_t counters[1] = {};
    ASSERT_TRUE(driver.Flush(id, true));
    ASSERT_TRUE(driver.GetPositions(id, counters, 1, nullptr));
    EXPECT_EQ(counters[0], Positions * 3) << "the positions the driver shows are the module's";
    EXPECT_EQ(info->GetReceiveCounters().farAhead, 1u);
    EXPECT_TRUE(driver.CloseModule(id));
}

NetworkBuffer::LinkState LinkStateOf(CorvaDriver& driver, ModuleId id)
{
    ModuleInfoRecord record;
    return driver.GetModuleInfo(id, &record, sizeof record) ? static_cast<NetworkBuffer::LinkState>(record.linkState)
                                                            : NetworkBuffer::StatDown;
}

// A module that stopped answering: the link breaks after its 26 no-acknowledge expiries
// (the driver's clock is moved on). Broken, the connection reads as bad, and closing it
// reports the lost link in place of sending an ENDCOM into it.
TEST(CorvaDriverLinkFault, ABrokenLinkIsBadAndItsCloseSendsNothing)
{
    ManualDriverClock clock;
    TwoCardComputer computer(&clock);
    CorvaDriver& driver = computer.Driver();
    ModuleOnWire module(computer.Wire0(), ModuleMacA, EmulatedKind::Tarvik);
    const ModuleId id = ModuleIdOfMac(ModuleMacA);
    ASSERT_EQ(driver.ScanFirstModule(), id);
    ASSERT_TRUE(driver.OpenModule(id, false));
    ASSERT_TRUE(driver.Flush(id, true));
    EXPECT_FALSE(driver.IsConnectionBad(id));
    // Every frame the computer puts on the wire from now on. The send thread counts a frame
    // as it takes it, under the module's lock, so once the link is broken every frame taken
    // before is counted, and the wire has seen them all once both numbers agree.
    DriverStatistics& statistics = driver.Core().Statistics();
    const auto counted = [&] {
        return statistics.Get(StatCounter::FirstSends) + statistics.Get(StatCounter::Repeats);
    };
    const uint32_t countedBefore = counted();
    std::mutex mutex;
    std::vector<LinkHeader> sent;
    uint32_t seen = 0;
    computer.Wire0()->SetFaultHook([&](const uint8_t* frame, uint32_t length) {
        LinkHeader header;
        if (ReadLinkHeader(frame, length, header) && header.source == PcMac0) {
            std::lock_guard lock(mutex);
            sent.push_back(header);
            ++seen;
        }
        return WireAction::Deliver;
    });

    module.Stop();
    ASSERT_TRUE(driver.SendNop(id));
    for (int step = 0; step < 40 && LinkStateOf(driver, id) != NetworkBuffer::StatBroken; ++step) {
        clock.Advance(NetworkBuffer::NoAckMaxUs);
        driver.Core().Alarm().Settle();
    }
    ASSERT_EQ(LinkStateOf(driver, id), NetworkBuffer::StatBroken);
    EXPECT_TRUE(driver.IsConnectionBad(id));
    EXPECT_FALSE(driver.Flush(id, false));
    // A repeat the send thread took up before the break may still be on its way to the wire:
    // it belongs to the link's last minutes, not to the close.
    ASSERT_TRUE(WaitUntilTrue([&] {
        std::lock_guard lock(mutex);
        return seen == counted() - countedBefore;
    }));

    {
        std::lock_guard lock(mutex);
        sent.clear();
    }
    EXPECT_TRUE(driver.CloseModule(id));
    EXPECT_EQ(LinkStateOf(driver, id), NetworkBuffer::StatDown);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time for the send thread
    std::lock_guard lock(mutex);
    for (const LinkHeader& header : sent)
        ADD_FAILURE() << "a frame went into the broken link, len=" << header.len << " sn=" << header.sn;
}

// The module's replies are lost now and then (10 %) while a second thread keeps sending:
// the frame that acknowledges a read may be the answer to the other thread's frame. Each
// read returns the words the module holds at that moment (written just before it), or
// fails; it never returns the words of an earlier read.
TEST(CorvaDriverLinkFault, AParameterReadReturnsOnlyTheWordsOfItsOwnRequest)
{
    constexpr int Reads = 2000;
    constexpr uint16_t Index = 40;
    TwoCardComputer computer;
    CorvaDriver& driver = computer.Driver();
    ModuleOnWire module(computer.Wire0(), ModuleMacA, EmulatedKind::Tarvik);
    const ModuleId id = ModuleIdOfMac(ModuleMacA);
    ASSERT_EQ(driver.ScanFirstModule(), id);
    ASSERT_TRUE(driver.OpenModule(id, false));
    std::mt19937 random(54);
    std::atomic<int> lost{0};
    computer.Wire0()->SetFaultHook([&](const uint8_t* frame, uint32_t) {
        if (MacAddress::FromBytes(frame + LinkOffSource) != ModuleMacA) return WireAction::Deliver;
        if (std::uniform_int_distribution<int>(0, 9)(random) != 0) return WireAction::Deliver;
        ++lost;
        return WireAction::Drop;
    });
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done) {
            driver.SendNop(id);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    int failed = 0;
    int wrong = 0;
    for (int i = 1; i <= Reads; ++i) {
        const uint32_t words[2] = {static_cast<uint32_t>(i), static_cast<uint32_t>(i) * 7u};
        ASSERT_TRUE(driver.SetParameterWords(id, Index, words, 2));
        int32_t read[2] = {-1, -1};
        if (!driver.ReadParameterWords(id, Index, read, 2)) {
            ++failed;
            continue;
        }
        if (static_cast<uint32_t>(read[0]) != words[0] || static_cast<uint32_t>(read[1]) != words[1]) ++wrong;
    }
    done = true;
    other.join();
    computer.Wire0()->SetFaultHook({});
    EXPECT_EQ(wrong, 0) << "reads that returned words of an earlier request, of " << Reads;
    EXPECT_LE(failed, Reads / 100) << "reads that found no answer";
    EXPECT_GT(lost.load(), Reads / 10) << "replies lost";
    EXPECT_TRUE(driver.CloseModule(id));
}

bool IsIdentificationFrom(const MacAddress& module, const uint8_t* frame, uint32_t length)
{
    return length > ModulePayloadOffset && MacAddress::FromBytes(frame + LinkOffSource) == module &&
           frame[LinkOffPayload + 1] == ModuleCodeIdentification;
}

// Identifications lost while a module is opened: each RESCOM of the open's scan resets the
// module's numbering, and one whose answer is lost leaves the module reset without the
// driver knowing. The open either succeeds with a link on which records run, or fails.
TEST(CorvaDriverLinkFault, AnOpenWithLostIdentificationsWorksOrFails)
{
    const struct {
        const char* name;
        std::vector<int> lost; // identifications of the open lost, counted from 1
        bool opens;
    } cases[] = {
        {"none lost", {}, true},
        {"the first lost", {1}, true},
        {"the last pass's lost", {3}, true},
        {"the last two lost", {2, 3}, true},
        {"the last pass's and the next lost", {3, 4}, true},
        // A module slow to answer (a busy computer): nothing in the first passes.
        {"the first three lost", {1, 2, 3}, true},
        {"every one lost", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
    };
    TwoCardComputer computer;
    CorvaDriver& driver = computer.Driver();
    ModuleOnWire module(computer.Wire0(), ModuleMacA, EmulatedKind::Tarvik);
    const ModuleId id = ModuleIdOfMac(ModuleMacA);
    ASSERT_EQ(driver.ScanFirstModule(), id);
    uint32_t value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> seen{0};
        computer.Wire0()->SetFaultHook([&](const uint8_t* frame, uint32_t length) {
            if (!IsIdentificationFrom(ModuleMacA, frame, length)) return WireAction::Deliver;
            const int n = ++seen;
            return std::find(c.lost.begin(), c.lost.end(), n) != c.lost.end() ? WireAction::Drop : WireAction::Deliver;
        });
        const bool opened = driver.OpenModule(id, false);
        computer.Wire0()->SetFaultHook({});
        EXPECT_EQ(opened, c.opens);
        if (!opened) {
            EXPECT_EQ(LinkStateOf(driver, id), NetworkBuffer::StatFree) << "the module can be opened again";
            continue;
        }
        // Records run on the module, and every frame is acknowledged.
        const uint32_t word = ++value;
        ASSERT_TRUE(driver.SetParameterWords(id, 7, &word, 1));
        EXPECT_TRUE(WaitUntilTrue([&] { return module.Emulator().ParameterWord(7) == word; }, std::chrono::seconds(2)))
            << "the module does not run what the driver sends";
        const std::shared_ptr<ModuleInfo> info = driver.Core().FindModule(id);
        EXPECT_TRUE(WaitUntilTrue([&] { return info->GetWindowView().usedFrames == 0; }, std::chrono::seconds(2)));
        EXPECT_EQ(LinkStateOf(driver, id), NetworkBuffer::StatConnected);
        EXPECT_TRUE(driver.CloseModule(id));
    }
}

// A peer on the first card that answers every RESCOM with 2,500 identities it never used
// before, 10,000 in all. The registry keeps a bounded number of modules of that card and
// refuses the rest; the scan ends, and the module on the other card is found as ever.
TEST(CorvaDriverLinkFault, AFloodOfIdentitiesLeavesTheRegistryAtItsBound)
{
    constexpr uint32_t Identities = 10'000;
    constexpr uint32_t PerRescom = 2'500;
    TwoCardComputer computer;
    CorvaDriver& driver = computer.Driver();
    ModuleOnWire moduleB(computer.Wire1(), ModuleMacB, EmulatedKind::Lonvek2);
    WireListener flood(computer.Wire0(), MacAddress{{0x02, 0, 0, 0, 0, 0x70}});
    std::atomic<bool> done{false};
    std::atomic<uint32_t> offered{0};
    std::thread peer([&] {
        while (!done) {
            for (const LinkHeader& header : flood.Take()) {
                if (header.len != LinkLenRescom) continue;
                for (uint32_t i = 0; i < PerRescom && offered < Identities; ++i) {
                    const uint32_t n = offered++;
                    const MacAddress mac{{0x02, 0x00, 0xFE, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                                          static_cast<uint8_t>(n)}};
                    LinkHeader answer;
                    answer.dest = header.source;
                    answer.source = mac;
                    uint8_t frame[ModuleMaxFrameBytes];
                    const size_t length = BuildIdentificationFrame(frame, answer, "Tarvik Marwendt", "Hw V1.00", "Sw V1.35");
                    flood.Send(frame, length);
                    if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    const auto start = std::chrono::steady_clock::now();
    driver.ScanFirstModule();
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    peer.join();

    CorvaInternal& core = driver.Core();
    const std::shared_ptr<ModuleInfo> b = core.FindModule(ModuleIdOfMac(ModuleMacB));
    ASSERT_TRUE(b) << "the module on the other card";
    EXPECT_EQ(b->Adapter()->Name(), "eth1");
    EXPECT_EQ(core.ModuleCount(), CorvaInternal::MaxModulesPerCard + 1u);
    EXPECT_GT(core.RefusedIdentifications(), 0u);
    EXPECT_GT(offered.load(), CorvaInternal::MaxModulesPerCard * 2u);
    EXPECT_LT(took, std::chrono::seconds(3)) << "the scan ends";
}

} // namespace
