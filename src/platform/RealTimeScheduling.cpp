/*
 * Asks the kernel for the wanted round-robin priority, retries at the user's limit when refused,
 * and returns what the thread then really has by reading it back.
 */
#include "platform/RealTimeScheduling.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

bool SetRoundRobin(int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

} // namespace

int ApplyRealTimePriority(int priority)
{
    const int wanted = std::clamp(priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
    if (SetRoundRobin(wanted)) return GetRealTimePriority();
    // Not allowed as asked: as far as the user's limit reaches.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return GetRealTimePriority();
    // With 20 wanted and a soft limit of 10 this gives 10.
    const int allowed = limit.rlim_cur == RLIM_INFINITY ? wanted : std::min<int>(wanted, static_cast<int>(limit.rlim_cur));
    // Skipped when the thread already runs at this priority or higher, so the fallback never
    // lowers it.
    if (allowed > GetRealTimePriority()) SetRoundRobin(allowed);
    return GetRealTimePriority();
}

int GetRealTimePriority()
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return 0;
    return policy == SCHED_RR || policy == SCHED_FIFO ? param.sched_priority : 0;
}
