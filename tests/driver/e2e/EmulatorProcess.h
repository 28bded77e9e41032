#pragma once

// corva-emulator started in a network namespace on one of its interfaces (the path comes
// from the build, CORVA_EMULATOR_PATH); stopped (SIGTERM, then SIGKILL after a limit) and
// collected when the object goes, so no process is left behind.

#include "platform/Process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class EmulatorProcess {
public:
    // `options` go after the interface and kind (--state-file PATH, ...).
    EmulatorProcess(const std::string& ns, const std::string& interfaceName, const std::string& kind = "lonvek2",
                    const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv{"ip", "netns", "exec", ns, CORVA_EMULATOR_PATH, "--interface", interfaceName,
                                      "--kind", kind};
        argv.insert(argv.end(), options.begin(), options.end());
        startError_ = StartProcess(argv, pid_);
    }

    ~EmulatorProcess() { Stop(); }

    // Ends the process (the module goes silent) and collects it.
    void Stop()
    {
        if (startError_ != 0 || stopped_) return;
        stopped_ = true;
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    bool Started() const { return startError_ == 0; }

private:
    pid_t pid_ = 0;
    int startError_ = -1;
    bool stopped_ = false;
};

// The rest of the line of an emulator program's state file (--state-file) that begins with
// the word ("firmware", "nops", ...); empty without one.
inline std::string EmulatorStateLine(const std::string& stateFile, const std::string& word)
{
    std::ifstream in(stateFile);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(word + " ", 0) == 0) return line.substr(word.size() + 1);
    return {};
}
