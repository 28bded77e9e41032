// The tool change and the tool selection in real windows: both open on the machine's
// current tool behind the "no tool" row; the tool change sorts by a clicked header with
// "no tool" first and presets its mode; the selection keeps the table's order.
#include "tooltablegui/SelectToolDialog.h"
#include "tooltablegui/ToolChangeDialog.h"
#include "tooltablegui/ToolSelectCtrl.h"

#include "machine/MachineState.h"

#include "ToolDialogsFixture.h"

#include <wx/checkbox.h>
#include <wx/choice.h>

#include <vector>

namespace {

// Fixture for both selection dialogs. Open creates a dialog of either type and keeps its pointer,
// and TearDown destroys all those kept. Dialogs that a test puts on the stack are not in that list
// and are handled by the test itself.
class ToolSelectDialogsTest : public ToolDialogsTest {
protected:
    void TearDown() override
    {
        for (wxDialog* d : dialogs_) d->Destroy();
        ToolDialogsTest::TearDown();
    }
    template <typename D>
    D* Open()
    {
        auto* d = new D(nullptr);
        dialogs_.push_back(d);
        d->Show();
        // An ASSERT would need a function returning void, so this helper reports a failure with
        // EXPECT and still returns the dialog.
        EXPECT_TRUE(PumpUntil([&] { return d->IsShownOnScreen(); }));
        return d;
    }
    static void SetCurrentTool(int number, int place) { ActiveMachineState.load()->SetCurrTool(number, place, 0.0); }
    // The rows' numbers top down, "no tool" as 0.
    static std::vector<int> Numbers(const ToolSelectCtrl& list)
    {
        std::vector<int> numbers;
        for (int row = 0; row < list.GetItemCount(); ++row) numbers.push_back(list.GetRows().GetNumber(row));
        return numbers;
    }
    // Asks both the list's item state and the control's own selected row, so a highlight that is
    // only drawn, or only remembered, fails.
    static bool Highlighted(const ToolSelectCtrl& list, int row)
    {
        return list.GetItemState(row, wxLIST_STATE_SELECTED) != 0 && list.GetSelectedRow() == row;
    }
    // Turns the dialog's answer into one comparable pair. When the getter returns false the result
    // is -1/-1. A place of -1 also occurs in real records, so it is the number -1 that tells
    // "nothing selected" apart.
    static std::pair<int, int> Selection(bool (*get)(wxDialog*, int&, int&), wxDialog* d)
    {
        int number = -1;
        int place = -1;
        if (!get(d, number, place)) return {-1, -1};
        return {number, place};
    }

    std::vector<wxDialog*> dialogs_;
};

// These two adapters give both dialogs the one signature that Selection takes. The cast is
// unchecked, so each may only be used with a dialog of its own type.
bool ChangeSelection(wxDialog* d, int& n, int& p) { return static_cast<ToolChangeDialog*>(d)->GetSelection(n, p); }
bool PickSelection(wxDialog* d, int& n, int& p) { return static_cast<SelectToolDialog*>(d)->GetSelection(n, p); }

} // namespace

TEST_F(ToolSelectDialogsTest, ChangeOpensOnTheCurrentToolAndSortsBehindNoTool)
{
    Add(Tool(1, 0, "Long", 6, 60));
    Add(Tool(4, 2, "short", 3, 12.5));
    Add(Tool(4, 5, "short spare", 3, 12.5));
    Add(Tool(7, -1, "Mid", 8, 30));
    SetCurrentTool(4, 2);
    auto* change = Open<ToolChangeDialog>();
    ToolSelectCtrl& list = *change->GetList();
    EXPECT_EQ(Numbers(list), (std::vector<int>{0, 1, 4, 4, 7}));
    EXPECT_EQ(list.GetItemText(0, 3), "no tool (T0, ejected)");
    EXPECT_EQ(list.GetItemText(4, 2), "-1");
    // Rows 2 and 3 both show number 4, at places 2 and 5; the current place 2 decides for row 2.
    EXPECT_TRUE(Highlighted(list, 2)) << "the current tool's record";
    EXPECT_EQ(Selection(ChangeSelection, change), std::make_pair(4, 2)) << "Execute without a click";

    // "Len1", then "Dia1": the tools by that value, "no tool" first; the highlight keeps
    // its row.
    ASSERT_TRUE(ClickAt(&list, HeaderPoint(&list, 5), [&] { return list.GetSortColumn() == 5; }));
    // The lengths are 12.5 for both records of tool 4, 30 for tool 7 and 60 for tool 1.
    EXPECT_EQ(Numbers(list), (std::vector<int>{0, 4, 4, 7, 1}));
    ASSERT_TRUE(ClickAt(&list, HeaderPoint(&list, 4), [&] { return list.GetSortColumn() == 4; }));
    // The diameters are 3, 3, 6 and 8, so tools 1 and 7 change places against the order by length.
    EXPECT_EQ(Numbers(list), (std::vector<int>{0, 4, 4, 1, 7}));
    // The highlight belongs to the row index, not to the record: row 2 was the first record of
    // tool 4 at opening and is the second of the two now.
    EXPECT_TRUE(Highlighted(list, 2));
    KeepPicture(change);

    // Nothing selected after a click below the rows; sorting then highlights "no tool".
    ASSERT_TRUE(ClickAt(&list, BelowRowsPoint(&list), [&] { return list.GetSelectedRow() == -1; }));
    EXPECT_EQ(Selection(ChangeSelection, change), std::make_pair(-1, -1));
    ASSERT_TRUE(ClickAt(&list, HeaderPoint(&list, 3), [&] { return list.GetSortColumn() == 3; }));
    // "Long" and "Mid" come before "short" and "short spare", as upper case sorts first.
    EXPECT_EQ(Numbers(list), (std::vector<int>{0, 1, 7, 4, 4}));
    EXPECT_TRUE(Highlighted(list, 0));
    // "No tool" is a real choice and gives 0/0, unlike the -1/-1 of an empty selection.
    EXPECT_EQ(Selection(ChangeSelection, change), std::make_pair(0, 0));
}

