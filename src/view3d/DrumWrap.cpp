#include "view3d/DrumWrap.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"

namespace {

// Axis ids of the rotary axes A and B.
constexpr int AxisIdA = 4;
constexpr int AxisIdB = 5;

} // namespace

void DrumWrap::Init(const AxisVector& current)
{
    active = false;
    const int drumAxis = TheMachineConfig.DrumAxis;
    const Point3D pos = TheMachineConfig.DrumPos;
    if (drumAxis == DrumAboutX && TheAxisAssignment.HasAxisId(AxisIdA)) {
        axis = SlotA;
        centre = AxisVector::FromPoint(Point3D(0.0, pos.y, pos.z));
        matrix.SetAxis(TurnMatrix::AxisX);
    } else if (drumAxis == DrumAboutY && TheAxisAssignment.HasAxisId(AxisIdB)) {
        axis = SlotB;
        centre = AxisVector::FromPoint(Point3D(pos.x, 0.0, pos.z));
        matrix.SetAxis(TurnMatrix::AxisY);
    } else {
        return;
    }
    active = true;
    centre[axis] = current[axis];
    angle = current[axis];
    matrix.SetAngle(angle);
}

Point3D DrumWrap::Turn(const Point3D& position, double rotary)
{
    if (rotary != angle) {
        angle = rotary;
        matrix.SetAngle(angle);
    }
    const Point3D d = matrix.Rotate(Point3D(position.x - centre[0], position.y - centre[1], position.z - centre[2]));
    return {d.x + centre[0], d.y + centre[1], d.z + centre[2]};
}

AxisVector DrumWrap::Wrap(const AxisVector& position)
{
    const Point3D d = Turn(Point3D::FromAxes(position), position[axis]);
    AxisVector result;
    result[0] = d.x;
    result[1] = d.y;
    result[2] = d.z;
    for (int slot = 3; slot < NumAxes; ++slot) result[slot] = position[slot] + centre[slot];
    return result;
}
