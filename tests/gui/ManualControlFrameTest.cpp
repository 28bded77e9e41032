// Manual control in the real window on the simulated machine: the jog pad turned by the
// XY orientation, homing of all axes and of one, the homing question's "Home now" and "No
// homing", the park and zero moves with their travel height and clamping, a move refused
// by the tool changer's keep-out box, and the flood coolant toggled during a run.
#include "app/FrameIds.h"
#include "coregui/MessageList.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <chrono>
#include <string>

using namespace FrameIds;

namespace {

class ManualControlFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        // Direct moves at the machine's fastest speed: the rapid row of the speed list.
        TheMachineConfig.JogRapid = true;
        frame->FillJogChoices();
        frame->SetJogSpeed(0);
        ASSERT_DOUBLE_EQ(frame->GetJogSpeed(), 0.0);
        // The poll takes the machine from "ready" to demo: the light turns yellow and the
        // manual controls are enabled for the state.
        frame->GetRunControl().SetShownEStopState(RunControl::EStopReady);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetRunControl().GetTrafficLight() != RunControl::LightRed; }));
        frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
        ASSERT_TRUE(PumpUntil([&] { return frame->FindWindow(ID_JOGXUP)->IsShownOnScreen(); }));
        View().SetFlag(ManualControl::FlagHomed);
    }

    static BackEnd& Machine() { return *ActiveBackEnd.load(); }
    static MachineState& View() { return *ActiveMachineState.load(); }
    static AxisVector Position() { return Machine().GetCurrentPosition(); }
    bool Idle() { return !Machine().IsBusy() && frame->GetManualMove() == Corvanto2Frame::ManualNone; }
    // A click on an enabled button of the page; false when it is disabled.
    bool Press(wxWindowID id)
    {
        wxWindow* button = frame->FindWindow(id);
        if (!button || !button->IsEnabled()) return false;
        const bool toggle = dynamic_cast<wxToggleButton*>(button) != nullptr;
        if (toggle) dynamic_cast<wxToggleButton*>(button)->SetValue(!dynamic_cast<wxToggleButton*>(button)->GetValue());
        wxCommandEvent click(toggle ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return true;
    }
    bool Pressed(wxWindowID id) { return dynamic_cast<wxToggleButton*>(frame->FindWindow(id))->GetValue(); }
    // Moves the machine to a place and waits there.
    void Place(const AxisVector& where)
    {
        frame->DirectMove(true, where);
        ASSERT_TRUE(PumpUntil([&] { return !Machine().IsBusy(); }));
        frame->DirectMove(false, where);
        ExpectNear(Position(), where, 1e-6);
    }
};

} // namespace

TEST_F(ManualControlFrameTest, TheXyPadTurnsWithTheOrientation)
{
    Place(Axes({50, 50, 50}));
    TheMachineConfig.OrientXY = 1;
    wxUIActionSimulator sim;
    const wxRect r = frame->FindWindow(ID_JOGXUP)->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    PumpPending();
    sim.MouseDown();
    // X+ under a quarter turn jogs Y-.
    ASSERT_TRUE(PumpUntil([&] { return Position()[1] < 49.0; }));
    EXPECT_DOUBLE_EQ(Position()[0], 50.0);
    // Leaving the button stops the jog.
    const wxRect page = frame->FindWindow(ID_PANEL3)->GetScreenRect();
    sim.MouseMove(page.x + page.width / 2, page.y + page.height - 20);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    sim.MouseUp();
    PumpPending();
    const double stopped = Position()[1];
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_DOUBLE_EQ(Position()[1], stopped);
    TheMachineConfig.OrientXY = 0;
}

TEST_F(ManualControlFrameTest, HomingAllAxesAndOneAxis)
{
    // All axes, from the button: homing runs until the poll finds the machine idle.
    const int before = LogCount("Homing completed");
    ASSERT_TRUE(Press(ID_BITMAPBUTTON44));
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualHoming);
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Homing completed") > before; }));
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);

    // One axis after its confirmation; Cancel homes nothing.
    DialogOperator op;
    wxString shown;
    op.onOpen = [&](wxDialog& d) { shown = d.GetTitle(); };
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    frame->HomeAxes(0);
    EXPECT_EQ(shown, "Homing");
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    frame->HomeAxes(0);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualHoming);
    ASSERT_TRUE(PumpUntil([&] { return LogCount("Homing completed") > before + 1; }));
    EXPECT_TRUE(op.steps.empty());
}

