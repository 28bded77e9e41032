// The operator's main road in the real window on the simulated machine: a program loaded
// fills the code list, draws its path and shows its estimated time; Start runs it with the
// line and the position following; Stop and Start resume it; a program error is marked in
// red with its text; an M0 prompt is answered and the run goes on; a line chosen in the
// code list offers the run-from dialog and the run begins there with the state the skipped
// lines set, through the resume macro's approach, and is refused without that macro;
// Start on an unhomed machine asks for homing first; only a run that went to its end
// prints "Completed at" and the elapsed time, a stopped one says it stopped. While a long
// program loads the window takes the operator's clicks: a page is changed then, a Start
// is refused.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "coregui/MessageList.h"
#include "dialogsgui/AskDialogPresenter.h"
#include "dialogsgui/RunFromDialog.h"
#include "machine/MachineState.h"
#include "runctl/ManualControl.h"
#include "machine/MachineState.h"
#include "motion/Simulation.h"
#include "motion/TickClock.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"
#include "HoldingClock.h"
#include "FrameFixture.h"
#include "TickHold.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace FrameIds;

namespace {

class RunControlFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        MarkHomed();
    }
    void TearDown() override
    {
        // The window's machine goes back to the real-time clock before the base closes the
        // window: a tick under way ends within a millisecond, long before the clock goes.
        if (clock_) {
            clock_->hold.Release();
            if (frame) frame->GetSimulation()->SetClock(nullptr);
        }
        Corvanto2FrameTest::TearDown();
    }
    // Paces the window's simulated machine with a HoldingClock from now on.
    HoldingClock& UseHoldingClock()
    {
        Simulation* simulation = frame->GetSimulation();
        clock_ = std::make_unique<HoldingClock>(*simulation);
        simulation->SetClock(clock_.get());
        return *clock_;
    }
    // A click on one of the program page's buttons: refused (false) while it is disabled.
    bool Press(wxWindowID id)
    {
        wxWindow* button = frame->FindWindow(id);
        if (!button || !button->IsEnabled()) return false;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return true;
    }
    std::string Status(int field) { return frame->GetStatusBar()->GetStatusText(field).utf8_string(); }
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    bool Idle() { return !Machine().IsBusy() && !frame->GetExecState().IsRunning(); }
    // A macro file in the macro folder.
    static void WriteMacro(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(GetMacroDir());
        std::ofstream(std::filesystem::path(GetMacroDir()) / name) << text;
    }
    // The run-from dialog answered with this way and OK.
    static void AnswerRunFrom(DialogOperator& op, RunFromWay way)
    {
        const auto button = [way](wxDialog& d) { return dynamic_cast<RunFromDialog&>(d).GetWayButton(way); };
        op.steps.push_back(DialogOperator::Click([button](wxDialog& d) -> wxWindow* { return button(d); },
                                                 [button](wxDialog& d) { return button(d)->GetValue(); }));
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    }
    // Pumps while the program runs; returns the lowest and highest line the code list
    // showed meanwhile.
    std::pair<int, int> FollowRun(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        int low = 1 << 30, high = 0;
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (Machine().IsBusy()) {
                    low = std::min(low, frame->GetCodeList()->GetSelectedLine());
                    high = std::max(high, frame->GetCodeList()->GetSelectedLine());
                }
                return Idle();
            },
            limit));
        return {low, high};
    }

private:
    std::unique_ptr<HoldingClock> clock_;
};

// A point on the screen inside the tab of the notebook's page; wxDefaultPosition when
// none was found.
wxPoint TabOnScreen(wxNotebook& notebook, int page)
{
    const wxSize size = notebook.GetSize();
    for (int y = 0; y < size.y; y += 2)
        for (int x = 0; x < size.x; x += 2) {
            long flags = 0;
            if (notebook.HitTest(wxPoint(x, y), &flags) == page && (flags & wxBK_HITTEST_ONLABEL))
                return notebook.ClientToScreen(wxPoint(x, y));
        }
    return wxDefaultPosition;
}

wxPoint CentreOnScreen(wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

} // namespace

