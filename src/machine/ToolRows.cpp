/*
 * Turns the tool table into the cell texts of a list, filtered and sorted for display. Build
 * copies the wanted records with their sort field into pending_, sorts a list of indices into them
 * instead of moving the records about, and hands the rows one by one to Append. Append writes the
 * texts into one flat array, where GetText finds a cell by row times column count, so a row has to
 * add exactly one text per column. The accessors describe the last Build until the next one
 * replaces it.
 */
#include "machine/ToolRows.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int ShownDecimals = 9;
constexpr const char* NoToolName = "no tool (T0, ejected)";

// The position is the value index that ToolValueField takes. It runs parallel to the first caption
// block in ToolTypes.cpp: index 4 is DefaultS here and "Default S" there.
constexpr std::array<ToolField, NumToolValues> ValueFields = {
    ToolField::Dia1,     ToolField::Dia2,     ToolField::Len1,   ToolField::Len2,    ToolField::DefaultS,
    ToolField::DefaultF, ToolField::Pressure, ToolField::MaxRpm, ToolField::MaxLife, ToolField::UseTime,
};

const std::string& TextOf(ToolField field, const ToolRecord& tool)
{
    // Whatever is not Material yields the name, so callers make sure first that the field is a
    // text field. The reference points into the record and is valid no longer than it.
    return field == ToolField::Material ? tool.material : tool.name;
}

// -1, 0 or 1; a key that is no number (a damaged file) orders after every number.
int CompareKeys(double a, double b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    // One NaN gives 1 or -1, two give 1 - 1 = 0. With the plain comparisons below, a NaN would
    // count as equal to every number, which breaks the strict weak ordering std::sort requires.
    if (nanA || nanB) return static_cast<int>(nanA) - static_cast<int>(nanB);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Compared, not subtracted, because the difference of two ints can overflow.
int CompareInts(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

ToolField ToolValueField(int valueIndex)
{
    return valueIndex >= 0 && valueIndex < NumToolValues ? ValueFields[static_cast<size_t>(valueIndex)]
                                                          : ToolField::None;
}

bool IsTextField(ToolField field) { return field == ToolField::Name || field == ToolField::Material; }

double ToolFieldValue(ToolField field, const ToolRecord& tool)
{
    switch (field) {
    case ToolField::Type: return tool.type;
    case ToolField::Number: return tool.numT;
    case ToolField::Place: return tool.numP;
    case ToolField::Dia1: return tool.dia1;
    case ToolField::Dia2: return tool.dia2;
    case ToolField::Len1: return tool.len1;
    case ToolField::Len2: return tool.len2;
    case ToolField::DefaultS: return tool.defaultS;
    case ToolField::DefaultF: return tool.defaultF;
    case ToolField::Pressure: return tool.pressure;
    case ToolField::MaxRpm: return tool.maxRpm;
    case ToolField::MaxLife: return tool.maxLife;
    case ToolField::UseTime: return tool.useTime;
    case ToolField::None:
    case ToolField::Name:
    case ToolField::Material: break;
    }
    return 0.0;
}

double ToolSortRow::Key() const { return ToolFieldValue(sortField, tool); }

bool ToolRowGreater(const ToolSortRow& a, const ToolSortRow& b)
{
    // True only when b alone is the "no tool" row. Two such rows give false both ways round, as
    // equal elements must.
    if (a.noTool || b.noTool) return !a.noTool && b.noTool;
    int order = 0;
    if (IsTextField(a.sortField)) {
        // The field of a is used for both rows, so the two have to share one sort field, as the
        // rows of one Build do.
        const int text = TextOf(a.sortField, a.tool).compare(TextOf(a.sortField, b.tool));
        order = text < 0 ? -1 : (text > 0 ? 1 : 0);
    } else {
        order = CompareKeys(a.Key(), b.Key());
    }
    if (order == 0) order = CompareInts(a.tool.numT, b.tool.numT);
    if (order == 0) order = CompareInts(a.tool.numP, b.tool.numP);
    return order > 0;
}

std::string ToolRows::FieldText(ToolField field, const ToolRecord& tool)
{
    switch (field) {
    case ToolField::None:
    case ToolField::Type: return {};
    case ToolField::Number: return IntToString(tool.numT);
    case ToolField::Place: return IntToString(tool.numP);
    case ToolField::Name:
    case ToolField::Material: return TextOf(field, tool);
    default: break;
    }
    return DoubleToString(ToolFieldValue(field, tool), ShownDecimals, true);
}

void ToolRows::Build(const ToolTable& table, const std::vector<ToolField>& columns, int sortColumn, bool usedOnly,
                     bool noToolRow)
{
    columns_ = columns;
    rows_.clear();
    texts_.clear();
    pending_.clear();
    order_.clear();

    // A column index past the end gives None: all keys are equal and the sort falls back to number
    // and place. A negative index gives None too, but skips the sort altogether.
    const ToolField sortField = sortColumn >= 0 && sortColumn < static_cast<int>(columns.size())
                                    ? columns[static_cast<size_t>(sortColumn)]
                                    : ToolField::None;
    const int count = table.GetCount();
    pending_.reserve(static_cast<size_t>(count));
    // The table stands sorted by number: the used mark of a number is that of the first
    // record met with it (as ToolTable::IsUsed reads it).
    bool numberUsed = false;
    for (int i = 0; i < count; ++i) {
        // GetAt returns a copy, which this reference keeps alive. The count and the records come
        // from separate locked calls, so the table must not shrink during the loop.
        const ToolRecord& tool = table.GetAt(i);
        // With usedOnly and the records T3 P1 (used), T3 P2 (not used) and T4 P1 (not used), T3 P2
        // inherits the mark of P1 and is listed, while T4 resets the mark and is dropped.
        if (i == 0 || tool.numT != table.GetAt(i - 1).numT) numberUsed = tool.used;
        if (usedOnly && !numberUsed) continue;
        pending_.push_back({sortField, tool, false});
    }
    order_.resize(pending_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // The comparison swaps its arguments: a goes before b when b comes out after a, which gives
    // the less-than relation std::sort expects.
    if (sortColumn >= 0)
        std::sort(order_.begin(), order_.end(),
                  [this](size_t a, size_t b) { return ToolRowGreater(pending_[b], pending_[a]); });

    const size_t total = pending_.size() + (noToolRow ? 1 : 0);
    rows_.reserve(total);
    texts_.reserve(total * columns_.size());
    if (noToolRow) {
        // Appended ahead of the sorted indices, not sorted among them, so it also leads when the
        // table's order is kept.
        ToolSortRow none{sortField, ToolRecord(), true};
        Append(none);
    }
    for (const size_t index : order_) Append(pending_[index]);
    pending_.clear();
}

void ToolRows::Append(const ToolSortRow& row)
{
    Row shown;
    shown.noTool = row.noTool;
    // Number and place stay 0 and the picture stays NoPicture. The other columns still get an
    // empty text, since a missing one would shift the cells of all later rows.
    if (row.noTool) {
        for (const ToolField field : columns_) {
            if (field == ToolField::Number)
                texts_.emplace_back("0");
            else if (field == ToolField::Name)
                texts_.push_back(Translate(NoToolName));
            else
                texts_.emplace_back();
        }
    } else {
        shown.number = row.tool.numT;
        shown.place = row.tool.numP;
        shown.picture = ToolTypeImageIndex(row.tool.type);
        for (const ToolField field : columns_) texts_.push_back(FieldText(field, row.tool));
    }
    rows_.push_back(shown);
}
