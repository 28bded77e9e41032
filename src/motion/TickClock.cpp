/*
 * Sleeps the calling thread and hands out one clock shared program-wide.
 */
#include "motion/TickClock.h"

#include <chrono>
#include <thread>

void TickClock::Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TickClock& TickClock::RealTime()
{
    static TickClock clock;
    return clock;
}
