// Loading a program of a million lines into the text store, against the floor of
// reading the same file and counting its lines, in the same run.
//
//   build/release/bench/TextControlBench
//
// BM_TextControlLoad reports load_over_floor (its load time over the floor's, measured
// alternately in the same iterations; the target is at most 3) and the memory the store
// holds for the file: store_bytes (heap bytes in use while the store lives, from the
// allocator's statistics, its own overhead included) and store_over_file (store_bytes
// over the file's size; the target is at most 2). Resident memory is no measure here:
// the allocator keeps what the floor freed and hands it to the store.

#include "runctl/TextControl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLines = 1'000'000;

// A generated 3D surface job in a temporary file, made once per run.
class ProgramFile {
public:
    static const ProgramFile& Get()
    {
        static const ProgramFile file;
        return file;
    }
    ~ProgramFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }
    size_t Size() const { return size_; }

private:
    ProgramFile()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvanto-bench-XXXXXX").string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        path_ = tmpl;
        std::string text;
        text.reserve(size_t(kLines) * 26);
        char number[16];
        const auto put = [&](char letter, int thousandths) {
            text += letter;
            if (thousandths < 0) {
                text += '-';
                thousandths = -thousandths;
            }
            text.append(number, std::to_chars(number, number + sizeof number, thousandths / 1000).ptr);
            text += '.';
            const int frac = thousandths % 1000;
            text += char('0' + frac / 100);
            text += char('0' + frac / 10 % 10);
            text += char('0' + frac % 10);
        };
        unsigned seed = 12345;
        for (int line = 0; line < kLines; ++line) {
            seed = seed * 1103515245u + 12345u;
            // Mostly two- or three-axis moves of a surface job, now and then a feed.
            if (line % 50 == 0) text += "G1 ";
            put('X', int(seed % 300000u));
            text += ' ';
            put('Y', int((seed >> 8) % 200000u));
            if (seed & 0x30000u) {
                text += ' ';
                put('Z', -int((seed >> 4) % 9000u));
            }
            if (line % 100 == 0) text += " F1500";
            text += "\r\n";
        }
        size_ = text.size();
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        if (!written) throw std::runtime_error("cannot write " + path_);
    }

    std::string path_;
    size_t size_ = 0;
};

// The floor: read the whole file into a fresh buffer and count its line feeds.
size_t ReadAndCountLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) std::abort();
    const size_t size = size_t(info.st_size);
    std::unique_ptr<char[]> buffer(new char[size]);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    return size_t(std::count(buffer.get(), buffer.get() + got, '\n'));
}

size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_ReadAndCountLines(benchmark::State& state)
{
    const auto& file = ProgramFile::Get();
    size_t lines = 0;
    for (auto _ : state) {
        lines = ReadAndCountLines(file.Path());
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.Size()));
    state.counters["lines"] = double(lines);
    state.counters["file_bytes"] = double(file.Size());
}

void BM_TextControlLoad(benchmark::State& state)
{
    const auto& file = ProgramFile::Get();
    {
        // Memory, once, with the store alive.
        const size_t heapBefore = HeapInUse();
        TextControl text;
        if (text.LoadFile(file.Path()) != 1 || text.GetLineCount() != kLines + 2) {
            state.SkipWithError("the program did not load");
            return;
        }
        const size_t held = HeapInUse() - heapBefore;
        state.counters["store_bytes"] = double(held);
        state.counters["store_over_file"] = double(held) / double(file.Size());
    }

    using Clock = std::chrono::steady_clock;
    double loadSeconds = 0;
    double floorSeconds = 0;
    int lines = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            TextControl text;
            benchmark::DoNotOptimize(text.LoadFile(file.Path()));
            lines = text.GetLineCount() - 2;
        }
        loadSeconds += Seconds(Clock::now() - start);

        state.PauseTiming();
        const auto floorStart = Clock::now();
        benchmark::DoNotOptimize(ReadAndCountLines(file.Path()));
        floorSeconds += Seconds(Clock::now() - floorStart);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.Size()));
    state.counters["lines"] = double(lines);
    state.counters["load_over_floor"] = loadSeconds / floorSeconds;
}

} // namespace

BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextControlLoad)->Unit(benchmark::kMillisecond);
