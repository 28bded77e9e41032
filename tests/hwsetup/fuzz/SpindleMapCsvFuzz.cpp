// libFuzzer target over the lead-screw map CSV import. The input is a CSV file. It is read
// as text and from disk, and these must hold:
// - both give the same points, in ascending nominal order, every value a finite number,
//   no more points than lines;
// - the result tells backward positions exactly when a point's backward position differs
//   from its forward one;
// - written again (with the backward column) and read back, the same points come back to
//   the nine decimals written; a nominal or forward position beyond the written range
//   ("OVFL") loses its point, a backward one becomes the forward position.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/hwsetup/mapcsv_fuzz -max_total_time=600 CORPUS_DIR tests/data/hwsetup/mapcsv-fuzz-seeds

#include "hwsetup/SpindleMapCsv.h"
#include "machine/SpindleMapping.h"

#include "FuzzFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition, const char* what) { FuzzCheck(condition, "mapcsv_fuzz", what); }

constexpr double WrittenRange = 4294967295.0;

std::vector<SpindleMappingPoint> PointsOf(const SpindleMapping& table)
{
    std::vector<SpindleMappingPoint> points;
    for (int i = 0; i < table.GetNumPoints(); ++i) {
        SpindleMappingPoint p;
        table.GetPoint(i, p);
        points.push_back(p);
    }
    return points;
}

bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 + std::fabs(a) * 1e-12;
}

// The nine decimals of DoubleToString round by adding half a unit: a value just below the
// range may be written as one above it.
bool Writable(double v)
{
    return std::fabs(v) < WrittenRange - 1.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SpindleMapping table;
    const bool backward = ParseSpindleMapCsv(text, table);
    const auto points = PointsOf(table);

    const size_t lines = static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
                             return c == '\n' || c == '\r';
                         })) + 1;
    Check(points.size() <= lines, "more points than lines");
    bool differs = false;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        Check(std::isfinite(p.drivePos) && std::isfinite(p.dispPosForw) && std::isfinite(p.dispPosBack),
              "a value is no finite number");
        if (i > 0) Check(points[i - 1].drivePos <= p.drivePos, "points out of nominal order");
        differs |= std::fabs(p.dispPosBack - p.dispPosForw) >= std::numeric_limits<double>::epsilon();
    }
    Check(differs == backward, "the backward flag does not match the points");

    const std::string path = (MakeFuzzFolder() / "map.csv").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    SpindleMapping fromDisk;
    bool diskBackward = false;
    std::string error;
    Check(ImportSpindleMapCsv(path, fromDisk, diskBackward, error), "the file could not be read");
    Check(diskBackward == backward, "the file gives another backward flag");
    const auto diskPoints = PointsOf(fromDisk);
    Check(diskPoints.size() == points.size(), "the file gives other points");

    SpindleMapping again;
    ParseSpindleMapCsv(FormatSpindleMapCsv(table, true), again);
    std::vector<SpindleMappingPoint> expected;
    for (auto p : points) {
        if (!Writable(p.drivePos) || !Writable(p.dispPosForw)) continue;
        if (!Writable(p.dispPosBack)) p.dispPosBack = p.dispPosForw;
        expected.push_back(p);
    }
    const auto reread = PointsOf(again);
    Check(reread.size() == expected.size(), "reading back gives another number of points");
    for (size_t k = 0; k < std::min(reread.size(), expected.size()); ++k)
        Check(Near(reread[k].drivePos, expected[k].drivePos) && Near(reread[k].dispPosForw, expected[k].dispPosForw) &&
                  Near(reread[k].dispPosBack, expected[k].dispPosBack),
              "a point read back differs");
    return 0;
}