TEST_F(ToolSelectDialogsTest, ChangeOpensOnNoToolAndPresetsItsMode)
{
    struct Case {
        const char* name;
        bool withTools;
        int current;
        int mode;
    };
    // Three ways to have no matching record, each ending on row 0: tool 4 with no records, tool 0,
    // and tool 9 with only tool 4 in the table. Each case also carries a different mode, so all
    // three presets are covered.
    for (const Case& c : {Case{"an empty table", false, 4, 0}, Case{"the current tool T0", true, 0, 1},
                          Case{"a current tool the table lacks", true, 9, 2}}) {
        // The table is global and keeps its records between passes, so each case starts by
        // emptying it.
        GlobalToolTable.Clear();
        if (c.withTools) Add(Tool(4, 0, "four"));
        SetCurrentTool(c.current, 0);
        TheGeneralConfig.ToolChangeMode = c.mode;
        ToolChangeDialog change(nullptr);
        EXPECT_TRUE(Highlighted(*change.GetList(), 0)) << c.name;
        EXPECT_EQ(Selection(ChangeSelection, &change), std::make_pair(0, 0)) << c.name;
        EXPECT_EQ(change.GetModeChoice()->GetSelection(), c.mode) << c.name;
        change.Destroy();
    }

    // "change number only" unticks "measure Length"; another entry leaves the box alone.
    ToolChangeDialog change(nullptr);
    // The box is ticked first, since otherwise the unticking could not be seen.
    change.SetMeasureLength(true);
    // SetSelection changes the entry without sending an event, so the choice event is built and
    // processed by hand. ProcessEvent returns after the handlers have run, and the box can be
    // checked at once.
    const auto choose = [&](int entry) {
        change.GetModeChoice()->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, change.GetModeChoice()->GetId());
        event.SetEventObject(change.GetModeChoice());
        event.SetInt(entry);
        change.GetModeChoice()->GetEventHandler()->ProcessEvent(event);
    };
    choose(0);
    EXPECT_TRUE(change.IsMeasureLength());
    choose(2);
    EXPECT_FALSE(change.IsMeasureLength());
    // Entry 1 does not bring the tick back after entry 2 has removed it.
    choose(1);
    EXPECT_FALSE(change.IsMeasureLength());
    change.Destroy();
}

TEST_F(ToolSelectDialogsTest, SelectionKeepsTheTableOrderAndOpensOnTheCurrentTool)
{
    Add(Tool(1, 0, "zeta"));
    Add(Tool(2, 0, "alpha", 3.175, 12.5));
    Add(Tool(3, -1, "any"));
    Add(Tool(3, 2, "two"));
    SetCurrentTool(3, 2);
    auto* pick = Open<SelectToolDialog>();
    ToolSelectCtrl& list = *pick->GetList();
    EXPECT_EQ(pick->GetTitle(), "Select Tool");
    EXPECT_EQ(Numbers(list), (std::vector<int>{0, 1, 2, 3, 3}));
    // A place of -1 matches any place: the current tool finds that record first.
    EXPECT_TRUE(Highlighted(list, 3));
    // The exact record 3/2 is one row further down, but the table order puts 3/-1 first. The pair
    // returned holds that record's own place, -1, not the current place 2.
    EXPECT_EQ(Selection(PickSelection, pick), std::make_pair(3, -1));
    EXPECT_EQ(list.GetItemText(2, 4), "3.175");
    EXPECT_EQ(list.GetItemText(2, 5), "12.5");
    // Widths in pixels, in column order; a failure prints the index of the column.
    const int widths[] = {40, 40, 40, 150, 50, 50};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(list.GetColumnWidth(c), widths[c]) << c;

    // A click on the later record selects it exactly, so 3/2 can still be chosen by hand.
    ASSERT_TRUE(ClickAt(&list, RowPoint(&list, 4), [&] { return list.GetSelectedRow() == 4; }));
    EXPECT_EQ(Selection(PickSelection, pick), std::make_pair(3, 2));
    ASSERT_TRUE(ClickAt(&list, BelowRowsPoint(&list), [&] { return list.GetSelectedRow() == -1; }));
    EXPECT_EQ(Selection(PickSelection, pick), std::make_pair(-1, -1)) << "the caller keeps its field";
    KeepPicture(pick);
}
