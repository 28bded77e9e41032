// Command lines and user macros against the run-control poll with a scripted back end:
// lines entered quickly run in order as one MDI run, the guards (homing skipped for G74,
// the machine state, a running program), the G79 rule, stopping drops the queue, and the
// user-macro commands with their buttons.
#include "runctl/CommandLines.h"

#include "RunControlFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window side of the command lines: the guards answer as set, every call recorded.
class CommandHost : public CommandLineHost {
public:
    // Keeps a reference to the scripted back end, so a StopJog from the command lines appears
    // among the back end's commands.
    explicit CommandHost(ScriptedBackEnd& backEnd) : backEnd_(backEnd) {}

    bool CheckHoming(bool proceed) override
    {
        calls.push_back(std::string("CheckHoming ") + (proceed ? "proceed" : "ask"));
        return homed;
    }
    bool CheckMachineReady(bool allowMaintenance, bool allowDoorOpen) override
    {
        // Both flags are written as digits: "CheckMachineReady 10" means maintenance is allowed
        // and an open door is not.
        calls.push_back("CheckMachineReady " + std::to_string(allowMaintenance) + std::to_string(allowDoorOpen));
        return ready;
    }
    bool CheckRight(int rightId, bool silent) override
    {
        calls.push_back("CheckRight " + std::to_string(rightId) + (silent ? " silent" : " aloud"));
        return hasRight;
    }
    void ReportMachineRunning() override { calls.push_back("MachineRunning"); }
    // Any variable other than the tool changer state reads as 0.
    double GetVar(int number) override { return number == CommandLines::ToolChangerStateVar ? var940 : 0.0; }
    void RunText(const std::string& text) override { run.push_back(text); }
    AxisVector GetCurrentPosition() override { return backEnd_.position; }
    int GetCurrTransNum() override { return offset; }
    void StopJog() override { backEnd_.StopJog(); }
    void ResetOffsetChanged() override { calls.push_back("ResetOffsetChanged"); }
    void EnableJogging() override { calls.push_back("EnableJogging"); }
    void SetStartChecked(bool on) override { calls.push_back(std::string("StartChecked ") + (on ? "on" : "off")); }
    void EnableMacroButtons(bool runOn, bool stopOn) override { buttons = {runOn, stopOn}; }

    // Compares whole entries, so the flags and words recorded with a call must match too.
    bool Called(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }

    // With these defaults each guard lets a command pass; a test changes just the one it is about.
    bool homed = true;
    bool ready = true;
    bool hasRight = true;
    double var940 = 1.0;
    int offset = 1;
    // The run button first, then the stop button. Starting both as true makes any later change
    // visible.
    std::pair<bool, bool> buttons{true, true};
    std::vector<std::string> calls;
    std::vector<std::string> run;

private:
    ScriptedBackEnd& backEnd_;
};

// The poll's host hands queued texts to the command lines, as the window does.
class PollHost : public RecordingHost {
public:
    void ExecuteCommandLine(const std::string& text) override
    {
        RecordingHost::ExecuteCommandLine(text);
        // Closes the loop between poll and command lines: a text taken from the queue is recorded
        // first, then executed, and so ends up in CommandHost::run.
        if (lines) lines->ExecuteCommandLine(text);
    }
    void EndMdiRun(bool completed) override
    {
        RecordingHost::EndMdiRun(completed);
        if (lines) lines->OnMdiRunEnded();
    }
    // A pointer, because the command lines are built after this host; it is null until the
    // fixture's constructor sets it.
    CommandLines* lines = nullptr;
};

class CommandLinesTest : public testing::Test {
protected:
    // Members are built in the order they are declared, so manualMode already holds its value when
    // RunControl is given it, and lines comes last because it needs run, state and host. The
    // poll's pointer to lines is set in the body to close the circle.
    CommandLinesTest() : state(poll), run(state, poll, manualMode), host(backEnd), lines(run, state, host)
    {
        poll.lines = &lines;
        backEnd.eStop = 0;
    }

    // One tick of the poll with the machine idle after what it ran.
    bool IdleTick()
    {
        // The back end reports its last job complete, so the poll either starts the next queued
        // line and returns true, or ends the run and returns false.
        backEnd.flags = BackEnd::stateComplete;
        return run.PollProgram(backEnd);
    }

    ScriptedBackEnd backEnd;
    PollHost poll;
    PrgExecState state;
    int manualMode = RunControl::ManualNone;
    RunControl run;
    CommandHost host;
    CommandLines lines;
};

