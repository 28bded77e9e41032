// Manual control against a scripted machine and a recording window: the machine-ready
// table (state x allowances), the homing question and its answers, jog start and stop
// with their guards, feed hold and resume, homing of all axes and of one, the park and
// zero targets (exclusion, "XY only", travel height, clamping, keep-out), the axis-to-zero
// keys, and the spindle and coolant toggles while idle and during a run.
#include "runctl/JogSettings.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "machine/BackEnd.h"

#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A machine whose state the test sets; commands are recorded as text.
class ScriptedMachine : public BackEnd {
public:
    int GetEStopState() override { return eStop; }
    std::int32_t GetSafetyStatus() override { return safety; }
    AxisVector GetCurrentPosition() override { return position; }
    bool GetInput(int signal) override { return inputs.count(signal) > 0; }
    void SetOutput(int signal, bool on) override { Log("SetOutput " + std::to_string(signal) + (on ? " on" : " off")); }
    void ForceOutput(int signal, bool on) override
    {
        Log("ForceOutput " + std::to_string(signal) + (on ? " on" : " off"));
    }
    void JogAxis(int axis, bool positive, double step, double speed, bool snap) override
    {
        Log("JogAxis " + std::to_string(axis) + (positive ? "+" : "-") + " step " + Num(step) + " speed " +
            Num(speed) + (snap ? " round" : ""));
    }
    void JogTwoAxes(int axis, bool positive, int axis2, bool positive2, double, double, bool) override
    {
        Log("JogTwoAxes " + std::to_string(axis) + (positive ? "+" : "-") + std::to_string(axis2) +
            (positive2 ? "+" : "-"));
    }
    void DirectMove(const AxisVector& target, double safeHeight, double speed, bool direct) override
    {
        moveTarget = target;
        moveHeight = safeHeight;
        Log("DirectMove speed " + Num(speed) + (direct ? " direct" : ""));
    }
    void StopJog() override { Log("StopJog"); }
    void HomeAxes(int mask) override { Log("HomeAxes " + std::to_string(mask)); }
    void UnlockDoor() override { Log("UnlockDoor"); }
    void Log(const std::string& line) { commands.push_back(line); }

    int eStop = -1;
    std::int32_t safety = 0;
    AxisVector position;
    std::set<int> inputs;
    AxisVector moveTarget;
    double moveHeight = 0.0;
    std::vector<std::string> commands;
};

class RecordingWindow : public ManualControlHost, public ProgramStateButtons {
public:
    void SetProgramState(int, bool) override {}
    int GetShownEStopState() override { return eStop; }
    int GetTrafficLight() override { return light; }
    bool CheckRight(int right, bool silent) override
    {
        if (!silent) asked.push_back(right);
        const bool held = missing.count(right) == 0;
        if (!held && !silent) Log("refused " + std::to_string(right));
        return held;
    }
    void Print(const std::string& text) override { printed.push_back(text); }
    void StartTimer1() override { Log("StartTimer1"); }
    void ResetHandwheelMode(bool) override {}
    bool IsRoundPosition() override { return round; }
    void EnableJogging() override { Log("EnableJogging"); }
    HomingAnswer AskHoming() override
    {
        ++questions;
        return answer;
    }
    bool ConfirmAxisHoming(const std::string& axis) override
    {
        Log("Confirm " + axis);
        return confirm;
    }
    bool IsSwitchCheckPassed() override { return false; }
    void RunMdiCommand(const std::string& text) override { Log("MDI " + text); }
    void ExecuteCommandLine(const std::string& text) override { Log("Line " + text); }
    void UpdateSpindleButtons() override { Log("UpdateSpindleButtons"); }
    void UpdateCoolantButtons() override { Log("UpdateCoolantButtons"); }
    double GetFeedOverride() override { return feed; }
    // As the main window: every change of the override is reported to manual control.
    void SetFeedOverride(double percent) override
    {
        const double before = feed;
        feed = percent;
        if (notes) notes->NoteFeedOverride(before, percent);
    }
    void ShowMoveButton(MoveButton button, bool pressed) override { buttons[button] = pressed; }
    bool IsXyOnly() override { return xyOnly; }
    void ChangeOffsetTo(const AxisVector& offset) override
    {
        newOffset = offset;
        Log("ChangeOffsetTo");
    }
    bool IsCameraOpen() override { return false; }
    void Log(const std::string& line) { calls.push_back(line); }
    bool Called(const std::string& line) const
    {
        for (const std::string& c : calls)
            if (c == line) return true;
        return false;
    }

