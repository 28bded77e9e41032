// "PWM Output Calibration" and "Test PWM output" against a machine that records what it
// is told: the duties the sliders and arrows send, "M3 Output", the limits kept ordered
// as they are entered, what Save stores, what Cancel and the close box put back, and the
// laser bias of engravers.
#include "hwsetupgui/CalibPwmDialog.h"
#include "hwsetupgui/TestPwmDialog.h"

#include "core/GeneralConfig.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include "DialogOperator.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the dialogs tell the machine, in order.
class PwmRecordingMachine : public BackEnd {
public:
    // Writes one text per call, such as "out5 10.08", so a test can compare a whole conversation
    // as a list, order included.
    void SetAnalogOutput(int signal, double value) override
    {
        calls.push_back("out" + std::to_string(signal) + " " + DoubleToString(value, 9, true));
    }
    void SetOutput(int signal, bool on) override { calls.push_back("out" + std::to_string(signal) + (on ? " on" : " off")); }
    // Recorded under its own word so that the laser bias can be told from the duties sent through
    // SetAnalogOutput.
    void UpdatePwm(double value) override { calls.push_back("bias " + DoubleToString(value, 9, true)); }
    std::vector<std::string> calls;
};

// The operator hands steps a plain wxDialog. The cast to a reference throws std::bad_cast if
// another dialog is on top, so a step cannot quietly act on the wrong one.
CalibPwmDialog& CalibOf(wxDialog& d)
{
    return dynamic_cast<CalibPwmDialog&>(d);
}

// Presses Enter in the field until `done` holds.
DialogOperator::Step PressEnterIn(DialogOperator::Finder field, std::function<bool(wxDialog&)> done)
{
    return DialogOperator::PressUntil(std::move(field), WXK_RETURN, std::move(done));
}

// Gives each test the same round numbers: S from 1000 to 11000 over a duty from 10 to 90 percent,
// with 10 volts at full duty. One thousandth of the way is therefore 10 in S and 0.08 in duty.
class PwmDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, because RealState is used on the next line.
        InitMachineStates();
        RealState->ClearFlag(0);
        TheGeneralConfig.MinS = 1000.0;
        TheGeneralConfig.MaxS = 11000.0;
        TheGeneralConfig.MinPwmDuty = 10.0;
        TheGeneralConfig.MaxPwmDuty = 90.0;
        TheGeneralConfig.MaxPwmVolt = 10.0;
        TheGeneralConfig.InvertPwm = false;
        // The dialogs speak to the machine through this global pointer, so the recorder must be in
        // place before a dialog is built; opening one already sends a duty.
        ActiveBackEnd = &machine_;
        file_ = (dir_.Path() / "ParameterTable.txt").string();
        ASSERT_TRUE(ParameterTableFile.Create(file_));
    }
    // Detaches the recorder first, since it is a member and dies with the fixture. The
    // configuration is global, so it is replaced by a default one to keep the limits set here out
    // of other tests.
    void TearDown() override
    {
        ActiveBackEnd = nullptr;
        ParameterTableFile.Close();
        TheGeneralConfig = GeneralConfig();
        ShutDownMachineStates();
    }
    // Opens the file anew on each call, so it gives what has reached the disk at that moment and
    // not what the table holds in memory.
    std::string FileText() const
    {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    PwmRecordingMachine machine_;
    TempDir dir_;
    std::string file_;
};

