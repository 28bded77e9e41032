#pragma once

// The wrap of a path around the rotary drum of a machine that engraves on a cylinder:
// with the drum axis set to A (turning about X) or B (turning about Y), a position is
// shown where its rotary angle carries the point, turned about the drum's centre. The 3D
// view wraps the preview path as it is built and the live path as the machine moves.
//
// Set up from the machine configuration ("DrumAxis", "DrumPosX", "DrumPosY",
// "DrumPosZ") and the machine's position at set-up. A plain value; GUI thread only.

#include "core/Coordinates.h"
#include "view3d/TurnMatrix.h"

class DrumWrap {
public:
    // "DrumAxis" values.
    static constexpr int DrumAboutX = 0; // the A axis turns the drum
    static constexpr int DrumAboutY = 1; // the B axis turns the drum
    // AxisVector slots of the rotary axes.
    static constexpr int SlotA = 3;
    static constexpr int SlotB = 4;

    // Sets the wrap up: active when "DrumAxis" is 0 and an A axis is assigned (the drum
    // centre at X 0, "DrumPosY", "DrumPosZ") or 1 and a B axis is assigned ("DrumPosX",
    // Y 0, "DrumPosZ"); otherwise inactive. The rotary slot of the centre and the angle
    // take the rotary position of `current` (the machine position).
    void Init(const AxisVector& current);
    // The position wrapped around the drum: X, Y, Z turned about the centre by the
    // position's rotary angle; every other slot is the position's value plus the
    // centre's (only the rotary slot of the centre is not 0).
    AxisVector Wrap(const AxisVector& position);
    // X, Y and Z of a position at the rotary angle `angle`, wrapped as Wrap does (inline:
    // it runs for every point of a preview on a drum).
    Point3D Turn(const Point3D& position, double rotary)
    {
        if (rotary != angle) {
            angle = rotary;
            matrix.SetAngle(angle);
        }
        const Point3D d =
            matrix.Rotate(Point3D(position.x - centre[0], position.y - centre[1], position.z - centre[2]));
        return {d.x + centre[0], d.y + centre[1], d.z + centre[2]};
    }

    bool active = false;
    int axis = SlotA;  // the rotary slot
    AxisVector centre; // X, Y, Z of the drum; in the rotary slot the angle at set-up
    double angle = 0.0; // the angle the matrix holds, degrees
    TurnMatrix matrix{TurnMatrix::AxisX};
};
