/*
 * Turns the growth of the process's processor time between two readings into a share of the whole
 * machine; Init has to run before the first Get, which would otherwise measure from an all-zero
 * sample.
 */
#include "platform/CpuLoad.h"

#include <ctime>
#include <unistd.h>

namespace {

int64_t ReadClockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

CpuSample ReadSystemClocks()
{
    return {ReadClockNs(CLOCK_MONOTONIC), ReadClockNs(CLOCK_PROCESS_CPUTIME_ID)};
}

int ProcessorsOnline()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

CpuLoadMeter& StartupMeter()
{
    // Built on first use, so the processor count is read then and stays the same afterwards.
    static CpuLoadMeter meter;
    return meter;
}

} // namespace

CpuLoadMeter::CpuLoadMeter() : CpuLoadMeter(ProcessorsOnline(), &ReadSystemClocks) {}

CpuLoadMeter::CpuLoadMeter(int processors, Source source)
    : processors_(processors > 0 ? processors : 1), source_(source)
{
}

void CpuLoadMeter::Init() { last_ = source_(); }

double CpuLoadMeter::Get()
{
    const CpuSample now = source_();
    const int64_t elapsed = now.elapsedNs - last_.elapsedNs;
    const int64_t used = now.cpuNs - last_.cpuNs;
    last_ = now;
    if (elapsed <= 0) return 0.0;
    // For example, 500 ms of processor time over 1 s on 4 processors gives 12.5.
    return static_cast<double>(used) / static_cast<double>(elapsed) / processors_ * 100.0;
}

void InitCpuLoad() { StartupMeter().Init(); }

double GetCpuLoad() { return StartupMeter().Get(); }
