#pragma once

// A rotation about one machine axis (0 X, 1 Y, 2 Z) as a row-major 3 x 3 matrix. The
// rotary-drum wrap of the 3D view turns path points about the drum with it. The turn
// about X runs the other way round than those about Y and Z (SetAngle says how), which
// is what the drum of an A axis needs. A plain value; the GUI thread uses it.

#include "core/Coordinates.h"

#include <array>

class TurnMatrix {
public:
    static constexpr int AxisX = 0;
    static constexpr int AxisY = 1;
    static constexpr int AxisZ = 2;

    TurnMatrix() { SetAxis(AxisX); }
    explicit TurnMatrix(int axis) { SetAxis(axis); }
    virtual ~TurnMatrix() = default;
    TurnMatrix(const TurnMatrix&) = default;
    TurnMatrix& operator=(const TurnMatrix&) = default;

    // Stores the axis; the matrix becomes zero but for a 1 on that axis' diagonal element.
    void SetAxis(int axis);
    // The four elements of the turn by `degrees`: about X by minus the angle, about Y and Z
    // by the angle; the other elements keep their values. An axis outside 0..2 leaves the
    // matrix unchanged.
    void SetAngle(double degrees);
    // m x v (inline: the drum wrap turns every point of a preview).
    Point3D Rotate(const Point3D& v) const
    {
        return {m_[0] * v.x + m_[1] * v.y + m_[2] * v.z, m_[3] * v.x + m_[4] * v.y + m_[5] * v.z,
                m_[6] * v.x + m_[7] * v.y + m_[8] * v.z};
    }

    int GetAxis() const { return axis_; }
    const std::array<double, 9>& GetMatrix() const { return m_; }

private:
    std::array<double, 9> m_{};
    int axis_ = AxisX;
};
