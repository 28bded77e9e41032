/*
 * Lets the operator set how a DXF drawing is converted, and applies each change at once. A value
 * goes from its control into settings_, from there through TransferToPostProcessor into entities_,
 * and the layer list and extents are then shown from entities_; UpdateControls is the way back
 * from settings_ to the controls. A new scale also needs the contours joined again, which
 * JoinAtTakenScale does in the background and which may end with the old size restored.
 * RunDxfImport opens a short setup dialog first and then either applies the stored settings unseen
 * or shows this dialog.
 */
#include "importgui/DXF_Import.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "coregui/IntValidator.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/ProgressDialog.h"
#include "import/DrawingJoin.h"
#include "import/DxfImportDialogs.h"
#include "import/PostProcessor.h"
#include "importgui/ImportSetup.h"
#include "importgui/ImportText.h"
#include "importgui/LayerDialog.h"
#include "importgui/LayerListCtrl.h"
#include "users/UserManagement.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using DxfImportLayers::FieldRanges;

namespace {

const int kGrow = wxALL | wxEXPAND;
const int kCell = wxALL | wxALIGN_CENTER_VERTICAL;

// The field starts empty and gets its value later from UpdateControls; the name becomes the
// window's name.
myTextCtrl* Field(wxWindow* parent, const char* name, long style = 0, const wxSize& size = wxDefaultSize)
{
    return new myTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, size, style, wxDefaultValidator, name);
}

wxStaticText* Label(wxWindow* parent, const char* text, const char* name = "")
{
    // Without a name of its own the label keeps the default one of wxWidgets.
    return new wxStaticText(parent, wxID_ANY, ImportTr(text), wxDefaultPosition, wxDefaultSize, 0,
                            *name ? wxString(name) : wxString(wxStaticTextNameStr));
}

wxCheckBox* Check(wxWindow* parent, const char* text, const char* name)
{
    return new wxCheckBox(parent, wxID_ANY, ImportTr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          name);
}

wxRadioBox* Radio(wxWindow* parent, const char* title, std::initializer_list<const char*> choices, long style,
                  const char* name)
{
    wxArrayString texts;
    for (const char* c : choices) texts.Add(ImportTr(c));
    // The 1 counts columns or rows, depending on the style: with wxRA_SPECIFY_COLS the choices
    // stand in one column, with wxRA_SPECIFY_ROWS in one row.
    return new wxRadioBox(parent, wxID_ANY, ImportTr(title), wxDefaultPosition, wxDefaultSize, texts, 1, style,
                          wxDefaultValidator, name);
}

wxString IntText(int value) { return wxString::FromUTF8(IntToString(value)); }

// A join shorter than this passes without a progress dialog.
constexpr auto JoinProgressAfter = std::chrono::milliseconds(300);
// How often the window's thread looks at a join that runs.
constexpr auto JoinPoll = std::chrono::milliseconds(10);

// The segment editor has changed a contour (switched one off, moved one, given one values
// of its own).
bool HasSegmentEdits(const PostProcessor& pp)
{
    // A segment that is not valid but has no elements does not count, since there is no contour in
    // it to switch off.
    for (const PPLayer& layer : pp.Layers)
        for (const PPSegment& segment : layer.Segments)
            if ((!segment.Valid && !segment.Elements.empty()) || segment.HasOwnTool) return true;
    return false;
}

} // namespace

