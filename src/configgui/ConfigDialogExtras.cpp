// The "Extras" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"

#include <wx/panel.h>

using namespace config_parts;

// Fills a grid of six columns from left to right in the order of the calls, so each row is two
// groups of three cells. A labelled number takes three cells, a number without label two, and a
// check box or an empty cell one. Adding or removing a single cell shifts everything behind it, so
// a group has to be kept at three.
void ConfigDialog::BuildExtrasPage(wxPanel* page)
{
    using V = ConfigExtrasValues;
    // Zero rows means that the grid grows as items are added; only the number of columns is fixed.
    auto* grid = new wxFlexGridSizer(0, 6, 0, 0);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    const auto number = [&](NumberField& field, FieldRange range, const char* unit) {
        grid->Add(MakeNumber(page, field, range), 0, cell, Border);
        grid->Add(new wxStaticText(page, wxID_ANY, TrUnit(unit)), 0, cell, Border);
    };
    const auto labelled = [&](const char* label, NumberField& field, FieldRange range, const char* unit) {
        grid->Add(Label(page, label), 0, cell, Border);
        number(field, range, unit);
    };
    const auto box = [&](wxCheckBox*& target, const char* label) {
        target = new wxCheckBox(page, wxID_ANY, Tr(label));
        grid->Add(target, 0, cell, Border);
    };
    // The spacer occupies a cell so that the next control lands in its proper column. The width is
    // in dialog units and may be zero.
    const auto empty = [&](int widthDu = 0) {
        grid->Add(ConvertDialogToPixels(wxSize(widthDu, 0)).x, 0, 0, wxALL, Border);
    };

    labelled("Exact Stop Angle Limit", c_.maxStopAngle, V::MaxStopAngleRange, "^0");
    labelled("min. Spindle Speed", c_.minS, V::MinSRange, "/min");
    labelled("CV-Mode Corner Tolerance", c_.trajectTol, V::TrajectTolRange, "mm");
    labelled("max. Spindle Speed", c_.maxS, V::MaxSRange, "/min");
    labelled("CV-Mode Angle Limit", c_.maxBendAngle, V::MaxBendAngleRange, "^0");
    labelled("Spindle Delay", c_.spindleDelay, V::DelayRange, "s");
    // The check box takes the place of the label, and the number with its unit follows: 1 + 2
    // cells, a full group.
    box(c_.cvAccLimited, "CV-Mode Acceleration");
    number(c_.cvAcceler, V::CvAccelerRange, "mm/s^2");
    labelled("Spindle Ramp Time", c_.spindleRamp, V::SpindleRampRange, "s/1000rpm");
    labelled("Circle Center Tolerance", c_.centerTolerance, V::CenterToleranceRange, "mm");
    labelled("Coolant Delay", c_.coolantDelay, V::DelayRange, "s");
    grid->Add(Label(page, "Circle Center"), 0, cell, Border);
    box(c_.centerAbs, "IJK absolute");
    // Label, check box and this spacer make up the group. The spacer also keeps the third column
    // at least 55 dialog units wide.
    empty(55);
    labelled("Default Feed rate", c_.defaultFeed, V::DefaultFeedRange, "mm/min");
    labelled("PWM frequency", c_.pwmFreq, V::PwmFreqRange, "kHz");
    labelled("Default Spindle Speed", c_.defaultRpm, V::DefaultRpmRange, "/min");
    box(c_.displayF, "display Feedrate");
    box(c_.displayS, "display Spindle Speed");
    empty();
    box(c_.defaultCv, "CV-mode default on");
    box(c_.displayM4, "show M4-Button");
    empty();
    box(c_.displayOvr, "actual Feedrate (override)");
    box(c_.invertPwm, "PWM inverted");
    empty();
    box(c_.ignoreD, "ignore D for G41/42");
    box(c_.displayM7, "show M7-Button");
    empty();
    labelled("Jog S-curve filter time", c_.sCurveTime, V::SCurveRange, "ms");
    // The right group of this row is a lone check box with an empty cell on either side.
    empty();
    box(c_.hideZeroAll, "hide Zero-all Button");
    empty();
    labelled("Jog S-curve filter rate", c_.sCurveRate, V::SCurveRange, "%");
    grid->Add(Label(page, "Mist coolant nozzles"), 0, cell, Border);
    c_.mistNozzles = MakeChoice(page, V::MistNozzleEntries);
    grid->Add(c_.mistNozzles, 0, cell | wxEXPAND, Border);
    empty();
    labelled("Jog S-curve min. Speed", c_.sCurveSpeed, V::SCurveRange, "mm/s");
    page->SetSizer(grid);

    // Edits of the jog S-curve fields alone are not asked about.
    for (const NumberField* field : {&c_.maxStopAngle, &c_.trajectTol, &c_.maxBendAngle, &c_.cvAcceler,
                                     &c_.centerTolerance, &c_.pwmFreq, &c_.minS, &c_.maxS, &c_.spindleDelay,
                                     &c_.spindleRamp, &c_.coolantDelay, &c_.defaultFeed, &c_.defaultRpm})
        Watch(*field);
    // This box has a handler of its own because a click must also switch the acceleration field.
    c_.cvAccLimited->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnCvAccelerationClicked, this);
    for (wxCheckBox* b : {c_.centerAbs, c_.displayF, c_.displayS, c_.defaultCv, c_.displayM4, c_.displayOvr, c_.ignoreD,
                          c_.displayM7, c_.hideZeroAll})
        b->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnValueChanged, this);
    c_.mistNozzles->Bind(wxEVT_CHOICE, &ConfigDialog::OnValueChanged, this);
    // Matches the check box, which starts unticked. Later UpdateCvAcceleration keeps the two
    // together.
    c_.cvAcceler.GetCtrl()->Enable(false);
}

