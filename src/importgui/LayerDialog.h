#pragma once

// "Tool Settings": how one layer of an imported DXF drawing is machined. The DXF import
// dialog opens it from a right click on its layer list, shows the layer's values and takes
// them back on OK: whether the layer is converted, its tool, depth, heights, spindle speed
// and feeds, and for a layer with drill points the drill tool, values and cycle. For a
// layer without drill points the drill group is hidden and its values are neither shown
// nor taken back, so the layer keeps them. Tools come from the tool table through the tool
// selection dialog; the tool fields themselves cannot be typed into. GUI thread only.

#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"

struct LayerParams;
class wxButton;
class wxCheckBox;
class wxRadioBox;
class wxStaticBoxSizer;
class wxTextCtrl;

class LayerDialog : public DialogBase {
public:
    LayerDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~LayerDialog() override;

    // Hides the "Drill Settings" group and fits the dialog to the rest.
    void HideDrillSettings();
    bool DrillSettingsShown() const { return drillShown_; }

    // The layer's values into the fields; the drill group is filled when the layer has
    // drill points and hidden otherwise.
    void ShowLayer(const LayerParams& layer, bool hasDrillPoints);
    // The fields back into the layer: the drill values only while their group is shown.
    void ReadLayer(LayerParams& layer) const;

    wxCheckBox* layerEnabled = nullptr;
    wxTextCtrl* tool = nullptr;
    wxTextCtrl* drillTool = nullptr;
    wxRadioBox* drillCycle = nullptr;
    NumberField zDepth;
    NumberField topMaterial;
    NumberField safeZ;
    NumberField spindle;
    NumberField xyFeed;
    NumberField zFeed;
    NumberField drillFeed;
    NumberField drillDepth;
    NumberField drillRetract;
    NumberField drillPeck;
    NumberField drillDwell;
    wxButton* selectTool = nullptr;
    wxButton* selectDrill = nullptr;

private:
    void BuildForm(wxWindow* parent);
    void OnLayerEnabledClick(wxCommandEvent& event);
    void OnSelectToolClick(wxCommandEvent& event);
    void OnSelectDrillClick(wxCommandEvent& event);

    wxStaticBoxSizer* drillGroup_ = nullptr;
    bool drillShown_ = true;
};

// Opens the tool selection dialog over `parent`; on OK with a selected row the field shows
// its tool number. Otherwise the field stays as it is. True when the field was written.
bool PickToolInto(wxWindow* parent, wxTextCtrl* field);
