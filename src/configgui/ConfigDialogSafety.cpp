// The "Safety" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"

#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

using namespace config_parts;

namespace {

// The empty cell of 10 x 10 dialog units that indents a row.
void AddIndent(wxWindow* page, wxSizer* row)
{
    // Dialog units follow the font, so the indent grows with the text beside it.
    const wxSize indent = page->ConvertDialogToPixels(wxSize(10, 10));
    row->Add(indent.x, indent.y);
}

// An indented row: an empty cell of 10 x 10 dialog units, the label, the number field and
// its unit.
void AddIndentedNumber(wxWindow* page, wxSizer* box, const char* label, NumberField& field, FieldRange range,
                       const char* unit)
{
    // The row has its own horizontal sizer, so its label and field widths do not affect the other
    // rows of the group.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    AddIndent(page, row);
    row->Add(Label(page, label), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    row->Add(MakeNumber(page, field, range), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    row->Add(Label(page, unit), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    box->Add(row, 0);
}

} // namespace

// Builds two columns of equal weight, program stop and homing on the left, door, signals and soft
// limits on the right. Handlers are bound at the end, once the number fields have their controls.
void ConfigDialog::BuildSafetyPage(wxPanel* page)
{
    using V = ConfigSafetyValues;
    const int item = wxALL;
    const auto check = [&](wxSizer* box, const char* label) {
        auto* b = new wxCheckBox(page, wxID_ANY, Tr(label));
        box->Add(b, 0, item, Border);
        return b;
    };
    // A button with wxRB_GROUP opens a group, and those created after it join until the next one
    // that has the flag. The order of creation thus decides which buttons exclude each other, and
    // a group's first button must pass true.
    const auto radio = [&](wxSizer* box, const char* label, bool first) {
        auto* r = new wxRadioButton(page, wxID_ANY, Tr(label), wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
        box->Add(r, 0, item, Border);
        return r;
    };

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);

    auto* stop = new wxStaticBoxSizer(wxVERTICAL, page, Tr("At program stop..."));
    c_.spindleOff = check(stop, "stop spindle");
    c_.coolantOff = check(stop, "coolant off");
    c_.retractZ = check(stop, "lift Z to safe level after stop");
    AddIndentedNumber(page, stop, "Z axis safety level", c_.safeZLevel, V::SafeZRange, "mm");
    c_.saveZReset = check(stop, "lift Z after coordinate reset");
    c_.runFromRapid = check(stop, "allow rapid moves for \"run from here\"");
    left->Add(stop, 1, wxALL | wxEXPAND, Border);

    auto* homing = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Homing"));
    c_.warnHome[V::WarnAtPowerUp] = radio(homing, "Warn if no homing performed at power up only", true);
    c_.warnHome[V::WarnWhenUnclear] = radio(homing, "Warn each time when homimng status unclear", false);
    c_.warnHome[V::WarnNever] = radio(homing, "Don't care (NOT recommended)", false);
    // Belongs to the same group as the three warnings but has no place in the warnHome array, so
    // the loop in ReadSafety does not look at it.
    c_.enforceHoming = radio(homing, "Enforce homing at power up", false);
    // No stored value stands for it yet: shown, but not to be chosen.
    c_.enforceHoming->Enable(false);
    c_.enforceHoming->SetToolTip(Tr("Not available in this version"));
    c_.homeAfterStop = check(homing, "New Homing after E-stop required");
    auto* afterStop = new wxBoxSizer(wxHORIZONTAL);
    AddIndent(page, afterStop);
    // A vertical sizer inside the indented row, so that one indent serves both buttons and they
    // line up.
    auto* afterStopChoices = new wxBoxSizer(wxVERTICAL);
    // Passing true opens a group of its own; otherwise these two would join the homing warnings
    // and clear the choice made there.
    c_.homeWhileMoving = radio(afterStopChoices, "only if E-stop has been triggered while moving", true);
    c_.homeAlways = radio(afterStopChoices, "always when E-stop has been triggered", false);
    // Both depend on the check box above and stay disabled until ShowSafety or
    // OnHomeAfterStopClicked finds it ticked.
    c_.homeWhileMoving->Enable(false);
    c_.homeAlways->Enable(false);
    afterStop->Add(afterStopChoices, 0);
    homing->Add(afterStop, 0);
    left->Add(homing, 0, wxALL | wxEXPAND, Border);

    auto* door = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Safety Door"));
    c_.door[V::NoDoor] = radio(door, "no Safety Door", true);
    c_.door[V::DoorFeedHold] = radio(door, "temporary Feed Hold when Door open, auto resume", false);
    // The user cannot pick this mode, but a stored one is kept: ShowSafety still turns the button
    // on by code, and ReadSafety reads it back.
    c_.door[V::DoorFeedHold]->Enable(false);
    c_.door[V::DoorStop] = radio(door, "Stop Program/Motion when door is opened", false);
    c_.door[V::DoorStopSlowJog] = radio(door, "Stop Program/Motion, but allow slow Jogging", false);
    AddIndentedNumber(page, door, "reduce Speed to", c_.reducedSpeed, V::ReducedSpeedRange, "mm/min");
    // The speed applies to the slow jogging mode, so the field is opened by OnDoorSlowJogSelected,
    // or by ShowSafety when the stored values call for it.
    c_.reducedSpeed.GetCtrl()->Enable(false);
    right->Add(door, 1, wxALL | wxEXPAND, Border);

    auto* signals = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Safety Signals"));
    c_.circuitNone = radio(signals, "no Safety Circuit", true);
    c_.circuitRedundant = radio(signals, "redundant Safety Circuit", false);
    c_.enablePermanent = check(signals, "Servos enabled permanently");
    AddIndentedNumber(page, signals, "Holding brake delay", c_.brakeDelay, V::BrakeDelayRange, "s");
    right->Add(signals, 0, wxALL | wxEXPAND, Border);

    auto* limits = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Soft Limits"));
    c_.enforceSoftLimits = check(limits, "Enforce soft limits");
    right->Add(limits, 0, wxALL | wxEXPAND, Border);

    columns->Add(left, 1, wxEXPAND);
    columns->Add(right, 1, wxEXPAND);
    page->SetSizer(columns);

    for (const NumberField* field : {&c_.safeZLevel, &c_.reducedSpeed, &c_.brakeDelay}) Watch(*field);
    // Slow jogging has its own handler because it opens the speed field and may fill in a speed.
    // The other modes share one that closes the field.
    c_.door[V::DoorStopSlowJog]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDoorSlowJogSelected, this);
    for (int mode : {V::NoDoor, V::DoorFeedHold, V::DoorStop})
        c_.door[mode]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDoorModeSelected, this);
    c_.homeAfterStop->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnHomeAfterStopClicked, this);
    for (wxCheckBox* b : {c_.spindleOff, c_.coolantOff, c_.retractZ, c_.saveZReset, c_.enablePermanent,
                          c_.enforceSoftLimits})
        b->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
    for (wxRadioButton* r : {c_.warnHome[V::WarnAtPowerUp], c_.warnHome[V::WarnWhenUnclear],
                             c_.warnHome[V::WarnNever], c_.circuitNone, c_.circuitRedundant})
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnValueChanged, this);
}

