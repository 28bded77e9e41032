// The geometry of the scene objects: travel box and scales, table tiles, box edges, the
// work coordinate frame, surface cells and the lights.
#include "view3d/SceneGeometry.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/Transformation.h"
#include "view3d/ViewNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The limits come as pairs, one axis after another, while MachineRanges keeps the three minima in
// one array and the three maxima in another. Nothing here checks that a minimum lies below its
// maximum.
MachineRanges Ranges(double x0, double x1, double y0, double y1, double z0, double z1, bool noZ = false)
{
    MachineRanges r;
    r.min = {x0, y0, z0};
    r.max = {x1, y1, z1};
    r.noZ = noZ;
    return r;
}

// The configuration of one test, put back afterwards.
class SceneConfig : public testing::Test {
protected:
    // The tests write to global configuration, so what they change is saved here first. Only the
    // travel limits of axes 0 to 2, the axis assignment, the machine type and the wire length are
    // kept: a test that changes another setting has to add it here and in TearDown.
    void SetUp() override
    {
        savedAssignment_ = TheAxisAssignment;
        savedType_ = TheGeneralConfig.MachineType;
        savedWire_ = TheGeneralConfig.FoamWireLen;
        for (size_t a = 0; a < 3; ++a) {
            savedMin_[a] = TheMachineConfig.Axes[a].MinPosition;
            savedMax_[a] = TheMachineConfig.Axes[a].MaxPosition;
        }
    }
    void TearDown() override
    {
        TheAxisAssignment = savedAssignment_;
        TheGeneralConfig.MachineType = savedType_;
        TheGeneralConfig.FoamWireLen = savedWire_;
        for (size_t a = 0; a < 3; ++a) {
            TheMachineConfig.Axes[a].MinPosition = savedMin_[a];
            TheMachineConfig.Axes[a].MaxPosition = savedMax_[a];
        }
    }
    // The axis counts from 0 and must stay below 3, since TearDown puts back no others.
    static void Travel(size_t axis, double min, double max)
    {
        TheMachineConfig.Axes[axis].MinPosition = min;
        TheMachineConfig.Axes[axis].MaxPosition = max;
    }

private:
    AxisAssignment savedAssignment_;
    int savedType_ = 0;
    double savedWire_ = 0;
    std::array<double, 3> savedMin_{};
    std::array<double, 3> savedMax_{};
};

} // namespace

TEST(SceneGeometry, TravelBoxAndItsScales)
{
    // Machine Y is stored negated and min and max are not swapped afterwards, so in Y the "min"
    // (0) is greater than the "max" (-400). The size stays positive, and the centre is -(0 + 400)
    // / 2 = -200.
    const MachineBox b = MakeMachineBox(Ranges(0, 600, 0, 400, -100, 0), View3D);
    EXPECT_EQ(b.size, (std::array<float, 3>{600, 400, 100}));
    EXPECT_EQ(b.min, (std::array<float, 3>{0, -0.0f, -100}));
    EXPECT_EQ(b.max, (std::array<float, 3>{600, -400, 0}));
    EXPECT_EQ(b.center, (std::array<float, 3>{300, -200, -50}));
    // The square root of 600² + 400² + 100² = 530000 is about 728.01, and the far plane lies at
    // twice that. The scene scale then comes to 1.456 * 1.3, about 1.893, in the 3D view and to
    // 1.456 from the top.
    EXPECT_NEAR(b.diagonal, 728.0, 0.05);
    EXPECT_NEAR(b.farPlane, 1456.0, 0.1);
    EXPECT_FLOAT_EQ(b.sceneScale, b.farPlane / 1000 * 1.3f);
    EXPECT_FLOAT_EQ(b.panScale, b.sceneScale / 10);
    EXPECT_FLOAT_EQ(MakeMachineBox(Ranges(0, 600, 0, 400, -100, 0), ViewTop).sceneScale, b.farPlane / 1000)
        << "the 1.3 belongs to the 3D view";
}

