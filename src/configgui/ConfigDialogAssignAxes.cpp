// The "Assign Axes" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/AxisOptionsDialog.h"
#include "configgui/ConfigDialogParts.h"
#include "configgui/SignalListCtrl.h"
#include "io/Modbus.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>

using namespace config_parts;

namespace {

// Side of the square picture in pixels. The line ends follow from it, but the arrow heads, the
// font and the label offsets are fixed numbers that would need adjusting along with it.
constexpr int PictureSize = 32;

// The axis cross of an origin corner: X and Y arrows from the corner, on a masked
// background.
wxBitmap OrientationPicture(int corner)
{
    // Two mirror flags describe the four corners; LowerLeft is the case where both are false.
    const bool right = corner == ConfigAssignValues::LowerRight || corner == ConfigAssignValues::UpperRight;
    const bool top = corner == ConfigAssignValues::UpperRight || corner == ConfigAssignValues::UpperLeft;
    wxBitmap picture(PictureSize, PictureSize);
    {
        // The inner block ends the DC's life before the mask is made, because a bitmap must not be
        // used elsewhere while it is still selected into a wxMemoryDC.
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(*wxBLACK, 2));
        const int margin = 4, far = PictureSize - margin;
        // Pixel rows count downwards, so a top corner has the small y. For LowerRight, right is
        // true and top is false: the origin is (28, 28), X ends at (4, 28) and Y ends at (28, 4).
        const wxPoint origin(right ? far : margin, top ? margin : far);
        const wxPoint xEnd(right ? margin : far, origin.y);
        const wxPoint yEnd(origin.x, top ? far : margin);
        dc.DrawLine(origin, xEnd);
        dc.DrawLine(origin, yEnd);
        // The head strokes run from the tip back towards the origin, so their sign flips with the
        // corner. For LowerLeft the X tip is at x 28 and its strokes go back to x 24; the Y tip is
        // at y 4 and its strokes go down to y 8.
        const int xHead = right ? 4 : -4, yHead = top ? -4 : 4;
        dc.DrawLine(xEnd, xEnd + wxPoint(xHead, -4));
        dc.DrawLine(xEnd, xEnd + wxPoint(xHead, 4));
        dc.DrawLine(yEnd, yEnd + wxPoint(-4, yHead));
        dc.DrawLine(yEnd, yEnd + wxPoint(4, yHead));
        dc.SetFont(wxFont(wxFontInfo(7)));
        dc.SetTextForeground(*wxBLACK);
        // Each letter sits near the middle of its arrow, on the inner side of the cross. For
        // LowerLeft, X is drawn at (13, 17) and Y at (7, 11), both measured to the text's upper
        // left corner.
        dc.DrawText("X", (origin.x + xEnd.x) / 2 - 3, top ? origin.y + 2 : origin.y - 11);
        dc.DrawText("Y", right ? origin.x - 9 : origin.x + 3, (origin.y + yEnd.y) / 2 - 5);
    }
    // White becomes transparent, so the page's own background shows around the arrows. The bitmap
    // takes ownership of the mask.
    picture.SetMask(new wxMask(picture, *wxWHITE));
    return picture;
}

} // namespace