// Copies the stored values into the controls. Setting buttons by code raises no click events, so
// the handlers do not run, and whatever they would enable or disable is set here as well.
void ConfigDialog::ShowSafety()
{
    const ConfigSafetyValues& v = change_.safety;
    c_.safeZLevel.SetValue(v.safeZLevel);
    c_.runFromRapid->SetValue(v.runFromRapid);
    c_.retractZ->SetValue(v.retractZ);
    c_.saveZReset->SetValue(v.saveZReset);
    c_.spindleOff->SetValue(v.spindleOff);
    c_.coolantOff->SetValue(v.coolantOff);
    c_.homeAfterStop->SetValue(v.homeAfterStop);
    // Mirrors OnHomeAfterStopClicked for the stored value. The choice between the two buttons is
    // shown even while they are disabled.
    c_.homeWhileMoving->Enable(v.homeAfterStop);
    c_.homeAlways->Enable(v.homeAfterStop);
    (v.homeAfterStopAlways ? c_.homeAlways : c_.homeWhileMoving)->SetValue(true);
    c_.enablePermanent->SetValue(v.enablePermanent);
    (v.redundantCircuit ? c_.circuitRedundant : c_.circuitNone)->SetValue(true);
    c_.reducedSpeed.SetValue(v.reducedSpeed);
    c_.enforceSoftLimits->SetValue(v.enforceSoftLimits);
    // The stored number is used directly as index, so it must be one of the V::Warn values.
    // Turning one button on clears the rest of its group.
    c_.warnHome[static_cast<size_t>(v.warnHome)]->SetValue(true);
    c_.door[static_cast<size_t>(v.door)]->SetValue(true);
    // Asks the model and not the radio buttons, so the stored values must already be complete when
    // the page is shown.
    c_.reducedSpeed.GetCtrl()->Enable(v.IsReducedSpeedEnabled());
    c_.brakeDelay.SetValue(v.brakeDelay);
}

