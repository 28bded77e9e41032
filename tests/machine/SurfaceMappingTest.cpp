/*
 * Tests the surface map, which turns a grid of measured heights into a Z correction, and its use
 * by transformations, the parameter file and the 3D view. A map needs its boundaries first, then
 * its heights; switching it on subtracts the average height of the edge and builds the spline that
 * later corrections are read from. Tests of the arithmetic use a map of their own and compare it
 * with an ALGLIB spline built here. Tests that go through a Transformation, the machine state or
 * the file use the program's single map, which has to be emptied and installed again around them.
 */
#include "machine/SurfaceMapping.h"

#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "machine/SpindleMapping.h"
#include "machine/SurfaceView.h"
#include "machine/Transformation.h"

#include "MachineStateFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <interpolation.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// Pi: the fade outside the grid follows half a cosine wave.
constexpr double HalfTurn = 3.141592653589793;

// The dimensions count points, not the steps between them.
struct GridCase {
    double minX, minY, maxX, maxY;
    int dimX, dimY;
};

// A warped plate: 5 x 4 points over 10..50 x -20..10.
const GridCase Plate{10.0, -20.0, 50.0, 10.0, 5, 4};

// Bends differently along X and Y and has a mixed term, so swapped indices or axes give other
// heights. The constant 1.5 keeps the edge average clearly away from 0.
double PlateHeight(int ix, int iy)
{
    return 0.3 * std::sin(ix * 1.1) + 0.05 * iy * iy - 0.02 * ix * iy + 1.5;
}

// Leaves the map switched off. A failed assertion returns from this helper alone; the calling test
// carries on.
void DefinePlate(SurfaceMapping& map)
{
    ASSERT_TRUE(map.SetBoundaries(Plate.minX, Plate.minY, Plate.maxX, Plate.maxY, Plate.dimX, Plate.dimY));
    for (int iy = 0; iy < Plate.dimY; ++iy)
        for (int ix = 0; ix < Plate.dimX; ++ix) map.SetValue(ix, iy, PlateHeight(ix, iy));
}

// Column 0 lies on minX and column dimX - 1 on maxX. For the plate, column 1 is at 10 + 1 * 40 / 4
// = 20. At least two columns are needed, or this divides by zero.
double GridX(const GridCase& g, int ix)
{
    return g.minX + ix * (g.maxX - g.minX) / (g.dimX - 1);
}

// The same along Y: row 1 of the plate is at -20 + 1 * 30 / 3 = -10.
double GridY(const GridCase& g, int iy)
{
    return g.minY + iy * (g.maxY - g.minY) / (g.dimY - 1);
}

// ALGLIB's bicubic spline through the map's adjusted heights with a ring of zeros one whole
// grid width (height) outside the rectangle: what the correction fades.
double RingedSpline(const SurfaceMapping& map, const GridCase& g, double x, double y)
{
    // One more column and row on each side for the ring, so grid index i sits at i + 1 in these
    // arrays.
    const int nx = g.dimX + 2;
    const int ny = g.dimY + 2;
    alglib::real_1d_array xs;
    alglib::real_1d_array ys;
    alglib::real_1d_array f;
    xs.setlength(nx);
    ys.setlength(ny);
    f.setlength(nx * ny);
    const double w = g.maxX - g.minX;
    const double h = g.maxY - g.minY;
    // For the plate, 40 wide, this gives -30, 10, 20, 30, 40, 50, 90.
    for (int i = 0; i < nx; ++i) xs[i] = i == 0 ? g.minX - w : i == nx - 1 ? g.maxX + w : GridX(g, i - 1);
    // For the plate, 30 high, this gives -50, -20, -10, 0, 10, 40.
    for (int i = 0; i < ny; ++i) ys[i] = i == 0 ? g.minY - h : i == ny - 1 ? g.maxY + h : GridY(g, i - 1);
    // Values are laid out row by row with X running fastest, as ALGLIB expects them. The heights
    // are read from the map as they are now, so the map must be switched on before this is called
    // for them to be the adjusted ones.
    for (int row = 0; row < ny; ++row)
        for (int col = 0; col < nx; ++col)
            f[row * nx + col] = row == 0 || col == 0 || row == ny - 1 || col == nx - 1 ? 0.0 : map.GetValue(col - 1, row - 1);
    alglib::spline2dinterpolant spline;
    alglib::spline2dbuildbicubicv(xs, nx, ys, ny, f, 1, spline);
    return alglib::spline2dcalc(spline, x, y);
}