// The position and size arguments are ignored. The entities are held by pointer and must outlive
// the dialog. The ranges are computed once here, before BuildForm hands them to the fields, so a
// configuration changed while the dialog is open does not reach it.
DXF_Import::DXF_Import(wxWindow* parent, PostProcessor& entities, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ImportTr("Corvanto II DXF-Import"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id),
      entities_(&entities),
      ranges_(FieldRanges::From(TheMachineConfig.MaxAxisVelocity.Get(), TheGeneralConfig.MinS.Get(),
                                TheGeneralConfig.MaxS.Get()))
{
    // The controls must exist before InitFromParser, which writes the loaded values into them.
    BuildForm();
    SetTitle(wxString::Format(ImportTr("%s DXF Import"), ProgramName));
    InitFromParser();
}

DXF_Import::~DXF_Import() = default;

bool DXF_Import::Config(const DxfImportParams& settings, ParaFile& file) { return settings.SaveConfig(file); }

// Needs no dialog object, so RunDxfImport can read the stored settings before this dialog is made.
void DXF_Import::LoadConfig(DxfImportParams& settings, ParaFile& file) { settings.LoadConfig(file); }

// Works in three stages: first the controls and sizers, then the number fields with their units
// and ranges, and last the event handlers. The handlers refer to members of this dialog, which own
// or outlive nothing beyond it, so the method is meant for one run from the constructor.
void DXF_Import::BuildForm()
{
    const FieldUnit mm = FieldUnit::Length(LengthUnit::Millimetre);
    const FieldUnit feed = FieldUnit::Feed(LengthUnit::Millimetre);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    list_ = new LayerListCtrl(panel, wxID_ANY, *entities_);
    list_->SetMaxSize(wxSize(900, 150));
    list_->SetMinSize(wxSize(600, 120));
    list_->SetToolTip(ImportTr("right click to edit"));
    panelSizer->Add(list_, 1, kGrow, 5);

    auto* grid = new wxFlexGridSizer(2);
    auto* book = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    // "Layer values"
    auto* layerPage = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* layerSizer = new wxBoxSizer(wxHORIZONTAL);
    layerMode_ = Radio(layerPage, "Individual Layer Data",
                       {"All layers using the global values", "The layers are using they own values."},
                       wxRA_SPECIFY_COLS, "ID_RBGlobal");
    offset_ = Radio(layerPage, "Zero offset", {"like in file", "lower left corner", "middle of workpiece"},
                    wxRA_SPECIFY_COLS, "ID_RBOffset");
    // Stands until UpdateControls finds an OffsetSel from 0 to 2 to show.
    offset_->SetSelection(1);
    layerSizer->Add(layerMode_, 0, wxALL, 5);
    layerSizer->Add(offset_, 0, wxALL, 5);
    layerPage->SetSizer(layerSizer);

    // "Global settings"
    auto* globalPage = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* globalSizer = new wxBoxSizer(wxVERTICAL);
    auto* milling = new wxStaticBoxSizer(wxVERTICAL, globalPage, ImportTr("Settings for milling"));
    // Controls inside a group take the static box as parent, not the page, so they are hidden and
    // disabled together with it.
    wxWindow* mb = milling->GetStaticBox();
    // The grid fills row by row, so the order of the Add calls is the layout: three labels, then
    // the three fields that stand below them.
    auto* mgrid = new wxFlexGridSizer(3);
    mgrid->Add(Label(mb, "Z-depth"), 0, kCell, 5);
    mgrid->Add(Label(mb, "Spindle speed"), 0, kCell, 5);
    mgrid->Add(Label(mb, "XY-feed"), 0, kCell, 5);
    auto* zDepth = Field(mb, "ID_Zdepth");
    auto* spindle = Field(mb, "ID_Spindle");
    auto* xyFeed = Field(mb, "ID_XYFeed");
    mgrid->Add(zDepth, 1, kGrow, 5);
    mgrid->Add(spindle, 1, kGrow, 5);
    mgrid->Add(xyFeed, 1, kGrow, 5);
    mgrid->Add(Label(mb, "Top of material"), 0, kCell, 5);
    zSafeLabel_ = Label(mb, "Save Z", "ID_STATICTEXT28");
    mgrid->Add(zSafeLabel_, 0, kCell, 5);
    relativeSafeZLabel_ = Label(mb, "Z safety heigth rel.", "ID_STATICTEXT29");
    mgrid->Add(relativeSafeZLabel_, 0, kCell, 5);
    auto* topMat = Field(mb, "ID_TopMat");
    auto* zSafe = Field(mb, "ID_ZSafe");
    relativeSafeZ_ = Field(mb, "ID_TEXTCTRL28");
    relativeSafeZ_->Disable();
    mgrid->Add(topMat, 1, kGrow, 5);
    mgrid->Add(zSafe, 1, kGrow, 5);
    mgrid->Add(relativeSafeZ_, 1, kGrow, 5);
    mgrid->Add(Label(mb, "Tool"), 0, kCell, 5);
    // Keeps the middle column's label cell empty; the button for choosing the tool stands below
    // it.
    mgrid->AddSpacer(0);
    mgrid->Add(Label(mb, "Z-feed"), 0, kCell, 5);
    tool_ = Field(mb, "ID_TEXTCTRL4");
    // Stays disabled in both layer modes: the number comes from OnSelectTool, not from typing.
    tool_->Disable();
    SetIntValidator(tool_, FieldRanges::ToolMin, FieldRanges::ToolMax);
    selectTool_ = new wxButton(mb, wxID_ANY, ImportTr("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_Tool");
    auto* zFeed = Field(mb, "ID_ZFeed");
    mgrid->Add(tool_, 1, kGrow, 5);
    mgrid->Add(selectTool_, 0, kCell, 5);
    mgrid->Add(zFeed, 1, kGrow, 5);
    milling->Add(mgrid, 1, wxEXPAND);
    globalSizer->Add(milling, 0, kGrow, 5);

    drillGroup_ = new wxStaticBoxSizer(wxVERTICAL, globalPage, ImportTr("Settings for drilling"));
    wxWindow* db = drillGroup_->GetStaticBox();
    drillCycle_ = Radio(db, "Use cycle for Holes", {"G81", "G82", "G83", "no Cycle"}, wxRA_SPECIFY_ROWS, "ID_RBDrill");
    drillGroup_->Add(drillCycle_, 0, wxALL, 5);
    auto* dgrid = new wxFlexGridSizer(4);
    auto* drillZ = Field(db, "ID_DrillZ");
    auto* drillR = Field(db, "ID_DrillR");
    auto* drillP = Field(db, "ID_DrillP");
    auto* drillQ = Field(db, "ID_DrillQ");
    auto* drillFeed = Field(db, "ID_DrillFeed");
    drillTool_ = Field(db, "ID_TEXTCTRL22");
    drillTool_->Disable();
    SetIntValidator(drillTool_, FieldRanges::ToolMin, FieldRanges::ToolMax);
    selectDrill_ = new wxButton(db, wxID_ANY, ImportTr("Select Drill"), wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, "ID_DrillTool");
    dgrid->Add(Label(db, "Z-depth"), 0, kCell, 5);
    dgrid->Add(drillZ, 1, kGrow, 5);
    dgrid->Add(Label(db, "Retract R"), 0, kCell, 5);
    dgrid->Add(drillR, 1, kGrow, 5);
    dgrid->Add(Label(db, "Dwell"), 0, kCell, 5);
    dgrid->Add(drillP, 1, kGrow, 5);
    dgrid->Add(Label(db, "Peck"), 0, kCell, 5);
    dgrid->Add(drillQ, 1, kGrow, 5);
    dgrid->Add(Label(db, "Tool"), 0, kCell, 5);
    dgrid->Add(drillTool_, 1, kGrow, 5);
    // Fills the third column, so that the button lands in the fourth, below the peck field.
    dgrid->AddSpacer(0);
    dgrid->Add(selectDrill_, 0, kCell, 5);
    dgrid->Add(Label(db, "Z-feed"), 0, kCell, 5);
    dgrid->Add(drillFeed, 1, kGrow, 5);
    drillGroup_->Add(dgrid, 1, wxEXPAND);
    globalSizer->Add(drillGroup_, 0, kGrow, 5);
    globalPage->SetSizer(globalSizer);

    // "Extras"
    auto* extrasPage = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* extrasSizer = new wxBoxSizer(wxVERTICAL);
    auto* general = new wxStaticBoxSizer(wxVERTICAL, extrasPage, ImportTr("General settings"));
    wxWindow* gb = general->GetStaticBox();
    auto* ggrid = new wxFlexGridSizer(2);
    save_ = Check(gb, "Save parameters", "ID_Save");
    // This box has no counterpart in settings_. It starts ticked for each dialog, and "Set default
    // values" ticks it again.
    save_->SetValue(true);
    cv_ = Check(gb, "Const velocity mode", "ID_CV");
    lineNumbers_ = Check(gb, "Generate line numbers", "ID_LineNr");
    inch_ = Check(gb, "File in in inch", "ID_Inch");
    scale_ = Check(gb, "Scale", "ID_Scale");
    auto* scaleValue = Field(gb, "ID_ScaleValue", wxTE_PROCESS_ENTER);
    // With two columns this order gives three pairs: save and constant velocity, line numbers and
    // inch, and the scale box beside its value.
    for (wxWindow* w : std::initializer_list<wxWindow*>{save_, cv_, lineNumbers_, inch_, scale_, scaleValue})
        ggrid->Add(w, 0, kCell, 5);
    general->Add(ggrid, 1, wxEXPAND);
    extrasSizer->Add(general, 0, kGrow, 5);

    auto* machine = new wxStaticBoxSizer(wxVERTICAL, extrasPage, ImportTr("Material and Machine Z-Values"));
    wxWindow* xb = machine->GetStaticBox();
    auto* xgrid = new wxFlexGridSizer(4);
    laser_ = Check(xb, "Lasermodus:", "ID_Laser");
    auto* laserPower = Field(xb, "ID_LaserPower");
    knife_ = Check(xb, "Tangential knife", "ID_Knife");
    xgrid->Add(laser_, 0, kCell, 5);
    xgrid->AddSpacer(0);
    xgrid->Add(Label(xb, "Laser Power (in%):", "ID_STATICTEXT26"), 0, kCell, 5);
    xgrid->Add(laserPower, 1, kGrow, 5);
    xgrid->Add(knife_, 0, kCell, 5);
    machine->Add(xgrid, 1, wxEXPAND);
    extrasSizer->Add(machine, 0, kGrow, 5);

    auto* start = new wxStaticBoxSizer(wxVERTICAL, extrasPage, ImportTr("Prog-Start G-Code"));
    leadin_ = Field(start->GetStaticBox(), "ID_Leadin", wxTE_MULTILINE, wxSize(-1, 55));
    start->Add(leadin_, 1, kGrow, 5);
    extrasSizer->Add(start, 0, kGrow, 5);
    auto* end = new wxStaticBoxSizer(wxVERTICAL, extrasPage, ImportTr("Prog-End G-Code"));
    leadout_ = Field(end->GetStaticBox(), "ID_Leadout", wxTE_MULTILINE, wxSize(-1, 55));
    end->Add(leadout_, 1, kGrow, 5);
    extrasSizer->Add(end, 0, kGrow, 5);
    extrasPage->SetSizer(extrasSizer);

    book->AddPage(layerPage, ImportTr("Layer values"), false);
    // The true makes this page the one shown first, although it is second in order.
    book->AddPage(globalPage, ImportTr("Global settings"), true);
    book->AddPage(extrasPage, ImportTr("Extras"), false);
    grid->Add(book, 1, kGrow, 5);

    // "Program extremas"
    auto* extremaColumn = new wxBoxSizer(wxVERTICAL);
    auto* extremas = new wxStaticBoxSizer(wxVERTICAL, panel, ImportTr("Program extremas"));
    wxWindow* eb = extremas->GetStaticBox();
    static const char* const names[9] = {"ID_TEXTCTRL8",  "ID_TEXTCTRL9",  "ID_TEXTCTRL10",
                                         "ID_TEXTCTRL11", "ID_TEXTCTRL15", "ID_TEXTCTRL16",
                                         "ID_TEXTCTRL13", "ID_TEXTCTRL14", "ID_TEXTCTRL17"};
    static const char* const labels[9] = {" X-", "X+", "Y-", "Y+", "Z-", "Z+", "X", "Y", "Z"};
    auto* egrid = new wxFlexGridSizer(4);
    auto* sgrid = new wxFlexGridSizer(4);
    // The index ties name, label and value together: 0 to 5 are the lower and upper bounds of X, Y
    // and Z, and 6 to 8 the sizes. ShowExtents fills the fields by the same index, so index 3 is
    // Y+ here and must be Y+ in ExtentTexts too.
    for (size_t i = 0; i < 9; ++i) {
        extents_[i] = Field(eb, names[i]);
        extents_[i]->Disable();
        wxFlexGridSizer* g = i < 6 ? egrid : sgrid;
        g->Add(Label(eb, labels[i]), 0, kCell, 2);
        g->Add(extents_[i], 1, kGrow, 2);
    }
    extremas->Add(egrid, 0, wxEXPAND);
    extremas->Add(Label(eb, "Size:"), 0, wxALL, 2);
    extremas->Add(sgrid, 0, wxEXPAND);
    extremaColumn->Add(extremas, 0, kGrow, 5);
    auto* changeSegments = new wxButton(panel, wxID_ANY, ImportTr("Change Segments"), wxDefaultPosition,
                                        wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON4");
    extremaColumn->Add(changeSegments, 0, kGrow, 5);
    grid->Add(extremaColumn, 0, wxEXPAND);

    auto* defaults = new wxButton(panel, wxID_ANY, ImportTr("Set default values"), wxDefaultPosition, wxDefaultSize,
                                  0, wxDefaultValidator, "ID_BUTTON2");
    grid->Add(defaults, 0, kCell, 5);
    auto* metric = Label(panel, "All measurements are in metric units (mm).", "ID_STATICTEXT4");
    metric->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
    grid->Add(metric, 0, kCell, 5);
    // The unit the drawing declares, which the scale factor ("Extras") follows.
    grid->AddSpacer(0);
    // Starts empty; ShowDrawing sets the text, again after the drawing has been read anew.
    drawingUnit_ = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "ID_DrawingUnit");
    grid->Add(drawingUnit_, 0, kCell, 5);
    panelSizer->Add(grid, 0, wxEXPAND);
    panel->SetSizer(panelSizer);

    // Ranges as the fields' validators hold them.
    zDepth_.Attach(zDepth, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    // The limits for spindle speed and feeds come from the configuration through ranges_, while
    // those for lengths, scale and power are constants.
    spindle_.Attach(spindle, FieldUnit::Plain(), ranges_.spindleMin, ranges_.spindleMax);
    xyFeed_.Attach(xyFeed, feed, FieldRanges::FeedMin, ranges_.feedMax);
    topMat_.Attach(topMat, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    // The only field attached with MustBeGiven; the others take the default treatment of an empty
    // field.
    zSafe_.Attach(zSafe, mm, FieldRanges::LengthMin, FieldRanges::LengthMax, EmptyField::MustBeGiven);
    zFeed_.Attach(zFeed, feed, FieldRanges::FeedMin, ranges_.feedMax);
    drillZ_.Attach(drillZ, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    drillR_.Attach(drillR, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    // The dwell is no length and so has no length unit, though it shares the numeric limits of the
    // lengths.
    drillP_.Attach(drillP, FieldUnit::Plain(), FieldRanges::LengthMin, FieldRanges::LengthMax);
    drillQ_.Attach(drillQ, mm, FieldRanges::LengthMin, FieldRanges::LengthMax);
    drillFeed_.Attach(drillFeed, feed, FieldRanges::FeedMin, ranges_.feedMax);
    scaleValue_.Attach(scaleValue, FieldUnit::Plain(), FieldRanges::ScaleMin, FieldRanges::ScaleMax);
    laserPower_.Attach(laserPower, FieldUnit::Plain(), FieldRanges::PowerMin, FieldRanges::PowerMax);

    // Every value control writes the record, then the common steps follow.
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &DXF_Import::OnLayerSelected, this);
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &DXF_Import::OnLayerDeselected, this);
    list_->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &DXF_Import::OnLayerRightClick, this);
    // Choice 0 is the global values, 1 the layers' own. The mode decides which controls can be
    // used and how the safe height is labelled, so UpdateControls runs here before the change is
    // passed on.
    layerMode_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
        settings_.Individual = layerMode_->GetSelection();
        UpdateControls();
        AfterChange();
    });
    offset_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
        settings_.OffsetSel = offset_->GetSelection();
        AfterChange();
    });
    drillCycle_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
        // The position in the box is not the stored cycle value; CycleOfChoice translates it, and
        // UpdateControls goes the other way with ChoiceOfCycle.
        settings_.DrillCycle = DxfImportLayers::CycleOfChoice(drillCycle_->GetSelection());
        AfterChange();
    });
    // Each call ties a field to one member of settings_ by reference. Loading or resetting
    // therefore has to change settings_ in place, as LoadConfig, SetDefaults and plain assignment
    // do.
    BindNumber(zDepth_, settings_.ZTiefe);
    BindNumber(spindle_, settings_.SpindelSpeed);
    BindNumber(xyFeed_, settings_.Feedrate);
    BindNumber(zFeed_, settings_.ZFeed);
    BindNumber(topMat_, settings_.TopMat, FieldRole::Height);
    BindNumber(zSafe_, settings_.ZG0, FieldRole::Height);
    BindNumber(drillZ_, settings_.DrillDepth);
    BindNumber(drillR_, settings_.DrillR);
    BindNumber(drillP_, settings_.DrillP);
    BindNumber(drillQ_, settings_.DrillQ);
    BindNumber(drillFeed_, settings_.DrillFeed);
    BindNumber(scaleValue_, settings_.ScaleValue, FieldRole::Scale);
    BindNumber(laserPower_, settings_.LaserPower);
    leadin_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        settings_.Leadin = leadin_->GetValue().utf8_string();
        AfterChange();
    });
    leadout_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        settings_.Leadout = leadout_->GetValue().utf8_string();
        AfterChange();
    });
    // SaveRequested reads the box itself, so there is nothing to write into settings_ here.
    save_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { AfterChange(); });
    lineNumbers_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        settings_.withLN = lineNumbers_->GetValue() ? 1 : 0;
        AfterChange();
    });
    cv_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        settings_.CV = cv_->GetValue() ? 1 : 0;
        AfterChange();
    });
    scale_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // SetScale gets the whole record, so the inch box is shown anew from it. The contours are
        // not joined here: that follows when the scale field loses the focus, the segment editor
        // is opened or the conversion starts.
        DxfImportLayers::SetScale(settings_, scale_->GetValue());
        inch_->SetValue(settings_.Inch != 0);
        AfterChange();
    });
    inch_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The factor belonging to the unit is decided in the record, and the value field is then
        // filled from there.
        DxfImportLayers::SetInch(settings_, inch_->GetValue());
        scaleValue_.SetValue(settings_.ScaleValue);
        scale_->SetValue(false);
        AfterChange();
        // Ticking the box is a finished choice of size, unlike a number half typed, so the join
        // follows at once. AfterChange has to come before it, because JoinAtTakenScale looks at
        // the scale in entities_, not at the one in settings_.
        JoinAtTakenScale();
    });
    laser_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool on = laser_->GetValue();
        // Laser and knife depend on each other in the record. Each of the two handlers therefore
        // shows the other's box again after its own change.
        DxfImportLayers::SetLaser(settings_, on);
        topMat_.GetCtrl()->Enable(!on);
        zSafe_.GetCtrl()->Enable(!on);
        laserPower_.GetCtrl()->Enable(on);
        knife_->SetValue(settings_.TangKnife != 0);
        AfterChange();
    });
    knife_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        DxfImportLayers::SetKnife(settings_, knife_->GetValue());
        laser_->SetValue(settings_.Laser != 0);
        AfterChange();
    });
    // The argument chooses between the milling tool (false) and the drill (true).
    selectTool_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectTool(false); });
    selectDrill_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectTool(true); });
    changeSegments->Bind(wxEVT_BUTTON, &DXF_Import::OnChangeSegments, this);
    defaults->Bind(wxEVT_BUTTON, &DXF_Import::OnSetDefaultValues, this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    // The wxID_OK identifier would let the dialog accept the press by itself. The handler bound to
    // the button comes first, and the press reaches the dialog only if that handler skips the
    // event.
    auto* startButton = new wxButton(this, wxID_OK, ImportTr("Start Conversion"));
    startButton->Bind(wxEVT_BUTTON, &DXF_Import::OnStartConversion, this);
    buttons->AddButton(startButton);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    FinishLayout(top);
}

