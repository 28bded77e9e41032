#include "ProgramRun.h"

#include "platform/Process.h"
#include "driver/src/RawSocketPort.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs an X helper (xdotool, xwininfo) with its complaints about windows that went in the
// meantime kept off our standard error.
ProcessOutput RunX(const std::vector<std::string>& argv)
{
    const int saved = dup(2);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, 2);
    ProcessOutput out = RunProcess(argv, std::chrono::seconds(5));
    dup2(saved, 2);
    close(saved);
    close(devNull);
    return out;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The first window id xdotool lists for the title, or empty.
std::string FindWindow(const std::string& titleRegex)
{
    const ProcessOutput out = RunX({"xdotool", "search", "--onlyvisible", "--name", titleRegex});
    if (out.exitCode != 0) return {};
    const std::string ids = Trimmed(out.output);
    const size_t line = ids.find('\n');
    return line == std::string::npos ? ids : ids.substr(0, line);
}

} // namespace

ProgramRun::ProgramRun(const Options& options)
{
    char pattern[] = "/tmp/corvanto-e2e-stderr-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    stderrFile_ = pattern;

    std::vector<std::string> argv = options.launcher;
    argv.push_back(CORVANTO2_EXE);
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(126);
        setenv("CORVANTO_DATA", options.dataFolder.c_str(), 1);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(fd, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fd);
}

ProgramRun::~ProgramRun()
{
    if (pid_ > 0 && !WaitExit(std::chrono::milliseconds(0))) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!stderrFile_.empty()) {
        std::error_code ec;
        fs::remove(stderrFile_, ec);
    }
}

std::string ProgramRun::WaitForWindow(const std::string& titleRegex, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::string id = FindWindow(titleRegex);
        if (!id.empty() || std::chrono::steady_clock::now() > end) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramRun::WindowExists(const std::string& titleRegex) { return !FindWindow(titleRegex).empty(); }

bool ProgramRun::PressKey(const std::string& windowId, const std::string& key)
{
    if (windowId.empty()) return false;
    // No window manager runs on the test's server. The key goes to the window itself
    // first; should it stay, the window gets the focus and the key is typed there.
    RunX({"xdotool", "key", "--window", windowId, key});
    if (WaitGone(windowId, std::chrono::seconds(2))) return true;
    RunX({"xdotool", "windowfocus", "--sync", windowId});
    RunX({"xdotool", "key", "--clearmodifiers", key});
    return WaitGone(windowId, std::chrono::seconds(5));
}

bool ProgramRun::TypeKey(const std::string& windowId, const std::string& key)
{
    // The window takes keys once one of its controls has the focus: Tab gives it one.
    return !windowId.empty() && RunX({"xdotool", "windowfocus", "--sync", windowId}).exitCode == 0 &&
           RunX({"xdotool", "key", "--clearmodifiers", "Tab"}).exitCode == 0 &&
           RunX({"xdotool", "key", "--clearmodifiers", key}).exitCode == 0;
}

bool ProgramRun::WaitGone(const std::string& windowId, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A window that was destroyed or unmapped is gone.
        const ProcessOutput info = RunX({"xwininfo", "-id", windowId});
        if (info.exitCode != 0 || info.output.find("IsViewable") == std::string::npos) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string WindowTitle(const std::string& windowId)
{
    return Trimmed(RunX({"xdotool", "getwindowname", windowId}).output);
}

std::string ProgramRun::WaitForOwnWindow(std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const ProcessOutput out = RunX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
        const std::string ids = Trimmed(out.output);
        if (out.exitCode == 0 && !ids.empty()) return ids.substr(0, ids.find('\n'));
        if (std::chrono::steady_clock::now() > end) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<int> ProgramRun::Terminate(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, SIGTERM);
    // Message boxes of the start-up may stand (the processor-load warning on a machine
    // with few processors, the notices of a missing pendant), one after the other: the
    // close waits for them, so each is answered as it comes.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (auto step = std::chrono::seconds(5);; step = std::chrono::seconds(1)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) return WaitExit(std::chrono::milliseconds(0));
        if (auto code = WaitExit(std::min<std::chrono::milliseconds>(left, step))) return code;
        const ProcessOutput own = RunX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
        std::istringstream ids(own.output);
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && WindowTitle(id).rfind("Corvanto2 Main", 0) != 0) PressKey(id, "Return");
    }
}

std::optional<int> ProgramRun::WaitExit(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ProgramRun::StandardError() const { return ReadWhole(stderrFile_); }

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (ReadWhole(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WhyTheProgramCannotRun()
{
    if (RunX({"xdotool", "version"}).exitCode != 0)
        return "xdotool is not installed (scripts/install-deps.sh installs it)";
    // The program needs a raw socket: as root, or with the capability on its file.
    std::string reason;
    if (RawSocketPort::CheckAccess(reason)) return {};
    if (getxattr(CORVANTO2_EXE, "security.capability", nullptr, 0) > 0) return {};
    return "the program may not open raw sockets here: run as root or grant it with "
           "'setcap cap_net_raw+ep " CORVANTO2_EXE "'";
}