void ConfigDialog::BuildAssignAxesPage(wxPanel* page)
{
    using V = ConfigAssignValues;
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    // Adds one label and choice pair as a row of the two-column grid and hands the choice back, so
    // that creating, placing and storing it fit in one statement.
    const auto labelled = [&](const char* label, wxChoice* choice) {
        grid->Add(Label(page, label), 0, cell, Border);
        grid->Add(choice, 1, cell | wxEXPAND, Border);
        return choice;
    };
    // Configuration and Gantry start empty because their entries depend on the machine type;
    // RefreshAxisAssignment and FillGantryChoice fill them.
    c_.axisConfig = labelled("Configuration", new wxChoice(page, wxID_ANY));
    c_.gantry = labelled("Gantry", new wxChoice(page, wxID_ANY));
    c_.homingOrder = labelled("Homing order", MakeChoice(page, V::HomingOrderEntries));
    c_.gantryHomeMode = labelled("Gantry homing mode", MakeChoice(page, V::GantryHomeEntries));
    c_.backlash = labelled("Backlash compensation", MakeChoice(page, V::BacklashEntries));
    c_.treatW = labelled("Treat W axis as", MakeChoice(page, V::TreatWEntries));
    // Stays disabled until ShowMotorRows enables it for a custom configuration.
    c_.treatW->Disable();
    left->Add(grid, 0, wxALL | wxEXPAND, Border);

    auto* origin = new wxBoxSizer(wxHORIZONTAL);
    origin->Add(Label(page, "Origin / Orientation"), 0, cell, Border);
    // The sizer fills its cells row by row, so the spacers hold the empty cells. The corners land
    // in the outer cells and the picture in the middle one; leaving out a spacer would shift
    // everything after it.
    auto* corners = new wxGridSizer(3, 3, 0, 0);
    const auto corner = [&](V::Corner which, long style) {
        c_.corners[which] = new wxRadioButton(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
        corners->Add(c_.corners[which], 0, wxALIGN_CENTER);
    };
    // Only the first button starts a group. The other three must be created after it, with no
    // other group begun in between, to exclude one another.
    corner(V::UpperLeft, wxRB_GROUP);
    corners->AddSpacer(0);
    corner(V::UpperRight, 0);
    corners->AddSpacer(0);
    c_.orientation = new wxStaticBitmap(page, wxID_ANY, OrientationPicture(V::LowerLeft));
    corners->Add(c_.orientation, 0, wxALIGN_CENTER);
    corners->AddSpacer(0);
    corner(V::LowerLeft, 0);
    corners->AddSpacer(0);
    corner(V::LowerRight, 0);
    c_.corners[V::LowerLeft]->SetValue(true);
    origin->Add(corners, 0, wxALL, Border);
    left->Add(origin, 0, wxALL, Border);
    row->Add(left, 0, wxALL, Border);

    // Five columns: axis number, type, name, signal and the Advanced button. Every row has to add
    // exactly five items, spacers included, or the rows below slip sideways.
    auto* motors = new wxFlexGridSizer(0, 5, 0, 0);
    motors->AddSpacer(0);
    for (const char* header : {"Type", "Name", "Signal"}) motors->Add(Label(page, header), 0, cell, Border);
    motors->AddSpacer(0);
    for (int m = 0; m < V::NumMotorRows; ++m) {
        motors->Add(new wxStaticText(page, wxID_ANY, wxString::Format(Tr("Axis #%d"), m + 1)), 0, cell, Border);
        c_.motorTypes[m] = MakeChoice(page, V::MotorTypeEntries);
        motors->Add(c_.motorTypes[m], 0, cell | wxEXPAND, Border);
        c_.motorNames[m] = new wxChoice(page, wxID_ANY);
        c_.motorNames[m]->Append(Tr("none"));
        motors->Add(c_.motorNames[m], 0, cell | wxEXPAND, Border);
        c_.motorSignals[m] = MakeChoice(page, V::SignalEntries);
        // The Signal column only displays. ShowMotorRows sets it from the step mode, which the
        // Advanced dialog is the way to change.
        c_.motorSignals[m]->Disable();
        motors->Add(c_.motorSignals[m], 0, cell | wxEXPAND, Border);
        c_.motorAdvanced[m] = new wxButton(page, wxID_ANY, Tr("Advanced..."));
        motors->Add(c_.motorAdvanced[m], 0, cell, Border);
        // The rows share their handlers, which find the motor by comparing the event's sender with
        // the stored controls.
        c_.motorTypes[m]->Bind(wxEVT_CHOICE, &ConfigDialog::OnMotorTypeChanged, this);
        c_.motorNames[m]->Bind(wxEVT_CHOICE, &ConfigDialog::OnMotorNameChanged, this);
        c_.motorAdvanced[m]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAxisAdvanced, this);
    }
    // The spindle output, fixed.
    motors->Add(new wxStaticText(page, wxID_ANY, wxString::Format(Tr("Axis #%d"), V::NumMotorRows + 1)), 0, cell,
                Border);
    // The spindle's controls are kept in local variables only, since no value is read from them or
    // shown in them later. The page, as their parent window, destroys them.
    auto* spindleType = new wxChoice(page, wxID_ANY);
    spindleType->Append(Tr("(disabled)"));
    spindleType->Append(Tr("Spindle"));
    spindleType->SetSelection(1);
    spindleType->Disable();
    motors->Add(spindleType, 0, cell | wxEXPAND, Border);
    auto* spindleName = new wxChoice(page, wxID_ANY);
    spindleName->Append(Tr("none"));
    spindleName->Append("S");
    spindleName->SetSelection(1);
    spindleName->Disable();
    motors->Add(spindleName, 0, cell | wxEXPAND, Border);
    motors->Add(Label(page, "PWM/Analogue"), 0, cell, Border);
    motors->AddSpacer(0);
    row->Add(motors, 0, wxALL, Border);
    page->SetSizer(row);

    c_.axisConfig->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisConfigChanged, this);
    c_.gantry->Bind(wxEVT_CHOICE, &ConfigDialog::OnGantryChanged, this);
    // Shares the handler of the gantry choice, which tells the two apart by the sender.
    c_.gantryHomeMode->Bind(wxEVT_CHOICE, &ConfigDialog::OnGantryChanged, this);
    c_.backlash->Bind(wxEVT_CHOICE, &ConfigDialog::OnBacklashModeChanged, this);
    // These two only mark the dialog modified; ReadAssignAxes fetches their values on Save.
    for (wxChoice* choice : {c_.homingOrder, c_.treatW}) choice->Bind(wxEVT_CHOICE, &ConfigDialog::OnValueChanged, this);
    for (wxRadioButton* button : c_.corners) button->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnOrientationChanged, this);
}

