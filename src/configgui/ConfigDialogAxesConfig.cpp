// The "Axes Config" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"
#include "coregui/FloatValidator.h"
#include "hwsetupgui/CalcDrive.h"
#include "hwsetupgui/StepCalcDlg.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>

#include <algorithm>

using namespace config_parts;

namespace {

// The captions of the fields, by AxisField.
constexpr const char* FieldCaptions[NumAxisFields] = {
    "Resolution",    "max. Velocity", "work Acceleration",    "EStop Acceleration",    "max. Jerk",
    "min. Position", "max. Position", "homing Velocity",      "",                      "Home Switch Position",
    "Home Switch Tolerance", "Home Offset (master)", "Home Offset (slave)", "Backlash"};

// Replaces the limits held by the validator of a number field. A control whose validator is
// missing or of another type makes the cast yield null and is left as it is. The control must
// already exist, so this works only after BuildAxesConfigPage.
void SetFieldRange(const NumberField& field, FieldRange range)
{
    if (auto* validator = dynamic_cast<FloatValidator*>(field.GetCtrl()->GetValidator()))
        validator->SetRange(range.minimum, range.maximum);
}

// The unit labels beside the fields and the entries of "Unit".
void ShowUnits(const ConfigDialog::Controls& c, const AxisUnitTexts& units)
{
    // Every label first gets the length unit, and the lines below overwrite those that measure
    // something else. The order matters: run last, this loop would wipe the velocity and
    // acceleration units. FieldBacklash and the positions keep the length.
    for (int f = 0; f < NumAxisFields; ++f) c.axisUnits[f]->SetLabel(TrUnit(units.length.c_str()));
    c.axisUnits[FieldResolution]->SetLabel(TrUnit(units.resolution.c_str()));
    for (AxisField f : {FieldMaxVelocity, FieldMaxJerk, FieldRefVelocity, FieldInching})
        c.axisUnits[f]->SetLabel(TrUnit(units.velocity.c_str()));
    for (AxisField f : {FieldWorkAcceler, FieldStopAcceler}) c.axisUnits[f]->SetLabel(TrUnit(units.acceleration.c_str()));
    // SetString needs existing entries, and BuildAxesConfigPage appends exactly two, so entries 0
    // and 1 are renamed in place.
    for (unsigned entry = 0; entry < 2; ++entry) c.velocityUnit->SetString(entry, TrUnit(units.unitEntries[entry].c_str()));
}

} // namespace