TEST_F(RunControlFrameTest, LoadStartStopResumeAndComplete)
{
    // A square of 40 x 20 at 60/s behind a rapid to its corner: two seconds of motion, run
    // ten times as fast, and held halfway up its second side until the Stop comes.
    HoldingClock& clock = UseHoldingClock();
    clock.holdWhen = [&machine = Machine()] {
        return machine.GetCursor() >= 4 && machine.GetCurrentPosition()[1] >= 15.0;
    };
    clock.hold.Hold();

    const std::string program =
        root_.Write("square.nc", "%\nG0 X5 Y5\nG1 X45 F3600\nG1 Y25\nG1 X5\nG1 Y5\nM2\n").string();
    frame->LoadNcFile(program, "");

    TextDisplay* list = frame->GetCodeList();
    ASSERT_EQ(list->GetItemCount(), 7);
    EXPECT_EQ(list->GetItemText(2), "G1 X45 F3600");
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready);
    EXPECT_FALSE(frame->GetView()->GetPathLists().empty()) << "the path is drawn";
    EXPECT_EQ(Status(3), "Estimated time: 00:00:02 ");
    EXPECT_TRUE(Messages("Offsets used: "));
    EXPECT_NE(frame->GetTitle().Find("square.nc"), wxNOT_FOUND);

    // Start; the line and the position follow the machine; Stop in the middle.
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON7)->IsEnabled()) << "nothing to stop yet";
    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    EXPECT_TRUE(frame->GetExecState().IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetCursor() >= 4; }));
    ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedLine() >= 4; })) << "the poll selects the running line";
    EXPECT_NE(Status(3).find("Elapsed time: "), std::string::npos);
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON4)->IsEnabled()) << "no second start while running";
    // The Stop comes where the hold keeps the machine, not on the way there.
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetCurrentPosition()[1] >= 15.0; }));
    ASSERT_TRUE(Press(ID_BITMAPBUTTON7));
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    clock.hold.Release();
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    const int stopLine = frame->GetExecState().GetStopLine();
    EXPECT_GE(stopLine, 4);
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeNormal);
    EXPECT_TRUE(Messages("line " + std::to_string(stopLine))) << "the break is reported with its line";
    EXPECT_TRUE(Messages("Stopped at: ")) << "a stopped run says so";
    EXPECT_FALSE(Messages("Completed at: ")) << "and does not say it completed";
    EXPECT_FALSE(Messages("Elapsed time: "));
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 45.0, 1e-6);
    EXPECT_NEAR(Machine().GetCurrentPosition()[1], 15.0, 1.0) << "it stopped on the way";

    // Start resumes at the stop line, without a dialog, through the resume macro (here
    // one that moves nothing), and runs to the end.
    WriteMacro("PrgResume.txt", "%\nSimulation\n");
    DialogOperator op;
    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    const auto [low, high] = FollowRun();
    EXPECT_GE(low, stopLine) << "resumed, not restarted";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 5.0, 1e-9);
    EXPECT_NEAR(Machine().GetCurrentPosition()[1], 5.0, 1e-9);
    EXPECT_TRUE(op.boxes.empty());
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: ") && Messages("Elapsed time: "); }));
    EXPECT_EQ(frame->GetRunControl().GetTrafficLight(), RunControl::LightYellow);
    SaveScreenshot(frame);
}

TEST_F(RunControlFrameTest, AProgramErrorIsMarkedWithItsText)
{
    // A word the interpreter does not take, and a line longer than it reads.
    const std::string longLine = "(" + std::string(100000, 'c') + ")";
    for (const std::string& line3 : {std::string("G1 X2 Q"), longLine}) {
        const std::string program = root_.Write("bad.nc", "%\nG1 X1 F600\n" + line3 + "\nM2\n").string();
        frame->LoadNcFile(program, "");
        TextDisplay* list = frame->GetCodeList();
        EXPECT_EQ(list->GetItemCount(), 4);
        EXPECT_EQ(list->GetMode(), TextDisplay::ModeError);
        EXPECT_EQ(list->GetErrorLine(), 3);
        EXPECT_EQ(list->GetSelectedLine(), 3);
        EXPECT_EQ(frame->GetExecState().GetFlags(), 0) << "it cannot be started";
        ASSERT_TRUE(PumpUntil([&] { return Messages("line 3"); }));
        SaveScreenshot(frame);
    }
}