// Records what the map hands to the 3D view.
class RecordingView : public SurfaceView {
public:
    // Keeps a copy of the points, so a test can look at them after the call has returned.
    bool SetSurface(int x, int y, const std::vector<Point3D>& p) override
    {
        cellsX = x;
        cellsY = y;
        points = p;
        return true;
    }
    // Leaves the cell counts as they were; an empty point list is the sign of a cleared view.
    void ClearSurface() override
    {
        ++clears;
        points.clear();
    }
    // -1 means that no surface has been handed over yet.
    int cellsX = -1;
    int cellsY = -1;
    int clears = 0;
    std::vector<Point3D> points;
};

// Installs a view for the length of a scope and afterwards leaves none installed, rather than the
// previous one. Declare it after the view it installs, so that it is destroyed first and no
// pointer to a dead view remains.
class ScopedView {
public:
    explicit ScopedView(SurfaceView* view) { SetSurfaceView(view); }
    ~ScopedView() { SetSurfaceView(nullptr); }
};

// The program's one map, empty and installed as at start-up (tests elsewhere in this
// program put other corrections in and take them out again).
class TheSurfaceMappingTest : public testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    // Runs before and after each test, because the map and the installed correction outlive a
    // single test.
    static void Restore()
    {
        TheSurfaceMapping.Reset();
        SetSurfaceCorrection(&TheSurfaceMapping);
    }
};

} // namespace

// Each row starts from a map that is defined and switched on, so a refused grid can be seen to
// drop the old one as well.
TEST(SurfaceMapping, GridsAreAcceptedOnlyWithRealExtentsAndTwoPointsEachWay)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        GridCase grid;
        bool ok;
    };
    // The limit is 1000 * 1000 = 1000000 points, so 1001 * 1000 is refused. 65536 * 65536 is 2^32,
    // which would wrap to 0 in 32 bits and slip under the limit.
    const Case cases[] = {
        {{0, 0, 100, 50, 11, 6}, true},
        {{-5, -5, -1, -2, 2, 2}, true},
        {{0, 0, 0, 50, 11, 6}, false},
        {{0, 60, 100, 50, 11, 6}, false},
        {{0, 0, 100, 50, 1, 6}, false},
        {{0, 0, 100, 50, 11, 1}, false},
        {{0, 0, 100, 50, -3, 6}, false},
        {{0, 0, 100, 50, 1000, 1000}, true},  // the most points a map may have
        {{0, 0, 100, 50, 1001, 1000}, false},
        {{0, 0, 100, 50, 65536, 65536}, false},
        {{0, 0, inf, 50, 11, 6}, false},
        {{nan, 0, 100, 50, 11, 6}, false},
        {{0, -inf, 100, 50, 11, 6}, false},
    };
    for (const Case& c : cases) {
        SurfaceMapping map;
        DefinePlate(map);
        map.Enable(true);
        ASSERT_TRUE(map.IsEnabled());
        const GridCase& g = c.grid;
        EXPECT_EQ(map.SetBoundaries(g.minX, g.minY, g.maxX, g.maxY, g.dimX, g.dimY), c.ok)
            << g.minX << " " << g.minY << " " << g.maxX << " " << g.maxY << " " << g.dimX << " " << g.dimY;
        // A new grid, accepted or not, always drops the old one and leaves the map off.
        EXPECT_EQ(map.IsGridValid(), c.ok);
        EXPECT_FALSE(map.IsEnabled());
        EXPECT_EQ(map.GetZCorrection(30, 0), 0.0);
        EXPECT_EQ(map.GetDimX(), c.ok ? g.dimX : 0);
        // Holds both ways: a new grid starts with heights of 0, and without a grid any point reads
        // as 0.
        EXPECT_EQ(map.GetValue(1, 1), 0.0);
    }
}

