// The "Special" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"

#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

using namespace config_parts;

// Creates the page's controls, keeps them in c_ for ShowSpecial, ReadSpecial and
// UpdateSpecialControls, and binds their events once the layout is done. The controls those three
// use on this page are set here, so this must run before them. No values are filled in yet; that
// is left to ShowSpecial.
void ConfigDialog::BuildSpecialPage(wxPanel* page)
{
    using V = ConfigSpecialValues;
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* columns = new wxFlexGridSizer(0, 2, 0, 0);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    const auto group = [&](const char* caption, int orientation) {
        return new wxStaticBoxSizer(orientation, page, Tr(caption));
    };
    // The three columns hold label, field and unit. A flex grid fills its cells strictly in the
    // order of the Add calls, so a row has to supply three items; one too few would shift all
    // later rows by a column. With growLabels the first column takes the spare width.
    const auto grid = [](bool growLabels) {
        auto* g = new wxFlexGridSizer(0, 3, 0, 0);
        if (growLabels) g->AddGrowableCol(0);
        return g;
    };
    // Nothing really spans here: the window sits in the label column and two empty cells complete
    // the row. A long caption therefore widens that column for the whole grid.
    const auto spanning = [&](wxFlexGridSizer* g, wxWindow* window) {
        g->Add(window, 0, cell, Border);
        g->AddSpacer(0);
        g->AddSpacer(0);
    };

    auto* drumBox = group("Drum Engraving", wxVERTICAL);
    auto* drum = grid(true);
    AddNumberRow(drum, page, "Workpiece Diameter", c_.rotDiameter, V::RotDiameterRange, "mm");
    // wxRB_GROUP opens the set of three; the two radio buttons created further down without it
    // join, so choosing one clears the others. This button has to be created first, and another
    // radio button with that flag in between would split the set.
    c_.drumXOntoB = new wxRadioButton(page, wxID_ANY, Tr("X-axis is projected onto B-axis"), wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
    spanning(drum, c_.drumXOntoB);
    AddNumberRow(drum, page, "X-position of B-axis", c_.drumPosX, V::DrumPosRange, "mm", wxALIGN_RIGHT);
    c_.drumYOntoA = new wxRadioButton(page, wxID_ANY, Tr("Y-axis is projected onto A-axis"));
    spanning(drum, c_.drumYOntoA);
    c_.drumNone = new wxRadioButton(page, wxID_ANY, Tr("No turning Axis"));
    spanning(drum, c_.drumNone);
    AddNumberRow(drum, page, "Y-position of A-axis", c_.drumPosY, V::DrumPosRange, "mm", wxALIGN_RIGHT);
    AddNumberRow(drum, page, "Z-position of A-axis", c_.drumPosZ, V::DrumPosRange, "mm", wxALIGN_RIGHT);
    c_.autoDrumPos = new wxCheckBox(page, wxID_ANY, Tr("Position is calculated from current offset"));
    spanning(drum, c_.autoDrumPos);
    drumBox->Add(drum, 1, wxEXPAND);
    left->Add(drumBox, 0, wxALL | wxEXPAND, Border);

    auto* laserBox = group("Laser cutting / engraving", wxHORIZONTAL);
    auto* laser = grid(true);
    AddNumberRow(laser, page, "Laser power bias level", c_.laserBias, V::LaserBiasRange, "%");
    laserBox->Add(laser, 1, wxEXPAND);
    left->Add(laserBox, 0, wxALL | wxEXPAND, Border);

    auto* wireBox = group("Styro-foam Wire Cutting", wxVERTICAL);
    auto* wire = grid(true);
    AddNumberRow(wire, page, "Wire length", c_.wireLength, V::WireLengthRange, "mm");
    wireBox->Add(wire, 1, wxEXPAND);
    left->Add(wireBox, 0, wxALL | wxEXPAND, Border);

    auto* plasmaBox = group("Plasma Cutting", wxHORIZONTAL);
    auto* plasma = grid(false);
    AddNumberRow(plasma, page, "THC Voltage Divider 1/", c_.thcDivider, V::ThcDividerRange, "");
    AddNumberRow(plasma, page, "THC Gain", c_.thcGain, V::ThcGainRange, "mm/Vs");
    c_.thcUseLimits = new wxCheckBox(page, wxID_ANY, Tr("use min/max Voltage instead of ArcGood signal"));
    spanning(plasma, c_.thcUseLimits);
    AddNumberRow(plasma, page, "THC min. Voltage", c_.thcMinVolt, V::ThcVoltRange, "V");
    AddNumberRow(plasma, page, "THC max. Voltage", c_.thcMaxVolt, V::ThcVoltRange, "V");
    AddNumberRow(plasma, page, "THC Deadband", c_.thcDeadband, V::ThcDeadbandRange, "V");
    AddNumberRow(plasma, page, "Z Jog Speed", c_.thcJogSpeed, V::ThcJogSpeedRange, "mm/s");
    // A choice has no unit, so its row is put together by hand from a label, the choice and an
    // empty third cell.
    plasma->Add(Label(page, "Auto volt activation"), 0, cell, Border);
    c_.thcAutoMode = MakeChoice(page, V::ThcAutoEntries);
    plasma->Add(c_.thcAutoMode, 0, cell | wxEXPAND, Border);
    plasma->AddSpacer(0);
    plasmaBox->Add(plasma, 1, wxEXPAND);
    right->Add(plasmaBox, 0, wxALL | wxEXPAND, Border);

    auto* knifeBox = group("Tangential Knife", wxHORIZONTAL);
    auto* knife = grid(false);
    AddNumberRow(knife, page, "Max. continuous Angle", c_.tanStopAngle, V::KnifeAngleRange, "^0");
    AddNumberRow(knife, page, "Retract if Angle >", c_.tanSkipAngle, V::KnifeAngleRange, "^0");
    knife->Add(Label(page, "Pierce and retract mode"), 0, cell, Border);
    c_.pierceMode = MakeChoice(page, V::PierceEntries);
    knife->Add(c_.pierceMode, 0, cell | wxEXPAND, Border);
    knife->AddSpacer(0);
    knifeBox->Add(knife, 1, wxEXPAND);
    right->Add(knifeBox, 0, wxALL | wxEXPAND, Border);

    columns->Add(left, 1, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    columns->Add(right, 1, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    page->SetSizer(columns);

    // The laser's bias alone is not asked about.
    for (const NumberField* field : {&c_.rotDiameter, &c_.drumPosX, &c_.drumPosY, &c_.drumPosZ, &c_.wireLength,
                                     &c_.thcDivider, &c_.thcGain, &c_.thcMinVolt, &c_.thcMaxVolt, &c_.thcDeadband,
                                     &c_.thcJogSpeed, &c_.tanStopAngle, &c_.tanSkipAngle})
        Watch(*field);
    // The drum buttons and the limits check box have handlers of their own because their state is
    // an input of GetSpecialControlStates, so other controls may have to be enabled or disabled
    // after a click.
    for (wxRadioButton* button : {c_.drumXOntoB, c_.drumYOntoA, c_.drumNone})
        button->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDrumAxisChanged, this);
    c_.autoDrumPos->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
    c_.thcUseLimits->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnThcUseLimits, this);
    c_.pierceMode->Bind(wxEVT_CHOICE, &ConfigDialog::OnValueChanged, this);
}

// Copies the working values of change_.special into the controls; ReadSpecial is the way back, so
// a new field needs a line in both.
void ConfigDialog::ShowSpecial()
{
    const ConfigSpecialValues& v = change_.special;
    c_.rotDiameter.SetValue(v.rotDiameter);
    c_.drumPosX.SetValue(v.drumPosX);
    c_.drumPosY.SetValue(v.drumPosY);
    c_.drumPosZ.SetValue(v.drumPosZ);
    c_.wireLength.SetValue(v.wireLength);
    c_.thcDivider.SetValue(v.thcDivider);
    c_.thcGain.SetValue(v.thcGain);
    c_.thcMinVolt.SetValue(v.thcMinVolt);
    c_.thcMaxVolt.SetValue(v.thcMaxVolt);
    c_.thcDeadband.SetValue(v.thcDeadband);
    c_.thcJogSpeed.SetValue(v.thcJogSpeed);
    c_.tanStopAngle.SetValue(v.tanStopAngle);
    c_.tanSkipAngle.SetValue(v.tanSkipAngle);
    ShowChoice(c_.thcAutoMode, v.thcAutoMode);
    // Entry 0 stands for false and entry 1 for true, which ReadSpecial turns back with its test
    // for an index above 0.
    c_.pierceMode->SetSelection(v.pierceCustom ? 1 : 0);
    c_.thcUseLimits->SetValue(v.thcUseLimits);
    switch (v.drum) {
    case DrumProjection::YOntoA: c_.drumYOntoA->SetValue(true); break;
    case DrumProjection::XOntoB: c_.drumXOntoB->SetValue(true); break;
    case DrumProjection::None: c_.drumNone->SetValue(true); break;
    }
    c_.autoDrumPos->SetValue(v.autoDrumPos);
    // Has to come after the radio buttons and the limits check box are set, because it reads its
    // conditions from the controls and not from v. Run earlier, it would enable fields by the
    // previous selection.
    UpdateSpecialControls();
    c_.laserBias.SetValue(v.laserBias);
}

// Takes the controls' contents into change_.special without asking whether they are enabled, so a
// value that does not apply at the moment is kept and not reset.
void ConfigDialog::ReadSpecial()
{
    ConfigSpecialValues& v = change_.special;
    v.rotDiameter = c_.rotDiameter.GetValue();
    v.drumPosX = c_.drumPosX.GetValue();
    v.drumPosY = c_.drumPosY.GetValue();
    v.drumPosZ = c_.drumPosZ.GetValue();
    v.laserBias = c_.laserBias.GetValue();
    v.wireLength = c_.wireLength.GetValue();
    v.thcDivider = c_.thcDivider.GetValue();
    v.thcGain = c_.thcGain.GetValue();
    v.thcMinVolt = c_.thcMinVolt.GetValue();
    v.thcMaxVolt = c_.thcMaxVolt.GetValue();
    v.thcDeadband = c_.thcDeadband.GetValue();
    v.thcJogSpeed = c_.thcJogSpeed.GetValue();
    v.tanStopAngle = c_.tanStopAngle.GetValue();
    v.tanSkipAngle = c_.tanSkipAngle.GetValue();
    v.thcUseLimits = c_.thcUseLimits->GetValue();
    ReadChoice(c_.thcAutoMode, v.thcAutoMode);
    // With nothing selected the index is -1, which counts as false like entry 0.
    v.pierceCustom = c_.pierceMode->GetSelection() > 0;
    v.drum = SelectedDrumProjection();
    v.autoDrumPos = c_.autoDrumPos->GetValue();
}

// Asks the buttons themselves, so the answer is current even before ReadSpecial has run. None is
// also the result when none of the three buttons is set.
DrumProjection ConfigDialog::SelectedDrumProjection() const
{
    if (c_.drumXOntoB->GetValue()) return DrumProjection::XOntoB;
    if (c_.drumYOntoA->GetValue()) return DrumProjection::YOntoA;
    return DrumProjection::None;
}

// Enables or greys the controls from three inputs: the selected machine type, the drum projection
// and the limits check box. It works on what the controls show now, so it has to be called again
// whenever one of the three changes, also when values are loaded.
void ConfigDialog::UpdateSpecialControls()
{
    const SpecialControlStates s =
        GetSpecialControlStates(SelectedMachineType(), SelectedDrumProjection(), c_.thcUseLimits->GetValue());
    const auto enable = [](std::initializer_list<wxWindow*> windows, bool on) {
        for (wxWindow* window : windows) window->Enable(on);
    };
    enable({c_.rotDiameter.GetCtrl(), c_.drumXOntoB, c_.drumYOntoA, c_.drumNone, c_.drumPosZ.GetCtrl(), c_.autoDrumPos},
           s.drum);
    enable({c_.drumPosX.GetCtrl()}, s.drumPosX);
    enable({c_.drumPosY.GetCtrl()}, s.drumPosY);
    enable({c_.laserBias.GetCtrl()}, s.laser);
    enable({c_.wireLength.GetCtrl()}, s.wire);
    enable({c_.thcDivider.GetCtrl(), c_.thcGain.GetCtrl(), c_.thcUseLimits, c_.thcDeadband.GetCtrl(),
            c_.thcJogSpeed.GetCtrl(), c_.thcAutoMode},
           s.thc);
    enable({c_.thcMinVolt.GetCtrl(), c_.thcMaxVolt.GetCtrl()}, s.thcLimits);
    enable({c_.tanStopAngle.GetCtrl(), c_.tanSkipAngle.GetCtrl(), c_.pierceMode}, s.knife);
}

// The new projection can change which position fields are usable, so the states are worked out
// again before the dialog is marked as changed.
void ConfigDialog::OnDrumAxisChanged(wxCommandEvent&)
{
    UpdateSpecialControls();
    modified_ = true;
}

void ConfigDialog::OnThcUseLimits(wxCommandEvent&)
{
    UpdateSpecialControls();
    modified_ = true;
}
