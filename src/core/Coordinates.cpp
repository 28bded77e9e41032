/*
 * Does the arithmetic behind the position types: rounding and clamping of single numbers, polar
 * conversion, and sums, scaling and matrix products. Add, Subtract, Scale and Multiply change
 * their object and return a reference to it; the free sum, difference and scaling functions take
 * the first operand by value and run the member on that copy, so the caller's operands stay as
 * they were. Vectors and points are clamped through the one scalar FitToLimits, and matrix
 * products and inverses go through GetEntry and SetEntry, which hold the index rule.
 */
#include "core/Coordinates.h"

#include "core/Assert.h"

#include <cmath>
#include <limits>

std::int32_t RoundToInt(double v)
{
    const double r = std::floor(v + 0.5);
    // NaN has to leave here: both range tests below are false for it, and it would reach the cast,
    // which is undefined for NaN.
    if (std::isnan(r)) return 0;
    // Converting a double outside the target range is undefined; clamp first.
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

void FitToLimits(double min, double& value, double max)
{
    CORVA_ASSERT_MSG(min <= max, "FitToLimits min>max");
    // The upper limit is applied last, which is why it wins when the limits are crossed: min 5,
    // max 3 and value 4 give 5, then 3. A NaN value fails both tests and stays NaN.
    if (min > value) value = min;
    if (value > max) value = max;
}

void PolarToXY(double angle, double radius, double& x, double& y)
{
    x = radius * std::cos(angle * DegToRad);
    y = radius * std::sin(angle * DegToRad);
}

void XYToPolar(double x, double y, double& angle, double& radius)
{
    radius = Hypot2(x, y);
    if (radius == 0.0) {
        angle = 0.0;
        return;
    }
    // asin near the X axis and acos near the Y axis keep the angle well conditioned.
    if (std::fabs(x) > std::fabs(y)) {
        // asin yields -90 to 90 degrees, which fits the right half-plane only. For x < 0 the angle
        // is mirrored: (-4, 3) gives 36.87, then 143.13, and (-4, -3) gives -36.87, then 216.87.
        // Below the positive X axis a full turn is added: (4, -3) ends at 323.13.
        angle = std::asin(y / radius) * RadToDeg;
        if (x < 0)
            angle = 180.0 - angle;
        else if (y < 0)
            angle += 360.0;
    } else {
        // acos yields 0 to 180 degrees and cannot tell y from -y, so the lower half is reflected:
        // (3, -4) gives 53.13, then 306.87.
        angle = std::acos(x / radius) * RadToDeg;
        if (y < 0) angle = 360.0 - angle;
    }
}

double MillimetresToInches(double mm)
{
    return mm / MillimetresPerInch;
}

// --- AxisVector ---------------------------------------------------------------------

AxisVector AxisVector::FromPoint(const Point3D& p)
{
    AxisVector v;
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    return v;
}

AxisVector& AxisVector::Add(const AxisVector& other)
{
    for (int i = 0; i < NumAxes; ++i) (*this)[i] += other[i];
    return *this;
}

AxisVector& AxisVector::Subtract(const AxisVector& other)
{
    for (int i = 0; i < NumAxes; ++i) (*this)[i] -= other[i];
    return *this;
}

AxisVector& AxisVector::Scale(double factor)
{
    for (auto& v : values) v *= factor;
    return *this;
}

bool AxisVector::Equals(const AxisVector& other) const
{
    for (int i = 0; i < NumAxes; ++i)
        if (!((*this)[i] == other[i])) return false;
    return true;
}

void AxisVector::FitToLimits(const AxisVector& min, const AxisVector& max)
{
    for (int i = 0; i < NumAxes; ++i) ::FitToLimits(min[i], (*this)[i], max[i]);
}

double AxisVector::Length() const
{
    double sum = 0.0;
    for (double v : values) sum += v * v;
    return std::sqrt(sum);
}

AxisVector AxisVectorSum(AxisVector a, const AxisVector& b)
{
    return a.Add(b);
}

AxisVector AxisVectorDifference(AxisVector a, const AxisVector& b)
{
    return a.Subtract(b);
}

AxisVector AxisVectorScaled(AxisVector a, double factor)
{
    return a.Scale(factor);
}

// --- AxisIntVector ------------------------------------------------------------------

AxisIntVector& AxisIntVector::Add(const AxisIntVector& other)
{
    // Plain 32-bit addition without the saturation of RoundToInt: the caller keeps the sums in
    // range.
    for (int i = 0; i < NumAxes; ++i) (*this)[i] += other[i];
    return *this;
}

AxisIntVector& AxisIntVector::Subtract(const AxisIntVector& other)
{
    for (int i = 0; i < NumAxes; ++i) (*this)[i] -= other[i];
    return *this;
}

AxisIntVector AxisIntVectorSum(AxisIntVector a, const AxisIntVector& b)
{
    return a.Add(b);
}

AxisIntVector AxisIntVectorDifference(AxisIntVector a, const AxisIntVector& b)
{
    return a.Subtract(b);
}

// --- Point3D ------------------------------------------------------------------------

Point3D& Point3D::Add(double dx, double dy, double dz)
{
    x += dx;
    y += dy;
    z += dz;
    return *this;
}

Point3D& Point3D::Subtract(double dx, double dy, double dz)
{
    return Add(-dx, -dy, -dz);
}

Point3D& Point3D::Scale(double factor)
{
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
}

void Point3D::FitToLimits(const Point3D& min, const Point3D& max)
{
    ::FitToLimits(min.x, x, max.x);
    ::FitToLimits(min.y, y, max.y);
    ::FitToLimits(min.z, z, max.z);
}

Point3D Point3DSum(Point3D a, const Point3D& b)
{
    return a.Add(b.x, b.y, b.z);
}

Point3D Point3DDifference(Point3D a, const Point3D& b)
{
    return a.Subtract(b.x, b.y, b.z);
}

Point3D Point3DScaled(Point3D a, double factor)
{
    return a.Scale(factor);
}

// --- Matrix3D -----------------------------------------------------------------------

Matrix3D::Matrix3D() : rows{Point3D(1, 0, 0), Point3D(0, 1, 0), Point3D(0, 0, 1)} {}

// Turns Y towards Z: at 90 degrees (0, 1, 0) maps to (0, 0, 1), up to rounding.
Matrix3D Matrix3D::RotationX(double angle)
{
    const double c = std::cos(angle * DegToRad);
    const double s = std::sin(angle * DegToRad);
    Matrix3D m;
    m.rows = {Point3D(1, 0, 0), Point3D(0, c, -s), Point3D(0, s, c)};
    return m;
}

// Turns Z towards X, so the minus sign sits in the third row here: at 90 degrees (0, 0, 1) maps to
// (1, 0, 0), up to rounding.
Matrix3D Matrix3D::RotationY(double angle)
{
    const double c = std::cos(angle * DegToRad);
    const double s = std::sin(angle * DegToRad);
    Matrix3D m;
    m.rows = {Point3D(c, 0, s), Point3D(0, 1, 0), Point3D(-s, 0, c)};
    return m;
}

Matrix3D Matrix3D::RotationZ(double angle)
{
    const double c = std::cos(angle * DegToRad);
    const double s = std::sin(angle * DegToRad);
    Matrix3D m;
    m.rows = {Point3D(c, -s, 0), Point3D(s, c, 0), Point3D(0, 0, 1)};
    return m;
}

Matrix3D Matrix3D::Diagonal(double fx, double fy, double fz)
{
    Matrix3D m;
    m.rows[0].x = fx;
    m.rows[1].y = fy;
    m.rows[2].z = fz;
    return m;
}

Point3D Matrix3D::Transform(const Point3D& p) const
{
    // Row by row without indexing the result: this runs for every point of every move.
    const auto dot = [&p](const Point3D& row) { return row.x * p.x + row.y * p.y + row.z * p.z; };
    return {dot(rows[0]), dot(rows[1]), dot(rows[2])};
}

// Transform puts the point on the right, so the product applies `other` first and the former value
// of this matrix second; swapping the factors generally gives another map.
Matrix3D& Matrix3D::Multiply(const Matrix3D& other)
{
    // Both factors are copied: `other` may be this matrix itself.
    const Matrix3D left = *this;
    const Matrix3D right = other;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += left.GetEntry(r * 3 + k) * right.GetEntry(k * 3 + c);
            SetEntry(r * 3 + c, sum);
        }
    return *this;
}