// Keeps a number field and its member of settings_ in step. The handlers hold references to both,
// so the field and the value must live as long as the control; members of this dialog do.
void DXF_Import::BindNumber(NumberField& field, double& value, FieldRole role)
{
    const auto take = [this, &field, &value, role] {
        value = field.GetValue();
        // The relative height is the result of two fields, so a change in either of them renews
        // it.
        if (role == FieldRole::Height) UpdateRelativeSafeZ();
        AfterChange();
    };
    // Runs on each change of the text, so the record and the extents follow while a number is
    // still being typed.
    field.GetCtrl()->Bind(wxEVT_TEXT, [take](wxCommandEvent&) { take(); });
    // Leaving the field tidies its text without a change notification (an emptied one
    // becomes a number): the record follows what the field then shows. The scale is taken
    // then: the drawing is joined at its size.
    field.GetCtrl()->Bind(wxEVT_KILL_FOCUS, [this, take, &field, &value, role](wxFocusEvent& event) {
        // The control needs the focus event for its own handling, so it is passed on.
        event.Skip();
        // Put off until the focus event is done with, so that the field has tidied its text before
        // it is read.
        CallAfter([this, take, &field, &value, role] {
            // Typing has normally stored the value already. Only a text changed by the tidying
            // makes a difference here, and without one the transfer is spared.
            if (field.GetValue() != value) take();
            // Asked for even when the value did not change just now, because typing a new scale
            // stores it but never joins. When the size is the joined one already, the call ends
            // quickly.
            if (role == FieldRole::Scale) JoinAtTakenScale();
        });
    });
}