// The correction is relative to the edge of the surface: a plate that is evenly 1.0 high needs
// none at all, inside or outside.
TEST(SurfaceMapping, SwitchingOnSubtractsTheEdgeAverage)
{
    SurfaceMapping flat;
    ASSERT_TRUE(flat.SetBoundaries(0, 0, 10, 10, 2, 2));
    // Counts through the four corners: i % 2 is the column and i / 2 the row.
    for (int i = 0; i < 4; ++i) flat.SetValue(i % 2, i / 2, 1.0);
    flat.Enable(true);
    ASSERT_TRUE(flat.IsEnabled());
    EXPECT_DOUBLE_EQ(flat.GetAvgZ(), 1.0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(flat.GetValue(i % 2, i / 2), 0.0);
    for (double x : {-5.0, 0.0, 3.0, 10.0, 14.0}) EXPECT_NEAR(flat.GetZCorrection(x, 5.0), 0.0, 1e-12) << x;

    // The edge of the plate: every point but the inner ones of rows 1 and 2, the corners
    // counted twice.
    SurfaceMapping plate;
    DefinePlate(plate);
    double sum = 0.0;
    for (int ix = 0; ix < Plate.dimX; ++ix) sum += PlateHeight(ix, 0) + PlateHeight(ix, Plate.dimY - 1);
    for (int iy = 0; iy < Plate.dimY; ++iy) sum += PlateHeight(0, iy) + PlateHeight(Plate.dimX - 1, iy);
    // Two rows of 5 and two columns of 4 make 18 summands for the plate, with each corner in both
    // a row and a column.
    const double average = sum / (2 * Plate.dimX + 2 * Plate.dimY);
    plate.Enable(true);
    EXPECT_NEAR(plate.GetAvgZ(), average, 1e-12);
    for (int iy = 0; iy < Plate.dimY; ++iy) {
        for (int ix = 0; ix < Plate.dimX; ++ix) {
            EXPECT_NEAR(plate.GetValue(ix, iy), PlateHeight(ix, iy) - average, 1e-12);
            // At a grid point the correction is its stored height.
            EXPECT_NEAR(plate.GetZCorrection(GridX(Plate, ix), GridY(Plate, iy)), plate.GetValue(ix, iy), 1e-9)
                << ix << "," << iy;
        }
    }
}

// Outside the rectangle the spline's value is multiplied by a factor that falls from 1 at the edge
// to 0 one grid width away in X, or one grid height away in Y.
TEST(SurfaceMapping, TheCorrectionFadesWithinOneGridWidthOutside)
{
    SurfaceMapping map;
    DefinePlate(map);
    map.Enable(true);
    ASSERT_TRUE(map.IsEnabled());
    const double w = Plate.maxX - Plate.minX;
    const double h = Plate.maxY - Plate.minY;
    struct Case {
        double x, y;
        double fade; // share of the spline's value
    };
    // The factor is (1 - cos(pi * t)) / 2, where t is the share of the way still left to the outer
    // limit. A quarter width outside t is 0.75, giving about 0.854; half a width out gives 0.5.
    // Beside a corner the factors for X and Y are multiplied, 0.5 * 0.5 = 0.25.
    const Case cases[] = {
        {27.0, -3.0, 1.0},
        {Plate.minX, Plate.minY, 1.0},
        {Plate.minX - w / 2, -3.0, 0.5},
        {Plate.maxX + w / 2, -3.0, 0.5},
        {27.0, Plate.minY - h / 2, 0.5},
        {27.0, Plate.maxY + h / 2, 0.5},
        {Plate.minX - w / 2, Plate.maxY + h / 2, 0.25},
        {Plate.minX - w / 4, -3.0, (1 - std::cos(HalfTurn * 0.75)) / 2},
        {Plate.maxX + 3 * w / 4, 1.0, (1 - std::cos(HalfTurn * 0.25)) / 2},
        {Plate.minX - w, -3.0, 0.0},
        {Plate.maxX + 1.5 * w, -3.0, 0.0},
        {27.0, Plate.maxY + 5 * h, 0.0},
        {-1e12, 1e12, 0.0},
    };
    for (const Case& c : cases) {
        // Where the fade is 0 the spline isn't evaluated, as several of these points lie far
        // beyond its outer ring.
        const double expected = c.fade == 0.0 ? 0.0 : c.fade * RingedSpline(map, Plate, c.x, c.y);
        EXPECT_NEAR(map.GetZCorrection(c.x, c.y), expected, 1e-12) << c.x << "," << c.y;
    }
    // Without this the rows with a fade of 0.5 could pass by comparing 0 with 0.
    EXPECT_NE(RingedSpline(map, Plate, Plate.minX - w / 2, -3.0), 0.0) << "the halved value is a real one";
}

// Switching on builds the spline just when the map goes from off to on, so heights set in between
// wait for the next off and on.
TEST(SurfaceMapping, SwitchingDoesItsWorkOnlyOnAChange)
{
    SurfaceMapping map;
    map.Enable(true);
    EXPECT_FALSE(map.IsEnabled()) << "no grid";

    DefinePlate(map);
    map.Enable(true);
    const double average = map.GetAvgZ();
    // The adjusted height, which the spline keeps delivering after the stored one has been
    // overwritten.
    const double corner = map.GetValue(0, 0);
    // Changed heights take effect only with the next build; switching on again while on
    // builds nothing.
    map.SetValue(0, 0, 100.0);
    map.Enable(true);
    EXPECT_EQ(map.GetAvgZ(), average);
    EXPECT_NEAR(map.GetZCorrection(Plate.minX, Plate.minY), corner, 1e-9);

    map.Enable(false);
    EXPECT_FALSE(map.IsEnabled());
    EXPECT_EQ(map.GetZCorrection(Plate.minX, Plate.minY), 0.0);
    map.Enable(true);
    EXPECT_NEAR(map.GetZCorrection(Plate.minX, Plate.minY), map.GetValue(0, 0), 1e-9);
    // The corner is counted twice among 18 summands, so a height of 100 there adds about 2 * 100 /
    // 18, or 11, to the edge average.
    EXPECT_GT(map.GetAvgZ(), 1.0) << "the new corner height moved the edge average";
}

// Applies to a map without a grid too, where no index is valid.
TEST(SurfaceMapping, HeightsOutsideTheGridAreIgnored)
{
    SurfaceMapping map;
    map.SetValue(0, 0, 5.0);
    EXPECT_EQ(map.GetValue(0, 0), 0.0);
    DefinePlate(map);
    // One step off each of the four sides. In a row-by-row store column 5 of row 0 would land on
    // column 0 of row 1, so all heights are compared afterwards, not just the corners.
    for (const auto& [ix, iy] : {std::pair{-1, 0}, {0, -1}, {Plate.dimX, 0}, {0, Plate.dimY}}) map.SetValue(ix, iy, 99.0);
    for (int iy = 0; iy < Plate.dimY; ++iy)
        for (int ix = 0; ix < Plate.dimX; ++ix) EXPECT_EQ(map.GetValue(ix, iy), PlateHeight(ix, iy));
}

// A single bad height blocks the switching on. The map stays defined, though, and the height can
// be corrected in place.
TEST(SurfaceMapping, HeightsThatAreNoNumbersKeepTheMapOff)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        // The edge point enters the average, but the inner one doesn't, so checking the average
        // alone would miss it.
        for (const auto& [ix, iy] : {std::pair{0, 0}, {2, 1}}) { // on the edge, inside
            SurfaceMapping map;
            DefinePlate(map);
            map.SetValue(ix, iy, bad);
            map.Enable(true);
            EXPECT_FALSE(map.IsEnabled()) << bad;
            EXPECT_EQ(map.GetZCorrection(30.0, -5.0), 0.0);
            // Nothing was adjusted: the heights are as measured.
            EXPECT_EQ(map.GetValue(1, 0), PlateHeight(1, 0));
            EXPECT_EQ(map.GetAvgZ(), 0.0);
            // Once the height is mended the map can be switched on.
            map.SetValue(ix, iy, 0.5);
            map.Enable(true);
            EXPECT_TRUE(map.IsEnabled());
        }
    }
}

