#pragma once

// What the benchmarks of a million-line program share: the program itself (straight feed
// moves and half circles, as the interpreter and the preview benchmarks run it), a front
// end that takes the interpreter's calls and does nothing, the timing of a process
// (nc-dryrun, the reference interpreter) against the program, and the times of the sides
// of a comparison, taken in turns and compared by their medians.

#include "machine/FrontEnd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// The program: pairs of a straight feed move to a new start point and a half circle
// clockwise in the XY plane from there (centre given with I and J), every third with a Z
// rise, so the tool wanders over a field of about 50 x 50 mm. The coordinates lie on a
// grid of 1/8 mm, exact in binary, so both radii of every half circle come out equal and
// both interpreters accept every line. The feed changes every 1000 lines. Returns the
// number of moves.
inline long WriteProgram(const std::string& path, long lines)
{
    std::ofstream out(path);
    out << "%\nG17 G21 G90\nG0 X0 Y0 Z1\nG1 Z0 F1200\n";
    long moves = 2;
    char buffer[128];
    for (long i = 0; i < lines; i += 2) {
        const double x = static_cast<double>(i % 397) * 0.125;
        const double y = static_cast<double>(i % 211) * 0.25;
        const double r = 1.0 + static_cast<double>(i % 7) * 0.25;
        const double z = (i % 3 == 0) ? 0.5 : 0.0;
        if (i % 1000 == 0) {
            std::snprintf(buffer, sizeof buffer, "G1 X%.3f Y%.3f Z0 F%ld\n", x, y, 600 + (i / 1000) % 7 * 100);
        } else {
            std::snprintf(buffer, sizeof buffer, "G1 X%.3f Y%.3f Z0\n", x, y);
        }
        out << buffer;
        if (i + 1 < lines) {
            std::snprintf(buffer, sizeof buffer, "G2 X%.3f Y%.3f Z%.1f I%.3f J0\n", x + 2.0 * r, y, z, r);
            out << buffer;
            ++moves;
        }
        ++moves;
    }
    out << "M2\n";
    if (!out) throw std::runtime_error("cannot write " + path);
    return moves;
}

// Runs a program with stdin and stdout on /dev/null and stderr into the file `errors`,
// and returns its wall time in seconds; throws when it cannot start or fails, with the
// end of what it wrote to stderr.
inline double TimeProcess(const std::vector<std::string>& args, const std::string& errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(errors);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > 2000) text.erase(0, text.size() - 2000);
        const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status));
        throw std::runtime_error(args[0] + " failed on the program (" + how + "):\n" + text);
    }
    return std::chrono::duration<double>(stop - start).count();
}

// The times of one side of a comparison, one per run.
class Times {
public:
    void Add(double seconds) { seconds_.push_back(seconds); }
    double Median() const
    {
        std::vector<double> sorted = seconds_;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }
    double Min() const { return *std::min_element(seconds_.begin(), seconds_.end()); }
    double Max() const { return *std::max_element(seconds_.begin(), seconds_.end()); }
    size_t Runs() const { return seconds_.size(); }

private:
    std::vector<double> seconds_;
};

// Runs each timing once per round, in turns.
inline void InTurns(int rounds, const std::vector<std::pair<Times*, std::function<double()>>>& sides)
{
    for (int round = 0; round < rounds; ++round)
        for (const auto& [times, run] : sides) times->Add(run());
}

// Takes every call and does nothing with it but count the moves; answers the execution
// level it is given (the machine's or the preview's, which the interpreter adapts to).
class NullFrontEnd : public FrontEnd {
public:
    explicit NullFrontEnd(int execLevel) : execLevel_(execLevel) {}
    void AddLine(const AxisVector&, double, bool, Condition*, bool) override { ++moves; }
    void AddArc(const AxisVector&, const Point3D&, double, int, bool) override { ++moves; }
    void AddCmd(const CommandWord&) override {}
    int GetExecLevel() override { return execLevel_; }
    long moves = 0;

private:
    int execLevel_;
};
