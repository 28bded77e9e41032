// The rows of the tool lists: their order by any column, checked both ways, and the texts
// and filters of a built list.
#include "machine/ToolRows.h"

#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks how two tool rows compare and what a built list shows. The small builders make sort rows
// by hand, each from a column, a tool and a flag for the "no tool" row, and ToolRowGreater is
// asked about such pairs. The list tests fill a ToolTable, hand it to Build with the columns, the
// sort column's index, a used-only switch and a switch for the "no tool" row, and then read
// numbers, texts and pictures back by row. Each Build replaces the earlier list, so one ToolRows
// object serves several settings in turn.
ToolSortRow Row(ToolField field, ToolRecord tool) { return {field, std::move(tool), false}; }

// The record stays default-constructed, so the flag alone tells this row from a real tool.
ToolSortRow NoToolRow(ToolField field) { return {field, ToolRecord(), true}; }

ToolRecord WithLength(ToolRecord tool, double len1)
{
    tool.len1 = len1;
    return tool;
}

// The columns of the tool change list.
const std::vector<ToolField> ChangeColumns = {ToolField::Type, ToolField::Number, ToolField::Place,
                                              ToolField::Name, ToolField::Dia1,   ToolField::Len1};

// The "no tool" row becomes -1000 because GetNumber gives 0 for it, which would look the same as a
// real tool 0.
std::vector<int> Numbers(const ToolRows& rows)
{
    std::vector<int> numbers;
    for (int r = 0; r < rows.GetCount(); ++r) numbers.push_back(rows.IsNoTool(r) ? -1000 : rows.GetNumber(r));
    return numbers;
}

} // namespace

TEST(ToolRowsTest, OrderOfTwoRowsInBothDirections)
{
    // NaN compares false with every number, itself included, so a plain comparison of lengths
    // would call it equal to all of them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ToolSortRow first;  // comes out before
        ToolSortRow second; // comes out after
    };
    // Where the column decides, the row expected first mostly has the higher tool number, so a
    // fallback to the number order would fail: "Drill" is tool 9 and "drill" tool 1. In the cases
    // with equal values the number or the place has to settle it.
    const std::vector<Case> cases = {
        {"upper case before lower case", Row(ToolField::Name, Tool(9, 0, "Drill")), Row(ToolField::Name, Tool(1, 0, "drill"))},
        {"names by character code, not by number", Row(ToolField::Name, Tool(5, 0, "B")), Row(ToolField::Name, Tool(2, 0, "a"))},
        {"equal names by tool number", Row(ToolField::Name, Tool(2, 0, "E6")), Row(ToolField::Name, Tool(7, 0, "E6"))},
        {"equal name and number by place", Row(ToolField::Name, Tool(2, 1, "E6")), Row(ToolField::Name, Tool(2, 4, "E6"))},
        {"smaller length first", Row(ToolField::Len1, WithLength(Tool(8, 0), 20)), Row(ToolField::Len1, WithLength(Tool(3, 0), 45))},
        {"equal lengths by tool number", Row(ToolField::Len1, WithLength(Tool(3, 0), 20)), Row(ToolField::Len1, WithLength(Tool(8, 0), 20))},
        {"place -1 before place 0", Row(ToolField::Place, Tool(6, -1)), Row(ToolField::Place, Tool(2, 0))},
        {"a column without a field keeps the number order", Row(ToolField::None, Tool(2, 5)), Row(ToolField::None, Tool(3, 0))},
        {"a length that is no number goes last", Row(ToolField::Len1, WithLength(Tool(9, 0), 1e9)), Row(ToolField::Len1, WithLength(Tool(1, 0), nan))},
        {"no tool before a tool numbered lower", NoToolRow(ToolField::Number), Row(ToolField::Number, Tool(-5, 0))},
        {"no tool before a shorter tool", NoToolRow(ToolField::Len1), Row(ToolField::Len1, WithLength(Tool(1, 0), -3))},
        {"no tool before any name", NoToolRow(ToolField::Name), Row(ToolField::Name, Tool(1, 0, ""))},
    };
    for (const Case& c : cases) {
        // Both directions matter: a comparison that is true both ways, or false both ways for
        // different rows, would not give sorting one definite order.
        EXPECT_TRUE(ToolRowGreater(c.second, c.first)) << c.name;
        EXPECT_FALSE(ToolRowGreater(c.first, c.second)) << c.name;
    }
    // A row is never after itself, "no tool" included.
    EXPECT_FALSE(ToolRowGreater(cases[0].first, cases[0].first));
    EXPECT_FALSE(ToolRowGreater(NoToolRow(ToolField::Name), NoToolRow(ToolField::Name)));
}

