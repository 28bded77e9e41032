/*
 * Checks the number, vector and matrix helpers that coordinates are computed with. Scalar
 * rounding, clamping and polar conversion come first, then the nine-axis vectors and the
 * three-axis point, and last the 3x3 matrix with its product and inverse. Expected values are
 * worked out by hand or by running an operation and its inverse. Where a helper reports a broken
 * precondition, an AssertCapture collects the reports so that the test can count and read them.
 */
#include "core/Coordinates.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A tolerance of 0 demands equal coordinates; the default leaves room for the rounding of sines
// and cosines.
void ExpectPointNear(const Point3D& actual, const Point3D& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Entries 0, 4 and 8 are the diagonal of the row-major matrix, hence the test for multiples of
// four.
void ExpectIdentity(const Matrix3D& m, double tolerance)
{
    for (int ix = 0; ix < 9; ++ix)
        EXPECT_NEAR(m.GetEntry(ix), ix % 4 == 0 ? 1.0 : 0.0, tolerance) << "entry " << ix;
}

} // namespace

TEST(RoundToInt, HalvesGoUpAndTheRangeSaturates)
{
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    constexpr auto Min = std::numeric_limits<std::int32_t>::min();
    // Halves go towards plus infinity, so -2.5 gives -2 and not -3. 2147483646.6 rounds to the
    // largest value by itself; anything beyond either end sticks to that end, and NaN becomes 0.
    const struct {
        double v;
        std::int32_t expected;
    } cases[] = {
        {2.5, 3},   {2.49, 2},  {-2.5, -2}, {-2.51, -3}, {0.0, 0},     {-0.4, 0},
        {2147483646.6, Max}, {2147483647.0, Max}, {3e9, Max}, {1e300, Max},
        {std::numeric_limits<double>::infinity(), Max},
        {-2147483648.0, Min}, {-2147483648.6, Min}, {-3e9, Min}, {-1e300, Min},
        {-std::numeric_limits<double>::infinity(), Min},
        {NaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.v), c.expected) << c.v;
}

TEST(FitToLimits, ClampsAndReportsAnEmptyRange)
{
    AssertCapture capture;
    // The binding is a copy of the pair, so FitToLimits can change v in place.
    for (auto [v, expected] : {std::pair{0.0, 1.0}, {5.0, 3.0}, {2.0, 2.0}}) {
        FitToLimits(1.0, v, 3.0);
        EXPECT_EQ(v, expected);
    }
    EXPECT_EQ(capture.Count(), 0u);

    // With crossed limits the upper one wins: 0, 2 and 5 all become 1, and each call adds one
    // report.
    for (double v : {0.0, 2.0, 5.0}) {
        FitToLimits(3.0, v, 1.0);
        EXPECT_EQ(v, 1.0);
    }
    ASSERT_EQ(capture.Count(), 3u);
    EXPECT_EQ(capture.Reports()[0].condition, "min <= max");
    EXPECT_EQ(capture.Reports()[0].message, "FitToLimits min>max");
    EXPECT_EQ(capture.Reports()[0].function, "FitToLimits");
}

TEST(FitToLimits, VectorsAndPointsClampEachAxisAgainstItsOwnLimits)
{
    // The lower limit falls faster than the values rise, so both sides get used: axis 1 has -3
    // against -2 and is raised, axis 2 has -2 against -3 and stays, axis 6 has 2 and is cut to 1.
    AxisVector v, lo, hi;
    for (int i = 0; i < NumAxes; ++i) {
        v[i] = i - 4.0;       // -4 .. 4
        lo[i] = -1.0 - i;     // -1 .. -9
        hi[i] = 1.0;
    }
    v.FitToLimits(lo, hi);
    const double expected[NumAxes] = {-1, -2, -2, -1, 0, 1, 1, 1, 1};
    for (int i = 0; i < NumAxes; ++i) EXPECT_EQ(v[i], expected[i]) << "axis " << i;

    Point3D p(-5, 0.5, 7);
    p.FitToLimits(Point3D(-1, -1, -1), Point3D(1, 1, 2));
    ExpectPointNear(p, Point3D(-1, 0.5, 2), 0);
}

