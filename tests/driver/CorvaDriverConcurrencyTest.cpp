// The driver used from several threads at once: broadcast and directed scans on two
// threads (they run one after the other), readers of the registry meanwhile, and the
// receive threads of both cards taking identifications; every scan still finds what is
// there, and the modules open afterwards.

#include "DriverTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CorvaDriverConcurrency, ScansFromTwoThreadsWithReadersMeanwhile)
{
    TwoCardComputer computer;
    CorvaDriver& driver = computer.Driver();
    ModuleOnWire moduleA(computer.Wire0(), ModuleMacA, EmulatedKind::Tarvik);
    ModuleOnWire moduleB(computer.Wire1(), ModuleMacB, EmulatedKind::Pexlo);
    const ModuleId idA = ModuleIdOfMac(ModuleMacA);
    const ModuleId idB = ModuleIdOfMac(ModuleMacB);
    const MacAddress absent{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x7F}};

    constexpr int Scans = 3;
    std::atomic<bool> done{false};
    std::atomic<int> broadcastFound{0};
    std::atomic<int> absentFound{0};
    std::thread broadcaster([&] {
        for (int i = 0; i < Scans; ++i)
            if (driver.ScanFirstModule() == std::min(idA, idB)) ++broadcastFound;
    });
    std::thread searcher([&] {
        for (int i = 0; i < Scans; ++i)
            if (driver.SearchModule(absent) != 0) ++absentFound;
    });
    std::thread reader([&] {
        while (!done.load()) {
            ModuleInfoRecord record;
            driver.GetModuleInfo(idA, &record, sizeof record);
            driver.IsConnectionBad(idB);
            driver.ScanNextModule(0);
            DriverErrorRecord error;
            driver.GetLastError(idB, &error, sizeof error);
        }
    });
    broadcaster.join();
    searcher.join();
    done = true;
    reader.join();

    EXPECT_EQ(broadcastFound.load(), Scans);
    EXPECT_EQ(absentFound.load(), 0);
    EXPECT_EQ(driver.ScanNextModule(std::min(idA, idB)), std::max(idA, idB));
    for (ModuleId id : {idA, idB}) {
        EXPECT_TRUE(driver.OpenModule(id, false));
        EXPECT_TRUE(driver.Flush(id, true));
        EXPECT_TRUE(driver.CloseModule(id));
    }
}

} // namespace
