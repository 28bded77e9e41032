// What an idle window costs the operator: the real program started on the X server of
// DISPLAY (run it under cmake/run-under-xvfb.sh, and under the lock of the end-to-end
// tests: the program opens the network cards) with a data folder of its own and the
// shipped 3-axis mill (imported at start, its Z travel raised to 100 mm above the top so
// that the program's start at Z1 lies within it), once with no program and once with a
// program of 1,000,000 lines (the straight moves and half circles of bench/ArcProgram.h)
// that it loads at start as the last job, then left alone. Once its start-up is done (and
// the program loaded and previewed: the first second in which it used under 5 % of a
// core) and a few seconds have passed, the program's processor time over the next 60 s
// (--seconds N) is taken from /proc, and its resident size at the end.
//
// Targets: with no program at most 0.5 % of a core, with the program loaded and shown at
// most 1 %; its resident size at most 3 times the file's size above the resident size
// with no program. The processor time of each of the program's threads over the same
// 60 s is printed too, the busiest first, and the load average beside the figures. The runs alternate
// (--runs N each, 1 by default), the figures are the medians. Where the resident bytes
// lie is printed for each run from /proc/PID/smaps: the malloc heap, anonymous mappings
// (large allocations, the heaps of other threads, the path arrays) and files;
// --smaps PREFIX keeps each run's smaps as PREFIX-empty-N and PREFIX-loaded-N.
//
//   flock /tmp/corvanto-e2e.lock cmake/run-under-xvfb.sh build/release/bench/IdleBench
//         [--seconds N] [--runs N] [--lines N] [--smaps PREFIX]
//
// Exit status 0 when the runs succeeded (whatever the figures), 1 when one failed, 2 for
// a bad argument or when the program cannot run here.
#include "ArcProgram.h"
#include "LoadAverage.h"
#include "ProgramRun.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double CpuTargetEmpty = 0.005; // of a core, at most
constexpr double CpuTargetLoaded = 0.01; // of a core, at most
constexpr double MemoryTarget = 3.0; // times the file, at most
// After the start-up (and the load) the window is left this long before the measuring.
constexpr auto Settle = std::chrono::seconds(5);
// The preview of a loaded program and the first frames of its path go on after the log
// names the file, on a busy machine for many seconds: the settling starts with the first
// second in which the program used less than this share of a core (at most QuietLimit on).
constexpr double QuietShare = 0.05;
constexpr auto QuietLimit = std::chrono::seconds(180);

class DataFolder {
public:
    DataFolder()
    {
        char pattern[] = "/tmp/corvanto-idle-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a data folder");
        path_ = pattern;
    }
    ~DataFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The processor time (user and system) of the process or thread whose /proc stat file
// this is, seconds.
double StatCpuSeconds(const fs::path& stat)
{
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command may hold blanks: the fields after it follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) throw std::runtime_error("cannot read the program's /proc stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) fields >> field;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds(pid_t pid) { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

// The processor time of each thread of a process, seconds, under "name (tid)".
std::map<std::string, double> ThreadCpuSeconds(pid_t pid)
{
    std::map<std::string, double> threads;
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        try {
            threads[name + " (" + task.path().filename().string() + ")"] = StatCpuSeconds(task.path() / "stat");
        } catch (const std::runtime_error&) {
            // The thread ended meanwhile.
        }
    }
    return threads;
}

// Waits for the first second in which the process used less than QuietShare of a core;
// the seconds waited, or a negative number when QuietLimit passed first.
double WaitUntilQuiet(pid_t pid)
{
    const auto start = std::chrono::steady_clock::now();
    double before = ProcessCpuSeconds(pid);
    while (std::chrono::steady_clock::now() - start < QuietLimit) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double now = ProcessCpuSeconds(pid);
        if (now - before < QuietShare) return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        before = now;
    }
    return -1.0;
}

// The resident size of a process, bytes.
double ResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return 1024.0 * std::strtod(line.c_str() + 6, nullptr);
    throw std::runtime_error("cannot read the program's resident size");
}

// Resident bytes of a process by kind of mapping.
struct ResidentParts {
    double heap = 0.0;      // the main malloc heap
    double anonymous = 0.0; // other anonymous mappings
    double files = 0.0;     // mapped files (libraries, fonts)
    double other = 0.0;     // stacks, shared memory and the rest
};