TEST(SceneGeometry, TableTilesLeaveTheFarEdgesFree)
{
    const TableTiles t = MakeTableTiles(Ranges(0, 600, 0, 400, -100, 0));
    // The side is a tenth of the smallest size, 100 / 10. That would fit 60 by 40 tiles on the
    // floor and 10 up the walls, but the last of each row would end on the far edge and is left
    // out: 59, 39 and 9.
    EXPECT_FLOAT_EQ(t.side, 10.0f) << "the Z size is the smallest";
    EXPECT_EQ(t.floor.size(), 59u * 39u) << "a tile reaching the edge exactly is not laid";
    EXPECT_EQ(t.wallXmin.size(), 9u * 39u);
    EXPECT_EQ(t.wallYmax.size(), 59u * 9u);

    // The floor's first tile lies at the corner nearest (Xmin, Ymin, Zmin), normal up.
    const TableTile& first = t.floor.front();
    // A machine point (x, y, z) becomes (x, z, -y) in GL, so machine up is GL +y. Corner 3 is
    // machine (0, 0, -100), and corner 1, diagonally opposite, is (10, 10, -100).
    EXPECT_EQ(first.normal, (GlPoint{0, 1, 0}));
    EXPECT_EQ(first.corner[3], (GlPoint{0, -100, -0.0f}));
    EXPECT_EQ(first.corner[1], (GlPoint{10, -100, -10}));
    // Checker: the sign alternates along a row and between row starts.
    EXPECT_EQ(t.floor[1].normal, (GlPoint{0, -1, 0}));
    // A row runs along machine Y and holds 39 tiles, so index 39 is the first tile of the row at X
    // = 10.
    EXPECT_EQ(t.floor[39].normal, (GlPoint{0, -1, 0})) << "the second row starts with -1";
    EXPECT_EQ(t.floor[40].normal, (GlPoint{0, 1, 0}));
    EXPECT_EQ(t.wallXmin.front().normal, (GlPoint{1, 0, 0}));
    EXPECT_EQ(t.wallYmax.front().normal, (GlPoint{0, 0, 1}));
    EXPECT_EQ(t.wallYmax.front().corner[0], (GlPoint{0, -100, -400}));
    // Every tile stays in the box, short of its far edges (the back wall lies on one).
    for (const auto* face : {&t.floor, &t.wallXmin, &t.wallYmax})
        for (const TableTile& tile : *face)
            for (const GlPoint& p : tile.corner) {
                EXPECT_GE(p[0], 0.0f);
                EXPECT_LT(p[0], 600.0f);
                EXPECT_GE(p[1], -100.0f);
                EXPECT_LT(p[1], 0.0f);
                EXPECT_LE(p[2], 0.0f);
                // The back wall stands at machine Ymax, which is GL z = -400 itself, so the strict
                // comparison needs a little room there. The floor and the side wall must stop
                // short of it.
                EXPECT_GT(p[2], face == &t.wallYmax ? -400.1f : -400.0f);
            }
}

TEST(SceneGeometry, WithoutZOnlyTheFloorIsTiled)
{
    // The Z span of 10 would give a side of 1 if it counted. Without Z the side is 200 / 10 = 20,
    // which leaves 15 - 1 by 10 - 1 tiles.
    const TableTiles t = MakeTableTiles(Ranges(0, 300, 0, 200, -10, 0, true));
    EXPECT_FLOAT_EQ(t.side, 20.0f) << "a tenth of the smaller of X and Y";
    EXPECT_TRUE(t.wallXmin.empty());
    EXPECT_TRUE(t.wallYmax.empty());
    EXPECT_EQ(t.floor.size(), 14u * 9u);
    EXPECT_EQ(MakeTableTiles(Ranges(0, 0, 0, 200, -10, 0)).Count(), 0u) << "no travel: no tiles";
}

TEST_F(SceneConfig, RangesFollowTheMachine)
{
    Travel(0, 0, 600);
    Travel(1, 0, 400);
    Travel(2, -100, 0);
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 0, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
    TheGeneralConfig.MachineType = MachineTypeMilling;
    MachineRanges r = ReadMachineRanges();
    EXPECT_EQ(r.min, (std::array<double, 3>{0, 0, -100}));
    EXPECT_EQ(r.max, (std::array<double, 3>{600, 400, 0}));
    EXPECT_FALSE(r.noZ);

    // The third id is now 0, which takes Z away. The configured Z travel is still -100 to 0, so
    // the -10 to 0 expected below shows that it is not used for a machine without Z.
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 0, 0, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
    r = ReadMachineRanges();
    EXPECT_TRUE(r.noZ);
    EXPECT_EQ(r.min[2], -10.0);
    EXPECT_EQ(r.max[2], 0.0);

    // The assignment still has no Z, so this also shows that the wire length takes precedence over
    // the fixed -10 to 0.
    TheGeneralConfig.MachineType = MachineTypeFoamCutter;
    TheGeneralConfig.FoamWireLen = 1000.0;
    r = ReadMachineRanges();
    EXPECT_EQ(r.min[2], 0.0);
    EXPECT_EQ(r.max[2], 1000.0) << "a foam cutter's box is as high as its wire is long";
}

