// The driver's transport over real raw Ethernet: corva-emulator runs in a network namespace
// of its own on one end of a veth pair; the computer's side (adapter with its receive
// thread, send thread, timer thread and one module's transport) stands on the other end,
// opened through the raw-socket packet port. Parameter words written in several rounds
// must read back as the last round wrote them. Needs root (CI runs as root); skipped, with
// the reason, without it. The namespace, the veth pair and the process are removed.

#include "../LinkTestSupport.h"
#include "../VethPair.h"
#include "EmulatorProcess.h"

#include "driver/src/AlarmClock.h"
#include "driver/src/JobList.h"
#include "driver/src/RawSocketPort.h"

#include <gtest/gtest.h>

namespace {

const MacAddress TransportModuleMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x21}};

// The raw-socket port showing only one card, so the test opens just its end of the pair.
class SingleCardPort : public RawSocketPort {
public:
    explicit SingleCardPort(std::string name) : name_(std::move(name)) {}
    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override
    {
        if (!RawSocketPort::ListAdapters(adapters, error)) return false;
        std::erase_if(adapters, [this](const AdapterEntry& entry) { return entry.name != name_; });
        return true;
    }

private:
    std::string name_;
};

uint32_t WordOf(int round, int index)
{
    return static_cast<uint32_t>(round * 1000 + index);
}

TEST(TransportVeth, CarriesRecordsToTheEmulatorProgram)
{
    VethPair pair("tv");
    if (!pair.Available()) GTEST_SKIP() << "no veth pair: " << pair.SkipReason();
    ASSERT_TRUE(pair.MoveSecondToNamespace(FormatMac(TransportModuleMac)));
    EmulatorProcess emulator(pair.Namespace(), pair.Second());
    ASSERT_TRUE(emulator.Started());

    SingleCardPort port(pair.First());
    StatisticsBlock statistics;
    AlarmClock alarm(statistics.Statistics());
    JobList jobs(statistics.Statistics());
    ASSERT_TRUE(jobs.StartSendThread());
    TestOwner owner;
    auto module = std::make_shared<NetworkBuffer>(jobs, alarm, statistics.Statistics());
    NetInterface adapter(owner, statistics.Statistics());
    AdapterList cards(port);
    ASSERT_TRUE(cards.OpenNextAdapter(adapter));
    ASSERT_TRUE(adapter.StartReadThread());
    adapter.StartListening();
    module->SetAddresses(&adapter, adapter.Mac(), TransportModuleMac);
    owner.Register(TransportModuleMac, module);

    ASSERT_TRUE(ConnectLink(*module, adapter, owner, TransportModuleMac, adapter.Mac())) << "the emulator did not answer";

    constexpr int Words = 60;
    for (int round = 1; round <= 5; ++round) {
        for (int index = 0; index < Words; ++index) {
            CommandRecord record;
            const uint32_t word = WordOf(round, index);
            ASSERT_TRUE(EncodeSetParameterWords(record, static_cast<uint16_t>(index), &word, 1));
            ASSERT_TRUE(module->SendBundled(record));
        }
    }
    for (int index = 0; index < Words; index += LinkMaxAxes) {
        CommandRecord read;
        ASSERT_TRUE(EncodeReadParameterWords(read, static_cast<uint16_t>(index), LinkMaxAxes));
        int32_t words[LinkMaxAxes] = {};
        ASSERT_TRUE(module->ReadParameterWords(read, words, LinkMaxAxes));
        for (int i = 0; i < LinkMaxAxes; ++i)
            EXPECT_EQ(static_cast<uint32_t>(words[i]), WordOf(5, index + i)) << "word " << index + i;
    }
    EXPECT_EQ(module->GetModStat(), NetworkBuffer::StatConnected);
    EXPECT_TRUE(module->SendEndcom());
    module->SetModStat(NetworkBuffer::StatFree);
    adapter.StopListening();
    owner.Unregister(TransportModuleMac);
}

} // namespace
