// Adding and editing tools in the tool list: the record an Add starts from, the overwrite
// question when a tool meets another one, and what each answer leaves in the table.
#include "machine/ToolListEdit.h"

#include "core/MachineTypes.h"
#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The table as "T<number>/P<place> <name>" texts.
std::vector<std::string> TableTexts(const ToolTable& table)
{
    // Keeps the table's own order, so the comparisons check sorting as well as content. Other
    // fields, such as type and diameter, do not appear in the texts.
    std::vector<std::string> out;
    for (int i = 0; i < table.GetCount(); ++i) {
        const ToolRecord& t = table.GetAt(i);
        out.push_back("T" + std::to_string(t.numT) + "/P" + std::to_string(t.numP) + " " + t.name);
    }
    return out;
}

// One editor run: what the operator enters (OK) or nothing (Cancel).
struct EditorRun {
    // When false the editor returns before it touches the record, so the other fields have no
    // effect.
    bool ok = true;
    int number = 0;
    int place = 0;
    std::string name;
};

// Plays the operator: each editor run in turn, each answer to the question in turn; keeps
// what the editor opened with.
struct Operator {
    // Takes both queues by value because the run uses them up; the case they are copied from stays
    // whole for the comparisons that follow.
    Operator(std::deque<EditorRun> editorRuns, std::deque<OverwriteAnswer> questionAnswers)
        : runs(std::move(editorRuns)), answers(std::move(questionAnswers))
    {
    }

    std::deque<EditorRun> runs;
    std::deque<OverwriteAnswer> answers;
    std::vector<std::string> openedWith;
    int questions = 0;

    // The editor step and the question step, in that order. Both capture this, so the Operator
    // must outlive the call that they are passed to.
    ToolEditSteps Steps()
    {
        return {[this](ToolRecord& record) {
                    // Noted before the queue is looked at, so an opening that the case did not
                    // plan still shows up in openedWith.
                    openedWith.push_back("T" + std::to_string(record.numT) + "/P" + std::to_string(record.numP) +
                                         " " + record.name);
                    // An exhausted queue acts as a cancelled editor, so code that reopens it too
                    // often ends with a failed comparison instead of looping on.
                    if (runs.empty()) return false;
                    // A copy, since pop_front destroys the element.
                    const EditorRun run = runs.front();
                    runs.pop_front();
                    if (!run.ok) return false;
                    // Only these three fields are entered; the rest of the record stays as the
                    // code under test handed it over.
                    record.numT = run.number;
                    record.numP = run.place;
                    record.name = run.name;
                    return true;
                },
                [this] {
                    ++questions;
                    // An unplanned question gets No, which leaves the table alone and ends the
                    // edit; the count in questions then gives it away.
                    const OverwriteAnswer answer = answers.empty() ? OverwriteAnswer::No : answers.front();
                    if (!answers.empty()) answers.pop_front();
                    return answer;
                }};
    }
};

// T3 sits at place 1 and T7 at place 0, while T1 is free. The expected tables below all start from
// these two tools.
ToolTable StartTable()
{
    ToolTable table;
    table.InsertOrReplace(Tool(3, 1, "three"));
    table.InsertOrReplace(Tool(7, 0, "seven"));
    return table;
}

struct EditCase {
    const char* name;
    std::deque<EditorRun> runs;
    std::deque<OverwriteAnswer> answers;
    int questions;
    // The expected return value of AddTool or EditTool: whether the table was changed.
    bool changed;
    std::vector<std::string> table;
    // One text for each opening of the editor, so its length also checks how often it opened.
    std::vector<std::string> openedWith;
};

} // namespace

TEST(ToolListEditTest, AddAsksBeforeOverwriting)
{
    // In the Cancel case the operator enters T7/P0, which meets "seven". Cancel brings the editor
    // back with "T7/P0 other", not with the starting record; T8/P0 is then free and goes in
    // without a second question, so questions is 1 and the editor opened twice. With place -1, T3
    // meets the tool at T3/P1, and Yes removes that one in favour of T3/P-1.
    const std::vector<EditCase> cases = {
        {"a free number is added", {{true, 1, 0, "one"}}, {}, 0, true,
         {"T1/P0 one", "T3/P1 three", "T7/P0 seven"}, {"T1/P0 new"}},
        {"the same number at another place is added", {{true, 3, 2, "three b"}}, {}, 0, true,
         {"T3/P1 three", "T3/P2 three b", "T7/P0 seven"}, {"T1/P0 new"}},
        {"an existing number and place: Yes replaces", {{true, 7, 0, "other"}}, {OverwriteAnswer::Yes}, 1, true,
         {"T3/P1 three", "T7/P0 other"}, {"T1/P0 new"}},
        {"an existing number and place: No adds nothing", {{true, 7, 0, "other"}}, {OverwriteAnswer::No}, 1, false,
         {"T3/P1 three", "T7/P0 seven"}, {"T1/P0 new"}},
        {"Cancel reopens the editor with the values entered",
         {{true, 7, 0, "other"}, {true, 8, 0, "eight"}}, {OverwriteAnswer::Cancel}, 1, true,
         {"T3/P1 three", "T7/P0 seven", "T8/P0 eight"}, {"T1/P0 new", "T7/P0 other"}},
        {"place -1 meets every place of the number", {{true, 3, -1, "any"}}, {OverwriteAnswer::Yes}, 1, true,
         {"T3/P-1 any", "T7/P0 seven"}, {"T1/P0 new"}},
        {"the editor cancelled", {{false, 0, 0, ""}}, {}, 0, false, {"T3/P1 three", "T7/P0 seven"}, {"T1/P0 new"}},
    };
    for (const EditCase& c : cases) {
        ToolTable table = StartTable();
        Operator op{c.runs, c.answers};
        EXPECT_EQ(AddTool(table, Tool(1, 0, "new"), op.Steps()), c.changed) << c.name;
        EXPECT_EQ(op.questions, c.questions) << c.name;
        EXPECT_EQ(TableTexts(table), c.table) << c.name;
        EXPECT_EQ(op.openedWith, c.openedWith) << c.name;
    }
}

