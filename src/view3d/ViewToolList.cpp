/*
 * Flattens the global tool table into a vector that the 3D view reads by index. Update empties the
 * vector, appends tool number 0 and then walks the table, handing each number to AddEntry, which
 * fetches the record again and derives scales and path material from it. Since number 0 goes in
 * first, FindIndex can answer 0 both for tool 0 and for a number not listed. An index kept from
 * before an Update may mean another tool afterwards.
 */
#include "view3d/ViewToolList.h"

#include "core/AxisAssignment.h"
#include "machine/MaterialPalette.h"
#include "machine/ToolTable.h"

namespace {

// Axis ids of U and V.
constexpr int AxisIdU = 7;
constexpr int AxisIdV = 8;
// Sizes of an unknown tool.
constexpr double UnknownToolDiameter = 1.0;
constexpr double UnknownToolLength = 15.0;
constexpr int UnknownToolType = 1;

// The scale of the shape model for one diameter and length: a zero diameter keeps the
// model's width, a zero length gives the length the width's scale.
Point3D ShapeScale(double diameter, double length)
{
    // Diameter 12 with length 0 gives across = 12 / 6 = 2 and along = 2, so the model grows
    // evenly; diameter 0 with length 130 gives (1, 1, 2).
    const double across = diameter != 0.0 ? diameter / ViewToolList::ShapeDiameter : 1.0;
    const double along = length != 0.0 ? length / ViewToolList::ShapeLength : across;
    return {across, across, along};
}

} // namespace

void ViewToolList::Update(int materialCount)
{
    tools_.clear();
    current = 0;
    listTool = 0;
    AddEntry(0, materialCount);
    ToolRecord record;
    for (bool more = GlobalToolTable.GetFirst(record); more; more = GlobalToolTable.GetNext(record))
        AddEntry(record.numT, materialCount);
    uSlot = TheAxisAssignment.GetAxisOfId(AxisIdU);
    vSlot = TheAxisAssignment.GetAxisOfId(AxisIdV);
}

void ViewToolList::AddEntry(int number, int materialCount)
{
    // Index 0 does not count as found, which lets the first call on an empty list append its
    // entry.
    if (FindIndex(number) != 0) return;
    ToolEntry entry;
    // Reads into lookup_, so the record with which Update walks the table stays untouched.
    if (GlobalToolTable.GetTool(lookup_, number, ToolRecord::AnyPlace)) {
        entry.number = lookup_.numT;
        entry.type = lookup_.type;
        entry.dia1 = lookup_.dia1;
        entry.dia2 = lookup_.dia2;
        entry.len1 = lookup_.len1;
        entry.len2 = lookup_.len2;
        entry.name = lookup_.name;
        // Material numbers count from 1, palette entries from 0.
        entry.material = PathColourEntry(lookup_.colour, materialCount) + 1;
        entry.scale1 = ShapeScale(entry.dia1, entry.len1);
        entry.scale2 = ShapeScale(entry.dia2, entry.len2);
    } else {
        entry.number = number;
        entry.type = UnknownToolType;
        entry.dia1 = entry.dia2 = UnknownToolDiameter;
        entry.len1 = entry.len2 = UnknownToolLength;
        entry.name = "unknown Tool";
        entry.scale1 = Point3D(1.0, 1.0, 1.0);
        entry.scale2 = Point3D();
        entry.material = 1;
    }
    entry.visible = true;
    tools_.push_back(std::move(entry));
}

int ViewToolList::FindIndex(int number) const
{
    for (size_t i = 0; i < tools_.size(); ++i)
        if (tools_[i].number == number) return static_cast<int>(i);
    return 0;
}

int ViewToolList::ShapeOfType(int type)
{
    return type >= 0 && type < ShapeCount ? type : DefaultShape;
}
