#pragma once

#include "core/Coordinates.h"

// What a machine-state view needs of the tool table: the offset of a tool and the axis
// that carries its length. The tool table answers through this when it exists; until it
// is installed no tool is found and a view keeps its tool offset as it is.
class ToolOffsetLookup {
public:
    virtual ~ToolOffsetLookup() = default;

    // True with the tool's X, Y, Z offset and its length axis (0 Z, 1 U, 2 V, 3 W) when the
    // table holds a tool of this number and place (a place of -1 matching any place).
    virtual bool FindToolOffset(int number, int place, Point3D& offset, int& lengthAxis) const = 0;
};

// The program's tool table, or null. Installed once at start-up, before other threads
// run; the installer keeps it alive until the views are shut down.
void SetToolOffsetLookup(const ToolOffsetLookup* lookup);
const ToolOffsetLookup* GetToolOffsetLookup();
