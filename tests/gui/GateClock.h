#pragma once

// For the window tests of shut-down macros: paces the window's simulated machine at a
// millisecond a tick until the test opens the gate, then lets it run without waiting. A
// long dwell lasts until the gate opens, while the machine still takes commands between
// its ticks. It must outlive the window, whose machine may still use it.

#include "motion/TickClock.h"

#include <atomic>
#include <chrono>
#include <thread>

class GateClock : public TickClock {
public:
    void Sleep(int) override
    {
        if (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> open{false};
};
