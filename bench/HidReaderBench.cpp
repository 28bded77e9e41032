// The pendant reader's cost, on the scripted HID transport: how long a wheel report takes
// from the device to BackEnd::SetHandWheelPos through the reader thread and the XHC
// WHB04B-6 decoder, and how much processor time a reader uses while it has nothing to do.
//
// BM_ReportToWheelPos: one report at a time, the next after the last arrived; the reader
// waits in its read when the report comes (no pause between cycles), so the figure is the
// wake-up and decoding alone. BM_ReportToWheelPosWithCycle: the same with the program's
// times (100 ms read, 20 ms pause) and reports at random moments: a report that comes
// during the pause waits for it, so the latency is at most the pause plus the above.
// BM_IdleReader: processor time of the process per second of wall time while the only
// other thread, a reader, has no ids (it sleeps, 0), has an open device that sends nothing
// and has no wait handle (it waits in its reads, 1), or has such a device with a wait
// handle, as the program's hidraw nodes have (it sleeps in poll until a report, 2).

#include "pendant/HID_API.h"
#include "pendant/USB_XHC04B.h"
#include "core/Logging.h"
#include "machine/BackEnd.h"

#include "../tests/support/FakeHidTransport.h"
#include "../tests/support/PipeHidTransport.h"

#include <benchmark/benchmark.h>

#include <wx/event.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// Records when the last wheel position arrived.
class WheelMachine : public BackEnd {
public:
    void SetHandWheelPos(std::uint32_t position, std::uint32_t, std::uint32_t) override
    {
        arrived_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        count_.fetch_add(1, std::memory_order_release);
        (void)position;
    }
    int Count() const { return count_.load(std::memory_order_acquire); }
    Clock::time_point Arrived() const
    {
        return Clock::time_point(Clock::duration(arrived_.load(std::memory_order_acquire)));
    }

private:
    std::atomic<Clock::rep> arrived_{0};
    std::atomic<int> count_{0};
};

// The pendant's reader on HID_API with the bench's times.
class TimedReader : public PendantReader {
public:
    TimedReader(ReportCallback report, ConnectCallback connect, int mode, HidReaderTimings timings)
        : reader_(
              [report = std::move(report)](const std::uint8_t* r, int n, std::uint32_t stamp) {
                  report(r, static_cast<std::size_t>(n), stamp);
              },
              std::move(connect), mode, nullptr, nullptr, std::move(timings))
    {
    }
    void SetDeviceIds(std::uint16_t vendorId, std::uint16_t productId) override
    {
        reader_.SetDeviceIds(vendorId, productId);
    }
    bool WaitUntilEnumerated() override { return reader_.WaitUntilEnumerated(std::chrono::seconds(5)); }
    bool IsConnected() const override { return reader_.IsConnected(); }
    void EnableReading() override { reader_.EnableReading(); }
    void ClearCallbacks() override { reader_.ClearCallbacks(); }
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override
    {
        return reader_.SendFeatureReport(data, length);
    }

private:
    HID_API reader_;
};

const char* const In = "/dev/hidraw-in";
const char* const Out = "/dev/hidraw-out";

std::vector<std::uint8_t> Detent(int n)
{
    // Report id 4, no key, step selector 13, axis X (17), one detent either way.
    return {4, 0x5A, 0, 0, 13, 17, static_cast<std::uint8_t>(n % 2 ? 1 : 0xFF), 0};
}

