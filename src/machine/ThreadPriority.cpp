#include "machine/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int HighestNice = -20;
constexpr int LowestNice = 19;

// On Linux, PRIO_PROCESS with a thread id addresses that one thread.
bool SetNice(int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0; }

// The highest priority (lowest nice value) an unprivileged thread may take:
// RLIMIT_NICE holds 20 - nice.
int RlimitNiceFloor()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return LowestNice + 1;
    if (limit.rlim_cur == RLIM_INFINITY) return HighestNice;
    return 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
}

} // namespace

int PriorityToNice(int priority)
{
    const int clamped = std::clamp(priority, 0, 100);
    const int nice = static_cast<int>(std::lround((50 - clamped) * 0.4));
    return std::clamp(nice, HighestNice, LowestNice);
}

int GetThreadNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

int ApplyThreadPriority(int priority)
{
    const int wanted = PriorityToNice(priority);
    const int current = GetThreadNice();
    if (wanted == current || SetNice(wanted)) return GetThreadNice();
    // Not allowed as far as asked: take the highest priority the limit grants, if that
    // is any higher than what the thread has.
    const int allowed = std::max(wanted, RlimitNiceFloor());
    if (allowed < current) SetNice(allowed);
    return GetThreadNice();
}
