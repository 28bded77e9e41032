#pragma once

// The box of a tool path over all nine axes: the 3D view widens it with the end of every
// cutting move of a preview and centres the view on it. A plain value; the GUI thread
// uses it.

#include "core/Coordinates.h"

class AxisBox {
public:
    AxisVector max;
    AxisVector min;
    bool empty = true;

    // Both corners zero and the box empty.
    void Reset();
    // The first position after a reset becomes both corners; later ones widen the box
    // axis by axis (inline: the preview widens it with every move).
    void Extend(const AxisVector& position)
    {
        if (empty) {
            max = position;
            min = position;
            empty = false;
            return;
        }
        for (int axis = 0; axis < NumAxes; ++axis) {
            if (position[axis] > max[axis]) max[axis] = position[axis];
            if (position[axis] < min[axis]) min[axis] = position[axis];
        }
    }
};
