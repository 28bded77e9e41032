/*
 * Checks the spline and the band matrix solver beneath it against slower, independent calculations
 * and against curves whose values can be worked out by hand. TextbookSpline sets up the full
 * equation system and solves it with SolveDense, and the same SolveDense gives the reference for
 * BandMatrix. The remaining tests cover end conditions, extrapolation, the linear mode, violated
 * preconditions and resizing.
 */
#include "machine/BandMatrix.h"
#include "machine/CubicSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<double>>;

// Dense Gaussian elimination with partial pivoting: the plain method the band solver
// must agree with.
std::vector<double> SolveDense(Matrix a, std::vector<double> b)
{
    // Both arguments are copies, so the elimination may overwrite them. The matrix must be square
    // and regular: a singular one ends in a division by zero, which is not caught.
    const size_t n = b.size();
    for (size_t k = 0; k < n; ++k) {
        size_t pivot = k;
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        // The right-hand side has to swap along with its row, or the equations would be paired
        // with the wrong results. When the pivot is already in place, both swaps change nothing.
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            // Starts at column k because the columns to its left are already zero in both rows.
            for (size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last row up. The test-then-decrement form visits n-1 down to 0;
    // with an unsigned index, a condition i >= 0 would never become false.
    for (size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (size_t j = i + 1; j < n; ++j) sum -= a[i][j] * x[j];
        x[i] = sum / a[i][i];
    }
    return x;
}

// The natural cubic spline in its textbook form: second derivatives M from the dense
// system h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (slope[i] - slope[i-1]),
// M = 0 at both ends; outside the nodes it continues along its end tangents.
class TextbookSpline {
public:
    // Needs at least two nodes in strictly ascending order, as the interval widths are divisors.
    // With exactly two nodes the loop does not run, both second derivatives are 0 and the curve is
    // a straight line.
    TextbookSpline(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y))
    {
        const size_t n = x_.size();
        Matrix a(n, std::vector<double>(n, 0.0));
        std::vector<double> r(n, 0.0);
        // The first and last rows read 1 * M = 0, which is the natural end condition.
        a[0][0] = 1.0;
        a[n - 1][n - 1] = 1.0;
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x_[i] - x_[i - 1];
            const double h1 = x_[i + 1] - x_[i];
            a[i][i - 1] = h0;
            a[i][i] = 2.0 * (h0 + h1);
            a[i][i + 1] = h1;
            // For the nodes 0, 1, 2 with values 0, 1, 0 the middle row is 4 M = 6 * (-1 - 1), so M
            // = -3 at the peak.
            r[i] = 6.0 * ((y_[i + 1] - y_[i]) / h1 - (y_[i] - y_[i - 1]) / h0);
        }
        m_ = SolveDense(a, r);
    }

    double operator()(double x) const
    {
        const size_t n = x_.size();
        if (x < x_[0]) return y_[0] + Slope(0, x_[0]) * (x - x_[0]);
        if (x > x_[n - 1]) return y_[n - 1] + Slope(n - 2, x_[n - 1]) * (x - x_[n - 1]);
        // Stops at interval n-2 at the latest, so i + 1 stays a valid node. A point exactly on an
        // inner node uses the interval to its left, which gives the same value as the one to its
        // right.
        size_t i = 0;
        while (i + 2 < n && x > x_[i + 1]) ++i;
        const double h = x_[i + 1] - x_[i];
        const double a = x_[i + 1] - x;
        const double b = x - x_[i];
        // At the left node b is 0 and a is h, so the two terms with m_[i] cancel and y_[i]
        // remains; the right node works the same way.
        return m_[i] * a * a * a / (6 * h) + m_[i + 1] * b * b * b / (6 * h) + (y_[i] / h - m_[i] * h / 6) * a +
               (y_[i + 1] / h - m_[i + 1] * h / 6) * b;
    }

private:
    // Derivative of interval i at x.
    double Slope(size_t i, double x) const
    {
        const double h = x_[i + 1] - x_[i];
        const double a = x_[i + 1] - x;
        const double b = x - x_[i];
        // The first term is negative because a shrinks as x grows. For the 0, 1, 0 example the
        // slope at x = 0 is 1 - (-3) / 6 = 1.5.
        return -m_[i] * a * a / (2 * h) + m_[i + 1] * b * b / (2 * h) + (y_[i + 1] - y_[i]) / h - (m_[i + 1] - m_[i]) * h / 6;
    }

    std::vector<double> x_;
    std::vector<double> y_;
    // Second derivatives at the nodes, one per node.
    std::vector<double> m_;
};

} // namespace

