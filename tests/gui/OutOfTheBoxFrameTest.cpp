// The first job of a new operator, in the real window on the machine of the shipped
// "3-axis mill" set, imported into an empty data folder as the first start imports the
// set the operator chose: the position display shows X, Y and Z; a program as a CAM post
// writes it (arcs by R and by I/J to three decimals, a tool change, drilling cycles) loads
// with its preview and estimate and runs in demo mode to the end position that nc-dryrun
// gives for the same set; stopped in the middle and started again from a later line with
// "retract, move, plunge", the tool goes up to the safe height before it moves across
// and comes down at the line's start; without the resume macro the same start is refused
// and nothing moves.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "dialogsgui/RunFromDialog.h"
#include "machine/Transformation.h"
#include "motion/Simulation.h"
#include "motion/TickClock.h"
#include "runctlgui/CoordDisplay.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"
#include "HoldingClock.h"

#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

// The work offset G54 of the shipped set (machine coordinates of the program's zero), as
// the set's file gives it.
const AxisVector G54 = Axes({10, 10, -90});
// The program's safe height (the set's "SafeZLevel").
constexpr double SafeZ = 10.0;

class OutOfTheBoxFrameTest : public MillFrameTest {
protected:
    bool Press(wxWindowID id)
    {
        wxWindow* button = frame->FindWindow(id);
        if (!button || !button->IsEnabled()) return false;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return true;
    }
    // The tool change asks the operator to put the tool in: answered with OK.
    static void AnswerToolChange(DialogOperator& op)
    {
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    }
    static void AnswerRunFrom(DialogOperator& op, RunFromWay way)
    {
        const auto button = [way](wxDialog& d) { return dynamic_cast<RunFromDialog&>(d).GetWayButton(way); };
        op.steps.push_back(DialogOperator::Click([button](wxDialog& d) -> wxWindow* { return button(d); },
                                                 [button](wxDialog& d) { return button(d)->GetValue(); }));
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    }
};

} // namespace

