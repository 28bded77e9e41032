#pragma once

// The records of the post-processor's geometry store: points, contour elements, contours
// (segments), drill points, extents, layers with their settings, the polyline being
// collected and the argument records of the entity calls. Plain values, used on the thread
// of the conversion (the GUI thread). Lengths are in drawing units, angles in degrees.

#include "core/Coordinates.h"

#include <limits>
#include <list>
#include <string>
#include <vector>

// A point of the post-processor. Only polyline vertices carry a Bulge: the tangent of a
// quarter of the included angle of the arc that starts here (negative clockwise, 0 straight).
struct PPVertex {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    double Bulge = 0.0;

    PPVertex() = default;
    PPVertex(double x, double y, double z, double bulge = 0.0) : X(x), Y(y), Z(z), Bulge(bulge) {}
    explicit PPVertex(const Point3D& p) : X(p.x), Y(p.y), Z(p.z) {}
    Point3D ToPoint() const { return {X, Y, Z}; }
    // X, Y and Z exactly equal; Bulge is ignored.
    bool operator==(const PPVertex& other) const { return X == other.X && Y == other.Y && Z == other.Z; }
};

// Kind of a contour element (PPElement::Type); the writer reports any other value as
// unsupported.
namespace PPElementType {
enum : int { Line = 0, Arc = 1, Circle = 2, PolyLine = 3, PolyArc = 4 };
}

// One piece of a contour. A Circle sets only Type, Radius and Center.
struct PPElement {
    int Type = PPElementType::Line;
    double StartAngle = 0.0; // Arc: start angle, counter-clockwise from +X
    double EndAngle = 0.0;   // Arc: end angle
    // Arc: end angle minus start angle as given, plus 360 when 0 or negative;
    // PolyArc: the signed included angle (negative clockwise).
    double Sweep = 0.0;
    double Radius = 0.0;     // Arc, Circle
    bool Clockwise = false;  // Arc, PolyArc: runs clockwise from Start to End
    // The entity call that made it (PostProcessor::PieceCount before the call): the
    // pieces of one polyline share it. -1 for an element made otherwise.
    int Piece = -1;
    PPVertex Start;
    PPVertex End;
    PPVertex Center;         // Arc, Circle, PolyArc (Z 0)

    // Exchanges the X, Y and Z of Start and End; nothing else changes.
    void SwapEnds();
};

// One contour of a layer: pieces in drawing order, added at either end.
struct PPSegment {
    std::list<PPElement> Elements;
    int Layer = 0;
    bool Closed = false;     // closed polyline or circle: never joined or reordered
    // The contour's own values when HasOwnTool is set: x spindle speed or laser power,
    // y depth, z XY feed.
    Point3D StartPoint;
    int Tool = 0;            // the contour's own tool when HasOwnTool is set
    bool Valid = true;       // false once merged into another contour or deleted
    bool HasOwnTool = false;

    PPSegment() = default;
    PPSegment(int layer, bool closed) : Layer(layer), Closed(closed) {}
};

// A drill point; Value is the filter's number (the DXF colour; for a polyline of one
// vertex the polyline's colour).
struct PPPoint {
    PPVertex Position;
    int Value = 0;
};

// A bounding box; the scaled groups are Scale times the others, filled only for the whole
// drawing.
struct PPExtents {
    Point3D Min;
    Point3D Max;
    Point3D Size;
    Point3D ScaledMin;
    Point3D ScaledMax;
    Point3D ScaledSize;

    PPExtents() { Reset(); }
    // Min at the largest double, Max at its negative, sizes 0.
    void Reset();
};

// The settings of one layer.
struct LayerParams {
    int Number = 0;             // kept by copies; not read here
    bool Active = true;         // the layer is written
    int Color = 0;              // stored by the SmartWOP rules
    std::string Name;
    double SpindleSpeed = 0.0;
    int Tool = 0;
    double ZDepth = 0.0;
    double TopMaterial = 0.0;
    double SafeZ = 0.0;         // G0 Z height
    double FeedZ = 0.0;
    double FeedXY = 0.0;
    double DrillDepth = 0.0;
    double DrillRetract = 0.0;  // R
    double DrillDwell = 0.0;    // P
    double DrillPeck = 0.0;     // Q
    int DrillCycle = 0;         // 81, 82, 83; 0 no cycle
    bool DrillOption = false;   // without a cycle: drill to each point's own Z
    double DrillFeed = 0.0;
    int DrillTool = 0;
    bool KeepZ = false;         // 3D layer: lines keep their Z and join only the last segment exactly
    bool Clamex = false;        // connector layer
    double ClamexValue = 0.0;   // the number after "CLAMEX_" in the layer name
    bool DrillLayer = false;    // drilling layer of the SmartWOP rules
};

// A layer: its settings, the extents of everything added to it, its contours and its drill
// points.
struct PPLayer : LayerParams {
    PPExtents Extents;
    std::vector<PPSegment> Segments;
    std::vector<PPPoint> Points;
};

// The layer record the SmartWOP rules take: a name and the reader's flags.
struct PPLayerData {
    std::string Name;
    int Flags = 0;

    PPLayerData() = default;
    PPLayerData(std::string name, int flags) : Name(std::move(name)), Flags(flags) {}
};

// One tool definition of a SmartWOP drawing.
struct SmartWopTool {
    int Number = 0;            // W
    double Diameter = 0.0;     // D
    double Clearance = 0.0;    // AB: safety distance above the workpiece
    double Engagement = 0.0;   // AE
    double MillInfeed = 0.0;   // ZF: milling depth per pass
    double DrillInfeed = 0.0;  // ZP: drilling depth per step
    double RampAngle = 0.0;    // ZW, degrees
    double FeedXY = 0.0;       // FM
    double FeedZ = 0.0;        // FZ
    double SpindleSpeed = 0.0; // S
    bool Faulty = false;       // the definition failed a check
};

// The polyline being collected: idle (Layer -1, not started) or collecting.
struct tPolyLine {
    std::vector<PPVertex> Vertices;
    int Color = -1;
    int Layer = -1;
    bool Closed = false;
    bool Started = false;

    tPolyLine() { Init(); }
    void Init();
    void Start(bool closed);
    // Appends the vertex only while collecting.
    void Add(const PPVertex& vertex);
    void Stopp();
    bool IsClosed() const { return Closed; }
    bool IsStarted() const { return Started; }
};

// Argument records of the entity calls.
struct PPLineData {
    double X1, Y1, Z1, X2, Y2, Z2;

    PPLineData() = default; // leaves the fields unset
    PPLineData(double x1, double y1, double z1, double x2, double y2, double z2)
        : X1(x1), Y1(y1), Z1(z1), X2(x2), Y2(y2), Z2(z2)
    {
    }
};

struct PPArcData {
    double CX, CY, CZ, Radius, Angle1, Angle2; // angles counter-clockwise from +X

    PPArcData(double cx, double cy, double cz, double radius, double angle1, double angle2)
        : CX(cx), CY(cy), CZ(cz), Radius(radius), Angle1(angle1), Angle2(angle2)
    {
    }
};

struct PPCircleData {
    double CX = 0.0, CY = 0.0, CZ = 0.0, Radius = 0.0;
};

struct PPPointData {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

struct PPVertexData {
    double X = 0.0, Y = 0.0, Z = 0.0, Bulge = 0.0;
};

// The header of a polyline as a drawing reader delivers it: vertex counts and flags.
struct PPPolylineData {
    unsigned Number = 0;
    unsigned M = 0;
    unsigned N = 0;
    int Flags = 0;
};