TEST_F(RunControlFrameTest, AnM0PromptIsAnsweredAndTheRunGoesOn)
{
    const std::string program = root_.Write("m0.nc", "%\nG1 X2 F6000\nM0\nG1 X4\nM2\n").string();
    frame->LoadNcFile(program, "");
    InstallAskDialogs();
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    frame->StartButton();
    FollowRun();
    SetAskPresenter(nullptr);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "M0/M1 Breakpoint");
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 4.0, 1e-9) << "the run went on after the answer";
}

TEST_F(RunControlFrameTest, AChosenLineOffersTheRunFromDialogAndTheRunBeginsThere)
{
    const std::string program =
        root_.Write("from.nc", "%\nG0 X0 Y0\nS1000\n#100=7\nG1 X10 F600\nG1 Y10\nG1 X0\nM2\n").string();
    TheGeneralConfig.MaxS = 24000.0;
    WriteMacro("PrgResume.txt", "%\nSimulation\n");
    frame->LoadNcFile(program, "");
    TextDisplay* list = frame->GetCodeList();

    // The operator clicks line 6 (G1 Y10).
    ChooseLine(6);
    EXPECT_EQ(list->GetSelectedLine(), 6);
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::LineChosen | PrgExecState::Stopped);

    DialogOperator op;
    bool warned = false;
    op.onOpen = [&](wxDialog& d) {
        if (auto* dialog = dynamic_cast<RunFromDialog*>(&d)) warned = dialog->GetWarningText()->IsShown();
    };
    op.steps = {DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON4)->IsEnabled());
    ASSERT_TRUE(Press(ID_BITMAPBUTTON5)) << "the run-from button";
    EXPECT_TRUE(op.steps.empty()) << "the run-from dialog was shown and confirmed";
    EXPECT_TRUE(warned) << "it warns about the other line";
    EXPECT_EQ(SimState->GetLetterVar('S'), 1000.0) << "the spindle speed of the start line";
    const auto [low, high] = FollowRun();
    EXPECT_GE(low, 6) << "the run began at the chosen line";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_EQ(SimState->GetVar(100), 7.0) << "the skipped lines set their state";
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 0.0, 1e-9);
    EXPECT_NEAR(Machine().GetCurrentPosition()[1], 10.0, 1e-9);
}

// A run from a line moves only through the resume macro: without it both ways of the
// dialog are refused with a message that names the macro, and nothing moves; with it the
// tool rises before it travels and comes down at the line's start.
TEST_F(RunControlFrameTest, RunFromGoesThroughTheResumeMacroOrNotAtAll)
{
    // Working at Z 10; the line chosen (G1 Y30) starts at (40, 5, 10). The machine stands
    // at the origin, at the bottom of Z.
    const std::string program =
        root_.Write("depth.nc", "%\nG0 X5 Y5 Z30\nG1 Z10 F6000\nG1 X40\nG1 Y30\nG1 X5\nM2\n").string();
    frame->LoadNcFile(program, "");
    ChooseLine(5);
    const AxisVector standing = Machine().GetCurrentPosition();
    for (const RunFromWay way : {RunFromWay::Retract, RunFromWay::Immediate}) {
        SCOPED_TRACE(way == RunFromWay::Retract ? "retract, move, plunge" : "start immediately");
        messages.clear();
        DialogOperator op;
        AnswerRunFrom(op, way);
        ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
        EXPECT_TRUE(op.steps.empty()) << "the run-from dialog was answered";
        ASSERT_EQ(messages.size(), 1u) << "the refusal is told";
        EXPECT_EQ(messages[0].caption, "Resume macro missing");
        EXPECT_NE(messages[0].text.find("PrgResume.txt"), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find(GetMacroDir()), std::string::npos) << "where it belongs";
        EXPECT_FALSE(frame->GetExecState().IsRunning());
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_FALSE(Machine().IsBusy());
        ExpectNear(Machine().GetCurrentPosition(), standing, 1e-9);
        EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::LineChosen | PrgExecState::Stopped)
            << "the run from the line can be chosen again";
    }
    EXPECT_TRUE(Messages("refused: the resume macro PrgResume.txt is missing"));
    EXPECT_FALSE(Messages("Warning: undefined macro PrgResume.txt"));

    // With the macro: up to the safe height, across, down, then the line. The machine's
    // own path is recorded at its ticks.
    WriteMacro("PrgResume.txt", "%\nSimulation\nG0 Z30\nG0 X=#3 Y=#4\nG1 Z=#5 F3000\n");
    HoldingClock& clock = UseHoldingClock();
    DialogOperator op;
    AnswerRunFrom(op, RunFromWay::Retract);
    ASSERT_TRUE(Press(ID_BITMAPBUTTON5));
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20)));
    double lowestZOnTheWay = 100.0;
    bool reachedTheStart = false;
    for (const AxisVector& p : clock.TakePath()) {
        if (p[0] > 0.5 && p[0] < 39.5 && p[1] < 5.5) lowestZOnTheWay = std::min(lowestZOnTheWay, p[2]);
        if (std::abs(p[0] - 40.0) < 1e-6 && std::abs(p[1] - 5.0) < 1e-6 && std::abs(p[2] - 10.0) < 1e-6)
            reachedTheStart = true;
    }
    EXPECT_GT(lowestZOnTheWay, 29.99) << "no move across at depth";
    EXPECT_TRUE(reachedTheStart) << "down at the line's start";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    ExpectNear(Machine().GetCurrentPosition(), Axes({5, 30, 10}), 1e-9);
}