TEST(ToolListEditTest, EditAsksBeforeTakingAnotherToolsNumberAndPlace)
{
    // The edited tool is T3/P1 in each case, and it does not count as a tool in its own way:
    // T3/P-1 covers its old place, yet no question comes. Moving it to T7/P0 with Yes leaves a
    // single row, because both "seven" and the old T3/P1 entry go. After No the old entry must
    // still be there, so it may not be removed before the answer is known.
    const std::vector<EditCase> cases = {
        {"unchanged number and place: replaced without a question", {{true, 3, 1, "renamed"}}, {}, 0, true,
         {"T3/P1 renamed", "T7/P0 seven"}, {"T3/P1 three"}},
        {"a free number: moved", {{true, 5, 1, "three"}}, {}, 0, true, {"T5/P1 three", "T7/P0 seven"},
         {"T3/P1 three"}},
        {"another tool's number and place: Yes replaces it", {{true, 7, 0, "three"}}, {OverwriteAnswer::Yes}, 1,
         true, {"T7/P0 three"}, {"T3/P1 three"}},
        {"another tool's number and place: No changes nothing", {{true, 7, 0, "three"}}, {OverwriteAnswer::No}, 1,
         false, {"T3/P1 three", "T7/P0 seven"}, {"T3/P1 three"}},
        {"Cancel reopens the editor with the values entered", {{true, 7, 0, "x"}, {true, 9, 0, "x"}},
         {OverwriteAnswer::Cancel}, 1, true, {"T7/P0 seven", "T9/P0 x"}, {"T3/P1 three", "T7/P0 x"}},
        {"its own number at any place is no other tool", {{true, 3, -1, "three"}}, {}, 0, true,
         {"T3/P-1 three", "T7/P0 seven"}, {"T3/P1 three"}},
        {"the editor cancelled", {{false, 0, 0, ""}}, {}, 0, false, {"T3/P1 three", "T7/P0 seven"}, {"T3/P1 three"}},
    };
    for (const EditCase& c : cases) {
        ToolTable table = StartTable();
        Operator op{c.runs, c.answers};
        EXPECT_EQ(EditTool(table, 3, 1, op.Steps()), c.changed) << c.name;
        EXPECT_EQ(op.questions, c.questions) << c.name;
        EXPECT_EQ(TableTexts(table), c.table) << c.name;
        EXPECT_EQ(op.openedWith, c.openedWith) << c.name;
    }

    // A tool that is not in the table opens no editor.
    ToolTable table = StartTable();
    // The queued run would enter a valid free tool, so an editor opened by mistake would be
    // recorded and could change the table.
    Operator op{{{true, 1, 0, "x"}}, {}};
    EXPECT_FALSE(EditTool(table, 4, 0, op.Steps()));
    EXPECT_TRUE(op.openedWith.empty());
}

TEST(ToolListEditTest, AddStartsFromTheSelectionOrTheMachinesDefaultType)
{
    struct Case {
        const char* name;
        int machineType;
        bool withTable;
        int selectedNumber; // 0: nothing selected
        int type;
        int number;
        int place;
        const char* toolName;
    };
    // Number 1 is free in every case, so each new tool gets it, even with T3 and T7 in the table.
    // The copy keeps type, place 1 and name of the selected tool and changes only the number among
    // the checked fields. T4 is not in the table, so that selection falls back to the mill's
    // default type, place 0 and no name.
    const std::vector<Case> cases = {
        {"empty table on a mill", MachineTypeMilling, false, 0, ToolTypeEndMill, 1, 0, ""},
        {"knife cutter", MachineTypeKnifeCutter, false, 0, ToolTypeKnife, 1, 0, ""},
        {"plasma cutter", MachineTypePlasma, false, 0, ToolTypeBeamJet, 1, 0, ""},
        {"water-jet cutter", MachineTypeWaterjet, false, 0, ToolTypeBeamJet, 1, 0, ""},
        {"a copy of the selected tool, numbered free", MachineTypeMilling, true, 3, ToolTypeBallNose, 1, 1, "three"},
        {"a selection no longer in the table", MachineTypeMilling, true, 4, ToolTypeEndMill, 1, 0, ""},
    };
    for (const Case& c : cases) {
        ToolTable table;
        if (c.withTable) {
            ToolRecord three = Tool(3, 1, "three");
            // Differs from the end mill that a milling machine starts with, so a copied type can
            // be told from the default.
            three.type = ToolTypeBallNose;
            three.dia1 = 4;
            table.InsertOrReplace(three);
            table.InsertOrReplace(Tool(7, 0, "seven"));
        }
        // Carries only the number and place. The type and the name "three" expected of the copy
        // must therefore come from the table's record, not from this one.
        const ToolRecord selected = Tool(c.selectedNumber, 1, "");
        const ToolRecord start = MakeNewToolRecord(table, c.selectedNumber ? &selected : nullptr, c.machineType);
        EXPECT_EQ(start.type, c.type) << c.name;
        EXPECT_EQ(start.numT, c.number) << c.name;
        EXPECT_EQ(start.numP, c.place) << c.name;
        EXPECT_EQ(start.name, c.toolName) << c.name;
    }
}
