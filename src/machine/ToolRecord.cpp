/*
 * Gives a tool's axis direction and the two comparisons of tool records, one for sorting and one
 * for finding.
 */
#include "machine/ToolRecord.h"

Point3D GetToolDirection(int toolOrient)
{
    switch (toolOrient) {
    case 0: return {0.0, 0.0, 1.0};
    case 1: return {1.0, 0.0, 0.0};
    case 2: return {-1.0, 0.0, 0.0};
    case 3: return {0.0, 1.0, 0.0};
    case 4: return {0.0, -1.0, 0.0};
    default: return {};
    }
}

bool ToolRecord::IsLess(const ToolRecord& a, const ToolRecord& b)
{
    return a.numT < b.numT || (a.numT == b.numT && a.numP < b.numP);
}

bool ToolRecord::Matches(const ToolRecord& a, const ToolRecord& b)
{
    // Not an equivalence: places 1 and 2 of one tool number both match AnyPlace but not each
    // other, so this cannot stand in for equality when sorting.
    return a.numT == b.numT && (a.numP == AnyPlace || b.numP == AnyPlace || a.numP == b.numP);
}
