/*
 * Computes 4 x 4 products, inverses and window mappings on column-major arrays. ProjectPoint and
 * UnprojectPoint both start from projection x model-view, one applying it and the other its
 * inverse, so they undo each other for the same matrices and viewport. The builders return a fresh
 * matrix, and the in-place calls multiply it on the right of the caller's matrix.
 */
#include "view3d/ViewMath.h"

#include <cmath>
#include <utility>

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;

// Column-major index: row 0, column 3 is element 12, which holds the x translation.
double& At(Matrix4& m, int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }
double At(const Matrix4& m, int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }

} // namespace

Matrix4 IdentityMatrix4()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product is gathered in a separate r, so the in-place calls can assign it back to one of the
// operands.
Matrix4 MultiplyMatrix4(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += At(a, row, k) * At(b, k, column);
            At(r, row, column) = sum;
        }
    return r;
}

Vector4 TransformPoint4(const Matrix4& m, const Vector4& p)
{
    Vector4 r{};
    for (int row = 0; row < 4; ++row)
        r[static_cast<size_t>(row)] =
            At(m, row, 0) * p[0] + At(m, row, 1) * p[1] + At(m, row, 2) * p[2] + At(m, row, 3) * p[3];
    return r;
}

bool InvertMatrix4(const Matrix4& m, Matrix4& out)
{
    // Rows of [m | I], row-major for the elimination.
    double work[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            work[row][column] = At(m, row, column);
            work[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        // The largest candidate becomes the pivot, which limits rounding error and copes with a
        // zero on the diagonal.
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(work[row][column]) > std::fabs(work[pivot][column])) pivot = row;
        if (std::fabs(work[pivot][column]) < ProjectionEpsilon) return false;
        // Whole rows of eight change places, so the right half records the swap and the inverse
        // needs no reordering afterwards.
        if (pivot != column) std::swap(work[pivot], work[column]);
        const double inverse = 1.0 / work[column][column];
        for (double& v : work[column]) v *= inverse;
        // Rows above the pivot are cleared as well as those below, so no back substitution
        // follows.
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            const double factor = work[row][column];
            if (std::fabs(factor) < ProjectionEpsilon) continue;
            for (int k = 0; k < 8; ++k) work[row][k] -= factor * work[column][k];
        }
    }
    // `out` is first written here, after all reads of m, so both may be the same matrix.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) At(out, row, column) = work[row][column + 4];
    return true;
}

bool ProjectPoint(const Vector3& object, const Matrix4& modelView, const Matrix4& projection,
                  const Viewport& viewport, Vector3& window)
{
    const Vector4 v = TransformPoint4(MultiplyMatrix4(projection, modelView), {object[0], object[1], object[2], 1.0});
    if (std::fabs(v[3]) < ProjectionEpsilon) return false;
    // The divide by w gives -1..1 inside the view volume, which is stretched over the viewport.
    // With origin 0 and width 800, a quotient of 0.5 gives (0.5 + 1) / 2 x 800 = 600.
    window[0] = viewport[0] + (v[0] / v[3] + 1.0) / 2.0 * viewport[2];
    window[1] = viewport[1] + (v[1] / v[3] + 1.0) / 2.0 * viewport[3];
    window[2] = (v[2] / v[3] + 1.0) / 2.0;
    return true;
}