// The transfer comes first, since the list and the extents are read from entities_ and would
// otherwise show the state before the change. It runs without the message about unassigned layers,
// which would otherwise interrupt typing.
void DXF_Import::AfterChange()
{
    TransferToPostProcessor(false);
    list_->UpdateList();
    ShowExtents();
}

// Brings the dialog to its starting state: the stored settings laid over the defaults, then the
// drawing's unit over both. RunDxfImport calls it once more when the dialog stays hidden.
void DXF_Import::InitFromParser()
{
    SetDefaultValues();
    LoadConfig(settings_, GuiSettingsFile);
    // Copied before the drawing's unit is applied, so that the operator's own unit and scale are
    // still known when settings are stored or a later drawing declares none.
    unitless_ = settings_;
    DxfImportLayers::ApplyDrawingUnit(settings_, *entities_);
    ShowDrawing();
}

void DXF_Import::ShowDrawing()
{
    drawingUnit_->SetLabel(wxString::FromUTF8(DxfImportLayers::DrawingUnitText(*entities_)));
    // The one transfer that may report unassigned layers: it happens once for each drawing shown,
    // not for each change.
    TransferToPostProcessor(true);
    UpdateControls();
    // Drill points in a single layer are enough for the drilling group to appear.
    hasDrillPoints_ = std::any_of(entities_->Layers.begin(), entities_->Layers.end(),
                                  [](const PPLayer& l) { return !l.Points.empty(); });
    ShowDrillGroup(hasDrillPoints_);
    // The drawing was joined at the stored or its declared size when it was read.
    if (const DrawingSource* source = entities_->Source) {
        // Derives the unit from the factor alone: 25.4 sets inch, 1.0 sets neither flag, and
        // another factor such as 2.0 sets scale. This gives RestoreJoinedUnit a state to return to
        // if the join below is aborted.
        joinedUnit_.value = source->JoinedAtScale();
        joinedUnit_.inch = joinedUnit_.value == 25.4 ? 1 : 0;
        joinedUnit_.scale = joinedUnit_.value != 25.4 && joinedUnit_.value != 1.0 ? 1 : 0;
    }
    JoinAtTakenScale();
}