TEST_F(CommandLinesTest, LinesEnteredWhileOneRunsRunInOrderAsOneRun)
{
    // The state before the run matters: Ready is what must come back when the MDI run ends.
    state.SetReady();
    backEnd.flags = BackEnd::stateBusy;
    lines.RunMdiCommand("G0 X1");
    lines.RunMdiCommand("G0 X2");
    lines.RunMdiCommand("G0 X3");
    EXPECT_EQ(host.run, std::vector<std::string>{"G0 X1"}) << "the later lines wait";
    // The first line started at once and two are waiting, as the back end is busy.
    EXPECT_EQ(run.GetMdiQueue().size(), 2u);
    EXPECT_EQ(manualMode, RunControl::ManualMdi);
    EXPECT_EQ(state.GetFlags(), PrgExecState::Mdi | PrgExecState::Running);
    EXPECT_TRUE(host.Called("StartChecked on"));

    // The first tick starts X2, the second X3, and the third finds the queue empty.
    EXPECT_TRUE(IdleTick());
    EXPECT_TRUE(IdleTick());
    EXPECT_FALSE(IdleTick()) << "the queue is empty: the run ends";
    EXPECT_EQ(host.run, (std::vector<std::string>{"G0 X1", "G0 X2", "G0 X3"}));
    EXPECT_EQ(manualMode, RunControl::ManualNone);
    EXPECT_EQ(state.GetFlags(), PrgExecState::Ready) << "the program's state comes back";
    ASSERT_EQ(poll.printed.size(), 2u) << "one pair of completion messages for the whole run";
    // rfind from position 0 tests for a prefix, which leaves the changing time out of the
    // comparison.
    EXPECT_EQ(poll.printed[0].rfind("Completed at: ", 0), 0u);
    EXPECT_EQ(poll.printed[1].rfind("Elapsed time: ", 0), 0u);
}