TEST_F(PwmDialogsTest, CalibrationSendsThePointOfTheSlidersAndCancelPutsTheInversionBack)
{
    CalibPwmDialog dialog(nullptr);
    // The point starts at the lower end of both ranges: S 1000 and duty 10 percent, which is 1.0
    // of the 10 volts.
    EXPECT_EQ(machine_.calls, (std::vector<std::string>{"out5 10.0"})) << "opening sends the minimum duty";
    EXPECT_EQ(dialog.GetSpeedDisplay()->GetValue(), "1000.0");
    EXPECT_EQ(dialog.GetDutyDisplay()->GetValue(), "10.0");
    EXPECT_EQ(dialog.GetVoltageDisplay()->GetValue(), "1.0");
    // Forgets the opening duty, so the counts awaited by the steps below start from zero.
    machine_.calls.clear();

    DialogOperator op;
    const auto arrow = [](bool fine, bool forward) {
        return [=](wxDialog& d) -> wxWindow* { return CalibOf(d).GetArrow(fine, forward); };
    };
    // Makes a condition that holds once at least n calls have been recorded. Each click adds one,
    // so waiting for the next count shows that the previous click took effect before the next step
    // starts.
    const auto calls = [this](size_t n) { return [this, n](wxDialog&) { return machine_.calls.size() >= n; }; };
    // The coarse arrow goes first and the fine one second. Checking the inversion sends the duty
    // again, which is why the fourth call repeats 10.12.
    op.steps = {
        DialogOperator::Click(arrow(false, true), calls(1)),
        DialogOperator::Click(arrow(true, true), calls(2)),
        DialogOperator::Click([](wxDialog& d) { return CalibOf(d).GetM3Output(); }, calls(3)),
        DialogOperator::Click([](wxDialog& d) { return CalibOf(d).GetInverted(); }, calls(4)),
        DialogOperator::Do([this](wxDialog&) { EXPECT_TRUE(TheGeneralConfig.InvertPwm.Get()); }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // The coarse arrow moves one thousandth of the range: 80 * 0.001 = 0.08, giving 10.08. The
    // fine one moves half of that, giving 10.12. In S the two steps are 10 and 5, hence the 1015.0
    // below. Cancel adds no further call.
    EXPECT_EQ(machine_.calls, (std::vector<std::string>{"out5 10.08", "out5 10.12", "out3 on", "out5 10.12"}));
    EXPECT_TRUE(RealState->TestFlag(0)) << "M3 Output sets the spindle-on flag";
    EXPECT_EQ(dialog.GetSpeedDisplay()->GetValue(), "1015.0");
}

TEST_F(PwmDialogsTest, CancelAndTheCloseBoxLeaveTheInversionAndTheFile)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        machine_.calls.clear();
        // Set again on each pass, because leaving by the close box clears the flag. With it set,
        // the dialog opens with its M3 box checked.
        RealState->SetFlag(0, true);
        {
            // The dialog lives only inside this block, so the checks after it see the state left
            // once it has been destroyed as well as closed.
            CalibPwmDialog dialog(nullptr);
            EXPECT_TRUE(dialog.GetM3Output()->GetValue());
            DialogOperator op;
            op.steps = {
                DialogOperator::Click([](wxDialog& d) { return CalibOf(d).GetInverted(); },
                                      [](wxDialog& d) { return CalibOf(d).GetInverted()->GetValue(); }),
                closeBox ? DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)
                         : DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
            };
            EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        }
        EXPECT_FALSE(TheGeneralConfig.InvertPwm.Get());
        EXPECT_EQ(FileText(), "");
        // The last call tells the two ways out apart. The list is not empty here, because opening
        // the dialog has sent a duty.
        const bool outputOff = machine_.calls.back() == "out3 off";
        EXPECT_EQ(outputOff, closeBox);
        // The close box stops the spindle, and the display says so.
        EXPECT_EQ(RealState->TestFlag(0), !closeBox);
    }
}

