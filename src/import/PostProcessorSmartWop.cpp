// The registration of a drawing's layers (PP_SmartWOP): the start every layer takes, and
// the ordinary path of a drawing that is in neither SmartWOP mode.
#include "import/PostProcessor.h"

#include "core/Logging.h"

#include <string>

namespace {

constexpr int32_t LogDetail = 0x406;

} // namespace

void PostProcessor::PP_SmartWOP(const PPLayerData& layer, int color, std::string_view /*text*/)
{
    // The layer changes: a polyline still being collected belongs to the one before.
    PPclose();
    const int index = GetLayer(layer.Name);
    LogMessage(LogDetail, "Add/Update LAYER: %s No.:%d flags: %d\n", layer.Name.c_str(), index, layer.Flags);
    if (index < 0) return;
    PPLayer& target = Layers[static_cast<std::size_t>(index)];
    target.Color = color;
    if (SmartWop || SmartWopMultiTool) return; // the rules of a SmartWOP drawing: not here
    target.Tool = 0;
    target.SpindleSpeed = SpindleRpm;
    target.FeedXY = FeedXY;
    target.FeedZ = FeedZ;
}
