// Loading a parameter table: open the file and read every key once, as the start-up does.
// BM_LoadTable uses the file's key lookup; BM_LoadTableLinearScan does the same work with a
// plain search through the lines per key, as the reference the lookup is measured against.

#include "core/Logging.h"
#include "core/ParaFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string KeyName(int i)
{
    return MakeIndexedKey("Key", i);
}

// A data root of its own holding "Bench.txt" with `count` keys.
void PrepareTable(int count)
{
    static std::string root;
    if (root.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvanto-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        SetLogCategoryMask(0); // the loading lines would swamp the output
        setenv("CORVANTO_DATA", root.c_str(), 1);
    }
    std::filesystem::remove(std::filesystem::path(root) / "Bench.txt");
    ParaFile file(ParaFile::KeyFile);
    file.Open("Bench.txt");
    for (int i = 0; i < count; ++i) SetParaDouble(file, KeyName(i), i * 0.5);
    if (!file.Write()) std::abort();
}

double FindIndexed(ParaFile& file, const std::string& key)
{
    double value = 0;
    GetParaDouble(file, key, value);
    return value;
}

double FindLinear(ParaFile& file, const std::string& key)
{
    const std::string prefix = key + "=";
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        if (file.GetLine(i).starts_with(prefix)) return std::stod(std::string(file.GetLine(i).substr(prefix.size())));
    return 0.0;
}

template <double (*Find)(ParaFile&, const std::string&)>
void LoadTable(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    PrepareTable(count);
    for (auto _ : state) {
        ParaFile file(ParaFile::KeyFile);
        file.Open("Bench.txt");
        double sum = 0;
        for (int i = 0; i < count; ++i) sum += Find(file, KeyName(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_LoadTable(benchmark::State& state)
{
    LoadTable<FindIndexed>(state);
}

void BM_LoadTableLinearScan(benchmark::State& state)
{
    LoadTable<FindLinear>(state);
}

} // namespace

BENCHMARK(BM_LoadTable)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTableLinearScan)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
