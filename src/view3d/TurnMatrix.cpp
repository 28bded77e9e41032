/*
 * Builds the turn in two steps: SetAxis clears the matrix and puts the 1 that SetAngle leaves
 * alone, so SetAxis must come first.
 */
#include "view3d/TurnMatrix.h"

#include <cmath>

void TurnMatrix::SetAxis(int axis)
{
    axis_ = axis;
    m_.fill(0.0);
    if (axis >= AxisX && axis <= AxisZ) m_[static_cast<size_t>(axis * 4)] = 1.0;
}

void TurnMatrix::SetAngle(double degrees)
{
    const double a = degrees * DegToRad;
    switch (axis_) {
    // At 90 degrees a point (0, 1, 0) goes to (0, 0, -1).
    case AxisX:
        m_[4] = std::cos(-a);
        m_[5] = -std::sin(-a);
        m_[7] = std::sin(-a);
        m_[8] = std::cos(-a);
        break;
    case AxisY:
        m_[0] = std::cos(a);
        m_[2] = std::sin(a);
        m_[6] = -std::sin(a);
        m_[8] = std::cos(a);
        break;
    case AxisZ:
        m_[0] = std::cos(a);
        m_[1] = -std::sin(a);
        m_[3] = std::sin(a);
        m_[4] = std::cos(a);
        break;
    default:
        break;
    }
}
