// "Spindle Mapping" on a machine with X on motors 0 and 1, Y and Z, stroke 0..100 on X:
// the status line of a table that cannot be used and the curves of one that can, a new
// point entered into the grid, rows removed, backlash columns, "Clear all", and a machine
// whose motor 0 drives no axis.
#include "hwsetupgui/SpindleMapDialog.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "machine/SpindleMapping.h"

#include "DialogOperator.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Throws std::bad_cast when the open dialog is not the mapping editor, which ends a step that
// would otherwise work on a wrong window.
SpindleMapDialog& MapEditorOf(wxDialog& d)
{
    return dynamic_cast<SpindleMapDialog&>(d);
}

// The operator's edit of a cell as the grid reports it once the editor closes.
void TypeIntoCell(SpindleMapDialog& d, int row, int column, const char* text)
{
    // SetCellValue stores the text but reports nothing, so the change event is sent separately.
    // The text must be in the cell first, since the event carries only the row and column.
    wxGrid* grid = d.GetGrid();
    grid->SetCellValue(row, column, text);
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, column);
    grid->ProcessWindowEvent(changed);
}

// Reads the cells as displayed texts, so the comparisons also fix the six decimals and the row
// order.
std::vector<std::string> MapGridColumn(wxGrid* grid, int column)
{
    std::vector<std::string> cells;
    for (int r = 0; r < grid->GetNumberRows(); ++r) cells.push_back(grid->GetCellValue(r, column).utf8_string());
    return cells;
}

// The mapping tables, the axis assignment and the machine configuration are all globals, which is
// why they are set before each test and put back after it.
class SpindleMapDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // One entry per motor, holding the number of the axis it drives, with 0 for none. Motors 0
        // and 1 share X, motor 2 has Y and motor 3 has Z.
        TheAxisAssignment.Build({1, 1, 2, 3, 0, 0, 0, 0, 0}, {});
        TheMachineConfig.Axes[0].MinPosition = 0.0;
        TheMachineConfig.Axes[0].MaxPosition = 100.0;
        // Index 1 is Y. Its stroke differs from that of X at both ends, so a dialog that shows the
        // wrong axis is noticed.
        TheMachineConfig.Axes[1].MinPosition = -50.0;
        TheMachineConfig.Axes[1].MaxPosition = 250.0;
        // Clears tables that an earlier test in the same process may have filled.
        for (SpindleMapping& map : AxisMappings) map.Reset();
    }
    void TearDown() override
    {
        for (SpindleMapping& map : AxisMappings) map.Reset();
        TheAxisAssignment = AxisAssignment();
        TheMachineConfig = MachineConfig();
    }
};

