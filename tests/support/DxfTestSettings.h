#pragma once

// For the tests of the DXF import: the settings a confirmed "Start conversation" gives a
// drawing there. Every layer is cut 1 deep from the top at 0 in one pass, 5 above it in
// rapid moves, with its feeds and spindle speed; drill points by G81 to the same depth.

#include "import/PostProcessor.h"

inline void ApplyDxfTestSettings(PostProcessor& pp, int originMode)
{
    pp.OriginMode = originMode;
    pp.SafeZ = 5;
    pp.MaxPassDepth = 1;
    for (PPLayer& layer : pp.Layers) {
        layer.SafeZ = 5;
        layer.TopMaterial = 0;
        layer.ZDepth = -1;
        layer.FeedXY = 800;
        layer.FeedZ = 200;
        layer.SpindleSpeed = 18000;
        // A knife cutter works with its one knife: no tool change in tangential-knife
        // output.
        layer.Tool = pp.GetRounding() ? 0 : 1;
        layer.DrillTool = 1;
        layer.DrillDepth = -1;
        layer.DrillRetract = 2;
        layer.DrillFeed = 200;
        layer.DrillCycle = 81;
    }
}
