/*
 * Builds the calculator dialog and joins two kinds of input: choices and check boxes, which
 * handlers turn into flags and factors in state_, and typed fields, read as text only when a
 * calculation runs. The handlers also open, close or fill dependent fields and, unless a selection
 * is out of range, lead to Calculate. That copies the texts into state_, passes it to
 * CalculateDrive and shows refused fields, hints and results. The constructor must create the
 * controls before it runs the handlers for the start state, because even the first one calculates
 * over all fields.
 */
#include "hwsetupgui/CalcDrive.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/myTextCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int Border = 3;
constexpr int HeadingPoints = 12;
constexpr int NotePoints = 8;
// Dialog units follow the font size, so the hints keep room for their lines; the constructor
// converts them to pixels.
constexpr int HintsMinHeight = 40; // dialog units
const wxColour RefusedColour(255, 160, 160);

// Entry f labels the field FieldMotor1 + f, so the order must match the texts OnMotorSelect writes
// there. The English texts are stored and translated only on use.
constexpr const char* StepperLabels[6] = {"Stepping angle °/Step:", "Torque Nm:", "Current A:", "Resistance Ohm:",
                                          "Induct mH:", "Inertia gcm²:"};
// One entry fewer than for steppers: OnMotorTypeSelect hides the sixth motor row for a servo.
constexpr const char* ServoLabels[5] = {"Speed rpm:", "Power W:", "nom. torque Nm:", "Stall torque Nm:",
                                        "Inertia gcm²:"};

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

// The order of the entries matters, because the handlers use the selected index as a case number
// or a table index. Selecting entry 0 here raises no event.
wxChoice* MakeChoice(wxWindow* parent, std::initializer_list<const char*> entries)
{
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* entry : entries) choice->Append(Tr(entry));
    choice->SetSelection(0);
    return choice;
}

// A field reporting Enter when `enter` is set; the critical-speed result is a plain one.
wxTextCtrl* MakeField(wxWindow* parent, bool enter = false, bool plain = false)
{
    // Without wxTE_PROCESS_ENTER the control sends no wxEVT_TEXT_ENTER, so each field bound to
    // that event in the constructor must be made with `enter` set.
    const long style = wxTE_RIGHT | (enter ? wxTE_PROCESS_ENTER : 0);
    if (plain) return new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
    return new myTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
}

wxFont HeadingFont()
{
    return wxFont(wxFontInfo(HeadingPoints).Family(wxFONTFAMILY_SWISS).Bold());
}

} // namespace

