// The main window: its message block (the frame publishes its message list, and its 40 ms
// poll brings lines from other threads onto the screen, in the list and in its mirrors),
// the simulated machine it owns, which is the active back end without hardware, and the
// preview of a program in its 3D view (long programs show their progress and can be
// cancelled while the window goes on painting; a demo run traces its live path).
#include "app/FrameIds.h"
#include "core/MessageSink.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"
#include "dialogsgui/AskDialogPresenter.h"
#include "dialogsgui/AskMsgDialog.h"
#include "dialogsgui/ProgressDialog.h"
#include "interpreter/AskPrompt.h"
#include "machine/MachineState.h"
#include "machine/ToolPathView.h"
#include "motion/Simulation.h"
#include "motion/TickClock.h"
#include "users/MachineTimer.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "TickHold.h"
#include "dialogsgui/ProgressDialog.h"
#include "runctlgui/TextDisplay.h"
#include "GlCapture.h"

#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The operator in front of the window: answers each question from a script and notes
// what it was asked, on which thread, and whether the window had its input devices off.
class ScriptedOperator : public AskPresenter {
public:
    AskReply Present(const AskPrompt& prompt) override
    {
        asked.push_back(prompt.GetMessage());
        BackEnd* backEnd = ActiveBackEnd.load();
        onGuiThread = onGuiThread && wxIsMainThread();
        pausedWhileAsked = pausedWhileAsked && backEnd && !backEnd->IsBusy() &&
                           (backEnd->GetFlags() & BackEnd::statePause);
        inputDevicesOff = inputDevicesOff && window && window->GetModalDepth() > 0;
        // The poll must not ask again while a question is shown.
        for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
        if (replies.empty()) return {};
        AskReply reply = replies.front();
        replies.pop_front();
        return reply;
    }

    std::deque<AskReply> replies;
    std::vector<std::string> asked;
    bool onGuiThread = true;
    bool pausedWhileAsked = true;
    bool inputDevicesOff = true;
    const Corvanto2Frame* window = nullptr;
};

// Watches the events the toolkit handles: whether a progress dialog stood open then, how
// far its gauge had come, and on request cancels it the first time it is seen.
class ProgressWatch : public wxEventFilter {
public:
    ProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (busy_) return Event_Skip;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<ProgressDialog*>(window);
            // A dialog still being made has no gauge yet.
            if (!dialog || !dialog->IsShown() || !dialog->GetGauge()) continue;
            ++eventsWhileShown;
            maxValue = std::max(maxValue, dialog->GetGauge()->GetValue());
            range = dialog->GetGauge()->GetRange();
            if (cancel && !cancelled) {
                cancelled = true;
                busy_ = true;
                // As a click on "Abort" reaches it.
                wxWindow* abort = dialog->FindWindow(wxID_CANCEL);
                wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
                press.SetEventObject(abort);
                abort->GetEventHandler()->ProcessEvent(press);
                busy_ = false;
            }
        }
        return Event_Skip;
    }

    bool cancel = false;
    bool cancelled = false;
    int eventsWhileShown = 0;
    int maxValue = 0;
    int range = 0;

private:
    bool busy_ = false;
};

// Paces the window's simulated machine in real time; while the hold is on, the motion
// stops at its first tick at X 1 or beyond until the hold is released.
class HaltwayClock : public TickClock {
public:
    explicit HaltwayClock(const WorkerThread& worker) : worker_(worker) {}
    void Sleep(int milliseconds) override
    {
        if (hold.IsOn() && ActiveBackEnd.load()->GetCurrentPosition()[0] >= 1.0) hold.Wait(worker_);
        TickClock::Sleep(milliseconds);
    }
    TickHold hold;

private:
    const WorkerThread& worker_;
};

// Runs its action when the test ends, also on a failed assertion: the window, whose machine
// ticks on a clock of the test, closes before the clock goes.
struct CloseFirst {
    std::function<void()> action;
    ~CloseFirst() { action(); }
};

bool ProgressDialogOpen()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<ProgressDialog*>(window)) return true;
    return false;
}

} // namespace

