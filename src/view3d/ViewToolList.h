#pragma once

// The 3D view's own list of the tools of the tool table, with what the view needs to
// draw them: the shape (by tool type), the scale that fits the shape models (made for a
// tool of diameter 6 and length 65) to the tool's size, and the material the tool's path
// is drawn with. Entry 0 always stands for tool number 0 and also for every number that
// is not listed. It also keeps which entry is the current tool, which one the open
// display list of a preview belongs to, and the one saved while a preview is built, and
// the AxisVector slots of the U and V axes (the second end of a foam cutter's wire).
//
// Rebuilt from the tool table (GlobalToolTable) by the view's constructor and whenever
// the table changes; GUI thread only.

#include "core/Coordinates.h"
#include "machine/ToolRecord.h"

#include <string>
#include <vector>

struct ToolEntry {
    int number = 0;
    int type = 0; // the tool table's type; selects the shape
    double dia1 = 0.0;
    double dia2 = 0.0;
    double len1 = 0.0;
    double len2 = 0.0;
    std::string name;
    Point3D scale1; // (dia1 / 6, dia1 / 6, len1 / 65)
    Point3D scale2; // (dia2 / 6, dia2 / 6, len2 / 65)
    int material = 1; // material number of the tool's paths
    bool visible = true;
};

class ViewToolList {
public:
    // The shape models' tool size.
    static constexpr double ShapeDiameter = 6.0;
    static constexpr double ShapeLength = 65.0;
    // The number of tool shapes; a type beyond them is drawn with the last, the default.
    static constexpr int ShapeCount = 18;
    static constexpr int DefaultShape = ShapeCount - 1;

    // Empties the list and builds it again: entry 0 for tool 0, then one entry per tool
    // number of the tool table in table order. The current and the list's tool become
    // entry 0. `materialCount` is the palette's size: a tool's path gets the material of
    // the palette entry its colour number stands for (PathColourEntry).
    void Update(int materialCount);
    // Appends an entry for tool `number` unless one after entry 0 has it. A number the
    // table does not know gets an "unknown Tool" entry of type 1.
    void AddEntry(int number, int materialCount);
    // The index of the first entry with the number; 0 when none has it.
    int FindIndex(int number) const;

    int GetCount() const { return static_cast<int>(tools_.size()); }
    // Unchecked: 0..GetCount()-1. The list always holds entry 0 after Update.
    const ToolEntry& At(int index) const { return tools_[static_cast<size_t>(index)]; }
    const ToolEntry& Current() const { return tools_[static_cast<size_t>(current)]; }

    // The shape that draws a tool type: the type itself, or the default shape for a type
    // outside 0..ShapeCount-1.
    static int ShapeOfType(int type);

    int current = 0;   // entry of the current tool
    int listTool = 0;  // entry of the open display list's tool section
    int savedTool = 0; // the current entry when a preview began
    int uSlot = 3;     // AxisVector slots of U and V; -1 when the axis is not assigned
    int vSlot = 4;

private:
    std::vector<ToolEntry> tools_;
    ToolRecord lookup_;
};