TEST(SceneGeometry, BoxOutlineHasTwelveEdges)
{
    // Face A lies at machine Y = 2 and face B at Y = 5. Each is a strip around four corners that
    // returns to its start; with the four joins this makes 4 + 4 + 4 edges.
    const BoxOutline o = MakeBoxOutline({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(o.faceA.front(), o.faceA.back()) << "a closed strip";
    EXPECT_EQ(o.faceA[0], (GlPoint{1, 3, -2}));
    EXPECT_EQ(o.faceA[2], (GlPoint{4, 6, -2}));
    EXPECT_EQ(o.faceB[2], (GlPoint{4, 6, -5}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.joins[i][0], o.faceA[i]);
        EXPECT_EQ(o.joins[i][1], o.faceB[i]);
        // Each join runs along machine Y only.
        EXPECT_EQ(o.joins[i][0][0], o.joins[i][1][0]);
        EXPECT_EQ(o.joins[i][0][1], o.joins[i][1][1]);
    }
}

TEST(SceneGeometry, WorkFrameFollowsOffsetAndRotation)
{
    Transformation plain;
    const WorkFrame identity = MakeWorkFrame(plain);
    EXPECT_EQ(identity.origin, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(identity.matrix, (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    Transformation turned;
    AxisVector offset;
    offset[0] = 100;
    offset[1] = 50;
    offset[2] = -20;
    turned.SetOffset(offset);
    // A quarter turn about Z (axis index 2). The origin below is still the plain offset, in
    // machine coordinates: the rotation does not turn it, and the swap to GL axes does not touch
    // it.
    turned.AddRotation(2, 90, Point3D());
    const WorkFrame w = MakeWorkFrame(turned);
    // The matrix is stored by columns, as OpenGL takes it: elements 0 to 2 are the image of the
    // frame's x axis, 4 to 6 of its y axis and 8 to 10 of its z axis, which is program -Y.
    EXPECT_EQ(w.origin, (std::array<float, 3>{100, 50, -20}));
    // Program +X runs along machine +Y: GL (0, 0, -1).
    EXPECT_NEAR(w.matrix[0], 0, 1e-6);
    EXPECT_NEAR(w.matrix[2], -1, 1e-6);
    // Program +Z stays machine +Z: GL +y.
    EXPECT_NEAR(w.matrix[5], 1, 1e-6);
    // Program -Y runs along machine +X: GL +x.
    EXPECT_NEAR(w.matrix[8], 1, 1e-6);
    EXPECT_EQ(w.matrix[15], 1.0f);
}

TEST(SceneGeometry, SteepCellsAndTriangleNormals)
{
    const Point3D c{0, 0, 0};
    // The second point is the neighbour in X, the third the one in Y, and one steep direction is
    // enough. A slope of exactly 0.5 is not steep yet. The size of the slope counts, not its sign:
    // -1.2 over 2 is 0.6.
    EXPECT_TRUE(IsSteepCell(c, {1, 0, 0.6}, {0, 1, 0})) << "0.6 over 1 in X";
    EXPECT_FALSE(IsSteepCell(c, {1, 0, 0.5}, {0, 1, 0})) << "0.5 over 1";
    EXPECT_TRUE(IsSteepCell(c, {1, 0, 0}, {0, 2, -1.2})) << "falling steeply in Y";
    // A flat cell's triangle (c, e, b) faces down in machine Z with this winding.
    const GlPoint n = TriangleNormal({0, 0, 0}, {0, 1, 0}, {1, 1, 0});
    // The cross product of (0, 1, 0) and (1, 1, 0) is (0, 0, -1) in machine axes; mapped to GL as
    // (x, z, -y) it becomes (0, -1, -0).
    EXPECT_EQ(n, (GlPoint{0, -1, -0.0f}));
}

TEST(SceneGeometry, LightsStandOverMachinePathAndLogoWithValidCutoffs)
{
    LightPlaces places;
    places.machineMax = {600, -400, 0};
    places.machineSize = {600, 400, 100};
    places.pathMax = {50, 60, 70};
    places.pathSize = {10, 20, 30};
    const LightSet lights = MakeLights(places);
    EXPECT_EQ(lights[0].position, (std::array<float, 4>{0, 1, 1, 0})) << "directional";
    EXPECT_EQ(lights[1].position, (std::array<float, 4>{300, 0, -600, 1}));
    // Over the middle of the path, at its top: 50 - 10 / 2 = 45 and 70 - 30 / 2 = 55, with y taken
    // straight from the maximum. The fourth component 1 makes it a place; 0, as in light 0, makes
    // it a direction.
    EXPECT_EQ(lights[2].position, (std::array<float, 4>{45, 60, 55, 1}));
    EXPECT_TRUE(lights[2].isSpot);
    EXPECT_EQ(lights[2].spotCutoff, 180.0f) << "170 degrees is no valid cone: all directions";
    EXPECT_EQ(lights[2].spotExponent, 50.0f);
    EXPECT_EQ(lights[6].spotCutoff, 180.0f);
    for (const LightSource& l : lights) EXPECT_FALSE(l.enabled) << "the frame switches them";
    EXPECT_EQ(lights[3].constantAttenuation, 1.0f);
    EXPECT_EQ(lights[3].position[3], 1.0f);

    // OpenGL accepts a cutoff of 0 to 90 degrees or exactly 180 and refuses the rest, keeping the
    // value set before. NaN fails every comparison, so the range test must let it end at 180 too.
    for (float valid : {0.0f, 45.0f, 90.0f, 180.0f}) EXPECT_EQ(ValidSpotCutoff(valid), valid);
    for (float invalid : {-1.0f, 90.5f, 170.0f, 181.0f, NAN}) EXPECT_EQ(ValidSpotCutoff(invalid), 180.0f);
}
