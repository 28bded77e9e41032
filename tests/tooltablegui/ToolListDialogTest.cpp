// The tool list in a real window: its columns per tool kind, sorting by a clicked header
// with the row buttons following the selection, Add with the overwrite question, Remove,
// the "used tools only" filter, "Move ATC to tool" and the export's save dialog.
#include "tooltablegui/ToolDialog.h"
#include "tooltablegui/ToolListCtrl.h"
#include "tooltablegui/ToolListDialog.h"

#include "core/Folders.h"
#include "core/MachineTypes.h"
#include "machine/MachineState.h"

#include "ControlEvents.h"
#include "ToolDialogsFixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Fixture for one list dialog at a time. Open creates and shows it, the helpers read through the
// dialog pointer, and TearDown destroys it. List, Numbers, Header and ClickRow dereference that
// pointer, so a test must call Open before using them.
class ToolListDialogTest : public ToolDialogsTest {
protected:
    void TearDown() override
    {
        // A test that builds its own dialogs and never calls Open leaves the pointer null. The
        // window is destroyed before the base teardown runs.
        if (dialog) dialog->Destroy();
        ToolDialogsTest::TearDown();
    }
    void Open()
    {
        dialog = new ToolListDialog(nullptr);
        dialog->Show();
        // Clicks at screen positions need a window that is really displayed, so events are pumped
        // until it is.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    }
    ToolListCtrl& List() const { return *dialog->GetList(); }
    // The tool numbers of the rows, top down.
    std::vector<int> Numbers() const
    {
        std::vector<int> numbers;
        // The numbers come from the control's row model by row index, so the result shows the
        // present sort order and filter.
        for (int row = 0; row < List().GetItemCount(); ++row) numbers.push_back(List().GetRows().GetNumber(row));
        return numbers;
    }
    wxString Header(int column) const
    {
        wxListItem item;
        // GetColumn fills in only the parts named in the mask; without the text flag the header
        // would not be fetched.
        item.SetMask(wxLIST_MASK_TEXT);
        List().GetColumn(column, item);
        return item.GetText();
    }
    // Rows count from 0 in the order now displayed, so the same index can mean another tool after
    // a sort. True means the list reported that row as selected.
    bool ClickRow(int row)
    {
        return ClickAt(&List(), RowPoint(&List(), row), [&] { return List().GetSelectedRow() == row; });
    }

    ToolListDialog* dialog = nullptr;
};

} // namespace

TEST_F(ToolListDialogTest, ColumnsAndTitleFollowTheToolKind)
{
    ToolRecord steel = Tool(1, 0, "S");
    steel.maxRpm = 24000;
    steel.material = "Steel";
    Add(steel);
    struct Case {
        int machineType;
        const char* title;
        const char* column11;
        const char* cell11;
    };
    // One record serves all three kinds: column 11 takes its maxRpm for milling and its material
    // for plasma and waterjet.
    for (const Case& c : {Case{MachineTypeMilling, "Tool List", "Max.S", "24000.0"},
                          Case{MachineTypePlasma, "Material List", "Mat.", "Steel"},
                          Case{MachineTypeWaterjet, "Material List", "Mat.", "Steel"}}) {
        // The machine type is set before the dialog is built, and each pass builds a new one, so
        // title and columns are tested as construction leaves them.
        TheGeneralConfig.MachineType = c.machineType;
        ToolListDialog list(nullptr);
        EXPECT_EQ(list.GetTitle(), c.title);
        // The checks below read column 11, so a wrong column count ends the test here.
        ASSERT_EQ(list.GetList()->GetColumnCount(), ToolListCtrl::NumColumns);
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list.GetList()->GetColumn(11, item);
        EXPECT_EQ(item.GetText(), c.column11) << c.title;
        EXPECT_EQ(list.GetList()->GetItemText(0, 11), c.cell11) << c.title;
        EXPECT_EQ(list.GetList()->GetItemText(0, 1), "1");
        list.Destroy();
    }
}

