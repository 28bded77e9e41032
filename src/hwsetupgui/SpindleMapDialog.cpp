/*
 * Edits the position tables in AxisMappings, one motor at a time. The editor object holds the
 * selected table and the rows as text; the dialog hands it each edit, copies its rows back into
 * the grid, then has it build the table and draws the result as points and curves. A change of
 * axis runs SelectAxis, UpdateCheckBoxes, RefreshGrid and RefreshPlot in that order, because each
 * step uses what the earlier ones have set. The mapping flag is kept per table, while backlash is
 * queried and switched through functions that take no motor.
 */
#include "hwsetupgui/SpindleMapDialog.h"

#include "core/AxisAssignment.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/WxString.h"
#include "hwsetup/SpindleMapCsv.h"
#include "machine/SpindleMapping.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int PointPenWidth = 5;
// Grid sizes in dialog units.
constexpr int ColumnWidths[SpindleMapEditor::NumColumns] = {60, 80, 80, 60};
constexpr int LabelRowHeight = 10;
constexpr int RowLabelWidth = 15;
constexpr int GridMinHeight = 120;

// Indexed like ColumnWidths. The texts are translated whenever a column is created, since the last
// two columns come and go with backlash.
constexpr const char* ColumnLabels[SpindleMapEditor::NumColumns] = {"Nominal Pos", "Actual Pos forw.",
                                                                     "Actual Pos backw.", "Backlash"};

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

} // namespace

PlotFX::PlotFX() : mpFX(wxString(), 0) {}

// Keeps only the pointer, so the table must outlive its use here. The getters ask the table afresh
// on each call, so a rebuilt table shows at the next redraw without another SetTable.
void PlotFX::SetTable(const SpindleMapping* table, bool forward)
{
    table_ = table;
    forward_ = forward;
}

double PlotFX::GetMinX() { return table_ ? table_->GetMinPos() : 0.0; }
double PlotFX::GetMaxX() { return table_ ? table_->GetMaxPos() : 0.0; }
double PlotFX::GetMinY() { return table_ ? table_->GetMinDeviation() : 0.0; }
double PlotFX::GetMaxY() { return table_ ? table_->GetMaxDeviation() : 0.0; }
// Subtracting x leaves only the correction: if the table maps 100 to 100.02, the curve is at 0.02.
// On the scale of the whole stroke such a difference would hardly be visible.
double PlotFX::GetY(double x) { return table_ ? table_->MapPosition(x, forward_) - x : 0.0; }

