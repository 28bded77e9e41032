#pragma once

// Runs a piece of work in a child process, for the tests of bounds on hostile input: a
// hang or a runaway allocation ends the child, not the test's process. The child is ended
// at a time limit meant to be generous (only a hang reaches it), and the result tells
// how much memory the child held at most beyond what it started with, so a test checks
// memory in proportion to its input, not seconds.
//
// The work runs in a copy of the test's process with only the calling thread: it must not
// wait for the test's other threads. Its int result is the child's exit code (0..255);
// gtest assertions inside it are not seen by the parent. With `extraAddressSpaceMb` the
// child may map only that much beyond what it has at the start, so that a runaway
// allocation fails at once instead of taking the machine's memory (not in the sanitizer
// builds, whose shadow memory maps far more).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildRunResult {
    bool finished = false; // it ended by itself within the limit
    int exitCode = -1;     // its exit code; -1 when a signal ended it
    long peakGrowthKb = 0; // its largest resident set above the test's at the start
};

// Whether this build carries a sanitizer, whose shadow memory and quarantine of freed
// blocks make a process's memory no measure of what the code itself holds.
constexpr bool SanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// The process's mapped and resident memory (kB), from /proc/self/statm.
inline void ProcessMemoryKb(long& mappedKb, long& residentKb)
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) pages = resident = 0;
        std::fclose(f);
    }
    const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    mappedKb = pages * pageKb;
    residentKb = resident * pageKb;
}

inline ChildRunResult RunInChild(const std::function<int()>& work, std::chrono::seconds limit,
                                 long extraAddressSpaceMb = 0)
{
    ChildRunResult result;
    long mappedKb = 0, startKb = 0;
    ProcessMemoryKb(mappedKb, startKb);
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        if (extraAddressSpaceMb > 0 && !SanitizedBuild()) {
            const rlim_t bytes = (static_cast<rlim_t>(mappedKb) + static_cast<rlim_t>(extraAddressSpaceMb) * 1024) * 1024;
            const rlimit space{bytes, bytes};
            if (mappedKb == 0 || ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
        }
        ::_exit(work());
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage usage {};
    for (;;) {
        const pid_t got = ::wait4(child, &status, WNOHANG, &usage);
        if (got == child) {
            result.finished = true;
            break;
        }
        if (got < 0 || std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result.finished && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.peakGrowthKb = usage.ru_maxrss - startKb;
    return result;
}
