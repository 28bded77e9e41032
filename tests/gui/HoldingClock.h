#pragma once

// For the window tests of runs on the simulated machine: a clock that paces the window's
// simulated machine at ten (or `factor`) times real time, keeps every position the machine stands at a
// tick (its own path, whatever the test's thread saw of it), and can hold the motion:
// while the hold is on and `holdWhen` (read on the worker thread at every tick) is true,
// the motion waits for a command to the machine, so the operator's Stop finds the run
// where the test wants it however long the test's thread was kept waiting.

#include "core/Coordinates.h"
#include "machine/BackEnd.h"
#include "machine/WorkerThread.h"
#include "motion/TickClock.h"

#include "TickHold.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class HoldingClock : public TickClock {
public:
    explicit HoldingClock(const WorkerThread& worker, int factor = 10) : worker_(worker), factor_(factor) {}
    void Sleep(int milliseconds) override
    {
        if (BackEnd* machine = ActiveBackEnd.load()) {
            const AxisVector at = machine->GetCurrentPosition();
            std::lock_guard<std::mutex> lock(mutex_);
            if (path_.empty() || (path_.back() - at).Length() > 1e-9) path_.push_back(at);
        }
        if (hold.IsOn() && holdWhen && holdWhen()) hold.Wait(worker_);
        std::this_thread::sleep_for(std::chrono::microseconds(1000 * milliseconds / factor_));
    }
    // Every position the machine stood at a tick since the last call, in order: the
    // machine's own path, whatever the test's thread saw of it.
    std::vector<AxisVector> TakePath()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(path_, {});
    }
    // Set before the motion starts.
    std::function<bool()> holdWhen;
    TickHold hold;

private:
    const WorkerThread& worker_;
    const int factor_;
    std::mutex mutex_;
    std::vector<AxisVector> path_;
};

