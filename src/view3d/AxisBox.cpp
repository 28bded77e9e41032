/*
 * Zeroes the corners; `empty` is what makes Extend start afresh.
 */
#include "view3d/AxisBox.h"

void AxisBox::Reset()
{
    max = AxisVector();
    min = AxisVector();
    empty = true;
}
