#include "machine/ToolListEdit.h"

#include "core/MachineTypes.h"
#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

namespace {

int DefaultToolType(int machineType)
{
    if (machineType == MachineTypePlasma || machineType == MachineTypeWaterjet) return ToolTypeBeamJet;
    if (machineType == MachineTypeKnifeCutter) return ToolTypeKnife;
    return ToolTypeEndMill;
}

// Whether a record of the table other than the one at `except` has the number and place
// of `record`.
bool MatchesAnother(const ToolTable& table, const ToolRecord& record, int except)
{
    for (int i = 0; i < table.GetCount(); ++i)
        if (i != except && ToolRecord::Matches(table.GetAt(i), record)) return true;
    return false;
}

// The editor, and the question while the edited record meets another tool: true with
// `record` to store, false when nothing is to change.
bool EditUntilDecided(const ToolTable& table, ToolRecord& record, int except, const ToolEditSteps& steps)
{
    for (;;) {
        if (!steps.edit(record)) return false;
        if (!MatchesAnother(table, record, except)) return true;
        switch (steps.askOverwrite()) {
        case OverwriteAnswer::Yes: return true;
        case OverwriteAnswer::No: return false;
        case OverwriteAnswer::Cancel: break;
        }
    }
}

} // namespace

ToolRecord MakeNewToolRecord(const ToolTable& table, const ToolRecord* selected, int machineType)
{
    ToolRecord record;
    if (selected == nullptr || !table.GetTool(record, selected->numT, selected->numP) || selected->numT == 0) {
        record = ToolRecord();
        record.type = DefaultToolType(machineType);
    }
    record.numT = table.GetFirstFreeNumber();
    return record;
}

bool AddTool(ToolTable& table, ToolRecord start, const ToolEditSteps& steps)
{
    if (!EditUntilDecided(table, start, -1, steps)) return false;
    table.InsertOrReplace(start);
    return true;
}

bool EditTool(ToolTable& table, int number, int place, const ToolEditSteps& steps)
{
    ToolRecord record;
    if (number == 0 || !table.GetTool(record, number, place)) return false;
    const int index = table.FindIndex(number, place);
    if (!EditUntilDecided(table, record, index, steps)) return false;
    table.Remove(number, place);
    table.InsertOrReplace(record);
    return true;
}
