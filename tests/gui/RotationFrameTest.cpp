// "Rotation..." of the Jog/Setup page on the shipped 4-axis mill (rotary A) in demo mode:
// it opens on the rotation in force, +15 and Execute turn the program coordinates (and
// so the 3D view's path) by 15 more degrees, A +90 with a rotation moves A once the G68
// line has ended, and it refuses while the machine runs.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "dialogsgui/RotateDialog.h"
#include "machine/MachineState.h"
#include "machine/Transformation.h"
#include "widgets/DialGauge.h"

#include "DialogOperator.h"

#include <cmath>
#include <functional>
#include <memory>

#include <wx/button.h>
#include <wx/notebook.h>

using namespace FrameIds;

namespace {

class RotationFrameTest : public MillFrameTest {
protected:
    void ConfigureMachine() override
    {
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(GetResourceSubDir("defaults") + "/4-axis mill with rotary A.ini",
                                            AllParameterParts));
        ParseParameterFiles();
        EXPECT_TRUE(MakeDataFolders().empty());
    }
    void SetUp() override
    {
        // The stored choice is static and outlives a dialog, so it is reset on both sides of each
        // test.
        RotationChoice::ResetStored();
        MillFrameTest::SetUp();
        RunInDemoMode();
        UseFastClock(20);
        frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
        // The tests reckon their expected angles from zero, so a rotation left over from elsewhere
        // stops them here.
        ASSERT_NEAR(RotationInForce(), 0.0, 1e-9);
    }
    void TearDown() override
    {
        // The work offsets' rotation lives in the machine configuration, which outlives
        // the window: the next test starts without it.
        if (MachineState* state = ActiveMachineState.load()) state->GetCurrentTransformation().RemoveRotations();
        MillFrameTest::TearDown();
        RotationChoice::ResetStored();
    }
    static double RotationInForce()
    {
        // Turning the angle 0 yields the rotation itself in degrees. A turn of -15 from zero reads
        // 345, not -15.
        return ActiveMachineState.load()->GetCurrentTransformation().TransformAngle(0.0);
    }
    static double ProgramA()
    {
        // The index of A comes from the axis assignment, so this needs a machine set that has axis
        // id 4.
        return RotateDialog::CurrentProgramPosition()[TheAxisAssignment.GetAxisOfId(4)];
    }
    // Clicks the rotation dialog's button once.
    static DialogOperator::Step PressRotationButton(std::function<wxButton*(RotateDialog&)> button)
    {
        // Shared by the lambdas below, which outlive this call inside the returned step. The first
        // sets it through the button's handler, the second reads it to tell that the press has
        // arrived.
        auto pressed = std::make_shared<bool>(false);
        return DialogOperator::Click(
            [button, pressed](wxDialog& d) -> wxWindow* {
                wxButton* b = button(dynamic_cast<RotateDialog&>(d));
                // Bound only while no press has been seen; a handler bound twice would merely set
                // the same flag again.
                if (!*pressed) b->Bind(wxEVT_BUTTON, [pressed](wxCommandEvent& e) {
                    *pressed = true;
                    // Passes the click on to the dialog's own handler. Without it this handler,
                    // bound later and asked first, would swallow the press and the angle would
                    // stay as it was.
                    e.Skip();
                });
                return b;
            },
            [pressed](wxDialog&) { return *pressed; });
    }
};

} // namespace

TEST_F(RotationFrameTest, OpensOnTheRotationInForceAndExecuteTurnsItFurther)
{
    ASSERT_TRUE(TheAxisAssignment.HasAxisId(4)) << "the set has A";
    // Sets 30 degrees outside the dialog, so the test can tell that the dialog reads the rotation
    // in force and does not start from zero.
    frame->RunMdiCommand("G17 G68 R30");
    ASSERT_TRUE(PumpUntil([&] { return Idle() && frame->GetManualMove() == Corvanto2Frame::ManualNone; }));
    ASSERT_NEAR(RotationInForce(), 30.0, 1e-9);

    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ(RotateDialog::GetAngle(), 30.0);
        EXPECT_EQ(dynamic_cast<RotateDialog&>(d).GetWorkpieceGauge()->GetValue(), 30);
    };
    op.steps = {PressRotationButton([](RotateDialog& r) { return r.GetWorkpieceButton(RotateDialog::Plus15); }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    ASSERT_TRUE(Click(ID_BUTTON1));
    // The dialog must have opened and used up its steps before the wait for the machine means
    // anything; an idle machine alone could be one that has not started yet.
    ASSERT_TRUE(PumpUntil([&] { return op.opened > 0 && op.steps.empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return Idle() && frame->GetManualMove() == Corvanto2Frame::ManualNone; }))
        << MessageLines();
    // 30 in force plus the 15 pressed: the dialog's angle replaces the old one. Adding it on top
    // would give 75.
    EXPECT_NEAR(RotationInForce(), 45.0, 1e-9);
    EXPECT_NE(root_.Read("log.txt").find("UserAction: RotateDialog"), std::string::npos);
}

TEST_F(RotationFrameTest, TheAxisMoveFollowsTheRotationLine)
{
    ASSERT_NEAR(ProgramA(), 0.0, 1e-9);
    DialogOperator op;
    // Both parts of the dialog are set before OK: the workpiece goes from 0 to -15 and A from 0 to
    // 90.
    op.steps = {PressRotationButton([](RotateDialog& r) { return r.GetWorkpieceButton(RotateDialog::Minus15); }),
                PressRotationButton([](RotateDialog& r) { return r.GetAxisButton(RotateDialog::Plus90); }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    ASSERT_TRUE(Click(ID_BUTTON1));
    ASSERT_TRUE(PumpUntil([&] { return op.opened > 0 && op.steps.empty(); }));
    // The G68 line runs first; A moves once it has ended.
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The position is part of the condition because the machine may be idle between the
            // G68 line and the A move, with A still at 0.
            return std::abs(ProgramA() - 90.0) < 1e-6 && Idle() && frame->GetManualMove() == Corvanto2Frame::ManualNone;
        },
        std::chrono::seconds(30)))
        << "A at " << ProgramA() << "\n" << MessageLines();
    // 0 - 15 wraps round to 345.
    EXPECT_NEAR(RotationInForce(), 345.0, 1e-9);
    EXPECT_FALSE(Messages("could not be moved")) << MessageLines();
}

TEST_F(RotationFrameTest, RefusedWhileTheMachineRuns)
{
    DialogOperator op;
    // Cleared so that the single message expected below can only be the refusal.
    messages.clear();
    // 100 units at 60 a minute make a long move, which keeps the machine busy when the click
    // comes.
    ActiveBackEnd.load()->RunText("G1 X100 F60");
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->IsBusy(); }));
    wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON1);
    // ProcessEvent runs the handler before it returns, so the refusal can be checked without
    // pumping.
    frame->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Machine running");
    // The press is logged even though no dialog opened.
    EXPECT_NE(root_.Read("log.txt").find("UserAction: RotateDialog"), std::string::npos);
    // Ends the long move and waits for it, so that the teardown does not meet a running machine.
    ActiveBackEnd.load()->Break(false);
    EXPECT_TRUE(PumpUntil(RunEnded));
}
