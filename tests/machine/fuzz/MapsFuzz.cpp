// libFuzzer target over the readers and writers of "SpindleMapping.txt": the nine lead-screw
// maps and the surface height map. The input is such a file. It is read, saved (the maps as
// the lead-screw editor saves them, the surface map as the close does), read again and saved
// again, and these must hold:
// - the second read gives the same maps: flags and points of every lead-screw map, and the
//   surface map's grid and heights (numbers as the file's text gives them; whether the
//   surface map was on is saved as it is at the save: off after a read);
// - the second save writes the same bytes as the first;
// - sizes beyond the file's lines or the limits are refused (the file is at most 16 KiB, so
//   no map may hold more points than it has lines), and no internal check fails.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/machine/maps_fuzz -max_total_time=600 CORPUS_DIR tests/data/machine/maps-fuzz-seeds

#include "core/Assert.h"
#include "core/Folders.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "machine/SpindleMapping.h"
#include "machine/SurfaceMapping.h"

#include "FuzzFolder.h"

#include <wx/log.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* Target = "maps_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

// What a read gave, numbers as the file's text gives them back.
struct Maps {
    std::vector<double> numbers;
    std::vector<int> counts;
    bool operator==(const Maps&) const = default;
};

double AsWritten(double value)
{
    const double read = StringToDouble(DoubleToFullString(value));
    // NaN compares as a number of its own here.
    return std::isnan(read) ? -0.125e300 : read;
}

// Reads the file and notes what the maps hold.
Maps Read(size_t lines)
{
    SpindleMappingFile.Close();
    SpindleMappingFile.Open("SpindleMapping.txt");
    Maps maps;
    ReadAxisMappings(SpindleMappingFile);
    for (const SpindleMapping& map : AxisMappings) {
        Check(static_cast<size_t>(map.GetNumPoints()) <= lines, "a lead-screw map holds more points than lines");
        maps.counts.insert(maps.counts.end(), {map.GetNumPoints(), map.IsMappingEnabled(), map.IsBacklashEnabled()});
        for (int i = 0; i < map.GetNumPoints(); ++i) {
            SpindleMappingPoint p;
            map.GetPoint(i, p);
            maps.numbers.insert(maps.numbers.end(),
                                {AsWritten(p.drivePos), AsWritten(p.dispPosForw), AsWritten(p.dispPosBack)});
        }
    }
    TheSurfaceMapping.ReadFromParaFile();
    const SurfaceMapping& surface = TheSurfaceMapping;
    maps.counts.insert(maps.counts.end(), {surface.IsGridValid(), surface.GetDimX(), surface.GetDimY()});
    if (surface.IsGridValid()) {
        Check(static_cast<size_t>(surface.GetDimX()) * static_cast<size_t>(surface.GetDimY()) <= lines,
              "the surface map holds more heights than lines");
        for (int iy = 0; iy < surface.GetDimY(); ++iy)
            for (int ix = 0; ix < surface.GetDimX(); ++ix) maps.numbers.push_back(AsWritten(surface.GetValue(ix, iy)));
    }
    return maps;
}

// Saves the maps; the bytes written.
std::string Save(const std::filesystem::path& path)
{
    WriteAxisMappings(SpindleMappingFile);
    Check(TheSurfaceMapping.WriteToParaFile(), "a save failed");
    return ReadFuzzFile(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private data root, so that no file of a real installation is ever touched.
    setenv("CORVANTO_DATA", MakeFuzzFolder().c_str(), 1);
    wxLog::EnableLogging(false);
    FuzzTargetName() = "maps_fuzz";
    SetAssertHandler(&FailFuzzOnAssert);
    std::filesystem::create_directories(GetParameterDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = std::filesystem::path(GetParameterDir()) / "SpindleMapping.txt";
    WriteFuzzFile(path, std::string(reinterpret_cast<const char*>(data), size), Target);
    // Every line ends at a line break or the end; a lone CR counts too.
    const size_t lines = size + 1;
    const Maps first = Read(lines);
    const std::string saved = Save(path);
    const Maps again = Read(saved.size() + 1);
    Check(again == first, "the maps read back differ");
    Check(Save(path) == saved, "saving what was read back changed the bytes");
    return 0;
}