// Remembers the unit the contours are joined at. It may be called only when contours and settings
// agree, because RestoreJoinedUnit goes back to exactly this state.
void DXF_Import::NoteJoinedUnit()
{
    joinedUnit_.inch = settings_.Inch;
    joinedUnit_.scale = settings_.Scale;
    joinedUnit_.value = settings_.ScaleValue;
}

void DXF_Import::RestoreJoinedUnit()
{
    settings_.Inch = joinedUnit_.inch;
    settings_.Scale = joinedUnit_.scale;
    settings_.ScaleValue = joinedUnit_.value;
    inch_->SetValue(settings_.Inch != 0);
    scale_->SetValue(settings_.Scale != 0);
    scaleValue_.SetValue(settings_.ScaleValue);
    // Brings the old scale back into entities_ as well, so that it matches the contours again. No
    // join is started from here.
    AfterChange();
}

// Makes the contours fit the scale in entities_. True means that the caller can go on, which
// includes the cases with no source, no work or a join already running. False means that the new
// size was aborted, not completed or declined, and that the old unit is back in the record and the
// controls.
bool DXF_Import::JoinAtTakenScale()
{
    DrawingSource* source = entities_->Source;
    // A join that runs covers what is asked meanwhile (the window's events are taken while
    // it runs).
    if (!source || joining_) return true;
    if (source->JoinedAtScale() == entities_->Scale) {
        // The same factor can be reached with other flags, for example 25.4 typed as a scale
        // instead of the inch box ticked, so the flags are noted though the contours stay.
        NoteJoinedUnit();
        return true;
    }
    JoinWork work = source->JoinWorkAt(entities_->Scale);
    if (!work) return true;
    // Set before events are processed below, since one of them can call this method again.
    joining_ = true;
    JoinedPieces joined;
    bool aborted = false;
    {
        // The window paints while the pieces are joined, and takes no input; past a moment a
        // progress dialog says what happens, and its Abort keeps the old size.
        JoinThread join(std::move(work));
        // Disabling the window takes the focus away, so its holder is remembered first.
        wxWindow* focus = FindFocus();
        Disable();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<ProgressDialog> progress;
        while (!join.Done()) {
            if (!progress && std::chrono::steady_clock::now() - start >= JoinProgressAfter) {
                progress = std::make_unique<ProgressDialog>(this);
                progress->SetTitle(GetTitle());
                progress->SetText(ImportTr("Joining the drawing's contours at the size taken..."));
                progress->SetRange(1000);
                progress->Show();
            }
            if (progress) {
                if (!aborted && !progress->Update(join.Permille())) {
                    // Stop only asks for the end. The loop goes on until Done, so the result is
                    // not taken while the join still runs, and the aborted flag keeps the request
                    // from being repeated.
                    join.Stop();
                    aborted = true;
                }
            } else {
                // Until there is a progress dialog to handle events, they are processed here, so
                // that the window is repainted.
                wxTheApp->Yield(true);
            }
            // Asked again so that a join finished in the meantime is not followed by a needless
            // pause.
            if (!join.Done()) std::this_thread::sleep_for(JoinPoll);
        }
        progress.reset();
        Enable();
        // The operator goes on where the input was.
        if (focus && IsDescendant(focus)) focus->SetFocus();
        joined = join.Take();
    }
    bool taken = false;
    // An aborted or incomplete result is dropped, and entities_ keeps its contours.
    if (!aborted && joined.complete) {
        CarriedJoin carried = CarryEdits(*entities_, std::move(joined));
        // The question appears only when edits would be lost; with an empty list the new size is
        // taken silently. TakeJoin puts the joined contours in place only after one of the two.
        taken = carried.lost.empty() ||
                wxMessageBox(wxString::FromUTF8(Translate("At the size taken the drawing's contours join otherwise: the "
                                                          "segment editor's changes of these contours cannot be "
                                                          "carried over to them:") +
                                                "\n\n" + LostEditsText(*entities_, carried.lost) + "\n\n" +
                                                Translate("Take the new size and lose these changes? (No keeps the "
                                                          "size they were made at.)")),
                             GetTitle(), wxYES_NO | wxICON_QUESTION, this) == wxYES;
        if (taken) TakeJoin(*entities_, std::move(carried));
    }
    // Cleared after the message box, which processes events too.
    joining_ = false;
    if (!taken) {
        RestoreJoinedUnit();
        return false;
    }
    NoteJoinedUnit();
    list_->UpdateList();
    ShowExtents();
    return true;
}

