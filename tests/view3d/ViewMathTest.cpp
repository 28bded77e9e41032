// The projection maths against GLU's own gluProject and gluUnProject on random matrices.
#include "view3d/ViewMath.h"

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// An absolute bound for results up to 1 and a relative one above that; ExpectNear does the
// scaling.
constexpr double Tolerance = 1e-9;

// Sixteen independent entries from -2 to 2, with no structure such as a last row of 0, 0, 0, 1, so
// that every element of the matrix takes part in the comparison.
Matrix4 RandomMatrix(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    Matrix4 m;
    for (double& v : m) v = value(rng);
    return m;
}

void ExpectNear(double ours, double theirs, const char* what)
{
    EXPECT_NEAR(ours, theirs, Tolerance * std::fmax(1.0, std::fabs(theirs))) << what;
}

} // namespace

TEST(ViewMath, ProjectAndUnprojectAgreeWithGluOnRandomMatrices)
{
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    // The origin isn't 0 and one part of it is negative, and the sides differ, so a forgotten
    // offset or swapped width and height shows up.
    const Viewport viewport{7, -3, 640, 480};
    const GLint gluViewport[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    int projected = 0;
    int unprojected = 0;
    for (int round = 0; round < 500; ++round) {
        const Matrix4 modelView = RandomMatrix(rng);
        const Matrix4 projection = RandomMatrix(rng);
        const Vector3 point{coordinate(rng), coordinate(rng), coordinate(rng)};

        Vector3 ours;
        GLdouble x, y, z;
        const bool ok = ProjectPoint(point, modelView, projection, viewport, ours);
        const bool gluOk = gluProject(point[0], point[1], point[2], modelView.data(), projection.data(),
                                      gluViewport, &x, &y, &z) == GL_TRUE;
        // The two must also agree on when a point can't be projected; the results are compared
        // only when both succeeded.
        ASSERT_EQ(ok, gluOk);
        if (ok) {
            ++projected;
            ExpectNear(ours[0], x, "window x");
            ExpectNear(ours[1], y, "window y");
            ExpectNear(ours[2], z, "window z");
        }

        // Window points near the middle of the viewport, with x from 250 to 350, y from 150 to 250
        // and a depth from 0 to 1.
        const Vector3 window{coordinate(rng) + 300, coordinate(rng) + 200, std::uniform_real_distribution<double>(0, 1)(rng)};
        const bool back = UnprojectPoint(window, modelView, projection, viewport, ours);
        const bool gluBack = gluUnProject(window[0], window[1], window[2], modelView.data(), projection.data(),
                                          gluViewport, &x, &y, &z) == GL_TRUE;
        ASSERT_EQ(back, gluBack);
        if (back) {
            ++unprojected;
            // Far-off results of nearly singular matrices carry GLU's and our rounding
            // alike; compare relative to the size of the result.
            const double scale = std::max({1.0, std::fabs(x), std::fabs(y), std::fabs(z)});
            EXPECT_NEAR(ours[0], x, 1e-7 * scale);
            EXPECT_NEAR(ours[1], y, 1e-7 * scale);
            EXPECT_NEAR(ours[2], z, 1e-7 * scale);
            // The strict tolerance applies only to results of moderate size; larger ones have
            // passed the looser relative check above.
            if (scale < 1e3) {
                ExpectNear(ours[0], x, "object x");
                ExpectNear(ours[1], y, "object y");
                ExpectNear(ours[2], z, "object z");
            }
        }
    }
    // Guards against a test that compares nothing: if both sides refused nearly all of the 500
    // rounds, the checks above would still pass.
    EXPECT_GT(projected, 450);
    EXPECT_GT(unprojected, 450);
}

TEST(ViewMath, InverseTimesMatrixIsIdentityAndSingularMatricesFail)
{
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        const Matrix4 m = RandomMatrix(rng);
        Matrix4 inverse;
        ASSERT_TRUE(InvertMatrix4(m, inverse));
        const Matrix4 product = MultiplyMatrix4(m, inverse);
        // Elements 0, 5, 10 and 15 of the sixteen form the diagonal, which is what i % 5 == 0
        // picks.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[static_cast<size_t>(i)], i % 5 == 0 ? 1.0 : 0.0, 1e-9);
    }
    Matrix4 singular = IdentityMatrix4();
    singular[10] = 0.0; // no z
    Matrix4 out;
    EXPECT_FALSE(InvertMatrix4(singular, out));
    // Elements 0 and 2 are equal in each group of four, so the determinant is 0 whether the groups
    // are read as rows or as columns. Unlike the matrix above, this one has no line of zeros to
    // give it away.
    Matrix4 rowsEqual = {1, 2, 1, 0, 3, 4, 3, 0, 5, 6, 5, 0, 0, 0, 0, 1}; // columns 0 and 2 equal
    EXPECT_FALSE(InvertMatrix4(rowsEqual, out));
    Vector3 window;
    EXPECT_FALSE(UnprojectPoint({1, 1, 0.5}, singular, IdentityMatrix4(), {0, 0, 10, 10}, window));
}

TEST(ViewMath, PointWithZeroClipWIsNotProjected)
{
    // A perspective projection puts w = -z: a point in the eye plane cannot be projected.
    const Matrix4 frustum = FrustumMatrix4(-1, 1, -1, 1, 1, 100);
    Vector3 window;
    EXPECT_FALSE(ProjectPoint({3, 4, 0}, IdentityMatrix4(), frustum, {0, 0, 100, 100}, window));
    ASSERT_TRUE(ProjectPoint({0, 0, -1}, IdentityMatrix4(), frustum, {0, 0, 100, 100}, window));
    // At z = -1, w is 1 and the point lies on the view axis, so it lands in the middle of the 100
    // wide viewport.
    EXPECT_DOUBLE_EQ(window[0], 50.0);
    EXPECT_NEAR(window[2], 0.0, 1e-12) << "the near plane maps to depth 0";
}

TEST(ViewMath, ClampInt)
{
    EXPECT_EQ(ClampInt(-1, 0, 9), 0);
    EXPECT_EQ(ClampInt(10, 0, 9), 9);
    EXPECT_EQ(ClampInt(4, 0, 9), 4);
}

TEST(ViewMath, RotationTurnsCounterClockwiseAboutItsAxis)
{
    const Vector4 p = TransformPoint4(RotationMatrix4(90, 0, 0, 2), {1, 0, 0, 1});
    // The cosine of 90 degrees isn't exactly 0 in floating point, hence a tolerance here and exact
    // equality for the whole numbers below.
    EXPECT_NEAR(p[0], 0.0, 1e-15);
    EXPECT_NEAR(p[1], 1.0, 1e-15);
    Matrix4 m = IdentityMatrix4();
    Translate(m, 1, 2, 3);
    Scale(m, 2, 2, 2);
    const Vector4 q = TransformPoint4(m, {1, 1, 1, 1});
    // (1, 1, 1) is scaled to (2, 2, 2) and then moved to (3, 4, 5). The other order would give (4,
    // 6, 8).
    EXPECT_EQ(q, (Vector4{3, 4, 5, 1})) << "the scale applies first, as with glTranslate then glScale";
}
