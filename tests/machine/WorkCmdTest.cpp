#include "machine/ThreadPriority.h"
#include "machine/WorkCmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Takes the right to raise priorities from the calling thread alone (capabilities are
// per thread), so that only RLIMIT_NICE decides, as for an ordinary user.
bool DropNiceCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TEST(WorkCmdTest, NewCommandIsClearedStartMessage)
{
    const WorkCmd cmd;
    EXPECT_EQ(cmd.type, CmdStart);
    EXPECT_EQ(cmd.axis, 0);
    EXPECT_EQ(cmd.axis2, 0);
    EXPECT_EQ(cmd.text, nullptr);
    EXPECT_EQ(cmd.value, 0.0);
    EXPECT_EQ(cmd.value2, 0.0);
    EXPECT_FALSE(cmd.flag || cmd.flag2 || cmd.flag3);
    EXPECT_TRUE(cmd.position == AxisVector());
    EXPECT_EQ(cmd.GetState(), Message::State::New);
}

// The worker frees the sender before long actions: a run, a jog, a direct move, homing
// and the start of a handwheel jog; everything else replies after handling.
TEST(WorkCmdTest, EarlyReplyCommands)
{
    struct Case {
        std::int32_t type;
        bool flag;
        bool early;
    };
    const Case cases[] = {
        {CmdRunProgram, false, true}, {CmdJog, false, true},          {CmdDirectMove, true, true},
        {CmdHome, false, true},       {CmdHandWheelJog, true, true},  {CmdHandWheelJog, false, false},
        {CmdBreak, true, false},      {CmdResume, false, false},      {CmdFeedOverride, false, false},
        {CmdSpindleOverride, true, false}, {CmdQuit, false, false},   {CmdStopJog, false, false},
        {CmdPollIo, false, false},    {CmdSetOutput, true, false},    {CmdWaitIdle, false, false},
        {CmdForceOutput, true, false}, {CmdUnlockDoor, false, false}, {CmdSetThc, true, false},
        {CmdStart, false, false},     {99, true, false},
    };
    for (const auto& c : cases) {
        WorkCmd cmd(c.type);
        cmd.flag = c.flag;
        EXPECT_EQ(RepliesBeforeExecution(cmd), c.early) << "type " << c.type << " flag " << c.flag;
    }
}

TEST(ThreadPriorityTest, PriorityScaleMapsOntoNiceValues)
{
    const std::pair<int, int> cases[] = {
        {50, 0}, {90, -16}, {100, -20}, {0, 19}, {75, -10}, {25, 10}, {-5, 19}, {150, -20},
    };
    for (const auto& [priority, nice] : cases) EXPECT_EQ(PriorityToNice(priority), nice) << priority;
}

// Whatever the process may do, applying a priority never fails: a lower priority is
// always granted, a higher one as far as allowed.
TEST(ThreadPriorityTest, ApplyingGetsAsCloseAsAllowed)
{
    std::thread([] {
        const int start = GetThreadNice();
        const int raised = ApplyThreadPriority(90);
        EXPECT_GE(raised, PriorityToNice(90));
        EXPECT_LE(raised, start);
        EXPECT_EQ(GetThreadNice(), raised);
        EXPECT_EQ(ApplyThreadPriority(0), 19);
    }).join();
}

// Without the right to raise priorities, the thread takes the highest one RLIMIT_NICE
// grants (20 - limit) and, with none granted, keeps its own. Limits above the hard limit
// need a right the test may not have; those cases are left out.
TEST(ThreadPriorityTest, WithoutTheRightTheNiceLimitDecides)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NICE, &saved), 0);
    for (const rlim_t limit : {rlim_t{0}, rlim_t{25}, rlim_t{30}}) {
        const rlimit trial{limit, limit > saved.rlim_max ? limit : saved.rlim_max};
        if (setrlimit(RLIMIT_NICE, &trial) != 0) continue;
        bool dropped = false;
        int start = 0;
        int result = 0;
        std::thread([&] {
            dropped = DropNiceCapability();
            start = GetThreadNice();
            result = ApplyThreadPriority(90);
        }).join();
        ASSERT_TRUE(dropped);
        const int granted = std::max(PriorityToNice(90), 20 - static_cast<int>(limit));
        EXPECT_EQ(result, std::min(start, granted)) << "limit " << limit;
    }
    setrlimit(RLIMIT_NICE, &saved);
}
