// The plotter-file import on a large plot against the read floor: a plot of about 20 MB
// (squares drawn with absolute and relative moves, full circles, four pens) is parsed and
// its program written. Timed:
// - HPGL_Parser::Parse of the file and WriteProgram, from the plot on the disk to the
//   program renamed in place, where no program stood (the last round's is removed before,
//   untimed);
// - the floor: the file read into memory and every number in it converted with
//   std::from_chars;
// - the same import again, now over the program just written and first put on the disk
//   (untimed), as one of an earlier day stands there: the file system then also replaces
//   the old program. Where it discards a deleted file's blocks at once (a mount with
//   "discard"), removing a program of 75 MB waits for the disk, and a file renamed over
//   another has its blocks allocated at once; that is the file system's work, not the
//   import's, so it is printed on its own.
// They run in turns (--rounds N, default 7), with Parse alone beside them; the ratio of
// the medians of the import and the floor is printed (target at most 3), with the plot's
// size and the program's, and the replacing import's ratio beside it. The processor time
// of each (user and system, this process) is printed beside the wall time: on a machine
// other work keeps busy it shows the work itself.
//   build/release/bench/HpglBench [--rounds N] [--megabytes M]

#include "import/HPGL_Parser.h"

#include "BenchTiming.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Writes a plot of at least `bytes` bytes.
void MakePlot(const fs::path& file, std::size_t bytes)
{
    std::string plot = "IN;IP0,0,40000,40000;SC0,1000,0,1000,1;\n";
    plot.reserve(bytes + 256);
    char line[256];
    for (unsigned i = 0; plot.size() < bytes; ++i) {
        const unsigned x = (i * 37u) % 38000u;
        const unsigned y = (i * 101u) % 38000u;
        std::snprintf(line, sizeof line,
                      "SP%u;PU%u,%u;PD%u,%u,%u,%u,%u,%u,%u,%u;PR;PU200,150;PD300,0,0,300,-300,0,0,-300;PA;"
                      "PU%u,%u;AA%u,%u,360;PU;\n",
                      1 + i % 4, x, y, x + 1500, y, x + 1500, y + 1500, x, y + 1500, x, y, x + 750, y + 200,
                      x + 750, y + 750);
        plot += line;
    }
    std::ofstream(file, std::ios::binary) << plot;
}

// Reads the file and converts every number in it; returns their sum, so nothing is left out.
double ReadFloor(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = std::move(s).str();
    double sum = 0.0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            double v = 0.0;
            const auto r = std::from_chars(p, end, v);
            sum += v;
            p = r.ptr == p ? p + 1 : r.ptr;
        } else {
            ++p;
        }
    }
    return sum;
}

// Puts the file's data on the disk.
void SyncFile(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

// Seconds of processor time (user and system) that the work takes.
template <typename Work>
double CpuSeconds(Work work)
{
    timespec start {};
    timespec end {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    work();
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// The wall time of the work, its processor time added to `cpu`.
template <typename Work>
double Timed(std::vector<double>& cpu, Work work)
{
    double wall = 0.0;
    cpu.push_back(CpuSeconds([&] { wall = Seconds(work); }));
    return wall;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    std::size_t megabytes = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
    }
    std::string tmpl = (fs::temp_directory_path() / "corvanto-hpglbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;
    const fs::path plot = dir / "large.plt";
    MakePlot(plot, megabytes << 20);

    std::vector<double> import;
    std::vector<double> floor;
    std::vector<double> parse;
    std::vector<double> replace;
    std::vector<double> importCpu;
    std::vector<double> floorCpu;
    std::vector<double> parseCpu;
    std::vector<double> replaceCpu;
    double checksum = 0.0;
    long elements = 0;
    bool ok = true;
    // Parses the plot and writes its program with four cutting pens and line numbers.
    const auto importPlot = [&] {
        HPGL_Parser parser;
        parser.Parse(plot.string());
        for (HPGL_Pen& pen : parser.pens) {
            pen.tool = pen.number;
            pen.depth = -0.5;
            pen.feed = 1200;
            pen.zFeed = 300;
            pen.spindleSpeed = 18000;
        }
        parser.safeZ = 2;
        parser.lineNumbers = true;
        ok = parser.WriteProgram(plot.string()) && ok;
        elements = parser.elementCount;
    };
    const fs::path program = dir / "large.plt.nc";
    for (int r = 0; r < rounds; ++r) {
        std::error_code removed;
        fs::remove(program, removed);
        import.push_back(Timed(importCpu, importPlot));
        floor.push_back(Timed(floorCpu, [&] { checksum += ReadFloor(plot); }));
        parse.push_back(Timed(parseCpu, [&] {
            HPGL_Parser parser;
            parser.Parse(plot.string());
        }));
        SyncFile(program);
        replace.push_back(Timed(replaceCpu, importPlot));
    }
    if (!ok) {
        std::fprintf(stderr, "the program could not be written\n");
        return 1;
    }
    const double importMs = Median(import) * 1e3;
    const double floorMs = Median(floor) * 1e3;
    const double replaceMs = Median(replace) * 1e3;
    std::error_code ec;
    std::printf("plot: %.1f MB, %ld elements; program %.1f MB\n", static_cast<double>(fs::file_size(plot, ec)) / 1048576.0,
                elements, static_cast<double>(fs::file_size(dir / "large.plt.nc", ec)) / 1048576.0);
    std::printf("import (parse and write): %.1f ms (processor %.1f ms)\n", importMs, Median(importCpu) * 1e3);
    std::printf("  of which the parse alone (and freeing its lists): %.1f ms (processor %.1f ms)\n", Median(parse) * 1e3,
                Median(parseCpu) * 1e3);
    std::printf("import over the last program (the file system replaces it): %.1f ms (processor %.1f ms)\n", replaceMs,
                Median(replaceCpu) * 1e3);
    std::printf("floor (read and from_chars): %.1f ms (processor %.1f ms; checksum %.0f)\n", floorMs,
                Median(floorCpu) * 1e3, checksum);
    std::printf("ratio: %.2f (target at most 3); of the processor times %.2f; replacing the program: %.2f\n",
                importMs / floorMs, Median(importCpu) / Median(floorCpu), replaceMs / floorMs);
    fs::remove_all(dir, ec);
    return importMs <= 3 * floorMs ? 0 : 2;
}
