#pragma once

// The 4 x 4 matrix arithmetic of the 3D view: the standard OpenGL utility computations
// (project a point to the window, unproject a window point, invert a matrix) and the
// matrices that glTranslate, glScale, glRotate, glFrustum and glOrtho multiply by. The
// view computes its projection and view transformation with these, hands the result to
// OpenGL and uses the same numbers to keep the scene point under the cursor while it pans,
// turns and zooms. Matrices are column-major, as OpenGL returns them for
// GL_MODELVIEW_MATRIX and GL_PROJECTION_MATRIX; a viewport is (x, y, width, height) as for
// GL_VIEWPORT. Plain functions without state; any thread.

#include <array>

using Matrix4 = std::array<double, 16>;
using Vector4 = std::array<double, 4>;
using Vector3 = std::array<double, 3>;
using Viewport = std::array<int, 4>;

// Pivots and w values below this count as zero.
constexpr double ProjectionEpsilon = 1e-20;

Matrix4 IdentityMatrix4();
// a x b.
Matrix4 MultiplyMatrix4(const Matrix4& a, const Matrix4& b);
// m x p.
Vector4 TransformPoint4(const Matrix4& m, const Vector4& p);
// Gauss-Jordan elimination with partial pivoting on [m | I]. False, and `out` undefined,
// when the largest remaining pivot candidate is below ProjectionEpsilon in absolute value.
bool InvertMatrix4(const Matrix4& m, Matrix4& out);

// The gluProject computation: false when the point's clip w is (near) zero.
bool ProjectPoint(const Vector3& object, const Matrix4& modelView, const Matrix4& projection,
                  const Viewport& viewport, Vector3& window);
// The gluUnProject computation: false when projection x model-view is singular or the
// result's w is (near) zero.
bool UnprojectPoint(const Vector3& window, const Matrix4& modelView, const Matrix4& projection,
                    const Viewport& viewport, Vector3& object);

// low when v < low, else high when v > high, else v.
int ClampInt(int v, int low, int high);

// The matrices of the fixed-function calls (angles in degrees).
Matrix4 TranslationMatrix4(double x, double y, double z);
Matrix4 ScaleMatrix4(double x, double y, double z);
Matrix4 RotationMatrix4(double angle, double x, double y, double z);
Matrix4 FrustumMatrix4(double left, double right, double bottom, double top, double nearVal, double farVal);
Matrix4 OrthoMatrix4(double left, double right, double bottom, double top, double nearVal, double farVal);

// In place: m = m x Translation(...), and so on, as the GL calls change the current matrix.
void Translate(Matrix4& m, double x, double y, double z);
void Scale(Matrix4& m, double x, double y, double z);
void Rotate(Matrix4& m, double angle, double x, double y, double z);
