#pragma once

// The DXF import dialog: the operator's settings for turning a read drawing into an NC
// program. It lists the drawing's layers with the values the post-processor holds for
// them, edits the global milling, drilling and output values (or lets every layer take
// the values remembered under its name), edits one layer in "Tool Settings" on a right
// click, opens the segment editor and shows the program's extremas. After every change
// the record goes into the post-processor and the layers are assigned again, so that the
// post-processor always holds what the dialog shows. "Start Conversion" ends it with OK.
//
// The record and its rules are engine code (DxfImportParams, DxfImportLayers); the dialog
// is their view. It works on the post-processor that the DXF filter read the drawing into.
// InstallDxfImportDialogs makes the DXF filter's conversion run the setup dialog and this
// one. GUI thread only.
//
// The scale field takes its value while it is typed (the extremas follow), but the drawing
// is joined at a new size only once the size is taken: on leaving the field, on the unit
// boxes, "Set default values", "Change Segments" and "Start Conversion". The join runs off
// the window's thread from the pieces already read (DrawingJoin.h), the window painting
// meanwhile, with a progress dialog when it takes long; the segment editor's edits are
// carried over, and an edit that cannot be is asked about first. "Start Conversion" also
// finds a drawing whose file changed since it was read: the operator is told and the dialog
// shows it as it is now, to be started again.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"
#include "import/DxfImportLayers.h"
#include "import/DxfImportParams.h"

#include <array>

class LayerListCtrl;
class ParaFile;
class PostProcessor;
class wxButton;
class wxCheckBox;
class wxListEvent;
class wxRadioBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

class DXF_Import : public DialogBase {
public:
    // Builds the dialog on the post-processor and ends with InitFromParser: the stored
    // settings loaded and applied, the controls, list and extremas showing them.
    DXF_Import(wxWindow* parent, PostProcessor& entities, wxWindowID id = wxID_ANY,
               const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~DXF_Import() override;

    // The record saved into / loaded from a parameter file ("GuiSettings.txt" or a
    // package); no dialog needed. Config answers whether the file was written.
    [[nodiscard]] static bool Config(const DxfImportParams& settings, ParaFile& file);
    static void LoadConfig(DxfImportParams& settings, ParaFile& file);

    // Defaults, then the stored settings from "GuiSettings.txt" with the unit the drawing
    // declares, applied to the layers (a message when individual values cannot be assigned
    // to every layer).
    void InitFromParser();
    // The record into every control, with the enabling of the layer mode; then the list
    // and the extremas.
    void UpdateControls();
    // The record into the post-processor and every layer assigned; with `showMessage` a
    // message when in individual mode not every layer has remembered values.
    void TransferToPostProcessor(bool showMessage);
    bool AssignLayerParams(int layer, bool useGlobals);
    void StoreLayerParams(int layer);
    // "Set default values": the defaults everywhere and "Save parameters" ticked.
    void SetDefaultValues();
    void ShowExtents();
    void UpdateRelativeSafeZ();
    // Joins the drawing anew when the scale in force is not the one its contours are joined
    // at (see above). False when the operator kept the old size (an edit that could not be
    // carried, or the progress aborted): the unit and scale are set back to it.
    bool JoinAtTakenScale();
    // When the drawing's file changed since it was read: reads it again and shows it (or,
    // when it cannot be read, goes on with the drawing read), and tells the operator. True
    // when the operator was told: nothing is to be written yet.
    bool ShowChangedDrawing();

    const DxfImportParams& Settings() const { return settings_; }
    // The record to store: the unit settings of the drawings that declare no unit are kept
    // when this drawing declares one.
    DxfImportParams SettingsToStore() const;
    bool HasDrillPoints() const { return hasDrillPoints_; }
    // "Save parameters" ticked: the conversion stores the record.
    bool SaveRequested() const;
    LayerListCtrl* GetLayerList() const { return list_; }

protected:
    // OK ("Start Conversion"): every value brought into its field's range, then the output
    // settings into the post-processor.
    void ApplyChange() override;

private:
    void BuildForm();
    // The drawing read into the controls, the list, the extremas and the drilling group,
    // joined at the scale in force.
    void ShowDrawing();
    // The steps after every change: the record into the post-processor, the list, the
    // extremas.
    void AfterChange();
    // What else a field does when its value is written or it is left.
    enum class FieldRole { Value, Height, Scale };
    // The field writes `value` on every change and when left; a height field (top of
    // material, safe Z) also updates the relative safe Z, the scale field joins the drawing
    // at its size when it is left.
    void BindNumber(NumberField& field, double& value, FieldRole role = FieldRole::Value);
    void OnStartConversion(wxCommandEvent& event);
    // The unit settings the contours are joined at, noted, and set back.
    void NoteJoinedUnit();
    void RestoreJoinedUnit();
    void OnLayerSelected(wxListEvent& event);
    void OnLayerDeselected(wxListEvent& event);
    void OnLayerRightClick(wxListEvent& event);
    void OnSetDefaultValues(wxCommandEvent& event);
    void OnChangeSegments(wxCommandEvent& event);
    void OnSelectTool(bool drill);
    void ShowDrillGroup(bool show);

    DxfImportParams settings_;
    // The record before the drawing's unit was applied (stored or default).
    DxfImportParams unitless_;
    PostProcessor* entities_;
    DxfImportLayers::FieldRanges ranges_;
    bool hasDrillPoints_ = false;
    bool joining_ = false;
    // "File in in inch", "Scale" and the scale factor the contours are joined at.
    struct JoinedUnit {
        int inch = 0;
        int scale = 0;
        double value = 1.0;
    } joinedUnit_;

    LayerListCtrl* list_ = nullptr;
    wxRadioBox* layerMode_ = nullptr;
    wxRadioBox* offset_ = nullptr;
    wxRadioBox* drillCycle_ = nullptr;
    NumberField zDepth_, spindle_, xyFeed_, topMat_, zSafe_, zFeed_;
    NumberField drillZ_, drillR_, drillP_, drillQ_, drillFeed_;
    NumberField scaleValue_, laserPower_;
    wxTextCtrl* tool_ = nullptr;
    wxTextCtrl* drillTool_ = nullptr;
    wxTextCtrl* relativeSafeZ_ = nullptr;
    wxStaticText* relativeSafeZLabel_ = nullptr;
    wxStaticText* zSafeLabel_ = nullptr;
    wxStaticText* drawingUnit_ = nullptr;
    wxButton* selectTool_ = nullptr;
    wxButton* selectDrill_ = nullptr;
    wxCheckBox* save_ = nullptr;
    wxCheckBox* cv_ = nullptr;
    wxCheckBox* lineNumbers_ = nullptr;
    wxCheckBox* inch_ = nullptr;
    wxCheckBox* scale_ = nullptr;
    wxCheckBox* laser_ = nullptr;
    wxCheckBox* knife_ = nullptr;
    wxTextCtrl* leadin_ = nullptr;
    wxTextCtrl* leadout_ = nullptr;
    wxStaticBoxSizer* drillGroup_ = nullptr;
    std::array<wxTextCtrl*, 9> extents_{};
};

// Makes the DXF filter's conversion run the setup dialog and, when asked, this dialog.
void InstallDxfImportDialogs();
// The conversion's dialogs for the drawing read into `entities`: true when the conversion
// goes on with the values now in the post-processor.
bool RunDxfImport(wxWindow* parent, PostProcessor& entities, const std::string& drawingPath);
