#include "core/AxisAssignment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Homing detaches and re-attaches motors on the worker thread while other threads read
// which axis each motor drives.
TEST(AxisAssignmentConcurrency, DetachingWhileOthersRead)
{
    AxisAssignment a;
    a.Build({1, 1, 2, 3}, {});
    std::atomic<bool> done{false};
    std::thread homing([&] {
        for (int i = 0; i < 2000; ++i) {
            a.DetachMaster(0);
            a.AttachMotors(0);
            a.DetachSlave(0);
            a.AttachMotors(0);
        }
        done = true;
    });
    int seen = 0;
    while (!done) {
        const int axis = a.GetMotorAxis(1);
        EXPECT_TRUE(axis == 0 || axis == -1);
        EXPECT_EQ(a.GetMotorAxis(2), 1);
        ++seen;
    }
    homing.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(a.GetMotorAxis(0), 0);
    EXPECT_EQ(a.GetMotorAxis(1), 0);
}
