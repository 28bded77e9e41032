// The post-processor's collection and joining of a large drawing against reading it:
// 100,000 entities (lines and arcs) forming 10,000 contours of ten pieces, the pieces
// shuffled and half of the lines drawn the other way, all on one layer. Timed:
// - the entity calls (AddLine, AddArc) and CloseAndJoin, from the drawing held in memory;
// - the read floor: dxflib reading the same drawing from its DXF file into an adapter
//   that does nothing.
// The two run in turns (--rounds N, default 7) and the ratio of the medians is printed
// (target at most 1). Then the collection alone at 1,000, 10,000 and 100,000 entities, the
// three in turns: growth no faster than n log n, the 100,000 run within 15 times the
// 10,000 run. Last the machine's load average, to read the figures by.
// The result is checked: the 10,000 contours come out as 10,000 valid segments.
//   build/release/bench/PostProcessorBench [--rounds N]

#include "import/PostProcessor.h"

#include "BenchTiming.h"
#include "ShuffledDxfDrawing.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One entity of the drawing as read back from its file.
struct Entity {
    bool arc = false;
    PPLineData line{0, 0, 0, 0, 0, 0};
    PPArcData arcData{0, 0, 0, 0, 0, 0};
};

// Keeps what the reader delivers, to feed the post-processor the same drawing.
class Collector : public DL_CreationAdapter {
public:
    std::vector<Entity> entities;
    void addLine(const DL_LineData& d) override
    {
        Entity e;
        e.line = PPLineData(d.x1, d.y1, d.z1, d.x2, d.y2, d.z2);
        entities.push_back(e);
    }
    void addArc(const DL_ArcData& d) override
    {
        Entity e;
        e.arc = true;
        e.arcData = PPArcData(d.cx, d.cy, d.cz, d.radius, d.angle1, d.angle2);
        entities.push_back(e);
    }
};

std::vector<Entity> ReadBack(const fs::path& file)
{
    Collector collector;
    DL_Dxf dxf;
    if (!dxf.in(file.string(), &collector)) {
        std::fprintf(stderr, "dxflib could not read %s\n", file.c_str());
        std::exit(1);
    }
    return std::move(collector.entities);
}

// The entity calls and the joining into a fresh post-processor.
void Collect(const std::vector<Entity>& drawing, PostProcessor& pp)
{
    for (const Entity& e : drawing) {
        if (e.arc)
            pp.AddArc(e.arcData, "0", false);
        else
            pp.AddLine(e.line, "0");
    }
    pp.CloseAndJoin();
}

// Seconds of the entity calls and of CloseAndJoin; the post-processor is made and
// destroyed outside the clock.
struct Times {
    double entities = 0.0;
    double join = 0.0;
    double Total() const { return entities + join; }
};

Times TimeCollect(const std::vector<Entity>& drawing)
{
    auto pp = std::make_unique<PostProcessor>();
    Times t;
    t.entities = Seconds([&] {
        for (const Entity& e : drawing) {
            if (e.arc)
                pp->AddArc(e.arcData, "0", false);
            else
                pp->AddLine(e.line, "0");
        }
    });
    t.join = Seconds([&] { pp->CloseAndJoin(); });
    return t;
}

int ValidSegments(const std::vector<Entity>& drawing)
{
    PostProcessor pp;
    Collect(drawing, pp);
    int valid = 0;
    for (const PPSegment& seg : pp.Layers[0].Segments) valid += seg.Valid ? 1 : 0;
    return valid;
}

void ReadFloor(const fs::path& file)
{
    DL_CreationAdapter nothing;
    DL_Dxf dxf;
    dxf.in(file.string(), &nothing);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    std::string tmpl = (fs::temp_directory_path() / "corvanto-ppbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;

    const int sizes[] = {100, 1000, 10000};
    std::vector<fs::path> files;
    std::vector<std::vector<Entity>> drawings;
    for (int contours : sizes) {
        files.push_back(dir / ("drawing" + std::to_string(contours) + ".dxf"));
        WriteDrawing(files.back(), contours, 4711u + static_cast<unsigned>(contours));
        drawings.push_back(ReadBack(files.back()));
        const int valid = ValidSegments(drawings.back());
        if (static_cast<int>(drawings.back().size()) != contours * PiecesPerContour || valid != contours) {
            std::fprintf(stderr, "%d contours: read %zu entities, joined into %d segments\n", contours,
                         drawings.back().size(), valid);
            return 1;
        }
    }

    // The full drawing against its read floor, in turns.
    std::vector<double> collect;
    std::vector<double> entityPart;
    std::vector<double> floor;
    for (int r = 0; r < rounds; ++r) {
        const Times t = TimeCollect(drawings[2]);
        collect.push_back(t.Total());
        entityPart.push_back(t.entities);
        floor.push_back(Seconds([&] { ReadFloor(files[2]); }));
    }
    const double collectMs = Median(collect) * 1e3;
    const double floorMs = Median(floor) * 1e3;
    std::printf("drawing: %zu entities, %d contours, %ju bytes of DXF\n", drawings[2].size(), sizes[2],
                static_cast<std::uintmax_t>(fs::file_size(files[2])));
    std::printf("collect_and_join_ms %.1f (entity calls %.1f)\n", collectMs, Median(entityPart) * 1e3);
    std::printf("dxflib_read_floor_ms %.1f\n", floorMs);
    std::printf("collect_over_read %.3f (target at most 1)\n", collectMs / floorMs);

    // Growth: the three drawings in turns, so that a change of the machine's load meets
    // every size alike; each the median of as many rounds.
    std::vector<double> t[3];
    std::vector<double> e[3];
    for (int r = 0; r < rounds; ++r)
        for (int s = 0; s < 3; ++s) {
            const Times times = TimeCollect(drawings[static_cast<std::size_t>(s)]);
            t[s].push_back(times.Total());
            e[s].push_back(times.entities);
        }
    double ms[3] = {0, 0, 0};
    for (int s = 0; s < 3; ++s) {
        ms[s] = Median(t[s]) * 1e3;
        std::printf("entities %d: %.3f ms (%.3f us per entity; entity calls %.3f ms)\n", sizes[s] * PiecesPerContour,
                    ms[s], ms[s] * 1e3 / (sizes[s] * PiecesPerContour), Median(e[s]) * 1e3);
    }
    std::printf("growth_10k_over_1k %.2f\n", ms[1] / ms[0]);
    std::printf("growth_100k_over_10k %.2f (target at most 15)\n", ms[2] / ms[1]);

    // The machine's load while the figures were taken (other work slows the memory).
    std::ifstream load("/proc/loadavg");
    std::string loadavg;
    if (std::getline(load, loadavg)) std::printf("loadavg %s\n", loadavg.c_str());

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
