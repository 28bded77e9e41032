// The hardware dialog's waits against emulated modules on the in-memory wire, each beside
// the floor the driver sets for it:
// - a scan as the dialog makes it (the driver's scan, every module's record, the detected
//   list filled) with 1, 8 and 32 modules answering, beside the driver's three scan
//   passes; target at most 1.1 times that;
// - a firmware transfer (open for the update, key block, 147 blocks, the forced flush, the
//   verdict, close), beside 147 blocks sent a window of frames per round trip (the round
//   trip measured as a forced flush of an open module); target under one second.
//
//   build/release/bench/HardwareSetupBench [--rounds R] [--pass-us P]
//
// With --veth (root, under the e2e lock) it times instead the forced flush that opens each
// poll of the e-stop test and of the handwheel and I/O extension tests (50, 50 and 100 ms
// apart, the rest of each poll's traffic after it) to the emulator program over veth;
// target p99 under 5 ms. `--flushes N` polls each (400 by default). The driver reaches the
// veth card two ways, in turns of a tenth of the polls, each with a driver of its own: on a
// raw socket of its own ("raw"), and as the program does, through the link helper program
// ("helper"); it prints both and the helper's p50 and p99 over the raw ones.
//
// Prints per case the median of R rounds, its floor and their ratio. Exit status 0 when
// every target is met.

#include "driver/emulator/EmulatorClock.h"
#include "driver/emulator/EmulatorStation.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkHelperPort.h"
#include "driver/src/MemoryWire.h"
#include "driver/src/NetworkBuffer.h"
#include "hwsetup/FirmwareFile.h"
#include "hwsetup/HardwareSelection.h"
#include "hwsetup/ModuleTestSteps.h"
#include "io/IoMapping.h"

#include "ChosenCardsPort.h"
#include "EmulatorProcess.h"
#include "SilentSelectionHost.h"
#include "VethPair.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double ScanTarget = 1.1;
constexpr double TransferTargetSeconds = 1.0;
constexpr int ScanPasses = 3;
constexpr int FirmwareBlocks = 147;
const MacAddress PcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// An emulated module on a card of its own on the wire, run by its station.
class Module {
public:
    Module(const std::shared_ptr<MemoryWire>& wire, EmulatedKind kind, int index)
    {
        EmulatorConfig config;
        config.kind = kind;
        config.mac = MacAddress({0x02, 0xC2, 0x4D, 0x0B, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)});
        port_.AddAdapter({"module", "", config.mac, true}, wire);
        std::string error;
        adapter_ = port_.OpenAdapter("module", error);
        adapter_->SetReadTimeout(5);
        emulator_ = std::make_unique<ModuleEmulator>(config, clock_);
        station_ = std::make_unique<EmulatorStation>(*emulator_, *adapter_, clock_);
        if (!station_->Start(error)) std::fprintf(stderr, "module %d: %s\n", index, error.c_str());
    }
    ~Module() { station_->Stop(); }
    const MacAddress& Mac() const { return emulator_->Mac(); }

private:
    ScaledClock clock_;
    MemoryPort port_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::unique_ptr<ModuleEmulator> emulator_;
    std::unique_ptr<EmulatorStation> station_;
};

struct Computer {
    explicit Computer(int64_t passUs)
    {
        port.AddAdapter({"eth0", "bench card", PcMac, true}, wire);
        DriverSetup setup;
        setup.port = &port;
        setup.scanPassUs = passUs;
        setup.logSection = "Corvanto_hwsetupBenchNoViewer";
        driver = std::make_unique<CorvaDriver>(setup);
    }
    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    MemoryPort port;
    std::unique_ptr<CorvaDriver> driver;
};

// One scan as the dialog makes it; the number of modules listed.
int DialogScan(CorvaDriver& driver, HardwareSelection& lists)
{
    std::vector<ModuleInfoRecord> records;
    for (ModuleId id = driver.ScanFirstModule(); id != 0; id = driver.ScanNextModule(id)) {
        ModuleInfoRecord record;
        if (driver.GetModuleInfo(id, &record, sizeof record)) records.push_back(record);
    }
    return lists.ApplyScan(records);
}

