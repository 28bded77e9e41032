/*
 * Runs real programs and small shell scripts to check how child processes are started, fed,
 * limited and collected. A script or recorder in a temporary folder reports what reached it, and
 * the test compares that with what was handed over. Failed starts come back as errno values, apart
 * from the exit code of a program that did run. Descriptor numbers matter in two tests: one closes
 * its marked descriptor again, the other does its work in a child process so that the test
 * program's own descriptors stay as they were.
 */
#include "platform/Process.h"

#include "ArgvRecorder.h"
#include "ChildRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(ProcessTest, ArgumentsArriveVerbatimWithoutAShell)
{
    TempDir dir;
    ArgvRecorder recorder(dir, "record");
    // Three of the arguments would create this file if a shell read them, so its absence shows
    // that none did, beside the word for word comparison.
    const std::string pwned = (dir.Path() / "pwned").string();
    const std::vector<std::string> args = {
        ";rm -rf \"$HOME\"",
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        "two words",
        "'single' \"double\"",
        "line\nbreak",
        "*",
        "",
        "-n",
        "| cat > " + pwned,
    };
    // The program itself comes first in argv, while the recorder's list is compared with the
    // arguments after it.
    std::vector<std::string> argv = {recorder.Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());

    const ProcessOutput run = RunProcess(argv, 10s);

    ASSERT_EQ(run.startError, 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(recorder.Arguments(), args);
    EXPECT_FALSE(std::filesystem::exists(pwned)) << "an argument was run as a command";
}

TEST(ProcessTest, ReportsWhyAProgramDidNotStart)
{
    pid_t pid = -1;
    EXPECT_EQ(StartProcess({"corvanto-no-such-program"}, pid), ENOENT);
    EXPECT_EQ(StartProcess({}, pid), EINVAL);
    EXPECT_EQ(RunProcess({"/nonexistent/program"}, 1s).startError, ENOENT);
}

TEST(ProcessTest, RunCollectsOutputAndExitCode)
{
    TempDir dir;
    const auto script = dir.Write("script", "#!/bin/sh\nprintf 'out put'\nexit 3\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    const ProcessOutput run = RunProcess({script.string()}, 10s);

    EXPECT_EQ(run.output, "out put");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(run.timedOut);
}

TEST(ProcessTest, ChildReadsEndOfInputAndSeesNoDescriptorOfOurs)
{
    // A descriptor the test opens without close-on-exec at a number no child would use.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // A copy made by dup2 does not have close-on-exec set, so 57 would pass to every child unless
    // the start closes it.
    ASSERT_EQ(dup2(fd, 57), 57);
    close(fd);

    const ProcessOutput fds = RunProcess({"ls", "/proc/self/fd"}, 10s);
    // cat with our terminal or pipe as input would block; /dev/null ends it at once.
    const ProcessOutput cat = RunProcess({"cat"}, 10s);
    // Closed only after both runs, since 57 has to be open in this process while the children
    // start.
    close(57);

    ASSERT_EQ(fds.exitCode, 0);
    EXPECT_EQ(fds.output.find("57"), std::string::npos) << fds.output;
    EXPECT_EQ(cat.exitCode, 0);
    EXPECT_EQ(cat.output, "");
    EXPECT_FALSE(cat.timedOut);
}

// The descriptor handed over arrives as the child's descriptor 3, also when ours has that
// number already; nothing else of ours does: no other descriptor, no variable, no process
// group.
TEST(ProcessTest, AHandedDescriptorArrivesAsThreeAndNothingElseOfOurs)
{
    TempDir dir;
    // Tells its descriptors and the test's variable through its descriptor 3.
    const auto script = dir.Write("tell", "#!/bin/sh\nprintf '%s|%s' \"$(ls /proc/self/fd | tr '\\n' ' ')\" "
                                          "\"$CORVANTO_TEST_MARK\" >&3\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // In a child process of the test's, whose descriptors it may number as it likes.
    for (const bool ourThree : {false, true}) {
        // Each step that fails returns a number of its own, which becomes the child's exit code
        // and names the step in the message; 0 means that all went well.
        const ChildRunResult run = RunInChild(
            [&] {
                setenv("CORVANTO_TEST_MARK", "inherited", 1);
                const int stray = open("/dev/null", O_RDONLY);
                if (dup2(stray, 57) != 57) return 10;
                int pair[2];
                if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 11;
                int handed = pair[1];
                if (ourThree) {
                    // The harder case: the descriptor already is 3 and has close-on-exec set.
                    // Duplicating 3 onto itself with dup2 would leave that flag on, and the script
                    // would find no descriptor 3.
                    if (dup3(pair[1], 3, O_CLOEXEC) != 3) return 12;
                    close(pair[1]);
                    handed = 3;
                }
                pid_t pid = -1;
                if (StartProgramWithDescriptor({script.string()}, handed, pid) != 0) return 13;
                if (getpgid(pid) != pid) return 14; // a process group of its own
                // The read below ends only when every copy of this end is closed. Keeping ours
                // open would make it wait for ever, even after the script has ended.
                close(handed);
                std::string told;
                char buffer[256];
                for (ssize_t n; (n = read(pair[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
                if (WaitProcess(pid) != 0) return 15;
                std::fprintf(stderr, "told: %s\n", told.c_str());
                // The space put in front lets a number at the very start of the list match as
                // well, and the spaces around 3 keep 13 or 30 from matching.
                if ((" " + told).find(" 3 ") == std::string::npos) return 16;
                if ((" " + told).find(" 57 ") != std::string::npos) return 17;
                // The script writes the variable after the bar, so a bar with nothing behind it
                // means that the variable was not set.
                if (told.substr(told.find('|')) != "|") return 18; // no variable of ours
                return 0;
            },
            std::chrono::seconds(30));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << (ourThree ? "ours was 3" : "ours was another") << ": the step that failed";
    }
    pid_t pid = -1;
    EXPECT_EQ(StartProgramWithDescriptor({"sh"}, 0, pid), ENOENT) << "no search in PATH";
}

TEST(ProcessTest, ProgramRunningPastTheLimitIsKilled)
{
    const auto start = std::chrono::steady_clock::now();
    const ProcessOutput run = RunProcess({"sleep", "30"}, 200ms);

    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, -1);
    // Well below the 30 seconds of the sleep, so passing means it was cut short, with room for a
    // slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST(ProcessTest, ReleasedChildLeavesNoZombie)
{
    pid_t pid = -1;
    ASSERT_EQ(StartProcess({"true"}, pid, StartMode::Detached), 0);
    ReleaseProcess(pid);

    // A zombie still answers kill(pid, 0); a collected child does not.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The child may be collected some time after ReleaseProcess returns, so this polls, but for 10
    // seconds at most; a child still there then fails the checks below.
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessTest, ExecutablePathNamesThisProgram)
{
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // The name of the test program as built; it has to change here if the program is renamed.
    EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
}
