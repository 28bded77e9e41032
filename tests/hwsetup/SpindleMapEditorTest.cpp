// The lead-screw map editor's rows: entering a new point, re-sorting on a nominal edit,
// backlash typed as a difference, removing rows, the two stroke ends of an empty table,
// the status line of a failed build and the axis list of doubled axes.

#include "hwsetup/SpindleMapEditor.h"

#include "core/AxisAssignment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Points = std::vector<SpindleMappingPoint>;

// Copies the points out in index order, so the ElementsAre checks built on it pin the order of the
// table as well as its values.
Points EditorPointsOf(const SpindleMapping& table)
{
    Points points;
    for (int i = 0; i < table.GetNumPoints(); ++i) {
        SpindleMappingPoint p;
        table.GetPoint(i, p);
        points.push_back(p);
    }
    return points;
}

// Compares within 1e-9 because sums such as 50.02 + 0.1 need not equal the literal 50.12 exactly
// in binary floating point.
MATCHER_P3(IsPoint, nominal, forward, backward, "")
{
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    return near(arg.drivePos, nominal) && near(arg.dispPosForw, forward) && near(arg.dispPosBack, backward);
}

// A table of stroke 0..100 holding (0,0,0), (50,50.02,50.05), (100,100,100).
class SpindleMapEditorTest : public testing::Test {
protected:
    // Only adds points and never clears, so a test that calls it again must first put an empty
    // table in place, or every point would be there twice.
    void SetUp() override
    {
        table_.AddPoint(0, 0, 0);
        table_.AddPoint(50, 50.02, 50.05);
        table_.AddPoint(100, 100, 100);
    }
    void Open(bool backlashColumns)
    {
        editor_.SetBacklashColumns(backlashColumns);
        editor_.Select(&table_, 0, 100);
    }

    // The editor edits this table through the pointer given to Select. Declared before the editor,
    // the table is destroyed after it.
    SpindleMapping table_;
    SpindleMapEditor editor_;
};

TEST_F(SpindleMapEditorTest, RowsShowTheTableWithSixDecimals)
{
    Open(true);
    ASSERT_EQ(editor_.RowCount(), 3);
    // The fourth cell is backward minus forward: 50.05 - 50.02 = 0.03.
    EXPECT_EQ(editor_.GetRow(1), (SpindleMapEditor::Row{"50.000000", "50.020000", "50.050000", "0.030000"}));
    Open(false);
    // With the columns off the last two cells are empty, though the table still holds 50.05 as the
    // backward position.
    EXPECT_EQ(editor_.GetRow(1), (SpindleMapEditor::Row{"50.000000", "50.020000", "", ""}));
}

