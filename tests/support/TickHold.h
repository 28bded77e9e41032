#pragma once

// For tests of the simulated machine: holds its motion at a tick until a command waits for
// its worker. A test that sends a command "while the machine moves" cannot rely on the
// motion still being under way when the worker takes the command: on a busy machine the
// test's thread can be kept off the processor for longer than the whole motion lasts.
// Held, the motion goes on by one tick per command that arrives, so the command always
// finds it under way, and the test reads the state the command left before the motion
// goes on. The clock of the test calls Wait on the worker thread at each tick.
#include "machine/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <thread>

class TickHold {
public:
    // Called on the worker thread: while the hold is on, waits until a command waits for
    // `worker`. A hold that no command ends gives up after a while: the test then fails on
    // what it sees instead of hanging until the test runner's limit.
    void Wait(const WorkerThread& worker) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (on_ && !worker.CmdPending() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Hold() { on_ = true; }
    // The motion runs freely again.
    void Release() { on_ = false; }
    bool IsOn() const { return on_; }

private:
    std::atomic<bool> on_{false};
};
