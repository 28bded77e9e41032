#include "import/ImportYield.h"

#include <chrono>
#include <thread>

namespace {

// The clock is read once in this many calls; a call costs a few nanoseconds otherwise.
constexpr unsigned CallsPerClockRead = 1024;
constexpr auto YieldInterval = std::chrono::milliseconds(4);

} // namespace

void ImportYield()
{
    thread_local unsigned calls = 0;
    thread_local std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    if (++calls < CallsPerClockRead) return;
    calls = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < YieldInterval) return;
    std::this_thread::yield();
    last = std::chrono::steady_clock::now();
}
