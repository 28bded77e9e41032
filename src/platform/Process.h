#pragma once

// Starting other programs. A program always starts from an argument vector handed
// straight to the kernel: no shell sees any argument, so text from outside (a path, a
// name) reaches the program verbatim and can never become a command.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

enum class StartMode {
    Attached, // the child stays in our session (dies with a Ctrl+C on our terminal)
    Detached, // the child gets a session of its own and outlives us undisturbed
};

// Starts argv[0] with the arguments argv[1..]; a name without '/' is searched in PATH.
// The child gets our environment, standard input from /dev/null, our standard output
// and error, and no other descriptor of ours. Returns 0 and the child's id, or the
// errno that kept it from starting (ENOENT: no such program, EINVAL: empty vector).
int StartProcess(const std::vector<std::string>& argv, pid_t& pid,
                 StartMode mode = StartMode::Attached);

// Starts the program at the path argv[0] (not searched in PATH) with the arguments
// argv[1..], as StartProcess does, but with an empty environment, in a process group of its
// own (a Ctrl+C at our terminal reaches us, not it), and with our descriptor `passed` as its
// descriptor 3; it gets no other descriptor of ours. Returns 0 and the child's id, or the
// errno that kept it from starting.
int StartProgramWithDescriptor(const std::vector<std::string>& argv, int passed, pid_t& pid);

// Waits until a started child ends and returns its exit code (128 + the signal number
// when a signal ended it), or -1 when pid is not a child of ours.
int WaitProcess(pid_t pid);

// Leaves a started child to itself: a background thread collects its exit status when
// it ends, so it leaves no zombie behind. The caller must not wait for it any more.
void ReleaseProcess(pid_t pid);

struct ProcessOutput {
    int startError = 0;   // errno of a failed start (as StartProcess); 0 when it ran
    int exitCode = -1;    // as WaitProcess; -1 when it did not start or ran out of time
    bool timedOut = false;
    std::string output;   // everything it wrote to its standard output
};

// Runs a program to its end and collects its standard output. A program still running
// after the limit is killed (timedOut). Its standard error stays ours.
ProcessOutput RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Full path of the running program's file; empty when the system cannot tell.
std::string ExecutablePath();
