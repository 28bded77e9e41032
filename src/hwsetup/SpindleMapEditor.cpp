/*
 * Keeps the text rows of a map grid in step with the selected SpindleMapping, which the editor
 * uses through a plain pointer. Select sets the table and the stroke, and RefreshRows rebuilds the
 * rows from the table's points. Row and point indices match, except for one pending row at the end
 * that has no point yet; EditCell turns it into a point once its required cells have been edited.
 * Changes go into the table at once, while Build is a separate step whose result StatusLine
 * reports.
 */
#include "hwsetup/SpindleMapEditor.h"

#include "core/AxisAssignment.h"
#include "core/FillText.h"
#include "core/Language.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int FirstDoubledLetterId = 1; // X
constexpr int LastDoubledLetterId = 3;  // Z

// The columns a new row needs edited before it becomes a point.
int RequiredColumns(bool backlashColumns)
{
    // Bit n stands for column n, the coding by which EditCell clears the mask.
    return backlashColumns ? 0b111 : 0b011;
}

} // namespace

std::vector<SpindleMapAxisEntry> ListMappedMotors(const AxisAssignment& assignment)
{
    std::vector<SpindleMapAxisEntry> entries;
    const MotorAxisIds ids = assignment.GetMotorAxisIds();
    for (int motor = 0; motor < NumMotors; ++motor) {
        const int axis = assignment.GetMotorAxis(motor);
        // The list ends at the first motor without an axis; motors after it are not looked at.
        if (axis < 0) break;
        const int id = assignment.GetMotorAxisId(motor);
        std::string name = id >= 0 && id < NumAxisIds ? AxisNames[static_cast<size_t>(id)] : "";
        if (assignment.GetMasterMotor(axis) != -1) {
            const char* digit = IsDuplicateAxisId(ids, motor) ? "2" : "1";
            // Letters X to Z take the digit directly, as in X2; other names get a slash before it,
            // as in /2.
            name += id >= FirstDoubledLetterId && id <= LastDoubledLetterId ? digit : std::string("/") + digit;
        }
        entries.push_back({std::move(name), motor});
    }
    return entries;
}

std::string FormatCellValue(double value)
{
    return FixedToString(value, 6);
}

std::string SpindleMapStatusLine(int status, const std::string& axisName, double position)
{
    if (status == SpindleMapping::StatusOk) return {};
    std::string at = FillText(Translate(" at %s=%1.3f"), {axisName});
    // The position is put in as finished text with three decimals, so %1.3f serves only as a
    // placeholder that translations must keep.
    at = FillFirst(std::move(at), "%1.3f", FixedToString(position, 3));
    return Translate("Error: ") + Translate(SpindleMapping::StatusText(status)) + at;
}

void SpindleMapEditor::Select(SpindleMapping* table, double strokeMin, double strokeMax)
{
    table_ = table;
    strokeMin_ = strokeMin;
    strokeMax_ = strokeMax;
    // With no build yet for this selection, StatusLine goes by the status the table itself holds.
    lastBuild_ = false;
    RefreshRows();
}

SpindleMapEditor::Row SpindleMapEditor::MakeRow(const SpindleMappingPoint& point) const
{
    Row row;
    row[ColNominal] = FormatCellValue(point.drivePos);
    row[ColForward] = FormatCellValue(point.dispPosForw);
    if (backlashColumns_) {
        row[ColBackward] = FormatCellValue(point.dispPosBack);
        row[ColBacklash] = FormatCellValue(point.dispPosBack - point.dispPosForw);
    }
    return row;
}

// Rebuilding discards a pending row together with what was typed into it.
void SpindleMapEditor::RefreshRows()
{
    rows_.clear();
    pendingRow_ = -1;
    pendingMask_ = 0;
    if (!table_) return;
    // This changes the table, not just the display: fewer than two points are replaced by the two
    // stroke ends, where nominal, forward and backward are equal. ClearAll and Remove rely on it
    // to leave a usable map.
    if (table_->GetNumPoints() < 2) ResetToStroke();
    rows_.reserve(static_cast<size_t>(table_->GetNumPoints()));
    for (int i = 0; i < table_->GetNumPoints(); ++i) {
        SpindleMappingPoint point;
        table_->GetPoint(i, point);
        rows_.push_back(MakeRow(point));
    }
}

void SpindleMapEditor::ResetToStroke()
{
    pendingRow_ = -1;
    pendingMask_ = 0;
    if (!table_) return;
    table_->Reset();
    table_->AddPoint(strokeMin_, strokeMin_, strokeMin_);
    table_->AddPoint(strokeMax_, strokeMax_, strokeMax_);
}

int SpindleMapEditor::Add()
{
    if (!table_) return -1;
    // Only one row can be pending; a further call returns the same row until it is completed or
    // dropped.
    if (pendingRow_ < 0) {
        rows_.emplace_back();
        pendingRow_ = RowCount() - 1;
        pendingMask_ = RequiredColumns(backlashColumns_);
    }
    return pendingRow_;
}