TEST_F(Corvanto2FrameTest, LineFromAnotherThreadAppearsAfterThePollRuns)
{
    std::vector<MessageList*> lists;
    std::vector<MessageMirror*> mirrors;
    FindAll(frame, lists);
    FindAll(frame, mirrors);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(mirrors.size(), 3u);
    MessageList* list = lists.front();
    EXPECT_EQ(TheMessageList.load(), list);
    for (MessageMirror* mirror : mirrors) EXPECT_EQ(mirror->GetSource(), list);
    ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));

    std::thread worker([] { TheMessageList.load()->AddLine("Completed at: 10:11:12 "); });
    worker.join();
    EXPECT_EQ(list->GetItemCount(), 0);

    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    EXPECT_FALSE(list->IsUpdatePending());
    EXPECT_EQ(list->GetItemText(0), "Completed at: 10:11:12 ");
    for (MessageMirror* mirror : mirrors) {
        ASSERT_EQ(mirror->GetItemCount(), 1);
        EXPECT_EQ(mirror->GetItemText(0), "Completed at: 10:11:12 ");
    }

    CloseFrame();
    EXPECT_EQ(TheMessageList.load(), nullptr);
}

TEST_F(Corvanto2FrameTest, ThePollRestsWhileTheSimulatedMachineStandsAndWakesForAnEventOrAMove)
{
    GCodeGrafic* view = frame->GetView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->IsShownOnScreen(); }));
    EXPECT_EQ(frame->GetPollInterval(), Corvanto2Frame::PollMilliseconds);
    // Until the view's picture stands (the application's idle handler draws it) the poll
    // ticks at its normal rate; then it rests.
    GCodeGrafic::EnableGraphicRendering();
    ASSERT_TRUE(PumpUntil([&] {
        view->OnIdle();
        return view->IsPictureStanding();
    }));
    // The view takes its idle steps as the application's idle handler gives them: what
    // changed in its scene (a paint, the mouse over it) is drawn before its picture stands.
    const auto pollIs = [&](int interval) {
        return PumpUntil([&] {
            view->OnIdle();
            return frame->GetPollInterval() == interval;
        });
    };
    ASSERT_TRUE(pollIs(Corvanto2Frame::RestingPollMilliseconds));

    // The operator moves the mouse over the window: the poll ticks at once, and rests again
    // once nothing more happens.
    const wxRect r = frame->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(r.x + r.width / 3, r.y + r.height / 3);
    mouse.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_TRUE(pollIs(Corvanto2Frame::PollMilliseconds));
    EXPECT_TRUE(pollIs(Corvanto2Frame::RestingPollMilliseconds));

    // A move started without an event of the window (as a pendant's thread starts one): the
    // resting tick finds the machine busy and the poll follows the move at its normal rate
    // until it has ended.
    ActiveBackEnd.load()->RunText("G1 X30 F600");
    EXPECT_TRUE(pollIs(Corvanto2Frame::PollMilliseconds));
    EXPECT_TRUE(ActiveBackEnd.load()->IsBusy()) << "the move ended before the poll woke";
    ASSERT_TRUE(PumpUntil(RunEnded, std::chrono::seconds(20)));
    EXPECT_EQ(frame->GetPollInterval(), Corvanto2Frame::PollMilliseconds);
    ASSERT_TRUE(PumpUntil([&] {
        view->OnIdle();
        return view->IsPictureStanding();
    }));
    EXPECT_TRUE(pollIs(Corvanto2Frame::RestingPollMilliseconds));

    // Resting, the window wakes once a second: the poll's tick does the counters' work too
    // (the user time, which the move counted, shows its reset) and the counters' own timer
    // stands meanwhile.
    TimerTicks timers;
    auto* userTime = dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_TEXTCTRL2));
    ASSERT_NE(userTime, nullptr);
    MachineTimer& runTimes = *frame->GetMachineTimer();
    ASSERT_GT(runTimes.UserRunSeconds(), 0) << "the move counted no run time";
    runTimes.ClearUserRunTime();
    const wxString cleared = wxString::FromUTF8(MachineTimer::FormatRunTime(0));
    EXPECT_TRUE(PumpUntil(
        [&] {
            view->OnIdle();
            return userTime->GetValue() == cleared;
        },
        std::chrono::seconds(3)));
    timers.poll = timers.counters = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    PumpUntil([&] {
        view->OnIdle();
        return std::chrono::steady_clock::now() > until;
    });
    EXPECT_EQ(frame->GetPollInterval(), Corvanto2Frame::RestingPollMilliseconds);
    EXPECT_EQ(timers.counters, 0) << "the counters' timer ticked while the poll rested";
    EXPECT_LE(timers.poll, 3) << "ticks of the resting poll in 2.5 s";
}