// Pushes each pair of limits against its end, then follows the values from the fields into the
// configuration and the file.
TEST_F(PwmDialogsTest, LimitsStayOrderedAndSaveStoresThem)
{
    CalibPwmDialog dialog(nullptr);
    DialogOperator op;
    const auto field = [](CalibPwmDialog::Field f) {
        return [f](wxDialog& d) -> wxWindow* { return CalibOf(d).GetField(f); };
    };
    // The condition is the text of a field, so a step can wait on the other field of a pair, the
    // one the dialog has to move by itself.
    const auto shows = [](CalibPwmDialog::Field f, const char* text) {
        return [f, text](wxDialog& d) { return CalibOf(d).GetField(f)->GetValue() == text; };
    };
    // A minimum S of 100000 lifts the maximum to 100000 and is itself set to 99999, one below it.
    // A maximum duty of 0 becomes 0.1, with the minimum duty brought down to 0.0. Neither pair
    // ends up equal or reversed.
    op.steps = {
        DialogOperator::Type(field(CalibPwmDialog::FieldMinS), "100000"),
        PressEnterIn(field(CalibPwmDialog::FieldMinS), shows(CalibPwmDialog::FieldMaxS, "100000.0")),
        DialogOperator::Type(field(CalibPwmDialog::FieldMaxDuty), "0"),
        PressEnterIn(field(CalibPwmDialog::FieldMaxDuty), shows(CalibPwmDialog::FieldMaxDuty, "0.1")),
        DialogOperator::Click([](wxDialog& d) { return CalibOf(d).GetInverted(); },
                              [](wxDialog& d) { return CalibOf(d).GetInverted()->GetValue(); }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
    };
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetField(CalibPwmDialog::FieldMinS)->GetValue(), "99999.0");
    EXPECT_EQ(dialog.GetField(CalibPwmDialog::FieldMinDuty)->GetValue(), "0.0");
    // Called by the test after the dialog has answered OK; the configuration and the file are read
    // only after this.
    dialog.Apply();
    EXPECT_EQ(TheGeneralConfig.MinS.Get(), 99999.0);
    EXPECT_EQ(TheGeneralConfig.MaxS.Get(), 100000.0);
    EXPECT_EQ(TheGeneralConfig.MinPwmDuty.Get(), 0.0);
    EXPECT_EQ(TheGeneralConfig.MaxPwmDuty.Get(), 0.1);
    EXPECT_TRUE(TheGeneralConfig.InvertPwm.Get());
    const std::string text = FileText();
    // Looks for each line anywhere in the file, so the order of the entries and what else is
    // stored do not matter.
    for (const char* line : {"MinS=99999.0", "MaxS=100000.0", "MinPwmDuty=0.0", "MaxPwmDuty=0.1", "MaxPwmVolt=10.0"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(PwmDialogsTest, WrongLimitsOpenRepairedAndTheConfigurationKeepsThem)
{
    // Equal limits leave a range of zero width, on which no slider position could be worked out.
    // The fields open with 0 and 24000 instead.
    TheGeneralConfig.MinS = 5000.0;
    TheGeneralConfig.MaxS = 5000.0;
    CalibPwmDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetField(CalibPwmDialog::FieldMinS)->GetValue(), "0.0");
    EXPECT_EQ(dialog.GetField(CalibPwmDialog::FieldMaxS)->GetValue(), "24000.0");
    // Opening the dialog repairs only what it shows; the configuration still has the 5000 it was
    // given.
    EXPECT_EQ(TheGeneralConfig.MaxS.Get(), 5000.0);
}

// Compares the complete list of calls, so both the value of the bias and its place among the
// duties are fixed.
TEST_F(PwmDialogsTest, EngraversGetTheirBiasBackHoweverTheDialogsAreLeft)
{
    TheGeneralConfig.MachineType = 1;
    // The bias is kept in percent and sent as a fraction, so 40.0 appears in the calls as 0.4.
    TheGeneralConfig.LaserBias = 40.0;
    {
        // Kept in a block of its own so that the dialog is gone before the calls are compared.
        CalibPwmDialog dialog(nullptr);
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    }
    EXPECT_EQ(machine_.calls, (std::vector<std::string>{"out5 10.0", "bias -1.0", "bias 0.4"}));

    // The same run on an engraver and on machine type 0. The second must send the duties alone,
    // with no bias before or after them.
    for (const int type : {1, 0}) {
        SCOPED_TRACE(type);
        TheGeneralConfig.MachineType = type;
        machine_.calls.clear();
        {
            TestPwmDialog dialog(nullptr);
            DialogOperator op;
            op.steps = {
                DialogOperator::Do([](wxDialog& d) {
                    wxSlider* slider = dynamic_cast<TestPwmDialog&>(d).GetSlider();
                    // SetValue moves the slider without an event, so the event is made by hand. It
                    // carries the position and the sending slider as well, for a handler that
                    // reads either from it.
                    slider->SetValue(100);
                    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
                    moved.SetEventObject(slider);
                    moved.SetInt(100);
                    slider->ProcessWindowEvent(moved);
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
            };
            dialog.ShowModal();
        }
        // Opening sends 0, the slider sends its 100, and leaving returns the output to 0, so the
        // test output does not stay on after the dialog.
        const std::vector<std::string> duties = {"out5 0.0", "out5 100.0", "out5 0.0"};
        if (type == 1)
            EXPECT_EQ(machine_.calls, (std::vector<std::string>{"bias -1.0", "out5 0.0", "out5 100.0", "out5 0.0",
                                                                "bias 0.4"}));
        else
            EXPECT_EQ(machine_.calls, duties);
    }
}

} // namespace