bool BenchScan(int modules, int rounds, int64_t passUs)
{
    Computer computer(passUs);
    std::vector<std::unique_ptr<Module>> emulated;
    for (int i = 0; i < modules; ++i)
        emulated.push_back(std::make_unique<Module>(computer.wire, i == 0 ? EmulatedKind::Lonvek2 : EmulatedKind::Zemt3, i + 1));
    IoMapping names;
    SilentSelectionHost host;
    HardwareSelection lists(names, host);
    // The first scan makes the modules known; the operator's scans find them known.
    if (DialogScan(*computer.driver, lists) != modules) {
        std::fprintf(stderr, "scan with %d modules: not all answered\n", modules);
        return false;
    }
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const int found = DialogScan(*computer.driver, lists);
        times.push_back(SecondsSince(start));
        if (found != modules) std::fprintf(stderr, "scan with %d modules: %d found\n", modules, found);
    }
    const double floor = ScanPasses * passUs * 1e-6;
    const double median = Median(times);
    const double ratio = median / floor;
    std::printf("scan, %2d modules: median %.1f ms, floor (%d passes of %.1f ms) %.1f ms, ratio %.3f (target <= %.1f)\n",
                modules, median * 1e3, ScanPasses, passUs * 1e-3, floor * 1e3, ratio, ScanTarget);
    return ratio <= ScanTarget;
}

bool BenchTransfer(int rounds, int64_t passUs)
{
    Computer computer(passUs);
    Module module(computer.wire, EmulatedKind::Zemt3, 1);
    CorvaDriver& driver = *computer.driver;
    const ModuleId id = driver.SearchModule(module.Mac());
    if (id == 0) {
        std::fprintf(stderr, "the module was not found\n");
        return false;
    }
    // The round trip: a forced flush of the open module (a NOP and its acknowledgement).
    std::vector<double> trips;
    if (!driver.OpenModule(id, false)) return false;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        driver.Flush(id, true);
        trips.push_back(SecondsSince(start));
    }
    driver.CloseModule(id);
    const double trip = Median(trips);
    const double floor = std::ceil(static_cast<double>(FirmwareBlocks) / NetworkBuffer::WindowSlots) * trip;

    auto image = std::make_unique<FirmwareImage>();
    for (size_t i = 0; i < image->size(); ++i) (*image)[i] = static_cast<uint8_t>(i * 31);
    std::vector<double> times;
    std::vector<double> blockTimes;
    for (int round = 0; round < rounds; ++round) {
        // Closed from the update state the module is down: found again as after an update.
        if (driver.SearchModule(module.Mac()) != id) {
            std::fprintf(stderr, "the module was not found again\n");
            return false;
        }
        std::string error;
        const auto start = Clock::now();
        // From the first block on: the blocks, the forced flush and the verdict.
        Clock::time_point firstBlock{};
        const bool ok = TransferFirmware(
            driver, id, *image, NewFirmwareSeed(),
            [&](int address) {
                if (address == 0) firstBlock = Clock::now();
            },
            error);
        times.push_back(SecondsSince(start));
        blockTimes.push_back(SecondsSince(firstBlock));
        if (!ok) {
            std::fprintf(stderr, "transfer failed: %s\n", error.c_str());
            return false;
        }
    }
    const double median = Median(times);
    const double blocks = Median(blockTimes);
    std::printf("firmware transfer: median %.1f ms in all (target < %.0f ms), of which the blocks, flush and verdict "
                "%.1f ms; floor (%d blocks, %d frames a round trip of %.3f ms) %.2f ms, ratio %.1f\n",
                median * 1e3, TransferTargetSeconds * 1e3, blocks * 1e3, FirmwareBlocks, NetworkBuffer::WindowSlots,
                trip * 1e3, floor * 1e3, blocks / floor);
    return median < TransferTargetSeconds;
}