TEST(XYToPolar, AngleIsInZeroTo360)
{
    // The origin has no direction and gets angle 0. Points below the X axis give 180 to 360 rather
    // than negative angles.
    const struct {
        double x, y, angle, radius;
    } cases[] = {
        {0, 0, 0, 0},       {3, 0, 0, 3},         {-2, 0, 180, 2},   {0, -3, 270, 3},
        {1, -1, 315, std::sqrt(2.0)}, {0, 2, 90, 2}, {1, 1, 45, std::sqrt(2.0)},
        {-1, 1, 135, std::sqrt(2.0)}, {-1, -1, 225, std::sqrt(2.0)},
        {-3, -0.5, 180 + std::atan(0.5 / 3) * RadToDeg, Hypot2(3, 0.5)},
        {2, -0.1, 360 - std::atan(0.05) * RadToDeg, Hypot2(2, 0.1)},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an output that was left unwritten shows up.
        double angle = -1, radius = -1;
        XYToPolar(c.x, c.y, angle, radius);
        EXPECT_NEAR(angle, c.angle, 1e-12) << c.x << ", " << c.y;
        EXPECT_NEAR(radius, c.radius, 1e-12) << c.x << ", " << c.y;
    }
}

TEST(PolarToXY, InvertsXYToPolar)
{
    double x = 5, y = 5;
    PolarToXY(90, 2, x, y);
    // The cosine of 90 degrees is not exactly zero in floating point, so x needs a tolerance.
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_EQ(y, 2);

    // 22.5 is exact in binary, so the loop takes 16 clean steps and ends at 337.5 without reaching
    // 360.
    for (double a = 0; a < 360; a += 22.5) {
        PolarToXY(a, 3, x, y);
        double angle, radius;
        XYToPolar(x, y, angle, radius);
        EXPECT_NEAR(angle, a, 1e-9);
        EXPECT_NEAR(radius, 3, 1e-12);
    }
}

TEST(Lengths, HypotAndInches)
{
    EXPECT_EQ(Hypot2(3, 4), 5);
    EXPECT_EQ(Hypot3(2, 3, 6), 7);
    EXPECT_EQ(Point3D(2, 3, 6).Length(), 7);
    EXPECT_DOUBLE_EQ(MillimetresToInches(50.8), 2);
    // The root of 4 + 16 + 16 is 6; leaving out axis 5 would give less.
    AxisVector v;
    v[0] = 2;
    v[5] = 4;  // rotary axes count too
    v[8] = 4;
    EXPECT_EQ(v.Length(), 6);
}

TEST(AxisVector, ArithmeticIsElementWise)
{
    AxisVector a, b;
    for (int i = 0; i < NumAxes; ++i) {
        a[i] = i;
        b[i] = 10.0 * i;
    }
    const AxisVector sum = a + b;
    const AxisVector diff = AxisVectorDifference(b, a);
    const AxisVector scaled = a * 0.5;
    // Works out as ((i + 10i) - i) * 2 = 20i.
    AxisVector inPlace = a;
    inPlace += b;
    inPlace -= a;
    inPlace *= 2;
    for (int i = 0; i < NumAxes; ++i) {
        EXPECT_EQ(sum[i], 11.0 * i);
        EXPECT_EQ(diff[i], 9.0 * i);
        EXPECT_EQ(scaled[i], 0.5 * i);
        EXPECT_EQ(inPlace[i], 20.0 * i);
        EXPECT_EQ(a[i], i) << "operands are not changed";
    }
}

