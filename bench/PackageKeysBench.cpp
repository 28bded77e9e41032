// A parameter package of many keys named on the command line, imported as the start imports
// it (ImportParameterPackage over freshly opened tables): 25,000, 50,000, 100,000 and
// 200,000 keys, once as distinct keys that the MachineParameters section may not set (one
// section, all refused and listed), once as as many MachineParameters sections of one key
// each (all taken into ParameterTable.txt). Each size is imported --rounds times (default
// 3) on a data root of its own; prints the median time and the time per key of each size,
// and per series the largest time per key over the smallest. The import grows with the
// keys: the target is at most 2 for that ratio (a cost that grows with the square of the
// keys makes it 8).
//   build/release/bench/PackageKeysBench [--rounds N]

#include "core/Logging.h"
#include "core/ParaFile.h"
#include "users/ParameterPackage.h"

#include "BenchTempFolder.h"
#include "BenchTiming.h"
#include "LoadAverage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long Sizes[] = {25000, 50000, 100000, 200000};

// The package: `keys` refused keys in one section, or `keys` sections of one taken key.
void WritePackage(const std::string& path, long keys, bool sections)
{
    std::ofstream out(path, std::ios::binary);
    if (!sections) out << "[MachineParameters]\r\n";
    for (long k = 0; k < keys; ++k) {
        if (sections)
            out << "[MachineParameters]\r\nMachineType=" << (k % 3) << "\r\n";
        else
            out << "NotAParameter" << k << "=" << k << "\r\n";
    }
}

// Seconds of one import on a data root of its own; exits when it did not do its work.
double ImportOnce(const std::string& package, long keys, bool sections)
{
    const fs::path data = MakeTempFolder();
    ::setenv("CORVANTO_DATA", data.c_str(), 1);
    OpenParameterFiles();
    std::vector<std::string> problems;
    const double seconds = Seconds([&] { problems = ImportParameterPackage(package); });
    bool ok = false;
    if (sections) {
        std::string type;
        ok = problems.empty() && GetParaString(ParameterTableFile, "MachineType", type) &&
             type == std::to_string((keys - 1) % 3);
    } else {
        ok = problems.size() == 1 && problems[0].find(" more;") != std::string::npos &&
             problems[0].size() < 2000;
    }
    CloseParameterFiles();
    fs::remove_all(data);
    if (!ok) {
        std::fprintf(stderr, "the import of %ld keys did not do its work: %s\n", keys,
                     problems.empty() ? "(no problem)" : problems[0].substr(0, 300).c_str());
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    SetLogCategoryMask(0);

    const fs::path folder = MakeTempFolder();
    for (bool sections : {false, true}) {
        std::printf("%s, medians of %d imports\n",
                    sections ? "MachineParameters sections of one key each" : "refused keys in one section", rounds);
        double fastest = 0.0;
        double slowest = 0.0;
        for (long keys : Sizes) {
            const std::string package = (folder / "package.ini").string();
            WritePackage(package, keys, sections);
            std::vector<double> times;
            for (int r = 0; r < rounds; ++r) times.push_back(ImportOnce(package, keys, sections));
            const double median = Median(times);
            const double perKey = median / static_cast<double>(keys) * 1e6;
            fastest = fastest == 0.0 ? perKey : std::min(fastest, perKey);
            slowest = std::max(slowest, perKey);
            std::printf("  %7ld keys (%6.1f MB): %8.3f s, %7.3f us a key\n", keys,
                        static_cast<double>(fs::file_size(package)) / (1024.0 * 1024.0), median, perKey);
        }
        std::printf("  largest / smallest time a key: %.2f (target at most 2)\n", slowest / fastest);
    }
    fs::remove_all(folder);
    std::printf("%s\n", LoadAverageText().c_str());
    return 0;
}
