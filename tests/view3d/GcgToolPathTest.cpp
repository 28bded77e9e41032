// The live path's ring: its capacity from the setting (clamped and written back), the
// oldest points dropped once it is full, and the colours of idle and running moves.
#include "view3d/GcgToolPath.h"

#include "core/GuiParameters.h"

#include <gtest/gtest.h>

namespace {

// Builds paths from the global ToolPathMaxLines and checks the ring's capacity, order and colours.
// Constructing a path can change that global, because the clamped value is written back, so the
// fixture restores the default parameters after each test. At(0) is the oldest point kept and
// At(Size() - 1) the newest.
class GcgToolPathTest : public testing::Test {
protected:
    void TearDown() override { TheGuiParameters = GuiParameters(); }
};

} // namespace

TEST_F(GcgToolPathTest, CapacityIsClampedAndWrittenBack)
{
    struct Case {
        int setting;
        int capacity;
    };
    // Both ends of the range, 10000 and 1000000, are allowed values themselves.
    for (const Case c : {Case{500, 10000}, Case{9999, 10000}, Case{10000, 10000}, Case{1000000, 1000000},
                         Case{2000000, 1000000}, Case{-3, 10000}}) {
        TheGuiParameters.ToolPathMaxLines = c.setting;
        GcgToolPath path;
        EXPECT_EQ(path.GetCapacity(), c.capacity) << c.setting;
        EXPECT_EQ(TheGuiParameters.ToolPathMaxLines, c.capacity) << "stored so";
        EXPECT_FALSE(path.HasPoints());
    }
}

TEST_F(GcgToolPathTest, AFullRingHoldsTheNewestPointsInTheirColours)
{
    TheGuiParameters.ToolPathMaxLines = 10000;
    GcgToolPath path;
    for (int i = 0; i < 10000; ++i) path.AddPoint(Point3D(i, 2.0 * i, 3.0), i >= 5000);
    ASSERT_EQ(path.Size(), 9999) << "one slot stays free";
    EXPECT_EQ(path.At(0).pos, (std::array<float, 3>{1.0f, 3.0f, -2.0f})) << "the first point dropped; GL (X, Z, -Y)";
    EXPECT_EQ(path.At(9998).pos[0], 9999.0f);
    EXPECT_EQ(path.At(0).rgb, (std::array<float, 3>{0.0f, 1.0f, 1.0f})) << "cyan: a program runs";
    EXPECT_EQ(path.At(9998).rgb, (std::array<float, 3>{1.0f, 1.0f, 0.0f})) << "yellow: none runs";
    // One more point pushes out i = 1, so the size holds and At(0) moves on to i = 2.
    path.AddPoint(Point3D(-1.0, 0.0, 0.0), true);
    EXPECT_EQ(path.Size(), 9999);
    EXPECT_EQ(path.At(9998).pos[0], -1.0f);
    EXPECT_EQ(path.At(0).pos[0], 2.0f);

    // The capacity is the same as before, yet the points still go.
    path.SetCapacity(10000);
    EXPECT_FALSE(path.HasPoints()) << "a new capacity empties the ring";
}