// A WHB04B-6 on the fake transport, found and read by its decoder; the reader made with
// the given times.
struct Rig {
    explicit Rig(HidReaderTimings timings)
    {
        SetLogCategoryMask(0);
        transport->AddDevice(FakeHidTransport::Entry(In, 0x10CE, 0xEB93, 0, 1));
        transport->AddDevice(FakeHidTransport::Entry(Out, 0x10CE, 0xEB93, 0, 2));
        ActiveBackEnd.store(&machine);
        HidTransport::Install(transport);
        auto factory = [timings](PendantReader::ReportCallback report, PendantReader::ConnectCallback connect,
                                 int mode, PendantReader::ReportCallback) -> std::unique_ptr<PendantReader> {
            return std::make_unique<TimedReader>(std::move(report), std::move(connect), mode, timings);
        };
        pendant = std::make_unique<USB_XHC04B>(&window, factory);
        if (!pendant->Init()) std::abort();
        // The selectors settle on X first: the report that selects drops its detents.
        transport->PushReport(In, {4, 0x5A, 0, 0, 13, 17, 0, 0});
        if (!transport->WaitFor([](FakeHidTransport& f) { return f.QueuedLocked(In) == 0; })) std::abort();
    }
    ~Rig()
    {
        pendant.reset();
        ActiveBackEnd.store(nullptr);
        HidTransport::Install(nullptr);
    }
    // Sends report n and waits for its wheel position; the time from the send.
    double Latency(int n)
    {
        const int before = machine.Count();
        const Clock::time_point sent = Clock::now();
        transport->PushReport(In, Detent(n));
        const Clock::time_point limit = sent + std::chrono::seconds(5);
        while (machine.Count() == before)
            if (Clock::now() > limit) std::abort(); // the report never reached the machine
            else std::this_thread::yield();
        return std::chrono::duration<double, std::micro>(machine.Arrived() - sent).count();
    }

    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
    WheelMachine machine;
    wxEvtHandler window;
    std::unique_ptr<USB_XHC04B> pendant;
};

void Report(benchmark::State& state, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
}

void BM_ReportToWheelPos(benchmark::State& state)
{
    HidReaderTimings timings;
    timings.cyclePause = std::chrono::milliseconds(0);
    Rig rig(timings);
    rig.Latency(0); // announces the axis once
    std::vector<double> us;
    int n = 1;
    for (auto _ : state) us.push_back(rig.Latency(n++));
    Report(state, us);
}
BENCHMARK(BM_ReportToWheelPos)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ReportToWheelPosWithCycle(benchmark::State& state)
{
    Rig rig(HidReaderTimings{});
    rig.Latency(0);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> gapMs(0, 25);
    std::vector<double> us;
    int n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
        state.ResumeTiming();
        us.push_back(rig.Latency(n++));
    }
    Report(state, us);
}
BENCHMARK(BM_ReportToWheelPosWithCycle)->Iterations(200)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time per wall second while the benchmark thread sleeps `seconds`.
double CpuShare(double seconds)
{
    const double cpu = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (ProcessCpuSeconds() - cpu) / wall;
}

void BM_IdleReader(benchmark::State& state)
{
    SetLogCategoryMask(0);
    const bool withDevice = state.range(0) != 0;
    const bool waitHandle = state.range(0) == 2;
    const HidDeviceInfo entry = FakeHidTransport::Entry(In, 0x10CE, 0xEB93, 0, 1);
    std::shared_ptr<HidTransport> transport;
    if (waitHandle) {
        transport = std::make_shared<PipeHidTransport>(entry);
    } else {
        auto scripted = std::make_shared<FakeHidTransport>();
        scripted->AddDevice(entry);
        transport = scripted;
    }
    HID_API reader(nullptr, nullptr, HID_API::ModeCollections, nullptr, transport);
    if (withDevice) {
        reader.SetDeviceIds(0x10CE, 0xEB93);
        if (!reader.WaitUntilEnumerated(std::chrono::seconds(5)) || !reader.IsConnected()) std::abort();
        reader.EnableReading();
    }
    double share = 0.0;
    for (auto _ : state) share = CpuShare(2.0);
    state.counters["cpu_us_per_s"] = share * 1e6;
    state.SetLabel(waitHandle   ? "open device with a wait handle, no reports"
                   : withDevice ? "open device, no reports"
                                : "no device ids");
}
BENCHMARK(BM_IdleReader)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