TEST(CubicSpline, AgreesWithTheTextbookNaturalSplineOnMeasuredPoints)
{
    // A screw measured at uneven nominal positions: what the lead-screw map fits.
    const std::vector<double> nominal{-20.0, 0.0, 12.5, 30.0, 47.0, 60.0, 81.0, 100.0, 133.3};
    const std::vector<double> actual{-20.011, 0.004, 12.519, 29.987, 47.035, 60.002, 80.96, 100.021, 133.27};
    CubicSpline spline;
    spline.fit(nominal, actual);
    const TextbookSpline expected(nominal, actual);

    // Runs well past the end nodes -20 and 133.3, so the straight continuation on both sides is
    // compared too.
    for (double x = -40.0; x <= 160.0; x += 0.37) EXPECT_NEAR(spline.value_at(x), expected(x), 1e-9) << "x=" << x;
    for (size_t i = 0; i < nominal.size(); ++i) EXPECT_NEAR(spline.value_at(nominal[i]), actual[i], 1e-12);
}

TEST(CubicSpline, EdgeCasesOfTheNaturalSpline)
{
    CubicSpline line;
    line.fit({0.0, 1.0}, {0.0, 2.0});
    for (double x : {-3.0, 0.0, 0.25, 1.0, 4.5}) EXPECT_NEAR(line.value_at(x), 2.0 * x, 1e-12) << "x=" << x;

    CubicSpline hat;
    hat.fit({0.0, 1.0, 2.0}, {0.0, 1.0, 0.0});
    EXPECT_DOUBLE_EQ(hat.value_at(1.0), 1.0);
    // The distance 1.5 compares points outside the nodes, at -0.5 and 2.5, so the extrapolation
    // has to be symmetric as well.
    for (double d : {0.1, 0.5, 0.9, 1.5}) EXPECT_NEAR(hat.value_at(1.0 - d), hat.value_at(1.0 + d), 1e-12) << d;
    // Second derivative at the ends, by central differences just inside.
    const double h = 1e-4;
    // The centre lies h inside the end so that the outer sample falls on the end node and not in
    // the extrapolated part. There the second derivative is about -3 * h = -0.0003, well within
    // the tolerance.
    for (double end : {h, 2.0 - h})
        EXPECT_NEAR((hat.value_at(end - h) - 2 * hat.value_at(end) + hat.value_at(end + h)) / (h * h), 0.0, 1e-2);
}

TEST(CubicSpline, GivenEndSlopesReproduceACubicAndExtrapolateAsConfigured)
{
    // A spline with the true end slopes reproduces a cubic exactly. Outside the nodes it
    // continues with the end's slope and, unless linear extrapolation is on, with the
    // end's quadratic term (half the second derivative there).
    const auto cube = [](double x) { return x * x * x; };
    const std::vector<double> x{1.0, 1.5, 2.2, 3.0, 4.0};
    std::vector<double> y;
    for (double v : x) y.push_back(cube(v));

    struct Case {
        bool linear;
        double at;
        double expected;
    };
    // The cube itself would give 0.125 at 0.5 and 125 at 5. The expected 0.25 and 124 with the
    // quadratic term, or -0.5 and 112 without it, therefore show the extrapolation rule and not
    // the cube.
    const Case cases[] = {
        {false, 0.5, 1.0 + 3.0 * -0.5 + 3.0 * 0.25},       // 1 + 3h + 3h^2
        {false, 5.0, 64.0 + 48.0 * 1.0 + 12.0 * 1.0},      // 64 + 48h + 12h^2
        {true, 0.5, 1.0 + 3.0 * -0.5},
        {true, 5.0, 64.0 + 48.0},
    };
    for (const Case& c : cases) {
        CubicSpline spline;
        // The slopes are 3x^2 at the end nodes: 3 at x = 1 and 48 at x = 4.
        spline.set_ends(CubicSpline::FirstDerivative, 3.0, CubicSpline::FirstDerivative, 48.0, c.linear);
        spline.fit(x, y);
        // The step 0.125 is exact in binary, so the loop really reaches the last node at 4.0.
        for (double v = 1.0; v <= 4.0; v += 0.125) EXPECT_NEAR(spline.value_at(v), cube(v), 1e-9) << v;
        EXPECT_NEAR(spline.value_at(c.at), c.expected, 1e-9) << "linear=" << c.linear << " x=" << c.at;
    }
}

