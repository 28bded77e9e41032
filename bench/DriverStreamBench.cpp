// Positions per second through CorvaDriver::SendPositions into an emulated module that
// consumes every entry at once, on the in-memory wire, with the whole process (the
// caller, the driver's send, timer and receive threads and the module's thread) held to
// one processor. The module's real-time rate is 200 entries per second (one per 5 ms);
// the target is at least 100 times that.
//
//   build/release/bench/DriverStreamBench [--positions N] [--rounds R]
//
// Each round opens the module, streams N entries of three axes, waits until the module
// has acknowledged them all and closes it. It prints per round and as medians: entries per
// second (wall time), processor time per entry (the process's, all threads), and the
// ratio to the target. Exit status 0 when the median meets the target.

#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/CaptureRecords.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/MemoryWire.h"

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
    DriverSetup setup;
    setup.port = &port;
    setup.scanPassUs = 20'000;
    setup.logSection = "Corvanto_driverBenchNoViewer";
    CorvaDriver driver(setup);
    const ModuleId id = driver.ScanFirstModule();
    if (id != ModuleIdOfMac(ModuleMac)) {
        std::fprintf(stderr, "the module was not found\n");
        return 1;
    }

    std::vector<double> rates;
    std::vector<double> cpu;
    for (int round = 1; round <= rounds; ++round) {
        if (!driver.OpenModule(id, false) || !driver.SetAcceleration(id, 1000.0, 100.0, 0.01, 2000.0, 0.0)) {
            std::fprintf(stderr, "the module could not be opened\n");
            return 1;
        }
        const double wallStart = Seconds(CLOCK_MONOTONIC);
        const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < positions; ++i) {
            const int32_t values[3] = {i, -i, i / 2};
            int32_t fill = 0;
            if (!driver.SendPositions(id, values, 3, nullptr, &fill)) {
                std::fprintf(stderr, "SendPositions failed at entry %d\n", i);
                return 1;
            }
        }
        driver.Flush(id, true);
        const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
        const double used = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        driver.CloseModule(id);
        rates.push_back(positions / wall);
        cpu.push_back(used / positions * 1e6);
        std::printf("round %d: %d entries in %.3f s: %.0f entries/s, %.2f us processor time per entry\n", round,
                    positions, wall, rates.back(), cpu.back());
    }
    const double rate = Median(rates);
    const double target = RealTimeRate * TargetFactor;
    std::printf("median: %.0f entries/s (%.0f x the real-time rate of %.0f/s; target %.0f/s, ratio %.2f), "
                "%.2f us processor time per entry, one processor\n",
                rate, rate / RealTimeRate, RealTimeRate, target, rate / target, Median(cpu));
    return rate >= target ? 0 : 1;
}