TEST_F(ManualControlFrameTest, HomeNowOrNoHoming)
{
    Place(Axes({10, 10, 20}));
    TheMachineConfig.ParkPos = Axes({60, 40, 20});
    View().ClearFlag(ManualControl::FlagHomed);
    DialogOperator op;

    // "Home now" starts homing instead of the park move: the machine's axes, without
    // switches here, are declared at their home positions.
    op.boxAnswers.push_back(wxID_YES);
    ASSERT_TRUE(Press(ID_TOGGLEBUTTON4));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Homing recommended");
    EXPECT_FALSE(Pressed(ID_TOGGLEBUTTON4));
    ASSERT_TRUE(PumpUntil([&] { return Idle() && frame->GetManualMove() == Corvanto2Frame::ManualNone; }));
    AxisVector home;
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(TheMachineConfig.Axes[axis].HomeSwitchMode.Get(), 0);
        home[axis] = TheMachineConfig.Axes[axis].HomePosition;
    }
    ExpectNear(Position(), home, 1e-9);
    EXPECT_TRUE(View().TestFlag(ManualControl::FlagHomed));

    // "No homing" (once the machine has lost its homing again): the machine counts as
    // homed and the move goes on.
    View().ClearFlag(ManualControl::FlagHomed);
    op.boxAnswers.push_back(wxID_NO);
    ASSERT_TRUE(Press(ID_TOGGLEBUTTON4));
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_TRUE(View().TestFlag(ManualControl::FlagHomed));
    EXPECT_TRUE(Pressed(ID_TOGGLEBUTTON4));
    ASSERT_TRUE(PumpUntil([&] { return Idle() && !Pressed(ID_TOGGLEBUTTON4); }));
    ExpectNear(Position(), Axes({60, 40, 20}), 1e-6);
}

TEST_F(ManualControlFrameTest, ParkAndZeroMovesTravelHighAndStayWithinTheLimits)
{
    Place(Axes({10, 10, 20}));
    // The park position lies beyond X's soft limit (100): the move ends at the limit, and
    // Z rises to 80 before X and Y travel.
    TheMachineConfig.ParkPos = Axes({150, 40, 80});
    double lowestZWhileTravelling = 100.0;
    ASSERT_TRUE(Press(ID_TOGGLEBUTTON4));
    EXPECT_TRUE(Pressed(ID_TOGGLEBUTTON4));
    ASSERT_TRUE(PumpUntil([&] {
        const AxisVector p = Position();
        if (p[0] > 10.5) lowestZWhileTravelling = std::min(lowestZWhileTravelling, p[2]);
        return Idle() && !Pressed(ID_TOGGLEBUTTON4);
    }));
    ExpectNear(Position(), Axes({100, 40, 80}), 1e-6);
    EXPECT_GT(lowestZWhileTravelling, 79.99);
    EXPECT_GE(LogCount("DirectMove reached destination"), 1);

    // The zero of G54 at (30, 20, 5): "XY only" keeps Z; "all Axes" lowers Z at the end.
    View().SetCurrTransNum(1);
    View().SelectCurrTrans();
    View().SetCurrOffsetVec(Axes({30, 20, 5}));
    auto* choice = dynamic_cast<wxChoice*>(frame->FindWindow(ID_CHOICE5));
    choice->SetSelection(1);
    ASSERT_TRUE(Press(ID_TOGGLEBUTTON5));
    ASSERT_TRUE(PumpUntil([&] { return Idle() && !Pressed(ID_TOGGLEBUTTON5); }));
    ExpectNear(Position(), Axes({30, 20, 80}), 1e-6);
    choice->SetSelection(0);
    Place(Axes({60, 60, 80}));
    double highestZAwayFromZero = 0.0;
    ASSERT_TRUE(Press(ID_TOGGLEBUTTON5));
    ASSERT_TRUE(PumpUntil([&] {
        const AxisVector p = Position();
        if (p[0] > 30.5) highestZAwayFromZero = std::max(highestZAwayFromZero, 80.0 - p[2]);
        return Idle() && !Pressed(ID_TOGGLEBUTTON5);
    }));
    ExpectNear(Position(), Axes({30, 20, 5}), 1e-6);
    EXPECT_LT(highestZAwayFromZero, 0.01) << "Z stays up until X and Y are there";
}

