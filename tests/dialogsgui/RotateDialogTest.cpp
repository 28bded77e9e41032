// "Rotation" clicked with the mouse on a machine with A and C: the workpiece steps and
// "Reset" on the gauge and the turned picture, the axis choice and its steps, and what
// "Execute" and Cancel hand over.
#include "dialogsgui/RotateDialog.h"

#include "core/AxisAssignment.h"
#include "widgets/DialGauge.h"

#include "DialogOperator.h"
#include "MachineStateFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/statbmp.h>

namespace {

// The cast is to a reference, so a step that meets another kind of dialog throws std::bad_cast
// instead of going on with a null pointer.
RotateDialog& RotateOf(wxDialog& d)
{
    return dynamic_cast<RotateDialog&>(d);
}

// Builds a step that clicks the button the finder returns and is done once that button's event has
// arrived. The flag is shared because both lambdas are copied into the step, and each call makes a
// flag of its own, so two equal steps in a row, such as Plus90 twice, each wait for their own
// click.
DialogOperator::Step Press(std::function<wxButton*(RotateDialog&)> button)
{
    // A button press counts once its handler ran: the click goes out once.
    auto pressed = std::make_shared<bool>(false);
    return DialogOperator::Click(
        [button, pressed](wxDialog& d) -> wxWindow* {
            wxButton* b = button(RotateOf(d));
            // Until the press, each call of the finder binds one more handler. They all just set
            // the same flag, so their number does not matter.
            if (!*pressed) b->Bind(wxEVT_BUTTON, [pressed](wxCommandEvent& e) {
                *pressed = true;
                // Without Skip the event would end here, and the dialog's own handler would not
                // turn the gauge.
                e.Skip();
            });
            return b;
        },
        [pressed](wxDialog&) { return *pressed; });
}

DialogOperator::Step Workpiece(RotateDialog::Step step)
{
    return Press([step](RotateDialog& r) { return r.GetWorkpieceButton(step); });
}

DialogOperator::Step AxisStep(RotateDialog::Step step)
{
    return Press([step](RotateDialog& r) { return r.GetAxisButton(step); });
}

// Selects the axis in code, not with the mouse. SetStringSelection sends no event, so the
// wxEVT_CHOICE a user's pick would cause is built by hand, with index and text, and processed at
// once.
DialogOperator::Step PickAxis(const char* letter)
{
    return DialogOperator::Do([letter](wxDialog& d) {
        wxChoice* choice = RotateOf(d).GetAxisChoice();
        choice->SetStringSelection(letter);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(choice->GetSelection());
        event.SetString(letter);
        choice->GetEventHandler()->ProcessEvent(event);
    });
}

const DialogOperator::Finder ExecuteButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };

// The machine has X, Y, Z, A and C; A stands at 12.7, C at 200 (program coordinates).
class RotateDialogTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        // The ids are those the tests pass to IsAxisChanged and GetValue: 4 is A, 6 is C, and 5 is
        // left out. An axis' position stands at its id minus one, so 12.7 at index 3 belongs to A
        // and 200 at index 5 to C.
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 6, 0, 0, 0, 0}, AxisLayoutSettings{});
        ActiveMachineState = RealState;
        RealState->SetPosition(Axes({0, 0, 0, 12.7, 0, 200}));
        // Angle and axis outlive a dialog, so a test that ends on C would otherwise decide which
        // axis the next one starts with.
        RotationChoice::ResetStored();
    }
    void TearDown() override
    {
        RotationChoice::ResetStored();
        MachineStateTest::TearDown();
    }
};

} // namespace