// Creates the controls, keeps their pointers in c_ and binds the handlers at the end. The other
// methods of this page use these pointers without a test, so the page has to be built before any
// of them runs.
void ConfigDialog::BuildAxesConfigPage(wxPanel* page)
{
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(Label(page, "Select Axis"), 0, cell, Border);
    c_.selectAxis = new wxChoice(page, wxID_ANY);
    c_.selectAxis->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(36, -1)).x, -1));
    head->Add(c_.selectAxis, 0, cell, Border);
    head->AddSpacer(ConvertDialogToPixels(wxSize(20, 0)).x);
    head->Add(Label(page, "Unit"), 0, cell, Border);
    c_.velocityUnit = new wxChoice(page, wxID_ANY);
    // The position of an entry carries its meaning: 0 is per second and 1 is per minute.
    // OnVelocityUnitChanged compares the selection with 1, so the two must not be swapped.
    c_.velocityUnit->Append("mm/s");
    c_.velocityUnit->Append("mm/min");
    c_.velocityUnit->SetSelection(0);
    head->Add(c_.velocityUnit, 0, cell, Border);
    head->AddStretchSpacer(1);
    c_.driveCalculator = new wxButton(page, wxID_ANY, Tr("Open Calculator"));
    c_.stepCalculator = new wxButton(page, wxID_ANY, Tr("Simple Step Calculator"));
    head->Add(c_.driveCalculator, 0, cell, Border);
    head->Add(c_.stepCalculator, 0, cell, Border);
    top->Add(head, 0, wxALL | wxEXPAND, Border);

    auto* grid = new wxGridBagSizer(0, 0);
    const auto at = [](int row, int column) { return wxGBPosition(row, column); };
    // A field takes three cells in a row: caption, number and unit. FieldMinPosition at (0, 3),
    // for example, has its caption in column 3, the number in column 4 and the unit in column 5.
    // Without a caption the first cell stays free for another control.
    const auto field = [&](AxisField f, int row, int column, bool caption = true) {
        if (caption) grid->Add(Label(page, FieldCaptions[f]), at(row, column), wxDefaultSpan, cell, Border);
        // The factor 1.0 gives only a starting range. ShowAxisForm sets the range again with the
        // factor of the page whenever an axis is shown.
        grid->Add(MakeNumber(page, c_.axisFields[f], ConfigAxesValues::Range(f, 1.0)), at(row, column + 1),
                  wxDefaultSpan, cell | wxALIGN_CENTER_HORIZONTAL, Border);
        c_.axisUnits[f] = new wxStaticText(page, wxID_ANY, wxString());
        grid->Add(c_.axisUnits[f], at(row, column + 2), wxDefaultSpan, cell, Border);
    };
    // The target is a reference to the pointer in c_, so the new check box is stored there
    // directly.
    const auto box = [&](wxCheckBox*& target, const char* caption, int row, int column, int span, int align = 0) {
        target = new wxCheckBox(page, wxID_ANY, Tr(caption));
        grid->Add(target, at(row, column), wxGBSpan(1, span), cell | align, Border);
    };
    field(FieldResolution, 0, 0);
    field(FieldMinPosition, 0, 3);
    field(FieldMaxVelocity, 1, 0);
    field(FieldMaxPosition, 1, 3);
    field(FieldWorkAcceler, 2, 0);
    field(FieldRefVelocity, 2, 3);
    field(FieldStopAcceler, 3, 0);
    // The check box stands in the caption cell of the inching field. The field is therefore added
    // with caption false, as two items in one cell of a wxGridBagSizer are not allowed.
    box(c_.inching, "inching Velocity", 3, 3, 1);
    field(FieldInching, 3, 3, false);
    field(FieldMaxJerk, 4, 0);
    grid->Add(Label(page, "Home Switch at"), at(4, 3), wxDefaultSpan, cell, Border);
    c_.homeSwitch = MakeChoice(page, ConfigAxesValues::HomeSwitchEntries);
    c_.homeSwitch->SetSelection(1);
    grid->Add(c_.homeSwitch, at(4, 4), wxGBSpan(1, 2), cell | wxEXPAND, Border);
    box(c_.displayAxis, "Enable Display", 5, 0, 1, wxALIGN_CENTER_HORIZONTAL);
    box(c_.handwheelAxis, "Enable Handwheel and Hotkeys", 5, 1, 2, wxALIGN_CENTER_HORIZONTAL);
    field(FieldHomePosition, 5, 3);
    field(FieldBacklash, 6, 0);
    field(FieldRefTolerance, 6, 3);
    grid->Add(Label(page, "Output Type"), at(7, 0), wxDefaultSpan, cell, Border);
    c_.outputType = MakeChoice(page, ConfigAxesValues::OutputTypeEntries);
    // The output type is for display only. Its selection still travels through ReadAxisForm and
    // ShowAxisForm.
    c_.outputType->Disable();
    grid->Add(c_.outputType, at(7, 1), wxDefaultSpan, cell | wxALIGN_CENTER_HORIZONTAL, Border);
    box(c_.dirInverted, "Dir inverted (master)", 7, 2, 1);
    field(FieldRefOffset, 7, 3);
    box(c_.slaveInverted, "Dir inverted (slave)", 8, 2, 1);
    field(FieldSlaveOffset, 8, 3);
    box(c_.homeExclude, "exclude from initial Homing Procedure", 9, 3, 3);
    box(c_.excludeG28, "exclude from G28 Command", 10, 3, 3);
    top->Add(grid, 0, wxALL, Border);
    page->SetSizer(top);

    // The unit labels keep the width of the widest unit: a label that grew later would
    // be wrapped at its "/" in the width of the first one.
    int unitWidth = 0;
    // All four combinations of linear or rotary and per second or per minute are measured, so the
    // width found also fits units that are not on show yet.
    for (const bool rotary : {false, true})
        for (const bool perMinute : {false, true}) {
            const AxisUnitTexts units = ConfigAxesValues::Units(rotary, perMinute);
            for (const std::string* text : {&units.resolution, &units.length, &units.velocity, &units.acceleration})
                unitWidth = std::max(unitWidth, page->GetTextExtent(Tr(text->c_str())).x);
        }
    for (wxStaticText* unit : c_.axisUnits) unit->SetMinSize(wxSize(unitWidth, -1));
    // This starting state is not only for looks. ShowAxisParams reads the enabled flags from the
    // controls before it calls Show, so they are part of the first form passed on.
    for (AxisField f : {FieldInching, FieldHomePosition, FieldBacklash, FieldSlaveOffset})
        c_.axisFields[f].GetCtrl()->Disable();
    c_.slaveInverted->Disable();
    c_.axisFields[FieldBacklash].GetCtrl()->SetToolTip(Tr("to be enabled in General Config"));
    // Linear and per second, which matches the selection 0 given to the unit choice above.
    ShowUnits(c_, ConfigAxesValues::Units(false, false));

    c_.selectAxis->Bind(wxEVT_CHOICE, &ConfigDialog::OnSelectAxis, this);
    c_.driveCalculator->Bind(wxEVT_BUTTON, &ConfigDialog::OnDriveCalculator, this);
    c_.stepCalculator->Bind(wxEVT_BUTTON, &ConfigDialog::OnStepCalculator, this);
    c_.velocityUnit->Bind(wxEVT_CHOICE, &ConfigDialog::OnVelocityUnitChanged, this);
    c_.inching->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnInchingChecked, this);
    c_.homeSwitch->Bind(wxEVT_CHOICE, &ConfigDialog::OnHomeSwitchMode, this);
    // The number fields get no handler here. Their edits are found through the modified flag of
    // the text controls, in TakeBackAxis.
    for (wxCheckBox* b : {c_.displayAxis, c_.handwheelAxis, c_.dirInverted, c_.slaveInverted, c_.homeExclude,
                          c_.excludeG28})
        b->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
}