TEST_F(CommandLinesTest, GuardsOfAnMdiLine)
{
    // Homing is asked for every line but G74; a refusal changes nothing.
    const struct {
        // The first flags set what the guards answer; asksHoming and runs are what the command
        // must then do. The unhomed G74 rows show that homing is not merely answered but not asked
        // at all.
        const char* name;
        const char* text;
        bool homed, ready;
        bool asksHoming, runs;
    } cases[] = {
        {"homed machine", "G0 X1", true, true, true, true},
        {"unhomed, homing refused", "G0 X1", false, true, true, false},
        {"G74 skips the homing question", "G74", false, true, false, true},
        {"G74 with an axis", "G74 X0", false, true, false, true},
        {"machine not ready", "G0 X1", true, false, true, false},
        {"G74 on a machine not ready", "G74", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all the cases, so the records, mode and state left by the previous
        // case are reset first.
        host.calls.clear();
        host.run.clear();
        host.homed = c.homed;
        host.ready = c.ready;
        manualMode = RunControl::ManualNone;
        state.SetReady();
        lines.RunMdiCommand(c.text);
        EXPECT_EQ(host.Called("CheckHoming proceed"), c.asksHoming);
        // The machine check comes after homing and is skipped when homing is refused. For an
        // unhomed "G0 X1" the right side is false || !true, so no call; for an unhomed "G74" it is
        // false || !false, so the call is expected.
        EXPECT_EQ(host.Called("CheckMachineReady 00"), c.homed || !c.asksHoming) << "neither maintenance nor door";
        EXPECT_EQ(host.run.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(manualMode, c.runs ? RunControl::ManualMdi : RunControl::ManualNone);
        EXPECT_EQ(state.GetFlags(), c.runs ? (PrgExecState::Mdi | PrgExecState::Running) : PrgExecState::Ready);
        // Ends the run by hand in place of the poll, leaving neither the MDI mode nor the wrapped
        // state for the next case.
        if (c.runs) run.SetManualMode(RunControl::ManualNone), state.EndMdi();
    }
}

TEST_F(CommandLinesTest, ALineWhileAProgramRunsIsRefused)
{
    state.SetRunning();
    lines.RunMdiCommand("G0 X1");
    EXPECT_TRUE(host.Called("MachineRunning"));
    EXPECT_TRUE(host.run.empty());
    EXPECT_EQ(manualMode, RunControl::ManualNone);
    EXPECT_EQ(state.GetFlags(), PrgExecState::Running) << "the program's state is not wrapped";
}

TEST_F(CommandLinesTest, LengthMeasurementNeedsAKnownToolChanger)
{
    // With the state at 0 the bare G79 is dropped while "G79 Z5" still runs; with the state at 1
    // the bare form runs as well. The calls go to ExecuteCommandLine, the step that queued lines
    // also pass through.
    host.var940 = 0.0;
    lines.ExecuteCommandLine("G79");
    lines.ExecuteCommandLine("G79 Z5");
    host.var940 = 1.0;
    lines.ExecuteCommandLine("G79");
    EXPECT_EQ(host.run, (std::vector<std::string>{"G79 Z5", "G79"}));
}

TEST_F(CommandLinesTest, StoppingDropsTheQueue)
{
    // The three ways differ in their reach: 0 and 1 also stop the motion in progress, while 2
    // empties the queue and sends the back end nothing.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        host.run.clear();
        backEnd.commands.clear();
        backEnd.flags = BackEnd::stateBusy;
        lines.RunMdiCommand("G0 X1");
        lines.RunMdiCommand("G0 X2");
        lines.RunMdiCommand("G0 X3");
        if (how == 0) lines.StopMdiCommand();
        if (how == 1) lines.StopUserMacro();
        if (how == 2) run.ClearMdiQueue(); // the Stop button and feed hold
        EXPECT_TRUE(run.GetMdiQueue().empty());
        if (how < 2) {
            EXPECT_EQ(backEnd.commands, std::vector<std::string>{"StopJog"});
        }
        // Stopping does not leave the MDI mode by itself. The next tick finds no line waiting and
        // ends the run, so a single IdleTick already returns false.
        EXPECT_EQ(manualMode, RunControl::ManualMdi) << "the poll ends the run";
        EXPECT_FALSE(IdleTick());
        EXPECT_EQ(host.run, std::vector<std::string>{"G0 X1"}) << "nothing more starts";
        EXPECT_EQ(manualMode, RunControl::ManualNone);
        EXPECT_FALSE(state.IsRunning());
    }
}

TEST_F(CommandLinesTest, StopUserMacroOutsideAnMdiRun)
{
    lines.StopUserMacro();
    EXPECT_TRUE(backEnd.commands.empty()) << "nothing runs, nothing to stop";

    // A direct move is stopped and its mode ends here.
    manualMode = RunControl::ManualMove;
    // Both buttons are set on so that the change to off can be seen.
    host.buttons = {true, true};
    lines.StopUserMacro();
    EXPECT_EQ(backEnd.commands, std::vector<std::string>{"StopJog"});
    // No tick is needed here: for a direct move the call itself ends the mode, whereas an MDI run
    // waits for the poll.
    EXPECT_EQ(manualMode, RunControl::ManualNone);
    EXPECT_TRUE(host.Called("EnableJogging"));
    EXPECT_EQ(host.buttons, std::make_pair(false, false));
}

TEST_F(CommandLinesTest, UserMacroRunsItsFileWithTheGuards)
{
    state.SetReady();
    // Selection counts from 0 and macros from 1, so index 6 is macro 7, and its file name carries
    // the number with two digits: User07.txt.
    lines.OnUserMacroSelected(6);
    EXPECT_EQ(host.buttons, std::make_pair(true, false));
    // Selecting merely sets the buttons, so the right is checked silently; running the macro
    // checks it aloud.
    EXPECT_TRUE(host.Called("CheckRight 13090000 silent"));

    backEnd.flags = BackEnd::stateBusy;
    lines.RunSelectedUserMacro();
    EXPECT_EQ(host.run, std::vector<std::string>{"CALL \"User07.txt\""});
    EXPECT_TRUE(host.Called("CheckRight 13090000 aloud"));
    EXPECT_TRUE(host.Called("CheckMachineReady 10")) << "maintenance allowed, open door not";
    EXPECT_EQ(host.buttons, std::make_pair(false, true));

    // While it runs, another macro does nothing.
    host.calls.clear();
    lines.RunUserMacro(3);
    // An empty list shows that the macro was turned away before any guard was asked.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.run.size(), 1u);

    EXPECT_FALSE(IdleTick());
    EXPECT_EQ(host.buttons, std::make_pair(true, false)) << "the end of the run hands the buttons back";
}

TEST_F(CommandLinesTest, UserMacroRefusals)
{
    state.SetReady();
    host.hasRight = false;
    lines.RunUserMacro(1);
    // Index 0 is macro 1 again, reached by the other way of starting it, which must check the
    // right too.
    lines.OnUserMacroActivated(0);
    EXPECT_TRUE(host.run.empty()) << "no right";
    host.hasRight = true;

    // The nearest numbers outside the range on either side.
    for (int n : {0, 21}) lines.RunUserMacro(n);
    EXPECT_TRUE(host.run.empty()) << "only macros 1 to 20";

    state.SetRunning();
    lines.RunUserMacro(1);
    EXPECT_TRUE(host.run.empty()) << "a program runs";

    // Refused by the guards of the command itself: the buttons as they were.
    state.SetReady();
    lines.OnUserMacroSelected(0);
    // The right is granted and no program runs, so the refusal comes from the machine check inside
    // the command.
    host.ready = false;
    lines.RunUserMacro(1);
    EXPECT_TRUE(host.run.empty());
    EXPECT_EQ(manualMode, RunControl::ManualNone);

    host.ready = true;
    // The refused attempt must leave nothing behind that blocks this one. Index 19 is macro 20,
    // the last in the range.
    lines.OnUserMacroActivated(19);
    EXPECT_EQ(host.run, std::vector<std::string>{"CALL \"User20.txt\""});
}

} // namespace
