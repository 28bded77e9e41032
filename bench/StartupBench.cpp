// The program's start-up, timed as a user meets it: the real program started on the X
// server of DISPLAY (run it under cmake/run-under-xvfb.sh) with a data folder of its own,
// until its log says "Init() ok".
//
// - FirstStart: an empty data folder. The dialogs of a first start (the language, the
//   machine set: the first one offered, the notices) are answered as they come with
//   xdotool; the time each stands open (the program logs when a dialog comes and when it
//   is answered) is the operator's and is left out.
// - LaterStart: a data folder of an earlier run (English and demo mode chosen, the
//   notices switched off): no dialog.
// - LaterStartUpdateCheck: later starts with "UpdateType" 1 and an update server that
//   takes the connection and never answers, in turns with later starts with updates off
//   ("never"); it prints the medians of both and their difference, target within 100 ms.
// - LaterStartAgainstFloor: later starts in turns with starts of the floor, a bare window
//   of the same toolkit with an OpenGL canvas (bench/floor/BareGlWindow.cpp). Both end at
//   the same point: the window shown with its first picture presented and its event loop
//   answering (the floor: its first picture presented from its paint event; the program:
//   "PostStartupChecks done", logged by the first idle step after the 3D view presented
//   its first picture, once the checks that step runs have ended). It prints the medians
//   of both, their ratio and the load average; target: the later start at most 2 times
//   the floor.
// Each run also reports "ctor_ms", the main window's construction (from
// "Corvanto2App::OnInit()" to "InitMachine()" in the log).
//
// Times come from the log's own millisecond stamps against the wall clock at the start of
// the process, so the polling of this program adds nothing. Targets: start-up under 2 s,
// the window's construction well under 1 s. Run it beside a parallel build for the figure
// on a busy machine: targets first start under 3 s, later starts under 2 s.
#include "LoadAverage.h"
#include "ProgramRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Local time of day in milliseconds, as the log stamps it.
int64_t NowOfDayMs()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return ((utcMs + static_cast<int64_t>(local.tm_gmtoff) * 1000) % 86400000 + 86400000) % 86400000;
}

// The stamp of the first log line that holds the text, in ms of the day; -1 if none.
int64_t StampOf(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(log.c_str() + start, "%2d:%2d:%2d.%3d", &h, &m, &s, &ms) != 4) return -1;
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

class DataFolder {
public:
    DataFolder()
    {
        char pattern[] = "/tmp/corvanto-bench-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~DataFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    // The files of an earlier run that chose English and demo mode (the start asks for no
    // hardware); with an update server (host:port),
    // updates of "official releases" from it, whose settings lie in the machine-wide
    // folder "machine" of the data folder (CORVANTO_MACHINE_DATA).
    void Prepare(const std::string& updateServer = {}) const
    {
        for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt", "GuiSettings.txt"})
            std::ofstream(path_ / file);
        WriteEarlierRunsUsersFile(path_);
        std::ofstream(path_ / "ParameterTable.txt")
            << "Language=English\r\nDemoMode=1\r\nUpdateType=" << (updateServer.empty() ? 0 : 1) << "\r\n";
        std::ofstream(path_ / "GuiSettings.txt") << StartupNoticesOff;
        fs::create_directories(path_ / "machine");
        if (!updateServer.empty())
            std::ofstream(path_ / "machine" / "UpdateSettings.txt") << "UpdateServerHost=" << updateServer << "\r\n";
    }

private:
    fs::path path_;
};

// The time modal dialogs stood before the end mark, from the log's "Dialog: " and "Dialog
// answered: " lines: the operator's time, not the program's.
int64_t DialogTimeMs(const std::string& log, const std::string& endMark)
{
    const size_t end = log.find(endMark);
    int64_t total = 0;
    // The stamp and a blank stand before the words (" RunHardwareDialog: " is no dialog).
    for (size_t at = log.find(" Dialog: "); at != std::string::npos && at < end; at = log.find(" Dialog: ", at + 1)) {
        const size_t line = log.rfind('\n', at);
        const int64_t shown = StampOf(log.substr(line == std::string::npos ? 0 : line + 1), "Dialog: ");
        const size_t answer = log.find(" Dialog answered: ", at);
        if (answer == std::string::npos) break;
        const size_t answerLine = log.rfind('\n', answer);
        const int64_t answered = StampOf(log.substr(answerLine + 1), "Dialog answered: ");
        if (shown >= 0 && answered >= shown) total += answered - shown;
    }
    return total;
}

// The log's line for a window ready to use (the main window constructed and its machine
// started), and for the window shown and answering (its first picture presented, the
// first idle step's checks done).
constexpr const char* InitDone = "Init() ok";
constexpr const char* ShownAndAnswering = "PostStartupChecks done";

// One start until the end mark; false (with the reason in the state) when the program did
// not come up.
bool TimeOneStart(benchmark::State& state, bool firstStart, double& startupMs, double& ctorMs,
                  const std::string& updateServer = {}, const std::string& endMark = InitDone)
{
    DataFolder data;
    if (!firstStart) data.Prepare(updateServer);
    const std::string machine = (data.Path() / "machine").string();
    setenv("CORVANTO_MACHINE_DATA", machine.c_str(), 1);
    const int64_t started = NowOfDayMs();
    ProgramRun run({{}, data.Path().string(), {}, {}});
    const fs::path log = data.Path() / "log.txt";
    // Whatever the start asks (the language, the machine set, the notices) is answered as
    // it comes; the time it stood is the operator's and is left out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadWhole(log).find(endMark) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) {
            state.SkipWithError(("no \"" + endMark + "\" in the log").c_str());
            return false;
        }
        if (!run.AnswerDialogs()) {
            state.SkipWithError("a dialog of the start did not go");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string text = ReadWhole(log);
    startupMs = static_cast<double>(StampOf(text, endMark) - started - DialogTimeMs(text, endMark));
    ctorMs = static_cast<double>(StampOf(text, "InitMachine()") - StampOf(text, "Corvanto2App::OnInit()"));
    run.Terminate(std::chrono::seconds(30));
    // With a server, the check was waiting for it until the close cancelled it.
    if (!updateServer.empty() && ReadWhole(log).find("ProgUpdate::GetFTPList failed") == std::string::npos) {
        state.SkipWithError("the update check did not run");
        return false;
    }
    return true;
}

void Startup(benchmark::State& state, bool firstStart)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    double ctorSum = 0;
    int runs = 0;
    for (auto _ : state) {
        double startupMs = 0, ctorMs = 0;
        if (!TimeOneStart(state, firstStart, startupMs, ctorMs)) return;
        state.SetIterationTime(startupMs / 1000.0);
        ctorSum += ctorMs;
        ++runs;
    }
    state.counters["ctor_ms"] = runs ? ctorSum / runs : 0;
}

