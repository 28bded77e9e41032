// The forms without a caller, shown and answered: the axis calibration form and the
// untested-version warning; and the drive calculator's switch to a servo motor and a belt.
#include "hwsetupgui/CalcDrive.h"
#include "hwsetupgui/CalibAxisDialog.h"
#include "hwsetupgui/TestWarning.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// The captionless lambda form of a finder is not needed here: a plain function fits wherever the
// operator wants something that turns a dialog into a window. Both look up by the standard button
// ID, so a form must give its buttons wxID_OK and wxID_CANCEL.
wxWindow* FormCancel(wxDialog& d) { return d.FindWindow(wxID_CANCEL); }
wxWindow* FormOk(wxDialog& d) { return d.FindWindow(wxID_OK); }

// Reads the controls before the form is shown, then runs it modally once for each answer.
TEST(HardwareForms, AxisCalibrationFormShowsItsControlsAndAnswersSaveOrCancel)
{
    CalibAxisDialog form(nullptr);
    EXPECT_EQ(form.GetTitle(), "");
    EXPECT_EQ(form.GetAxisChoice()->GetStringSelection(), "X");
    EXPECT_EQ(form.GetOperationChoice()->GetCount(), 3u);
    EXPECT_EQ(form.GetOperationChoice()->GetStringSelection(), "Pitch calibration");
    EXPECT_EQ(form.GetDisplay()->GetValue(), "0");
    // FindWindow with a string searches by window name, so these names are part of what the form
    // promises; renaming a control breaks the lookup although the form would look the same.
    for (const char* name : {"ID_IMAGEBUTTON1", "ID_IMAGEBUTTON2", "ID_BUTTON1", "ID_SLIDER1", "ID_SLIDER2",
                             "ID_TEXTCTRL1", "ID_TEXTCTRL2", "ID_TEXTCTRL4"})
        EXPECT_NE(form.FindWindow(name), nullptr) << name;
    // The same form object is shown twice, which works because ending a modal dialog hides it and
    // does not destroy it. The address-of on both functions gives both pairs one type, which the
    // braced list needs.
    for (const auto& [finder, result] : {std::pair{&FormOk, wxID_OK}, std::pair{&FormCancel, wxID_CANCEL}}) {
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick(finder)};
        EXPECT_EQ(form.ShowModal(), result);
    }
}

TEST(HardwareForms, UntestedVersionWarningListsThePrecautions)
{
    TestWarning warning(nullptr);
    EXPECT_EQ(warning.GetTitle(), "Warning");
    EXPECT_TRUE(warning.HasFlag(wxSTAY_ON_TOP));
    int lines = 0;
    bool heading = false;
    // Goes exactly two levels down, dialog to panel to text. A text placed directly on the dialog,
    // or nested deeper, would not be counted.
    for (wxWindow* panel : warning.GetChildren())
        for (wxWindow* child : panel->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                ++lines;
                heading |= text->GetLabel() == "Untested Alpha Version!";
            }
    EXPECT_EQ(lines, 8);
    EXPECT_TRUE(heading);
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick(FormOk)};
    EXPECT_EQ(warning.ShowModal(), wxID_OK);
}

TEST(HardwareForms, DriveCalculatorSwitchesToAServoMotorAndABelt)
{
    CalcDrive calc(nullptr);
    // SetSelection changes the choice without sending an event, so the selection event is built
    // and processed by hand to make the form react.
    calc.GetMotorType()->SetSelection(1);
    wxCommandEvent servo(wxEVT_CHOICE, calc.GetMotorType()->GetId());
    calc.GetMotorType()->ProcessWindowEvent(servo);
    EXPECT_EQ(calc.GetMotor()->GetCount(), 9u);
    EXPECT_EQ(calc.GetMotor()->GetStringSelection(), "Q2AA10150");
    const std::vector<std::string> values = {"2000.0", "1500.000", "7.20", "20.50", "7990.00"};
    // Relies on the five motor fields being consecutive enumerators from FieldMotor1, in the order
    // of the list above.
    for (int f = 0; f < 5; ++f) EXPECT_EQ(calc.GetField(DriveField(FieldMotor1 + f))->GetValue(), values[static_cast<size_t>(f)]);
    EXPECT_FALSE(calc.GetField(FieldMotor6)->IsShown());
    EXPECT_FALSE(calc.GetField(FieldVoltage)->IsEnabled());
    EXPECT_FALSE(calc.GetState().isStepper);

    // Same pattern as for the motor: select first, then send the event, because a handler that
    // reads the control must find the new selection.
    calc.GetDriveType()->SetSelection(2);
    wxCommandEvent belt(wxEVT_CHOICE, calc.GetDriveType()->GetId());
    calc.GetDriveType()->ProcessWindowEvent(belt);
    EXPECT_FALSE(calc.GetBearing()->IsEnabled());
    EXPECT_FALSE(calc.GetSpindle()->IsEnabled());
    EXPECT_TRUE(calc.GetField(FieldBeltTeeth)->IsEnabled());
    EXPECT_EQ(calc.GetField(FieldDiameter)->GetValue(), "6.00") << "the screw sizes stay";
    EXPECT_NE(calc.GetField(FieldBeltTeeth)->GetBackgroundColour(), *wxWHITE) << "refused: empty";
}

} // namespace