// The name choices and the axis selector are initialised first because ShowMotorRows updates them.
// The entries of Configuration must already be in place: this method selects one but does not fill
// the list, which RefreshAxisAssignment does.
void ConfigDialog::ShowAssignAxes()
{
    const ConfigAssignValues& v = change_.assign;
    for (int m = 0; m < ConfigAssignValues::NumMotorRows; ++m) motorNameChoices_[m].Init(0, c_.motorNames[m], "-");
    axisSelector_.Init(v.GetAxisSelectorMask(), c_.selectAxis, "-");
    ShowChoice(c_.backlash, v.backlash);
    ShowChoice(c_.axisConfig, v.configuration);
    FillGantryChoice();
    ShowMotorRows();
    ShowChoice(c_.homingOrder, v.homingOrder);
    ShowOrientation();
    c_.treatW->SetSelection(v.treatWasZ ? 1 : 0);
    c_.gantryHomeMode->SetSelection(v.gantryIndividual ? 1 : 0);
}

// Motor names and the origin corner are missing here because their handlers write them into
// change_.assign at once.
void ConfigDialog::ReadAssignAxes()
{
    ConfigAssignValues& v = change_.assign;
    ReadChoice(c_.backlash, v.backlash);
    ReadChoice(c_.axisConfig, v.configuration);
    ReadChoice(c_.gantry, v.gantry);
    ReadChoice(c_.homingOrder, v.homingOrder);
    // Without a selection the choice returns -1, which would count as true in the comparison with
    // 0. The check keeps the stored value in that case.
    if (c_.treatW->GetSelection() >= 0) v.treatWasZ = c_.treatW->GetSelection() != 0;
    if (c_.gantryHomeMode->GetSelection() >= 0) v.gantryIndividual = c_.gantryHomeMode->GetSelection() != 0;
}