TEST_F(Corvanto2FrameTest, ProgramsRunOnTheSimulatedMachineItOwns)
{
    Simulation* simulation = frame->GetSimulation();
    ASSERT_NE(simulation, nullptr);
    EXPECT_EQ(ActiveBackEnd.load(), static_cast<BackEnd*>(simulation));
    EXPECT_EQ(ActiveMachineState.load(), SimState);
    EXPECT_EQ(simulation->GetMachineState(), SimState);
    EXPECT_EQ(frame->GetParser().GetAttachedView(), SimState);

    // A direct text, on an interpreter of its own: 2 units at 10 units/s in real time.
    ActiveBackEnd.load()->RunText("G1 X2 Y1 F600");
    ASSERT_TRUE(PumpUntil(RunEnded));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateError | BackEnd::stateBreak), 0u);
    ExpectNear(ActiveBackEnd.load()->GetCurrentPosition(), Axes({2, 1}), 1e-9);

    // The loaded program, on the window's interpreter.
    frame->GetParser().NewMainText(root_.Write("part.nc", "%\nG1 X1 F600\nG0 Y3\n").string());
    ActiveBackEnd.load()->RunProgram();
    ASSERT_TRUE(PumpUntil(RunEnded));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateError | BackEnd::stateBreak), 0u);
    ExpectNear(ActiveBackEnd.load()->GetCurrentPosition(), Axes({1, 3}), 1e-9);
    EXPECT_EQ(ActiveBackEnd.load()->GetCursor(), 3);

    CloseFrame();
    EXPECT_EQ(ActiveBackEnd.load(), nullptr);
}

TEST_F(Corvanto2FrameTest, ClosingTheWindowStopsARunningProgramAndEndsTheMachine)
{
    ActiveBackEnd.load()->RunText("G1 X100 F60");
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->GetCurrentPosition()[0] > 0.02; }));
    // The run of 100 s is stopped, not waited for.
    CloseFrame();
    EXPECT_TRUE(wxTopLevelWindows.empty());
    EXPECT_EQ(ActiveBackEnd.load(), nullptr);
}

TEST_F(Corvanto2FrameTest, ThePollAsksTheOperatorWhenARunPausesAndGoesOnOrStops)
{
    ScriptedOperator op;
    op.window = frame;
    SetAskPresenter(&op);
    const std::string program = "%\nASKINT \"How far?\" I1 J50\nG1 X=#0 F600\nM0\nG1 Y1\n";
    frame->GetParser().NewMainText(root_.Write("ask.nc", program).string());

    // Answered: the number lands in #0, the breakpoint is confirmed, the run ends.
    op.replies = {{AskResultOk, {"3"}}, {AskResultOk, {}}};
    ActiveBackEnd.load()->RunProgram();
    ASSERT_TRUE(PumpUntil(RunEnded));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateError | BackEnd::stateBreak), 0u);
    ExpectNear(ActiveBackEnd.load()->GetCurrentPosition(), Axes({3, 1}), 1e-9);
    ASSERT_EQ(op.asked.size(), 2u) << frame->GetParser().GetMessage();
    EXPECT_EQ(op.asked[0], "How far?");
    EXPECT_TRUE(op.onGuiThread);
    EXPECT_TRUE(op.pausedWhileAsked);
    EXPECT_TRUE(op.inputDevicesOff);
    EXPECT_EQ(frame->GetModalDepth(), 0) << "on again after the question";

    // The breakpoint cancelled: the run stops there with the user break.
    op.asked.clear();
    op.replies = {{AskResultOk, {"5"}}, {AskResultCancel, {}}};
    frame->GetParser().Rewind();
    ActiveBackEnd.load()->RunProgram();
    ASSERT_TRUE(PumpUntil(RunEnded));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete),
              BackEnd::stateBreak);
    EXPECT_EQ(op.asked.size(), 2u);
    ExpectNear(ActiveBackEnd.load()->GetCurrentPosition(), Axes({5, 1}), 1e-9);
    EXPECT_EQ(frame->GetParser().GetErrorCode(), UserBreakError);
    SetAskPresenter(nullptr);
}

