// The DXF filter on a drawing of 100,000 entities (lines and arcs forming 10,000 contours,
// the pieces shuffled, half of the lines reversed), against dxflib reading the same file
// into an adapter that does nothing (the read floor). Timed, in turns:
// - Detect: the file read through the filter's callbacks into its post-processor, each
//   piece joined to its contour as it comes (target at most 2 times the floor);
// - the whole conversion through "Start conversation": Detect, the stored settings applied
//   to the post-processor as that button applies them, and the program written beside the
//   drawing (target at most 2.5 times the floor).
// Medians of --rounds N (default 7); the ratios are printed. The result is checked: the
// drawing is recognised and the program holds a cut of every contour.
//   build/release/bench/DxfImportBench [--rounds N]

#include "import/DXF_Parser.h"
#include "import/DxfImportDialogs.h"
#include "import/DxfImportLayers.h"
#include "import/DxfImportParams.h"
#include "import/SmartWOP_Parser.h"

#include "BenchTiming.h"
#include "ShuffledDxfDrawing.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Contours = 10000;

void ReadFloor(const fs::path& file)
{
    DL_CreationAdapter nothing;
    DL_Dxf dxf;
    dxf.in(file.string(), &nothing);
}

// "Start conversation": the stored settings (here those of a new installation) into the
// post-processor and its layers.
bool StartConversation(wxWindow*, PostProcessor& pp, const std::string&)
{
    DxfImportParams settings;
    settings.SetDefaults();
    DxfImportLayers::TransferToPostProcessor(settings, pp);
    return true;
}

int Plunges(const std::string& program)
{
    int plunges = 0;
    std::istringstream in(program);
    for (std::string line; std::getline(in, line);)
        if (line.find(" G1 Z") != std::string::npos) ++plunges;
    return plunges;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    std::string tmpl = (fs::temp_directory_path() / "corvanto-dxfbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;
    const fs::path drawing = dir / "drawing.dxf";
    WriteDrawing(drawing, Contours, 4711u + Contours);
    SetDxfImportDialogs(&StartConversation);

    // The result first: recognised, and a cut of every contour in the program.
    {
        DXF_Parser parser(drawing.string());
        if (parser.Detect() != 100 || !parser.Convert(nullptr)) {
            std::fprintf(stderr, "the drawing was not converted\n");
            return 1;
        }
        std::ifstream in(parser.GetOutputFile(), std::ios::binary);
        std::stringstream program;
        program << in.rdbuf();
        const int plunges = Plunges(program.str());
        if (plunges < Contours) {
            std::fprintf(stderr, "the program cuts %d contours of %d\n", plunges, Contours);
            return 1;
        }
        std::printf("drawing: %d entities, %d contours, %ju bytes; program %zu bytes, %d plunges\n",
                    Contours * PiecesPerContour, Contours, static_cast<std::uintmax_t>(fs::file_size(drawing)),
                    program.str().size(), plunges);
    }

    std::vector<double> floor;
    std::vector<double> detect;
    std::vector<double> conversion;
    std::vector<double> scan;
    for (int r = 0; r < rounds; ++r) {
        scan.push_back(Seconds([&] {
            SmartWOP_Parser smartWop(drawing.string());
            // The drawing holds no marker: the scan reads it to its end.
            if (smartWop.FileContains(drawing.string(), SmartWOP_Parser::PlainMarkerText)) std::abort();
        }));
        floor.push_back(Seconds([&] { ReadFloor(drawing); }));
        detect.push_back(Seconds([&] {
            DXF_Parser parser(drawing.string());
            parser.Detect();
        }));
        conversion.push_back(Seconds([&] {
            DXF_Parser parser(drawing.string());
            if (parser.Detect() == 100) parser.Convert(nullptr);
        }));
    }
    const double floorMs = Median(floor) * 1e3;
    const double detectMs = Median(detect) * 1e3;
    const double conversionMs = Median(conversion) * 1e3;
    std::printf("dxflib_read_floor_ms %.1f\n", floorMs);
    std::printf("detect_ms %.1f\n", detectMs);
    std::printf("conversion_ms %.1f\n", conversionMs);
    std::printf("detect_over_read %.3f (target at most 2)\n", detectMs / floorMs);
    std::printf("conversion_over_read %.3f (target at most 2.5)\n", conversionMs / floorMs);
    const double scanMs = Median(scan) * 1e3;
    std::printf("marker_scan_ms %.1f\n", scanMs);
    std::printf("marker_scan_over_read %.3f (target at most 0.2)\n", scanMs / floorMs);
    SetDxfImportDialogs({});
    fs::remove_all(dir);
    return 0;
}
