// The run-control part of the 40 ms poll against a scripted back end: how a run ends for
// each back-end state and interpreter end state, the operator prompt, queued MDI texts,
// the emergency-stop tracker with its deferred actions and the traffic-light outputs.
#include "RunControlFakes.h"

#include "core/ErrorText.h"
#include "core/Error_t.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds one run control with its fakes and a clock that moves only when a test assigns `now`.
// GoogleTest builds a new fixture for each test, but not for each row of a table inside one, so
// loops must reset what they compare.
class RunControlTest : public testing::Test {
protected:
    // Members are built in declaration order, not in the order written here: `manualMode` and
    // `host` have to stay declared above `state` and `run`, which receive them.
    RunControlTest() : state(host), run(state, host, manualMode)
    {
        // 10:20:30 local time, a run of 1 h 2 min 5 s.
        std::tm local{};
        // tm_mon counts from 0, so 11 is December, and tm_year counts from 1900. A tm_isdst of -1
        // lets mktime work out daylight saving, so the printed time is 10:20:30 in whatever time
        // zone the test runs.
        local.tm_year = 126, local.tm_mon = 11, local.tm_mday = 14, local.tm_hour = 10, local.tm_min = 20,
        local.tm_sec = 30, local.tm_isdst = -1;
        end = std::chrono::system_clock::from_time_t(std::mktime(&local));
        // 3725 s = 1 * 3600 + 2 * 60 + 5, which the completion message shows as 01:02:05.
        now = end - std::chrono::seconds(3725);
        // The lambda reads `now` at the time of the call, so assigning `now` is enough to move the
        // clock of a run already started.
        run.SetClock([this] { return now; });
    }
    // A program run started at `now` on the back end, which then ends at `end`.
    void StartRun()
    {
        // The clock must jump after BeginProgramRun, or the run would have no length. `now` is not
        // set back here, so a second call in the same test starts its run at `end` already.
        state.SetLoaded();
        state.SetRunning();
        run.BeginProgramRun(backEnd);
        now = end;
    }

    // A fresh run control on the host, for one case of a table; a run started now lasts
    // until `end`.
    struct CaseRun {
        // Build it before setting any answer on the host, because the body replaces the host's
        // contents. The back end is not touched: its flags and commands carry over from the
        // previous row.
        explicit CaseRun(RunControlTest& test) : state(test.host), run(state, test.host, mode)
        {
            // Assigning into the existing object keeps it at the same address, so `state` and
            // `run`, already built on it, go on using it. It also wipes whatever their
            // construction may have recorded.
            test.host = RecordingHost();
            test.now = test.end - std::chrono::seconds(3725);
            run.SetClock([&test] { return test.now; });
        }
        // `state` and `mode` come before `run` because `run` is constructed from both.
        PrgExecState state;
        int mode = RunControl::ManualNone;
        RunControl run;
    };

    int manualMode = RunControl::ManualNone;
    RecordingHost host;
    ScriptedBackEnd backEnd;
    PrgExecState state;
    RunControl run;
    // `end` is fixed by the constructor; `now` is what the injected clocks return.
    std::chrono::system_clock::time_point now, end;
};

} // namespace

