// A parameter package of empty lines named on the command line: a heading, 30 MB of empty
// lines and one key at the end, imported as the start imports it (ImportParameterPackage
// over freshly opened tables, the key checked in "GuiSettings.txt" afterwards), against the
// floor of reading a file of the same size line by line. Each run is a process of its own
// (this program started again), the two in turns, so each side's peak resident size is its
// own: the wall time of the reading and the peak resident size it added (VmHWM after it
// over VmRSS before it). Prints the medians of --rounds runs of each (default 5), the ratio
// of the time medians and the load average.
// Targets: the import at most 10 times the floor's time, and at most 4 times the package's
// size added at its peak; --megabytes 60 shows that both grow with the bytes.
//   build/release/bench/EmptyLinesPackageBench [--rounds N] [--megabytes M]

#include "core/Folders.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "platform/Process.h"
#include "users/ParameterPackage.h"

#include "BenchTempFolder.h"
#include "BenchTiming.h"
#include "LoadAverage.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* LastKey = "LogLevel=5";

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it is not there.
long StatusKb(const char* name)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(prefix)) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// One run in this process: prints "<seconds> <kB added at the peak>"; false when the work
// did not do what it should.
bool RunChild(const std::string& side, const std::string& package)
{
    bool ok = true;
    double seconds = 0.0;
    long before = 0;
    if (side == "import") {
        const fs::path data = MakeTempFolder();
        ::setenv("CORVANTO_DATA", data.c_str(), 1);
        SetLogCategoryMask(0);
        OpenParameterFiles();
        before = StatusKb("VmRSS");
        seconds = Seconds([&] { ok = ImportParameterPackage(package).empty(); });
        std::string level;
        ok = ok && GetParaString(GuiSettingsFile, "LogLevel", level) && level == "5";
        CloseParameterFiles();
        fs::remove_all(data);
    } else {
        before = StatusKb("VmRSS");
        size_t lines = 0;
        std::string last;
        seconds = Seconds([&] {
            std::ifstream in(package, std::ios::binary);
            for (std::string line; std::getline(in, line); ++lines) last = line;
        });
        ok = lines > 1 && last.starts_with(LastKey);
    }
    const long peak = StatusKb("VmHWM");
    std::printf("%.6f %ld\n", seconds, peak - before);
    return ok;
}

struct Sample {
    double seconds = 0.0;
    double addedMb = 0.0;
};

Sample RunSide(const std::string& side, const std::string& package)
{
    const ProcessOutput out =
        RunProcess({ExecutablePath(), "--child", side, package}, std::chrono::minutes(10));
    Sample sample;
    long kb = 0;
    if (out.exitCode != 0 || std::sscanf(out.output.c_str(), "%lf %ld", &sample.seconds, &kb) != 2) {
        std::fprintf(stderr, "the %s run failed (exit %d): %s\n", side.c_str(), out.exitCode, out.output.c_str());
        std::exit(1);
    }
    sample.addedMb = static_cast<double>(kb) / 1024.0;
    return sample;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argv[3]) ? 0 : 2;

    int rounds = 5;
    long megabytes = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::max(1L, std::atol(argv[i + 1]));
    }

    const fs::path folder = MakeTempFolder();
    const std::string package = (folder / "empty-lines.ini").string();
    {
        std::ofstream out(package, std::ios::binary);
        out << "[GuiParameters]\r\n";
        const std::string block(1 << 20, '\n');
        for (long mb = 0; mb < megabytes; ++mb) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out << LastKey << "\r\n";
    }
    const double packageMb = static_cast<double>(fs::file_size(package)) / (1024.0 * 1024.0);

    std::vector<double> importSeconds, floorSeconds, importMb, floorMb;
    for (int r = 0; r < rounds; ++r) {
        const Sample import = RunSide("import", package);
        const Sample floor = RunSide("floor", package);
        importSeconds.push_back(import.seconds);
        importMb.push_back(import.addedMb);
        floorSeconds.push_back(floor.seconds);
        floorMb.push_back(floor.addedMb);
    }
    fs::remove_all(folder);

    const double importTime = Median(importSeconds);
    const double floorTime = Median(floorSeconds);
    const double importPeak = Median(importMb);
    std::printf("package of %.1f MB of empty lines, medians of %d runs of each, in turns\n", packageMb, rounds);
    std::printf("import:           %8.3f s, peak %7.1f MB added\n", importTime, importPeak);
    std::printf("floor (getline):  %8.3f s, peak %7.1f MB added\n", floorTime, Median(floorMb));
    std::printf("import / floor:   %8.2f times (target at most 10)\n", importTime / floorTime);
    std::printf("peak / package:   %8.2f times (target at most 4)\n", importPeak / packageMb);
    std::printf("%s\n", LoadAverageText().c_str());
    return 0;
}
