// Positions per second through CorvaDriver::SendPositions into an emulated module that
// consumes every entry at once, on the in-memory wire, with the whole process (the
// caller, the driver's send, timer and receive threads and the module's thread) held to
// one processor. The module's real-time rate is 200 entries per second (one per 5 ms);
// the target is at least 100 times that.
//
// The driver streams two ways, round by round in turns: on a card of the wire itself
// ("direct"), and as the program does, through the link helper that holds the cards for it
// ("helper": ServeLinkHelper on threads of this process, its two threads per card and the
// socket pair between them and the driver's card on the same processor).
//
//   build/release/bench/DriverStreamBench [--positions N] [--rounds R]
//
// Each round opens the module, streams N entries of three axes, waits until the module
// has acknowledged them all and closes it. It prints per round and as medians of each way:
// entries per second (wall time), processor time per entry (the process's, all threads),
// the ratio to the target, and the helper's medians over the direct ones. Exit status 0
// when both medians meet the target.

#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/CaptureRecords.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkHelper.h"
#include "driver/src/LinkHelperPort.h"
#include "driver/src/MemoryWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double RealTimeRate = 200.0;
constexpr double TargetFactor = 100.0;
const MacAddress PcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
const MacAddress HelperPcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x02}};
const MacAddress ModuleMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x51}};

double Seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The module on its card: every frame it takes is answered, and the entries it buffered
// are run at once (its clock moves on by as many cycles as a frame can carry).
class ConsumingModule {
public:
    explicit ConsumingModule(std::shared_ptr<MemoryWire> wire)
    {
        EmulatorConfig config;
        config.kind = EmulatedKind::Tarvik;
        config.mac = ModuleMac;
        port_.AddAdapter({"module", "", ModuleMac, true}, std::move(wire));
        std::string error;
        adapter_ = port_.OpenAdapter("module", error);
        adapter_->SetReadTimeout(5);
        emulator_ = std::make_unique<ModuleEmulator>(config, clock_);
        emulator_->SetFrameSink([this](const uint8_t* frame, size_t size) {
            adapter_->Send(frame, static_cast<uint32_t>(size));
        });
        thread_ = std::thread([this] { Run(); });
    }
    ~ConsumingModule()
    {
        running_ = false;
        thread_.join();
        emulator_->SetFrameSink(nullptr);
    }

private:
    void Run()
    {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        while (running_) {
            const int bytes = adapter_->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (bytes < 0) return;
            uint32_t position = 0;
            CaptureRecord record;
            while (ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
                position = record.next;
                emulator_->HandleFrame(record.frame, record.capturedLength);
                clock_.Advance(ModuleEmulator::CycleUs * 10);
                emulator_->Service();
            }
        }
    }

    ManualClock clock_;
    MemoryPort port_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::unique_ptr<ModuleEmulator> emulator_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

struct Round {
    double perSecond = 0;
    double cpuUsPerEntry = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The link helper serving a card of the wire on threads of this process, and the driver's
// port to it.
class InProcessHelper {
public:
    explicit InProcessHelper(std::shared_ptr<MemoryWire> wire)
    {
        cards_.AddAdapter({"eth1", "helper's card", HelperPcMac, true}, std::move(wire));
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        helperEnd_ = pair[1];
        thread_ = std::thread([this] { ServeLinkHelper(helperEnd_, cards_, {}); });
        port_ = std::make_unique<LinkHelperPort>(pair[0]);
    }
    ~InProcessHelper()
    {
        port_.reset();
        thread_.join();
        ::close(helperEnd_);
    }
    PacketPort& Port() { return *port_; }

private:
    MemoryPort cards_;
    int helperEnd_ = -1;
    std::thread thread_;
    std::unique_ptr<LinkHelperPort> port_;
};

std::unique_ptr<CorvaDriver> StartDriver(PacketPort& port)
{
    DriverSetup setup;
    setup.port = &port;
    setup.scanPassUs = 20'000;
    setup.logSection = "Corvanto_driverBenchNoViewer";
    auto driver = std::make_unique<CorvaDriver>(setup);
    if (driver->ScanFirstModule() != ModuleIdOfMac(ModuleMac)) return nullptr;
    return driver;
}

// One round: the module opened, N entries streamed and acknowledged, the module closed.
bool StreamRound(CorvaDriver& driver, int positions, Round& round)
{
    const ModuleId id = ModuleIdOfMac(ModuleMac);
    if (!driver.OpenModule(id, false) || !driver.SetAcceleration(id, 1000.0, 100.0, 0.01, 2000.0, 0.0)) {
        std::fprintf(stderr, "the module could not be opened\n");
        return false;
    }
    const double wallStart = Seconds(CLOCK_MONOTONIC);
    const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < positions; ++i) {
        const int32_t values[3] = {i, -i, i / 2};
        int32_t fill = 0;
        if (!driver.SendPositions(id, values, 3, nullptr, &fill)) {
            std::fprintf(stderr, "SendPositions failed at entry %d\n", i);
            return false;
        }
    }
    driver.Flush(id, true);
    const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
    const double used = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    driver.CloseModule(id);
    round.perSecond = positions / wall;
    round.cpuUsPerEntry = used / positions * 1e6;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int positions = 200000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--positions") == 0) positions = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // One processor for every thread of the process (the threads made later inherit it).
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::fprintf(stderr, "cannot hold the process to one processor\n");

    auto wire = std::make_shared<MemoryWire>();
    MemoryPort port;
    port.AddAdapter({"eth0", "bench card", PcMac, true}, wire);
    ConsumingModule module(wire);
    InProcessHelper helper(wire);
    struct Way {
        const char* name;
        std::unique_ptr<CorvaDriver> driver;
        std::vector<double> rates;
        std::vector<double> cpu;
    };
    Way ways[2] = {{"direct", StartDriver(port), {}, {}}, {"helper", StartDriver(helper.Port()), {}, {}}};
    for (const Way& way : ways) {
        if (!way.driver) {
            std::fprintf(stderr, "%s: the module was not found\n", way.name);
            return 1;
        }
    }

    for (int round = 1; round <= rounds; ++round) {
        for (Way& way : ways) {
            Round r;
            if (!StreamRound(*way.driver, positions, r)) return 1;
            way.rates.push_back(r.perSecond);
            way.cpu.push_back(r.cpuUsPerEntry);
            std::printf("round %d, %s: %d entries: %.0f entries/s, %.2f us processor time per entry\n", round, way.name,
                        positions, r.perSecond, r.cpuUsPerEntry);
        }
    }
    const double target = RealTimeRate * TargetFactor;
    bool met = true;
    for (const Way& way : ways) {
        const double rate = Median(way.rates);
        std::printf("median, %s: %.0f entries/s (%.0f x the real-time rate of %.0f/s; target %.0f/s, ratio %.2f), "
                    "%.2f us processor time per entry, one processor\n",
                    way.name, rate, rate / RealTimeRate, RealTimeRate, target, rate / target, Median(way.cpu));
        met = met && rate >= target;
    }
    std::printf("helper over direct: entries/s %.3f, processor time per entry %.3f\n",
                Median(ways[1].rates) / Median(ways[0].rates), Median(ways[1].cpu) / Median(ways[0].cpu));
    return met ? 0 : 1;
}