// The reverse of ShowSafety. Disabled controls are read too, so a reduced speed or a homing choice
// that is not in force at present is still kept.
void ConfigDialog::ReadSafety()
{
    ConfigSafetyValues& v = change_.safety;
    v.safeZLevel = c_.safeZLevel.GetValue();
    v.retractZ = c_.retractZ->GetValue();
    v.saveZReset = c_.saveZReset->GetValue();
    v.spindleOff = c_.spindleOff->GetValue();
    v.coolantOff = c_.coolantOff->GetValue();
    v.runFromRapid = c_.runFromRapid->GetValue();
    v.homeAfterStop = c_.homeAfterStop->GetValue();
    v.homeAfterStopAlways = c_.homeAlways->GetValue();
    v.enablePermanent = c_.enablePermanent->GetValue();
    v.reducedSpeed = c_.reducedSpeed.GetValue();
    v.enforceSoftLimits = c_.enforceSoftLimits->GetValue();
    // The index of the button that is on becomes the stored value. If none of them is on, the old
    // value stays.
    for (size_t mode = 0; mode < c_.warnHome.size(); ++mode)
        if (c_.warnHome[mode]->GetValue()) v.warnHome = static_cast<int>(mode);
    // Works like the loop above: with the button at index 2 on, v.door becomes 2.
    for (size_t mode = 0; mode < c_.door.size(); ++mode)
        if (c_.door[mode]->GetValue()) v.door = static_cast<int>(mode);
    v.redundantCircuit = c_.circuitRedundant->GetValue();
    v.brakeDelay = c_.brakeDelay.GetValue();
}

// Runs when the slow jogging mode is chosen, and prepares the speed field for it before the user
// can type.
void ConfigDialog::OnDoorSlowJogSelected(wxCommandEvent&)
{
    // SlowJogSpeed looks at the speed now in the field and returns a replacement or nothing.
    // Without one, the user's number stays untouched.
    if (const auto speed = ConfigSafetyValues::SlowJogSpeed(c_.reducedSpeed.GetValue()))
        c_.reducedSpeed.SetValue(*speed);
    c_.reducedSpeed.GetCtrl()->Enable(true);
    modified_ = true;
}

// Only disables the field and leaves its number in place. Going from slow jogging to another mode
// and back therefore starts from the same speed.
void ConfigDialog::OnDoorModeSelected(wxCommandEvent&)
{
    c_.reducedSpeed.GetCtrl()->Enable(false);
    modified_ = true;
}

void ConfigDialog::OnHomeAfterStopClicked(wxCommandEvent&)
{
    // The event arrives after the box has changed, so this is the new state. The two buttons are
    // enabled or disabled with it, but which of them is on does not change, so unticking and
    // ticking again brings back the earlier choice.
    const bool on = c_.homeAfterStop->GetValue();
    c_.homeWhileMoving->Enable(on);
    c_.homeAlways->Enable(on);
    modified_ = true;
}