// "Add", then the cells in the order typed: the point joins the table after the last
// required column, at its place in nominal order.
TEST_F(SpindleMapEditorTest, NewRowBecomesAPointOnceItsColumnsAreEdited)
{
    struct Case {
        const char* name;
        bool backlash;
        std::vector<std::pair<int, const char*>> edits;
        // Counted from 1. In each case it equals the number of edits, so the row number from Add
        // is not used after the point has taken its sorted place.
        int addedAfter; // edits until the point is added
        SpindleMappingPoint point;
    };
    // Without backlash columns the backward position takes the forward value, hence 25.01 twice.
    // Unreadable text counts as an entry of 0, so "abc" still fulfils the nominal column.
    const std::vector<Case> cases = {
        {"nominal, forward", false, {{0, "25"}, {1, "25.01"}}, 2, {25, 25.01, 25.01}},
        {"forward first", false, {{1, "25.01"}, {0, "25"}}, 2, {25, 25.01, 25.01}},
        {"backlash column does not count", false, {{3, "1"}, {0, "25"}, {1, "25.01"}}, 3, {25, 25.01, 25.01}},
        {"backlash on: backward needed", true, {{0, "75"}, {1, "75.01"}, {2, "75.03"}}, 3, {75, 75.01, 75.03}},
        {"backlash on: column 3 ignored", true, {{0, "75"}, {3, "9"}, {1, "75.01"}, {2, "75.03"}}, 4,
         {75, 75.01, 75.03}},
        {"text is no number: 0", false, {{0, "abc"}, {1, "0.001"}}, 2, {0, 0.001, 0.001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a fresh table empties the same object, so its address stays the same for the
        // editor; SetUp then fills in the three points again.
        table_ = SpindleMapping();
        SetUp();
        Open(c.backlash);
        const int row = editor_.Add();
        EXPECT_EQ(row, 3);
        EXPECT_EQ(editor_.Add(), 3) << "a second Add returns to the pending row";
        // One bit per column still to be typed, bit n for column n: 7 = 1 + 2 + 4 is nominal,
        // forward and backward, 3 = 1 + 2 leaves backward out.
        EXPECT_EQ(editor_.GetPendingMask(), c.backlash ? 7 : 3);
        for (size_t e = 0; e < c.edits.size(); ++e) {
            const auto result = editor_.EditCell(row, c.edits[e].first, c.edits[e].second);
            // True for exactly one edit, the one that completes the row. Before it the table must
            // keep its 3 points and the plot must not be refreshed.
            const bool added = static_cast<int>(e) + 1 == c.addedAfter;
            EXPECT_EQ(result.refreshPlot, added) << "edit " << e;
            EXPECT_EQ(table_.GetNumPoints(), added ? 4 : 3) << "edit " << e;
        }
        EXPECT_EQ(editor_.GetPendingRow(), -1);
        EXPECT_EQ(editor_.RowCount(), 4);
        bool found = false;
        // Searches the whole table because the place depends on the nominal value. All three
        // values are compared since the "abc" case adds (0, 0.001, 0.001) beside the existing (0,
        // 0, 0), which a look at the nominal alone would accept.
        for (const auto& p : EditorPointsOf(table_))
            found |= p.drivePos == c.point.drivePos && p.dispPosForw == c.point.dispPosForw &&
                     p.dispPosBack == c.point.dispPosBack;
        EXPECT_TRUE(found);
    }
}

TEST_F(SpindleMapEditorTest, NominalEditPastANeighbourMovesTheRowAndTheCursor)
{
    Open(false);
    // Nominal 0 becomes 60, which lies between 50 and 100, so the point moves from row 0 to row 1
    // and takes its forward and backward values of 0 along.
    auto result = editor_.EditCell(0, SpindleMapEditor::ColNominal, "60");
    EXPECT_TRUE(result.rowsRebuilt);
    EXPECT_EQ(result.cursorRow, 1);
    EXPECT_THAT(EditorPointsOf(table_), testing::ElementsAre(IsPoint(50, 50.02, 50.05), IsPoint(60, 0, 0),
                                                       IsPoint(100, 100, 100)));
    EXPECT_EQ(editor_.Cell(1, 0), "60.000000");
    // The same value again stores nothing and moves nothing.
    result = editor_.EditCell(1, SpindleMapEditor::ColNominal, "60.0");
    // "60.0" differs from the shown "60.000000" as text but is the same number, and a cursor row
    // of -1 means there is no row to move to.
    EXPECT_FALSE(result.rowsRebuilt);
    EXPECT_EQ(result.cursorRow, -1);
}

TEST_F(SpindleMapEditorTest, BacklashColumnStoresForwardPlusTheDifference)
{
    Open(true);
    editor_.EditCell(1, SpindleMapEditor::ColBacklash, "0.1");
    // 50.02 + 0.1 = 50.12; the forward position is left alone and the backward cell is rewritten
    // to match.
    EXPECT_THAT(EditorPointsOf(table_)[1], IsPoint(50, 50.02, 50.12));
    EXPECT_EQ(editor_.Cell(1, 2), "50.120000");
    // A negative backlash stores backward = forward; the cell keeps what was typed.
    editor_.EditCell(1, SpindleMapEditor::ColBacklash, "-0.2");
    // The plain sum would be 50.02 - 0.2 = 49.82, below forward, so the stored value stops at
    // 50.02.
    EXPECT_THAT(EditorPointsOf(table_)[1], IsPoint(50, 50.02, 50.02));
    EXPECT_EQ(editor_.Cell(1, 2), "50.020000");
    EXPECT_EQ(editor_.Cell(1, 3), "-0.2");
    // A forward edit shows the new difference.
    editor_.EditCell(1, SpindleMapEditor::ColForward, "50");
    // Backward stays at 50.02 while forward drops to 50, so the cell shows 0.02 and the typed
    // "-0.2" is gone.
    EXPECT_EQ(editor_.Cell(1, 3), "0.020000");
}

TEST_F(SpindleMapEditorTest, RemovesExactlyTheSelectedRows)
{
    // Added after 100, yet these points take their places by nominal value, which the row numbers
    // below rely on.
    table_.AddPoint(25, 25, 25);
    table_.AddPoint(75, 75, 75);
    Open(false);
    // Rows 0 25 50 75 100: removing rows 2 and 3 (50 and 75), given in any order.
    editor_.Remove({3, 2});
    // Both numbers mean rows as they stood before the call; 100 then moves up from row 4 to row 2.
    EXPECT_THAT(EditorPointsOf(table_), testing::ElementsAre(IsPoint(0, 0, 0), IsPoint(25, 25, 25), IsPoint(100, 100, 100)));
    // A pending row removed is only dropped; the next Add appends a fresh one.
    const int pending = editor_.Add();
    // Only the nominal is typed, so the forward column is still open and the row has not become a
    // point.
    editor_.EditCell(pending, 0, "30");
    editor_.Remove({pending});
    EXPECT_EQ(editor_.GetPendingRow(), -1);
    EXPECT_EQ(table_.GetNumPoints(), 3);
    EXPECT_EQ(editor_.Add(), 3);
    // The "30" typed into the dropped row must not reappear in the new one.
    EXPECT_EQ(editor_.Cell(3, 0), "");
}

TEST_F(SpindleMapEditorTest, FewerThanTwoPointsShowTheStrokeEnds)
{
    editor_.SetBacklashColumns(true);
    editor_.Select(&table_, -10, 250);
    editor_.ClearAll();
    // ClearAll does not leave the table empty: it puts in the two ends passed to Select, each with
    // displayed positions equal to the nominal.
    EXPECT_THAT(EditorPointsOf(table_), testing::ElementsAre(IsPoint(-10, -10, -10), IsPoint(250, 250, 250)));
    EXPECT_EQ(editor_.RowCount(), 2);
    EXPECT_TRUE(editor_.Build());
    EXPECT_EQ(editor_.StatusLine("X"), "");
    // Without a table nothing is edited or addressed.
    SpindleMapEditor none;
    none.Select(nullptr, 0, 100);
    EXPECT_EQ(none.Add(), -1);
    EXPECT_EQ(none.RowCount(), 0);
    // A failed build without a table has no status text, so an empty status line alone does not
    // prove success.
    EXPECT_FALSE(none.Build());
    EXPECT_EQ(none.StatusLine("X"), "");
}

TEST(SpindleMapStatus, FailedBuildsNameTheProblemAndWhere)
{
    struct Case {
        const char* name;
        std::vector<SpindleMappingPoint> points;
        // Empty means the build must succeed; the check on Build below derives its expected result
        // from this.
        std::string line;
    };
    // On a stroke of 100, a point off by 1.5 is refused while one off by 0.5 passes. A repeated
    // nominal of 40 fails even though its forward positions still rise.
    const std::vector<Case> cases = {
        {"deviation", {{0, 0, 0}, {50, 51.5, 51.5}, {100, 100, 100}},
         "Error: position deviation too high (>1%) at X=50.000"},
        {"corrected", {{0, 0, 0}, {50, 50.5, 50.5}, {100, 100, 100}}, ""},
        {"equal nominals", {{0, 0, 0}, {40, 40, 40}, {40, 40.01, 40.01}, {100, 100, 100}},
         "Error: function is not monotonically increasing at X=40.000"},
        {"first point 11 % off", {{11, 11, 11}, {100, 100, 100}}, "Error: range does not match axis stroke at X=11.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpindleMapping table;
        for (const auto& p : c.points) table.AddPoint(p.drivePos, p.dispPosForw, p.dispPosBack);
        SpindleMapEditor editor;
        editor.Select(&table, 0, 100);
        EXPECT_EQ(editor.Build(), c.line.empty());
        EXPECT_EQ(editor.StatusLine("X"), c.line);
    }
    // With its own backlash on, a backward position below forward.
    SpindleMapping table;
    table.AddPoint(0, 0, 0);
    table.AddPoint(50, 50.1, 50.0);
    table.AddPoint(100, 100, 100);
    // This is the table's own switch, apart from the editor's backlash columns. Forward is only
    // 0.1 off at 50, well within what passed above, so the backward position of 50.0 below 50.1 is
    // what fails the build.
    table.EnableBacklash(true);
    SpindleMapEditor editor;
    editor.Select(&table, 0, 100);
    EXPECT_FALSE(editor.Build());
    EXPECT_EQ(table.GetStatus(), SpindleMapping::StatusBacklash);
}

TEST(SpindleMapAxisList, DoubledAxesAreNumberedAndTheListStopsAtAnUnusedMotor)
{
    struct Case {
        // The index is the motor and the value its axis id, 0 for an unused motor. In the second
        // case motor 4 is unused, so A on motor 5 is not listed; in the last, motor 0 is unused
        // and the list is empty.
        MotorAxisIds ids;
        // Doubled X and Y get a bare digit, as in "X1", while doubled A gets a slash, as in "A/1".
        std::vector<std::string> names;
        std::vector<int> motors;
    };
    // Ids: 1 X, 2 Y, 3 Z, 4 A.
    const std::vector<Case> cases = {
        {{1, 1, 2, 3, 0, 0, 0, 0, 0}, {"X1", "X2", "Y", "Z"}, {0, 1, 2, 3}},
        {{1, 2, 2, 3, 0, 4, 0, 0, 0}, {"X", "Y1", "Y2", "Z"}, {0, 1, 2, 3}},
        {{1, 2, 4, 4, 0, 0, 0, 0, 0}, {"X", "Y", "A/1", "A/2"}, {0, 1, 2, 3}},
        {{0, 1, 2, 3, 0, 0, 0, 0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        AxisAssignment assignment;
        assignment.Build(c.ids, {});
        std::vector<std::string> names;
        std::vector<int> motors;
        for (const auto& entry : ListMappedMotors(assignment)) {
            names.push_back(entry.name);
            motors.push_back(entry.motor);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(motors, c.motors);
    }
}

} // namespace
