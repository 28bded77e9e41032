// libFuzzer target over the horseshoe import's hole list and hole generators: the input's
// first byte gives a count (0 to 7) of parameter changes, each two bytes (which key, which
// edge value: 0, negatives, tiny and huge values, inner sizes above outer ones); the rest
// is the hole list. Properties: every input ends (the generators refuse steps of 0 or
// less and cut off endless ramps), and every point the post-processor holds is finite.
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/import/horseshoe_fuzz -max_total_time=600 CORPUS_DIR tests/data/import/horseshoe-fuzz-seeds

#include "import/Horseshoe_Import.h"

#include "core/ParaFile.h"

#include "FuzzFolder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* Target = "horseshoe_fuzz";

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, Target, what);
}

bool Finite(const PPVertex& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTargetName() = Target;
    static const bool opened = [] {
        setenv("CORVANTO_DATA", MakeFuzzFolder().c_str(), 1);
        GuiSettingsFile.Open("GuiSettings.txt");
        return true;
    }();
    (void)opened;

    // The parameters: the defaults, then the input's changes.
    Horseshoe_Import::ResetSettings();
    for (int i = 0; i < Horseshoe_Import::SettingCount(); ++i) {
        const char* key = Horseshoe_Import::SettingKey(i);
        SetParaDouble(GuiSettingsFile, key, Horseshoe_Import::GetSetting(key));
    }
    static constexpr double EdgeValues[] = {0, -1, -0.5, 1e-3, 0.5, 7, 50, 1e5};
    size_t at = 0;
    const int changes = size > 0 ? data[at++] % 8 : 0;
    for (int c = 0; c < changes && at + 1 < size; ++c, at += 2) {
        const char* key = Horseshoe_Import::SettingKey(data[at] % Horseshoe_Import::SettingCount());
        SetParaDouble(GuiSettingsFile, key, EdgeValues[data[at + 1] % 8]);
    }

    std::vector<std::string> lines(1);
    for (; at < size; ++at) {
        if (data[at] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[at]);
    }

    Horseshoe_Import filter((MakeFuzzFolder() / "none.txt").string()); // reads the parameters
    filter.ModelHeight = 8;
    filter.ShoeOffsetX = 12.5;
    filter.ShoeOffsetY = -7.5;
    filter.SetUpPostProcessor();
    filter.GenerateHoles(lines);
    for (const PPLayer& layer : filter.GetPostProcessor().Layers)
        for (const PPSegment& segment : layer.Segments)
            for (const PPElement& e : segment.Elements)
                Check(Finite(e.Start) && Finite(e.End) && Finite(e.Center) && std::isfinite(e.Radius),
                      "a point that is not finite");
    return 0;
}