TEST_F(RunControlTest, TheEndOfARunFollowsTheBackEndAndTheInterpreter)
{
    // The messages a run ends with: only a program that went to its end (its own end
    // included: M2, M30, EXIT) says "Completed at"; a stop says when and where it stopped,
    // an error that it ended by one.
    using Lines = std::vector<std::string>;
    // The trailing space belongs to the text, as the messages are compared character by character.
    const Lines completed = {"Completed at: 10:20:30 ", "Elapsed time: 01:02:05 "};
    const std::string erred = "Ended by an error at: 10:20:30 ";
    // Builds the expected text from the same error table as the program, so a reworded message
    // does not break the rows. The row with -1004 expects the parser's own message instead.
    const auto reason = [](std::int32_t code) { return GetErrorText(Error_t(code)) + " line 18"; };
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::int32_t endState;
        std::int32_t errorCode;
        std::int32_t flagsAfter;
        std::int32_t stopLine;
        std::int32_t selected;
        int listMode;
        bool rewindEnabled;
        std::int32_t lastStopLine;
        Lines printed;
    };
    const Case cases[] = {
        {"completed", BackEnd::stateComplete, 0, 0, PrgExecState::Completed, 0, 37, 0, true, 0, completed},
        {"M30 rewinds", BackEnd::stateComplete, 4, 0, PrgExecState::Ready, 0, 1, 0, false, 0, completed},
        {"EXIT stops one line on", BackEnd::stateComplete, 5, 0, PrgExecState::Stopped, 21, 21, 0, true, 21, completed},
        {"single step stops silently", BackEnd::stateComplete, 6, 0, PrgExecState::Stopped, 21, 21, 0, true, 21, {}},
        {"stopped (end state 3)", BackEnd::stateComplete, 3, 0, PrgExecState::Stopped, 20, 20, 0, true, 0,
         {"Stopped at: 10:20:30 line 20"}},
        {"stopped without an error of the interpreter", BackEnd::stateBreak, 0, 0, PrgExecState::Stopped, 20, 20, 0,
         true, 0, {"Stopped at: 10:20:30 line 20"}},
        {"break: resumable at the error line", BackEnd::stateBreak, 3, -100, PrgExecState::Stopped, 18, 18, 0, true, 18,
         {reason(-100), "Stopped at: 10:20:30 line 18"}},
        {"door open: resumable", BackEnd::stateBreak, 3, -106, PrgExecState::Stopped, 18, 18, 0, true, 18,
         {reason(-106), "Stopped at: 10:20:30 line 18"}},
        {"arc lost: resumable", BackEnd::stateBreak | BackEnd::stateError, 3, -107, PrgExecState::Stopped, 18, 18, 0,
         true, 18, {reason(-107), "Stopped at: 10:20:30 line 18"}},
        {"program error: cleared and marked", BackEnd::stateError | BackEnd::stateComplete, 3, -1004, 0, 20, 18, 2,
         true, 0, {"bad word line 18", erred}},
        {"resume refused for want of its macro: resumable, nothing ran",
         BackEnd::stateError | BackEnd::stateComplete, 3, RunControl::ErrorResumeRefused, PrgExecState::Stopped, 18,
         18, 0, true, 18, {reason(RunControl::ErrorResumeRefused), erred}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes first in the row: its constructor resets the host, so the answers set below would
        // be lost if it were built after them.
        CaseRun fresh(*this);
        PrgExecState& caseState = fresh.state;
        RunControl& caseRun = fresh.run;
        caseState.SetLoaded();
        caseState.SetRunning();
        caseRun.BeginProgramRun(backEnd);
        now = end;
        backEnd.flags = c.flags;
        backEnd.cursor = 20;
        host.endState = c.endState;
        host.errorCode = c.errorCode;
        host.errorLine = 18;
        host.parserLine = 37;
        // A next file is on offer in every row, so a missing "Load" line is due to how the run
        // ended and not to an empty drop folder.
        host.dropFile = "next.nc";

        // False because no queued MDI text was started; the tests with a queue get true from the
        // same call.
        EXPECT_FALSE(caseRun.PollProgram(backEnd));
        EXPECT_EQ(caseState.GetFlags(), c.flagsAfter);
        EXPECT_EQ(caseState.GetStopLine(), c.stopLine);
        EXPECT_EQ(host.selected, c.selected);
        EXPECT_EQ(host.listMode, c.listMode);
        EXPECT_EQ(caseRun.GetLastStopLine(), c.lastStopLine);
        EXPECT_TRUE(host.Saw("Checked 1 off")) << "the Start button springs back";
        EXPECT_TRUE(host.Saw(c.rewindEnabled ? "Enabled 6 on" : "Enabled 6 off"));
        EXPECT_TRUE(host.Saw("BindSelection on"));
        EXPECT_EQ(caseRun.GetTrafficLight(), RunControl::LightYellow) << "green turns yellow";
        EXPECT_EQ(host.printed, c.printed);
        // The expected messages double as the mark of a finished program. The single-step row also
        // has stateComplete but expects no text, so it must neither load the next file nor count a
        // part.
        EXPECT_EQ(host.Saw("Load next.nc"), c.printed == completed)
            << "only a program that went to its end makes way for the next file of the drop folder";
        EXPECT_EQ(host.Saw("Part finished"), c.printed == completed) << "and counts a part";
    }
}

