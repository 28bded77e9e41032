// The main window: its message block (the frame publishes its message list, and its 40 ms
// poll brings lines from other threads onto the screen, in the list and in its mirrors)
// and the simulated machine it owns, which is the active back end without hardware.
#include "core/MessageSink.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"
#include "interpreter/AskPrompt.h"
#include "machine/MachineState.h"
#include "motion/Simulation.h"
#include "view3d/GCodeGrafic.h"

#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

// The operator in front of the window: answers each question from a script and notes
// what it was asked, and on which thread.
class ScriptedOperator : public AskPresenter {
public:
    AskReply Present(const AskPrompt& prompt) override
    {
        asked.push_back(prompt.GetMessage());
        BackEnd* backEnd = ActiveBackEnd.load();
        onGuiThread = onGuiThread && wxIsMainThread();
        pausedWhileAsked = pausedWhileAsked && backEnd && !backEnd->IsBusy() &&
                           (backEnd->GetFlags() & BackEnd::statePause);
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
};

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

    ActiveBackEnd.load()->RunText("G1 X2 Y1 F600");
    ASSERT_TRUE(PumpUntil(RunEnded));
    const auto last = [&] { return view->GetLivePath().At(view->GetLivePath().Size() - 1); };
    ASSERT_TRUE(idle([&] { return last().pos[0] == 2.0f; })) << "the poll hands the end of the move over";
    EXPECT_FLOAT_EQ(last().pos[2], -1.0f) << "machine Y is GL -z";
    EXPECT_GT(view->GetLivePath().Size(), 2) << "points on the way";

    CloseFrame();
    EXPECT_EQ(TheGCodeGrafic, nullptr);
}