// With loading true the stored assignment is kept and only the configuration list and the Special
// page are refreshed, leaving the gantry list and motor rows to ShowAssignAxes. Otherwise the new
// type goes into the assignment first, because everything shown after it is derived from there.
void ConfigDialog::RefreshAxisAssignment(bool loading)
{
    const int type = SelectedMachineType();
    if (!loading) change_.assign.SetMachineType(type);
    c_.axisConfig->Clear();
    for (const std::string& name : ConfigAssignValues::ConfigurationNames(type)) c_.axisConfig->Append(ToWxString(name));
    // Clear dropped the selection along with the entries, so it is set again from the assignment.
    ShowChoice(c_.axisConfig, change_.assign.configuration);
    previousMachineType_ = type;
    if (!loading) {
        FillGantryChoice();
        ShowMotorRows();
        RefreshInputList();
    }
    UpdateSpecialControls();
}

// The names depend on both the machine type and the selected configuration, so this has to run
// after either one changes, once change_.assign holds the new value.
void ConfigDialog::FillGantryChoice()
{
    const ConfigAssignValues& v = change_.assign;
    c_.gantry->Clear();
    for (const std::string& name : ConfigAssignValues::GantryNamesOf(v.GetMachineType(), v.configuration.GetSelection()))
        c_.gantry->Append(ToWxString(name));
    ShowChoice(c_.gantry, v.gantry);
}

// Redraws the rows from the assignment and overwrites what the controls show. A choice the user
// has just made must therefore be in change_.assign before this is called.
void ConfigDialog::ShowMotorRows()
{
    for (int m = 0; m < ConfigAssignValues::NumMotorRows; ++m) {
        const MotorRowView row = change_.assign.ShowRow(m);
        c_.motorTypes[m]->SetSelection(row.type);
        c_.motorTypes[m]->Enable(row.typeEnabled);
        // The offered names are replaced before the id is selected, so that the selection is made
        // in the row's new list.
        motorNameChoices_[m].Update(row.names);
        motorNameChoices_[m].SelectId(row.id);
        // The step mode is asked of TheModbus by motor number and not taken from the row view. Any
        // mode above 0 shows the second entry, 0 or less the first.
        c_.motorSignals[m]->SetSelection(TheModbus.GetAxisStepMode(m) > 0 ? 1 : 0);
    }
    c_.treatW->Enable(change_.assign.IsCustom());
    UpdateAxisSelector();
}

// Hands over the ids of all rows together, not just the one that changed, then updates "Select
// Axis", whose mask comes from the assignment.
void ConfigDialog::ReadMotorRows()
{
    std::array<int, ConfigAssignValues::NumMotorRows> ids{};
    for (int m = 0; m < ConfigAssignValues::NumMotorRows; ++m) ids[m] = motorNameChoices_[m].GetSelectedId();
    change_.assign.SetMotorIds(ids);
    UpdateAxisSelector();
}

void ConfigDialog::UpdateAxisSelector()
{
    axisSelector_.Update(change_.assign.GetAxisSelectorMask());
}

void ConfigDialog::ShowOrientation()
{
    const int corner = change_.assign.orientXY;
    // A corner outside the array leaves the present button and picture as they are, instead of
    // indexing past the end. Setting a radio button from code raises no event, so
    // OnOrientationChanged can call this without being entered again.
    if (corner < 0 || corner >= static_cast<int>(c_.corners.size())) return;
    c_.corners[static_cast<size_t>(corner)]->SetValue(true);
    c_.orientation->SetBitmap(OrientationPicture(corner));
}

// Finds the row by the control's identity. The result is -1 when the sender is not in the given
// column, and the callers then do nothing.
int ConfigDialog::MotorOf(const wxObject* sender,
                          const std::array<wxChoice*, ConfigAssignValues::NumMotorRows>& row) const
{
    for (int m = 0; m < ConfigAssignValues::NumMotorRows; ++m)
        if (row[m] == sender) return m;
    return -1;
}

// The assignment takes the configuration first, since the gantry names and the motor rows are both
// derived from it. The caution comes last and offers only OK: by then the custom configuration is
// already selected and the page agrees with it.
void ConfigDialog::OnAxisConfigChanged(wxCommandEvent&)
{
    change_.assign.SelectConfiguration(c_.axisConfig->GetSelection());
    FillGantryChoice();
    ShowMotorRows();
    modified_ = true;
    RefreshInputList();
    if (change_.assign.IsCustom())
        wxMessageBox(Tr("Caution! Custom axis configurations are for experts only. Use this only\nif you know well what "
                        "you do. There is no guarantee that all possible\nconfigurations will actually work. Carefully "
                        "test all axes after any\nchange whether the motion is as expected."),
                     Tr("Custom Axis Configuration"), wxOK, this);
}