// Start on an unhomed machine asks for homing first: Cancel starts nothing, "Home now"
// homes instead, "No homing" starts. (The "Toggle Start" hotkey: HotkeysFrameTest.)
TEST_F(RunControlFrameTest, StartOnAnUnhomedMachineAsksForHomingFirst)
{
    const std::string program = root_.Write("homing.nc", "%\nG1 X3 F6000\nM2\n").string();
    frame->LoadNcFile(program, "");
    ActiveMachineState.load()->ClearFlag(ManualControl::FlagHomed);
    ASSERT_TRUE(LightTurnsYellow());
    DialogOperator op;
    op.boxAnswers = {wxID_CANCEL, wxID_YES, wxID_NO};

    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Homing recommended");
    EXPECT_FALSE(frame->GetExecState().IsRunning()) << "Cancel starts nothing";
    EXPECT_FALSE(frame->GetGuiHandler().IsChecked(1)) << "the Start button springs back";

    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_FALSE(frame->GetExecState().IsRunning()) << "homing instead of the program";
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualHoming);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetManualMove() == Corvanto2Frame::ManualNone; }));
    EXPECT_EQ(Machine().GetCurrentPosition()[0], 0.0) << "the program did not move the machine";

    ActiveMachineState.load()->ClearFlag(ManualControl::FlagHomed);
    ASSERT_TRUE(Press(ID_BITMAPBUTTON4));
    ASSERT_EQ(op.boxes.size(), 3u);
    EXPECT_TRUE(frame->GetExecState().IsRunning()) << "\"No homing\" starts";
    FollowRun();
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 3.0, 1e-9);
}

TEST_F(RunControlFrameTest, TheRunningLineIsSelectedOnceAndScrolledIntoView)
{
    std::string text = "%\n";
    for (int i = 0; i < 300; ++i) text += "G1 X" + std::to_string(i % 7) + "\n";
    text += "M2\n";
    frame->LoadNcFile(root_.Write("long.nc", text).string(), "");
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen() && list->GetCountPerPage() > 0; }));
    int selections = 0;
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent& event) {
        ++selections;
        event.Skip();
    });

    // The poll selects the running line on every tick: only a new line is selected and,
    // when off screen, scrolled to.
    list->SelectLine(250);
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(list->IsSelected(249));
    EXPECT_LE(list->GetTopItem(), 249);
    EXPECT_GT(list->GetTopItem() + list->GetCountPerPage(), 249) << "scrolled into view";
    list->SelectLine(250);
    EXPECT_EQ(selections, 1) << "an unchanged line is not selected again";

    // A line that lost its selection (the operator's click) is selected again.
    list->Select(249, false);
    list->SelectLine(250);
    EXPECT_EQ(selections, 2);
    EXPECT_TRUE(list->IsSelected(249));
}

TEST_F(RunControlFrameTest, TheCodeListsScrollBarsDoNotFadeInAndOut)
{
    // Overlay scroll bars fade in on every scroll of the running line and out over the
    // idle seconds after it, repainting the list all that while: the list has classic ones.
    GtkWidget* widget = frame->GetCodeList()->GetHandle();
    ASSERT_TRUE(widget && GTK_IS_SCROLLED_WINDOW(widget));
    EXPECT_FALSE(gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(widget)));
}