// The position and size arguments are ignored; the dialog is placed by FinishLayout at the end.
CalcDrive::CalcDrive(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Calculation of axis parameters"), wxDEFAULT_DIALOG_STYLE, id)
{
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    // Adds one caption and field row; the caption takes the spare width, which lines the fields up
    // on the right. Both controls need the same parent, the static box they stand in. The label is
    // returned for the rows whose caption changes with the motor type.
    const auto labelled = [&](wxWindow* parent, wxSizer* sizer, const char* caption, wxTextCtrl* field) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* label = new wxStaticText(parent, wxID_ANY, Tr(caption));
        row->Add(label, 1, cell, Border);
        row->Add(field, 0, cell, Border);
        sizer->Add(row, 0, wxEXPAND);
        return label;
    };

    // Left column: motor type, gear stage, motor.
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_ANY, Tr("Given Axis Parameters:"));
    heading->SetFont(HeadingFont());
    left->Add(heading, 0, wxALL, Border);
    auto* typeBox = new wxStaticBoxSizer(wxVERTICAL, this, Tr("Select Motor type:"));
    motorType_ = MakeChoice(typeBox->GetStaticBox(), {"Stepping motor", "Servo motor"});
    typeBox->Add(motorType_, 0, wxALL | wxEXPAND, Border);
    left->Add(typeBox, 0, wxALL | wxEXPAND, Border);

    auto* gearBox = new wxStaticBoxSizer(wxVERTICAL, this, Tr("Select Gear type:"));
    wxWindow* g = gearBox->GetStaticBox();
    gear_ = new wxCheckBox(g, wxID_ANY, Tr("Gear reduction between motor and spindle/belt"));
    gearBox->Add(gear_, 0, wxALL, Border);
    fields_[FieldPinionTeeth] = MakeField(g);
    fields_[FieldGearTeeth] = MakeField(g);
    // The gear ratio stands among the inputs but belongs to results_, so Calculate writes it and
    // never reads it back.
    results_[ResultGearRatio] = MakeField(g);
    labelled(g, gearBox, "Pinion no. of teeth:", fields_[FieldPinionTeeth]);
    labelled(g, gearBox, "Gear wheel no. of teeth:", fields_[FieldGearTeeth]);
    labelled(g, gearBox, "Gear ratio:", results_[ResultGearRatio]);
    results_[ResultGearRatio]->ChangeValue("1");
    gearBox->Add(new wxStaticText(g, wxID_ANY, Tr("Transmission type:")), 0, wxALL, Border);
    // These entries are in the order of TransmissionEfficiencies, which is indexed with the
    // selection.
    transmission_ = MakeChoice(g, {"timing belt", "open gear transmission", "gear in oil bath", "worm gear"});
    gearBox->Add(transmission_, 0, wxALL | wxEXPAND, Border);
    left->Add(gearBox, 0, wxALL | wxEXPAND, Border);

    auto* motorBox = new wxStaticBoxSizer(wxVERTICAL, this, Tr("Motor details:"));
    wxWindow* m = motorBox->GetStaticBox();
    motorBox->Add(new wxStaticText(m, wxID_ANY, Tr("Select motor:")), 0, wxALL, Border);
    // Left empty here; OnMotorTypeSelect fills it with the models of the selected motor type.
    motor_ = new wxChoice(m, wxID_ANY);
    motorBox->Add(motor_, 0, wxALL | wxEXPAND, Border);
    // The rows start with the stepper captions, matching entry 0 of the motor type; the labels are
    // kept so that OnMotorTypeSelect can change them.
    for (int f = 0; f < 6; ++f) {
        fields_[FieldMotor1 + f] = MakeField(m);
        motorLabels_[static_cast<size_t>(f)] = labelled(m, motorBox, StepperLabels[f], fields_[FieldMotor1 + f]);
    }
    fields_[FieldSteps] = MakeField(m, true);
    stepsLabel_ = labelled(m, motorBox, "Microsteps/full step:", fields_[FieldSteps]);
    left->Add(motorBox, 0, wxALL | wxEXPAND, Border);
    columns->Add(left, 0, wxALL, Border);

    // Middle column: the drive.
    auto* driveBox = new wxStaticBoxSizer(wxVERTICAL, this, Tr("Select drive type:"));
    wxWindow* d = driveBox->GetStaticBox();
    // OnDriveTypeSelect relies on this order: 0 and 1 are screws, 2 is the belt.
    driveType_ = MakeChoice(d, {"Ball screw", "Acme screw", "Belt drive"});
    driveBox->Add(driveType_, 0, wxALL | wxEXPAND, Border);
    // The order is that of BearingFactors, which OnBearingSelect indexes with the selection.
    bearing_ = MakeChoice(d, {"bearing fixed - fixed", "bearing fixed - floating", "bearing floating - floating",
                              "bearing fixed - nothing"});
    driveBox->Add(bearing_, 0, wxALL | wxEXPAND, Border);
    auto* screwBox = new wxStaticBoxSizer(wxVERTICAL, d, Tr("Select Spindle:"));
    wxWindow* s = screwBox->GetStaticBox();
    spindle_ = new wxChoice(s, wxID_ANY);
    screwBox->Add(spindle_, 0, wxALL | wxEXPAND, Border);
    fields_[FieldLength] = MakeField(s, true);
    fields_[FieldDiameter] = MakeField(s);
    fields_[FieldPitch] = MakeField(s);
    fields_[FieldCoreDiameter] = MakeField(s);
    labelled(s, screwBox, "Length (mm):", fields_[FieldLength]);
    labelled(s, screwBox, "Diameter (mm):", fields_[FieldDiameter]);
    labelled(s, screwBox, "Pitch: (mm)", fields_[FieldPitch]);
    labelled(s, screwBox, "Core diameter (mm):", fields_[FieldCoreDiameter]);
    driveBox->Add(screwBox, 0, wxALL | wxEXPAND, Border);
    auto* beltBox = new wxStaticBoxSizer(wxVERTICAL, d, Tr("Belt Drive"));
    wxWindow* b = beltBox->GetStaticBox();
    fields_[FieldBeltTeeth] = MakeField(b);
    fields_[FieldBeltPitch] = MakeField(b);
    labelled(b, beltBox, "Pinion no. of teeth:", fields_[FieldBeltTeeth]);
    labelled(b, beltBox, "Belt pitch (mm):", fields_[FieldBeltPitch]);
    driveBox->Add(beltBox, 0, wxALL | wxEXPAND, Border);
    auto* dataBox = new wxStaticBoxSizer(wxVERTICAL, d, Tr("Machine Data:"));
    wxWindow* md = dataBox->GetStaticBox();
    dataBox->Add(new wxStaticText(md, wxID_ANY, Tr("Weight of all moving parts on this axis (kg):")), 0, wxALL,
                 Border);
    fields_[FieldWeight] = MakeField(md, true);
    dataBox->Add(fields_[FieldWeight], 0, wxALL | wxALIGN_RIGHT, Border);
    fields_[FieldVoltage] = MakeField(md, true);
    labelled(md, dataBox, "Motor supply voltage:", fields_[FieldVoltage]);
    braking_ = new wxCheckBox(md, wxID_ANY, Tr("Calculate braking distance"));
    dataBox->Add(braking_, 0, wxALL, Border);
    fields_[FieldBrakingSpace] = MakeField(md);
    labelled(md, dataBox, "min. braking distance (mm):", fields_[FieldBrakingSpace]);
    driveBox->Add(dataBox, 0, wxALL | wxEXPAND, Border);
    columns->Add(driveBox, 0, wxALL, Border);

    // Right column: the results.
    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* resultsHeading = new wxStaticText(this, wxID_ANY, Tr("Results:"));
    resultsHeading->SetFont(HeadingFont());
    right->Add(resultsHeading, 0, wxALL, Border);
    auto* resultBox = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
    wxWindow* r = resultBox->GetStaticBox();
    auto* grid = new wxGridBagSizer(0, 0);
    const wxFont note(wxFontInfo(NotePoints).FaceName("Arial").Italic());
    // Puts one result into the given grid row, caption in column 0 and field in column 1, and
    // stores the field under its result index. Row 5 is left out by the calls below because the
    // note on the rule-of-thumb values fills it.
    const auto result = [&](int row, DriveResultField field, const char* caption, bool small) {
        auto* label = new wxStaticText(r, wxID_ANY, Tr(caption));
        if (small) label->SetFont(note);
        grid->Add(label, wxGBPosition(row, 0), wxDefaultSpan, cell, Border);
        results_[field] = MakeField(r, false, field == ResultCriticalRpm);
        grid->Add(results_[field], wxGBPosition(row, 1), wxDefaultSpan, cell, Border);
    };
    result(0, ResultStepsPerMm, "Steps/mm:", false);
    result(1, ResultCriticalRpm, "Spindle critical rpm:", false);
    result(2, ResultInertiaRatio, "Inertia ratio:", false);
    result(3, ResultCornerRpm, "Corner rpm stepping motor:", false);
    result(4, ResultPulseFrequency, "Pulse frequency:", false);
    auto* thumb = new wxStaticText(r, wxID_ANY,
                                   Tr("The following values are only given as a rule \nof thump. Actual values  depend "
                                      "on the machine \ncharacteristics and could be very different."));
    thumb->SetFont(wxFont(wxFontInfo(NotePoints).FaceName("Arial").Bold().Italic()));
    grid->Add(thumb, wxGBPosition(5, 0), wxGBSpan(1, 2), cell, Border);
    result(6, ResultMaxVelocity, "max. velocity (mm/s):", true);
    result(7, ResultAcceleration, "max. acceleration mm/s²:", true);
    result(8, ResultBrakingDistance, "Braking distance (mm):", true);
    result(9, ResultBrakingVelocity, "max. vel. for braking dist.:", true);
    calculate_ = new wxButton(r, wxID_ANY, Tr("Calculate"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    grid->Add(calculate_, wxGBPosition(10, 0), wxGBSpan(1, 2), wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    resultBox->Add(grid, 0, wxEXPAND);
    resultBox->Add(new wxStaticText(r, wxID_ANY, Tr("Hints and notes:")), 0, wxALL, Border);
    hints_ = new myTextCtrl(r, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_WORDWRAP);
    // A width of -1 sets no minimum, so only the height is fixed from below.
    hints_->SetMinSize(wxSize(-1, ConvertDialogToPixels(wxSize(0, HintsMinHeight)).y));
    resultBox->Add(hints_, 1, wxALL | wxEXPAND, Border);
    right->Add(resultBox, 1, wxALL | wxEXPAND, Border);
    columns->Add(right, 1, wxALL | wxEXPAND, Border);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Realize arranges the buttons in the platform's order and has to follow the last AddButton.
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, Border);

    // Start states: the gear stage, the motor values, the screw sizes, the braking space
    // and the results are not for typing.
    for (DriveField f : {FieldPinionTeeth, FieldGearTeeth, FieldMotor1, FieldMotor2, FieldMotor3, FieldMotor4,
                         FieldMotor5, FieldMotor6, FieldDiameter, FieldPitch, FieldCoreDiameter, FieldBrakingSpace})
        fields_[f]->Disable();
    transmission_->Disable();
    // Results are output only. The loop uses every entry of results_, so a new result index needs
    // its control created above.
    for (wxTextCtrl* field : results_) field->Disable();

    motorType_->Bind(wxEVT_CHOICE, &CalcDrive::OnMotorTypeSelect, this);
    motor_->Bind(wxEVT_CHOICE, &CalcDrive::OnMotorSelect, this);
    driveType_->Bind(wxEVT_CHOICE, &CalcDrive::OnDriveTypeSelect, this);
    spindle_->Bind(wxEVT_CHOICE, &CalcDrive::OnSpindleSelect, this);
    bearing_->Bind(wxEVT_CHOICE, &CalcDrive::OnBearingSelect, this);
    transmission_->Bind(wxEVT_CHOICE, &CalcDrive::OnTransmissionSelect, this);
    gear_->Bind(wxEVT_CHECKBOX, &CalcDrive::OnGearCheck, this);
    braking_->Bind(wxEVT_CHECKBOX, &CalcDrive::OnBrakingCheck, this);
    calculate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Calculate(); });
    // These are the four fields made with `enter` set; text typed into any other field counts from
    // the next calculation on.
    for (DriveField f : {FieldSteps, FieldLength, FieldWeight, FieldVoltage})
        fields_[f]->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Calculate(); });

    spindle_->Clear();
    // Entry 0 is the custom one, so entry k stands for SpindleList[k - 1]; the start selection 1
    // is the first catalogue screw.
    spindle_->Append(Tr("custom values"));
    for (const SpindleData& screw : SpindleList) spindle_->Append(ToWxString(screw.name));
    spindle_->SetSelection(1);

    // Selections set by code raise no events, so the handlers are called directly; they ignore the
    // event and read the controls. The motor type goes first because it fills the list
    // OnMotorSelect reads. Each call calculates, the early ones with state_ only partly set, and
    // the last call sees the complete start state.
    wxCommandEvent none;
    OnMotorTypeSelect(none);
    OnMotorSelect(none);
    OnDriveTypeSelect(none);
    OnSpindleSelect(none);
    OnGearCheck(none);
    OnBrakingCheck(none);
    OnBearingSelect(none);
    FinishLayout(top, Placement::OnParent);
}