// The result is built in a local matrix and assigned only when all nine entries are finite, so
// `source` may be this matrix itself. Diagonal(2, 4, 5) has determinant 40 and a first adjugate
// entry of 20, which gives 20 / 40 = 0.5.
bool Matrix3D::Inverse(const Matrix3D& source)
{
    auto m = [&source](int r, int c) { return source.GetEntry(r * 3 + c); };
    const double det = m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) +
                       m(0, 2) * m(1, 0) * m(2, 1) - m(0, 2) * m(1, 1) * m(2, 0) -
                       m(0, 0) * m(1, 2) * m(2, 1) - m(0, 1) * m(1, 0) * m(2, 2);
    if (det == 0.0 || !std::isfinite(det)) return false;

    // Cofactors of the transposed matrix (the adjugate), divided by the determinant.
    const double adjugate[9] = {
        m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2), m(2, 1) * m(0, 2) - m(0, 1) * m(2, 2),
        m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2), m(2, 0) * m(1, 2) - m(1, 0) * m(2, 2),
        m(0, 0) * m(2, 2) - m(2, 0) * m(0, 2), m(1, 0) * m(0, 2) - m(0, 0) * m(1, 2),
        m(1, 0) * m(2, 1) - m(2, 0) * m(1, 1), m(2, 0) * m(0, 1) - m(0, 0) * m(2, 1),
        m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1)};
    Matrix3D inverse;
    for (int ix = 0; ix < 9; ++ix) {
        const double e = adjugate[ix] / det;
        // A tiny determinant passes the test above but can still push a quotient beyond the range
        // of a double.
        if (!std::isfinite(e)) return false;
        inverse.SetEntry(ix, e);
    }
    *this = inverse;
    return true;
}

double Matrix3D::GetEntry(int ix) const
{
    CORVA_ASSERT_MSG(ix >= 0 && ix < 9, "ix >= 0 && ix < 9");
    // The range is tested apart from the assertion, so an index outside does not reach the array
    // even when execution continues after the report.
    if (ix < 0 || ix >= 9) return 0.0;
    return rows[static_cast<std::size_t>(ix / 3)][ix % 3];
}

void Matrix3D::SetEntry(int ix, double value)
{
    CORVA_ASSERT_MSG(ix >= 0 && ix < 9, "ix >= 0 && ix < 9");
    if (ix < 0 || ix >= 9) return;
    rows[static_cast<std::size_t>(ix / 3)][ix % 3] = value;
}