// A server that takes connections (the kernel's backlog) and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 64) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        host_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentServer()
    {
        if (socket_ >= 0) ::close(socket_);
    }
    const std::string& Host() const { return host_; }

private:
    int socket_ = -1;
    std::string host_;
};

double MedianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void LaterStartUpdateCheck(benchmark::State& state)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const SilentServer server;
    if (server.Host().empty()) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::vector<double> checking, off;
    for (auto _ : state) {
        double withCheck = 0, withoutCheck = 0, ctorMs = 0;
        if (!TimeOneStart(state, false, withCheck, ctorMs, server.Host())) return;
        if (!TimeOneStart(state, false, withoutCheck, ctorMs)) return;
        checking.push_back(withCheck);
        off.push_back(withoutCheck);
        state.SetIterationTime(withCheck / 1000.0);
    }
    state.counters["check_ms"] = MedianMs(checking);
    state.counters["off_ms"] = MedianMs(off);
    state.counters["diff_ms"] = MedianMs(checking) - MedianMs(off);
}

// One start of the floor until its first picture was presented, ms; negative when it did
// not come up.
double TimeOneFloorStart()
{
    DataFolder folder;
    const std::string stampFile = (folder.Path() / "stamp").string();
    std::vector<char*> argv{const_cast<char*>(CORVANTO_BARE_GL_WINDOW), const_cast<char*>(stampFile.c_str()), nullptr};
    const int64_t started = NowOfDayMs();
    pid_t pid = -1;
    if (posix_spawn(&pid, CORVANTO_BARE_GL_WINDOW, nullptr, nullptr, argv.data(), environ) != 0) return -1.0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long long stamp = -1;
    std::ifstream(stampFile) >> stamp;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stamp < 0) return -1.0;
    return static_cast<double>(stamp - started);
}

void LaterStartAgainstFloor(benchmark::State& state)
{
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    constexpr double Target = 2.0;
    std::vector<double> later, floor;
    for (auto _ : state) {
        double startupMs = 0, ctorMs = 0;
        if (!TimeOneStart(state, false, startupMs, ctorMs, {}, ShownAndAnswering)) return;
        const double floorMs = TimeOneFloorStart();
        if (floorMs < 0) {
            state.SkipWithError("the bare window did not come up");
            return;
        }
        later.push_back(startupMs);
        floor.push_back(floorMs);
        state.SetIterationTime(startupMs / 1000.0);
    }
    const double ratio = MedianMs(later) / MedianMs(floor);
    state.counters["later_ms"] = MedianMs(later);
    state.counters["floor_ms"] = MedianMs(floor);
    state.counters["ratio"] = ratio;
    std::printf("later start %.0f ms, bare window with an OpenGL canvas %.0f ms (medians of %zu in turns): "
                "%.2f times (target <= %.1f: %s); %s\n",
                MedianMs(later), MedianMs(floor), later.size(), ratio, Target, ratio <= Target ? "met" : "NOT MET",
                LoadAverageText().c_str());
}

void FirstStart(benchmark::State& state) { Startup(state, true); }
void LaterStart(benchmark::State& state) { Startup(state, false); }

BENCHMARK(FirstStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(LaterStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(LaterStartAgainstFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(LaterStartUpdateCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
