// AxisBox and TurnMatrix.
#include "view3d/AxisBox.h"
#include "view3d/TurnMatrix.h"

#include <gtest/gtest.h>

namespace {

// Checks two value types: a box that grows over axis positions, and a 3 x 3 matrix that turns
// points about one axis. Values fills the leading axes and leaves the others at their default, so
// short lists can stand for whole positions. In both types the order of calls matters: the first
// Extend after a Reset differs from later ones, and SetAngle has to follow SetAxis.
AxisVector Values(std::initializer_list<double> values)
{
    AxisVector v;
    int i = 0;
    for (double value : values) v[i++] = value;
    return v;
}

} // namespace

TEST(AxisBox, FirstPositionSetsBothCornersLaterOnesWidenPerAxis)
{
    AxisBox box;
    EXPECT_TRUE(box.empty);
    EXPECT_EQ(box.max, AxisVector());
    box.Extend(Values({5, -2, 3, 0, 0, 0, 0, 0, 9}));
    EXPECT_FALSE(box.empty);
    EXPECT_EQ(box.min, Values({5, -2, 3, 0, 0, 0, 0, 0, 9})) << "not widened from zero";
    EXPECT_EQ(box.max, box.min);
    // Each axis widens by itself: the first goes from 5 to 1..5 through its minimum, the second
    // from -2 to -2..4 through its maximum.
    box.Extend(Values({1, 4, 3, -1, 0, 0, 0, 0, 10}));
    EXPECT_EQ(box.min, Values({1, -2, 3, -1, 0, 0, 0, 0, 9}));
    EXPECT_EQ(box.max, Values({5, 4, 3, 0, 0, 0, 0, 0, 10}));
    box.Reset();
    EXPECT_TRUE(box.empty);
    EXPECT_EQ(box.min, AxisVector());
    // The old range of 1..5 is forgotten, so 7 becomes both corners.
    box.Extend(Values({7}));
    EXPECT_EQ(box.max, Values({7}));
}

TEST(TurnMatrix, TurnsAboutEachAxisXTheOtherWayRound)
{
    struct Case {
        const char* name;
        int axis;
        Point3D in;
        Point3D out;
    };
    const Case cases[] = {
        {"about X by -90: Y goes to -Z", TurnMatrix::AxisX, {0, 1, 0}, {0, 0, -1}},
        {"about Y by 90: Z goes to X", TurnMatrix::AxisY, {0, 0, 1}, {1, 0, 0}},
        {"about Z by 90: X goes to Y", TurnMatrix::AxisZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        TurnMatrix m(c.axis);
        m.SetAngle(90);
        const Point3D r = m.Rotate(c.in);
        // The tolerance is needed because the cosine of 90 degrees, computed in radians, comes out
        // near 6e-17 rather than zero.
        EXPECT_NEAR(r.x, c.out.x, 1e-15) << c.name;
        EXPECT_NEAR(r.y, c.out.y, 1e-15) << c.name;
        EXPECT_NEAR(r.z, c.out.z, 1e-15) << c.name;
        // The axis itself stays.
        Point3D along;
        along[c.axis] = 2.0;
        const Point3D kept = m.Rotate(along);
        EXPECT_NEAR(kept[c.axis], 2.0, 1e-15) << c.name;
    }
}

TEST(TurnMatrix, SetAxisClearsAndOtherAxesLeaveTheMatrix)
{
    TurnMatrix m(TurnMatrix::AxisZ);
    m.SetAngle(30);
    m.SetAxis(TurnMatrix::AxisY);
    // Only the axis's own diagonal entry is set, so this is no rotation until SetAngle fills in
    // the sines and cosines.
    EXPECT_EQ(m.GetMatrix(), (std::array<double, 9>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
    TurnMatrix other(7);
    EXPECT_EQ(other.GetMatrix(), (std::array<double, 9>{}));
    other.SetAngle(45);
    EXPECT_EQ(other.GetMatrix(), (std::array<double, 9>{})) << "an axis outside 0..2 changes nothing";
    EXPECT_EQ(TurnMatrix().GetAxis(), TurnMatrix::AxisX);
}