    int eStop = RunControl::EStopReady;
    int light = RunControl::LightGreen;
    std::set<int> missing;
    std::vector<int> asked;
    bool round = true;
    HomingAnswer answer = CancelHoming;
    int questions = 0;
    bool confirm = true;
    double feed = 100.0;
    ManualControl* notes = nullptr;
    bool xyOnly = false;
    std::map<int, bool> buttons;
    AxisVector newOffset;
    std::vector<std::string> printed;
    std::vector<std::string> calls;
};

class ManualControlTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenLogFile(root_.Path()));
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        TheGeneralConfig.DemoMode = 0;
        TheMachineConfig.ParkPos = Axes({200, 300, 50});
        jog.SetTables({600, 1200, 3000, 0, 0}, {1, 0.1, 0, 0, 0}, true);
        jog.SetSpeedCap(120.0);
        jog.SelectSpeed(0); // 10 per second
        ActiveBackEnd = &machine;
        ActiveMachineState = RealState;
        machine.position = Axes({10, 20, 30});
    }
    void TearDown() override
    {
        ActiveBackEnd = nullptr;
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
        CloseLogFile();
    }
    bool Sent(const std::string& line) const
    {
        for (const std::string& c : machine.commands)
            if (c == line) return true;
        return false;
    }
    void Homed(bool on) { RealState->SetFlag(ManualControl::FlagHomed, on); }

    ScriptedMachine machine;
    RecordingWindow window;
    PrgExecState state{window};
    JogSettings jog;
    int mode = RunControl::ManualNone;
    ManualControl control{state, window, jog, mode};
};

// The window's override steps, as F+ and F- make them: the whole-number part, 1 below 20,
// 2 below 100, 3 above.
double StepFeed(double v, bool up)
{
    v = static_cast<int>(v);
    const double step = v < 20 ? 1 : v < 100 ? 2 : 3;
    return std::clamp(up ? v + step : v - step, 0.0, 150.0);
}

} // namespace