TEST_F(OutOfTheBoxFrameTest, TheFirstJobRunsStopsAndGoesOnFromALineSafely)
{
    // The machine of the set: X, Y and Z in the position display, nothing else.
    CoordDisplay* display = frame->GetCoordDisplay(0);
    ASSERT_NE(display, nullptr);
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(display->GetAxisLabel(axis), nullptr);
        EXPECT_TRUE(display->GetAxisLabel(axis)->IsShown()) << axis;
        EXPECT_EQ(display->GetAxisLabel(axis)->GetLabel().utf8_string(), std::string(1, "XYZ"[axis]));
    }
    for (int axis = 3; axis < NumAxes; ++axis)
        EXPECT_FALSE(display->GetAxisLabel(axis) && display->GetAxisLabel(axis)->IsShown()) << axis;

    // The job: loaded with its preview and estimate, without a warning.
    const std::string program = TestDataPath("gui/cam-job.nc").string();
    frame->LoadNcFile(program, "");
    TextDisplay* list = frame->GetCodeList();
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready);
    EXPECT_FALSE(frame->GetView()->GetPathLists().empty()) << "the path is drawn";
    // The 3D view frames the job, not the machine: it turns about the job's centre, its
    // field of view narrowed to the job.
    GCodeGrafic* view = frame->GetView();
    GCodeGrafic::EnableGraphicRendering();
    ASSERT_TRUE(PumpUntil([&] {
        view->OnIdle();
        return view->IsReady() && !view->IsLogoShown() && view->GetNavigation().mouseMode != MouseResetAsked;
    }));
    EXPECT_TRUE(view->GetNavigation().pivotOnPath);
    EXPECT_LT(view->GetNavigation().fieldOfView, ViewNavigation::DefaultFieldOfView / 2);
    SaveScreenshot(frame, "loaded");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3).Find("Estimated time: "), 0);
    EXPECT_FALSE(Messages("undefined macro"));
    EXPECT_FALSE(Messages("Warning"));

    // Start: the machine is not homed (the operator goes on without), the tool change asks
    // for the tool, and the run is held where the boss is milled, for the operator's Stop.
    HoldingClock& clock = UseHoldingClock();
    clock.holdWhen = [&machine = Machine()] { return machine.GetCursor() >= 23; };
    clock.hold.Hold();
    ASSERT_TRUE(LightTurnsYellow());
    InstallAskDialogs();
    {
        DialogOperator op;
        op.boxAnswers = {wxID_NO};
        AnswerToolChange(op);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
        ASSERT_TRUE(PumpUntil([&] { return Machine().GetCursor() >= 23 || Idle(); }, std::chrono::seconds(60)));
        ASSERT_FALSE(Idle()) << "the run went on to its hold";
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].caption, "Homing recommended");
        EXPECT_TRUE(op.steps.empty()) << "the tool change was asked and answered";
        ASSERT_TRUE(Press(ID_BITMAPBUTTON7));
        // The stop is taken; the stop macro's moves run freely.
        clock.hold.Release();
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << MessageLines();
    }
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_FALSE(Messages("Completed at: ")) << "a stopped run is not completed";
    // The stop macro lifted the tool out of the boss to the safe height.
    const AxisVector stoppedAt = Machine().GetCurrentPosition();
    EXPECT_NEAR(stoppedAt[2], G54[2] + SafeZ, 1e-6);

    // The operator lowers the tool to look at the cut (an MDI line), then goes on from the
    // pocket's second side (line 13, G1 Y50), which starts at (70, 20, -1), with
    // "retract, move, plunge".
    MarkHomed();
    frame->RunMdiCommand("G54 G90 G1 Z-0.5 F600");
    ASSERT_TRUE(PumpUntil([&] { return Idle() && Machine().GetCurrentPosition()[2] < G54[2]; })) << MessageLines();
    const AxisVector lowered = Machine().GetCurrentPosition();
    ExpectNear(lowered, Axes({stoppedAt[0], stoppedAt[1], G54[2] - 0.5}), 1e-6);
    clock.TakePath();
    ChooseLine(13);
    {
        DialogOperator op;
        AnswerRunFrom(op, RunFromWay::Retract);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
        EXPECT_TRUE(op.steps.empty()) << "the run-from dialog was answered";
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(60)));
    }
    // M30: completed, and back at the first line.
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); })) << MessageLines();
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready);
    const AxisVector lineStart = G54 + Axes({70, 20, -1});
    const std::vector<AxisVector> path = clock.TakePath();
    ASSERT_FALSE(path.empty());
    // Up first: every position before the tool reaches the safe height stands where it
    // was lowered in X and Y; then across above the safe height; then down at the line's
    // start. The first position that breaks this is reported.
    const auto text = [](const AxisVector& p) {
        return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
    };
    const auto sameXY = [](const AxisVector& a, const AxisVector& b) {
        return std::abs(a[0] - b[0]) < 1e-6 && std::abs(a[1] - b[1]) < 1e-6;
    };
    const double safe = G54[2] + SafeZ - 1e-6;
    size_t up = 0;
    while (up < path.size() && path[up][2] < safe) {
        ASSERT_TRUE(sameXY(path[up], lowered)) << "an XY move before the tool is up: " << text(path[up]);
        ++up;
    }
    ASSERT_GT(up, 0u) << "the path begins down at the cut";
    ASSERT_LT(up, path.size()) << "the tool went up to the safe height";
    size_t across = up;
    while (across < path.size() && !sameXY(path[across], lineStart)) {
        ASSERT_GE(path[across][2], safe) << "across below the safe height: " << text(path[across]);
        ++across;
    }
    ASSERT_LT(across, path.size()) << "it reached the line's start";
    size_t down = across;
    while (down < path.size() && std::abs(path[down][2] - lineStart[2]) > 1e-6) {
        ASSERT_TRUE(sameXY(path[down], lineStart)) << "not down at the line's start: " << text(path[down]);
        ++down;
    }
    ASSERT_LT(down, path.size()) << "it came down to the line's depth";
    // And to the end the dry run gives.
    ExpectNear(Machine().GetCurrentPosition(), DryRunEnd(program), 1e-4);
    SaveScreenshot(frame);

    // Without the resume macro the same start is refused and nothing moves.
    fs::remove(fs::path(GetMacroDir()) / "PrgResume.txt");
    const AxisVector standing = Machine().GetCurrentPosition();
    ChooseLine(13);
    messages.clear();
    {
        DialogOperator op;
        AnswerRunFrom(op, RunFromWay::Retract);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
    }
    ASSERT_EQ(messages.size(), 1u) << "the refusal is told";
    EXPECT_NE(messages[0].text.find("PrgResume.txt"), std::string::npos) << messages[0].text;
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(Machine().IsBusy());
    EXPECT_TRUE(clock.TakePath().empty()) << "nothing moved";
    ExpectNear(Machine().GetCurrentPosition(), standing, 1e-9);
}

