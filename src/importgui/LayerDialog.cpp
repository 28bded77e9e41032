/*
 * Edits the machining values of one layer in a form of number fields, two tool fields that are
 * filled by picking, and a cycle choice. BuildForm creates the controls and attaches each
 * NumberField to its text control with unit and range, which has to happen before ShowLayer or
 * ReadLayer uses it. ShowLayer copies a layer into the form and ReadLayer copies the form back;
 * drillShown_ links the two, so that drill values that were not shown are not written. Tool
 * numbers are picked through PickToolInto.
 */
#include "importgui/LayerDialog.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "coregui/IntValidator.h"
#include "coregui/myTextCtrl.h"
#include "import/DxfImportLayers.h"
#include "import/PostProcessorTypes.h"
#include "importgui/ImportText.h"
#include "tooltablegui/SelectToolDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

using DxfImportLayers::FieldRanges;

// GetSelection is asked only after OK, and both conditions have to hold before the field is
// touched. The place comes with the selection, but only the tool number is used. ChangeValue sends
// no text event and also works on a disabled field, which is how the locked tool fields get their
// number.
bool PickToolInto(wxWindow* parent, wxTextCtrl* field)
{
    SelectToolDialog select(parent);
    int number = 0;
    int place = 0;
    if (select.ShowModal() != wxID_OK || !select.GetSelection(number, place)) return false;
    field->ChangeValue(wxString::FromUTF8(IntToString(number)));
    return true;
}

LayerDialog::LayerDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : DialogBase(parent, ImportTr("Tool Settings"))
{
    BuildForm(parent);
}

LayerDialog::~LayerDialog() = default;

