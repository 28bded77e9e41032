#pragma once

// The rules of adding and editing a tool in the tool list: the record an Add starts
// from, and the walk through the tool editor and the overwrite question that ends in the
// table. The tool list dialog runs them with its editor and its message box; a headless
// test runs them with scripted answers.
//
// Add: the editor opens on the start record with the first free tool number. When the
// edited record has the number and place of a tool in the table (a place of -1 on either
// side matching any place), the operator is asked "Tool with same number already
// exists\nDo you want to overwrite it?": Yes replaces that tool, No adds nothing, Cancel
// opens the editor again on the values just entered.
//
// Edit: the editor opens on a copy of the tool. When the edited record takes the number
// and place of another tool of the table, the same question is asked (Yes: the edited
// tool leaves its old number and place and replaces the other one); otherwise the edited
// tool replaces itself. Cancel in the editor changes nothing in either.
//
// On the thread that owns the table (the GUI thread).

#include "machine/ToolRecord.h"

#include <functional>

class ToolTable;

enum class OverwriteAnswer { Yes, No, Cancel };

struct ToolEditSteps {
    // Runs the tool editor on the record; true (and the record edited) for OK.
    std::function<bool(ToolRecord&)> edit;
    // Asks whether the tool with the same number and place is to be overwritten.
    std::function<OverwriteAnswer()> askOverwrite;
};

inline constexpr const char* OverwriteToolQuestion =
    "Tool with same number already exists\nDo you want to overwrite it?";

// The record an Add starts from: a copy of the selected tool (`selected`, when it is in
// the table: every field, its place included) or an empty record of the machine's default
// type (beam / jet on a plasma or water-jet cutter, knife on a knife cutter, end mill
// otherwise); its number is the first free number of the table either way.
ToolRecord MakeNewToolRecord(const ToolTable& table, const ToolRecord* selected, int machineType);

// Add from `start`; true when the table changed.
bool AddTool(ToolTable& table, ToolRecord start, const ToolEditSteps& steps);

// Edit of the tool (number, place); true when the table changed. Nothing happens when
// the tool is not in the table.
bool EditTool(ToolTable& table, int number, int place, const ToolEditSteps& steps);