TEST(AxisVector, EqualityIsExactAndNaNIsNeverEqual)
{
    AxisVector a, b;
    EXPECT_TRUE(a == b);
    // Far below any sensible tolerance, so a comparison with a margin would wrongly call the
    // vectors equal.
    b[8] = 1e-300;
    EXPECT_FALSE(a == b);
    a[8] = 1e-300;
    EXPECT_TRUE(a.Equals(b));
    a[4] = NaN;
    // Comparing the object with itself rules out a shortcut that takes the same address for
    // equality.
    EXPECT_FALSE(a == a);
}

TEST(AxisVector, PointRoundTripLeavesTheOtherAxesZero)
{
    const Point3D p(1.5, -2, 3.25);
    const AxisVector v = AxisVector::FromPoint(p);
    for (int i = 3; i < NumAxes; ++i) EXPECT_EQ(v[i], 0);
    ExpectPointNear(Point3D::FromAxes(v), p, 0);
}

TEST(AxisIntVector, ArithmeticEqualityAndData)
{
    AxisIntVector a, b;
    for (int i = 0; i < NumAxes; ++i) {
        a[i] = i;
        b[i] = -3 * i;
    }
    // Adding and subtracting b gives a again; adding a once more makes 2 * i, which is then read
    // through the plain array.
    AxisIntVector c = a + b;
    c -= b;
    EXPECT_TRUE(c == a);
    EXPECT_FALSE(AxisIntVectorDifference(a, b) == a);
    c += a;
    const std::int32_t* data = c.GetData();
    for (int i = 0; i < NumAxes; ++i) EXPECT_EQ(data[i], 2 * i);
}

TEST(Point3D, Arithmetic)
{
    Point3D p;
    ExpectPointNear(p, Point3D::Zero(), 0);
    // Each call must change p itself and hand it on: (1, 2, 3) less 0.5 is (0.5, 1.5, 2.5),
    // doubled (1, 3, 5).
    p.Add(1, 2, 3).Subtract(0.5, 0.5, 0.5).Scale(2);
    ExpectPointNear(p, Point3D(1, 3, 5), 0);
    ExpectPointNear(Point3DSum(p, Point3D(1, 1, 1)), Point3D(2, 4, 6), 0);
    ExpectPointNear(Point3DDifference(p, Point3D(1, 1, 1)), Point3D(0, 2, 4), 0);
    ExpectPointNear(Point3DScaled(p, -1), Point3D(-1, -3, -5), 0);
    p[1] = 7;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(p[2], 5);
}