void LayerDialog::BuildForm(wxWindow*)
{
    // The highest feed and the spindle limits come from the machine and general settings and are
    // read while the form is built, so a later change to those settings reaches only a dialog
    // created after it. The tool, length and lowest feed limits are static members of FieldRanges.
    const FieldRanges ranges = FieldRanges::From(TheMachineConfig.MaxAxisVelocity.Get(), TheGeneralConfig.MinS.Get(),
                                                 TheGeneralConfig.MaxS.Get());
    const FieldUnit mm = FieldUnit::Length(LengthUnit::Millimetre);
    const FieldUnit feed = FieldUnit::Feed(LengthUnit::Millimetre);

    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);

    auto label = [](wxWindow* parent, const char* text, const char* name) {
        return new wxStaticText(parent, wxID_ANY, ImportTr(text), wxDefaultPosition, wxDefaultSize, 0, name);
    };
    auto field = [](wxWindow* parent, const char* initial, const char* name) {
        return new myTextCtrl(parent, wxID_ANY, ImportTr(initial), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, name);
    };
    auto row = [](wxFlexGridSizer* grid, wxWindow* left, wxWindow* right) {
        grid->Add(left, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        grid->Add(right, 1, wxALL | wxEXPAND, 5);
    };

    auto* path = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Path settings"));
    wxWindow* pathBox = path->GetStaticBox();
    layerEnabled = new wxCheckBox(pathBox, wxID_ANY, ImportTr("Layer enabled"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_CHECKBOX1");
    path->Add(layerEnabled, 0, wxALL, 5);
    auto* pathGrid = new wxFlexGridSizer(2);
    selectTool = new wxButton(pathBox, wxID_ANY, ImportTr("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON1");
    tool = field(pathBox, "0", "ID_TEXTCTRL1");
    // Locked against typing, so that the number comes from the tool selection or from the layer
    // shown.
    tool->Disable();
    SetIntValidator(tool, FieldRanges::ToolMin, FieldRanges::ToolMax);
    // Beside its button, no label names it.
    SetFieldCaption(tool, ImportTr("Tool"));
    row(pathGrid, selectTool, tool);
    auto* zDepthCtrl = field(pathBox, "0.0", "ID_TEXTCTRL2");
    row(pathGrid, label(pathBox, "Z-depth", "ID_STATICTEXT2"), zDepthCtrl);
    auto* topCtrl = field(pathBox, "0.0", "ID_TEXTCTRL12");
    row(pathGrid, label(pathBox, "Top material", "ID_STATICTEXT10"), topCtrl);
    auto* safeCtrl = field(pathBox, "0.0", "ID_TEXTCTRL13");
    row(pathGrid, label(pathBox, "G0 Z-Height", "ID_STATICTEXT11"), safeCtrl);
    auto* spindleCtrl = field(pathBox, "0.0", "ID_TEXTCTRL3");
    row(pathGrid, label(pathBox, "Spindle speed", "ID_STATICTEXT1"), spindleCtrl);
    auto* xyCtrl = field(pathBox, "0.0", "ID_TEXTCTRL4");
    row(pathGrid, label(pathBox, "XY-Feed", "ID_STATICTEXT3"), xyCtrl);
    auto* zFeedCtrl = field(pathBox, "0.0", "ID_TEXTCTRL5");
    row(pathGrid, label(pathBox, "Z-Feed", "ID_STATICTEXT4"), zFeedCtrl);
    path->Add(pathGrid, 1, wxEXPAND);
    groups->Add(path, 1, wxALL | wxEXPAND, 5);

    // Kept as a member, unlike the path group, because HideDrillSettings has to reach it later.
    drillGroup_ = new wxStaticBoxSizer(wxHORIZONTAL, panel, ImportTr("Drill Settings"));
    wxWindow* drillBox = drillGroup_->GetStaticBox();
    auto* drillGrid = new wxFlexGridSizer(2);
    selectDrill = new wxButton(drillBox, wxID_ANY, ImportTr("Select Drill"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON2");
    drillTool = field(drillBox, "0", "ID_TEXTCTRL10");
    drillTool->Disable();
    SetIntValidator(drillTool, FieldRanges::ToolMin, FieldRanges::ToolMax);
    SetFieldCaption(drillTool, ImportTr("Tool"));
    row(drillGrid, selectDrill, drillTool);
    auto* drillFeedCtrl = field(drillBox, "0.0", "ID_TEXTCTRL11");
    row(drillGrid, label(drillBox, "Z-Feed", "ID_STATICTEXT9"), drillFeedCtrl);
    auto* drillDepthCtrl = field(drillBox, "0.0", "ID_TEXTCTRL6");
    row(drillGrid, label(drillBox, "Z-depth", "ID_STATICTEXT5"), drillDepthCtrl);
    auto* retractCtrl = field(drillBox, "0.0", "ID_TEXTCTRL7");
    row(drillGrid, label(drillBox, "retract R", "ID_STATICTEXT6"), retractCtrl);
    auto* peckCtrl = field(drillBox, "0.0", "ID_TEXTCTRL8");
    row(drillGrid, label(drillBox, "Peck Q", "ID_STATICTEXT7"), peckCtrl);
    auto* dwellCtrl = field(drillBox, "0.0", "ID_TEXTCTRL9");
    row(drillGrid, label(drillBox, "Dwell P", "ID_STATICTEXT8"), dwellCtrl);
    drillGroup_->Add(drillGrid, 1, wxEXPAND);
    // The row order has to agree with ChoiceOfCycle and CycleOfChoice, which turn a layer's cycle
    // into a row number and back: row 0 is G81, row 3 is no cycle. Reordering or adding a row here
    // needs the matching change there.
    const wxString cycles[4] = {ImportTr("G81 (normal drill)"), ImportTr("G82 (Face drill)"),
                                ImportTr("G83 (Peck drill)"), ImportTr("no cycle")};
    drillCycle = new wxRadioBox(drillBox, wxID_ANY, ImportTr("Drill Cycle"), wxDefaultPosition, wxDefaultSize, 4,
                                cycles, 1, 0, wxDefaultValidator, "ID_RADIOBOX1");
    drillCycle->SetSelection(0);
    drillGroup_->Add(drillCycle, 0, wxALL, 5);
    groups->Add(drillGroup_, 1, wxALL | wxEXPAND, 5);
    panelSizer->Add(groups, 1, wxEXPAND);

    // The top of material and the rapid height take any length; the rest their ranges.
    zDepth.Attach(zDepthCtrl, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    topMaterial.Attach(topCtrl, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    // This is the one field attached with EmptyField::MustBeGiven; the others keep Attach's
    // default for an empty text.
    safeZ.Attach(safeCtrl, mm, FieldRanges::LengthMin, FieldRanges::LengthMax, EmptyField::MustBeGiven);
    spindle.Attach(spindleCtrl, FieldUnit::Plain(), ranges.spindleMin, ranges.spindleMax);
    xyFeed.Attach(xyCtrl, feed, FieldRanges::FeedMin, ranges.feedMax);
    zFeed.Attach(zFeedCtrl, feed, FieldRanges::FeedMin, ranges.feedMax);
    drillFeed.Attach(drillFeedCtrl, feed, FieldRanges::FeedMin, ranges.feedMax);
    drillDepth.Attach(drillDepthCtrl, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    drillRetract.Attach(retractCtrl, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    drillPeck.Attach(peckCtrl, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    drillDwell.Attach(dwellCtrl, FieldUnit::Plain(), FieldRanges::LengthMin, FieldRanges::LengthMax);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_OK));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    panelSizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    panel->SetSizer(panelSizer);

    layerEnabled->Bind(wxEVT_CHECKBOX, &LayerDialog::OnLayerEnabledClick, this);
    selectTool->Bind(wxEVT_BUTTON, &LayerDialog::OnSelectToolClick, this);
    selectDrill->Bind(wxEVT_BUTTON, &LayerDialog::OnSelectDrillClick, this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    FinishLayout(top);
}

// Works one way: nothing in the class shows the group again or sets drillShown_ back to true.
// After a layer without drill points, use a new dialog for a layer that has them.
void LayerDialog::HideDrillSettings()
{
    drillGroup_->ShowItems(false);
    drillGroup_->GetStaticBox()->Hide();
    drillShown_ = false;
    // With an old minimum still in force the window could keep the width of the hidden group. So
    // the minimum is cleared, the window is fitted to what is left, and that size becomes the new
    // minimum.
    SetMinSize(wxDefaultSize);
    GetSizer()->Fit(this);
    SetMinSize(GetSize());
}

void LayerDialog::ShowLayer(const LayerParams& l, bool hasDrillPoints)
{
    layerEnabled->SetValue(l.Active);
    tool->ChangeValue(wxString::FromUTF8(IntToString(l.Tool)));
    zDepth.SetValue(l.ZDepth);
    topMaterial.SetValue(l.TopMaterial);
    safeZ.SetValue(l.SafeZ);
    spindle.SetValue(l.SpindleSpeed);
    xyFeed.SetValue(l.FeedXY);
    zFeed.SetValue(l.FeedZ);
    zDepth.GetCtrl()->Enable();
    xyFeed.GetCtrl()->Enable();
    selectTool->Enable();
    // The drill fields are not filled in this case. ReadLayer skips them, so their initial zeros
    // do not reach the layer.
    if (!hasDrillPoints) {
        HideDrillSettings();
        return;
    }
    drillFeed.SetValue(l.DrillFeed);
    drillDwell.SetValue(l.DrillDwell);
    drillPeck.SetValue(l.DrillPeck);
    drillRetract.SetValue(l.DrillRetract);
    drillDepth.SetValue(l.DrillDepth);
    drillTool->ChangeValue(wxString::FromUTF8(IntToString(l.DrillTool)));
    // A negative result means that no row stands for the layer's cycle. SetSelection needs a valid
    // row, so the radio box then keeps the one it has, which is G81 in a new dialog.
    const int choice = DxfImportLayers::ChoiceOfCycle(l.DrillCycle);
    if (choice >= 0) drillCycle->SetSelection(choice);
}

// Writes straight into the caller's layer, so call it only once the dialog has ended with OK.
// Members of the layer that have no control in the form keep their values.
void LayerDialog::ReadLayer(LayerParams& l) const
{
    l.Active = layerEnabled->GetValue();
    l.Tool = StringToInt(tool->GetValue().utf8_string());
    l.ZDepth = zDepth.GetValue();
    l.TopMaterial = topMaterial.GetValue();
    l.SafeZ = safeZ.GetValue();
    l.SpindleSpeed = spindle.GetValue();
    l.FeedXY = xyFeed.GetValue();
    l.FeedZ = zFeed.GetValue();
    // The path values are already written at this point; the return only keeps unfilled drill
    // fields from overwriting the layer's own drill values.
    if (!drillShown_) return;
    l.DrillFeed = drillFeed.GetValue();
    l.DrillDwell = drillDwell.GetValue();
    l.DrillPeck = drillPeck.GetValue();
    l.DrillRetract = drillRetract.GetValue();
    l.DrillDepth = drillDepth.GetValue();
    l.DrillTool = StringToInt(drillTool->GetValue().utf8_string());
    l.DrillCycle = DxfImportLayers::CycleOfChoice(drillCycle->GetSelection());
}

void LayerDialog::OnLayerEnabledClick(wxCommandEvent&)
{
    // Switching the layer off or on changes no other control.
}

// The result can be ignored, since a cancelled pick leaves the field alone and nothing else
// follows from it.
void LayerDialog::OnSelectToolClick(wxCommandEvent&) { PickToolInto(this, tool); }

void LayerDialog::OnSelectDrillClick(wxCommandEvent&) { PickToolInto(this, drillTool); }
