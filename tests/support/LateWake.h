#pragma once

// A busy computer on demand, for the tests' waits: with CORVANTO_TEST_LATE_MS=N in the
// environment, every wait for a state returns N ms after it saw the state, as a test thread
// that a loaded computer kept off the processor would. A test that fails then acts on a
// state that the machine, the module or a timer leaves by itself: the test must make the
// state stay (the emulated module's hold, a held clock, a dialog that stands) instead of
// hoping to be quick. Unset or 0, nothing changes.

#include <chrono>
#include <cstdlib>
#include <thread>

inline void WakeLate()
{
    static const long lateMs = [] {
        const char* value = std::getenv("CORVANTO_TEST_LATE_MS");
        return value ? std::strtol(value, nullptr, 10) : 0L;
    }();
    if (lateMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
}