// True tells OnStartConversion to stop, because the operator has been shown something to look at
// first: either the new drawing or the reason why it could not be read. False means that there is
// no source or no change on disk.
bool DXF_Import::ShowChangedDrawing()
{
    DrawingSource* source = entities_->Source;
    if (!source || source->DrawingOnDisk() != DrawingSource::OnDisk::Changed) return false;
    // Both facts are noted before ReadAgain, which replaces the drawing they describe.
    const bool edited = HasSegmentEdits(*entities_);
    const bool declaredBefore = entities_->DrawingUnit > 0.0;
    std::string message;
    if (!source->ReadAgain(message)) {
        wxMessageBox(wxString::FromUTF8(Translate("The drawing's file has changed since it was read, and cannot be read "
                                                  "now:") +
                                        " " + message + "\n\n" +
                                        Translate("Nothing is written. The dialog still shows the drawing as it was "
                                                  "read: \"Start Conversion\" converts that one.")),
                     GetTitle(), wxOK | wxICON_WARNING, this);
        return true;
    }
    // The new drawing with the settings on screen: its own unit where it declares one.
    if (entities_->DrawingUnit > 0.0) {
        DxfImportLayers::ApplyDrawingUnit(settings_, *entities_);
    } else if (declaredBefore) {
        // The unit on screen came from the old drawing and says nothing about the new one, so the
        // operator's own unit returns. When neither drawing declares a unit, the values on screen
        // stay as they are.
        settings_.Inch = unitless_.Inch;
        settings_.Scale = unitless_.Scale;
        settings_.ScaleValue = unitless_.ScaleValue;
    }
    // Runs before the message, so the dialog behind it already shows the new drawing.
    ShowDrawing();
    std::string text = Translate("The drawing's file has changed since it was read. The dialog now shows the drawing "
                                 "as it is now: check it, and start the conversion again.");
    if (edited) text += " " + Translate("The segment editor's changes of the drawing as it was are not kept.");
    if (!message.empty()) text += "\n\n" + message;
    wxMessageBox(wxString::FromUTF8(text), GetTitle(), wxOK | wxICON_INFORMATION, this);
    return true;
}