// Removes the marks of the previous run from all fields, so that a corrected field does not stay
// red.
void CalcDrive::ResetFieldColours()
{
    for (wxTextCtrl* field : fields_) {
        field->SetBackgroundColour(*wxWHITE);
        field->Refresh();
    }
}

void CalcDrive::MarkInvalid(wxTextCtrl* field)
{
    field->SetBackgroundColour(RefusedColour);
    // A new background colour does not by itself repaint the control.
    field->Refresh();
    field->SetFocus();
}

// Runs the calculation in a fixed order: clear the old marks and hints, collect the input,
// calculate, then show the outcome. The flags and factors in state_ come from the handlers and are
// used as they stand.
void CalcDrive::Calculate()
{
    hints_->Clear();
    ResetFieldColours();
    // state_.text and fields_ share the DriveField index. Disabled and hidden fields are copied
    // too, so their last text is part of the input.
    for (int f = 0; f < NumDriveFields; ++f) state_.text[static_cast<size_t>(f)] = fields_[f]->GetValue().utf8_string();
    const DriveResult result = CalculateDrive(state_);
    // Each call moves the focus, so with several refused fields it ends on the last one in the
    // list.
    for (DriveField field : result.refused) MarkInvalid(fields_[field]);
    wxString hints;
    for (const std::string& hint : result.hints) hints += ToWxString(hint) + "\n";
    hints_->AppendText(hints);
    // A result without a text leaves its field unchanged, so what it showed before stays.
    // ChangeValue, unlike SetValue, sends no text event.
    for (int f = 0; f < NumDriveResults; ++f)
        if (result.text[static_cast<size_t>(f)]) results_[f]->ChangeValue(ToWxString(*result.text[static_cast<size_t>(f)]));
}

