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
    // axis by axis.
    void Extend(const AxisVector& position);
};