TEST_F(OutOfTheBoxFrameTest, TheJobRunsToItsEndAsTheDryRunSays)
{
    const std::string program = TestDataPath("gui/cam-job.nc").string();
    frame->LoadNcFile(program, "");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    MarkHomed();
    UseHoldingClock();
    InstallAskDialogs();
    DialogOperator op;
    AnswerToolChange(op);
    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(60)));
    // M30: completed, and back at the first line.
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); })) << MessageLines();
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready);
    EXPECT_FALSE(Messages("Warning"));
    ExpectNear(Machine().GetCurrentPosition(), DryRunEnd(program), 1e-4);
}

// The operator's own work offset, its Z the set's (G54 = X 250 Y 175 Z -90): Run-from with
// "retract, move, plunge" goes on from the chosen line with the spindle and the coolant of
// that line, and the job ends as it does from its start.
TEST_F(OutOfTheBoxFrameTest, RunFromGoesOnWithAnyValidWorkOffset)
{
    const AxisVector offset = Axes({250, 175, -90});
    TheMachineConfig.WorkOffsets[0] = offset;
    ActiveMachineState.load()->SetCurrOffsetFromFile(1);
    frame->LoadNcFile(TestDataPath("gui/cam-job.nc").string(), "");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    MarkHomed();
    // The tool stands above the job, where a stopped run left it.
    UseFastClock(20);
    ASSERT_TRUE(LightTurnsYellow());
    frame->RunMdiCommand("G54 G90 G0 X60 Y40 Z5");
    ASSERT_TRUE(PumpUntil([&] { return Idle() && Machine().GetCurrentPosition()[0] > offset[0]; })) << MessageLines();
    HoldingClock& clock = UseHoldingClock();
    // Held once the chosen line has run: the tool is down in the cut.
    clock.holdWhen = [&machine = Machine()] { return machine.GetCursor() >= 14; };
    clock.hold.Hold();
    InstallAskDialogs();
    ChooseLine(13);
    {
        DialogOperator op;
        AnswerRunFrom(op, RunFromWay::Retract);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
        EXPECT_TRUE(op.steps.empty()) << "the run-from dialog was answered";
    }
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetCursor() >= 14 || Idle(); }, std::chrono::seconds(60)))
        << MessageLines();
    ASSERT_FALSE(Idle()) << "the run went on from the line\n" << MessageLines();
    EXPECT_NEAR(Machine().GetCurrentPosition()[2], offset[2] - 1, 1e-3) << "down at the cut's depth";
    // The line's spindle (M3) and flood coolant (M8) on, their lamps lit.
    const MachineState& state = *ActiveMachineState.load();
    EXPECT_TRUE(state.TestFlag(ManualControl::FlagSpindleCw));
    EXPECT_TRUE(state.TestFlag(ManualControl::FlagFlood));
    EXPECT_TRUE(PumpUntil([&] { return frame->GetGuiHandler().IsChecked(7) && frame->GetGuiHandler().IsChecked(10); }));
    clock.hold.Release();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); })) << MessageLines();
    ExpectNear(Machine().GetCurrentPosition(), offset + Axes({0, 0, 20}), 1e-4);
    EXPECT_FALSE(state.TestFlag(ManualControl::FlagSpindleCw));
    EXPECT_FALSE(state.TestFlag(ManualControl::FlagFlood));
}

