#include "view3d/SceneGeometry.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/Transformation.h"
#include "view3d/ViewNavigation.h"

#include <algorithm>
#include <cmath>

namespace {

// The axis id of Z.
constexpr int AxisIdZ = 3;
// Without a Z axis the box is this deep below Z = 0.
constexpr double NoZDepth = -10.0;
// The tile side is this part of the smallest size.
constexpr double TilesPerSide = 10.0;
constexpr float PerspectiveSceneFactor = 1.3f;
constexpr float FarPlanePerScene = 1000.0f;
constexpr float PanScalePerScene = 10.0f;
// Valid spot cutoffs: 0..90 degrees, or 180 for none.
constexpr float SpotCutoffMaxCone = 90.0f;
constexpr float SpotCutoffNone = 180.0f;

// Rows of tiles: the tile with index k along a direction starts at start + k * step, and
// is laid while `fits` holds for its start.
template <typename Fits>
int CountSteps(double start, double step, Fits fits)
{
    int n = 0;
    while (fits(start + n * step)) ++n;
    return n;
}

} // namespace

GlPoint ToGl(double x, double y, double z)
{
    return {static_cast<float>(x), static_cast<float>(z), static_cast<float>(-y)};
}

MachineRanges ReadMachineRanges()
{
    MachineRanges r;
    for (int axis = 0; axis < 2; ++axis) {
        r.min[static_cast<size_t>(axis)] = TheMachineConfig.Axes[static_cast<size_t>(axis)].MinPosition;
        r.max[static_cast<size_t>(axis)] = TheMachineConfig.Axes[static_cast<size_t>(axis)].MaxPosition;
    }
    r.noZ = !TheAxisAssignment.HasAxisId(AxisIdZ);
    if (TheGeneralConfig.MachineType == MachineTypeFoamCutter) {
        r.min[2] = 0.0;
        r.max[2] = TheGeneralConfig.FoamWireLen;
    } else if (r.noZ) {
        r.min[2] = NoZDepth;
        r.max[2] = 0.0;
    } else {
        r.min[2] = TheMachineConfig.Axes[2].MinPosition;
        r.max[2] = TheMachineConfig.Axes[2].MaxPosition;
    }
    return r;
}

MachineBox MakeMachineBox(const MachineRanges& r, int viewMode)
{
    MachineBox b;
    b.min = {static_cast<float>(r.min[0]), static_cast<float>(-r.min[1]), static_cast<float>(r.min[2])};
    b.max = {static_cast<float>(r.max[0]), static_cast<float>(-r.max[1]), static_cast<float>(r.max[2])};
    for (size_t axis = 0; axis < 3; ++axis) b.size[axis] = static_cast<float>(r.max[axis] - r.min[axis]);
    b.center = {static_cast<float>((r.min[0] + r.max[0]) / 2), static_cast<float>((-r.min[1] - r.max[1]) / 2),
                static_cast<float>((r.min[2] + r.max[2]) / 2)};
    b.diagonal = std::sqrt(b.size[0] * b.size[0] + b.size[1] * b.size[1] + b.size[2] * b.size[2]);
    b.farPlane = 2.0f * b.diagonal;
    b.sceneScale = b.farPlane / FarPlanePerScene;
    if (viewMode == View3D) b.sceneScale *= PerspectiveSceneFactor;
    b.panScale = b.sceneScale / PanScalePerScene;
    return b;
}