TEST(Matrix3D, RotationsAreCounterClockwise)
{
    // A positive quarter turn takes X to Y about Z, Y to Z about X, and Z to X about Y.
    const struct {
        Matrix3D m;
        Point3D in, out;
    } cases[] = {
        {Matrix3D::RotationZ(90), {1, 0, 0}, {0, 1, 0}},
        {Matrix3D::RotationX(90), {0, 1, 0}, {0, 0, 1}},
        {Matrix3D::RotationY(90), {0, 0, 1}, {1, 0, 0}},
        {Matrix3D::RotationZ(-90), {1, 0, 0}, {0, -1, 0}},
        {Matrix3D::RotationZ(180), {1, 2, 3}, {-1, -2, 3}},
        {Matrix3D::Diagonal(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        {Matrix3D::Scaling(0.5), {2, 4, 6}, {1, 2, 3}},
        {Matrix3D(), {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) ExpectPointNear(c.m.Transform(c.in), c.out);
}

TEST(Matrix3D, ProductAppliesTheRightFactorFirst)
{
    // (Rz(90) x Rx(90)) p == Rz(90) (Rx(90) p): Y goes to Z, Z stays Z.
    const Matrix3D rz = Matrix3D::RotationZ(90), rx = Matrix3D::RotationX(90);
    // The order matters for this point: with the factors swapped, Y would first turn to -X and
    // stay there.
    const Matrix3D product = Matrix3D::Multiply(rz, rx);
    ExpectPointNear(product.Transform(Point3D(0, 1, 0)), rz.Transform(rx.Transform(Point3D(0, 1, 0))));
    ExpectPointNear(product.Transform(Point3D(0, 1, 0)), Point3D(0, 0, 1));

    // In place with itself as the other factor: computed from a copy.
    Matrix3D m = rz;
    m.Multiply(m);
    // Two quarter turns make 180 degrees, so X lands on -X.
    ExpectPointNear(m.Transform(Point3D(1, 0, 0)), Point3D(-1, 0, 0));
}

TEST(Matrix3D, InverseTimesSourceIsIdentity)
{
    // Has no symmetry, so a transposed inverse would fail. The diagonal source below has the small
    // negative determinant -0.008, which must not pass for singular.
    Matrix3D skew;
    const double entries[9] = {2, 1, 0.5, -1, 3, 2, 0.25, -2, 4};
    for (int ix = 0; ix < 9; ++ix) skew.SetEntry(ix, entries[ix]);
    for (const Matrix3D& source :
         {skew, Matrix3D::Multiply(Matrix3D::RotationX(30), Matrix3D::RotationZ(-75)), Matrix3D::Diagonal(2, -4, 1e-3)}) {
        Matrix3D inverse;
        ASSERT_TRUE(inverse.Inverse(source));
        ExpectIdentity(Matrix3D::Multiply(source, inverse), 1e-12);
        ExpectIdentity(Matrix3D::Multiply(inverse, source), 1e-12);
    }
}

TEST(Matrix3D, SingularInverseIsReportedAndLeavesTheTargetAlone)
{
    Matrix3D rankTwo;  // third row = first + second
    const double entries[9] = {1, 2, 3, 4, 5, 6, 5, 7, 9};
    for (int ix = 0; ix < 9; ++ix) rankTwo.SetEntry(ix, entries[ix]);
    Matrix3D withNaN;
    withNaN.SetEntry(4, NaN);
    // Scaling(1e-120) could be inverted on paper, but its determinant of 1e-360 underflows to zero
    // in a double. The NaN source makes the determinant NaN, which a plain comparison with zero
    // does not catch.
    for (const Matrix3D& source : {rankTwo, Matrix3D::Scaling(0), Matrix3D::Diagonal(1, 0, 1), withNaN,
                                   Matrix3D::Scaling(1e-120)}) {
        // A rotation rather than the identity, so that a target reset to the default would be
        // noticed.
        Matrix3D target = Matrix3D::RotationZ(30);
        const Matrix3D before = target;
        EXPECT_FALSE(target.Inverse(source));
        for (int ix = 0; ix < 9; ++ix) EXPECT_EQ(target.GetEntry(ix), before.GetEntry(ix));
    }
}

TEST(Matrix3D, EntriesAreRowMajorAndOutOfRangeIndicesStayInside)
{
    Matrix3D m;
    m.SetEntry(5, 7.5);  // row 1, column 2
    EXPECT_EQ(m.rows[1].z, 7.5);
    EXPECT_EQ(m.GetEntry(5), 7.5);

    AssertCapture capture;
    // Two writes and then two reads outside the range: reports 0 and 1 come from SetEntry, 2 and 3
    // from GetEntry.
    m.SetEntry(9, 1.0);
    m.SetEntry(-1, 1.0);
    EXPECT_EQ(m.GetEntry(9), 0.0);
    EXPECT_EQ(m.GetEntry(-1), 0.0);
    ASSERT_EQ(capture.Count(), 4u);
    EXPECT_EQ(capture.Reports()[0].condition, "ix >= 0 && ix < 9");
    EXPECT_EQ(capture.Reports()[0].function, "SetEntry");
    EXPECT_EQ(capture.Reports()[2].function, "GetEntry");
    // With the one valid change undone, an exact identity proves that the writes outside the range
    // touched no entry.
    m.SetEntry(5, 0.0);
    ExpectIdentity(m, 0);
}
