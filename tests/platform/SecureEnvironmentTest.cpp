/*
 * Checks what a program gives up when it runs with more rights than its caller: environment
 * variables that name loadable modules, and Linux capabilities. The variable test works in the
 * test process itself. The capability tests run in children, because a dropped capability cannot
 * be regained and a later test still looks at the parent's own sets. Each child tells which step
 * failed through its exit code, with 0 for success. InSet reads the kernel's view in /proc, so the
 * drops are not judged by their own return value alone.
 */
#include "platform/SecureEnvironment.h"

#include "ChildRun.h"

#include <gtest/gtest.h>

#include <linux/capability.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The variables a caller could name its own code in, and one that is no such variable.
const std::vector<std::string> ModuleVariables = {
    "GTK_MODULES",       "GTK3_MODULES",          "GTK_PATH",           "GIO_EXTRA_MODULES",
    "GDK_PIXBUF_MODULE_FILE", "GTK_IM_MODULE_FILE", "LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_FILENAMES",
    "GST_PLUGIN_PATH",   "VK_ICD_FILENAMES",
};

// Overwrites values already in the environment (last argument 1), so the test starts from the same
// state wherever it runs. CORVANTO_TEST_KEPT is the control that must survive the clearing.
void SetAll()
{
    for (const std::string& name : ModuleVariables) setenv(name.c_str(), "/tmp/caller/own.so", 1);
    setenv("CORVANTO_TEST_KEPT", "kept", 1);
}

// Whether the calling thread holds the capability in the set ("CapEff", "CapBnd", ...) as
// /proc/self/status shows it.
bool InSet(const std::string& set, int capability)
{
    // Capabilities belong to a thread, so the calling thread's own entry is read.
    std::ifstream status("/proc/thread-self/status");
    // The name must start the line and be followed by the colon. The rest is a hexadecimal mask
    // with one bit per capability: CAP_NET_RAW is 13, so 0000000000002000 shifted right by 13
    // leaves 1. A set without a line counts as not holding the capability.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(set + ":", 0) == 0) return (std::stoull(line.substr(set.size() + 1), nullptr, 16) >> capability) & 1;
    return false;
}

} // namespace

TEST(SecureEnvironment, SecureModeClearsTheModuleVariablesAndNothingElse)
{
    SetAll();
    // Without secure mode nothing is removed and the returned list is empty.
    EXPECT_TRUE(ClearModuleVariables(false).empty());
    for (const std::string& name : ModuleVariables) EXPECT_NE(std::getenv(name.c_str()), nullptr) << name;

    const std::vector<std::string> cleared = ClearModuleVariables(true);
    // Each name must be both gone and reported. Further names in the list are accepted, since the
    // run's own environment may hold others.
    for (const std::string& name : ModuleVariables) {
        EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name;
        EXPECT_NE(std::find(cleared.begin(), cleared.end(), name), cleared.end()) << name;
    }
    ASSERT_NE(std::getenv("CORVANTO_TEST_KEPT"), nullptr);
    EXPECT_STREQ(std::getenv("CORVANTO_TEST_KEPT"), "kept");
    EXPECT_TRUE(ClearModuleVariables(true).empty()) << "nothing set, nothing told";
    unsetenv("CORVANTO_TEST_KEPT");
}

TEST(SecureEnvironment, ATestRunIsNoSecureExecution)
{
    EXPECT_FALSE(IsSecureExecution());
}

// The capability is gone from every set the process may change: root loses it from the
// bounding set too. A thread started before keeps its own sets: then the drop says so.
TEST(SecureEnvironment, ADroppedCapabilityIsInNoSetAndAThreadStartedBeforeIsTold)
{
    // Exit codes: 1 the drop failed, 2 still in one of the four sets, 3 still in the bounding set,
    // 4 a second drop failed.
    const ChildRunResult alone = RunInChild(
        [] {
            std::string problem;
            if (!DropCapability(CAP_NET_RAW, problem)) {
                std::fprintf(stderr, "%s\n", problem.c_str());
                return 1;
            }
            for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
                if (InSet(set, CAP_NET_RAW)) return 2;
            // Removing a capability from the bounding set needs CAP_SETPCAP, which an ordinary
            // user lacks, so only root is held to it.
            if (geteuid() == 0 && InSet("CapBnd", CAP_NET_RAW)) return 3;
            return DropCapability(CAP_NET_RAW, problem) ? 0 : 4; // again: nothing left to drop
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(alone.finished);
    EXPECT_EQ(alone.exitCode, 0);

    // Asked in the parent, whose sets the first child's drop did not touch.
    if (!InSet("CapPrm", CAP_NET_RAW)) GTEST_SKIP() << "the test does not hold CAP_NET_RAW: no thread can keep it";
    const ChildRunResult withThread = RunInChild(
        [] {
            std::mutex lock;
            std::condition_variable changed;
            bool started = false;
            bool done = false;
            // This thread must exist before the drop and outlive it. Its wait gives up the mutex,
            // which lets the main thread go on.
            std::thread before([&] {
                std::unique_lock hold(lock);
                started = true;
                changed.notify_all();
                changed.wait(hold, [&] { return done; });
            });
            {
                std::unique_lock hold(lock);
                changed.wait(hold, [&] { return started; });
            }
            std::string problem;
            const bool dropped = DropCapability(CAP_NET_RAW, problem);
            {
                // Setting done under the mutex keeps the wake-up from falling between the thread's
                // test of done and its sleep.
                std::lock_guard hold(lock);
                done = true;
            }
            changed.notify_all();
            before.join();
            // Success here means a refused drop whose text mentions the thread.
            return !dropped && problem.find("thread") != std::string::npos ? 0 : 1;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(withThread.finished);
    EXPECT_EQ(withThread.exitCode, 0);
}

// Every capability goes, and no program started later can gain one: root loses them from the
// bounding set too.
TEST(SecureEnvironment, AllCapabilitiesDroppedLeaveNoSetAndNoWayBack)
{
    const ChildRunResult run = RunInChild(
        [] {
            std::string problem;
            if (!DropAllCapabilities(problem)) {
                std::fprintf(stderr, "%s\n", problem.c_str());
                return 1;
            }
            for (int capability = 0; capability <= CAP_LAST_CAP; ++capability) {
                for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
                    if (InSet(set, capability)) return 2;
                if (geteuid() == 0 && InSet("CapBnd", capability)) return 3;
            }
            // The no_new_privs flag survives fork and exec and cannot be cleared, so a set-user-ID
            // program started later gains nothing.
            std::ifstream status("/proc/thread-self/status");
            bool noNewPrivileges = false;
            for (std::string line; std::getline(status, line);)
                noNewPrivileges = noNewPrivileges || line == "NoNewPrivs:\t1";
            if (!noNewPrivileges) return 4;
            return DropAllCapabilities(problem) ? 0 : 5; // again: nothing left to drop
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << "the step that failed (its reason is on standard error)";
}