// Creates the controls first, then binds the handlers, then fills the axis list, the grid and the
// plot layers. The first refresh has to come last because it uses all of these. The position and
// size arguments have no effect.
SpindleMapDialog::SpindleMapDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Spindle Mapping"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    auto* panel = new wxPanel(this);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxStaticText(panel, wxID_ANY, Tr("Axis")), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    axisChoice_ = new wxChoice(panel, wxID_ANY);
    head->Add(axisChoice_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    enableMapping_ = new wxCheckBox(panel, wxID_ANY, Tr("Enable mapping"));
    head->Add(enableMapping_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    enableBacklash_ = new wxCheckBox(panel, wxID_ANY, Tr("Enable backlash"));
    head->Add(enableBacklash_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    head->AddStretchSpacer(1);
    enableAllAxes_ = new wxCheckBox(panel, wxID_ANY, Tr("Enable all axes"));
    head->Add(enableAllAxes_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    top->Add(head, 0, wxEXPAND);

    plot_ = new mpWindow(panel, wxID_ANY, wxDefaultPosition, ConvertDialogToPixels(wxSize(300, 80)), wxSUNKEN_BORDER);
    plot_->SetToolTip(Tr("right-drag to pan, ctrl-wheel to zoom, right-click for menu"));
    top->Add(plot_, 2, wxALL | wxEXPAND, Border);
    status_ = new wxStaticText(panel, wxID_ANY, wxString());
    top->Add(status_, 0, wxLEFT | wxRIGHT | wxEXPAND, Border);

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    grid_ = new wxGrid(panel, wxID_ANY);
    lower->Add(grid_, 1, wxALL | wxEXPAND, Border);
    auto* csv = new wxBoxSizer(wxVERTICAL);
    importCsv_ = new wxButton(panel, wxID_ANY, Tr("Import CSV"));
    exportCsv_ = new wxButton(panel, wxID_ANY, Tr("Export CSV"));
    csv->Add(importCsv_, 0, wxALL | wxEXPAND, Border);
    csv->Add(exportCsv_, 0, wxALL | wxEXPAND, Border);
    lower->Add(csv, 0, wxALL, 0);
    top->Add(lower, 3, wxEXPAND);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    add_ = new wxButton(panel, wxID_ANY, Tr("Add"));
    remove_ = new wxButton(panel, wxID_ANY, Tr("Remove"));
    clearAll_ = new wxButton(panel, wxID_ANY, Tr("Clear all"));
    for (wxButton* b : {add_, remove_, clearAll_}) bottom->Add(b, 0, wxALL, Border);
    bottom->AddStretchSpacer(1);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_OK, Tr("Save")));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    bottom->Add(buttons, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    top->Add(bottom, 0, wxEXPAND);
    panel->SetSizer(top);

    // Created once, so that they keep the folder and name while the editor is open.
    importDialog_ = new wxFileDialog(this, Tr("Import Spindle map"), wxString(), wxString(), "*.csv",
                                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    exportDialog_ = new wxFileDialog(this, Tr("Export Spindle map"), wxString(), wxString(), "*.csv",
                                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

    axisChoice_->Bind(wxEVT_CHOICE, &SpindleMapDialog::OnAxisSelected, this);
    enableMapping_->Bind(wxEVT_CHECKBOX, &SpindleMapDialog::OnEnableMapping, this);
    enableBacklash_->Bind(wxEVT_CHECKBOX, &SpindleMapDialog::OnEnableBacklash, this);
    enableAllAxes_->Bind(wxEVT_CHECKBOX, &SpindleMapDialog::OnEnableAllAxes, this);
    // This event arrives after the grid has stored the new text, so the handler can read it from
    // the cell. Cells written by the program through SetCellValue do not raise it, so ShowRows and
    // ShowRow cannot start another edit.
    grid_->Bind(wxEVT_GRID_CELL_CHANGED, &SpindleMapDialog::OnCellChanged, this);
    grid_->Bind(wxEVT_GRID_SELECT_CELL, &SpindleMapDialog::OnCellSelected, this);
    importCsv_->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnImportCsv, this);
    exportCsv_->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnExportCsv, this);
    add_->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnAdd, this);
    remove_->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnRemove, this);
    clearAll_->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnClearAll, this);
    // Stays disabled until a cell is selected; see OnCellSelected.
    remove_->Disable();

    FillAxisChoice();
    // Setting the selection from code raises no choice event, which is why SelectAxis is called
    // directly further down.
    if (!motors_.empty()) axisChoice_->SetSelection(0);

    // Starts without rows; ShowRows adds as many as the editor has. Selecting by whole rows
    // matters to OnRemove, which asks the grid for its selected rows.
    grid_->CreateGrid(0, SpindleMapEditor::NumColumns, wxGrid::wxGridSelectRows);
    grid_->EnableGridLines(true);
    grid_->SetDefaultEditor(new wxGridCellFloatEditor(-1, 6));
    grid_->SetColLabelSize(ConvertDialogToPixels(wxSize(0, LabelRowHeight)).y);
    grid_->SetRowLabelSize(ConvertDialogToPixels(wxSize(RowLabelWidth, 0)).x);
    for (int c = 0; c < SpindleMapEditor::NumColumns; ++c) {
        grid_->SetColLabelValue(c, Tr(ColumnLabels[c]));
        grid_->SetColSize(c, ConvertDialogToPixels(wxSize(ColumnWidths[c], 0)).x);
        grid_->SetColFormatFloat(c, -1, 6);
    }
    grid_->SetMinSize(wxSize(-1, ConvertDialogToPixels(wxSize(0, GridMinHeight)).y));

    plot_->AddLayer(new mpScaleX(Tr("NomPos"), mpScaleX::AlignCenter, true));
    plot_->AddLayer(new mpScaleY(Tr("delta"), mpScaleY::AlignBorderLeft, true));
    // The point layers show the rows of the grid, the curves show what the built table makes of
    // positions between them. The curves start without a table and get one in RefreshPlot.
    forwardPoints_ = new mpFXYVector();
    backwardPoints_ = new mpFXYVector();
    forwardCurve_ = new PlotFX();
    backwardCurve_ = new PlotFX();
    forwardCurve_->SetPen(wxPen(*wxGREEN, 1));
    backwardCurve_->SetPen(wxPen(*wxRED, 1));
    for (mpLayer* layer : std::initializer_list<mpLayer*>{forwardPoints_, backwardPoints_, forwardCurve_, backwardCurve_})
        plot_->AddLayer(layer);

    if (motors_.empty()) {
        // Nothing to edit: no table is addressed.
        for (wxWindow* w : std::initializer_list<wxWindow*>{axisChoice_, enableMapping_, enableBacklash_, enableAllAxes_,
                                                           grid_, importCsv_, exportCsv_, add_, remove_, clearAll_})
            w->Disable();
    } else {
        SelectAxis();
        UpdateCheckBoxes();
        RefreshGrid();
        RefreshPlot();
    }
    // Comes after the refresh, so that the view is fitted to the data just set.
    plot_->Fit();

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    FinishLayout(outer, Placement::OnParent);
}