ResidentParts ResidentByKind(const std::string& smaps)
{
    ResidentParts parts;
    std::istringstream in(smaps);
    double* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        // A mapping's line: address range, permissions, offset, device, inode, name.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode, name;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, name);
            if (name == "[heap]")
                current = &parts.heap;
            else if (name.empty())
                current = &parts.anonymous;
            else if (name[0] == '/' && inode != "0")
                current = &parts.files;
            else
                current = &parts.other;
        } else if (current != nullptr && line.rfind("Rss:", 0) == 0) {
            *current += 1024.0 * std::strtod(line.c_str() + 4, nullptr);
        }
    }
    return parts;
}

struct IdleFigures {
    double cpuShare = 0.0; // of a core
    double resident = 0.0; // bytes
    ResidentParts parts;
    std::vector<std::pair<double, std::string>> threadShares; // of a core, the busiest first
    double quietAfter = 0.0; // seconds from the end of the start-up (negative: never quiet)
};

// The machine of the runs: the shipped 3-axis mill, its Z travel up to 100 mm, in demo
// mode (a start without a module to use stops at the hardware dialog otherwise).
std::string MachineSet()
{
    std::ifstream in(CORVANTO_MILL_SET);
    std::string set((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : {std::pair{"\nMaxPosition_02=0\n", "\nMaxPosition_02=100\n"},
                                   std::pair{"\nDemoMode=0\n", "\nDemoMode=1\n"}}) {
        const size_t at = set.find(from);
        if (at == std::string::npos)
            throw std::runtime_error(std::string("the shipped set " CORVANTO_MILL_SET " has no line ") + (from + 1));
        set.replace(at, std::strlen(from), to);
    }
    return set;
}

// One run: the program started on a fresh data folder (with `program` as the last job
// to load, when not empty), measured once idle.
IdleFigures MeasureOnce(const std::string& program, std::chrono::seconds seconds, const std::string& smapsCopy)
{
    DataFolder data;
    const fs::path set = data.Path() / "mill.set";
    std::ofstream(set, std::ios::binary) << MachineSet();
    std::ofstream(data.Path() / "ParameterTable.txt")
        << "Language=English\r\n" << (program.empty() ? "" : "LoadLastJob=1\r\n");
    std::ofstream(data.Path() / "GuiSettings.txt")
        << StartupNoticesOff << (program.empty() ? "" : "recentFiles_00=" + program + "\r\n");
    for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt"}) std::ofstream(data.Path() / file);
    WriteEarlierRunsUsersFile(data.Path());
    ProgramRun run({{set.string()}, data.Path().string(), {}, {}});
    if (!run.Started()) throw std::runtime_error("the program did not start");
    const fs::path log = data.Path() / "log.txt";
    if (!WaitForText(log, "PostStartupChecks done", std::chrono::seconds(180)))
        throw std::runtime_error("the start-up did not end: " + run.StandardError());
    // The load runs within the checks after the start-up; the log names the file.
    if (!program.empty() && ReadWhole(log).find("Offsets used: ") == std::string::npos)
        throw std::runtime_error("the program was not loaded: " + ReadWhole(log));
    IdleFigures figures;
    figures.quietAfter = WaitUntilQuiet(run.Pid());
    std::this_thread::sleep_for(Settle);
    const std::map<std::string, double> threadsStart = ThreadCpuSeconds(run.Pid());
    const double cpuStart = ProcessCpuSeconds(run.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(seconds);
    const double cpu = ProcessCpuSeconds(run.Pid()) - cpuStart;
    const std::map<std::string, double> threadsEnd = ThreadCpuSeconds(run.Pid());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuShare = cpu / elapsed;
    for (const auto& [name, end] : threadsEnd) {
        const auto begun = threadsStart.find(name);
        const double used = end - (begun == threadsStart.end() ? 0.0 : begun->second);
        if (used > 0.0) figures.threadShares.emplace_back(used / elapsed, name);
    }
    std::sort(figures.threadShares.rbegin(), figures.threadShares.rend());
    figures.resident = ResidentBytes(run.Pid());
    const std::string smaps = ReadWhole("/proc/" + std::to_string(run.Pid()) + "/smaps");
    figures.parts = ResidentByKind(smaps);
    if (!smapsCopy.empty()) std::ofstream(smapsCopy, std::ios::binary) << smaps;
    if (!run.Terminate(std::chrono::seconds(60))) throw std::runtime_error("the program did not end");
    return figures;
}

void PrintParts(const char* what, const IdleFigures& figures)
{
    const ResidentParts& parts = figures.parts;
    std::printf("    %s: heap %.1f MB, anonymous %.1f MB, files %.1f MB, other %.1f MB\n", what, parts.heap / 1e6,
                parts.anonymous / 1e6, parts.files / 1e6, parts.other / 1e6);
    if (figures.quietAfter < 0.0)
        std::printf("    %s: never under %.0f %% of a core for a second within %lld s\n", what, 100.0 * QuietShare,
                    static_cast<long long>(QuietLimit.count()));
    else
        std::printf("    %s: quiet %.0f s after the start-up\n", what, figures.quietAfter);
    std::printf("    %s, threads:", what);
    for (const auto& [share, name] : figures.threadShares) std::printf(" %s %.2f %%;", name.c_str(), 100.0 * share);
    std::printf("\n");
}

int Run(long lines, int runs, std::chrono::seconds seconds, const std::string& smaps)
{
    DataFolder files;
    const std::string program = (files.Path() / "million.nc").string();
    WriteProgram(program, lines);
    const double fileBytes = static_cast<double>(fs::file_size(program));
    std::printf("program: %ld lines of G1 and G2, %.1f MB; %lld s idle per run\n", lines, fileBytes / 1e6,
                static_cast<long long>(seconds.count()));
    Times emptyCpu, loadedCpu, emptyResident, loadedResident;
    for (int i = 0; i < runs; ++i) {
        const auto copyFor = [&smaps, i](const char* kind) {
            return smaps.empty() ? smaps : smaps + "-" + kind + "-" + std::to_string(i + 1);
        };
        const IdleFigures empty = MeasureOnce("", seconds, copyFor("empty"));
        const IdleFigures loaded = MeasureOnce(program, seconds, copyFor("loaded"));
        std::printf("  run %d: no program %.2f %% of a core, %.1f MB; program loaded %.2f %% of a core, %.1f MB\n",
                    i + 1, 100.0 * empty.cpuShare, empty.resident / 1e6, 100.0 * loaded.cpuShare,
                    loaded.resident / 1e6);
        PrintParts("no program", empty);
        PrintParts("program loaded", loaded);
        std::printf("    %s\n", LoadAverageText().c_str());
        emptyCpu.Add(empty.cpuShare);
        loadedCpu.Add(loaded.cpuShare);
        emptyResident.Add(empty.resident);
        loadedResident.Add(loaded.resident);
    }
    const double cpuEmpty = emptyCpu.Median();
    const double cpu = loadedCpu.Median();
    const double memory = (loadedResident.Median() - emptyResident.Median()) / fileBytes;
    std::printf("\n%s\n", LoadAverageText().c_str());
    std::printf("%-52s %6.2f %%   target <= %.1f %%: %s\n", "idle, no program: processor (of a core)",
                100.0 * cpuEmpty, 100.0 * CpuTargetEmpty, cpuEmpty <= CpuTargetEmpty ? "met" : "NOT MET");
    std::printf("%-52s %6.2f %%   target <= %.1f %%: %s\n", "idle, program loaded: processor (of a core)", 100.0 * cpu,
                100.0 * CpuTargetLoaded, cpu <= CpuTargetLoaded ? "met" : "NOT MET");
    std::printf("%-52s %6.1f MB\n", "resident, no program", emptyResident.Median() / 1e6);
    std::printf("%-52s %6.1f MB\n", "resident, program loaded", loadedResident.Median() / 1e6);
    std::printf("%-52s %6.2f     target <= %.0f: %s\n", "resident added by the program / file size", memory,
                MemoryTarget, memory <= MemoryTarget ? "met" : "NOT MET");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long lines = 1'000'000;
    long runs = 1;
    long seconds = 60;
    std::string smaps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            lines = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--smaps" && i + 1 < argc) {
            smaps = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: IdleBench [--seconds N] [--runs N] [--lines N] [--smaps PREFIX]\n");
            return 2;
        }
    }
    if (lines < 2 || runs < 1 || runs > 100 || seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "IdleBench: --lines from 2, --runs 1 to 100, --seconds 1 to 3600\n");
        return 2;
    }
    const std::string why = WhyTheProgramCannotRun();
    if (!why.empty()) {
        std::fprintf(stderr, "IdleBench: %s\n", why.c_str());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return Run(lines, static_cast<int>(runs), std::chrono::seconds(seconds), smaps);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "IdleBench: %s\n", error.what());
        return 1;
    }
}