TEST_F(ToolListDialogTest, ClickedHeadersSortAndTheRowButtonsFollowTheSelection)
{
    Add(Tool(1, 0, "drill", 6, 50));
    Add(Tool(4, 2, "Drill", 3, 40));
    Add(Tool(7, 0, "Ball", 6, 20));
    Open();
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 4, 7})) << "by number";
    EXPECT_FALSE(dialog->GetEditButton()->IsEnabled());
    EXPECT_FALSE(dialog->GetRemoveButton()->IsEnabled());
    EXPECT_EQ(Header(3), "Name");

    ASSERT_TRUE(ClickRow(1));
    EXPECT_TRUE(dialog->GetEditButton()->IsEnabled());
    EXPECT_TRUE(dialog->GetRemoveButton()->IsEnabled());

    // "Name": upper case first; twice the same order; the selection stays where it was.
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(ClickAt(&List(), HeaderPoint(&List(), 3), [&] { return List().GetSortColumn() == 3; }));
        // "Ball", "Drill", "drill" is the order by character code: B before D, and both before the
        // lower case d.
        EXPECT_EQ(Numbers(), (std::vector<int>{7, 4, 1})) << click;
    }
    // Tool 4 is in the middle row of both orders, 1, 4, 7 and 7, 4, 1, so index 1 still means the
    // same tool.
    EXPECT_EQ(List().GetSelectedRow(), 1);
    EXPECT_TRUE(dialog->GetEditButton()->IsEnabled());
    // "Dia1": equal diameters by number.
    ASSERT_TRUE(ClickAt(&List(), HeaderPoint(&List(), 4), [&] { return List().GetSortColumn() == 4; }));
    // Tool 4 has diameter 3, tools 1 and 7 both have 6. The list stood at 7, 4, 1 before this
    // click, so 1 ahead of 7 shows that ties go by number and not by the previous order.
    EXPECT_EQ(Numbers(), (std::vector<int>{4, 1, 7}));
    KeepPicture(dialog);

    // A click below the rows deselects.
    ASSERT_TRUE(ClickAt(&List(), BelowRowsPoint(&List()), [&] { return List().GetSelectedRow() == -1; }));
    EXPECT_FALSE(dialog->GetEditButton()->IsEnabled());
    // Sorting and selecting do not count as changes to the table.
    EXPECT_FALSE(dialog->IsModified());
}

TEST_F(ToolListDialogTest, AddAsksBeforeOverwritingAndCancelReopensTheEditor)
{
    ToolRecord three = Tool(3, 5, "three", 4, 10);
    three.type = 3;
    Add(three);
    Add(Tool(7, 5, "seven"));
    Open();
    ASSERT_TRUE(ClickRow(0));

    // The fields are looked up in the dialog passed to each step, so the same finders work for the
    // first editor and for the reopened one.
    const auto number = [](wxDialog& d) -> wxWindow* { return Editor(d).GetNumberField(); };
    const auto name = [](wxDialog& d) -> wxWindow* { return Editor(d).GetNameField(); };
    // The operator has to exist before Add is pressed: it works through the steps and answers the
    // boxes while PressButton is still running.
    DialogOperator op;
    std::vector<std::string> openedWith;
    // Notes number, place and name at each opening, which shows both how often the editor came up
    // and what it was filled with.
    op.onOpen = [&](wxDialog& d) {
        openedWith.push_back(Editor(d).GetNumberField()->GetValue().utf8_string() + "/" +
                             Editor(d).GetPlaceField()->GetValue().utf8_string() + " " +
                             Editor(d).GetNameField()->GetValue().utf8_string());
    };
    // The first Ok meets the existing tool 7 at place 5 and raises the question. Cancel brings the
    // editor back, where only the number is changed to 8, and the second Ok adds the tool without
    // another question.
    op.steps = {DialogOperator::Enter(number, "7"), DialogOperator::Enter(name, "new seven"), Ok(),
                DialogOperator::Enter(number, "8"), Ok()};
    op.boxAnswers = {wxID_CANCEL};
    PressButton(dialog->GetAddButton());
    EXPECT_TRUE(op.steps.empty());
    // A copy of the selected tool with the first free number; then the values entered.
    EXPECT_EQ(openedWith, (std::vector<std::string>{"1/5 three", "7/5 new seven"}));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "Tool with same number already exists\nDo you want to overwrite it?");
    EXPECT_EQ(op.boxes[0].caption, "Add Tool");
    EXPECT_EQ(Numbers(), (std::vector<int>{3, 7, 8}));
    ToolRecord added;
    // The place was never typed, so finding the tool at place 5 shows that it was copied along
    // with the type.
    ASSERT_TRUE(GlobalToolTable.GetTool(added, 8, 5));
    EXPECT_EQ(added.type, 3) << "copied from T3";
    EXPECT_EQ(added.name, "new seven");
    EXPECT_TRUE(dialog->IsModified());

    // Remove asks nothing.
    ASSERT_TRUE(ClickRow(2));
    PressButton(dialog->GetRemoveButton());
    EXPECT_EQ(Numbers(), (std::vector<int>{3, 7}));
}

