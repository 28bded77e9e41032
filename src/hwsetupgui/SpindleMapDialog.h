#pragma once

// "Spindle Mapping": the lead-screw map editor. Per motor the operator types measured
// positions into a grid (nominal, actual forward and, with backlash, actual backward or
// the backlash itself); after every change the table is validated over the axis stroke and
// plotted as deviations, and a table that cannot be used is named in the status line under
// the plot. CSV files carry a table in and out. The dialog edits AxisMappings in place;
// its caller saves them on "Save" and reads them back from the file otherwise. A machine
// whose motor 0 drives no axis leaves nothing to edit: the controls are disabled. GUI
// thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/SpindleMapEditor.h"
#include "widgets/mathplot.h"

#include <vector>

class SpindleMapping;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxFileDialog;
class wxGrid;
class wxGridEvent;
class wxStaticText;

// A deviation curve of a lead-screw map: y(x) = mapped position - x, forward or backward;
// its bounding box is the table's range and deviations. Without a table it lies on zero.
class PlotFX : public mpFX {
public:
    PlotFX();
    void SetTable(const SpindleMapping* table, bool forward);
    const SpindleMapping* GetTable() const { return table_; }

    double GetMinX() override;
    double GetMaxX() override;
    double GetMinY() override;
    double GetMaxY() override;
    double GetY(double x) override;

private:
    const SpindleMapping* table_ = nullptr;
    bool forward_ = false;
};

class SpindleMapDialog : public DialogBase {
public:
    explicit SpindleMapDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                              const wxSize& size = wxDefaultSize);

    // The controls and state, for the tests.
    wxChoice* GetAxisChoice() const { return axisChoice_; }
    wxCheckBox* GetEnableMapping() const { return enableMapping_; }
    wxCheckBox* GetEnableBacklash() const { return enableBacklash_; }
    wxCheckBox* GetEnableAllAxes() const { return enableAllAxes_; }
    wxGrid* GetGrid() const { return grid_; }
    mpWindow* GetPlot() const { return plot_; }
    wxStaticText* GetStatusLine() const { return status_; }
    wxButton* GetImportButton() const { return importCsv_; }
    wxButton* GetExportButton() const { return exportCsv_; }
    wxButton* GetAddButton() const { return add_; }
    wxButton* GetRemoveButton() const { return remove_; }
    wxButton* GetClearButton() const { return clearAll_; }
    wxFileDialog* GetImportDialog() const { return importDialog_; }
    wxFileDialog* GetExportDialog() const { return exportDialog_; }
    const mpFXYVector* GetPointLayer(bool forward) const { return forward ? forwardPoints_ : backwardPoints_; }
    const PlotFX* GetCurve(bool forward) const { return forward ? forwardCurve_ : backwardCurve_; }
    int GetSelectedMotor() const { return selectedMotor_; }
    bool GetLastBuild() const { return lastBuild_; }

private:
    void FillAxisChoice();
    void SelectAxis();
    void UpdateCheckBoxes();
    void RefreshGrid();
    void RefreshPlot();
    // The grid shows the editor's rows and columns.
    void ShowRows();
    void ShowRow(int row);
    void MoveCursor(int row);
    SpindleMapping* SelectedTable() const;
    wxString SelectedAxisName() const;

    void OnAxisSelected(wxCommandEvent& event);
    void OnEnableMapping(wxCommandEvent& event);
    void OnEnableBacklash(wxCommandEvent& event);
    void OnEnableAllAxes(wxCommandEvent& event);
    void OnCellChanged(wxGridEvent& event);
    void OnCellSelected(wxGridEvent& event);
    void OnImportCsv(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnClearAll(wxCommandEvent& event);

    wxChoice* axisChoice_ = nullptr;
    wxCheckBox* enableMapping_ = nullptr;
    wxCheckBox* enableBacklash_ = nullptr;
    wxCheckBox* enableAllAxes_ = nullptr;
    mpWindow* plot_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxGrid* grid_ = nullptr;
    wxButton* importCsv_ = nullptr;
    wxButton* exportCsv_ = nullptr;
    wxButton* add_ = nullptr;
    wxButton* remove_ = nullptr;
    wxButton* clearAll_ = nullptr;
    wxFileDialog* importDialog_ = nullptr;
    wxFileDialog* exportDialog_ = nullptr;

    int selectedMotor_ = 0;
    std::vector<int> motors_;
    SpindleMapEditor editor_;
    std::vector<double> x_;
    std::vector<double> y_;
    mpFXYVector* forwardPoints_ = nullptr;
    mpFXYVector* backwardPoints_ = nullptr;
    PlotFX* forwardCurve_ = nullptr;
    PlotFX* backwardCurve_ = nullptr;
    bool lastBuild_ = false;
};