TEST_F(Corvanto2FrameTest, ViewShowsTheLogoThenTheMachineAndTracesItsMoves)
{
    GCodeGrafic* view = frame->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(TheGCodeGrafic, view);
    EXPECT_EQ(view->GetMachineState(), SimState);
    ASSERT_TRUE(PumpUntil([&] { return view->IsShownOnScreen(); }));

    // The application's idle handler drives the view once start-up is done.
    GCodeGrafic::EnableGraphicRendering();
    const auto idle = [&](auto done) {
        return PumpUntil([&] {
            view->OnIdle();
            return done();
        });
    };
    ASSERT_TRUE(idle([&] { return view->IsReady(); }));
    EXPECT_TRUE(view->IsLogoShown()) << "the first frame is the logo";
    // The poll then starts the live path at the machine: the machine comes into view.
    ASSERT_TRUE(idle([&] { return !view->IsLogoShown(); }));
    EXPECT_EQ(view->GetLivePath().Size(), 1);
    EXPECT_NE(view->GetMachineList(0), 0u);

    // The move halts halfway until the poll has put that point into the live path: on a
    // busy computer the window's thread may otherwise get no turn before the move ends.
    HaltwayClock clock(*frame->GetSimulation());
    clock.hold.Hold();
    frame->GetSimulation()->SetClock(&clock);
    const CloseFirst closeFirst{[&] {
        clock.hold.Release();
        if (frame) CloseFrame();
    }};
    ActiveBackEnd.load()->RunText("G1 X2 Y1 F600");
    const auto last = [&] { return view->GetLivePath().At(view->GetLivePath().Size() - 1); };
    ASSERT_TRUE(idle([&] { return last().pos[0] >= 1.0f && last().pos[0] < 2.0f; })) << "a point on the way";
    clock.hold.Release();
    ASSERT_TRUE(PumpUntil(RunEnded));
    ASSERT_TRUE(idle([&] { return last().pos[0] == 2.0f; })) << "the poll hands the end of the move over";
    EXPECT_FLOAT_EQ(last().pos[2], -1.0f) << "machine Y is GL -z";
    EXPECT_GT(view->GetLivePath().Size(), 2) << "points on the way";

    CloseFrame();
    EXPECT_EQ(TheGCodeGrafic, nullptr);
}

namespace {

DialogOperator::Finder QuestionField(int n)
{
    return [n](wxDialog& d) -> wxWindow* {
        return dynamic_cast<AskMsgDialog&>(d).GetPanel()->FindWindow(GetAskFieldId(n));
    };
}

// What a question dialog showed when it opened.
struct Asked {
    std::string title;
    std::string heading; // empty when hidden
    std::string message;
    std::vector<std::string> texts;
};

} // namespace