SpindleMappingPoint SpindleMapEditor::ReadRow(int row, bool fromBacklash) const
{
    SpindleMappingPoint point;
    if (row < 0 || row >= RowCount()) return point;
    const Row& cells = GetRow(row);
    point.drivePos = StringToDouble(cells[ColNominal]);
    point.dispPosForw = StringToDouble(cells[ColForward]);
    if (fromBacklash) {
        const double backlash = StringToDouble(cells[ColBacklash]);
        // A negative backlash counts as 0: forward 10 with backlash 0.02 gives backward 10.02,
        // with -0.02 it gives 10.
        point.dispPosBack = point.dispPosForw + (backlash < 0.0 ? 0.0 : backlash);
    } else {
        // Without the backlash columns, writing a row back makes the backward position equal to
        // the forward one.
        point.dispPosBack = backlashColumns_ ? StringToDouble(cells[ColBackward]) : point.dispPosForw;
    }
    return point;
}

SpindleMapEditor::EditResult SpindleMapEditor::EditCell(int row, int column, const std::string& text)
{
    EditResult result;
    if (!table_ || row < 0 || row >= RowCount() || column < 0 || column >= NumColumns) return result;
    rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;

    if (row == pendingRow_) {
        // With mask 0b111, editing column 0 leaves 0b110. The table stays untouched until the mask
        // is 0, and editing the same cell again does no harm.
        pendingMask_ &= ~(1 << column);
        if (pendingMask_ != 0) return result;
        const SpindleMappingPoint point = ReadRow(row, false);
        table_->AddPoint(point.drivePos, point.dispPosForw, point.dispPosBack);
        RefreshRows();
        result.rowsRebuilt = true;
        result.refreshPlot = true;
        return result;
    }
    if (row >= table_->GetNumPoints()) return result;

    switch (column) {
    case ColNominal: {
        SpindleMappingPoint stored;
        table_->GetPoint(row, stored);
        const SpindleMappingPoint point = ReadRow(row, false);
        // A value that is no number counts as changed.
        if (!(stored.drivePos == point.drivePos)) {
            // A new nominal can belong at another index, so the point is removed and added again,
            // and cursorRow takes the index AddPoint returns. RefreshRows must wait for both
            // calls: of two points only one is left in between, which it would replace by the
            // stroke ends.
            table_->RemovePoint(row);
            result.cursorRow = table_->AddPoint(point.drivePos, point.dispPosForw, point.dispPosBack);
            RefreshRows();
            result.rowsRebuilt = true;
        }
        break;
    }
    case ColBacklash: {
        const SpindleMappingPoint point = ReadRow(row, true);
        table_->SetPoint(row, point);
        rows_[static_cast<size_t>(row)][ColBackward] = FormatCellValue(point.dispPosBack);
        break;
    }
    default: {
        const SpindleMappingPoint point = ReadRow(row, false);
        if (backlashColumns_)
            rows_[static_cast<size_t>(row)][ColBacklash] = FormatCellValue(point.dispPosBack - point.dispPosForw);
        // Editing forward keeps backward fixed and lets the backlash follow: forward 10.01 with
        // backward 10.03 shows 0.02.
        table_->SetPoint(row, point);
        break;
    }
    }
    result.refreshPlot = true;
    return result;
}

void SpindleMapEditor::Remove(std::vector<int> rows)
{
    if (!table_ || rows.empty()) return;
    // Going from the highest row down keeps the indices still to be removed valid. Duplicates must
    // go as well, since removing row 5 twice would also take the point that was in row 6.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row == pendingRow_) {
            pendingRow_ = -1;
            pendingMask_ = 0;
        } else if (row >= 0 && row < table_->GetNumPoints()) {
            table_->RemovePoint(row);
        }
    }
    // A pending row disappears here even if it was not among the rows to remove.
    RefreshRows();
}

void SpindleMapEditor::ClearAll()
{
    if (!table_) return;
    table_->Reset();
    RefreshRows();
}

bool SpindleMapEditor::Build()
{
    // Without a table this is false, and StatusLine then returns an empty text.
    lastBuild_ = table_ && table_->Build(strokeMin_, strokeMax_);
    return lastBuild_;
}

std::string SpindleMapEditor::StatusLine(const std::string& axisName) const
{
    if (!table_ || lastBuild_) return {};
    return SpindleMapStatusLine(table_->GetStatus(), axisName, table_->GetErrorPosition());
}

void SpindleMapEditor::PlotPoints(bool backward, std::vector<double>& x, std::vector<double>& y) const
{
    x.clear();
    y.clear();
    if (!table_) return;
    const int n = table_->GetNumPoints();
    x.reserve(static_cast<size_t>(n));
    y.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SpindleMappingPoint point;
        table_->GetPoint(i, point);
        x.push_back(point.drivePos);
        // The curve shows the deviation from nominal, not the position: nominal 100 with forward
        // 100.02 plots 0.02.
        y.push_back((backward ? point.dispPosBack : point.dispPosForw) - point.drivePos);
    }
}