// Both rows finish normally and differ only in `dropFileChanged`, so the missing part can come
// from nothing else. The next file is loaded either way.
TEST_F(RunControlTest, AProgramOfTheDropFolderChangedWhileItRanMakesNoPart)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        CaseRun fresh(*this);
        fresh.state.SetLoaded();
        fresh.state.SetRunning();
        fresh.run.BeginProgramRun(backEnd);
        now = end;
        backEnd.flags = BackEnd::stateComplete;
        host.endState = 0;
        host.errorCode = 0;
        host.dropFile = "a.nc";
        host.dropFileChanged = changed;
        EXPECT_FALSE(fresh.run.PollProgram(backEnd));
        EXPECT_EQ(host.Saw("Part finished"), !changed);
        // Kept by the drop folder, it is its next file again.
        EXPECT_TRUE(host.Saw("Load a.nc"));
    }
}

TEST_F(RunControlTest, AnMdiRunEndsAsItsLastTextEnded)
{
    // The texts queued behind one that failed or was stopped do not run.
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::vector<std::string> printed;
        const char* ended;
    };
    const Case cases[] = {
        {"completed", BackEnd::stateComplete, {"Completed at: 10:20:30 ", "Elapsed time: 01:02:05 "}, "EndMdiRun"},
        {"refused by the interpreter", BackEnd::stateError | BackEnd::stateComplete,
         {"Ended by an error at: 10:20:30 "}, "EndMdiRun not completed"},
        {"stopped", BackEnd::stateBreak, {"Stopped at: 10:20:30 "}, "EndMdiRun not completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseRun fresh(*this);
        PrgExecState& caseState = fresh.state;
        RunControl& caseRun = fresh.run;
        // The stop is set before BeginMdiRun because the end of the MDI run has to bring back the
        // state that held before it.
        caseState.SetStopped(5);
        caseRun.BeginMdiRun(AxisVector());
        now = end;
        caseRun.QueueMdi("G79");
        backEnd.flags = c.flags;
        // An exact comparison, not a bit test: the refused row has stateComplete set as well, but
        // together with stateError, and must not start the next text.
        const bool next = c.flags == BackEnd::stateComplete;
        EXPECT_EQ(caseRun.PollProgram(backEnd), next);
        EXPECT_EQ(host.Saw("Execute G79"), next) << "the queued text runs only after one that completed";
        // After a completed text the first poll started "G79", so a second one, now with an empty
        // queue, is needed to end the run. In the other rows the first poll has already ended it.
        if (next) caseRun.PollProgram(backEnd);
        EXPECT_TRUE(caseRun.GetMdiQueue().empty());
        EXPECT_EQ(caseRun.GetManualMode(), RunControl::ManualNone);
        EXPECT_EQ(caseState.GetFlags(), PrgExecState::Stopped) << "the program's state comes back";
        EXPECT_EQ(host.printed, c.printed);
        EXPECT_TRUE(host.Saw(c.ended));
        EXPECT_FALSE(host.Saw("Part finished")) << "an MDI run makes no part";
    }
}

// Covers the two ways an error is reported: -1004 marks the span and prints the parser's message,
// while -100 prints a general text with the line added and leaves the program startable.
TEST_F(RunControlTest, ErrorsAreReportedWithTheirLine)
{
    StartRun();
    backEnd.flags = BackEnd::stateError;
    host.errorCode = -1004;
    host.errorLine = 9;
    run.PollProgram(backEnd);
    EXPECT_EQ(host.marked.line, 9);
    EXPECT_EQ(host.marked.column, 4);
    EXPECT_EQ(host.marked.length, 3);
    ASSERT_FALSE(host.printed.empty());
    EXPECT_EQ(host.printed.front(), "bad word line 9");
    EXPECT_FALSE(state.IsStartable()) << "a program with an error cannot be started";

    // Cleared because the checks below look at the first message, which would otherwise still be
    // the one from the first half.
    host.printed.clear();
    // Loads the program again as well, which is needed because the error above left it
    // unstartable. `errorLine` is still 9.
    StartRun();
    backEnd.flags = BackEnd::stateBreak;
    host.errorCode = -100;
    run.PollProgram(backEnd);
    ASSERT_FALSE(host.printed.empty());
    EXPECT_NE(host.printed.front().find(" line 9"), std::string::npos) << host.printed.front();
    EXPECT_TRUE(state.IsStartable());
}

