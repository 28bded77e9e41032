#pragma once

// The lead-screw map editor without its window: the list of motors offered, the grid's
// cell texts of the selected motor's table, the new row being entered, re-sorting when a
// nominal position changes, removing rows, and the validation with the status line it
// gives.
//
// The editor edits the table it is given in place (one of AxisMappings); the grid of the
// dialog shows Cell(row, column) for every row and hands every edit of the operator to
// EditCell. Rows are points in nominal order; while a new row is entered it stands at the
// end and becomes a point only once its required columns are all edited (nominal and
// forward, and backward when the backlash columns are shown). Any rebuild of the rows
// from the table drops such a row. Without a table (a machine whose motor 0 drives no
// axis) every operation does nothing. GUI thread only, like the tables it edits.

#include "core/AxisIds.h"
#include "machine/SpindleMapping.h"

#include <array>
#include <string>
#include <vector>

class AxisAssignment;

// One entry of the editor's axis list: the text shown and the motor it stands for.
struct SpindleMapAxisEntry {
    std::string name;
    int motor = 0;
};

// The motors 0, 1, ... up to the first that drives no axis, each named by its axis; the
// two motors of a doubled X, Y or Z read "X1" and "X2" (and so on). The two motors of
// another doubled axis read its name with "/1" and "/2".
std::vector<SpindleMapAxisEntry> ListMappedMotors(const AxisAssignment& assignment);

// The text of a cell value ("%1.6f").
std::string FormatCellValue(double value);

// "Error: <message> at <axis>=<position>" for a failed build (translated), empty for
// status 0.
std::string SpindleMapStatusLine(int status, const std::string& axisName, double position);

class SpindleMapEditor {
public:
    enum Column { ColNominal = 0, ColForward = 1, ColBackward = 2, ColBacklash = 3, NumColumns = 4 };
    using Row = std::array<std::string, NumColumns>;

    // What an edit asks of the window besides showing the cells again.
    struct EditResult {
        bool rowsRebuilt = false; // the rows were rebuilt from the table
        bool refreshPlot = false; // the table changed: build and plot it again
        int cursorRow = -1;       // the grid cursor goes to column 0 of this row
    };

    // Selects the table (none: nothing to edit) and its axis's stroke, and rebuilds the
    // rows from it.
    void Select(SpindleMapping* table, double strokeMin, double strokeMax);
    SpindleMapping* GetTable() const { return table_; }
    double GetStrokeMin() const { return strokeMin_; }
    double GetStrokeMax() const { return strokeMax_; }

    // Whether the backward and backlash columns are shown; setting it does not rebuild.
    void SetBacklashColumns(bool on) { backlashColumns_ = on; }
    bool HasBacklashColumns() const { return backlashColumns_; }

    int RowCount() const { return static_cast<int>(rows_.size()); }
    const Row& GetRow(int row) const { return rows_[static_cast<size_t>(row)]; }
    const std::string& Cell(int row, int column) const { return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
    int GetPendingRow() const { return pendingRow_; }
    int GetPendingMask() const { return pendingMask_; }

    // Rebuilds the rows from the table; a table of fewer than 2 points is first reset to
    // the two stroke ends. Drops a pending row.
    void RefreshRows();
    // The table becomes the two stroke ends, all three positions equal.
    void ResetToStroke();

    // Appends the new row (unless one is pending) and returns its index.
    int Add();
    // The operator typed `text` into the cell.
    EditResult EditCell(int row, int column, const std::string& text);
    // Removes exactly these rows (a pending one is only dropped) and rebuilds.
    void Remove(std::vector<int> rows);
    // Empties the table and rebuilds (which puts back the two stroke ends).
    void ClearAll();

    // The point a row's cells give: texts that are no numbers count as 0; with
    // `fromBacklash` the backward position is forward plus column 3 (a negative backlash
    // counts as 0), otherwise column 2 with the backlash columns and forward without them.
    SpindleMappingPoint ReadRow(int row, bool fromBacklash) const;

    // Validates and resamples the table over the stroke; false without a table.
    bool Build();
    // The status line of the last Build for the axis entry `axisName`.
    std::string StatusLine(const std::string& axisName) const;

    // The plot's points: x the nominal positions, y forward (or backward) minus nominal.
    void PlotPoints(bool backward, std::vector<double>& x, std::vector<double>& y) const;

private:
    Row MakeRow(const SpindleMappingPoint& point) const;

    SpindleMapping* table_ = nullptr;
    double strokeMin_ = 0.0;
    double strokeMax_ = 0.0;
    bool backlashColumns_ = false;
    int pendingRow_ = -1;
    int pendingMask_ = 0;
    bool lastBuild_ = false;
    std::vector<Row> rows_;
};