TEST_F(RotateDialogTest, WorkpieceStepsTurnTheGaugeAndThePicture)
{
    RotateDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Rotation");
    dialog.SetAngle(30);
    EXPECT_EQ(dialog.GetWorkpieceGauge()->GetValue(), 30);
    const wxImage before = dialog.GetTurnedPicture()->GetBitmap().ConvertToImage();
    EXPECT_EQ(before.GetWidth(), 64);
    DialogOperator op;
    // The steps run inside ShowModal, so they must be set before it. 30 + 15 + 90 gives the 135
    // that is read while the dialog is still open.
    op.steps = {Workpiece(RotateDialog::Plus15), Workpiece(RotateDialog::Plus90),
                DialogOperator::Do([](wxDialog& d) {
                    EXPECT_EQ(RotateOf(d).GetWorkpieceGauge()->GetValue(), 135);
                    SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts");
                }),
                DialogOperator::ClosingClick(ExecuteButton)};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(dialog.IsAngleChanged());
    EXPECT_EQ(RotateDialog::GetAngle(), 135.0);
    EXPECT_FALSE(dialog.IsAxisChanged(4));
    const wxImage after = dialog.GetTurnedPicture()->GetBitmap().ConvertToImage();
    // GetData returns a pointer, so the bytes are copied into vectors to compare contents: 64 * 64
    // pixels of three colour bytes, 12288 in all.
    EXPECT_NE(std::vector<unsigned char>(before.GetData(), before.GetData() + 64 * 64 * 3),
              std::vector<unsigned char>(after.GetData(), after.GetData() + 64 * 64 * 3))
        << "the picture turned";

    // The next opening keeps the angle; Reset on it marks the rotation for cancelling.
    RotateDialog again(nullptr);
    EXPECT_EQ(again.GetWorkpieceGauge()->GetValue(), 135);
    DialogOperator reset;
    reset.steps = {Press([](RotateDialog& r) { return r.GetResetButton(); }), DialogOperator::ClosingClick(ExecuteButton)};
    again.ShowModal();
    // Going from the kept 135 back to 0 counts as a change; an angle of 0 alone would not tell the
    // caller that a rotation has to be cancelled.
    EXPECT_TRUE(again.IsAngleChanged());
    EXPECT_EQ(RotateDialog::GetAngle(), 0.0);
}

TEST_F(RotateDialogTest, UntouchedExecuteChangesNothing)
{
    RotateDialog dialog(nullptr);
    // An angle set by the caller is a starting value. It does not count as a change, only the
    // operator's steps do.
    dialog.SetAngle(30);
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick(ExecuteButton)};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_FALSE(dialog.IsAngleChanged());
    // The loop includes 5, an axis this machine does not have; asking for it answers false.
    for (int id = 4; id <= 6; ++id) EXPECT_FALSE(dialog.IsAxisChanged(id)) << id;
}

TEST_F(RotateDialogTest, AxisChoiceHoldsTheMachinesRotaryAxes)
{
    RotateDialog dialog(nullptr);
    wxChoice* choice = dialog.GetAxisChoice();
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "A");
    EXPECT_EQ(choice->GetString(1), "C");
    EXPECT_EQ(choice->GetStringSelection(), "A");
    EXPECT_EQ(dialog.GetAxisGauge()->GetValue(), 13) << "12.7 rounds on the axis gauge";
    DialogOperator op;
    // A is stepped before the choice moves to C, so the checks below also show that a change to
    // one axis survives switching to another.
    op.steps = {AxisStep(RotateDialog::Minus15), PickAxis("C"),
                DialogOperator::Do([](wxDialog& d) { EXPECT_EQ(RotateOf(d).GetAxisGauge()->GetValue(), 200); }),
                AxisStep(RotateDialog::Plus90), AxisStep(RotateDialog::Plus90),
                DialogOperator::ClosingClick(ExecuteButton)};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(dialog.IsAxisChanged(4));
    // The step starts from the exact position, not from the rounded gauge: 12.7 - 15 = -2.7, and
    // 360 more is 357.7, while the gauge's 13 would have led to 358. The sum is not exact in
    // binary, hence the tolerance.
    EXPECT_NEAR(dialog.GetValue(4), 357.7, 1e-9) << "12.7 - 15 wraps once";
    EXPECT_TRUE(dialog.IsAxisChanged(6));
    // Two steps of 90 from 200 reach 380, which is brought back below 360 as 20.
    EXPECT_EQ(dialog.GetValue(6), 20.0) << "200 + 180 wraps once";
    EXPECT_FALSE(dialog.IsAxisChanged(5));
    EXPECT_FALSE(dialog.IsAngleChanged());

    // C is remembered for the next opening.
    RotateDialog again(nullptr);
    EXPECT_EQ(again.GetAxisChoice()->GetStringSelection(), "C");
}

TEST_F(RotateDialogTest, WithoutRotaryAxesTheAxisHalfIsOff)
{
    // Replaces the assignment made in SetUp by one with three linear axes. It has to come before
    // the constructor, since the dialog is checked without being shown.
    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 0, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
    RotateDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetAxisChoice()->GetCount(), 0u);
    EXPECT_FALSE(dialog.GetAxisChoice()->IsEnabled());
    for (int s = 0; s < RotateDialog::NumSteps; ++s) {
        EXPECT_FALSE(dialog.GetAxisButton(RotateDialog::Step(s))->IsEnabled());
        EXPECT_TRUE(dialog.GetWorkpieceButton(RotateDialog::Step(s))->IsEnabled());
    }
}