// Opens on a table with one bad point, corrects that point in the grid and expects the status line
// and the curves to follow.
TEST_F(SpindleMapDialogTest, StatusLineNamesTheFailureUntilTheValueIsCorrected)
{
    SpindleMapping& map = AxisMappings[0];
    map.AddPoint(0, 0, 0);
    // 1.5 off at position 50, which the table refuses as more than 1 percent. The correction to
    // 50.5 below leaves 0.5 and is accepted.
    map.AddPoint(50, 51.5, 51.5);
    map.AddPoint(100, 100, 100);
    map.EnableMapping(true);
    SpindleMapDialog dialog(nullptr);
    // One entry for each of the four motors that drive an axis. Motor 1 is the second one on X and
    // is listed as "X2".
    EXPECT_EQ(dialog.GetAxisChoice()->GetCount(), 4u);
    EXPECT_EQ(dialog.GetAxisChoice()->GetString(1), "X2");
    EXPECT_EQ(dialog.GetStatusLine()->GetLabel(), "Error: position deviation too high (>1%) at X1=50.000");
    // The box shows whether the mapping is in effect, not what was asked for: the table was
    // enabled above, but its bad point keeps it from being used.
    EXPECT_FALSE(dialog.GetEnableMapping()->IsChecked());
    EXPECT_TRUE(map.IsMappingEnabled()) << "the table's own flag stays";
    // A table that cannot be used is taken off the curve, so nothing is drawn from it; after the
    // correction the curve points to the table again.
    EXPECT_EQ(dialog.GetCurve(true)->GetTable(), nullptr);

    DialogOperator op;
    op.steps = {
        DialogOperator::Do([](wxDialog& d) { TypeIntoCell(MapEditorOf(d), 1, 1, "50.5"); }),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(MapEditorOf(d).GetStatusLine()->GetLabel(), "");
            EXPECT_EQ(MapEditorOf(d).GetCurve(true)->GetTable(), &AxisMappings[0]);
            EXPECT_EQ(MapEditorOf(d).GetCurve(false)->GetTable(), &AxisMappings[0]);
            // Both point layers show the forward deviations while no motor has backlash on.
            EXPECT_EQ(MapEditorOf(d).GetPointLayer(false)->GetYs(), (std::vector<double>{0, 0.5, 0}));
            // Taken while the dialog is open and the curves are valid, so the picture shows the
            // corrected state.
            EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    SpindleMappingPoint point;
    // Reads the point from the global table, which shows that the edit reached the mapping itself
    // and not only the grid.
    map.GetPoint(1, point);
    EXPECT_EQ(point.dispPosForw, 50.5);
}

// Follows one point from an empty row, through sorting, to its removal; each edit depends on the
// row order left by the one before.
TEST_F(SpindleMapDialogTest, AddEntersANewPointAndRemoveTakesTheSelectedRows)
{
    SpindleMapDialog dialog(nullptr);
    // A new machine's table shows the two stroke ends.
    EXPECT_EQ(MapGridColumn(dialog.GetGrid(), 0), (std::vector<std::string>{"0.000000", "100.000000"}));
    DialogOperator op;
    // Makes a condition on the number of rows, so a click counts as done only when the grid has
    // grown or shrunk to it.
    const auto rows = [](int n) { return [n](wxDialog& d) { return MapEditorOf(d).GetGrid()->GetNumberRows() == n; }; };
    op.steps = {
        DialogOperator::Click([](wxDialog& d) { return MapEditorOf(d).GetAddButton(); }, rows(3)),
        DialogOperator::Do([](wxDialog& d) {
            // Row 2 is the new, empty one at the end. With only its position filled the table
            // keeps its two points.
            TypeIntoCell(MapEditorOf(d), 2, 0, "50");
            EXPECT_EQ(AxisMappings[0].GetNumPoints(), 2) << "the point waits for its forward position";
            // The forward position completes the point. It is then sorted in, so 50 moves from row
            // 2 to row 1, between 0 and 100.
            TypeIntoCell(MapEditorOf(d), 2, 1, "50.02");
            EXPECT_EQ(MapGridColumn(MapEditorOf(d).GetGrid(), 0),
                      (std::vector<std::string>{"0.000000", "50.000000", "100.000000"}));
            // Changing 0 to 75 gives 50, 75, 100 after sorting, so the edited row goes from 0 to
            // 1. Removing row 1 below takes out the 75 and leaves 50 and 100.
            TypeIntoCell(MapEditorOf(d), 0, 0, "75");
            EXPECT_EQ(MapEditorOf(d).GetGrid()->GetGridCursorRow(), 1) << "the cursor follows the moved row";
            // The moved row is selected with the cursor.
            MapEditorOf(d).GetGrid()->SelectRow(1);
            EXPECT_TRUE(MapEditorOf(d).GetRemoveButton()->IsEnabled());
        }),
        DialogOperator::Click([](wxDialog& d) { return MapEditorOf(d).GetRemoveButton(); }, rows(2)),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(MapGridColumn(dialog.GetGrid(), 0), (std::vector<std::string>{"50.000000", "100.000000"}));
    // With the selected row gone nothing is left to remove, so the button is disabled again.
    EXPECT_FALSE(dialog.GetRemoveButton()->IsEnabled());
}

// Covers the extra columns, a negative backlash and both answers to the question asked before
// clearing.
TEST_F(SpindleMapDialogTest, BacklashColumnsFollowTheBoxAndClearAllAsksFirst)
{
    SpindleMapping& map = AxisMappings[0];
    map.AddPoint(0, 0, 0);
    // Forward 50.02 and backward 50.05 give the backlash of 0.03 that is expected in the fourth
    // column.
    map.AddPoint(50, 50.02, 50.05);
    map.AddPoint(100, 100, 100);
    SpindleMapDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetGrid()->GetNumberCols(), 2);
    DialogOperator op;
    // Used in order: the first question is answered No, the second Yes.
    op.boxAnswers = {wxID_NO, wxID_YES};
    op.steps = {
        DialogOperator::Click([](wxDialog& d) { return MapEditorOf(d).GetEnableBacklash(); },
                              [](wxDialog& d) { return MapEditorOf(d).GetGrid()->GetNumberCols() == 4; }),
        DialogOperator::Do([](wxDialog& d) {
            // Column 3 is the difference between the backward and the forward position, 50.05 -
            // 50.02 = 0.03 in the middle row and 0 at the ends.
            EXPECT_EQ(MapGridColumn(MapEditorOf(d).GetGrid(), 3), (std::vector<std::string>{"0.000000", "0.030000", "0.000000"}));
            EXPECT_TRUE(IsAnyAxisBacklashEnabled()) << "motor 0's table is built";
            EXPECT_EQ(MapEditorOf(d).GetPointLayer(false)->GetPen().GetColour(), *wxRED);
            // A backlash of -1 would put the backward position at 49.02. It is taken as no
            // backlash instead, so column 2 shows the forward position 50.02.
            TypeIntoCell(MapEditorOf(d), 1, 3, "-1");
            EXPECT_EQ(MapEditorOf(d).GetGrid()->GetCellValue(1, 2), "50.020000");
        }),
        DialogOperator::Click([](wxDialog& d) { return MapEditorOf(d).GetClearButton(); },
                              [&op](wxDialog&) { return op.boxes.size() == 1; }),
        DialogOperator::Click([](wxDialog& d) { return MapEditorOf(d).GetClearButton(); },
                              [](wxDialog& d) { return MapEditorOf(d).GetGrid()->GetNumberRows() == 2; }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
    };
    dialog.ShowModal();
    // Two boxes show that both clicks asked. The first click waits only for its box, the second
    // for a grid of two rows, which the three-point table can reach only through the Yes.
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0].caption, "Clear Table Data");
    // Clearing does not leave the table empty: the two ends of the stroke are filled in again, as
    // for a new machine.
    EXPECT_EQ(map.GetNumPoints(), 2);
}