// May be null when no motor can be edited, so the callers test the result before using it.
SpindleMapping* SpindleMapDialog::SelectedTable() const
{
    return editor_.GetTable();
}

wxString SpindleMapDialog::SelectedAxisName() const
{
    const int selection = axisChoice_->GetSelection();
    return selection == wxNOT_FOUND ? wxString("X") : axisChoice_->GetString(static_cast<unsigned>(selection));
}

// The list and motors_ are filled in step, so a list index is also an index into motors_. With
// entries for motors 0 and 2, choosing the second one (index 1) yields motor 2.
void SpindleMapDialog::FillAxisChoice()
{
    axisChoice_->Clear();
    motors_.clear();
    for (const SpindleMapAxisEntry& entry : ListMappedMotors(TheAxisAssignment)) {
        axisChoice_->Append(ToWxString(entry.name));
        motors_.push_back(entry.motor);
    }
}

// An invalid or missing selection falls back to the first motor. Tables are indexed by motor but
// the stroke limits by axis, so two motors on one axis have separate tables with the same limits.
// The axis number goes straight into Axes, so motors_ must hold only motors that drive an axis.
void SpindleMapDialog::SelectAxis()
{
    if (motors_.empty()) return;
    int selection = axisChoice_->GetSelection();
    if (selection < 0 || selection >= static_cast<int>(motors_.size())) selection = 0;
    selectedMotor_ = motors_[static_cast<size_t>(selection)];
    const int axis = TheAxisAssignment.GetMotorAxis(selectedMotor_);
    const AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(axis)];
    editor_.Select(&AxisMappings[static_cast<size_t>(selectedMotor_)], params.MinPosition.Get(),
                   params.MaxPosition.Get());
}

// Sets the boxes from the stored flags; SetValue raises no event, so the handlers do not run
// again. "Enable all axes" is ticked as soon as one axis has its mapping enabled. The editor's
// column set is updated here too, so this must run before RefreshGrid.
void SpindleMapDialog::UpdateCheckBoxes()
{
    enableAllAxes_->SetValue(IsAnyAxisMappingEnabled());
    if (SpindleMapping* table = SelectedTable()) enableMapping_->SetValue(table->IsMappingEnabled());
    const bool backlash = IsAnyAxisBacklashEnabled();
    editor_.SetBacklashColumns(backlash);
    enableBacklash_->SetValue(backlash);
}

// For changes made to the table outside the editor's own edits, such as an import or another axis.
// Handlers whose editor call has already updated the rows use ShowRows alone.
void SpindleMapDialog::RefreshGrid()
{
    editor_.RefreshRows();
    ShowRows();
}