void ConfigDialog::OnGantryChanged(wxCommandEvent& event)
{
    if (event.GetEventObject() == c_.gantry) {
        change_.assign.SelectGantry(c_.gantry->GetSelection());
        // "none" when no motor was free for the slaves.
        ShowChoice(c_.gantry, change_.assign.gantry);
    } else {
        // The homing mode choice gets here: the gantry selection stays, and the assignment is
        // rebuilt before the rows are shown.
        change_.assign.Build();
    }
    ShowMotorRows();
    ShowAxisParams();
    modified_ = true;
    RefreshInputList();
}

void ConfigDialog::OnMotorTypeChanged(wxCommandEvent& event)
{
    const int m = MotorOf(event.GetEventObject(), c_.motorTypes);
    if (m < 0) return;
    // The chosen type decides which names the row offers, so the list and its selection are
    // renewed first. Only then does ReadMotorRows collect the ids, which thus include the one
    // ChooseType gave this row.
    const MotorRowView row = change_.assign.ChooseType(m, c_.motorTypes[m]->GetSelection());
    motorNameChoices_[m].Update(row.names);
    motorNameChoices_[m].SelectId(row.id);
    ReadMotorRows();
    modified_ = true;
}

void ConfigDialog::OnMotorNameChanged(wxCommandEvent& event)
{
    if (MotorOf(event.GetEventObject(), c_.motorNames) < 0) return;
    modified_ = true;
    // Reading must come before showing: ShowMotorRows would otherwise put the old id back over the
    // name just chosen. All rows are then redrawn, not only the sender's.
    ReadMotorRows();
    ShowMotorRows();
    RefreshInputList();
}

void ConfigDialog::OnOrientationChanged(wxCommandEvent& event)
{
    using V = ConfigAssignValues;
    const wxObject* sender = event.GetEventObject();
    // The Corner value serves both as the stored orientation and as the index into the buttons.
    // The last case needs no comparison, since only the four corner buttons are bound to this
    // handler.
    change_.assign.orientXY = sender == c_.corners[V::UpperLeft]    ? V::UpperLeft
                              : sender == c_.corners[V::UpperRight] ? V::UpperRight
                              : sender == c_.corners[V::LowerRight] ? V::LowerRight
                                                                    : V::LowerLeft;
    ShowOrientation();
    modified_ = true;
}

void ConfigDialog::OnBacklashModeChanged(wxCommandEvent&)
{
    // The mode is stored right away, not just on Save, so that the axis parameters shown next are
    // drawn with the new mode in place.
    change_.assign.backlash.Select(c_.backlash->GetSelection());
    ShowAxisParams();
    modified_ = true;
}

void ConfigDialog::OnAxisAdvanced(wxCommandEvent& event)
{
    // MotorOf searches columns of choices only, so the button's row is looked up here. Reaching
    // NumMotorRows means the sender is none of these buttons.
    int m = 0;
    while (m < ConfigAssignValues::NumMotorRows && c_.motorAdvanced[m] != event.GetEventObject()) ++m;
    if (m == ConfigAssignValues::NumMotorRows) return;
    AxisOptionsDialog options(this, change_.machine);
    // The heading joins the motor number, counted from 1, and the name shown in its row: motor
    // index 2 named X gives "3: X".
    options.SetAxis(m, wxString::Format("%d: %s", m + 1, GetChoiceText(motorNameChoices_[m])));
    // Leaving the options without OK skips the rebuild and does not mark this dialog modified.
    if (options.ShowModal() != wxID_OK) return;
    // The Signal column shows the new mode.
    change_.assign.Build();
    ShowMotorRows();
    modified_ = true;
}