TEST_F(SpindleMapDialogTest, AnotherAxisShowsItsOwnStroke)
{
    SpindleMapDialog dialog(nullptr);
    // Entry 2 follows X and X2, so it is motor 2 on Y. Selecting it sends no event, so one is
    // processed by hand.
    dialog.GetAxisChoice()->SetSelection(2);
    wxCommandEvent chosen(wxEVT_CHOICE, dialog.GetAxisChoice()->GetId());
    dialog.GetAxisChoice()->ProcessWindowEvent(chosen);
    EXPECT_EQ(dialog.GetSelectedMotor(), 2);
    EXPECT_EQ(MapGridColumn(dialog.GetGrid(), 0), (std::vector<std::string>{"-50.000000", "250.000000"}));
    // The plot may leave a margin around the stroke, so it only has to reach at least both ends.
    EXPECT_LE(dialog.GetPlot()->GetXmin(), -50.0);
    EXPECT_GE(dialog.GetPlot()->GetXmax(), 250.0);
}

TEST_F(SpindleMapDialogTest, NothingToEditWhenMotorZeroDrivesNoAxis)
{
    // Replaces the assignment made in SetUp: motor 0 now has no axis, although motors 1 to 3 still
    // do. It must be done before the dialog is built, which fills its list of axes from it.
    TheAxisAssignment.Build({0, 1, 2, 3, 0, 0, 0, 0, 0}, {});
    SpindleMapDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetAxisChoice()->GetCount(), 0u);
    // The vector type is spelled out because the getters return pointers to different control
    // classes, which a plain braced list could not bring to one type.
    for (wxWindow* w : std::vector<wxWindow*>{dialog.GetGrid(), dialog.GetAddButton(), dialog.GetImportButton(),
                                              dialog.GetExportButton(), dialog.GetEnableMapping(),
                                              dialog.GetEnableAllAxes(), dialog.GetClearButton()})
        EXPECT_FALSE(w->IsEnabled()) << w->GetLabel();
    // With no axis to take a stroke from, opening the dialog must not add the two end points it
    // gives a new table.
    for (const SpindleMapping& map : AxisMappings) EXPECT_EQ(map.GetNumPoints(), 0);
}

} // namespace