TEST_F(Corvanto2FrameTest, DemoRunAsksThroughTheOperatorDialogsAndGoesOnOrStops)
{
    InstallAskDialogs();
    const std::string program = "%\n#0=4\nP0=2\nP1=0.5\n"
                                "ASKINT \"How far?\" I1 J50\nG0 X=#0\n"
                                "ASKBOOL \"Go on?\"\nG0 Z=#0\n"
                                "ASKMULTI \"Pocket\";\"\";\"Sizes\";\"Enter the sizes\" I2\n"
                                "ASKVAL \"Width\" I0 J20\nASKVAL \"Depth\" I0 J5\nG0 Y=P0 Z=P1\n"
                                "M0\nG0 X0\n";
    frame->GetParser().NewMainText(root_.Write("ask.nc", program).string());

    std::vector<Asked> asked;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        auto& dialog = dynamic_cast<AskMsgDialog&>(d);
        Asked a{d.GetTitle().utf8_string(), "", dialog.GetMessage()->GetLabel().utf8_string(), {}};
        if (dialog.GetHeading()->IsShown()) a.heading = dialog.GetHeading()->GetLabel().utf8_string();
        for (int n = 0; n < AskMsgDialog::MaxFields; ++n)
            if (auto* field = wxDynamicCast(QuestionField(n)(d), wxTextCtrl)) a.texts.push_back(field->GetValue().utf8_string());
        asked.push_back(a);
    };
    // The number, a confirmation, the two sizes (Enter moves on, then confirms), the
    // breakpoint.
    op.steps = {
        DialogOperator::Type(QuestionField(0), "7"),
        DialogOperator::ClosingKey(QuestionField(0), WXK_RETURN),
        DialogOperator::Type(QuestionField(0), "12"),
        DialogOperator::KeyMovesFocus(QuestionField(0), WXK_RETURN, QuestionField(1)),
        DialogOperator::Type(QuestionField(1), "3"),
        DialogOperator::ClosingKey(QuestionField(1), WXK_RETURN),
    };
    op.boxAnswers = {wxID_OK, wxID_OK};
    ActiveBackEnd.load()->RunProgram();
    ASSERT_TRUE(PumpUntil(RunEnded, std::chrono::seconds(30)));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateError | BackEnd::stateBreak), 0u)
        << frame->GetParser().GetMessage();
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Enter number");
    EXPECT_EQ(asked[0].heading, "");
    EXPECT_EQ(asked[0].message, "How far?");
    EXPECT_EQ(asked[0].texts, (std::vector<std::string>{"4"}));
    EXPECT_EQ(asked[1].title, "Pocket");
    EXPECT_EQ(asked[1].heading, "Sizes");
    EXPECT_EQ(asked[1].message, "Enter the sizes");
    EXPECT_EQ(asked[1].texts, (std::vector<std::string>{"2.0", "0.5"}));
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0].message, "Go on?");
    EXPECT_EQ(op.boxes[0].caption, "Please confirm");
    EXPECT_EQ(op.boxes[0].style & (wxOK | wxCANCEL | wxYES_NO), wxOK | wxCANCEL);
    EXPECT_EQ(op.boxes[1].caption, "M0/M1 Breakpoint");
    // X from ASKINT (#0), Z first from the confirmation (#0 = 1), then Y and Z from the
    // sizes (P0, P1); the breakpoint confirmed, the last line ran.
    ExpectNear(ActiveBackEnd.load()->GetCurrentPosition(), Axes({0, 12, 3}), 1e-9);
    EXPECT_EQ(SimState->GetWordVar('P', 0), 12.0);
    EXPECT_EQ(SimState->GetWordVar('P', 1), 3.0);
    EXPECT_EQ(SimState->GetVar(0), 1.0);

    // Again, cancelling the sizes with Esc: the run stops there, the sizes unchanged.
    asked.clear();
    op.boxes.clear();
    op.steps = {
        DialogOperator::Type(QuestionField(0), "9"),
        DialogOperator::ClosingKey(QuestionField(0), WXK_RETURN),
        DialogOperator::Type(QuestionField(0), "15"),
        DialogOperator::ClosingKey(QuestionField(0), WXK_ESCAPE),
    };
    op.boxAnswers = {wxID_OK};
    frame->GetParser().Rewind();
    ActiveBackEnd.load()->RunProgram();
    ASSERT_TRUE(PumpUntil(RunEnded, std::chrono::seconds(30)));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete), BackEnd::stateBreak);
    EXPECT_EQ(frame->GetParser().GetErrorCode(), UserBreakError);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(op.boxes.size(), 1u) << "no breakpoint after the cancel";
    ExpectNear(ActiveBackEnd.load()->GetCurrentPosition(), Axes({9, 12, 1}), 1e-9);
    EXPECT_NE(SimState->GetWordVar('P', 0), 15.0);
    SetAskPresenter(nullptr);
}