// Switches captions, the sixth motor row and the model list between stepper and servo, then
// selects the first model and lets OnMotorSelect fill the fields and calculate.
void CalcDrive::OnMotorTypeSelect(wxCommandEvent&)
{
    const bool servo = motorType_->GetSelection() > 0;
    // Must be set before OnMotorSelect runs, which picks the catalogue and the number of fields by
    // it.
    state_.isStepper = !servo;
    fields_[FieldVoltage]->Enable(!servo);
    stepsLabel_->SetLabel(Tr(servo ? "effective steps/rev:" : "Microsteps/full step:"));
    motor_->Clear();
    motor_->Append(Tr("custom values"));
    if (servo) {
        for (int f = 0; f < 5; ++f) motorLabels_[static_cast<size_t>(f)]->SetLabel(Tr(ServoLabels[f]));
        for (const ServoMotorData& model : ServoMotorList) motor_->Append(ToWxString(model.name));
    } else {
        for (int f = 0; f < 6; ++f) motorLabels_[static_cast<size_t>(f)]->SetLabel(Tr(StepperLabels[f]));
        for (const StepperMotorData& model : StepperMotorList) motor_->Append(ToWxString(model.name));
    }
    // The servo has five values. Its model texts do not touch the sixth field, which keeps its
    // stepper text while hidden.
    motorLabels_[5]->Show(!servo);
    fields_[FieldMotor6]->Show(!servo);
    motor_->SetSelection(1);
    // Showing or hiding a row does not move the others until the sizers are laid out again.
    Layout();
    motor_->SetFocus();
    wxCommandEvent none;
    OnMotorSelect(none);
}