// The cursor feeds both the selected line and the progress: 42 of the host's 100 lines gives
// "Progress 42/100 2". The Start button must stay pressed, so "Checked 1 off" may not appear yet.
TEST_F(RunControlTest, WhileBusyThePollFollowsTheLine)
{
    StartRun();
    backEnd.flags = BackEnd::stateBusy;
    backEnd.cursor = 42;
    EXPECT_FALSE(run.PollProgram(backEnd));
    EXPECT_EQ(host.selected, 42);
    EXPECT_TRUE(host.Saw("Progress 42/100 2"));
    EXPECT_TRUE(state.IsRunning());
    EXPECT_FALSE(host.Saw("Checked 1 off"));
}

// A feed hold is given back once a stop is in force (the break, or a stop macro running
// after one), never while the stop only waits for the end of a deferred-stop section.
TEST_F(RunControlTest, AFeedHoldEndsOnlyOnceTheStopIsInForce)
{
    // The busy bit does not decide: stateBreak or stateStopping ends the hold with it, and the
    // last row does so without it. stateDeferredBreak alone keeps the hold.
    const struct {
        std::uint32_t flags;
        bool ends;
    } cases[] = {
        {BackEnd::stateBusy, false},
        {BackEnd::stateBusy | BackEnd::stateDeferredBreak, false},
        {BackEnd::stateBusy | BackEnd::stateBreak, true},
        {BackEnd::stateBusy | BackEnd::stateStopping, true},
        {BackEnd::stateStopping | BackEnd::stateBreak, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Only the host is renewed, which is enough to forget an "EndFeedHold" from the row
        // before; `run` and `state` carry on and are started again.
        host = RecordingHost();
        StartRun();
        backEnd.flags = c.flags;
        run.PollProgram(backEnd);
        EXPECT_EQ(host.Saw("EndFeedHold"), c.ends);
    }
}

// Calls EndOfRun directly, without the poll around it, so the log holds just the dialog's own
// steps and can be compared as a whole.
TEST_F(RunControlTest, APausedRunAsksAndGoesOnOrBreaks)
{
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        StartRun();
        // Cleared after StartRun, because starting switches the traffic light and those outputs
        // would spoil the exact comparison of the commands.
        host.log.clear();
        backEnd.commands.clear();
        backEnd.flags = BackEnd::statePause;
        host.answer = answer;
        run.EndOfRun(backEnd, 3);
        // The order matters: the prompt is shown before the question and withdrawn after it, and
        // the timer is started whatever the answer was.
        EXPECT_EQ(host.log, (std::vector<std::string>{"Prompt on", "Ask", "Prompt off", "StartTimer"}))
            << "the poll knows the question stands while it is shown";
        EXPECT_EQ(backEnd.commands, std::vector<std::string>{answer ? "Resume" : "Break"});
        EXPECT_TRUE(state.IsRunning()) << "the program state stays running";
    }
}

// Three texts take three polls, each returning true; the fourth finds the queue empty, returns
// false and ends the run. The flags stay at stateComplete throughout, so each poll sees the text
// before it as finished.
TEST_F(RunControlTest, QueuedMdiTextsStartOnePerIdleTickThenTheRunEnds)
{
    state.SetStopped(5);
    run.BeginMdiRun(AxisVector());
    for (const char* text : {"G0 X1", "G0 X2", "G0 X3"}) run.QueueMdi(text);
    backEnd.flags = BackEnd::stateComplete;
    for (const char* text : {"G0 X1", "G0 X2", "G0 X3"}) {
        // Without this, a text started in an earlier pass could satisfy the check of a later one.
        host.log.clear();
        EXPECT_TRUE(run.PollProgram(backEnd)) << "the tick ends after starting " << text;
        EXPECT_TRUE(host.Saw(std::string("Execute ") + text));
        EXPECT_TRUE(host.printed.empty()) << "no end-of-run messages yet";
    }
    // The position now differs from the one at the start of the run, which adds Moved to the
    // restored state. AnMdiRunEndsAsItsLastTextEnded leaves the position alone and gets plain
    // Stopped back.
    backEnd.position[0] = 3.0;
    EXPECT_FALSE(run.PollProgram(backEnd));
    EXPECT_EQ(state.GetFlags(), PrgExecState::Stopped | PrgExecState::Moved)
        << "the stop is restored and the move marked";
    EXPECT_EQ(run.GetManualMode(), RunControl::ManualNone);
    EXPECT_EQ(host.printed.size(), 2u) << "an MDI run ends with the completion messages too";
    EXPECT_TRUE(host.Saw("EndMdiRun")) << "the MDI window takes lines again";
}