void DXF_Import::OnStartConversion(wxCommandEvent& event)
{
    // A value beyond its range is named first and stays to be mended; then the drawing is
    // joined at the size taken, and a drawing changed on disk is shown before anything is
    // written.
    if (!Validate()) return;
    // A value the conversion brings into its range (ApplyChange) is taken so now: the
    // drawing is joined at the scale it is cut at.
    if (DxfImportLayers::ApplyRanges(settings_, ranges_)) {
        UpdateControls();
        TransferToPostProcessor(false);
    }
    if (!JoinAtTakenScale()) return;
    if (ShowChangedDrawing()) return;
    // Only this lets the press through to the dialog, which then closes with wxID_OK. Each return
    // above leaves the dialog open.
    event.Skip();
}

void DXF_Import::ShowDrillGroup(bool show)
{
    drillGroup_->ShowItems(show);
    drillGroup_->GetStaticBox()->Show(show);
    // The old minimum size is lifted first, because it would keep the dialog from shrinking when
    // the group is hidden. The fitted size then becomes the new minimum.
    SetMinSize(wxDefaultSize);
    GetSizer()->Fit(this);
    SetMinSize(GetSize());
}

// Fills all value controls from settings_ and sets which of them can be used. Anything that
// changes the record other than through a control must call this, or the dialog goes on showing
// the old values.
void DXF_Import::UpdateControls()
{
    const DxfImportParams& p = settings_;
    lineNumbers_->SetValue(p.withLN != 0);
    // A stored value outside the choices would be an invalid index for the radio box, so the box
    // then keeps its selection.
    if (p.Individual >= 0 && p.Individual < 2) layerMode_->SetSelection(p.Individual);
    if (p.OffsetSel >= 0 && p.OffsetSel < 3) offset_->SetSelection(p.OffsetSel);
    zDepth_.SetValue(p.ZTiefe);
    zFeed_.SetValue(p.ZFeed);
    spindle_.SetValue(p.SpindelSpeed);
    xyFeed_.SetValue(p.Feedrate);
    // ChangeValue sends no text event, unlike SetValue of a text control, so filling the form does
    // not set off the handlers.
    tool_->ChangeValue(IntText(p.Tool));
    topMat_.SetValue(p.TopMat);
    zSafe_.SetValue(p.ZG0);
    // Reads the two height fields, so it has to follow their SetValue calls.
    UpdateRelativeSafeZ();
    inch_->SetValue(p.Inch != 0);
    cv_->SetValue(p.CV != 0);
    const int cycle = DxfImportLayers::ChoiceOfCycle(p.DrillCycle);
    // A cycle without a matching choice gives a negative number and leaves the box as it is.
    if (cycle >= 0) drillCycle_->SetSelection(cycle);
    drillZ_.SetValue(p.DrillDepth);
    drillR_.SetValue(p.DrillR);
    drillQ_.SetValue(p.DrillQ);
    drillP_.SetValue(p.DrillP);
    drillFeed_.SetValue(p.DrillFeed);
    drillTool_->ChangeValue(IntText(p.DrillTool));
    scale_->SetValue(p.Scale != 0);
    scaleValue_.SetValue(p.ScaleValue);
    laser_->SetValue(p.Laser != 0);
    laserPower_.SetValue(p.LaserPower);
    knife_->SetValue(p.TangKnife != 0);
    leadin_->ChangeValue(wxString::FromUTF8(p.Leadin));
    leadout_->ChangeValue(wxString::FromUTF8(p.Leadout));

    // Individual values: the global ones are not used, only the tool-change height.
    const bool global = p.Individual == 0;
    // The safe height is left out of this list on purpose of its second role: with individual
    // values it is still needed as the height for tool changes, and its label says so below.
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             zDepth_.GetCtrl(), spindle_.GetCtrl(), xyFeed_.GetCtrl(), topMat_.GetCtrl(), zFeed_.GetCtrl(), selectTool_,
             drillCycle_, drillZ_.GetCtrl(), drillP_.GetCtrl(), drillR_.GetCtrl(), drillQ_.GetCtrl(), selectDrill_,
             drillFeed_.GetCtrl()})
        w->Enable(global);
    relativeSafeZ_->Show(global);
    relativeSafeZLabel_->Show(global);
    zSafeLabel_->SetLabel(global ? ImportTr("Save Z") : ImportTr("Save Z (G53)\nfor Tool change"));
    // The label for individual values has two lines, so the grid around it must be laid out again.
    zSafeLabel_->GetParent()->Layout();

    list_->UpdateList();
    ShowExtents();
}

void DXF_Import::TransferToPostProcessor(bool showMessage)
{
    // The transfer takes place in any case; the flag decides only about the message. With global
    // values an unassigned layer is not reported, since the layers' own data are not used then.
    const bool all = DxfImportLayers::TransferToPostProcessor(settings_, *entities_);
    if (showMessage && !all && settings_.Individual != 0)
        wxMessageBox(ImportTr("Not all Layer could be assigned, but the setting is individual.\nPlease open the "
                              "Filtersetup and check the data."),
                     wxASCII_STR(wxMessageBoxCaptionStr), wxOK, nullptr);
}

bool DXF_Import::AssignLayerParams(int layer, bool useGlobals)
{
    return DxfImportLayers::AssignLayerParams(settings_, *entities_, layer, useGlobals);
}

void DXF_Import::StoreLayerParams(int layer) { DxfImportLayers::StoreLayerParams(settings_, *entities_, layer); }