// The safe Z level the Run-from dialog shows is the height the tool crosses at, in the
// program's coordinates: with the operator's G54 (X 250 Y 175, the set's Z -90), a tool
// with a length (T4, 10 mm longer than T1, G43) and the level changed in the dialog from
// the stored 10 to 15, the tool goes up to Z 15 where it stands, crosses at Z 15 and comes
// down at the line's start; the level is stored.
TEST_F(OutOfTheBoxFrameTest, RunFromCrossesAtTheSafeZLevelOfTheDialog)
{
    const AxisVector offset = Axes({250, 175, -90});
    TheMachineConfig.WorkOffsets[0] = offset;
    ActiveMachineState.load()->SetCurrOffsetFromFile(1);
    Load("t4.nc", "%\nG90 G21 G17 G54\nT4 M6\nG43 H4\nS12000 M3\nG0 Z5\nG0 X10 Y10\nG1 Z-1 F300\n"
                  "G1 X60 F900\nG1 Y50\nG1 X10\nG1 Y10\nG1 X60\nG1 Y50\nG0 Z5\nM5\nM30\n");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    MarkHomed();
    HoldingClock& clock = UseHoldingClock();
    clock.holdWhen = [&machine = Machine()] { return machine.GetCursor() >= 11; };
    clock.hold.Hold();
    InstallAskDialogs();
    {
        DialogOperator op;
        AnswerToolChange(op);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
        ASSERT_TRUE(PumpUntil([&] { return Machine().GetCursor() >= 11 || Idle(); }, std::chrono::seconds(60)));
        ASSERT_FALSE(Idle()) << MessageLines();
        ASSERT_TRUE(Press(ID_BITMAPBUTTON7));
        clock.hold.Release();
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << MessageLines();
    }
    frame->RunMdiCommand("G54 G90 G1 Z-0.5 F600");
    ASSERT_TRUE(PumpUntil([&] { return Idle(); })) << MessageLines();
    const Transformation& program = ActiveMachineState.load()->GetCurrentTransformation();
    const AxisVector lowered = program.ToProgram(Machine().GetCurrentPosition());
    ASSERT_NEAR(lowered[2], -0.5, 1e-6);
    clock.TakePath();

    // From line 13 (G1 Y50), which starts at (10, 10, -1).
    ChooseLine(13);
    std::string shown;
    {
        DialogOperator op;
        const DialogOperator::Finder safeZ = [](wxDialog& d) -> wxWindow* {
            return dynamic_cast<RunFromDialog&>(d).GetSafeZField().GetCtrl();
        };
        op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
            shown = dynamic_cast<RunFromDialog&>(d).GetSafeZField().GetCtrl()->GetValue().utf8_string();
        }));
        op.steps.push_back(DialogOperator::Type(safeZ, "15"));
        AnswerRunFrom(op, RunFromWay::Retract);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
        EXPECT_TRUE(op.steps.empty()) << "the run-from dialog was answered";
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(60)));
    }
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); })) << MessageLines();
    EXPECT_EQ(shown, "10.0") << "the stored level";
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 15.0) << "the level set in the dialog is stored";

    // The path in the program's coordinates: up where it stands, across at Z 15, down at
    // the line's start.
    const std::vector<AxisVector> machinePath = clock.TakePath();
    std::vector<AxisVector> path;
    for (const AxisVector& p : machinePath) path.push_back(program.ToProgram(p));
    const auto sameXY = [](const AxisVector& a, double x, double y) {
        return std::abs(a[0] - x) < 1e-6 && std::abs(a[1] - y) < 1e-6;
    };
    size_t up = 0;
    while (up < path.size() && sameXY(path[up], lowered[0], lowered[1])) ++up;
    ASSERT_GT(up, 0u);
    ASSERT_LT(up, path.size());
    EXPECT_NEAR(path[up - 1][2], 15.0, 1e-6) << "up to the dialog's level before the tool moves across";
    size_t across = up;
    while (across < path.size() && !sameXY(path[across], 10.0, 10.0)) {
        EXPECT_NEAR(path[across][2], 15.0, 1e-6) << "across at the dialog's level";
        ++across;
    }
    ASSERT_LT(across, path.size()) << "it reached the line's start";
    EXPECT_NEAR(path[across][2], 15.0, 1e-6);
    EXPECT_NEAR(machinePath[across][2], offset[2] + 15.0 + 10.0, 1e-6) << "with the tool's length";
}

// A run from a line that the program's earlier lines refuse (a print into a log file that
// is not open): the spindle and the coolant that the lines before switched on stay off,
// their lamps dark, and the refusal ends with its end line.
TEST_F(OutOfTheBoxFrameTest, ARefusedRunFromLeavesSpindleAndCoolantOffAndSaysItEnded)
{
    Load("refused.nc", "%\nG90 G21 G54\nS1000 M3\nM8\nG0 Z5\nPRINT >1;\"no log\"\nG0 X10 Y10\nG1 Z-1 F300\n"
                       "G1 X20\nM30\n");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    MarkHomed();
    HoldingClock& clock = UseHoldingClock();
    InstallAskDialogs();
    ChooseLine(8);
    {
        DialogOperator op;
        AnswerRunFrom(op, RunFromWay::Retract);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
    }
    ASSERT_TRUE(PumpUntil([&] { return Idle() && Messages("Ended by an error at: "); })) << MessageLines();
    EXPECT_TRUE(Messages("line 6")) << MessageLines();
    // The poll has shown the machine's state.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    const MachineState& state = *ActiveMachineState.load();
    for (int flag : {ManualControl::FlagSpindleCw, ManualControl::FlagFlood})
        EXPECT_FALSE(state.TestFlag(flag)) << flag;
    EXPECT_FALSE(frame->GetGuiHandler().IsChecked(7)) << "spindle lamp";
    EXPECT_FALSE(frame->GetGuiHandler().IsChecked(10)) << "coolant lamp";
    EXPECT_TRUE(clock.TakePath().empty()) << "nothing moved";
}