TEST_F(RunControlTest, AStopConditionDropsQueuedMdiTexts)
{
    // An emergency stop while an MDI run stands: the queue is dropped at once, and a text
    // queued afterwards does not start on a machine that is not ready.
    backEnd.eStop = 0;
    // A first poll in the ready state, so that the emergency stop below arrives as a change.
    run.UpdateEstop(backEnd);
    run.BeginMdiRun(AxisVector());
    run.QueueMdi("G0 X1");
    run.QueueMdi("G0 X2");
    backEnd.eStop = RunControl::EStopActive;
    // No PollProgram in between: the tracker empties the queue itself.
    run.UpdateEstop(backEnd);
    EXPECT_TRUE(run.GetMdiQueue().empty());

    run.QueueMdi("G0 X3");
    host.ready = false;
    // The running text itself went to its end: the machine's state alone holds the rest.
    backEnd.flags = BackEnd::stateComplete;
    // With the same flags and a ready machine this poll would start the text and return true. Here
    // it drops the text and ends the run instead.
    EXPECT_FALSE(run.PollProgram(backEnd));
    EXPECT_FALSE(host.Saw("Execute G0 X3"));
    EXPECT_TRUE(run.GetMdiQueue().empty());
    EXPECT_EQ(run.GetManualMode(), RunControl::ManualNone) << "the MDI run ended";
}

// Follows one tracker through ready, emergency stop and release, with the log and commands cleared
// between the stages. The expected outputs show 25 as yellow and 24 as red.
TEST_F(RunControlTest, EStopTrackerDefersItsActionsAndDrivesTheTrafficLight)
{
    // A connected machine's first poll: the ready state counts as a release.
    backEnd.eStop = 0;
    run.UpdateEstop(backEnd);
    EXPECT_TRUE(host.Saw("ShowEStop 0"));
    EXPECT_TRUE(host.Saw("StartupMacro"));
    EXPECT_EQ(backEnd.commands, std::vector<std::string>{"Output 25 on"}) << "yellow";

    // Pressed during homing: the outputs go off only once homing has ended.
    host.log.clear();
    backEnd.commands.clear();
    run.SetManualMode(RunControl::ManualHoming);
    backEnd.eStop = RunControl::EStopActive;
    run.UpdateEstop(backEnd);
    EXPECT_EQ(run.GetDeferredAction(), RunControl::DeferredOutputsOff);
    EXPECT_FALSE(host.Saw("AllOutputsOff"));
    EXPECT_EQ(backEnd.commands, (std::vector<std::string>{"Output 25 off", "Output 24 on"})) << "red";
    // A second poll with nothing changed: the waiting action must neither run nor get lost while
    // homing lasts.
    run.UpdateEstop(backEnd);
    EXPECT_EQ(run.GetDeferredAction(), RunControl::DeferredOutputsOff) << "still waiting";
    backEnd.commands.clear();
    run.SetManualMode(RunControl::ManualNone);
    // The emergency-stop state is the same as before; leaving homing is what lets the waiting
    // action run. The light is already red, so "Break" is the sole command.
    run.UpdateEstop(backEnd);
    EXPECT_EQ(run.GetDeferredAction(), 0);
    EXPECT_TRUE(host.Saw("AllOutputsOff"));
    EXPECT_TRUE(host.Saw("ClearSpindle"));
    EXPECT_EQ(backEnd.commands, std::vector<std::string>{"Break"}) << "no output written twice";

    // Released in handwheel mode: state 7, yellow, the release actions wait.
    host.log.clear();
    backEnd.commands.clear();
    run.SetManualMode(RunControl::ManualHandwheel);
    // The back end reports 0, but in handwheel mode the tracker shows 7 in its place, so this does
    // not count as a release and the startup macro stays out.
    backEnd.eStop = 0;
    run.UpdateEstop(backEnd);
    EXPECT_EQ(run.GetShownEStopState(), RunControl::EStopHandwheel);
    EXPECT_TRUE(host.Saw("ShowEStop 7"));
    EXPECT_EQ(run.GetDeferredAction(), 0) << "7 is no release";
    EXPECT_EQ(run.GetTrafficLight(), RunControl::LightYellow);
    EXPECT_FALSE(host.Saw("StartupMacro"));
}

