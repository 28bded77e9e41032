// The bitmap engraving writer's core on a noisy photo of 2000 x 2000 pixels with noise
// reduction 0, so that every pixel is a move of its own (4 million move lines), against the
// floor: a loop that computes each pixel's S with the same power formula and formats one
// move line per pixel with std::to_chars into one buffer. The workpiece is one millimetre
// per pixel, so the writer scans the picture as it is (no rescale); both build the text in
// memory and write no file. The two run in turns (--rounds N, default 5); printed: the
// medians, the writer's pixels per second and the ratio (target at most 2).
//   build/release/bench/BitmapWriterBench [--rounds N]

#include "cam/BitmapEngraver.h"

#include "BenchTiming.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int Side = 2000;

GreyImage NoisyPhoto()
{
    GreyImage g;
    g.width = g.height = Side;
    g.pixels.resize(static_cast<size_t>(Side) * Side);
    unsigned seed = 2026;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Shades with grain, never white: every pixel is burnt.
            const double v = 110 + 80 * std::sin(x / 97.0) * std::cos(y / 61.0) + ((seed >> 16) % 41) - 20.0;
            g.pixels[static_cast<size_t>(y) * Side + x] = static_cast<unsigned char>(v);
        }
    return g;
}

void PutFixed(std::string& out, char letter, double value, int decimals)
{
    char buf[32];
    out += ' ';
    out += letter;
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr);
}

// Each pixel's S and one move line per pixel.
size_t Floor(const GreyImage& g, const BitmapImportSettings& s, double powerPerPercent)
{
    std::string out;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const double power =
                (s.pwrBlack + std::pow(g.At(x, y) / 255.0, s.gamma) * (s.pwrWhite - s.pwrBlack)) * powerPerPercent;
            out += "G1";
            PutFixed(out, 'X', x + 1.0, 4);
            PutFixed(out, 'S', power, 1);
            out += '\n';
        }
    return out.size();
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    const GreyImage photo = NoisyPhoto();
    BitmapWriterInput in;
    in.settings.workpieceX = in.settings.workpieceY = Side;
    in.settings.lineDist = 1.0;
    in.settings.noiseReduction = 0;
    in.settings.calibOffs = 0;
    in.maxS = 1000;
    in.turningLoop = 1.0;
    in.effectiveResolution = 1.0;
    in.imageWidth = in.imageHeight = Side;
    in.appName = "bench";
    in.imagePath = "photo.png";
    const GreyScaler scaler = [&photo](int, int) { return photo; };

    std::vector<double> writer;
    std::vector<double> floor;
    size_t programBytes = 0, lines = 0, floorBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string text;
        writer.push_back(Seconds([&] {
            BitmapEngraver e(in);
            text = e.Write(scaler);
        }));
        programBytes = text.size();
        lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        floor.push_back(Seconds([&] { floorBytes = Floor(photo, in.settings, in.maxS / 100); }));
    }
    const double writerMs = Median(writer) * 1e3;
    const double floorMs = Median(floor) * 1e3;
    std::printf("picture: %d x %d pixels, noise reduction 0\n", Side, Side);
    std::printf("program: %zu lines, %zu bytes; floor: %zu bytes\n", lines, programBytes, floorBytes);
    std::printf("writer_ms %.1f\n", writerMs);
    std::printf("floor_ms %.1f\n", floorMs);
    std::printf("pixels_per_second %.0f\n", static_cast<double>(Side) * Side / Median(writer));
    std::printf("ratio %.2f (target at most 2)\n", writerMs / floorMs);
    return writerMs <= 2.0 * floorMs ? 0 : 2;
}