// The rows fit the largest of three values: a fifth of the grid step but at most 1, a tenth of the
// grid step, and a 200th of the range. For 101 points over 1000 these are 1, 1 and 5, so the step
// is 5.
TEST(SurfaceMapping, DisplayStep)
{
    struct Case {
        int n;
        double low, high;
        double step;
    };
    const Case cases[] = {
        {11, 0, 100, 1.0},    // a fifth of 10, at most 1
        {3, 0, 1, 0.1},       // a fifth of 0.5
        {2, 0, 1000, 100.0},  // a tenth of the grid step when that is larger
        {101, 0, 1000, 5.0},  // at most 200 steps over the range
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SurfaceMapping::DisplayStep(c.n, c.low, c.high), c.step) << c.n << " " << c.high;
}

// The offset sits in the parent and the rotation in the child, so the test can tell at which stage
// the correction is looked up.
TEST_F(TheSurfaceMappingTest, ATransformationCorrectsZWhileMapped)
{
    DefinePlate(TheSurfaceMapping);
    Transformation work;
    Transformation own;
    own.SetParent(&work);
    work.SetOffset(Axes({100, 200, 10}));
    // The correction is taken where the grid is: after the rotation, before the offset.
    own.AddRotation(2, 90.0, Point3D());
    own.SetMapping(true);
    ASSERT_TRUE(own.IsMapped());
    // Mapping a transformation also switches on the installed map.
    EXPECT_TRUE(TheSurfaceMapping.IsEnabled());

    // Turning by 90 degrees about Z takes program (x, y) to (-y, x), so (-3, -30) meets the grid
    // at (30, -3). The third point lands at (70, -20), half a grid width beyond the edge, and so
    // covers the fade.
    for (const AxisVector& program : {Axes({-3, -30, 1}), Axes({10, -25, -2}), Axes({-20, -70, 0})}) {
        const double gridX = -program[1];
        const double gridY = program[0];
        const AxisVector machine = own.ToMachine(program);
        const double correction = TheSurfaceMapping.GetZCorrection(gridX, gridY);
        ExpectNear(machine, Axes({100 + gridX, 200 + gridY, 10 + program[2] + correction}), 1e-9);
        // The way back can be exact because the correction depends on X and Y, not on Z.
        ExpectNear(own.ToProgram(machine), program, 1e-9);
    }
    EXPECT_NE(TheSurfaceMapping.GetZCorrection(30, -5), 0.0) << "the plate is not flat";

    // Taking the mapping off switches the map off as well, and Z is back to 10 + 1 = 11.
    own.SetMapping(false);
    EXPECT_FALSE(TheSurfaceMapping.IsEnabled());
    ExpectNear(own.ToMachine(Axes({-3, -30, 1})), Axes({130, 197, 11}), 1e-9);
}

