// How late the driver's timer thread fires a 5 ms timer, against cyclictest (Debian
// rt-tests) on the same machine. Both sides run one thread at normal priority that sleeps
// to absolute 5 ms marks on CLOCK_MONOTONIC and measures how late it wakes:
//   - ours: a TimeoutEvent on AlarmClock, restarted in its own Fire for the next mark;
//   - cyclictest -t1 -i5000 -l N -q --laptop -h 100000 (the --laptop switch leaves the
//     machine's power settings alone; the histogram gives every latency up to 100 ms).
// A wake-up later than a whole period skips the marks it missed, on both sides.
// They run in turns, several rounds, so a busier spell of the machine falls on both alike.
// It prints minimum, median, 99th percentile and maximum of each side and the ratio of the
// medians (ours over cyclictest's).
//
//   build/release/bench/TimerJitterBench [--cycles N] [--rounds R] [--cyclictest PATH]
//
// Exit status 0 when every run succeeded, 1 otherwise (cyclictest missing included).

#include "driver/src/AlarmClock.h"
#include "platform/Process.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t PeriodUs = 5000;
constexpr int HistogramLimitUs = 100000;

struct Summary {
    int64_t minimum = 0, median = 0, p99 = 0, maximum = 0;
    size_t count = 0;
};

Summary Summarise(std::vector<int64_t> latencies)
{
    Summary summary;
    if (latencies.empty()) return summary;
    std::sort(latencies.begin(), latencies.end());
    summary.count = latencies.size();
    summary.minimum = latencies.front();
    summary.median = latencies[latencies.size() / 2];
    summary.p99 = latencies[latencies.size() * 99 / 100];
    summary.maximum = latencies.back();
    return summary;
}

// `cycles` firings of a 5 ms timer on the driver's timer thread; the latency of each.
std::vector<int64_t> RunAlarmClock(int cycles)
{
    StatisticsBlock statistics;
    AlarmClock alarm(statistics.Statistics());
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int64_t> latencies;
    latencies.reserve(cycles);
    int64_t dueUs = 0;
    TimeoutEvent* self = nullptr;
    TimeoutEvent event(alarm, [&] {
        const int64_t now = alarm.Now();
        std::lock_guard lock(mutex);
        latencies.push_back(now - dueUs);
        if (static_cast<int>(latencies.size()) == cycles) {
            done.notify_all();
            return;
        }
        // The next absolute mark still ahead; marks a late wake-up has passed are skipped,
        // as cyclictest skips them.
        do dueUs += PeriodUs;
        while (dueUs <= now);
        self->Start(dueUs - now);
    });
    self = &event;
    {
        std::lock_guard lock(mutex);
        dueUs = alarm.Now() + PeriodUs;
        event.Start(PeriodUs);
    }
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return static_cast<int>(latencies.size()) == cycles; });
    return latencies;
}

// cyclictest's histogram ("latency count" lines) expanded into latencies; false when it
// could not run.
bool RunCyclictest(const std::string& program, int cycles, std::vector<int64_t>& latencies, std::string& error)
{
    const ProcessOutput result =
        RunProcess({program, "-t1", "-i" + std::to_string(PeriodUs), "-l" + std::to_string(cycles), "-q", "--laptop",
                    "-h" + std::to_string(HistogramLimitUs)},
                   std::chrono::seconds(cycles * PeriodUs / 1'000'000 + 30));
    if (result.startError != 0) {
        error = program + " did not start (install Debian rt-tests)";
        return false;
    }
    if (result.exitCode != 0) {
        error = program + " ended with " + std::to_string(result.exitCode);
        return false;
    }
    latencies.clear();
    std::istringstream lines(result.output);
    std::string line;
    int64_t overflows = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("# Histogram Overflows:", 0) == 0) overflows = std::strtoll(line.c_str() + 22, nullptr, 10);
        if (line.empty() || line[0] == '#') continue;
        long long latency = 0, count = 0;
        if (std::sscanf(line.c_str(), "%lld %lld", &latency, &count) == 2)
            latencies.insert(latencies.end(), static_cast<size_t>(count), latency);
    }
    // Latencies beyond the histogram count at its limit.
    latencies.insert(latencies.end(), static_cast<size_t>(overflows), HistogramLimitUs);
    if (latencies.empty()) {
        error = "no histogram in the output of " + program;
        return false;
    }
    return true;
}

void Print(const char* name, const Summary& s)
{
    std::printf("  %-12s %6zu samples   min %6lld   median %6lld   p99 %6lld   max %6lld  (us late)\n", name, s.count,
                static_cast<long long>(s.minimum), static_cast<long long>(s.median), static_cast<long long>(s.p99),
                static_cast<long long>(s.maximum));
}

} // namespace

int main(int argc, char** argv)
{
    int cycles = 400;
    int rounds = 3;
    std::string cyclictest = "cyclictest";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cycles") cycles = std::max(10, std::atoi(argv[i + 1]));
        else if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--cyclictest") cyclictest = argv[i + 1];
    }
    std::printf("5 ms timer, %d rounds of %d cycles each side, in turns\n", rounds, cycles);
    std::vector<int64_t> ours, theirs;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<int64_t> a = RunAlarmClock(cycles);
        ours.insert(ours.end(), a.begin(), a.end());
        std::vector<int64_t> b;
        std::string error;
        if (!RunCyclictest(cyclictest, cycles, b, error)) {
            std::printf("  cyclictest: %s\n", error.c_str());
            ok = false;
            break;
        }
        theirs.insert(theirs.end(), b.begin(), b.end());
    }
    const Summary our = Summarise(ours);
    Print("AlarmClock", our);
    if (!ok) return 1;
    const Summary their = Summarise(theirs);
    Print("cyclictest", their);
    std::printf("  ratio of the medians (AlarmClock / cyclictest): %.2f\n",
                their.median > 0 ? static_cast<double>(our.median) / static_cast<double>(their.median) : 0.0);
    return 0;
}