TEST(ManualGuards, MachineReadyByStateAndAllowances)
{
    const struct {
        int state;
        bool maintenance;
        bool door;
        int doorMode;
        bool ready;
    } cases[] = {
        {0, false, false, 0, true},  {7, false, false, 0, true},  {-1, false, false, 0, true},
        {5, false, true, 3, true},   {5, true, true, 2, false},   {5, true, false, 3, false},
        {6, true, false, 0, true},   {6, false, true, 3, false},  {1, true, true, 3, false},
        {2, true, true, 3, false},   {3, true, true, 3, false},   {4, true, true, 3, false},
        {8, true, true, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManualControl::IsReadyState(c.state, c.maintenance, c.door, c.doorMode), c.ready)
            << "state " << c.state << " maintenance " << c.maintenance << " door " << c.door << " mode "
            << c.doorMode;
}

TEST_F(ManualControlTest, ARefusedReadyCheckPrintsTheSafetyStatus)
{
    window.eStop = RunControl::EStopActive;
    machine.safety = -1062;
    EXPECT_FALSE(control.CheckMachineReady(true, true));
    ASSERT_EQ(window.printed.size(), 1u);
    EXPECT_EQ(window.printed[0], "Collision with ATC keepout area");
}

TEST_F(ManualControlTest, HomingQuestionAndItsAnswers)
{
    // Demo mode and "WarnHomeMode" 2 never ask.
    TheGeneralConfig.DemoMode = 1;
    EXPECT_TRUE(control.CheckHoming(true));
    TheGeneralConfig.DemoMode = 0;
    TheGeneralConfig.WarnHomeMode = 2;
    EXPECT_TRUE(control.CheckHoming(true));
    TheGeneralConfig.WarnHomeMode = 0;
    EXPECT_EQ(window.questions, 0);

    // Auto homing done: passes and switches output 27 on, without the homed flag.
    machine.inputs.insert(ManualControl::InputAutoHomingDone);
    EXPECT_TRUE(control.CheckHoming(true));
    EXPECT_TRUE(Sent("SetOutput 27 on"));
    EXPECT_FALSE(RealState->TestFlag(ManualControl::FlagHomed));
    machine.inputs.clear();

    // A red light refuses without asking.
    window.light = RunControl::LightRed;
    EXPECT_FALSE(control.CheckHoming(true));
    EXPECT_EQ(window.questions, 0);
    window.light = RunControl::LightGreen;

    window.answer = ManualControlHost::CancelHoming;
    EXPECT_FALSE(control.CheckHoming(true));
    EXPECT_EQ(window.questions, 1);

    // "No homing": the machine counts as homed; a fast jog's check (proceed false) still
    // refuses this once, and the next check passes without a question.
    window.answer = ManualControlHost::NoHoming;
    EXPECT_FALSE(control.CheckHoming(false));
    EXPECT_TRUE(RealState->TestFlag(ManualControl::FlagHomed));
    EXPECT_TRUE(control.CheckHoming(false));
    EXPECT_EQ(window.questions, 2);

    // "Home now" starts homing of all axes and refuses the action.
    Homed(false);
    window.answer = ManualControlHost::HomeNow;
    EXPECT_FALSE(control.CheckHoming(true));
    EXPECT_TRUE(Sent("HomeAxes -1"));
    EXPECT_EQ(mode, RunControl::ManualHoming);
}

TEST_F(ManualControlTest, JogStartsOnceAndOnlyWhenAllowed)
{
    Homed(true);
    control.JogStart(0, 1, -1, -1, 0);
    ASSERT_EQ(machine.commands.size(), 1u);
    EXPECT_EQ(machine.commands[0], "JogAxis 0+ step 0 speed 10 round");
    EXPECT_EQ(mode, RunControl::ManualMove);
    // A second start while the first runs does nothing; the release stops it.
    control.JogStart(1, -1, -1, -1, 0);
    EXPECT_EQ(machine.commands.size(), 1u);
    control.JogStop();
    EXPECT_TRUE(Sent("StopJog"));
    EXPECT_EQ(mode, RunControl::ManualNone);
    control.JogStop();
    EXPECT_EQ(machine.commands.size(), 2u) << "a release without a jog sends nothing";

    // Two axes, a step and a speed position.
    jog.SelectStep(1);
    control.JogStart(0, -1, 2, 1, 1);
    EXPECT_EQ(machine.commands.back(), "JogTwoAxes 0-1+");
    control.JogStop();

    // Without the Y right neither a Y jog nor a diagonal starts; the refusal is told.
    window.missing.insert(ManualControl::RightJogX + 100);
    const size_t before = machine.commands.size();
    control.JogStart(1, 1, -1, -1, 0);
    control.JogStart(0, 1, -1, 1, 1);
    EXPECT_EQ(machine.commands.size(), before);
    EXPECT_TRUE(window.Called("refused 11010200"));
    window.missing.clear();

    // A machine in emergency stop: nothing, and the reason is printed.
    window.eStop = RunControl::EStopActive;
    control.JogStart(0, 1, -1, -1, 0);
    EXPECT_EQ(machine.commands.size(), before);
    EXPECT_EQ(window.printed.size(), 1u);
}

TEST_F(ManualControlTest, FastJogsAskForHomingSlowOnesDoNot)
{
    window.answer = ManualControlHost::NoHoming;
    const struct {
        int position; // 0: 10/s, 1: 20/s, 3: rapid
        bool asks;
    } cases[] = {{0, false}, {1, true}, {3, true}};
    for (const auto& c : cases) {
        Homed(false);
        const int questions = window.questions;
        control.JogStart(2, 1, c.position, -1, 0);
        EXPECT_EQ(window.questions - questions, c.asks ? 1 : 0) << c.position;
        // An answer "No homing" still refuses that jog; a slow jog runs at once.
        EXPECT_EQ(mode, c.asks ? RunControl::ManualNone : RunControl::ManualMove) << c.position;
        control.JogStop();
    }
}

TEST_F(ManualControlTest, FeedHoldAndResume)
{
    window.feed = 80.0;
    control.FeedHold();
    EXPECT_DOUBLE_EQ(window.feed, 0.0);
    control.FeedResume();
    EXPECT_DOUBLE_EQ(window.feed, 80.0);
    window.feed = 50.0;
    control.FeedResume();
    EXPECT_DOUBLE_EQ(window.feed, 50.0) << "a second resume does nothing";

    // While homing runs, feed hold aborts it.
    mode = RunControl::ManualHoming;
    control.FeedHold();
    EXPECT_TRUE(Sent("StopJog"));
    EXPECT_EQ(mode, RunControl::ManualNone);
    EXPECT_DOUBLE_EQ(window.feed, 50.0);
}

// A hold made by bringing the override to 0 gives back, at a stop or Feed resume, the
// override the operator ran at before it: the last one that stood a while (the values a
// quick run of F- steps passes do not count); and it is over once the override leaves 0 by
// any control.
TEST_F(ManualControlTest, AHoldByTheOverrideGivesBackWhatTheOperatorRanAtAndEndsWhenTheOverrideLeavesZero)
{
    window.notes = &control;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    control.SetClock([&] { return now; });
    const auto ranAWhile = [&] { now += ManualControl::SettledFeedTime; };
    const auto down = [&] {
        while (window.feed > 0.0) window.SetFeedOverride(StepFeed(window.feed, false));
    };

    // 87 %, F- to 0: the hold gives back 87, at a stop as at Feed resume.
    window.SetFeedOverride(87.0);
    ranAWhile();
    down();
    EXPECT_DOUBLE_EQ(control.GetHeldFeedOverride(), 87.0);
    control.EndFeedHold();
    EXPECT_DOUBLE_EQ(window.feed, 87.0);
    EXPECT_DOUBLE_EQ(control.GetHeldFeedOverride(), 0.0);
    ranAWhile();
    down();
    control.FeedResume();
    EXPECT_DOUBLE_EQ(window.feed, 87.0);

    // F+ to 1 %: the machine moves again, the hold is over; a stop leaves the 1 %.
    ranAWhile();
    down();
    window.SetFeedOverride(StepFeed(window.feed, true));
    EXPECT_DOUBLE_EQ(window.feed, 1.0);
    EXPECT_DOUBLE_EQ(control.GetHeldFeedOverride(), 0.0);
    control.EndFeedHold();
    control.FeedResume();
    EXPECT_DOUBLE_EQ(window.feed, 1.0) << "no stale hold";

    // From 100 in quick steps to 59, run there, then F- to 0: the program ran at 59.
    window.SetFeedOverride(100.0);
    ranAWhile();
    while (window.feed > 60.0) window.SetFeedOverride(StepFeed(window.feed, false));
    ASSERT_DOUBLE_EQ(window.feed, 59.0);
    ranAWhile();
    down();
    control.EndFeedHold();
    EXPECT_DOUBLE_EQ(window.feed, 59.0);

    // A quick raise before the steps down: the value that stood counts.
    window.SetFeedOverride(50.0);
    ranAWhile();
    window.SetFeedOverride(70.0);
    down();
    control.EndFeedHold();
    EXPECT_DOUBLE_EQ(window.feed, 50.0);

    // F- pressed slowly, each value run at: the last before 0.
    window.SetFeedOverride(5.0);
    while (window.feed > 0.0) {
        ranAWhile();
        window.SetFeedOverride(StepFeed(window.feed, false));
    }
    control.EndFeedHold();
    EXPECT_DOUBLE_EQ(window.feed, 1.0);

    // Pause at 40 takes 40, whatever came before; a pendant setting 0 at once takes the
    // value it left.
    window.SetFeedOverride(40.0);
    control.FeedHold();
    control.EndFeedHold();
    EXPECT_DOUBLE_EQ(window.feed, 40.0);
    ranAWhile();
    window.SetFeedOverride(0.0);
    control.FeedResume();
    EXPECT_DOUBLE_EQ(window.feed, 40.0);
}

TEST_F(ManualControlTest, HomingAllAxesOneAxisAndStop)
{
    control.HomeAxes(-1);
    EXPECT_TRUE(Sent("HomeAxes -1"));
    EXPECT_EQ(mode, RunControl::ManualHoming);
    // A second press stops it.
    control.HomeAxes(-1);
    EXPECT_EQ(machine.commands.back(), "StopJog");
    mode = RunControl::ManualNone;

    // One axis after the confirmation; declined, nothing.
    window.confirm = false;
    control.HomeAxes(1);
    EXPECT_TRUE(window.Called("Confirm Y"));
    EXPECT_EQ(mode, RunControl::ManualNone);
    window.confirm = true;
    control.HomeAxes(1);
    EXPECT_EQ(machine.commands.back(), "HomeAxes 2");
    mode = RunControl::ManualNone;

    // By the custom macro: G74 with the axis.
    TheMachineConfig.HomingOrder = MachineConfig::CustomHomingOrder;
    control.HomeAxes(0);
    EXPECT_TRUE(window.Called("MDI G74 X0"));
    mode = RunControl::ManualNone;
    control.HomeAxes(-1);
    EXPECT_TRUE(window.Called("MDI G74"));
    mode = RunControl::ManualNone;
    TheMachineConfig.HomingOrder = 0;

    // Maintenance allows it, an open door never, whatever the door mode; no right, no homing.
    const size_t before = machine.commands.size();
    TheGeneralConfig.SafetyDoorMode = 3;
    window.eStop = RunControl::EStopDoorOpen;
    control.HomeAxes(-1);
    window.eStop = RunControl::EStopReady;
    window.missing.insert(ManualControl::RightHoming);
    control.HomeAxes(-1);
    EXPECT_EQ(machine.commands.size(), before);
    window.missing.clear();
    window.eStop = RunControl::EStopMaintenance;
    control.HomeAxes(-1);
    EXPECT_EQ(machine.commands.back(), "HomeAxes -1");
}

TEST_F(ManualControlTest, ParkAndZeroTargets)
{
    Homed(true);
    TheMachineConfig.Axes[3].ExcludeG28 = true;
    machine.position = Axes({10, 20, 30, 7});
    const struct {
        const char* name;
        AxisVector target;
        bool xyOnly;
        AxisVector expected;
        double travel;
    } cases[] = {
        {"a lower target travels at the current Z", Axes({200, 300, 5, 90}), false, Axes({200, 300, 5, 7}), 30},
        {"a higher target raises Z first", Axes({200, 300, 80}), false, Axes({200, 300, 80, 7}), 80},
        {"XY only keeps Z and what follows", Axes({200, 300, 80, 90}), true, Axes({200, 300, 30, 7}), 30},
        {"outside the soft limits is clamped", Axes({900, -900, 600}), false, Axes({500, -101, 502, 7}), 502},
    };
    for (const auto& c : cases) {
        const ManualControl::MovePlan plan = ManualControl::PlanDirectMove(machine.position, c.target, c.xyOnly);
        ExpectNear(plan.target, c.expected, 1e-9);
        EXPECT_DOUBLE_EQ(plan.travelZ, c.travel) << c.name;
        EXPECT_FALSE(plan.hitsKeepout) << c.name;
    }

    // The park button: a move to the park position; the second press stops it.
    control.MoveToPark();
    ExpectNear(machine.moveTarget, Axes({200, 300, 50, 7}), 1e-9);
    EXPECT_DOUBLE_EQ(machine.moveHeight, 50);
    EXPECT_EQ(machine.commands.back(), "DirectMove speed 10");
    EXPECT_TRUE(window.buttons[ManualControlHost::ParkButton]);
    EXPECT_TRUE(control.IsDirectMoveActive());
    control.MoveToPark();
    EXPECT_EQ(machine.commands.back(), "StopJog");
    EXPECT_FALSE(window.buttons[ManualControlHost::ParkButton]);
    EXPECT_EQ(mode, RunControl::ManualNone);

    // The zero button: the work zero of the active offset in machine coordinates.
    RealState->SetCurrTransNum(1);
    RealState->SelectCurrTrans();
    RealState->SetCurrOffsetVec(Axes({100, 50, 10}));
    window.xyOnly = true;
    control.MoveToZero();
    ExpectNear(machine.moveTarget, Axes({100, 50, 30, 7}), 1e-9);
    EXPECT_TRUE(window.buttons[ManualControlHost::ZeroButton]);
    control.EndDirectMove();
    EXPECT_FALSE(window.buttons[ManualControlHost::ZeroButton]);
    EXPECT_FALSE(control.IsDirectMoveActive());
}

TEST_F(ManualControlTest, AKeepoutHitMovesNothingAndReleasesTheButton)
{
    Homed(true);
    TheGeneralConfig.AtcHasKeepout = true;
    TheGeneralConfig.AtcKeepoutMin = Point3D(100.0, 100.0, 0.0);
    TheGeneralConfig.AtcKeepoutMax = Point3D(150.0, 400.0, 100.0);
    control.MoveToPark(); // (10, 20, 30) to (200, 300, 50) crosses the box
    EXPECT_EQ(machine.commands.size(), 0u);
    EXPECT_EQ(mode, RunControl::ManualNone);
    ASSERT_EQ(window.printed.size(), 1u);
    EXPECT_EQ(window.printed[0], "Collision with ATC keepout area");
    EXPECT_FALSE(window.buttons[ManualControlHost::ParkButton]);
    EXPECT_FALSE(control.IsDirectMoveActive());
}

TEST_F(ManualControlTest, AxisToZeroKeysMoveOneAxisAndStopOnRelease)
{
    Homed(true);
    RealState->SetCurrTransNum(1);
    RealState->SelectCurrTrans();
    RealState->SetCurrOffsetVec(Axes({0, 700, 0}));
    machine.position = Axes({10, 20, 30});
    // Y's program zero lies at machine Y 700, beyond the soft limit: clamped to 501.
    control.MoveAxisToZero(1);
    ExpectNear(machine.moveTarget, Axes({10, 501, 30}), 1e-9);
    EXPECT_EQ(mode, RunControl::ManualMove);
    control.MoveAxisToZero(2);
    EXPECT_EQ(machine.commands.size(), 1u) << "a second key during the move does nothing";
    // The release stops it even when the machine is no longer ready.
    window.eStop = RunControl::EStopActive;
    control.MoveAxisToZero(-1);
    EXPECT_EQ(machine.commands.back(), "StopJog");
    EXPECT_EQ(mode, RunControl::ManualNone);
    window.eStop = RunControl::EStopReady;

    // Through the keep-out test as every direct move.
    TheGeneralConfig.AtcHasKeepout = true;
    TheGeneralConfig.AtcKeepoutMin = Point3D(0.0, 100.0, 0.0);
    TheGeneralConfig.AtcKeepoutMax = Point3D(50.0, 200.0, 100.0);
    control.MoveAxisToZero(1);
    EXPECT_EQ(machine.commands.size(), 2u);
    EXPECT_EQ(mode, RunControl::ManualNone);
    EXPECT_EQ(window.printed.back(), "Collision with ATC keepout area");
}

TEST_F(ManualControlTest, OffsetToCameraHasTheGuardsOfTheAxisReset)
{
    RealState->SetVar(978, 5.0);
    RealState->SetVar(979, -3.0);
    machine.position = Axes({10, 20, 30});
    control.SetOffsetToCamera(); // G53 active: refused
    EXPECT_FALSE(window.Called("ChangeOffsetTo"));
    RealState->SetCurrTransNum(1);
    RealState->SelectCurrTrans();
    window.missing.insert(ManualControl::RightChangeOffsets);
    control.SetOffsetToCamera();
    EXPECT_FALSE(window.Called("ChangeOffsetTo"));
    window.missing.clear();
    control.SetOffsetToCamera();
    ExpectNear(window.newOffset, Axes({15, 17, 30}), 1e-9);
}

TEST_F(ManualControlTest, OutputTogglesIdleAndDuringARun)
{
    // Idle: command lines.
    control.ToggleOutput(ManualControl::KindSpindleCw);
    EXPECT_TRUE(window.Called("Line M3"));
    RealState->SetFlag(ManualControl::FlagMist);
    control.ToggleOutput(ManualControl::KindMist);
    EXPECT_TRUE(window.Called("Line M9"));

    // During a run: the flood output is forced at once, the spindle stays.
    state.SetRunning();
    window.calls.clear();
    control.ToggleOutput(ManualControl::KindFlood);
    EXPECT_TRUE(Sent("ForceOutput 8 on"));
    EXPECT_TRUE(RealState->TestFlag(ManualControl::FlagFlood));
    EXPECT_TRUE(window.Called("UpdateCoolantButtons"));
    const size_t before = machine.commands.size();
    control.ToggleOutput(ManualControl::KindSpindleCw);
    EXPECT_EQ(machine.commands.size(), before);
    EXPECT_FALSE(window.Called("Line M3"));
    // Without the button's right nothing switches.
    window.missing.insert(ManualControl::RightFlood);
    control.ToggleOutput(ManualControl::KindFlood);
    EXPECT_EQ(machine.commands.size(), before);
    EXPECT_TRUE(RealState->TestFlag(ManualControl::FlagFlood));
}

TEST_F(ManualControlTest, EnablesFollowStateModeAndRun)
{
    const struct {
        int eStop;
        int mode;
        bool running;
        int doorMode;
        bool allowed, outputs, spindle, maintenance, homing;
    } cases[] = {
        {-1, 0, false, 0, true, true, true, false, true},
        {0, 2, false, 0, false, true, false, false, false},
        {0, 3, false, 0, false, false, false, false, true},
        {0, 0, true, 0, false, true, false, false, false},
        {5, 0, false, 3, true, false, false, true, true},
        {5, 0, false, 2, false, false, false, true, false},
        {6, 0, false, 0, true, true, true, true, true},
        {1, 0, false, 0, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        machine.eStop = c.eStop;
        mode = c.mode;
        TheGeneralConfig.SafetyDoorMode = c.doorMode;
        if (c.running)
            state.SetRunning();
        else
            state.Clear();
        const ManualEnables e = control.ComputeEnables();
        const std::string name = "state " + std::to_string(c.eStop) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(e.allowed, c.allowed) << name;
        EXPECT_EQ(e.outputs, c.outputs) << name;
        EXPECT_EQ(e.spindle, c.spindle) << name;
        EXPECT_EQ(e.maintenance, c.maintenance) << name;
        EXPECT_EQ(e.homing, c.homing) << name;
        EXPECT_EQ(e.running, c.running) << name;
    }
}