TableTiles MakeTableTiles(const MachineRanges& r)
{
    const double xMin = r.min[0], xMax = r.max[0];
    const double yMin = r.min[1], yMax = r.max[1];
    const double zMin = r.min[2], zMax = r.max[2];
    double smallest = std::min(xMax - xMin, yMax - yMin);
    if (!r.noZ) smallest = std::min(smallest, zMax - zMin);
    const double s = smallest / TilesPerSide;
    TableTiles tiles;
    tiles.side = static_cast<float>(s);
    if (!(s > 0.0)) return tiles;

    // Rows along GL x / y and tiles along GL y / z; all in GL coordinates.
    const auto upFits = [&](double y) { return y + s < zMax; };
    const auto xFits = [&](double x) { return x + s < xMax; };
    const auto backFits = [&](double z) { return z - s > -yMax; };
    const int upSteps = CountSteps(zMin, s, upFits);
    const int xSteps = CountSteps(xMin, s, xFits);
    const int backSteps = CountSteps(-yMin, -s, backFits);
    const float fs = static_cast<float>(s);

    // Lays rows x tiles of a face: corner(row, tile) gives the tile's corner point p.
    const auto lay = [&](std::vector<TableTile>& out, int rows, int perRow, GlPoint axis, auto cornerOf,
                         auto cornersOf) {
        float rowSign = 1.0f;
        for (int row = 0; row < rows; ++row) {
            float sign = rowSign;
            for (int k = 0; k < perRow; ++k) {
                TableTile t;
                t.normal = {axis[0] * sign, axis[1] * sign, axis[2] * sign};
                t.corner = cornersOf(cornerOf(row, k));
                out.push_back(t);
                sign = -sign;
            }
            rowSign = -rowSign;
        }
    };
    const auto add = [](GlPoint p, float dx, float dy, float dz) { return GlPoint{p[0] + dx, p[1] + dy, p[2] + dz}; };

    if (!r.noZ) {
        // Wall at X = Xmin: rows up in GL y, tiles along GL -z.
        lay(tiles.wallXmin, upSteps, backSteps, {1, 0, 0},
            [&](int row, int k) {
                return GlPoint{static_cast<float>(xMin), static_cast<float>(zMin + row * s),
                               static_cast<float>(-yMin - k * s)};
            },
            [&](GlPoint p) {
                return std::array<GlPoint, 4>{add(p, 0, fs, 0), add(p, 0, fs, -fs), add(p, 0, 0, -fs), p};
            });
        // Wall at Y = Ymax: rows along GL x, tiles up in GL y.
        lay(tiles.wallYmax, xSteps, upSteps, {0, 0, 1},
            [&](int row, int k) {
                return GlPoint{static_cast<float>(xMin + row * s), static_cast<float>(zMin + k * s),
                               static_cast<float>(-yMax)};
            },
            [&](GlPoint p) {
                return std::array<GlPoint, 4>{p, add(p, fs, 0, 0), add(p, fs, fs, 0), add(p, 0, fs, 0)};
            });
    }
    // Floor at Z = Zmin: rows along GL x, tiles along GL -z.
    lay(tiles.floor, xSteps, backSteps, {0, 1, 0},
        [&](int row, int k) {
            return GlPoint{static_cast<float>(xMin + row * s), static_cast<float>(zMin),
                           static_cast<float>(-yMin - k * s)};
        },
        [&](GlPoint p) {
            return std::array<GlPoint, 4>{add(p, 0, 0, -fs), add(p, fs, 0, -fs), add(p, fs, 0, 0), p};
        });
    return tiles;
}

BoxOutline MakeBoxOutline(const Point3D& a, const Point3D& b)
{
    BoxOutline o;
    const auto face = [&](double y) {
        return std::array<GlPoint, 5>{ToGl(a.x, y, a.z), ToGl(b.x, y, a.z), ToGl(b.x, y, b.z), ToGl(a.x, y, b.z),
                                      ToGl(a.x, y, a.z)};
    };
    o.faceA = face(a.y);
    o.faceB = face(b.y);
    for (size_t i = 0; i < 4; ++i) o.joins[i] = {o.faceA[i], o.faceB[i]};
    return o;
}