// Copies the working values into the controls of the page, which must have been built before.
// ReadExtras is the way back.
void ConfigDialog::ShowExtras()
{
    const ConfigExtrasValues& v = change_.extras;
    c_.maxStopAngle.SetValue(v.maxStopAngle);
    c_.trajectTol.SetValue(v.trajectTol);
    c_.maxBendAngle.SetValue(v.maxBendAngle);
    c_.centerTolerance.SetValue(v.centerTolerance);
    c_.pwmFreq.SetValue(v.pwmFreq);
    c_.minS.SetValue(v.minS);
    c_.maxS.SetValue(v.maxS);
    c_.spindleDelay.SetValue(v.spindleDelay);
    c_.spindleRamp.SetValue(v.spindleRamp);
    c_.coolantDelay.SetValue(v.coolantDelay);
    c_.defaultFeed.SetValue(v.defaultFeed);
    c_.defaultRpm.SetValue(v.defaultRpm);
    c_.sCurveTime.SetValue(v.sCurveTime);
    c_.sCurveRate.SetValue(v.sCurveRate);
    c_.sCurveSpeed.SetValue(v.sCurveSpeed);
    c_.cvAccLimited->SetValue(v.cvAccLimited);
    c_.cvAcceler.SetValue(v.cvAcceler);
    // Reads the check box and the acceleration back from the controls, so both have to be set
    // before this call.
    UpdateCvAcceleration();
    c_.displayF->SetValue(v.displayF);
    // The box shows its value even when it cannot be edited, and ReadExtras reads it back in
    // either case.
    c_.displayOvr->Enable(v.overrideEditable);
    c_.displayOvr->SetValue(v.displayOvr);
    c_.displayS->SetValue(v.displayS);
    c_.centerAbs->SetValue(v.centerAbs);
    c_.defaultCv->SetValue(v.defaultCv);
    c_.displayM4->SetValue(v.displayM4);
    c_.ignoreD->SetValue(v.ignoreD);
    c_.displayM7->SetValue(v.displayM7);
    c_.hideZeroAll->SetValue(v.hideZeroAll);
    ShowChoice(c_.mistNozzles, v.mistNozzles);
    c_.invertPwm->SetValue(v.invertPwm);
}

// Overwrites the working values with the state of the controls, without checking any ranges here.
// The flag overrideEditable is not read back, as no control changes it.
void ConfigDialog::ReadExtras()
{
    ConfigExtrasValues& v = change_.extras;
    v.maxStopAngle = c_.maxStopAngle.GetValue();
    v.trajectTol = c_.trajectTol.GetValue();
    v.maxBendAngle = c_.maxBendAngle.GetValue();
    v.cvAccLimited = c_.cvAccLimited->GetValue();
    // Read even while the field is disabled, so the number is not lost when the limit is switched
    // off.
    v.cvAcceler = c_.cvAcceler.GetValue();
    v.centerTolerance = c_.centerTolerance.GetValue();
    v.centerAbs = c_.centerAbs->GetValue();
    v.pwmFreq = c_.pwmFreq.GetValue();
    v.minS = c_.minS.GetValue();
    v.maxS = c_.maxS.GetValue();
    v.spindleDelay = c_.spindleDelay.GetValue();
    v.spindleRamp = c_.spindleRamp.GetValue();
    v.coolantDelay = c_.coolantDelay.GetValue();
    v.defaultFeed = c_.defaultFeed.GetValue();
    v.defaultRpm = c_.defaultRpm.GetValue();
    v.displayF = c_.displayF->GetValue();
    v.displayS = c_.displayS->GetValue();
    v.displayOvr = c_.displayOvr->GetValue();
    v.invertPwm = c_.invertPwm->GetValue();
    v.defaultCv = c_.defaultCv->GetValue();
    v.displayM4 = c_.displayM4->GetValue();
    v.ignoreD = c_.ignoreD->GetValue();
    v.displayM7 = c_.displayM7->GetValue();
    v.hideZeroAll = c_.hideZeroAll->GetValue();
    v.sCurveTime = c_.sCurveTime.GetValue();
    v.sCurveRate = c_.sCurveRate.GetValue();
    v.sCurveSpeed = c_.sCurveSpeed.GetValue();
    ReadChoice(c_.mistNozzles, v.mistNozzles);
}

// Works on the controls alone and leaves change_.extras untouched until ReadExtras. It serves both
// the loading of the page and a click on the check box.
void ConfigDialog::UpdateCvAcceleration()
{
    c_.cvAcceler.GetCtrl()->Enable(c_.cvAccLimited->GetValue());
    // An empty result means that the number may stay, and the field is not rewritten. The test
    // runs whether or not the box is ticked.
    if (const auto limited = ConfigExtrasValues::LimitCvAcceleration(c_.cvAcceler.GetValue()))
        c_.cvAcceler.SetValue(*limited);
}

void ConfigDialog::OnCvAccelerationClicked(wxCommandEvent&)
{
    UpdateCvAcceleration();
    // Set here and not in UpdateCvAcceleration, because ShowExtras calls that too and loading the
    // values must not count as an edit.
    modified_ = true;
}
