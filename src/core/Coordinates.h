#pragma once

// The value types in which the system speaks of positions: one value per machine axis
// (AxisVector, AxisIntVector), points and directions in X/Y/Z space (Point3D) and linear
// maps of that space (Matrix3D), with a few free helpers for rounding, clamping, polar
// conversion and lengths. Angles are degrees everywhere.

#include <array>
#include <cmath>
#include <cstdint>

// Number of machine axes, always in the order X, Y, Z, A, B, C, U, V, W.
constexpr int NumAxes = 9;
// The index of each machine axis in that order.
enum AxisIndex : int { AxisX, AxisY, AxisZ, AxisA, AxisB, AxisC, AxisU, AxisV, AxisW };

constexpr double DegToRad = 0.017453292519943295;  // pi / 180
constexpr double RadToDeg = 57.29577951308232;     // 180 / pi
constexpr double MillimetresPerInch = 25.4;

class Point3D;

// floor(v + 0.5) as a 32-bit integer: halves round towards plus infinity (2.5 gives 3,
// -2.5 gives -2). Values beyond the 32-bit range saturate at its ends; NaN gives 0.
std::int32_t RoundToInt(double v);

// Clamps `value` into [min, max] in place. min > max is a caller error: it is reported
// and the result is then max.
void FitToLimits(double min, double& value, double max);

void PolarToXY(double angle, double radius, double& x, double& y);
// Radius and angle in [0, 360) of the point; the angle of the origin is 0.
void XYToPolar(double x, double y, double& angle, double& radius);

double MillimetresToInches(double mm);
// Plain square roots of the sums of squares (no guard against overflow), inline for the
// per-line geometry.
inline double Hypot2(double a, double b) { return std::sqrt(a * a + b * b); }
inline double Hypot3(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

// One double per axis; a plain value, all zero when default-constructed.
class AxisVector {
public:
    std::array<double, NumAxes> values{};

    AxisVector() = default;
    // X, Y, Z from the point; the other six axes 0.
    static AxisVector FromPoint(const Point3D& p);

    // Unchecked: callers pass 0..8.
    double& operator[](int axis) { return values[static_cast<std::size_t>(axis)]; }
    double operator[](int axis) const { return values[static_cast<std::size_t>(axis)]; }

    AxisVector& Add(const AxisVector& other);
    AxisVector& Subtract(const AxisVector& other);
    AxisVector& Scale(double factor);
    // All nine values exactly equal; any NaN makes the vectors unequal.
    bool Equals(const AxisVector& other) const;
    // Each axis clamped with FitToLimits against the matching entries.
    void FitToLimits(const AxisVector& min, const AxisVector& max);
    // Over all nine axes, rotary and auxiliary included.
    double Length() const;

    AxisVector& operator+=(const AxisVector& other) { return Add(other); }
    AxisVector& operator-=(const AxisVector& other) { return Subtract(other); }
    AxisVector& operator*=(double factor) { return Scale(factor); }
    bool operator==(const AxisVector& other) const { return Equals(other); }
};

AxisVector AxisVectorSum(AxisVector a, const AxisVector& b);
AxisVector AxisVectorDifference(AxisVector a, const AxisVector& b);
AxisVector AxisVectorScaled(AxisVector a, double factor);
inline AxisVector operator+(const AxisVector& a, const AxisVector& b) { return AxisVectorSum(a, b); }
inline AxisVector operator-(const AxisVector& a, const AxisVector& b) { return AxisVectorDifference(a, b); }
inline AxisVector operator*(const AxisVector& a, double factor) { return AxisVectorScaled(a, factor); }

// One signed 32-bit integer per axis (integer positions of the machine side).
class AxisIntVector {
public:
    std::array<std::int32_t, NumAxes> values{};

    AxisIntVector() = default;

    // Unchecked: callers pass 0..8.
    std::int32_t& operator[](int axis) { return values[static_cast<std::size_t>(axis)]; }
    std::int32_t operator[](int axis) const { return values[static_cast<std::size_t>(axis)]; }

    AxisIntVector& Add(const AxisIntVector& other);
    AxisIntVector& Subtract(const AxisIntVector& other);
    bool Equals(const AxisIntVector& other) const { return values == other.values; }
    // The nine integers in axis order, for handing the block on.
    std::int32_t* GetData() { return values.data(); }
    const std::int32_t* GetData() const { return values.data(); }

    AxisIntVector& operator+=(const AxisIntVector& other) { return Add(other); }
    AxisIntVector& operator-=(const AxisIntVector& other) { return Subtract(other); }
    bool operator==(const AxisIntVector& other) const { return Equals(other); }
};

AxisIntVector AxisIntVectorSum(AxisIntVector a, const AxisIntVector& b);
AxisIntVector AxisIntVectorDifference(AxisIntVector a, const AxisIntVector& b);
inline AxisIntVector operator+(const AxisIntVector& a, const AxisIntVector& b) { return AxisIntVectorSum(a, b); }
inline AxisIntVector operator-(const AxisIntVector& a, const AxisIntVector& b) { return AxisIntVectorDifference(a, b); }

// A point or direction in X/Y/Z space.
class Point3D {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Point3D() = default;
    Point3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    static Point3D Zero() { return {}; }
    // X, Y, Z of the vector.
    static Point3D FromAxes(const AxisVector& v) { return {v[0], v[1], v[2]}; }

    // Unchecked: callers pass 0..2.
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    Point3D& Add(double dx, double dy, double dz);
    Point3D& Subtract(double dx, double dy, double dz);
    Point3D& Scale(double factor);
    void FitToLimits(const Point3D& min, const Point3D& max);
    double Length() const { return Hypot3(x, y, z); }
};

Point3D Point3DSum(Point3D a, const Point3D& b);
Point3D Point3DDifference(Point3D a, const Point3D& b);
Point3D Point3DScaled(Point3D a, double factor);

// A 3 x 3 matrix held as three rows; entry index ix (0..8) is row ix / 3, column ix % 3.
// It maps a point p to M p.
class Matrix3D {
public:
    std::array<Point3D, 3> rows;

    // The identity.
    Matrix3D();

    // Right-handed rotations, counter-clockwise for positive angles (degrees).
    static Matrix3D RotationX(double angle);
    static Matrix3D RotationY(double angle);
    static Matrix3D RotationZ(double angle);
    static Matrix3D Diagonal(double fx, double fy, double fz);
    static Matrix3D Scaling(double f) { return Diagonal(f, f, f); }

    // M p.
    Point3D Transform(const Point3D& p) const;
    // In place: this = this x other.
    Matrix3D& Multiply(const Matrix3D& other);
    // The product a x b.
    static Matrix3D Multiply(Matrix3D a, const Matrix3D& b) { return a.Multiply(b); }

    // Makes this matrix the inverse of `source`. A singular source (determinant 0, or an
    // inverse that is not finite) has none: the result is false and this matrix is left
    // as it was.
    [[nodiscard]] bool Inverse(const Matrix3D& source);

    // Entry ix 0..8; an index outside is reported, reads as 0 and is not written.
    double GetEntry(int ix) const;
    void SetEntry(int ix, double value);
};
