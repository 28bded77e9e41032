#pragma once

// "HPGL Import": the settings of one plot's conversion. It lists the plot's pens (the pen
// list; a right click edits the selected pen in "Tool Settings"), shows the drawing's
// extents, and lets the operator choose where depth, feeds and tools come from (the pens'
// width and velocity, the global values, or each pen by hand), the zero point and the
// output options. "Start Conversion" completes every active pen (CheckPens), reports the
// values it had to replace in "Import Error" when pen values are in use, and ends with OK;
// the filter then takes the settings and writes the program. The settings are kept in
// "GuiSettings.txt" under "HPGL_" keys when "Save parameters" is ticked.
//
// InstallHpglImportDialog makes the HPGL filter's conversion run this dialog.
// GUI thread only.

#include "coregui/DialogBase.h"
#include "import/HpglImportSettings.h"

#include <string>

class HPGL_Parser;
class PenListCtrl;
class ParaFile;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxListEvent;
class wxRadioBox;
class wxTextCtrl;

class HPGL_Import : public DialogBase {
public:
    HPGL_Import(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~HPGL_Import() override;

    // Shows the parser's pens: the defaults, then the stored settings and the pens' stored
    // values, then the extents.
    void SetParser(HPGL_Parser* parser);
    // Every control as a new dialog shows it; the pens stay as they are.
    void SetDefaults();
    // The stored global values into the controls, the pens' stored values into the pens.
    void LoadConfig(ParaFile& file);
    // Stores the settings and the pens' rows when "Save parameters" is ticked.
    void Config(ParaFile& file);
    // The extents and sizes from the parser with the current scale choices.
    void UpdateExtents();
    // Completes the pens; see CheckPens.
    bool CheckPens(std::string& report);
    bool UsesPenValues() const { return Settings().UsesPenValues(); }

    // The controls as a settings record, and back.
    HpglImportSettings Settings() const;
    void ShowSettings(const HpglImportSettings& settings);

    PenListCtrl* penList = nullptr;
    wxRadioBox* zMode = nullptr;
    wxRadioBox* feedMode = nullptr;
    wxRadioBox* toolMode = nullptr;
    wxRadioBox* offsetMode = nullptr;
    wxCheckBox* corel = nullptr;
    // Says that "Import from Corel Draw" leaves out the plot's scaling; hidden otherwise.
    wxStaticText* corelNotice = nullptr;
    wxCheckBox* saveParameters = nullptr;
    wxCheckBox* constVelocity = nullptr;
    wxCheckBox* lineNumbers = nullptr;
    wxCheckBox* metric = nullptr;
    wxTextCtrl* zDepth = nullptr;
    wxTextCtrl* spindleSpeed = nullptr;
    wxTextCtrl* xyFeed = nullptr;
    wxTextCtrl* tool = nullptr;
    wxTextCtrl* zFeed = nullptr;
    wxTextCtrl* topMaterial = nullptr;
    wxTextCtrl* safeZ = nullptr;
    wxTextCtrl* minX = nullptr;
    wxTextCtrl* maxX = nullptr;
    wxTextCtrl* minY = nullptr;
    wxTextCtrl* maxY = nullptr;
    wxTextCtrl* sizeX = nullptr;
    wxTextCtrl* sizeY = nullptr;
    wxButton* selectTool = nullptr;
    wxButton* resetButton = nullptr;
    wxButton* startButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    void OnPenSelected(wxListEvent& event);
    void OnPenDeselected(wxListEvent& event);
    void OnPenRightClick(wxListEvent& event);
    void OnScaleClick(wxCommandEvent& event);
    void OnSelectToolClick(wxCommandEvent& event);
    void OnResetClick(wxCommandEvent& event);
    void OnStartClick(wxCommandEvent& event);

    HPGL_Parser* parser_ = nullptr;
};

// Installs the HPGL import dialog as the HPGL filter's dialog step.
void InstallHpglImportDialog();