bool UnprojectPoint(const Vector3& window, const Matrix4& modelView, const Matrix4& projection,
                    const Viewport& viewport, Vector3& object)
{
    Matrix4 inverse;
    if (!InvertMatrix4(MultiplyMatrix4(projection, modelView), inverse)) return false;
    // Reverses ProjectPoint's mapping: x 600 in a width of 800 gives 600 / 800 x 2 - 1 = 0.5. The
    // viewport's width and height must not be zero, as they divide here.
    const Vector4 normalised{(window[0] - viewport[0]) / viewport[2] * 2.0 - 1.0,
                             (window[1] - viewport[1]) / viewport[3] * 2.0 - 1.0, 2.0 * window[2] - 1.0, 1.0};
    const Vector4 v = TransformPoint4(inverse, normalised);
    // The inverse of a perspective matrix yields a w other than 1, so the result must be divided
    // by it to be a point.
    if (std::fabs(v[3]) < ProjectionEpsilon) return false;
    object = {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
    return true;
}

int ClampInt(int v, int low, int high)
{
    if (v < low) return low;
    if (v > high) return high;
    return v;
}

Matrix4 TranslationMatrix4(double x, double y, double z)
{
    Matrix4 m = IdentityMatrix4();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix4 ScaleMatrix4(double x, double y, double z)
{
    Matrix4 m = IdentityMatrix4();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

Matrix4 RotationMatrix4(double angle, double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // An axis of length zero has no direction, and normalising it would divide by zero.
    if (length == 0.0) return IdentityMatrix4();
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(angle * DegreesToRadians);
    const double s = std::sin(angle * DegreesToRadians);
    // Axis-angle formula for a unit axis. About Z by 90 degrees, c = 0 and s = 1, so (1, 0, 0)
    // goes to (0, 1, 0).
    const double t = 1.0 - c;
    Matrix4 m = IdentityMatrix4();
    At(m, 0, 0) = x * x * t + c;
    At(m, 0, 1) = x * y * t - z * s;
    At(m, 0, 2) = x * z * t + y * s;
    At(m, 1, 0) = y * x * t + z * s;
    At(m, 1, 1) = y * y * t + c;
    At(m, 1, 2) = y * z * t - x * s;
    At(m, 2, 0) = x * z * t - y * s;
    At(m, 2, 1) = y * z * t + x * s;
    At(m, 2, 2) = z * z * t + c;
    return m;
}

// The paired bounds must differ, since their differences divide.
Matrix4 FrustumMatrix4(double left, double right, double bottom, double top, double nearVal, double farVal)
{
    Matrix4 m{};
    At(m, 0, 0) = 2.0 * nearVal / (right - left);
    At(m, 0, 2) = (right + left) / (right - left);
    At(m, 1, 1) = 2.0 * nearVal / (top - bottom);
    At(m, 1, 2) = (top + bottom) / (top - bottom);
    At(m, 2, 2) = -(farVal + nearVal) / (farVal - nearVal);
    At(m, 2, 3) = -2.0 * farVal * nearVal / (farVal - nearVal);
    // Makes w equal to minus the eye z, so the later divide by w shrinks things with distance.
    At(m, 3, 2) = -1.0;
    return m;
}

Matrix4 OrthoMatrix4(double left, double right, double bottom, double top, double nearVal, double farVal)
{
    // The bottom row stays (0, 0, 0, 1), so w remains 1 and size does not depend on depth. With
    // left 0 and right 800, x = 400 gives 400 x 0.0025 - 1 = 0.
    Matrix4 m = IdentityMatrix4();
    At(m, 0, 0) = 2.0 / (right - left);
    At(m, 1, 1) = 2.0 / (top - bottom);
    At(m, 2, 2) = -2.0 / (farVal - nearVal);
    At(m, 0, 3) = -(right + left) / (right - left);
    At(m, 1, 3) = -(top + bottom) / (top - bottom);
    At(m, 2, 3) = -(farVal + nearVal) / (farVal - nearVal);
    return m;
}

// Multiplying on the right means that the transformation added last acts on a point first.
void Translate(Matrix4& m, double x, double y, double z) { m = MultiplyMatrix4(m, TranslationMatrix4(x, y, z)); }
void Scale(Matrix4& m, double x, double y, double z) { m = MultiplyMatrix4(m, ScaleMatrix4(x, y, z)); }
void Rotate(Matrix4& m, double angle, double x, double y, double z)
{
    m = MultiplyMatrix4(m, RotationMatrix4(angle, x, y, z));
}