// Adjusts the grid by the difference instead of rebuilding it. Going from 2 to 4 columns appends
// two and sets up indexes 2 and 3; going back deletes two from index 2 on. Appended columns need
// label, width and format again, because deleting discarded them. Only cells whose text differs
// are written, and the batch holds back repainting until the end.
void SpindleMapDialog::ShowRows()
{
    grid_->BeginBatch();
    const int wanted = editor_.HasBacklashColumns() ? 4 : 2;
    const int columns = grid_->GetNumberCols();
    if (columns < wanted) {
        grid_->AppendCols(wanted - columns);
        for (int c = columns; c < wanted; ++c) {
            grid_->SetColLabelValue(c, Tr(ColumnLabels[c]));
            grid_->SetColSize(c, ConvertDialogToPixels(wxSize(ColumnWidths[c], 0)).x);
            grid_->SetColFormatFloat(c, -1, 6);
        }
    } else if (columns > wanted) {
        grid_->DeleteCols(wanted, columns - wanted);
    }
    const int rows = grid_->GetNumberRows();
    if (rows < editor_.RowCount()) grid_->AppendRows(editor_.RowCount() - rows);
    else if (rows > editor_.RowCount()) grid_->DeleteRows(editor_.RowCount(), rows - editor_.RowCount());
    for (int r = 0; r < editor_.RowCount(); ++r)
        for (int c = 0; c < wanted; ++c) {
            const wxString text = ToWxString(editor_.Cell(r, c));
            if (grid_->GetCellValue(r, c) != text) grid_->SetCellValue(r, c, text);
        }
    grid_->EndBatch();
    // The grid's width needs change with its columns, so its neighbours are arranged anew.
    if (columns != wanted) grid_->GetParent()->Layout();
}

// The row is checked against both the editor and the grid, since it is used to index both.
void SpindleMapDialog::ShowRow(int row)
{
    if (row < 0 || row >= editor_.RowCount() || row >= grid_->GetNumberRows()) return;
    for (int c = 0; c < grid_->GetNumberCols(); ++c) {
        const wxString text = ToWxString(editor_.Cell(row, c));
        if (grid_->GetCellValue(row, c) != text) grid_->SetCellValue(row, c, text);
    }
}

// A row outside the grid is ignored, so new rows must be shown before the cursor can go there.
void SpindleMapDialog::MoveCursor(int row)
{
    if (row < 0 || row >= grid_->GetNumberRows()) return;
    grid_->SetGridCursor(row, 0);
    grid_->MakeCellVisible(row, 0);
}

// Draws the points first, then builds the table, then sets the curves, which depend on the outcome
// of the build. With no table selected it changes nothing.
void SpindleMapDialog::RefreshPlot()
{
    SpindleMapping* table = SelectedTable();
    if (!table) return;
    editor_.PlotPoints(false, x_, y_);
    forwardPoints_->SetData(x_, y_);
    if (IsAnyAxisBacklashEnabled()) {
        forwardPoints_->SetPen(wxPen(*wxGREEN, PointPenWidth));
        backwardPoints_->SetPen(wxPen(*wxRED, PointPenWidth));
        editor_.PlotPoints(true, x_, y_);
    } else {
        forwardPoints_->SetPen(wxPen(*wxBLACK, PointPenWidth));
        backwardPoints_->SetPen(wxPen(*wxBLACK, PointPenWidth));
    }
    // Without backlash, x_ and y_ still hold the forward points, so both layers draw the same
    // black points.
    backwardPoints_->SetData(x_, y_);
    lastBuild_ = editor_.Build();
    // After a failed build both curves get no table and lie on zero, while the points stay visible
    // for the operator to correct.
    forwardCurve_->SetTable(lastBuild_ ? table : nullptr, true);
    backwardCurve_->SetTable(lastBuild_ ? table : nullptr, false);
    plot_->UpdateAll();
    // A table that is not built maps every position to itself, whatever its own flag.
    if (!lastBuild_) enableMapping_->SetValue(false);
    status_->SetLabel(ToWxString(editor_.StatusLine(SelectedAxisName().utf8_string())));
}

// This is the only handler that fits the view again; after edits of the same axis, Fit is not
// called.
void SpindleMapDialog::OnAxisSelected(wxCommandEvent&)
{
    SelectAxis();
    UpdateCheckBoxes();
    RefreshGrid();
    RefreshPlot();
    plot_->Fit();
}

// The flag is stored first, because UpdateCheckBoxes reads it back from the table. RefreshPlot may
// then untick the box again if the table cannot be built.
void SpindleMapDialog::OnEnableMapping(wxCommandEvent&)
{
    if (SpindleMapping* table = SelectedTable()) table->EnableMapping(enableMapping_->GetValue());
    UpdateCheckBoxes();
    RefreshGrid();
    RefreshPlot();
}