TEST_F(RunControlTest, TheStartSwitchesTheGreenLightAndThePollTheYellowOneAfterTheRun)
{
    // Yellow has to be on first, so that the start can be seen to switch it off before it switches
    // green on.
    backEnd.eStop = 0; // ready: yellow
    run.UpdateEstop(backEnd);
    backEnd.commands.clear();
    StartRun();
    EXPECT_EQ(backEnd.commands, (std::vector<std::string>{"Output 25 off", "Output 26 on"}))
        << "green before the back end runs";
    backEnd.commands.clear();
    backEnd.flags = BackEnd::stateBusy;
    // Both calls are made, as either could write an output; while the run lasts the light stays
    // green and nothing is written.
    run.PollProgram(backEnd);
    run.UpdateEstop(backEnd);
    EXPECT_TRUE(backEnd.commands.empty()) << "the running poll writes no output";
    backEnd.flags = BackEnd::stateComplete;
    run.PollProgram(backEnd);
    run.UpdateEstop(backEnd);
    EXPECT_EQ(backEnd.commands, (std::vector<std::string>{"Output 26 off", "Output 25 on"}));
}

// Brings a door or alarm state into a running program. Where it breaks the run, the outputs-off
// action does not run in that poll; in the end macro, execution mode 3, the run is not broken that
// way and the outputs go off at once.
TEST_F(RunControlTest, ADoorOpeningDuringARunBreaksItByTheDoorMode)
{
    struct Case {
        const char* name;
        int doorMode;
        int eStop;
        int execMode;
        bool breaks;
    };
    const Case cases[] = {
        {"door, mode 2", 2, RunControl::EStopDoorOpen, 0, true},
        // The machine stops on the door itself, the outputs off; outputs switched off behind
        // its back while a section streams would leave its module waiting in the cut.
        {"door, mode 1", 1, RunControl::EStopDoorOpen, 0, true},
        {"alarm, any mode", 0, RunControl::EStopAlarm, 0, true},
        {"door in the end macro", 2, RunControl::EStopDoorOpen, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        backEnd.commands.clear();
        PrgExecState caseState(host);
        int caseMode = RunControl::ManualNone;
        RunControl caseRun(caseState, host, caseMode);
        backEnd.eStop = 0;
        // Settles the tracker on ready, so that the state set below is a change. The outputs
        // written here are cleared again before the checks.
        caseRun.UpdateEstop(backEnd);
        caseState.SetLoaded();
        caseState.SetRunning();
        backEnd.flags = BackEnd::stateBusy;
        host.doorMode = c.doorMode;
        host.execMode = c.execMode;
        backEnd.commands.clear();
        backEnd.eStop = c.eStop;
        caseRun.UpdateEstop(backEnd);
        EXPECT_EQ(host.Saw("DeferredStopNotice"), c.breaks);
        // "Break" comes first in all rows, the end macro included, where it belongs to the
        // outputs-off action. The notice and "AllOutputsOff" are what tell the two cases apart.
        EXPECT_EQ(backEnd.commands.front() == "Break", true) << "broken at once, or by the outputs-off action";
        EXPECT_EQ(host.Saw("AllOutputsOff"), !c.breaks);
        EXPECT_EQ(caseRun.GetTrafficLight(), RunControl::LightRed);
    }
}

// The back end's -1 equals the tracker's starting state, so no change is shown. The light is
// written all the same, with no "off" before it because no other light was on.
TEST_F(RunControlTest, DemoModeShowsItsOwnStateOnly)
{
    host.demo = true;
    backEnd.eStop = -1;
    run.UpdateEstop(backEnd);
    EXPECT_FALSE(host.Saw("ShowEStop -1")) << "no change from the initial -1";
    EXPECT_EQ(run.GetDeferredAction(), 0);
    EXPECT_EQ(backEnd.commands, std::vector<std::string>{"Output 24 on"})
        << "the first tick writes the (red) light once";
}

TEST(RunControlTextTest, ProgressAndTimeTexts)
{
    // 25 * 100 / 200 = 12.50. With a count of 0 there is no percentage, and the text stays empty.
    EXPECT_EQ(RunControl::LineProgressText(25, 200), "Line 25/200 = 12.50% ");
    EXPECT_EQ(RunControl::LineProgressText(0, 0), "");
    // The span is in seconds: 360061 s is 100 h, 1 min and 1 s. Hours do not wrap at 24 and may
    // take more than two digits.
    EXPECT_EQ(RunControl::FormatSpan("Elapsed time: %H:%M:%S ", 100 * 3600 + 61), "Elapsed time: 100:01:01 ");
    // "%q" uses up no value, so "7" still goes to "%d", and "%%" becomes a single percent sign.
    EXPECT_EQ(RunControl::FillConversions("%s line %d %q 100%%", {"bad", "7"}), "bad line 7 %q 100%")
        << "unknown conversions stay, values are never read beyond";
    EXPECT_EQ(RunControl::FillConversions("%s %s %s", {"a"}), "a %s %s");
}

// Mode 2 stops a jog even when the safety check passes; mode 3 stops homing regardless, but a jog
// only when the check fails; mode 1 does not stop even an unsafe handwheel move.
TEST_F(RunControlTest, AnOpenDoorStopsManualMovesByTheDoorMode)
{
    struct Case {
        const char* name;
        int doorMode;
        int mode;
        bool safe;
        bool stops;
    };
    const Case cases[] = {
        {"mode 2 stops a jog", 2, RunControl::ManualMove, true, true},
        {"mode 3 stops homing", 3, RunControl::ManualHoming, true, true},
        {"mode 3 lets a safe jog go on", 3, RunControl::ManualMove, true, false},
        {"mode 3 stops an unsafe jog", 3, RunControl::ManualMove, false, true},
        {"mode 1 stops nothing", 1, RunControl::ManualHandwheel, false, false},
        {"no manual action", 2, RunControl::ManualNone, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backEnd.commands.clear();
        // Busy, so that the manual action counts as still under way and is not ended for idleness
        // instead.
        backEnd.flags = BackEnd::stateBusy;
        backEnd.safe = c.safe;
        host.doorMode = c.doorMode;
        // Sets the shown state directly, without a tracker poll, so no output or break command
        // gets into the record.
        run.SetShownEStopState(RunControl::EStopDoorOpen);
        run.SetManualMode(c.mode);
        run.SuperviseManualActions(backEnd);
        // The test for an empty record must come first, since front() on an empty vector is
        // undefined.
        EXPECT_EQ(!backEnd.commands.empty() && backEnd.commands.front() == "StopJog", c.stops);
    }
}

// Goes through three endings on one run control: a direct move, homing and a plain jog. The first
// two are ended once the busy flag is gone; the jog is left alone.
TEST_F(RunControlTest, DirectMovesAndHomingEndWhenTheMachineIsIdle)
{
    run.SetShownEStopState(RunControl::EStopReady);
    host.directMove = true;
    run.SetManualMode(RunControl::ManualMove);
    backEnd.flags = BackEnd::stateBusy;
    run.SuperviseManualActions(backEnd);
    EXPECT_EQ(run.GetManualMode(), RunControl::ManualMove) << "still moving";
    backEnd.flags = 0;
    run.SuperviseManualActions(backEnd);
    EXPECT_EQ(run.GetManualMode(), RunControl::ManualNone);
    EXPECT_TRUE(host.Saw("EndDirectMove"));

    // Switched off so that the manual mode alone identifies the homing run; the flags are still 0,
    // so one call is enough to end it.
    host.directMove = false;
    run.SetManualMode(RunControl::ManualHoming);
    run.SuperviseManualActions(backEnd);
    EXPECT_EQ(run.GetManualMode(), RunControl::ManualNone);
    EXPECT_TRUE(host.Saw("ClearToolPath"));
    EXPECT_TRUE(host.Saw("EndHoming"));

    // A jog started by a hotkey (no direct move) is ended by the jog code, not here.
    host.log.clear();
    // The machine is idle here too, yet the mode must remain: without a direct move, idleness
    // alone does not end ManualMove.
    run.SetManualMode(RunControl::ManualMove);
    run.SuperviseManualActions(backEnd);
    EXPECT_EQ(run.GetManualMode(), RunControl::ManualMove);
}
