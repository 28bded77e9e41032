/*
 * Tells which axes a display shows; IsConfiguredAxis comes first in each test, so the later
 * lookups see only axes the assignment has.
 */
#include "app/AxisFilters.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"

bool IsConfiguredAxis(int axis) { return TheAxisAssignment.HasAxis(axis); }

bool IsDisplayedAxis(int axis) { return IsConfiguredAxis(axis) && TheAxisAssignment.IsDisplayAxis(axis); }

bool IsDisplayedOrHandwheelAxis(int axis)
{
    if (!IsConfiguredAxis(axis)) return false;
    return TheAxisAssignment.IsDisplayAxis(axis) || TheMachineConfig.Axes[static_cast<std::size_t>(axis)].HandwheelAxis;
}