// `flushes` forced flushes of a module by a driver of its own on `port`, one per poll
// `periodMs` apart, with the rest of the poll's traffic after each (`rest`); their times
// are added to `times`. False when the module did not answer.
bool FlushTurn(PacketPort& port, const MacAddress& moduleMac, int periodMs, int flushes,
               const std::function<void(CorvaDriver&, ModuleId)>& rest, std::vector<double>& times)
{
    DriverSetup setup;
    setup.port = &port;
    setup.scanPassUs = 100'000;
    setup.logSection = "Corvanto_hwsetupBenchNoViewer";
    CorvaDriver driver(setup);
    ModuleId id = 0;
    for (int attempt = 0; attempt < 50 && id == 0; ++attempt) id = driver.SearchModule(moduleMac);
    if (id == 0 || !driver.OpenModule(id, false)) return false;
    for (int i = 0; i < flushes; ++i) {
        const auto start = Clock::now();
        driver.Flush(id, true);
        times.push_back(SecondsSince(start));
        rest(driver, id);
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
    driver.CloseModule(id);
    return true;
}

// The forced flush of a test dialog's poll over veth, one per poll `periodMs` apart, with
// the rest of the poll's traffic after it (`rest`), raw and through the helper in turns.
bool BenchVethFlush(const char* title, const char* kind, int periodMs, int flushes,
                    const std::function<void(CorvaDriver&, ModuleId)>& rest)
{
    const MacAddress moduleMac{{0x02, 0xC2, 0x4D, 0x0B, 0x01, 0x01}};
    VethPair pair("hb");
    if (!pair.Available()) {
        std::printf("%s: forced flush over veth skipped (%s)\n", title, pair.SkipReason().c_str());
        return true;
    }
    if (!pair.MoveSecondToNamespace(FormatMac(moduleMac))) return false;
    EmulatorProcess emulator(pair.Namespace(), pair.Second(), kind);
    if (!emulator.Started()) return false;
    constexpr int Turns = 10;
    const int perTurn = std::max(1, flushes / Turns);
    std::vector<double> raw;
    std::vector<double> helped;
    for (int turn = 0; turn < Turns; ++turn) {
        ChosenCardsPort own({pair.First()});
        // A helper holds the sockets it opened at its start, one for each card: a driver of
        // its own opens the card once.
        const std::unique_ptr<LinkHelperPort> helper = LinkHelperPort::Start(CORVANTO2_LINK_PATH);
        if (!helper->Problem().empty()) {
            std::fprintf(stderr, "%s: %s\n", title, helper->Problem().c_str());
            return false;
        }
        ChosenCardsOf throughHelper(*helper, {pair.First()});
        if (!FlushTurn(own, moduleMac, periodMs, perTurn, rest, raw) ||
            !FlushTurn(throughHelper, moduleMac, periodMs, perTurn, rest, helped)) {
            std::fprintf(stderr, "%s: the module did not answer\n", title);
            return false;
        }
    }
    const auto percentiles = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return std::array<double, 3>{times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)],
                                     times.back()};
    };
    const auto ownTimes = percentiles(raw);
    const auto helperTimes = percentiles(helped);
    for (const auto& [way, t] : {std::pair{"raw", ownTimes}, std::pair{"helper", helperTimes}})
        std::printf("%s, %s: forced flush over veth, %d polls %d ms apart: p50 %.3f ms, p99 %.3f ms, max %.3f ms "
                    "(target p99 < 5 ms)\n",
                    title, way, perTurn * Turns, periodMs, t[0] * 1e3, t[1] * 1e3, t[2] * 1e3);
    std::printf("%s: helper over raw: p50 %.3f (+%.3f ms), p99 %.3f\n", title, helperTimes[0] / ownTimes[0],
                (helperTimes[0] - ownTimes[0]) * 1e3, helperTimes[1] / ownTimes[1]);
    return ownTimes[1] < 0.005 && helperTimes[1] < 0.005;
}

// The polls of the e-stop test and of the module tests: after the flush the e-stop test
// reads the inputs; the handwheel test reads inputs and wheel, sends its output word at
// once and queues its display line; the I/O extension test reads the inputs.
bool BenchVethPolls(int flushes)
{
    const auto readInputs = [](CorvaDriver& driver, ModuleId id) {
        uint32_t inputs = 0;
        driver.GetInputs(id, &inputs);
    };
    auto wheel = std::make_shared<HandwheelTestStep>();
    const auto handwheelPoll = [wheel](CorvaDriver& driver, ModuleId id) {
        uint32_t inputs = 0;
        const bool read = driver.GetInputs(id, &inputs);
        int32_t position = 0;
        const bool counted = driver.GetPositions(id, &position, 1, nullptr);
        const HandwheelTestStep::Result r = wheel->Poll(read ? std::optional<uint32_t>(inputs) : std::nullopt,
                                                        counted ? std::optional<int32_t>(position) : std::nullopt);
        driver.SendOutputSync(id, static_cast<uint16_t>(r.outputWord), nullptr, false);
        driver.SetDisplayText(id, HandwheelTestStep::LineDisplayWord, r.display.data(), static_cast<int>(r.display.size()));
    };
    bool met = BenchVethFlush("e-stop test", "lonvek2", 50, flushes, readInputs);
    met = BenchVethFlush("handwheel test", "zemt3", 50, flushes, handwheelPoll) && met;
    met = BenchVethFlush("I/O extension test", "pexlo", 100, flushes, readInputs) && met;
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    int64_t passUs = 100'000;
    bool veth = false;
    int flushes = 400;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--veth") == 0) veth = true;
        else if (valued && std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--pass-us") == 0) passUs = std::max<int64_t>(1000, std::atoll(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--flushes") == 0) flushes = std::max(1, std::atoi(argv[++i]));
    }
    if (veth) return BenchVethPolls(flushes) ? 0 : 1;
    bool met = true;
    for (int modules : {1, 8, 32}) met = BenchScan(modules, rounds, passUs) && met;
    met = BenchTransfer(rounds, passUs) && met;
    return met ? 0 : 1;
}
