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

// Base, start time and running flag change together and are read by any thread; one
// small lock keeps every read a consistent set of the three.
class Counter {
public:
    struct State {
        double base = 0.0;
        int64_t start = 0;
        bool running = false;
    };

    State Read() const
    {
        std::lock_guard lock(mutex_);
        return state_;
    }

    template <typename Change>
    void Write(Change change)
    {
        std::lock_guard lock(mutex_);
        change(state_);
    }

private:
    mutable std::mutex mutex_;
    State state_;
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