WorkFrame MakeWorkFrame(const Transformation& t)
{
    WorkFrame w;
    const AxisVector origin = t.ToMachine(AxisVector());
    w.origin = {static_cast<float>(origin[0]), static_cast<float>(origin[1]), static_cast<float>(origin[2])};
    // Unit directions over X, Y and Z, the axes the transformation maps linearly (the
    // axis assignment plays no part: a machine without Z still shows its Z arrow).
    const auto direction = [&](double x, double y, double z) {
        AxisVector u;
        u[0] = x;
        u[1] = y;
        u[2] = z;
        const AxisVector d = t.ToMachine(u) - origin;
        const double length = Hypot3(d[0], d[1], d[2]);
        return length > 0.0 ? Point3D(d[0] / length, d[1] / length, d[2] / length) : Point3D();
    };
    const Point3D dx = direction(1, 0, 0);
    const Point3D dz = direction(0, 0, -1);
    const Point3D dy = direction(0, 1, 0);
    w.matrix[0] = static_cast<float>(dx.x);
    w.matrix[1] = static_cast<float>(dx.z);
    w.matrix[2] = static_cast<float>(-dx.y);
    w.matrix[4] = static_cast<float>(-dz.x);
    w.matrix[5] = static_cast<float>(-dz.z);
    w.matrix[6] = static_cast<float>(dz.y);
    w.matrix[8] = static_cast<float>(-dy.x);
    w.matrix[9] = static_cast<float>(-dy.z);
    w.matrix[10] = static_cast<float>(dy.y);
    return w;
}

bool IsSteepCell(const Point3D& c, const Point3D& d, const Point3D& e)
{
    return std::fabs((d.z - c.z) / (d.x - c.x)) > SteepSlope || std::fabs((e.z - c.z) / (e.y - c.y)) > SteepSlope;
}

GlPoint TriangleNormal(const Point3D& p0, const Point3D& p1, const Point3D& p2)
{
    const Point3D u = Point3DDifference(p1, p0);
    const Point3D v = Point3DDifference(p2, p0);
    const Point3D n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return ToGl(n.x, n.y, n.z);
}

float ValidSpotCutoff(float degrees)
{
    if (degrees == SpotCutoffNone || (degrees >= 0.0f && degrees <= SpotCutoffMaxCone)) return degrees;
    return SpotCutoffNone;
}

LightSet MakeLights(const LightPlaces& p)
{
    LightSet lights{};
    LightSource& l0 = lights[0];
    l0.position = {0.0f, 1.0f, 1.0f, 0.0f};
    l0.ambient = {0.7f, 0.7f, 0.7f, 1.0f};
    l0.diffuse = {0.7f, 0.7f, 0.7f, 1.0f};
    l0.specular = {0.0f, 0.0f, 0.0f, 1.0f};

    LightSource& l1 = lights[1];
    l1.position = {p.machineMax[0] - p.machineSize[0] / 2, p.machineMax[2], p.machineMax[1] - p.machineSize[1] / 2, 1.0f};
    l1.ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    l1.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    l1.specular = {1.0f, 1.0f, 1.0f, 1.0f};

    // A spot over the path whose cone was meant to be wide; OpenGL knows no cone wider
    // than 90 degrees, so it shines in all directions.
    LightSource& l2 = lights[2];
    l2.position = {p.pathMax[0] - p.pathSize[0] / 2, p.pathMax[1], p.pathMax[2] - p.pathSize[2] / 2, 1.0f};
    l2.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    l2.diffuse = {0.7f, 0.7f, 0.8f, 1.0f};
    l2.specular = {0.9f, 0.9f, 1.0f, 1.0f};
    l2.isSpot = true;
    l2.spotDirection = {0.0f, -1.0f, 0.0f};
    l2.spotCutoff = ValidSpotCutoff(170.0f);
    l2.spotExponent = 50.0f;

    LightSource& l6 = lights[6];
    l6.position = {p.logoMax[0] - p.logoSize[0] / 2, p.logoMax[1], p.logoMax[2] - p.logoSize[2] / 2, 1.0f};
    l6.ambient = {0.2f, 0.2f, 0.4f, 1.0f};
    l6.diffuse = {0.4f, 0.4f, 0.7f, 1.0f};
    l6.specular = {0.9f, 0.9f, 0.9f, 1.0f};
    l6.isSpot = true;
    l6.spotDirection = {0.0f, 0.0f, 0.0f};
    l6.spotCutoff = ValidSpotCutoff(180.0f);
    l6.spotExponent = 0.0f;
    return lights;
}
