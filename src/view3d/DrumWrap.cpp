/*
 * Init chooses the drum's axis and centre; Wrap then turns positions through Turn, which sets the
 * matrix again only for a new angle. Wrap does not test `active` itself.
 */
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
        // Axis, centre and matrix keep their earlier values here.
        return;
    }
    active = true;
    centre[axis] = current[axis];
    angle = current[axis];
    // Must match `angle`, or Turn would skip a needed update.
    matrix.SetAngle(angle);
}

AxisVector DrumWrap::Wrap(const AxisVector& position)
{
    const Point3D d = Turn(Point3D::FromAxes(position), position[axis]);
    AxisVector result;
    result[0] = d.x;
    result[1] = d.y;
    result[2] = d.z;
    // With 30 degrees at set-up, a position at 10 is turned by 10 but its rotary slot becomes 40.
    for (int slot = 3; slot < NumAxes; ++slot) result[slot] = position[slot] + centre[slot];
    return result;
}