void CalcDrive::OnMotorSelect(wxCommandEvent&)
{
    // The list holds one entry more than the catalogue, so k may equal the number of models: with
    // 3 models, k runs from 0 to 3 and 3 means index 2. An empty selection is -1 and returns
    // without calculating.
    const int k = motor_->GetSelection();
    const int models = state_.isStepper ? static_cast<int>(StepperMotorList.size()) : static_cast<int>(ServoMotorList.size());
    if (k < 0 || k > models) return;
    const int count = state_.isStepper ? 6 : 5;
    // Only the custom entry opens the fields; a catalogue model's values are shown but locked.
    for (int f = 0; f < count; ++f) fields_[FieldMotor1 + f]->Enable(k == 0);
    for (int f = 0; f < count; ++f) {
        wxString text;
        // A custom stepper starts with a stepping angle of 1.8 degrees, which is 200 full steps
        // per turn; the other custom fields start empty. Values typed earlier are overwritten
        // whenever this entry is selected again.
        if (k == 0) text = state_.isStepper && f == 0 ? wxString("1.8") : wxString();
        else if (state_.isStepper) text = ToWxString(StepperMotorTexts(StepperMotorList[static_cast<size_t>(k - 1)])[static_cast<size_t>(f)]);
        else text = ToWxString(ServoMotorTexts(ServoMotorList[static_cast<size_t>(k - 1)])[static_cast<size_t>(f)]);
        fields_[FieldMotor1 + f]->ChangeValue(text);
    }
    Calculate();
}

