#include "view3d/AxisBox.h"

void AxisBox::Reset()
{
    max = AxisVector();
    min = AxisVector();
    empty = true;
}

void AxisBox::Extend(const AxisVector& position)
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
