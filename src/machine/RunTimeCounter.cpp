#include "machine/RunTimeCounter.h"

#include "machine/MachineState.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

constexpr int ToolLifeVar = 928;

int64_t SystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::atomic<RunTimeClock> clockSource{nullptr};

int64_t Now()
{
    const RunTimeClock clock = clockSource.load();
    return clock ? clock() : SystemSeconds();
}

// Base, start time and running flag change together and are read by any thread. Readers
// take a consistent snapshot without a lock: the sequence number is odd while a writer
// is at work and changes with every write, and a reader that saw it move reads again.
// Writers (the worker thread, the variable loads) are serialised among themselves.
class Counter {
public:
    struct State {
        double base;
        int64_t start;
        bool running;
    };

    State Read() const
    {
        for (;;) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            if (before & 1u) continue;
            const State s{base_.load(std::memory_order_relaxed), start_.load(std::memory_order_relaxed),
                          running_.load(std::memory_order_relaxed)};
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before) return s;
        }
    }

    template <typename Change>
    void Write(Change change)
    {
        std::lock_guard lock(writers_);
        State s{base_.load(std::memory_order_relaxed), start_.load(std::memory_order_relaxed),
                running_.load(std::memory_order_relaxed)};
        change(s);
        const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        base_.store(s.base, std::memory_order_relaxed);
        start_.store(s.start, std::memory_order_relaxed);
        running_.store(s.running, std::memory_order_relaxed);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

private:
    std::mutex writers_;
    std::atomic<uint32_t> sequence_{0};
    std::atomic<double> base_{0.0};
    std::atomic<int64_t> start_{0};
    std::atomic<bool> running_{false};
};

Counter& TheCounter()
{
    static Counter counter;
    return counter;
}

// The counter counts only for a tool with a life limit. Asked before any counter lock is
// taken: the variable may be loaded from its file under the variable store's lock, which
// in turn sets the base.
bool ToolLifeCounts()
{
    MachineState* active = ActiveMachineState.load();
    return active && active->GetVar(ToolLifeVar) != 0.0;
}

double RunTimeOf(const Counter::State& s, bool counts, int64_t now)
{
    if (!s.running || !counts) return s.base;
    return s.base + static_cast<double>(now - s.start) / 60.0;
}

} // namespace

void SetRunTimeBase(double minutes)
{
    TheCounter().Write([minutes](Counter::State& s) { s.base = minutes; });
}

void StartRunTimer()
{
    const int64_t now = Now();
    TheCounter().Write([now](Counter::State& s) {
        s.start = now;
        s.running = true;
    });
}

void StopRunTimer()
{
    const bool counts = ToolLifeCounts();
    const int64_t now = Now();
    TheCounter().Write([counts, now](Counter::State& s) {
        s.base = RunTimeOf(s, counts, now);
        s.running = false;
    });
}

double GetRunTime()
{
    const Counter::State s = TheCounter().Read();
    if (!s.running) return s.base;
    return RunTimeOf(s, ToolLifeCounts(), Now());
}

RunTimeClock SetRunTimeClock(RunTimeClock clock)
{
    return clockSource.exchange(clock);
}