TEST_F(Corvanto2FrameTest, ThePreviewedProgramRunsAndItsLivePathGrows)
{
    GCodeGrafic* view = frame->GetView();
    ASSERT_TRUE(PumpUntil([&] { return view->IsShownOnScreen(); }));
    const auto Idle = [&](auto done) {
        return PumpUntil([&] {
            view->OnIdle();
            return done();
        });
    };
    EXPECT_EQ(GetToolPathView(), view) << "the window's view is the interpreter's";
    GCodeGrafic::EnableGraphicRendering();
    ASSERT_TRUE(Idle([&] { return view->IsReady(); }));

    // A square of 20 x 10 at 20/s behind a rapid to its corner.
    const std::string program =
        root_.Write("square.nc", "%\nG0 X5 Y5\nG1 X25 F1200\nG1 Y15\nG1 X5\nG1 Y5\nM30\n").string();
    ASSERT_TRUE(frame->PreviewProgram(program));
    ASSERT_EQ(view->GetPathLists().size(), 1u);
    EXPECT_NEAR(view->GetTotalTime(), 60.0 / 20.0 + 5.0 / 100.0, 1e-9) << "the cuts and the rapid at 100/s";
    EXPECT_EQ(view->GetMachineState(), SimState) << "the view is back on the machine's state";
    EXPECT_EQ(frame->GetParser().GetAttachedView(), SimState) << "the program runs on the machine";
    ASSERT_TRUE(Idle([&] { return view->IsPathComplete() && !view->IsLogoShown(); }));
    ASSERT_TRUE(view->MakeCurrent());
    Screenshot("preview");

    // The demo run: the window's poll hands the machine's position to the view.
    const int before = view->GetLivePath().Size();
    ActiveBackEnd.load()->RunProgram();
    int seenWhileRunning = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            view->OnIdle();
            if (ActiveBackEnd.load()->IsBusy()) seenWhileRunning = view->GetLivePath().Size();
            return RunEnded();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(ActiveBackEnd.load()->GetFlags() & (BackEnd::stateError | BackEnd::stateBreak), 0u);
    const GcgToolPath& live = view->GetLivePath();
    ASSERT_TRUE(Idle([&] {
        const PathPoint& last = live.At(live.Size() - 1);
        return last.pos[0] == 5.0f && last.pos[2] == -5.0f;
    })) << "the run's end reaches the view: machine Y is GL -z";
    EXPECT_GT(seenWhileRunning, before + 5) << "points added while the machine moved";
    EXPECT_GT(live.Size(), seenWhileRunning - 1);
    EXPECT_EQ(live.At(live.Size() / 2).rgb, (std::array<float, 3>{0.0f, 1.0f, 1.0f})) << "cyan: the program's moves";
    EXPECT_EQ(view->GetToolPosition()[0], 5.0) << "the tool stands where the machine is";
    ASSERT_TRUE(Idle([&] { return view->GetPacing().GetLastRenderStart() > 0; }));
    view->Render();
    ASSERT_TRUE(view->MakeCurrent());
    Screenshot("after-run");

    // Nothing is previewed while the machine runs a program.
    frame->GetParser().Rewind();
    ActiveBackEnd.load()->RunText("G1 X80 F600");
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->IsBusy(); }));
    EXPECT_FALSE(frame->PreviewProgram(program));
    ActiveBackEnd.load()->Break(false);
    ASSERT_TRUE(PumpUntil(RunEnded));
}

TEST_F(Corvanto2FrameTest, ALongProgramShowsItsProgressAndCanBeCancelled)
{
    GCodeGrafic* view = frame->GetView();
    std::string text = "%\nG1 F1200\n";
    for (int i = 0; i < 3000; ++i) text += i % 2 ? "G1 X10\n" : "G1 X20\n";
    text += "M30\n";
    const std::string program = root_.Write("long.nc", text).string();

    {
        ProgressWatch watch;
        ASSERT_TRUE(frame->PreviewProgram(program));
        EXPECT_GT(watch.eventsWhileShown, 0) << "the window handles its events during the build";
        EXPECT_EQ(watch.range, frame->GetCodeList()->GetLineCount()) << "the program's lines";
        EXPECT_GE(watch.maxValue, 2000) << "the gauge follows the lines";
        EXPECT_NEAR(view->GetTotalTime(), 3000 * 10.0 / 20.0 + 0.5, 1e-6);
    }
    EXPECT_FALSE(ProgressDialogOpen()) << "closed with the build";

    {
        ProgressWatch watch;
        watch.cancel = true;
        EXPECT_FALSE(frame->PreviewProgram(program));
        EXPECT_TRUE(watch.cancelled);
        EXPECT_EQ(frame->GetParser().GetErrorCode(), UserBreakError) << frame->GetParser().GetMessage();
    }
    EXPECT_FALSE(ProgressDialogOpen());
    EXPECT_TRUE(view->IsPathComplete()) << "the build was ended";
    EXPECT_LT(view->GetTotalTime(), 3000 * 10.0 / 20.0) << "cut short";
    // The loaded program is built again from its start, whole.
    ASSERT_TRUE(frame->RebuildToolPath()) << frame->GetParser().GetMessage();
    EXPECT_NEAR(view->GetTotalTime(), 3000 * 10.0 / 20.0 + 0.5, 1e-6);
    EXPECT_FALSE(ProgressDialogOpen());

    // A short program needs no dialog.
    ProgressWatch none;
    ASSERT_TRUE(frame->PreviewProgram(root_.Write("short.nc", "%\nG1 X1 F600\nM30\n").string()));
    EXPECT_EQ(none.eventsWhileShown, 0);
}
