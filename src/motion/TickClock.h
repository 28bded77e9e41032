#pragma once

// The time base of the simulated machine: every tick of its motion and every step of a
// dwell sleeps through this clock. The program uses the real one, so the simulated machine
// moves in real time; the tests put in a clock that counts the ticks and returns at once.
class TickClock {
public:
    TickClock() = default;
    virtual ~TickClock() = default;
    TickClock(const TickClock&) = delete;
    TickClock& operator=(const TickClock&) = delete;

    // Waits for the given milliseconds (on the worker thread).
    virtual void Sleep(int milliseconds);

    // The real-time clock that a machine uses unless it is given another.
    static TickClock& RealTime();
};