// SetMapping gives no error; a caller has to ask IsMapped afterwards. Positions then pass through
// unchanged, hence the tolerance of 0.
TEST_F(TheSurfaceMappingTest, AMapThatCannotBeBuiltLeavesTheTransformationUnmapped)
{
    DefinePlate(TheSurfaceMapping);
    TheSurfaceMapping.SetValue(3, 2, std::numeric_limits<double>::quiet_NaN());
    Transformation node;
    node.SetMapping(true);
    EXPECT_FALSE(node.IsMapped());
    ExpectNear(node.ToMachine(Axes({30, -5, 2})), Axes({30, -5, 2}), 0.0);
}

TEST(SurfaceMappingDeathTest, TheMapIsTheCorrectionOfTheTransformationsFromTheStart)
{
    // In a fresh run of this program, before anything has touched the installation (the
    // statement runs only in the child process).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so the map must have been
    // installed by static initialisation. The fixture is deliberately not used, since its set-up
    // would install the map itself. The exit code carries the answer back to the parent.
    EXPECT_EXIT(
        {
            Transformation node;
            DefinePlate(TheSurfaceMapping);
            node.SetMapping(true);
            std::exit(GetSurfaceCorrection() == &TheSurfaceMapping && node.IsMapped() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Adds parameter files in a temporary directory. The lead-screw maps are reset too, since they are
// global and share the file with the surface.
class SurfaceMappingFileTest : public TheSurfaceMappingTest {
protected:
    void SetUp() override
    {
        TheSurfaceMappingTest::SetUp();
        for (SpindleMapping& map : AxisMappings) map.Reset();
        OpenParameterFiles();
    }
    void TearDown() override
    {
        // The files are closed before the temporary directory goes, which as a member lives until
        // the fixture is destroyed.
        CloseParameterFiles();
        for (SpindleMapping& map : AxisMappings) map.Reset();
        TheSurfaceMappingTest::TearDown();
    }

    // As at a restart: the files are closed and opened again.
    static void Reopen()
    {
        CloseParameterFiles();
        OpenParameterFiles();
    }

    TempDataRoot root_;
};

// Both kinds of map live in one file, and writing one must not lose the keys of the other.
TEST_F(SurfaceMappingFileTest, TheSurfaceIsSavedAndRestoredWithTheLeadScrewMaps)
{
    AxisMappings[2].AddPoint(0, 0, 0);
    AxisMappings[2].AddPoint(100, 100.1, 100.2);
    DefinePlate(TheSurfaceMapping);
    TheSurfaceMapping.Enable(true);
    // Nine samples from 0 to 60, reaching past the grid's 10 to 50 on both sides so that the fade
    // is compared as well.
    std::vector<double> corrections;
    for (double x = 0; x <= 60; x += 7.5) corrections.push_back(TheSurfaceMapping.GetZCorrection(x, -4));

    // The surface is stored, and then the lead-screw map editor confirms its maps.
    ASSERT_TRUE(TheSurfaceMapping.WriteToParaFile());
    WriteAxisMappings(SpindleMappingFile);
    ASSERT_TRUE(SpindleMappingFile.Write());
    const std::string text = root_.Read("SpindleMapping.txt");
    // The heights are numbered from 0, so key 19 is the last of 5 * 4 = 20.
    for (const char* key : {"SurfaceMinX=10.0", "SurfaceMaxY=10.0", "SurfaceDimX=5", "SurfaceValueZ_19=",
                            "SurfaceEnable=1", "Axis2NumPoints=2"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;

    Reopen();
    // Everything in memory is emptied first, so what is found afterwards must come from the file.
    TheSurfaceMapping.Reset();
    for (SpindleMapping& map : AxisMappings) map.Reset();
    ReadAxisMappings(SpindleMappingFile);
    // The result says whether the surface was switched on when it was saved. Reading doesn't
    // switch it on.
    EXPECT_TRUE(TheSurfaceMapping.ReadFromParaFile());
    EXPECT_EQ(AxisMappings[2].GetNumPoints(), 2);
    EXPECT_FALSE(TheSurfaceMapping.IsEnabled()) << "the user is asked first";
    EXPECT_EQ(TheSurfaceMapping.GetDimY(), Plate.dimY);
    TheSurfaceMapping.Enable(true);
    // The stored heights are the adjusted ones, whose edge average is 0.
    EXPECT_NEAR(TheSurfaceMapping.GetAvgZ(), 0.0, 1e-9);
    size_t i = 0;
    for (double x = 0; x <= 60; x += 7.5) EXPECT_NEAR(TheSurfaceMapping.GetZCorrection(x, -4), corrections[i++], 1e-9) << x;

    // Stored while off: read back, but not to be offered again.
    TheSurfaceMapping.Enable(false);
    ASSERT_TRUE(TheSurfaceMapping.WriteToParaFile());
    Reopen();
    // False isn't a failure here: the grid has been read, as the next line shows.
    EXPECT_FALSE(TheSurfaceMapping.ReadFromParaFile());
    EXPECT_TRUE(TheSurfaceMapping.IsGridValid());
}

// Covers complete, partial and unusable sets of keys. The result, the grid and the ability to
// switch on are checked separately, since a map with a bad height reads as true and still can't be
// switched on.
TEST_F(SurfaceMappingFileTest, ReadingTakesWhatTheKeysSay)
{
    struct Case {
        const char* name;
        std::string keys;
        bool result;
        bool grid;
        std::vector<double> heights; // row by row
        bool canSwitchOn;
    };
    const std::string grid2x2 = "SurfaceMinX=0\nSurfaceMinY=0\nSurfaceMaxX=10\nSurfaceMaxY=10\nSurfaceDimX=2\nSurfaceDimY=2\n";
    // A missing height takes the value of the one before it, and a missing first height is 0, so
    // keys 01=2 and 03=4 give 0, 2, 2, 4. A value that is no number is carried on in the same way.
    const Case cases[] = {
        {"complete", grid2x2 + "SurfaceValueZ_00=1\nSurfaceValueZ_01=2\nSurfaceValueZ_02=3\nSurfaceValueZ_03=4\nSurfaceEnable=1\n",
         true, true, {1, 2, 3, 4}, true},
        {"missing heights repeat the one before", grid2x2 + "SurfaceValueZ_01=2\nSurfaceValueZ_03=4\nSurfaceEnable=1\n",
         true, true, {0, 2, 2, 4}, true},
        {"not enabled", grid2x2 + "SurfaceValueZ_00=1\n", false, true, {1, 1, 1, 1}, true},
        {"no grid", "SurfaceDimX=2\nSurfaceDimY=2\nSurfaceEnable=1\n", false, false, {0, 0, 0, 0}, false},
        {"a height that is no number", grid2x2 + "SurfaceValueZ_00=1\nSurfaceValueZ_02=nan\nSurfaceEnable=1\n",
         true, true, {1, 1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()}, false},
    };
    for (const Case& c : cases) {
        // The file is replaced while closed; opening it again loads the new text.
        CloseParameterFiles();
        root_.Write("SpindleMapping.txt", c.keys);
        OpenParameterFiles();
        TheSurfaceMapping.Reset();
        EXPECT_EQ(TheSurfaceMapping.ReadFromParaFile(), c.result) << c.name;
        EXPECT_EQ(TheSurfaceMapping.IsGridValid(), c.grid) << c.name;
        for (size_t i = 0; i < c.heights.size(); ++i) {
            const double read = TheSurfaceMapping.GetValue(static_cast<int>(i % 2), static_cast<int>(i / 2));
            // NaN compares unequal even to itself, so it needs a check of its own.
            if (std::isnan(c.heights[i]))
                EXPECT_TRUE(std::isnan(read)) << c.name << " " << i;
            else
                EXPECT_EQ(read, c.heights[i]) << c.name << " " << i;
        }
        Transformation node;
        node.SetMapping(true);
        EXPECT_EQ(node.IsMapped(), c.canSwitchOn) << c.name;
        // Switches the shared map off again before the next row.
        node.SetMapping(false);
    }
}

// A refused map leaves no grid behind, a message with the file name, both sizes and the reason,
// and an untouched file.
TEST_F(SurfaceMappingFileTest, SizesBeyondTheFileOrTheLimitAreRefusedAndTheFileKeepsThem)
{
    struct Case {
        const char* name;
        const char* dimX;
        const char* dimY;
        const char* reason;
    };
    // The products have to be formed in more than 32 bits: 65536 * 65536 is 4294967296 and
    // 2147483647 * 3 is 6442450941. The last row stays below the limit but asks for 10000 heights
    // from a file with 9 Surface lines; the Axis0 lines aren't counted.
    const Case cases[] = {
        {"65536 x 65536 heights", "65536", "65536", "4294967296 heights, more than the 1000000 a map may have"},
        {"a product beyond 32 bits", "2147483647", "3", "6442450941 heights, more than the 1000000 a map may have"},
        {"more heights than the file holds", "100", "100", "10000 heights, more than the file's 9 lines of the map hold"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("SurfaceMinX=0\nSurfaceMinY=0\nSurfaceMaxX=10\nSurfaceMaxY=10\n") +
                                 "SurfaceDimX=" + c.dimX + "\nSurfaceDimY=" + c.dimY +
                                 "\nSurfaceValueZ_00=1\nSurfaceValueZ_01=2\nSurfaceEnable=1\nAxis0NumPoints=0\n"
                                 "Axis0EnableMapping=0\n";
        CloseParameterFiles();
        root_.Write("SpindleMapping.txt", text);
        OpenParameterFiles();
        EXPECT_FALSE(TheSurfaceMapping.ReadFromParaFile()) << c.name;
        EXPECT_FALSE(TheSurfaceMapping.IsGridValid()) << c.name;
        const std::string refusal = TheSurfaceMapping.GetReadRefusal();
        for (const std::string& part : {SpindleMappingFile.GetName(), std::string("SurfaceDimX=") + c.dimX,
                                       std::string("SurfaceDimY=") + c.dimY, std::string(c.reason)})
            EXPECT_NE(refusal.find(part), std::string::npos) << c.name << ": " << part << " in " << refusal;

        // The shut-down's save leaves the refused map in the file for the operator.
        ASSERT_TRUE(TheSurfaceMapping.WriteToParaFile()) << c.name;
        EXPECT_EQ(root_.Read("SpindleMapping.txt"), text) << c.name;
    }

    // A grid that a program defines is the map again, and the next save stores it.
    ASSERT_TRUE(TheSurfaceMapping.SetBoundaries(0, 0, 10, 10, 2, 2));
    // Accepting a new grid ends the refusal, and with it the protection of the file's old
    // contents.
    EXPECT_TRUE(TheSurfaceMapping.GetReadRefusal().empty());
    ASSERT_TRUE(TheSurfaceMapping.WriteToParaFile());
    EXPECT_NE(root_.Read("SpindleMapping.txt").find("SurfaceDimX=2\n"), std::string::npos);
}

// The points are in machine coordinates, row by row with X running fastest, and there is one more
// point than cells in each direction.
TEST(SurfaceMapping, TheDisplayIsSampledOneGridStepBeyondTheRectangle)
{
    RecordingView view;
    ScopedView installed(&view);
    SurfaceMapping map;
    map.DisplaySurface(Transformation());
    EXPECT_EQ(view.clears, 1) << "without a grid the view is only cleared";
    EXPECT_TRUE(view.points.empty());

    // Grid steps are 10 both ways, which gives a display step of 1.
    ASSERT_TRUE(map.SetBoundaries(0, 0, 100, 50, 11, 6));
    Transformation shifted;
    shifted.SetOffset(Axes({1, 2, 3}));
    map.DisplaySurface(shifted);
    EXPECT_EQ(view.clears, 2);
    // Steps of 1 in both directions: X from -10 to 110, Y from -10 to 60.
    ASSERT_EQ(view.cellsX, 120);
    ASSERT_EQ(view.cellsY, 70);
    // 120 cells need 121 points along X and 70 cells need 71 along Y, so index 120 below is the
    // end of the first row.
    ASSERT_EQ(view.points.size(), 121u * 71u);
    const Point3D& first = view.points.front();
    const Point3D& endOfRow = view.points[120];
    const Point3D& last = view.points.back();
    // The grid corner at -10, -10 moved by the offset 1, 2. The heights are all 0, so Z is the
    // offset's 3.
    EXPECT_NEAR(first.x, -9.0, 1e-9);
    EXPECT_NEAR(first.y, -8.0, 1e-9);
    EXPECT_NEAR(first.z, 3.0, 1e-9);
    EXPECT_NEAR(endOfRow.x, 111.0, 1e-9);
    EXPECT_NEAR(endOfRow.y, -8.0, 1e-9);
    EXPECT_NEAR(last.x, 111.0, 1e-9);
    EXPECT_NEAR(last.y, 62.0, 1e-9);
}

// The whole path as the main window takes it: the active view's work offset is mapped,
// positions get the correction, and the display shows the surface as the machine sees it.
TEST_F(MachineStateTest, TheActiveViewShowsAndAppliesTheSurfaceMap)
{
    // This fixture doesn't install the map itself, so the test does it, and restores the start-up
    // condition at its end.
    SetSurfaceCorrection(&TheSurfaceMapping);
    DefinePlate(TheSurfaceMapping);
    // Entry 0 of the table belongs to offset 1, as offset 0 is the machine's own coordinates.
    TheMachineConfig.WorkOffsets[0] = Axes({5, 6, 7});
    RealState->SetCurrOffsetFromFile(1);
    RealState->SetSurfaceMapping(true);
    RealState->UpdateOffset();
    ASSERT_TRUE(RealState->TestFlag(MappedFlag));
    ASSERT_EQ(ActiveMachineState.load(), RealState);

    const Transformation& current = RealState->GetCurrentTransformation();
    const double correction = TheSurfaceMapping.GetZCorrection(30, -5);
    ASSERT_NE(correction, 0.0);
    // The offset 5, 6, 7 takes (30, -5, 1) to (35, 1, 8), and the correction is added to Z.
    ExpectNear(current.ToMachine(Axes({30, -5, 1})), Axes({35, 1, 8 + correction}), 1e-9);

    RecordingView view;
    ScopedView installed(&view);
    // Without an argument the transformation comes from the active machine state, which is why
    // that was asserted above.
    TheSurfaceMapping.DisplaySurface();
    ASSERT_FALSE(view.points.empty());
    // The points come back in machine coordinates, so the offset is taken off X and Y again before
    // the map is asked.
    for (const Point3D& p : view.points)
        ASSERT_NEAR(p.z, 7.0 + TheSurfaceMapping.GetZCorrection(p.x - 5, p.y - 6), 1e-9) << p.x << "," << p.y;

    // Going back to machine coordinates switches the map off by itself.
    RealState->SetCurrOffsetFromFile(0);
    EXPECT_FALSE(TheSurfaceMapping.IsEnabled());
    TheSurfaceMapping.Reset();
    SetSurfaceCorrection(&TheSurfaceMapping);
}
