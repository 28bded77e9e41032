#pragma once

// The rows of the tool lists: the tool list of the tool management (one column per value
// of a record), the tool change list and the tool selection list (type, number, place,
// name, first diameter, first length). A list is described by its columns, each showing
// one field of the record; ToolRows builds the texts of every row from the tool table in
// one pass, in the table's order or ordered by one column:
//
// - By a text column (the name, the material): the texts compared byte by byte, so upper
//   case comes before lower case ("Drill" before "drill").
// - By any other column: by its number (the type, the tool number, the place, a value);
//   a column without a field gives every row the same key.
// - Equal keys: by the smaller tool number, then by the smaller place, so the order is
//   the same at every refill.
// - Always ascending; the "no tool" row, where a list has one, comes before every tool.
//
// A row on its way into a list is a ToolSortRow (the sort field and a copy of the record);
// ToolRowGreater is the order as a "comes out after" relation. Plain values; any thread.

#include "machine/ToolRecord.h"

#include <string>
#include <vector>

class ToolTable;

// The field a list column shows and orders by.
enum class ToolField {
    None,     // no text; orders nothing (every row the same key)
    Type,     // the type's picture, no text; orders by the type number
    Number,   // numT
    Place,    // numP
    Name,     // name
    Material, // material (the material lists' value 7)
    Dia1,
    Dia2,
    Len1,
    Len2,
    DefaultS,
    DefaultF,
    Pressure,
    MaxRpm,
    MaxLife,
    UseTime,
};

// The ten values of a record in their order (dia1, dia2, len1, len2, defaultS, defaultF,
// pressure, maxRpm, maxLife, useTime).
ToolField ToolValueField(int valueIndex);
// The number a field holds (0 for the text fields and None).
double ToolFieldValue(ToolField field, const ToolRecord& tool);
// Whether the field orders by text.
bool IsTextField(ToolField field);

struct ToolSortRow {
    ToolField sortField = ToolField::Number;
    ToolRecord tool;
    // The "no tool" row of the tool change and selection lists.
    bool noTool = false;

    // The numeric key of the row (0 for the text fields and None).
    double Key() const;
};

// True when `a` comes out after `b` (the order above).
bool ToolRowGreater(const ToolSortRow& a, const ToolSortRow& b);

class ToolRows {
public:
    // The texts of the "no tool" row: "0" under the number, "no tool (T0, ejected)"
    // (translated) under the name, nothing elsewhere.
    static constexpr int NoPicture = -1;

    // Builds the rows: every record of `table` (with `usedOnly`, only the tool numbers the
    // table marks used, ToolTable::IsUsed), ordered by column `sortColumn`, or left in
    // the table's order when it is negative; with `noToolRow`, the "no tool" row first.
    void Build(const ToolTable& table, const std::vector<ToolField>& columns, int sortColumn, bool usedOnly,
               bool noToolRow);

    int GetCount() const { return static_cast<int>(rows_.size()); }
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    // Unchecked: row 0..GetCount()-1, column 0..GetColumnCount()-1.
    const std::string& GetText(int row, int column) const
    {
        return texts_[static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(column)];
    }
    // The tool-type picture of the row (ToolTypeImageIndex), NoPicture for the "no tool" row.
    int GetPicture(int row) const { return rows_[static_cast<size_t>(row)].picture; }
    int GetNumber(int row) const { return rows_[static_cast<size_t>(row)].number; }
    int GetPlace(int row) const { return rows_[static_cast<size_t>(row)].place; }
    bool IsNoTool(int row) const { return rows_[static_cast<size_t>(row)].noTool; }

    // The text of one field of a record as the lists show it: numbers as decimal
    // integers, values with up to 9 decimals (one kept), texts as they are.
    static std::string FieldText(ToolField field, const ToolRecord& tool);

private:
    struct Row {
        int number = 0;
        int place = 0;
        int picture = NoPicture;
        bool noTool = false;
    };

    void Append(const ToolSortRow& row);

    std::vector<ToolField> columns_;
    std::vector<Row> rows_;
    std::vector<std::string> texts_;
    std::vector<ToolSortRow> pending_;
    std::vector<size_t> order_;
};
