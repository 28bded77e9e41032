// libFuzzer target over the two STL readers. The input is a file, read in the text form
// (skipping 0, 1 or 2 solids) and in the record form, and these must hold:
// - a file that reads holds finite numbers only, and its bounds are those of its facets;
// - the record form reads exactly when the header and the counted facets fit the file, and
//   then gives the counted facets;
// - a failed read leaves the model as it was.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/view3d/stl_fuzz -max_total_time=600 CORPUS_DIR tests/data/view3d/stl-fuzz-seeds

#include "view3d/StlReader.h"

#include "FuzzFolder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* Target = "stl_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

bool Finite(const std::array<float, 3>& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A model as a read leaves it: one facet, to see that a failure does not touch it.
StlModel Untouched()
{
    StlModel model;
    model.facets.resize(1);
    model.facets[0].vertex[1] = {1, 2, 3};
    model.bounds = ComputeStlBounds(model.facets);
    return model;
}

void CheckRead(StlStatus status, const StlModel& model)
{
    if (status != StlStatus::Ok) {
        Check(model.facets.size() == 1 && model.facets[0].vertex[1][2] == 3.0f, "a failed read changed the model");
        return;
    }
    for (const StlFacet& facet : model.facets) {
        Check(Finite(facet.normal), "a normal that is no finite number was read");
        for (const auto& vertex : facet.vertex) Check(Finite(vertex), "a vertex that is no finite number was read");
    }
    const StlBounds bounds = ComputeStlBounds(model.facets);
    Check(std::memcmp(&bounds, &model.bounds, sizeof bounds) == 0, "the bounds are not those of the facets");
    if (model.HasFacets())
        for (size_t axis = 0; axis < 3; ++axis)
            Check(bounds.min[axis] <= bounds.max[axis], "bounds whose minimum lies above their maximum");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = MakeFuzzFolder() / "model.stl";
    WriteFuzzFile(path, std::string(reinterpret_cast<const char*>(data), size), Target);
    for (int skip = 0; skip < 3; ++skip) {
        StlModel model = Untouched();
        CheckRead(ReadStlText(path.string(), skip, model), model);
    }
    StlModel model = Untouched();
    const StlStatus status = ReadStlRecords(path.string(), model);
    CheckRead(status, model);
    std::uint64_t count = 0;
    if (size >= 84) count = data[80] | data[81] << 8 | data[82] << 16 | static_cast<std::uint64_t>(data[83]) << 24;
    const bool fits = size >= 84 && 84 + 50 * count <= size;
    if (status == StlStatus::Ok) Check(fits && model.facets.size() == count, "the record form read what it counts not");
    if (fits && status != StlStatus::Ok) Check(status == StlStatus::BadNumber, "a record file that fits was refused");
    return 0;
}
