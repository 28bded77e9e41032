// The horseshoe import of a job of 1,000 holes (200 of each kind, the types in turn, a
// turned line every few) against the program writer alone on the same layers and
// elements: the whole conversion (Detect, reading the hole list, the contour copy, the
// hole generators, the writer appending, the output renamed into place) in turns with
// WriteNcFile on a post-processor that holds the holes already. Target: the conversion
// at most 1.5 times the writer. The 3D view is a stand-in with fixed model bounds.
//   build/release/bench/HorseshoeImportBench [--rounds N]

#include "import/Horseshoe_Import.h"

#include "core/ParaFile.h"

#include "BenchTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class BenchView : public HorseshoeModelView {
public:
    bool LoadModel(const std::string&) override { return true; }
    void GetModelBounds(double min[3], double max[3]) override
    {
        for (int i = 0; i < 3; ++i) {
            min[i] = i == 2 ? 0 : -5;
            max[i] = i == 2 ? 8 : 150;
        }
    }
    void SetModelOffset(double, double, double) override {}
    void MarkTool(int) override {}
};

std::vector<std::string> HoleLines()
{
    static const char* const Kinds[] = {"StudHole", "Nailhole", "SpikeHole", "TrotterHole", "SliderHole"};
    static const int Types[] = {2, 2, 2, 4, 2};
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        const int kind = i % 5;
        std::string line = "*** " + std::string(Kinds[kind]) + " *** Type: " + std::to_string((i / 5) % Types[kind]) +
                           ", X: " + std::to_string(5 + (i % 40) * 3.5) + ", Y: " + std::to_string(5 + (i / 40) * 5.5) +
                           ", Height: 7";
        if (i % 7 == 0) line += ", Angle: " + std::to_string(i % 90);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc == 3 && std::strcmp(argv[1], "--rounds") == 0 ? std::max(1, std::atoi(argv[2])) : 7;
    // The job and the settings in a folder of their own.
    std::string folder = (fs::temp_directory_path() / "corvanto-horseshoebench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    setenv("CORVANTO_DATA", folder.c_str(), 1);
    const fs::path dir = folder;
    GuiSettingsFile.Open("GuiSettings.txt");
    BenchView view;
    SetHorseshoeModelView(&view);

    const std::vector<std::string> holes = HoleLines();
    {
        std::ofstream list(dir / "shoe.txt");
        for (const std::string& line : holes) list << line << "\n";
        std::ofstream(dir / "shoe.stl") << "solid stand-in\nendsolid\n";
        std::ofstream(dir / "shoe.din") << "%\nG64\nG90 G21\nG00 Z5\nG00 X0 Y0\nG01 Z-2 F500\nG01 X140 Y0\n"
                                           "G01 X140 Y60\nG00 X12.5 Y7.5\nG00 Z5\nM05\nM30\n";
    }

    std::vector<double> conversion;
    std::vector<double> writer;
    std::vector<double> generation;
    std::vector<double> settings;
    for (int r = 0; r < rounds; ++r) {
        bool ok = false;
        conversion.push_back(Seconds([&] {
            Horseshoe_Import filter((dir / "shoe.txt").string());
            ok = filter.Detect() == 100 && filter.Convert(nullptr);
        }));
        if (!ok) {
            std::fprintf(stderr, "the job could not be converted\n");
            return 1;
        }
        // Only the time counts here; the bench writes into a folder of its own.
        settings.push_back(Seconds([&] { (void)Horseshoe_Import::WriteSettings(GuiSettingsFile); }));
        // The same layers and elements, generated before the clock starts.
        Horseshoe_Import same((dir / "none.txt").string());
        same.ModelHeight = 8;
        same.ShoeOffsetX = 17.5;
        same.ShoeOffsetY = 12.5;
        generation.push_back(Seconds([&] {
            same.SetUpPostProcessor();
            same.GenerateHoles(holes);
        }));
        const std::string writerBase = (dir / "writer").string();
        writer.push_back(Seconds([&] { ok = same.GetPostProcessor().WriteNcFile(writerBase, false, 0); }));
        if (!ok) {
            std::fprintf(stderr, "the writer failed\n");
            return 1;
        }
    }
    const double conversionMs = Median(conversion) * 1e3;
    const double writerMs = Median(writer) * 1e3;
    std::printf("job: %zu holes, program %ju bytes\n", holes.size(),
                static_cast<std::uintmax_t>(fs::file_size(dir / "shoe.nc")));
    std::printf("conversion_ms %.1f\n", conversionMs);
    std::printf("writer_ms %.1f\n", writerMs);
    std::printf("of it: hole generation %.1f ms, settings saved %.1f ms\n", Median(generation) * 1e3,
                Median(settings) * 1e3);
    std::printf("ratio %.2f (target at most 1.5)\n", conversionMs / writerMs);
    GuiSettingsFile.Close();
    std::error_code error;
    fs::remove_all(dir, error);
    return 0;
}
