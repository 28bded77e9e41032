#pragma once

// The program's own processor load over a span of time: the processor time the process
// used (all its threads, user and system) divided by the time that passed and by the
// number of processors, in percent. The start-up takes one sample before the main window
// is built and measures once after it, to warn when something else keeps the computer
// busy. Not thread-safe: one thread (the GUI thread) uses a meter.

#include <cstdint>

// One reading: monotonic time and the process's processor time, both in nanoseconds.
struct CpuSample {
    int64_t elapsedNs = 0;
    int64_t cpuNs = 0;
};

class CpuLoadMeter {
public:
    // Where readings come from; tests put a scripted source in.
    using Source = CpuSample (*)();

    // The system's clocks and the number of processors online.
    CpuLoadMeter();
    CpuLoadMeter(int processors, Source source);

    // Takes the first sample.
    void Init();
    // The load in percent since the previous sample, which the current reading replaces.
    // A span of no time at all gives 0.
    double Get();

private:
    int processors_;
    Source source_;
    CpuSample last_;
};

// The start-up's meter: InitCpuLoad takes the first sample, GetCpuLoad measures.
void InitCpuLoad();
double GetCpuLoad();