void SpindleMapDialog::OnEnableBacklash(wxCommandEvent&)
{
    const bool on = enableBacklash_->GetValue();
    // The columns must be switched before RefreshGrid, which sizes the grid by them.
    editor_.SetBacklashColumns(on);
    EnableAxisBacklash(on);
    RefreshGrid();
    RefreshPlot();
}

void SpindleMapDialog::OnEnableAllAxes(wxCommandEvent&)
{
    EnableAxisMapping(enableAllAxes_->GetValue());
    UpdateCheckBoxes();
}

// The editor decides what becomes of the typed text, and the grid then shows the editor's version,
// which may replace it. A negative cursorRow leaves the cursor where it is, and the plot is
// redrawn only when the editor asks for it.
void SpindleMapDialog::OnCellChanged(wxGridEvent& event)
{
    const int row = event.GetRow();
    const int column = event.GetCol();
    editor_.SetBacklashColumns(enableBacklash_->GetValue());
    const auto result = editor_.EditCell(row, column, grid_->GetCellValue(row, column).utf8_string());
    // An edit in place changes its own row only.
    if (result.rowsRebuilt) ShowRows();
    else ShowRow(row);
    if (result.cursorRow >= 0) MoveCursor(result.cursorRow);
    if (result.refreshPlot) RefreshPlot();
}

// Moving the cursor from code raises this event too, so a row added with OnAdd can enable Remove.
// Skip passes the event on to further handlers.
void SpindleMapDialog::OnCellSelected(wxGridEvent& event)
{
    remove_->Enable();
    event.Skip();
}

// Without a table the file dialog is not even shown. On an error the message appears and grid,
// plot and backlash setting are left alone. After a successful import the file decides about
// backlash: the flag it returns sets both the columns and the axes' setting.
void SpindleMapDialog::OnImportCsv(wxCommandEvent&)
{
    SpindleMapping* table = SelectedTable();
    if (!table || importDialog_->ShowModal() != wxID_OK) return;
    bool backward = false;
    std::string error;
    if (!ImportSpindleMapCsv(importDialog_->GetPath().utf8_string(), *table, backward, error)) {
        wxMessageBox(ToWxString(error), Tr("Import Spindle map"), wxOK | wxICON_ERROR, this);
        return;
    }
    editor_.SetBacklashColumns(backward);
    EnableAxisBacklash(backward);
    RefreshGrid();
    RefreshPlot();
}

void SpindleMapDialog::OnExportCsv(wxCommandEvent&)
{
    SpindleMapping* table = SelectedTable();
    if (!table || exportDialog_->ShowModal() != wxID_OK) return;
    std::string error;
    // The backlash state of the grid decides whether backward values are exported.
    if (!ExportSpindleMapCsv(exportDialog_->GetPath().utf8_string(), *table, editor_.HasBacklashColumns(), error))
        wxMessageBox(ToWxString(error), Tr("Export Spindle map"), wxOK | wxICON_ERROR, this);
}

// A negative row means nothing was added. ShowRows has to come first, since MoveCursor ignores a
// row the grid does not have yet.
void SpindleMapDialog::OnAdd(wxCommandEvent&)
{
    const int row = editor_.Add();
    if (row < 0) return;
    ShowRows();
    MoveCursor(row);
    grid_->SelectRow(row);
}

// All selected indexes are collected before the editor deletes anything, so they refer to the same
// state of the table. With a cursor but no selected row nothing is removed, and the button stays
// disabled until the next cell is selected.
void SpindleMapDialog::OnRemove(wxCommandEvent&)
{
    remove_->Disable();
    const wxArrayInt selected = grid_->GetSelectedRows();
    if (selected.IsEmpty()) return;
    editor_.Remove(std::vector<int>(selected.begin(), selected.end()));
    ShowRows();
    RefreshPlot();
}

void SpindleMapDialog::OnClearAll(wxCommandEvent&)
{
    // Any answer but Yes, closing the box included, leaves the table as it is.
    if (wxMessageBox(Tr("Are you really sure that you want to\nerase all data from the compensation table?"),
                     Tr("Clear Table Data"), wxYES_NO, this) != wxYES)
        return;
    editor_.ClearAll();
    ShowRows();
    RefreshPlot();
}