TEST_F(ManualControlFrameTest, AKeepoutHitPrintsTheErrorAndNothingMoves)
{
    Place(Axes({5, 5, 40}));
    SetKeepout(); // (10, 20, 30) .. (40, 50, 60)
    TheMachineConfig.ParkPos = Axes({50, 70, 40});
    ASSERT_TRUE(Press(ID_TOGGLEBUTTON4));
    EXPECT_TRUE(Messages("Collision with ATC keepout area"));
    EXPECT_FALSE(Pressed(ID_TOGGLEBUTTON4)) << "the refused move releases its button";
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(Machine().IsBusy());
    ExpectNear(Position(), Axes({5, 5, 40}), 1e-9);
    SetKeepout(false);
}

TEST_F(ManualControlFrameTest, FloodToggledDuringARunIsForced)
{
    const std::string program = root_.Write("long.nc", "%\nG1 X90 F600\nM2\n").string();
    frame->LoadNcFile(program, "");
    ASSERT_FALSE(Machine().GetOutput(ManualControl::OutputFlood));
    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    ASSERT_TRUE(PumpUntil([&] { return Machine().IsBusy() && Position()[0] > 0.5; }));
    ASSERT_TRUE(Press(ID_BITMAPBUTTON49)); // flood, Jog/Setup page
    EXPECT_TRUE(Machine().GetOutput(ManualControl::OutputFlood));
    EXPECT_TRUE(View().TestFlag(ManualControl::FlagFlood));
    // The spindle does not switch during a run.
    frame->ToggleOutput(ManualControl::KindSpindleCw);
    PumpPending();
    EXPECT_FALSE(View().TestFlag(ManualControl::FlagSpindleCw));
    EXPECT_TRUE(Machine().IsBusy()) << "the run goes on";
    ASSERT_TRUE(Press(ID_BITMAPBUTTON7));
    ASSERT_TRUE(PumpUntil([&] { return !Machine().IsBusy() && !frame->GetExecState().IsRunning(); }));
}

TEST_F(ManualControlFrameTest, JogListsAndControlsFollowTheConfigurationAndTheState)
{
    // The speed list: rapid on top, then the speeds from the highest table entry down.
    TheMachineConfig.JogSpeed[0] = 1000.0;
    TheMachineConfig.JogSpeed[1] = 3000.0;
    for (int i = 2; i < 5; ++i) TheMachineConfig.JogSpeed[static_cast<std::size_t>(i)] = 0.0;
    TheMachineConfig.JogStep[0] = 0.1;
    for (int i = 1; i < 5; ++i) TheMachineConfig.JogStep[static_cast<std::size_t>(i)] = 0.0;
    frame->FillJogChoices();
    auto* speeds = dynamic_cast<wxListBox*>(frame->FindWindow(ID_LISTBOX1));
    auto* steps = dynamic_cast<wxListBox*>(frame->FindWindow(ID_LISTBOX2));
    ASSERT_EQ(speeds->GetCount(), 3u);
    EXPECT_EQ(speeds->GetString(0), "rapid");
    EXPECT_EQ(speeds->GetString(1), "3000 mm/min");
    EXPECT_EQ(speeds->GetString(2), "1000 mm/min");
    ASSERT_EQ(steps->GetCount(), 2u);
    EXPECT_EQ(steps->GetString(0), "continuous");
    EXPECT_EQ(steps->GetString(1), "0.1 mm");
    // A row chosen in the list is the jog speed.
    speeds->SetSelection(2);
    wxCommandEvent pick(wxEVT_LISTBOX, ID_LISTBOX1);
    pick.SetInt(2);
    pick.SetEventObject(speeds);
    speeds->GetEventHandler()->ProcessEvent(pick);
    EXPECT_DOUBLE_EQ(frame->GetJogSpeed(), 1000.0 / 60.0);

    // The milling machine X Y Z A: A's buttons are on, B's off; W's go with ShowAxisControls.
    EXPECT_TRUE(frame->FindWindow(ID_JOGACCW)->IsEnabled());
    EXPECT_FALSE(frame->FindWindow(ID_JOGBCCW)->IsEnabled());
    frame->ShowAxisControls();
    EXPECT_FALSE(frame->FindWindow(ID_JOGWUP)->IsShown());
    EXPECT_TRUE(frame->FindWindow(ID_JOGACCW)->IsShown());
    // While homing runs no jog or direct move is offered; the home button stops it.
    ASSERT_TRUE(Press(ID_BITMAPBUTTON44));
    frame->EnableJogging();
    EXPECT_FALSE(frame->FindWindow(ID_JOGXUP)->IsEnabled());
    EXPECT_FALSE(frame->FindWindow(ID_TOGGLEBUTTON4)->IsEnabled());
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON44)->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Idle() && frame->FindWindow(ID_JOGXUP)->IsEnabled(); }));
}
