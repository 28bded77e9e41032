#include "platform/RealTimeScheduling.h"

#include "RealTimeGrant.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

// Takes CAP_SYS_NICE out of the calling thread's effective set (capabilities belong to a
// thread on Linux); false when that failed.
bool DropNiceRight()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

int Policy()
{
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    return policy;
}

} // namespace

// A thread gets the round-robin class at the priority it asks for as far as the system
// grants it (asked of the scheduler directly): with the right (root, CAP_SYS_NICE) in full;
// without it, as high as RLIMIT_RTPRIO reaches, and with a limit of 0 it keeps the normal
// class. Limits above the hard limit need a right the test may not have; those cases are
// left out.
TEST(RealTimeSchedulingTest, AThreadGetsAsMuchAsTheSystemGrants)
{
    const int system = RealTimeGrantedUpTo(MotionLinkRealTimePriority);
    std::thread([system] {
        EXPECT_EQ(ApplyRealTimePriority(MotionLinkRealTimePriority), system);
        EXPECT_EQ(GetRealTimePriority(), system);
        EXPECT_EQ(Policy(), system > 0 ? SCHED_RR : SCHED_OTHER);
    }).join();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
    for (const rlim_t limit : {rlim_t{0}, rlim_t{5}, rlim_t{50}}) {
        const rlimit trial{limit, limit > saved.rlim_max ? limit : saved.rlim_max};
        if (setrlimit(RLIMIT_RTPRIO, &trial) != 0) continue;
        bool dropped = false;
        int granted = -1;
        int policy = -1;
        std::thread([&] {
            dropped = DropNiceRight();
            granted = ApplyRealTimePriority(MotionLinkRealTimePriority);
            policy = Policy();
        }).join();
        ASSERT_TRUE(dropped);
        const int expected = limit < static_cast<rlim_t>(MotionLinkRealTimePriority) ? static_cast<int>(limit)
                                                                                      : MotionLinkRealTimePriority;
        EXPECT_EQ(granted, expected) << "limit " << limit;
        EXPECT_EQ(policy, expected > 0 ? SCHED_RR : SCHED_OTHER) << "limit " << limit;
    }
    setrlimit(RLIMIT_RTPRIO, &saved);
}
