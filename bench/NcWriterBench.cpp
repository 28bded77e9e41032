// The drawing import's program writer on a large drawing against the format-and-write
// floor: 10,000 closed contours of ten lines (100,000 elements) on one layer, cut from 0 to
// -4 in passes of 2 with a ramp of 30 degrees, so each contour is written twice (a ramp
// pass and the final pass). Timed:
// - WriteNcFile of the drawing, from the collected contours to the file renamed in place;
// - the floor: the same numbers (a line number, X and Y of every element of both passes,
//   Z of the ramp pass) formatted with std::to_chars into one buffer, which is then
//   written to a file.
// The two run in turns (--rounds N, default 7); the ratio of the medians is printed
// (target at most 3), with the lines per second of the writer.
//   build/release/bench/NcWriterBench [--rounds N]

#include "import/PostProcessor.h"

#include "BenchTiming.h"
#include "DecagonDrawing.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Contours = 10000;
constexpr int PiecesPerContour = 10;

// The contours: regular decagons of radius 5 on a grid of 20 mm.
std::vector<PPLayer> MakeLayers()
{
    PPLayer layer;
    layer.Name = "Contours";
    layer.ZDepth = -4;
    layer.SafeZ = 5;
    layer.FeedXY = 1000;
    layer.FeedZ = 300;
    for (int c = 0; c < Contours; ++c) layer.Segments.push_back(DecagonContour(c));
    return {layer};
}

void PutNumber(std::string& out, char letter, double value)
{
    char buf[64];
    out += ' ';
    out += letter;
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    out.append(buf, r.ptr);
}

// Formats the numbers of the program into one buffer and writes it.
std::size_t FormatAndWrite(const std::vector<PPLayer>& layers, const fs::path& file)
{
    std::string out;
    out.reserve(8u << 20);
    int line = 0;
    std::size_t lines = 0;
    for (const PPSegment& seg : layers[0].Segments) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const PPElement& e : seg.Elements) {
                char buf[16];
                out += 'N';
                const auto r = std::to_chars(buf, buf + sizeof buf, line += 10);
                out.append(buf, r.ptr);
                out += " G1";
                PutNumber(out, 'X', e.End.X);
                PutNumber(out, 'Y', e.End.Y);
                if (pass == 0) PutNumber(out, 'Z', -2.0);
                out += '\n';
                ++lines;
            }
        }
    }
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    std::string tmpl = (fs::temp_directory_path() / "corvanto-ncwriterbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;
    const std::vector<PPLayer> layers = MakeLayers();

    std::vector<double> writer;
    std::vector<double> floor;
    std::size_t programLines = 0;
    std::size_t floorLines = 0;
    for (int r = 0; r < rounds; ++r) {
        PostProcessor pp;
        pp.SafeZ = 5;
        pp.MaxPassDepth = 2;
        pp.RampAngle = 30;
        pp.Layers = layers;
        bool ok = true;
        writer.push_back(Seconds([&] { ok = pp.WriteNcFile((dir / "drawing.dxf").string(), false, 0); }));
        if (!ok) {
            std::fprintf(stderr, "the program could not be written\n");
            return 1;
        }
        floor.push_back(Seconds([&] { floorLines = FormatAndWrite(layers, dir / "floor.nc"); }));
        programLines = static_cast<std::size_t>(pp.LineCounter / 10);
    }
    const double writerMs = Median(writer) * 1e3;
    const double floorMs = Median(floor) * 1e3;
    std::printf("drawing: %d contours, %d elements, two passes each\n", Contours, Contours * PiecesPerContour);
    std::printf("program: %zu numbered lines, %ju bytes; floor: %zu lines, %ju bytes\n", programLines,
                static_cast<std::uintmax_t>(fs::file_size(dir / "drawing.dxf.nc")), floorLines,
                static_cast<std::uintmax_t>(fs::file_size(dir / "floor.nc")));
    std::printf("write_nc_file_ms %.1f\n", writerMs);
    std::printf("format_and_write_floor_ms %.1f\n", floorMs);
    std::printf("lines_per_second %.0f\n", programLines / Median(writer));
    std::printf("ratio %.2f (target at most 3)\n", writerMs / floorMs);
    fs::remove_all(dir);
    return writerMs <= 3.0 * floorMs ? 0 : 2;
}