// Selects the remembered axis and shows its values. The selector must have its entries by then,
// since the remembered row is checked against their count.
void ConfigDialog::ShowAxesConfig()
{
    const int row = ConfigAxesValues::selectedAxisRow;
    // A remembered row outside the list is ignored, and the current selection of the control is
    // used instead.
    if (row >= 0 && row < static_cast<int>(c_.selectAxis->GetCount())) c_.selectAxis->SetSelection(row);
    ShowAxisParams();
}

// Takes a snapshot of the controls without changing them. Numbers stay as the typed UTF-8 text,
// unparsed and unchecked, so callers that store the form run ValidateAxisFields first.
AxisForm ConfigDialog::ReadAxisForm() const
{
    AxisForm form;
    for (int f = 0; f < NumAxisFields; ++f) {
        const wxTextCtrl* ctrl = c_.axisFields[f].GetCtrl();
        form.text[f] = ctrl->GetValue().utf8_string();
        // IsEnabled is also false while a parent window is disabled, so the form has to be read
        // while the page itself is enabled.
        form.enabled[f] = ctrl->IsEnabled();
    }
    form.inching = c_.inching->GetValue();
    form.displayAxis = c_.displayAxis->GetValue();
    form.handwheelAxis = c_.handwheelAxis->GetValue();
    form.dirInverted = c_.dirInverted->GetValue();
    form.slaveInverted = c_.slaveInverted->GetValue();
    form.slaveEnabled = c_.slaveInverted->IsEnabled();
    form.homeExclude = c_.homeExclude->GetValue();
    form.excludeG28 = c_.excludeG28->GetValue();
    form.homeSwitchMode = c_.homeSwitch->GetSelection();
    form.signalType = c_.outputType->GetSelection();
    return form;
}

// The reverse of ReadAxisForm, which also sets the ranges. The axis and the unit must already be
// set in change_.axesPage, because the factor for the ranges is taken from it here.
void ConfigDialog::ShowAxisForm(const AxisForm& form)
{
    const double factor = change_.axesPage.Factor();
    for (int f = 0; f < NumAxisFields; ++f) {
        const NumberField& field = c_.axisFields[f];
        // Written by the program: no edit mark.
        field.GetCtrl()->ChangeValue(ToWxString(form.text[f]));
        field.GetCtrl()->Enable(form.enabled[f]);
        FieldRange range = ConfigAxesValues::Range(static_cast<AxisField>(f), factor);
        // The lower limit of the two offsets comes from the form instead of the range table, while
        // the upper limit stays that of the table.
        if (f == FieldRefOffset || f == FieldSlaveOffset) range.minimum = form.offsetMinimum;
        SetFieldRange(field, range);
    }
    c_.inching->SetValue(form.inching);
    c_.displayAxis->SetValue(form.displayAxis);
    c_.handwheelAxis->SetValue(form.handwheelAxis);
    c_.dirInverted->SetValue(form.dirInverted);
    c_.slaveInverted->SetValue(form.slaveInverted);
    c_.slaveInverted->Enable(form.slaveEnabled);
    c_.homeExclude->SetValue(form.homeExclude);
    c_.excludeG28->SetValue(form.excludeG28);
    c_.homeSwitch->SetSelection(form.homeSwitchMode);
    c_.outputType->SetSelection(form.signalType);
}

// Show works on a form that already holds the state of the controls. The row it returns, not the
// one asked for, then decides the selection and the units, and the form is written back last.
void ConfigDialog::ShowAxisParams()
{
    AxisForm form = ReadAxisForm();
    ConfigAxesValues& page = change_.axesPage;
    const int row = page.Show(c_.selectAxis->GetSelection(), form);
    // A row past the end of the list is not selected. With an empty list no row from 0 up passes
    // this test.
    if (row < static_cast<int>(c_.selectAxis->GetCount())) c_.selectAxis->SetSelection(row);
    ShowUnits(c_, ConfigAxesValues::Units(page.IsRotaryRow(row), page.perMinute));
    ShowAxisForm(form);
}

