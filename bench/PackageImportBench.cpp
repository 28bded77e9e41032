// Two costs of the parameter packages and the machine's counters:
// - importing a package with 500 macros and a 1 MB icon (the macro and icon parts, as the
//   import dialog takes them) beside copying the same files into the same folders, the
//   floor every import pays; target under one second and at most three times the floor
//   (the ratio of the medians is printed);
// - one tick of the machine timer while the machine is busy, once a second on the GUI
//   thread: target under 10 µs; the tick that saves (every 21st counted second) is
//   printed apart, and so are the writes of "storage.txt" and of the timer's own store
//   over 2,100 busy ticks (one every 21 counted seconds: 99 after the first busy tick
//   arms).
// Prints the medians of --rounds runs (default 7).
//   build/release/bench/PackageImportBench [--rounds N]

#include "core/Folders.h"
#include "core/ParaFile.h"
#include "users/MachineTimer.h"
#include "users/ParameterPackage.h"
#include "users/StoreRegistry.h"

#include "BenchDataRoot.h"
#include "BenchTiming.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int MacroCount = 500;
constexpr size_t IconBytes = 1024 * 1024;

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A macro of 40 lines, about 1 kB, as the shipped ones look.
std::string Macro(int n)
{
    std::string text;
    text += "(macro " + std::to_string(n) + ")\n";
    for (int line = 0; line < 39; ++line)
        text += "G1 X" + std::to_string(n + line) + ".125 Y" + std::to_string(line * 3) + ".5 F1200 (pass)\n";
    return text;
}

// The identity of a file as it stands: a save replaces it (a new file renamed over it).
ino_t Inode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    BenchDataRoot root(100.0);
    const fs::path macros = GetMacroDir();
    const fs::path icons = GetIconDir();
    const fs::path staging = fs::path(root.Path()) / "staging";
    fs::create_directories(macros);
    fs::create_directories(icons);
    fs::create_directories(staging / "macros");
    fs::create_directories(staging / "icons");

    // The files, once in the program's folders (for the export) and once beside them (the
    // floor's source).
    for (int n = 0; n < MacroCount; ++n) {
        const std::string name = "Macro" + std::to_string(n) + ".txt";
        const std::string text = Macro(n);
        WriteBytes(macros / name, text);
        WriteBytes(staging / "macros" / name, text);
    }
    std::string icon(IconBytes, '\0');
    std::mt19937 random(42);
    for (char& byte : icon) byte = static_cast<char>(random() & 0xFF);
    WriteBytes(icons / "Large.png", icon);
    WriteBytes(staging / "icons" / "Large.png", icon);

    const std::string package = (fs::path(root.Path()) / "bench.ini").string();
    std::string problem;
    if (!ExportParameters(package, PartMacros | PartIcons, &problem)) {
        std::fprintf(stderr, "export failed: %s\n", problem.c_str());
        return 1;
    }

    std::vector<double> imports;
    std::vector<double> copies;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        imports.push_back(Seconds([&] {
            ParameterImport import;
            ok = ok && import.ImportParameters(package, PartMacros | PartIcons) && import.GetProblems().empty();
        }));
        copies.push_back(Seconds([&] {
            for (const auto& entry : fs::directory_iterator(staging / "macros"))
                fs::copy_file(entry.path(), macros / entry.path().filename(), fs::copy_options::overwrite_existing);
            fs::copy_file(staging / "icons" / "Large.png", icons / "Large.png", fs::copy_options::overwrite_existing);
        }));
    }
    std::ifstream back(icons / "Large.png", std::ios::binary);
    const std::string imported{std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()};
    if (!ok || imported != icon) {
        std::fprintf(stderr, "the import failed or changed the icon\n");
        return 1;
    }
    const double importMs = Median(imports) * 1e3;
    const double copyMs = Median(copies) * 1e3;
    std::printf("package_bytes %ju (%d macros, a %zu byte icon)\n", static_cast<std::uintmax_t>(fs::file_size(package)),
                MacroCount, IconBytes);
    std::printf("import_ms %.1f (target under 1000)\n", importMs);
    std::printf("copy_floor_ms %.1f\n", copyMs);
    std::printf("import_over_floor %.2f (target at most 3)\n", importMs / copyMs);

    // The timer on the data root's storage.txt, with its store in the data root. Each busy
    // tick is timed alone: 20 of every 21 only count, the 21st saves.
    StoreRegistry store(root.Path(), root.Path());
    MachineTimer timer({}, store);
    timer.Tick(false); // loads the counters
    constexpr int CycleTicks = 21;
    std::vector<double> counting;
    std::vector<double> saving;
    std::vector<double> ticks(100 * CycleTicks);
    for (int r = 0; r < rounds; ++r) {
        timer.Tick(false);
        timer.Tick(true); // arms
        for (double& tick : ticks) tick = Seconds([&] { timer.Tick(true); });
        // The 21st, 42nd, ... counted second saved.
        std::vector<double> plain;
        std::vector<double> saves;
        for (size_t i = 0; i < ticks.size(); ++i) ((i + 1) % CycleTicks == 0 ? saves : plain).push_back(ticks[i]);
        counting.push_back(Median(plain));
        saving.push_back(Median(saves));
    }
    // The writes, counted by the files' identities over 2,100 busy ticks.
    const std::string storage = (fs::path(GetParameterDir()) / "storage.txt").string();
    const std::string storeFile = store.GetPath();
    int storageWrites = 0;
    int storeWrites = 0;
    ino_t storageId = Inode(storage);
    ino_t storeId = Inode(storeFile);
    timer.Tick(false);
    for (int i = 0; i < 100 * CycleTicks; ++i) {
        timer.Tick(true);
        const ino_t nowStorage = Inode(storage);
        const ino_t nowStore = Inode(storeFile);
        storageWrites += nowStorage != storageId;
        storeWrites += nowStore != storeId;
        storageId = nowStorage;
        storeId = nowStore;
    }
    std::printf("busy_tick_us %.3f (target under 10)\n", Median(counting) * 1e6);
    std::printf("saving_tick_ms %.3f (storage.txt and the store, written and flushed)\n", Median(saving) * 1e3);
    std::printf("writes_in_2100_busy_ticks storage.txt %d, store %d (one every 21 counted seconds: 99)\n",
                storageWrites, storeWrites);
    return 0;
}