// Sets the efficiency for the drive type and opens either the screw or the belt inputs. Type 1,
// for example, gives isScrewDrive true with AcmeScrewEfficiency, and type 2 gives false with
// BeltDriveEfficiency.
void CalcDrive::OnDriveTypeSelect(wxCommandEvent&)
{
    const int type = driveType_->GetSelection();
    if (type < 0 || type > 2) return;
    state_.isScrewDrive = type < 2;
    state_.driveEfficiency = type == 0 ? BallScrewEfficiency : type == 1 ? AcmeScrewEfficiency : BeltDriveEfficiency;
    bearing_->Enable(state_.isScrewDrive);
    spindle_->Enable(state_.isScrewDrive);
    fields_[FieldLength]->Enable(state_.isScrewDrive);
    fields_[FieldBeltTeeth]->Enable(!state_.isScrewDrive);
    fields_[FieldBeltPitch]->Enable(!state_.isScrewDrive);
    Calculate();
}

// Works like OnMotorSelect: entry 0 empties and opens the three sizes, any other entry fills and
// locks them.
void CalcDrive::OnSpindleSelect(wxCommandEvent&)
{
    const int k = spindle_->GetSelection();
    if (k < 0 || k > static_cast<int>(SpindleList.size())) return;
    // The order must match the texts SpindleTexts returns, since i indexes both.
    const DriveField sizes[3] = {FieldDiameter, FieldPitch, FieldCoreDiameter};
    for (int i = 0; i < 3; ++i) {
        fields_[sizes[i]]->Enable(k == 0);
        fields_[sizes[i]]->ChangeValue(
            k == 0 ? wxString() : ToWxString(SpindleTexts(SpindleList[static_cast<size_t>(k - 1)])[static_cast<size_t>(i)]));
    }
    // The focus goes to the next value to type: the first size of a custom screw, or the length,
    // which no catalogue entry fills. It is set before Calculate, so a refused field can still
    // take it.
    fields_[k == 0 ? FieldDiameter : FieldLength]->SetFocus();
    Calculate();
}

void CalcDrive::OnBearingSelect(wxCommandEvent&)
{
    const int k = bearing_->GetSelection();
    // An index outside the table keeps the previous factor, and the calculation still runs.
    if (k >= 0 && k < static_cast<int>(BearingFactors.size())) state_.bearingFactor = BearingFactors[static_cast<size_t>(k)];
    Calculate();
}

void CalcDrive::OnTransmissionSelect(wxCommandEvent&)
{
    const int k = transmission_->GetSelection();
    // The range check keeps the last efficiency when nothing is selected. The choice is enabled
    // only while the gear box is ticked, so the operator cannot change the efficiency of a drive
    // without a gear.
    if (k >= 0 && k < static_cast<int>(TransmissionEfficiencies.size()))
        state_.gearEfficiency = TransmissionEfficiencies[static_cast<size_t>(k)];
    Calculate();
}

void CalcDrive::OnGearCheck(wxCommandEvent&)
{
    state_.hasGear = gear_->GetValue();
    fields_[FieldPinionTeeth]->Enable(state_.hasGear);
    fields_[FieldGearTeeth]->Enable(state_.hasGear);
    transmission_->Enable(state_.hasGear);
    // Unticking replaced the efficiency with 1.0, so ticking has to fetch it again from the
    // transmission still selected in the list.
    if (state_.hasGear) {
        const int k = transmission_->GetSelection();
        if (k >= 0 && k < static_cast<int>(TransmissionEfficiencies.size()))
            state_.gearEfficiency = TransmissionEfficiencies[static_cast<size_t>(k)];
    } else {
        // Without a gear stage the motor turns the drive directly: ratio 1 and no loss in the
        // gear, hence an efficiency of 1.0.
        results_[ResultGearRatio]->Disable();
        results_[ResultGearRatio]->ChangeValue("1");
        state_.gearEfficiency = 1.0;
    }
    Calculate();
}

void CalcDrive::OnBrakingCheck(wxCommandEvent&)
{
    state_.withBraking = braking_->GetValue();
    fields_[FieldBrakingSpace]->Enable(state_.withBraking);
    // Focus first, then Calculate, so that a field refused by the calculation gets the focus
    // instead.
    if (state_.withBraking) fields_[FieldBrakingSpace]->SetFocus();
    Calculate();
}