// Hands the shown texts to the page values. It must run before ShowAxisParams, which overwrites
// both the texts and their edit marks.
void ConfigDialog::TakeBackAxis()
{
    // The flag is set by typing or MarkDirty and cleared by ChangeValue, so values written by the
    // program do not count. A true modified_ is never reset here.
    for (const NumberField& field : c_.axisFields)
        if (field.GetCtrl()->IsModified()) modified_ = true;
    change_.axesPage.TakeBack(ReadAxisForm(), *this);
}

// Stops at the first field that fails. Disabled fields are checked too, and each control must
// carry a validator.
bool ConfigDialog::ValidateAxisFields()
{
    for (const NumberField& field : c_.axisFields)
        if (!field.GetCtrl()->GetValidator()->Validate(this)) return false;
    return true;
}

// The selector already shows the new axis when the event arrives, while the fields still hold the
// old one. The old texts are therefore stored first and the new axis is shown afterwards.
void ConfigDialog::OnSelectAxis(wxCommandEvent&)
{
    if (!ValidateAxisFields()) {
        // Goes back to the axis the rejected text belongs to. SetSelection sends no event, so this
        // handler is not entered again.
        c_.selectAxis->SetSelection(ConfigAxesValues::selectedAxisRow);
        return;
    }
    TakeBackAxis();
    ShowAxisParams();
}

void ConfigDialog::OnDriveCalculator(wxCommandEvent&)
{
    // Nothing goes in or comes back.
    CalcDrive calculator(this, wxID_ANY);
    calculator.ShowModal();
}

void ConfigDialog::OnStepCalculator(wxCommandEvent&)
{
    wxTextCtrl* resolution = c_.axisFields[FieldResolution].GetCtrl();
    StepCalcDlg calculator(this, wxID_ANY);
    // Both values start with the current resolution, so OK without a calculation returns the same
    // number.
    calculator.GetCurrent()->ChangeValue(resolution->GetValue());
    calculator.GetRecalculated()->ChangeValue(resolution->GetValue());
    if (calculator.ShowModal() != wxID_OK) return;
    resolution->SetValue(calculator.GetRecalculated()->GetValue());
    // SetValue clears the modified flag. Without this mark TakeBackAxis would not notice the new
    // resolution.
    resolution->MarkDirty();
}

void ConfigDialog::OnVelocityUnitChanged(wxCommandEvent&)
{
    if (!ValidateAxisFields()) {
        c_.velocityUnit->SetSelection(change_.axesPage.perMinute ? 1 : 0);
        return;
    }
    // The texts are still in the old unit, so they are taken back before perMinute changes. A 50
    // typed under mm/s would otherwise be read as 50 mm/min, a sixtieth of it.
    TakeBackAxis();
    change_.axesPage.perMinute = c_.velocityUnit->GetSelection() == 1;
    ShowAxisParams();
}

// Only the inching field is written back from the form. The other fields keep their texts and edit
// marks, and modified_ is set directly because ChangeValue leaves no mark.
void ConfigDialog::OnInchingChecked(wxCommandEvent&)
{
    AxisForm form = ReadAxisForm();
    change_.axesPage.InchingClicked(form, c_.inching->GetValue());
    wxTextCtrl* inching = c_.axisFields[FieldInching].GetCtrl();
    inching->ChangeValue(ToWxString(form.text[FieldInching]));
    inching->Enable(form.enabled[FieldInching]);
    modified_ = true;
}

void ConfigDialog::OnHomeSwitchMode(wxCommandEvent&)
{
    AxisForm form = ReadAxisForm();
    change_.axesPage.ShowHomeSwitch(form);
    for (AxisField f : {FieldHomePosition, FieldRefOffset, FieldSlaveOffset}) {
        const NumberField& field = c_.axisFields[f];
        // An unchanged text is not written again, since ChangeValue would clear the edit mark that
        // TakeBackAxis looks for.
        if (field.GetCtrl()->GetValue().utf8_string() != form.text[f]) field.GetCtrl()->ChangeValue(ToWxString(form.text[f]));
        // The mode switches the home position on or off, whereas the two offsets stay as they are
        // and only get a new lower limit.
        if (f == FieldHomePosition)
            field.GetCtrl()->Enable(form.enabled[f]);
        else
            SetFieldRange(field, {form.offsetMinimum, ConfigAxesValues::Range(f, 1.0).maximum});
    }
}
