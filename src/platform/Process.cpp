#include "platform/Process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// posix_spawn's attributes and file actions, released whatever happens.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t* Attr() { return &attr_; }
    posix_spawn_file_actions_t* Actions() { return &actions_; }

private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

// What a start hands the child beyond its arguments.
struct SpawnHandOver {
    int stdoutFd = -1;      // >= 0: the child's standard output
    int passedFd = -1;      // >= 0: handed to the child as its descriptor 3
    bool ownEnvironment = true; // false: an empty environment, and argv[0] is not searched in PATH
    bool ownProcessGroup = false;
};

int Spawn(const std::vector<std::string>& argv, pid_t& pid, StartMode mode, const SpawnHandOver& handOver)
{
    if (argv.empty() || argv[0].empty()) return EINVAL;

    SpawnSetup setup;
    // A child starts with every signal at its default and none blocked, whatever the
    // toolkit did to ours (an ignored SIGPIPE would otherwise be inherited).
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (mode == StartMode::Detached) flags |= POSIX_SPAWN_SETSID;
    if (handOver.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(setup.Attr(), 0);
    }
    posix_spawnattr_setsigdefault(setup.Attr(), &all);
    posix_spawnattr_setsigmask(setup.Attr(), &none);
    posix_spawnattr_setflags(setup.Attr(), flags);

    posix_spawn_file_actions_addopen(setup.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (handOver.stdoutFd >= 0) posix_spawn_file_actions_adddup2(setup.Actions(), handOver.stdoutFd, STDOUT_FILENO);
    int keep = STDERR_FILENO;
    if (handOver.passedFd >= 0) {
        keep = STDERR_FILENO + 1;
        posix_spawn_file_actions_adddup2(setup.Actions(), handOver.passedFd, keep);
    }
    // Our sockets and files are none of the child's business.
    posix_spawn_file_actions_addclosefrom_np(setup.Actions(), keep + 1);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    if (!handOver.ownEnvironment) {
        char* none[] = {nullptr};
        return posix_spawn(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), none);
    }
    return posix_spawnp(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ);
}

} // namespace

int StartProcess(const std::vector<std::string>& argv, pid_t& pid, StartMode mode)
{
    return Spawn(argv, pid, mode, SpawnHandOver{});
}

int StartProgramWithDescriptor(const std::vector<std::string>& argv, int passed, pid_t& pid)
{
    // A descriptor that is 3 already keeps its number: the file action then clears its
    // close-on-exec mark, as POSIX asks of a dup2 onto itself.
    SpawnHandOver handOver;
    handOver.passedFd = passed;
    handOver.ownEnvironment = false;
    handOver.ownProcessGroup = true;
    return Spawn(argv, pid, StartMode::Attached, handOver);
}

int WaitProcess(pid_t pid)
{
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void ReleaseProcess(pid_t pid)
{
    std::thread([pid] { WaitProcess(pid); }).detach();
}

ProcessOutput RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    ProcessOutput result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.startError = errno;
        return result;
    }
    pid_t pid = -1;
    SpawnHandOver handOver;
    handOver.stdoutFd = fds[1];
    result.startError = Spawn(argv, pid, StartMode::Attached, handOver);
    close(fds[1]);
    if (result.startError != 0) {
        close(fds[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue; // the deadline check above ends the loop
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // end of output: the child closed it or ended
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);

    if (result.timedOut) {
        kill(pid, SIGKILL);
        WaitProcess(pid);
    } else {
        result.exitCode = WaitProcess(pid);
    }
    return result;
}

std::string ExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}
