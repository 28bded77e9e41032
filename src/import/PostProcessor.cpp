/*
 * Keeps the state a drawing import fills before its program is written: the layer table, the
 * polyline being collected, the bounds and the memory of words last written. The constructor runs
 * PPClear, so a new object and a cleared one begin with the same settings. Layers are found by
 * name and from then on addressed by index, which holds only until the table is cleared.
 */
#include "import/PostProcessor.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"

#include <cmath>
#include <limits>

// Exchanges the coordinates only; a bulge stays with the vertex it was stored in.
void PPElement::SwapEnds()
{
    std::swap(Start.X, End.X);
    std::swap(Start.Y, End.Y);
    std::swap(Start.Z, End.Z);
}

void PPExtents::Reset()
{
    // Min starts at the top of the range and Max at the bottom, so the first point replaces both:
    // after a single X of 5, both read 5.
    constexpr double big = std::numeric_limits<double>::max();
    Min = ScaledMin = Point3D(big, big, big);
    Max = ScaledMax = Point3D(-big, -big, -big);
    Size = ScaledSize = Point3D();
}

void tPolyLine::Init()
{
    LogMessage(LogImportDebug, "PP: tPolyLine::Init.");
    Vertices.clear();
    Closed = false;
    Started = false;
    Color = -1;
    Layer = -1;
}

void tPolyLine::Start(bool closed)
{
    LogMessage(LogImportDebug, "PP: tPolyLine::Start.");
    // Init also clears Closed and Started, so both are set after it.
    Init();
    Closed = closed;
    Started = true;
}

void tPolyLine::Add(const PPVertex& vertex)
{
    LogMessage(LogImportDebug, "PP: tPolyLine::Add. Started?:%d", Started ? 1 : 0);
    if (Started) Vertices.push_back(vertex);
}

void tPolyLine::Stopp()
{
    LogMessage(LogImportDebug, "PP: tPolyLine::Stopp.");
    Init();
}

PostProcessor::PostProcessor() { PPClear(); }

PostProcessor::~PostProcessor() = default;

void PostProcessor::PPClear()
{
    SmartWopMultiTool = false;
    SmartWop = false;
    ToolChanger = true;
    SmartWopApplied = false;
    Horseshoe = false;
    Rounding = false;
    SmartWopToolOk = false;
    SmartWopFeedsOk = false;
    SmartWopWorkpiece = false;

    AbsoluteArcCentre = TheGeneralConfig.CenterAbs.Get();
    ConstantVelocity = true;
    LaserMode = false;
    TopMaterial = 0.0;
    SafeZ = 0.0;
    LaserPower = 0;
    LineNumbers = true;
    OriginMode = 0;
    DrillInfeed = 0.0;
    MaxPassDepth = 0.0;
    ToolDiameter = 0.0;
    FeedXY = 0.0;
    FeedZ = 0.0;
    SpindleRpm = 0.0;
    RampAngle = 0.0;
    Tolerance = JoinToleranceMm;
    Scale = 1.0;
    DrawingUnit = 0.0;
    DeclaredUnit = 0;
    SegmentCount = 0;
    PieceCount = 0;

    Layers.clear();
    // The index is kept per layer number and must go with the layers, or new layers would meet the
    // ends of old ones.
    joinIndex_.clear();
    // A polyline still being collected would name a layer that is gone now.
    if (Polyline.IsStarted()) Polyline.Stopp();

    ResetWriterState();
    LogMessage(LogImportDebug, "PPClear executed");
}

int PostProcessor::GetLayer(std::string_view name)
{
    if (Layers.empty()) AddLayer(name);
    // The first pass looks the name up and adds it on a miss; the second then finds the new entry
    // at the end.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < Layers.size(); ++i) {
            if (Layers[i].Name != name) continue;
            if (SmartWopMultiTool) Layers[i].Active = false;
            return static_cast<int>(i);
        }
        if (pass == 0) AddLayer(name);
    }
    return -1;
}

void PostProcessor::AddLayer(std::string_view name)
{
    PPLayer layer;
    layer.Name = std::string(name);
    Layers.push_back(std::move(layer));
    LogMessage(LogImportInfo, "PP: Layer added.");
    LogMessage(LogImportDebug, "add LAYER: %s \n", Layers.back().Name.c_str());
}

bool PostProcessor::IsLayerAllowed(int) const { return true; }

double PostProcessor::RoundValue(double value) const
{
    // Truncated in double arithmetic, so no magnitude overflows a count of hundredths.
    if (!Rounding) return value;
    // With Rounding, -1.239 becomes -123.9, then -123, then -1.23.
    return std::trunc(value * 100.0) / 100.0;
}

void PostProcessor::ExtendLayerBounds(int layer, const PPVertex& point)
{
    PPExtents& e = Layers[static_cast<std::size_t>(layer)].Extents;
    const Point3D p = point.ToPoint();
    for (int axis = 0; axis < 3; ++axis) {
        // Two separate tests, since the first point after a Reset has to set both bounds.
        if (p[axis] < e.Min[axis]) e.Min[axis] = p[axis];
        if (p[axis] > e.Max[axis]) e.Max[axis] = p[axis];
    }
    for (int axis = 0; axis < 3; ++axis) e.Size[axis] = e.Max[axis] - e.Min[axis];
}

void PostProcessor::ResetWriterState()
{
    // No real coordinate or feed equals this value, so the next word of each kind is written, even
    // a zero.
    constexpr double big = std::numeric_limits<double>::max();
    LastG.clear();
    LastFeed = LastSpindleSpeed = big;
    LastX = LastY = LastZ = big;
    LastPenUpZ = LastPenDownP = LastPenDownQ = big;
    LastI = LastK = big;
    LastTool = 0;
}