TEST_F(ToolListDialogTest, UsedToolsOnlyAndMoveAtcToTool)
{
    Add(Tool(2, 0, "two"));
    Add(Tool(2, 3, "two spare"));
    Add(Tool(5, 4, "five"));
    {
        // Built while the macro file does not exist yet, to see the button hidden.
        ToolListDialog without(nullptr);
        EXPECT_FALSE(without.GetMoveAtcButton()->IsShown()) << "no M61.txt";
        without.Destroy();
    }
    // The stream below creates a file but no folders, so the folder must come first. The temporary
    // stream closes at the end of its statement, which completes the file before Open builds the
    // dialog.
    std::filesystem::create_directories(GetMacroDir());
    std::ofstream(std::filesystem::path(GetMacroDir()) / "M61.txt") << "%\n";
    Open();
    EXPECT_TRUE(dialog->GetMoveAtcButton()->IsShown());

    dialog->SetUsedToolsOnly(true);
    EXPECT_TRUE(dialog->GetUsedOnlyBox()->GetValue());
    EXPECT_EQ(List().GetItemCount(), 0) << "no program marked a tool";
    GlobalToolTable.MarkUsed(2);
    // Set again although it is already on, so that the filter is applied with the new mark.
    dialog->SetUsedToolsOnly(true);
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 2})) << "a number at two places as a whole";
    // Without the filter row 0 is tool 2 at place 0 and row 2 is tool 5 at place 4, which the
    // clicks below depend on.
    dialog->SetUsedToolsOnly(false);

    std::vector<std::string> ran;
    // The runner only collects the command lines, so the test can compare them afterwards.
    dialog->SetCommandRunner([&](const std::string& line) { ran.push_back(line); });
    {
        DialogOperator op;
        op.boxAnswers = {wxID_OK};
        PressButton(dialog->GetMoveAtcButton());
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, "No tool selected.");
        EXPECT_TRUE(ran.empty());
    }
    ASSERT_TRUE(ClickRow(0));
    PressButton(dialog->GetMoveAtcButton());
    EXPECT_EQ(ActiveMachineState.load()->GetVar(0), 2.0) << "place 0: the tool number";
    ASSERT_TRUE(ClickRow(2));
    PressButton(dialog->GetMoveAtcButton());
    // Tool 5 sits at place 4, so variable 0 receives 4 and not the tool number.
    EXPECT_EQ(ActiveMachineState.load()->GetVar(0), 4.0) << "the place";
    // Both moves issue the same command; the target differs only in variable 0.
    EXPECT_EQ(ran, (std::vector<std::string>{"M61", "M61"}));
    EXPECT_FALSE(dialog->IsModified());

    // The exports ask for a file to save, and before replacing one.
    const long style = dialog->GetExportDialog()->GetWindowStyleFlag();
    EXPECT_TRUE(style & wxFD_SAVE);
    EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);
}