TEST(ToolRowsTest, ChangeListSortsToolsByAColumnBehindTheNoToolRow)
{
    ToolTable table;
    table.InsertOrReplace(WithLength(Tool(1, 0, "Long"), 60));
    table.InsertOrReplace(WithLength(Tool(4, 2, "short"), 12.5));
    table.InsertOrReplace(WithLength(Tool(7, -1, "Mid"), 30));

    ToolRows rows;
    // Index 5 counts within ChangeColumns and means Len1; the lengths 12.5, 30 and 60 give tools
    // 4, 7, 1. The last argument puts the "no tool" row in front.
    rows.Build(table, ChangeColumns, 5, false, true);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{-1000, 4, 7, 1})) << "by Len1";
    // Index 3 is the name: the codes of "L" and "M" lie below that of "s", so "short" comes last
    // although it would also do so without regard to case.
    rows.Build(table, ChangeColumns, 3, false, true);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{-1000, 1, 7, 4})) << "by Name: upper case first";
    // Without a sort column the rows stay as the table holds them, by number.
    rows.Build(table, ChangeColumns, -1, false, true);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{-1000, 1, 4, 7})) << "the table's order";

    // Row texts: "no tool" first, then a tool at place -1.
    rows.Build(table, ChangeColumns, 1, false, true);
    ASSERT_EQ(rows.GetCount(), 4);
    // The Type column has no text in either row; the type is shown by the picture instead.
    const std::vector<std::string> none = {"", "0", "", "no tool (T0, ejected)", "", ""};
    const std::vector<std::string> mid = {"", "7", "-1", "Mid", "0.0", "30.0"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(rows.GetText(0, c), none[static_cast<size_t>(c)]) << c;
        EXPECT_EQ(rows.GetText(3, c), mid[static_cast<size_t>(c)]) << c;
    }
    EXPECT_EQ(rows.GetPicture(0), ToolRows::NoPicture);
    EXPECT_EQ(rows.GetNumber(0), 0);
    EXPECT_EQ(rows.GetPlace(3), -1);
    // Sorted by number behind the "no tool" row, tool 4 stands in row 2.
    EXPECT_EQ(rows.GetText(2, 5), "12.5");
}

TEST(ToolRowsTest, ToolListShowsEveryValueAndFiltersUsedNumbersAsAWhole)
{
    std::vector<ToolField> columns = {ToolField::Type, ToolField::Number, ToolField::Place, ToolField::Name};
    // The value columns follow the four fixed ones, which makes the 14 columns compared below.
    for (int i = 0; i < NumToolValues; ++i) columns.push_back(ToolValueField(i));
    ToolRecord full = Tool(3, 1, "E6");
    // Nearly all values differ, so a column that reads the wrong field shows up. They also cover
    // the number format: 6 gains a decimal to "6.0", while 3.175 keeps its three.
    full.type = ToolTypeBallNose;
    full.dia1 = 6;
    full.dia2 = 3.175;
    full.len1 = 30;
    full.len2 = 0.5;
    full.defaultS = 18000;
    full.defaultF = 1200;
    full.pressure = 2.5;
    full.maxRpm = 24000;
    full.maxLife = 90;
    full.useTime = 12.6;
    ToolTable table;
    table.InsertOrReplace(full);
    table.InsertOrReplace(Tool(3, 4, "E6 spare"));
    table.InsertOrReplace(Tool(5, 0, "V"));

    ToolRows rows;
    rows.Build(table, columns, 1, false, false);
    ASSERT_EQ(rows.GetCount(), 3);
    const std::vector<std::string> expected = {"", "3", "1", "E6", "6.0", "3.175", "30.0", "0.5",
                                               "18000.0", "1200.0", "2.5", "24000.0", "90.0", "12.6"};
    for (int c = 0; c < 14; ++c) EXPECT_EQ(rows.GetText(0, c), expected[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(rows.GetPicture(0), ToolTypeBallNose);

    // Used only: nothing marked, nothing listed; the number 3 follows its first record.
    rows.Build(table, columns, 1, true, false);
    EXPECT_EQ(rows.GetCount(), 0);
    table.MarkUsed(3);
    // Sorted by name this time: "E6" is the beginning of "E6 spare" and so comes first, which puts
    // the spare in row 1.
    rows.Build(table, columns, 3, true, false);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{3, 3})) << "both places of T3";
    EXPECT_EQ(rows.GetText(1, 3), "E6 spare");
}

TEST(ToolRowsTest, MaterialColumnShowsAndSortsByTheMaterialText)
{
    // The numbers run against the materials: tool 1 is steel and tool 2 aluminium, so the order 2,
    // 1 can only come from the material text.
    ToolRecord steel = Tool(1, 0, "S");
    steel.material = "Steel";
    steel.maxRpm = 0;
    ToolRecord alu = Tool(2, 0, "A");
    alu.material = "Alu";
    ToolTable table;
    table.InsertOrReplace(steel);
    table.InsertOrReplace(alu);

    ToolRows rows;
    rows.Build(table, {ToolField::Number, ToolField::Material}, 1, false, false);
    EXPECT_EQ(Numbers(rows), (std::vector<int>{2, 1}));
    EXPECT_EQ(rows.GetText(0, 1), "Alu");
    EXPECT_EQ(rows.GetText(1, 1), "Steel");
}