TEST_F(RunControlFrameTest, TheWindowTakesClicksWhileAProgramLoads)
{
    // A program ready to start, then a long one opened in its place.
    frame->LoadNcFile(root_.Write("short.nc", "%\nG1 X1 F600\nM2\n").string(), "");
    ASSERT_TRUE(frame->GetExecState().IsStartable());
    std::string text = "%\nG1 F600\n";
    for (int i = 0; i < 500000; ++i) text += (i % 2 ? "G1 X10 Y" : "G1 X20 Y") + std::to_string(i % 50) + "\n";
    text += "M2\n";
    const std::string big = root_.Write("big.nc", text).string();

    auto* notebook = dynamic_cast<wxNotebook*>(frame->FindWindow(ID_NOTEBOOK1));
    ASSERT_NE(notebook, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return notebook->IsShownOnScreen(); }));
    ASSERT_EQ(notebook->GetSelection(), Corvanto2Frame::PageProgram);
    const wxPoint jogTab = TabOnScreen(*notebook, Corvanto2Frame::PageJogSetup);
    ASSERT_NE(jogTab, wxDefaultPosition);
    wxWindow* start = frame->FindWindow(ID_BITMAPBUTTON4);
    ASSERT_TRUE(start && start->IsEnabled());
    const int startsBefore = LogCount("UserAction: StartButton");

    // What happened, in order. The clicks are made by a timer that the load's own event
    // processing delivers: Start first, then the tab of the Jog/Setup page.
    bool loading = false;
    std::vector<std::string> seen;
    notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxBookCtrlEvent& event) {
        seen.push_back(loading ? "page changed during the load" : "page changed after the load");
        event.Skip();
    });
    wxTimer clicker;
    clicker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        seen.push_back(loading ? "clicked during the load" : "clicked after the load");
        wxUIActionSimulator sim;
        sim.MouseMove(CentreOnScreen(start));
        sim.MouseClick();
        sim.MouseMove(jogTab);
        sim.MouseClick();
    });
    clicker.StartOnce(1);
    loading = true;
    frame->LoadNcFile(big, "");
    loading = false;
    PumpUntil([&] { return seen.size() >= 2; }, std::chrono::seconds(2));

    EXPECT_EQ(seen, (std::vector<std::string>{"clicked during the load", "page changed during the load"}));
    EXPECT_EQ(notebook->GetSelection(), Corvanto2Frame::PageJogSetup);
    // Start was refused: nothing ran, and the long program is the one ready.
    EXPECT_EQ(LogCount("UserAction: StartButton"), startsBefore);
    EXPECT_GE(LogCount("Input refused while a program loads"), 1);
    EXPECT_FALSE(Machine().IsBusy());
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready);
    EXPECT_EQ(frame->GetCodeList()->GetLineCount(), 500003);
}

// A close asked while a long program loads (the close box, or an end from outside) waits
// for the load: the window goes once the load has ended, not under its feet.
TEST_F(RunControlFrameTest, ACloseDuringALoadWaitsForItsEnd)
{
    std::string text = "%\nG1 F600\n";
    for (int i = 0; i < 300000; ++i) text += (i % 2 ? "G1 X10 Y" : "G1 X20 Y") + std::to_string(i % 50) + "\n";
    text += "M2\n";
    const std::string big = root_.Write("big.nc", text).string();

    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) destroyed = true;
        event.Skip();
    });
    bool loading = false;
    bool closedDuringTheLoad = false;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!loading) return;
        frame->Close(false);
        closedDuringTheLoad = !destroyed;
    });
    closer.StartOnce(1);
    loading = true;
    frame->LoadNcFile(big, "");
    loading = false;
    EXPECT_TRUE(closedDuringTheLoad) << "the close came during the load";
    EXPECT_FALSE(destroyed) << "the window stood to the load's end";
    EXPECT_EQ(frame->GetCodeList()->GetLineCount(), 300003);
    EXPECT_GE(LogCount("OnClose() waiting for the load"), 1);
    // Then it goes.
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }, std::chrono::seconds(20)));
    frame = nullptr;
}
