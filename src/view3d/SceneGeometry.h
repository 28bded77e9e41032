#pragma once

// The geometry of the 3D view's scene objects, worked out without OpenGL: the machine's
// travel box and the scales that follow from it, the tiles of the machine table, the
// twelve edges of a box (travel box, tool changer keep-out area), the frame of the work
// coordinate system, the cells of the surface height map and the eight lights. The view
// compiles what these return into display lists; the tests check them headless.
//
// Coordinates: a machine point (X, Y, Z) is the GL point (X, Z, -Y). Boxes and centres
// kept "Y mirrored" hold (X, -Y, Z).
//
// Plain functions; any thread (the view calls them on the GUI thread).

#include "core/Coordinates.h"

#include <array>
#include <vector>

class Transformation;

using GlPoint = std::array<float, 3>;

// The GL point of a machine point.
GlPoint ToGl(double x, double y, double z);

// The travel box: the axis ranges as the view shows them.
struct MachineRanges {
    std::array<double, 3> min{};
    std::array<double, 3> max{};
    bool noZ = false; // the machine has no Z axis: the walls are not tiled
};

// Reads the ranges from the configuration: X and Y from their soft limits; Z from
// 0..FoamWireLen for a foam cutter, -10..0 without a Z axis, else its soft limits.
MachineRanges ReadMachineRanges();

struct MachineBox {
    std::array<float, 3> min{};    // Y mirrored
    std::array<float, 3> max{};    // Y mirrored
    std::array<float, 3> size{};   // X, Y, Z, positive for ordered ranges
    std::array<float, 3> center{}; // Y mirrored
    float diagonal = 0.0f;         // length of size
    // 2 x diagonal.
    float farPlane = 0.0f;
    // farPlane / 1000, x 1.3 in the 3D view.
    float sceneScale = 0.0f;
    // sceneScale / 10.
    float panScale = 0.0f;
};

MachineBox MakeMachineBox(const MachineRanges& ranges, int viewMode);

// One tile of the table: a GL_QUADS quad with one normal (GL axes).
struct TableTile {
    GlPoint normal{};
    std::array<GlPoint, 4> corner{};
};

// Which face of the table a tile lies on.
enum class TableFace { WallXmin, WallYmax, Floor };

struct TableTiles {
    float side = 0.0f;
    std::vector<TableTile> wallXmin; // the wall at X = Xmin
    std::vector<TableTile> wallYmax; // the wall at Y = Ymax
    std::vector<TableTile> floor;    // the floor at Z = Zmin
    size_t Count() const { return wallXmin.size() + wallYmax.size() + floor.size(); }
};

// The tiles of the table: square tiles of side min(size X, size Y, size Z unless noZ) / 10
// on the floor and (with a Z axis) the two walls, each face walked from its corner
// nearest (Xmin, Ymin, Zmin) in rows; a tile is laid only while its far edge lies
// strictly inside the face. The normal's sign alternates along a row and between row
// starts (the first row starting with +1): a checker pattern under lighting.
TableTiles MakeTableTiles(const MachineRanges& ranges);

// The twelve edges of an axis-parallel box, in GL points: a closed strip (five points)
// around the face at the first corner's Y, the same at the second's, and four lines
// along Y joining the faces' corners.
struct BoxOutline {
    std::array<GlPoint, 5> faceA{};
    std::array<GlPoint, 5> faceB{};
    std::array<std::array<GlPoint, 2>, 4> joins{};
};

BoxOutline MakeBoxOutline(const Point3D& a, const Point3D& b);

// The work coordinate system as the arrows are drawn: its origin (machine axes) and a
// column-major GL matrix whose first three columns are the GL forms of the machine
// images of the program's +X, +Z and -Y directions.
struct WorkFrame {
    std::array<float, 3> origin{};
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

WorkFrame MakeWorkFrame(const Transformation& transformation);

// Surface map cells: the grid point (i, j) is element i + j x (cellsX + 1).
// A cell is steep when it rises more than this over its run in X or in Y.
constexpr double SteepSlope = 0.557;
bool IsSteepCell(const Point3D& c, const Point3D& d, const Point3D& e);
// The normal (p1 - p0) x (p2 - p0) of a triangle in machine axes, as a GL direction.
GlPoint TriangleNormal(const Point3D& p0, const Point3D& p1, const Point3D& p2);

// One OpenGL light as the view keeps it.
struct LightSource {
    std::array<float, 4> position{0, 0, 0, 1};
    std::array<float, 4> diffuse{};
    std::array<float, 4> specular{};
    std::array<float, 4> ambient{};
    std::array<float, 3> spotDirection{};
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
    float spotCutoff = 180.0f; // degrees
    float spotExponent = 0.0f;
    bool enabled = false;
    bool isSpot = false;
};

constexpr int LightCount = 8;
using LightSet = std::array<LightSource, LightCount>;

// Where the lights in use stand: over the machine, over the path and over the logo.
struct LightPlaces {
    std::array<float, 3> machineMax{}; // Y mirrored
    std::array<float, 3> machineSize{};
    std::array<float, 3> pathMax{};    // machine axes
    std::array<float, 3> pathSize{};
    std::array<float, 3> logoMax{};    // the logo's own axes
    std::array<float, 3> logoSize{};
};

// The lights' defaults: 0 directional from above the front, 1 over the machine, 2 a spot
// over the path, 6 over the logo; the others off.
LightSet MakeLights(const LightPlaces& places);

// OpenGL takes spot cutoffs of 0..90 degrees and 180 (no spot cone); any other value
// becomes 180, a light shining in all directions.
float ValidSpotCutoff(float degrees);