// Resets the record but joins nothing: InitFromParser goes on to load the stored values, and
// OnSetDefaultValues calls for the join itself.
void DXF_Import::SetDefaultValues()
{
    save_->SetValue(true);
    settings_.SetDefaults();
    // The defaults also replace the remembered unit, so an earlier stored one does not come back
    // when the settings are saved.
    unitless_ = settings_;
    DxfImportLayers::ApplyDrawingUnit(settings_, *entities_);
    TransferToPostProcessor(false);
    UpdateControls();
}

void DXF_Import::ShowExtents()
{
    const std::array<std::string, 9> texts = DxfImportLayers::ExtentTexts(*entities_);
    for (size_t i = 0; i < texts.size(); ++i) extents_[i]->ChangeValue(wxString::FromUTF8(texts[i]));
}

// Works from the fields and not from settings_, so both heights must be in their fields before the
// call.
void DXF_Import::UpdateRelativeSafeZ()
{
    relativeSafeZ_->ChangeValue(
        wxString::FromUTF8(DxfImportLayers::RelativeSafeZText(zSafe_.GetValue(), topMat_.GetValue())));
}

bool DXF_Import::SaveRequested() const { return save_->GetValue(); }

DxfImportParams DXF_Import::SettingsToStore() const
{
    // Both records are passed on, because the unit in settings_ may be the drawing's own, while
    // unitless_ holds the operator's.
    return DxfImportLayers::SettingsToStore(settings_, unitless_, *entities_);
}

// The full transfer is needed only when a value was corrected. Otherwise AfterChange has passed on
// each edit already, and the global values are enough.
void DXF_Import::ApplyChange()
{
    // A value typed out of its range reaches the program as its field would have shown
    // it on leaving the field (a feed of 0 is no F0).
    if (DxfImportLayers::ApplyRanges(settings_, ranges_))
        TransferToPostProcessor(false);
    else
        DxfImportLayers::TransferGlobals(settings_, *entities_);
}

void DXF_Import::OnLayerSelected(wxListEvent& event) { list_->selectedRow = static_cast<int>(event.GetIndex()); }

// A row of -1 stands for no selection; the right-click handler leaves on a negative layer.
void DXF_Import::OnLayerDeselected(wxListEvent&) { list_->selectedRow = -1; }

void DXF_Import::OnLayerRightClick(wxListEvent&)
{
    const int layer = list_->GetSelectedLayer();
    if (layer < 0) return;
    // The dialog works on a copy of the parameter part of the layer, so cancelling leaves the
    // layer untouched.
    LayerParams block = entities_->Layers[static_cast<size_t>(layer)];
    const bool hasPoints = !entities_->Layers[static_cast<size_t>(layer)].Points.empty();
    {
        LayerDialog dialog(this);
        dialog.ShowLayer(block, hasPoints);
        if (dialog.ShowModal() == wxID_OK) {
            dialog.ReadLayer(block);
            // Writes back only the LayerParams part; the layer's segments and points stay.
            // StoreLayerParams comes after it, as it is given the layer's index and not the edited
            // block.
            static_cast<LayerParams&>(entities_->Layers[static_cast<size_t>(layer)]) = block;
            StoreLayerParams(layer);
        }
    }
    list_->UpdateList();
    ShowExtents();
}

void DXF_Import::OnSetDefaultValues(wxCommandEvent&)
{
    SetDefaultValues();
    // The defaults can bring another scale, for which the contours have to be joined again.
    JoinAtTakenScale();
}

void DXF_Import::OnChangeSegments(wxCommandEvent&)
{
    // The editor shows the contours at the size taken.
    JoinAtTakenScale();
    entities_->EditSegments(this, *entities_);
}

void DXF_Import::OnSelectTool(bool drill)
{
    // The tool fields have no text handler, so a picked number is taken into the record here.
    // Without a pick nothing changes.
    if (PickToolInto(this, drill ? drillTool_ : tool_)) {
        (drill ? settings_.DrillTool : settings_.Tool) = StringToInt((drill ? drillTool_ : tool_)->GetValue().utf8_string());
        AfterChange();
    }
}

// Returns false when either dialog is cancelled, and true when entities is ready to be converted.
bool RunDxfImport(wxWindow* parent, PostProcessor& entities, const std::string& drawingPath)
{
    bool setupRequested = false;
    {
        ImportSetup setup(parent);
        setup.EnableSetup(CheckUserRight(SECURITY::SetupDXFFilter, true));
        setup.SetDrawing(drawingPath, static_cast<int>(entities.Layers.size()));
        // The scale the conversion will take: the declared unit's, or the stored one.
        DxfImportParams stored;
        stored.SetDefaults();
        DXF_Import::LoadConfig(stored, GuiSettingsFile);
        DxfImportLayers::ApplyDrawingUnit(stored, entities);
        setup.SetResult(DxfImportLayers::TakenUnitText(stored, entities),
                        DxfImportLayers::ResultSizeText(entities, stored.ScaleValue));
        if (setup.ShowModal() != wxID_OK) return false;
        setupRequested = setup.setupRequested;
    }
    DXF_Import dialog(parent, entities);
    // The dialog is built but never shown. Loading the stored settings already passes them to
    // entities, and nothing is saved, because nothing was edited.
    if (!setupRequested) {
        dialog.InitFromParser();
        return true;
    }
    if (dialog.ShowModal() != wxID_OK) return false;
    // Settings are stored only after OK and with the box ticked. A failed save is reported, but
    // the conversion still goes ahead.
    if (dialog.SaveRequested()) TellIfNotSaved(DXF_Import::Config(dialog.SettingsToStore(), GuiSettingsFile), GuiSettingsFile);
    return true;
}

// Hands RunDxfImport over as a function pointer, so the import code can open these dialogs without
// depending on them; it has to be called before an import needs them.
void InstallDxfImportDialogs() { SetDxfImportDialogs(&RunDxfImport); }
