#pragma once

// A lead-screw map for the compensation tests: a screw over 0..100 that runs 0.2 % long
// with a 0.01 offset, and whose backward table lies 0.05 above the forward one (the
// backlash that the table carries). Mapping and backlash are switched on; not built.

#include "machine/SpindleMapping.h"

inline void MapLongScrew(SpindleMapping& map)
{
    for (int i = 0; i <= 10; ++i) {
        const double nominal = 10.0 * i;
        const double forward = nominal * 1.002 + 0.01;
        map.AddPoint(nominal, forward, forward + 0.05);
    }
    map.EnableBacklash(true);
    map.EnableMapping(true);
}