TEST(CubicSpline, WithoutTheCubicTermTheCurveIsPiecewiseLinear)
{
    CubicSpline spline;
    // The segments have slopes 2 and -0.5, and the outer ones continue: -1 gives -2, and 5 gives 1
    // - 0.5 * 2 = 0.
    spline.fit({0.0, 1.0, 3.0}, {0.0, 2.0, 1.0}, false);
    EXPECT_NEAR(spline.value_at(0.5), 1.0, 1e-12);
    EXPECT_NEAR(spline.value_at(2.0), 1.5, 1e-12);
    EXPECT_NEAR(spline.value_at(-1.0), -2.0, 1e-12);
    EXPECT_NEAR(spline.value_at(5.0), 0.0, 1e-12);
}

TEST(CubicSplineDeathTest, BrokenPreconditionsStopWithTheirCondition)
{
    // The patterns match the text of the failed condition, so rewording or reformatting a
    // condition in the code breaks this test. Brackets and plus signs are escaped because the
    // pattern is a regular expression.
    EXPECT_DEATH(CubicSpline().fit({0.0, 2.0, 1.0}, {0.0, 1.0, 2.0}), "x_\\[i\\]<x_\\[i\\+1\\]");
    EXPECT_DEATH(CubicSpline().fit({0.0, 1.0}, {0.0}), "x.size\\(\\)==y.size\\(\\)");
    EXPECT_DEATH(CubicSpline().fit({0.0}, {0.0}), "x.size\\(\\)>1");
    EXPECT_DEATH(BandMatrix(3, 1, 1).solve({1.0, 2.0}), "this->dim\\(\\)==\\(int\\)b.size\\(\\)");
}

TEST(BandMatrix, SolvesLikeADenseSolver)
{
    // The fixed seed repeats the same matrices on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // The order is dimension, upper bands, lower bands. The sizes include a single equation
    // without side bands and both kinds of unequal bands.
    for (const auto& [dim, upper, lower] : {std::tuple{1, 0, 0}, {6, 1, 1}, {9, 2, 1}, {12, 1, 3}}) {
        BandMatrix band(dim, upper, lower);
        Matrix dense(static_cast<size_t>(dim), std::vector<double>(static_cast<size_t>(dim), 0.0));
        for (int i = 0; i < dim; ++i) {
            // Stays inside the band and the matrix: with one band on either side, row 0 fills
            // columns 0 and 1 only. A diagonal entry is at least 4, against at most four
            // neighbours of size up to 1.
            for (int j = std::max(0, i - lower); j <= std::min(dim - 1, i + upper); ++j) {
                // Diagonally dominant, as the spline's systems are, so no pivoting is needed.
                const double v = i == j ? 5.0 + value(random) : value(random);
                band(i, j) = v;
                dense[static_cast<size_t>(i)][static_cast<size_t>(j)] = v;
            }
        }
        std::vector<double> b(static_cast<size_t>(dim));
        for (double& v : b) v = value(random);

        const std::vector<double> expected = SolveDense(dense, b);
        const std::vector<double> solved = band.solve(b);
        for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(solved[i], expected[i], 1e-12) << "dim " << dim << " row " << i;
        // Once decomposed, further right-hand sides reuse the factors.
        const std::vector<double> again = band.solve(b, true);
        for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(again[i], expected[i], 1e-12);
    }
}

TEST(BandMatrix, ResizingKeepsTheEntriesThatStillExist)
{
    BandMatrix m(3, 1, 1);
    m(0, 0) = 4.0;
    m(1, 2) = 5.0;
    m(2, 1) = 6.0;
    // Grows the dimension and adds a second upper band at once, so the stored entries must keep
    // their row and column while the layout around them changes.
    m.set_size(5, 2, 1);
    EXPECT_EQ(m.dim(), 5);
    EXPECT_EQ(m.num_upper(), 2);
    EXPECT_EQ(m.num_lower(), 1);
    EXPECT_EQ(m(0, 0), 4.0);
    EXPECT_EQ(m(1, 2), 5.0);
    EXPECT_EQ(m(2, 1), 6.0);
    // New places read as zero: (4, 4) lies in an added row, and (2, 4) on the added upper band.
    EXPECT_EQ(m(4, 4), 0.0);
    EXPECT_EQ(m(2, 4), 0.0);
}
