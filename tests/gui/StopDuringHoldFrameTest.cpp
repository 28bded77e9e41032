// Stop while a feed hold holds the machine, in the real window: against the emulated
// module (the real driver; the stop and the override reach the machine's worker through
// its mailbox) and in demo mode. The hold is made with Pause or with F- (the override
// brought to 0 %), the stop with the Stop button or with Esc (the same command), in the
// cut or inside a section whose stop is deferred (M53 P0 .. M53 P1). What is checked is
// the machine: where it stands, its spindle output, the override it runs at.
//
// Outside a section the stop ends the run where the machine stands: the shipped stop
// macro lifts Z and stops the spindle, at the override from before the hold. Inside a
// section the machine stays held, with a notice, and the status line and the message list
// show the pending stop while it waits; once the operator resumes, the section runs to its
// end and the run stops there, without the moves after it.
#include "app/FrameIds.h"
#include "app/ParameterStartup.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "motion/SafetyHost.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "users/ParameterPackage.h"

#include "ModuleFrameFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/statusbr.h>

#include <chrono>
#include <sstream>
#include <string>

namespace {

// Hotkey commands, as the shipped keys run them: Pause, Shift+Pause, F-, Esc.
constexpr int FeedHoldCommand = 48;
constexpr int FeedResumeCommand = 49;
constexpr int FeedPlusCommand = 56;
constexpr int FeedMinusCommand = 57;
constexpr int StopCommand = 97;

constexpr int SpindlePin = 24;
constexpr double CutZ = 10.0;
constexpr double SafeZ = 80.0;
constexpr double CutEndX = 30.0;

enum class HoldBy { Pause, FeedMinus };
enum class StopBy { Button, Esc };

struct HoldCase {
    const char* name;
    bool module;
    HoldBy hold;
    StopBy stop;
    bool section; // the cut lies in a section whose stop is deferred
};

std::string PrintCase(const testing::TestParamInfo<HoldCase>& info) { return info.param.name; }

// A cut along X at Z 10 with the spindle on, then one along Y; `section` puts the first
// in a section whose stop is deferred.
std::string CutProgram(bool section)
{
    std::ostringstream text;
    text << "%\nG17 G21 G90\nS1000 M3\nG0 Z50\nG0 X0 Y0\nG1 Z" << CutZ << " F600\n"
         << (section ? "M53 P0\n" : "") << "G1 X" << CutEndX << " F600\n"
         << (section ? "M53 P1\n" : "") << "G1 Y50 F600\nG0 Z60\nM5\nM30\n";
    return text.str();
}

} // namespace

class StopDuringHoldTest : public ModuleFrameTest {
protected:
    void SetUp() override
    {
        // As the application: the table exists before the window, which takes it over.
        TheHotkeys = new Hotkeys();
        ModuleFrameTest::SetUp();
        // The shipped mill's macros, with the stop's lift and spindle off asked for.
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(GetResourceSubDir("defaults") + "/3-axis mill.ini", PartMacros));
        TheGeneralConfig.RetractZ = true;
        TheGeneralConfig.SpindleOff = true;
        TheMachineConfig.SafeZLevel = SafeZ;
        TheGeneralConfig.MaxS = 24000.0;
    }
    void TearDown() override
    {
        ModuleFrameTest::TearDown();
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
    // The machine of the case: the module connected (its spindle output on a pin), or demo
    // mode as the window starts without one.
    void Begin(bool module)
    {
        onModule_ = module;
        if (module) {
            ASSERT_NO_FATAL_FAILURE(Connect());
            ASSERT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::SpindleForwardOut, SpindlePin, "spindle"));
            // The release's start-up actions are over.
            ASSERT_TRUE(PumpUntil([&] { return !Machine().IsBusy(); }, std::chrono::seconds(30)));
        }
        MarkHomed();
    }
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    void Command(int command) { TheHotkeys->DispatchHardKey(command, KeyEdge::Pressed); }
    bool Idle() { return !Machine().IsBusy() && !frame->GetExecState().IsRunning(); }
    // The machine's position: the module's step counters, or the simulated machine's.
    AxisVector Position()
    {
        if (!onModule_) return Machine().GetCurrentPosition();
        const auto snapshot = module_->Emulator().GetSnapshot();
        AxisVector at;
        // The module counts four to a step.
        for (int axis = 0; axis < 3; ++axis)
            at[axis] = snapshot.counters[axis] / (4.0 * TheMachineConfig.Axes[static_cast<size_t>(axis)].Resolution);
        return at;
    }
    // The spindle as the machine has it: the module's output, or the simulated machine's
    // speed.
    bool SpindleOn()
    {
        if (!onModule_) return Machine().GetSpindleSpeed() != 0.0;
        const OutputSignal* output = TheIoMapping.GetOutput(SafetySignal::SpindleForwardOut);
        const IoModuleBase* module = output->modules[0];
        const int bit = module->GetOutputBit(output->pins[0].GetPinNumber() - module->GetFirstPin());
        return ((ModuleOutputs() >> bit) & 1u) != 0;
    }
    // Starts the program and holds it in the cut along X.
    void StartAndHold(const std::string& program, HoldBy hold)
    {
        frame->LoadNcFile(root_.Write("cut.nc", program).string(), "");
        ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << root_.Read("log.txt");
        frame->StartButton();
        ASSERT_TRUE(PumpUntil([&] { return Position()[0] > 3.0; }, std::chrono::seconds(20))) << root_.Read("log.txt");
        ASSERT_NEAR(Position()[2], CutZ, 1e-3);
        ASSERT_TRUE(SpindleOn());
        if (hold == HoldBy::Pause) {
            Command(FeedHoldCommand);
        } else {
            for (int press = 0; press < 200 && frame->GetFeedOverride() > 0.0; ++press) Command(FeedMinusCommand);
        }
        ASSERT_EQ(frame->GetFeedOverride(), 0.0);
        ASSERT_TRUE(StandsStill()) << "the hold holds";
    }
    // The machine stands (one position over a few polls of the window).
    bool StandsStill()
    {
        AxisVector last = Position();
        int same = 0;
        return PumpUntil(
            [&] {
                const AxisVector now = Position();
                same = (now - last).Length() < 1e-9 ? same + 1 : 0;
                last = now;
                return same >= 10;
            },
            std::chrono::seconds(10));
    }
    // The status line's first field (the loaded file, or a pending stop).
    std::string StatusLine() { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }
    void Stop(StopBy stop)
    {
        if (stop == StopBy::Button) frame->StopButton();
        else Command(StopCommand);
    }

    bool onModule_ = false;
};

class StopDuringHoldCaseTest : public StopDuringHoldTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(StopDuringHoldCaseTest, TheStopNeverTurnsTheHoldIntoTheCut)
{
    const HoldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin(c.module));
    ASSERT_NO_FATAL_FAILURE(StartAndHold(CutProgram(c.section), c.hold));
    const AxisVector held = Position();
    Stop(c.stop);

    if (c.section) {
        // The stop waits for the section's end: the machine stays held, and says so.
        ASSERT_TRUE(StandsStill());
        EXPECT_LT((Position() - held).Length(), 1e-9) << "no cut on after the stop";
        EXPECT_TRUE(Machine().IsBusy());
        EXPECT_TRUE(SpindleOn());
        EXPECT_EQ(frame->GetFeedOverride(), 0.0);
        EXPECT_NE(frame->GetDeferredStopNotice().find("stays held"), std::string::npos)
            << "'" << frame->GetDeferredStopNotice() << "'";
        // The window says so for as long as the stop waits (no desktop notice needed): the
        // status line and the message list; the close names the waiting stop and what
        // lets it take effect.
        EXPECT_TRUE(PumpUntil([&] { return StatusLine() == RunControl::PendingStopStatus(true); }))
            << "'" << StatusLine() << "'";
        EXPECT_TRUE(Messages(RunControl::PendingStopText(true)));
        EXPECT_TRUE(SaveScreenshotIn(frame, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
        messages.clear();
        frame->Close();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, RunControl::PendingStopRefusal(true));
        EXPECT_TRUE(Machine().IsBusy()) << "the close was refused";
        // Resumed: the section runs to its end, and the run stops there.
        Command(FeedResumeCommand);
        EXPECT_EQ(frame->GetFeedOverride(), 100.0);
    }
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    const AxisVector end = Position();
    EXPECT_NEAR(end[0], c.section ? CutEndX : held[0], 1e-3) << "X stands where the stop took effect";
    EXPECT_NEAR(end[1], 0.0, 1e-3) << "nothing after the stop ran";
    EXPECT_NEAR(end[2], SafeZ, 1e-3) << "the stop macro lifted the tool";
    EXPECT_FALSE(SpindleOn()) << "the stop macro stopped the spindle";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_FALSE(Messages("Completed at: "));
    EXPECT_EQ(frame->GetFeedOverride(), 100.0) << "the hold is over";
    EXPECT_EQ(Machine().GetFeedOverride(), 100.0);
    EXPECT_TRUE(frame->GetDeferredStopNotice().empty()) << "the notice goes with the run";
    EXPECT_EQ(StatusLine().find("Stop pending"), std::string::npos) << "the status line's file comes back: " << StatusLine();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, StopDuringHoldCaseTest,
    testing::Values(HoldCase{"ModulePauseButton", true, HoldBy::Pause, StopBy::Button, false},
                    HoldCase{"ModuleFeedMinusEsc", true, HoldBy::FeedMinus, StopBy::Esc, false},
                    HoldCase{"ModulePauseEscSection", true, HoldBy::Pause, StopBy::Esc, true},
                    HoldCase{"ModuleFeedMinusButtonSection", true, HoldBy::FeedMinus, StopBy::Button, true},
                    HoldCase{"DemoPauseEsc", false, HoldBy::Pause, StopBy::Esc, false},
                    HoldCase{"DemoFeedMinusButton", false, HoldBy::FeedMinus, StopBy::Button, false},
                    HoldCase{"DemoPauseButtonSection", false, HoldBy::Pause, StopBy::Button, true},
                    HoldCase{"DemoFeedMinusEscSection", false, HoldBy::FeedMinus, StopBy::Esc, true}),
    PrintCase);

// Stopped by the e-stop, an alarm input or the safety door (door mode 2) while held: the
// run ends where the machine stands with the module's outputs off (the open door refuses
// the stop macro's lift, and with it the macro's M5), the window showing the spindle as the
// module has it, and the override the hold took is given back for the next program.
// The stop macro's lift, refused while the stop holds, is not reported as made.
enum class OutsideStop { EStop, Alarm, Door };

struct OutsideCase {
    const char* name;
    OutsideStop stop;
    HoldBy hold;
};

class HeldRunStoppedFromOutsideTest : public StopDuringHoldTest, public testing::WithParamInterface<OutsideCase> {};

TEST_P(HeldRunStoppedFromOutsideTest, TheRunEndsStandingWithItsOutputsOffAndTheOverrideGivenBack)
{
    const OutsideCase& c = GetParam();
    // The switches on the module's input bits 0, 2 and 3 (pins 10, 12 and 13).
    constexpr int EStopBit = 0;
    constexpr int AlarmBit = 2;
    constexpr int DoorBit = 3;
    TheGeneralConfig.SafetyDoorMode = 2;
    ASSERT_NO_FATAL_FAILURE(Begin(true));
    TheIoMapping.UnassignInput(SafetySignal::EStopIn);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::EStopIn, 10, false, "E-Stop"));
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::Alarm1In, 12, false, "alarm"));
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, 13, false, "door"));
    ASSERT_NO_FATAL_FAILURE(StartAndHold(CutProgram(false), c.hold));
    const AxisVector held = Position();

    const int bit = c.stop == OutsideStop::EStop ? EStopBit : c.stop == OutsideStop::Alarm ? AlarmBit : DoorBit;
    module_->Emulator().SetInput(bit, true);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    const AxisVector end = Position();
    EXPECT_NEAR(end[0], held[0], 1e-3) << "no cut on after the stop";
    EXPECT_NEAR(end[1], held[1], 1e-3);
    EXPECT_NE(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_FALSE(Messages("Completed at: "));
    EXPECT_EQ(Messages("PrgStop Macro retract Z"), end[2] > CutZ + 1e-3) << "reported as the module moved";
    EXPECT_EQ(frame->GetFeedOverride(), 100.0) << "the hold is over";
    EXPECT_EQ(Machine().GetFeedOverride(), 100.0);
    EXPECT_FALSE(SpindleOn()) << "the stop switched the module's outputs off";
    // The window shows the spindle as the module has it.
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(SpindleOn(), frame->GetDisplayedSpindleSpeed() != 0.0);
    EXPECT_EQ(SpindleOn(), frame->GetGuiHandler().IsChecked(7)) << "the spindle lamp";
    if (c.stop == OutsideStop::Door) {
        // The door must be closed for any motion (door mode 2): the stop's lift is left
        // out, the operator told so, and the run's end names the door, resumable.
        EXPECT_NEAR(end[2], held[2], 1e-3) << "nothing moved with the door open";
        EXPECT_TRUE(Messages("The safety door is open: the tool is not lifted at the end of the run."));
        EXPECT_TRUE(Messages("safety door is open line "));
        EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    }
    module_->Emulator().SetInput(bit, false);
}

INSTANTIATE_TEST_SUITE_P(Stops, HeldRunStoppedFromOutsideTest,
                         testing::Values(OutsideCase{"EStopPause", OutsideStop::EStop, HoldBy::Pause},
                                         OutsideCase{"EStopFeedMinus", OutsideStop::EStop, HoldBy::FeedMinus},
                                         OutsideCase{"AlarmPause", OutsideStop::Alarm, HoldBy::Pause},
                                         OutsideCase{"DoorPause", OutsideStop::Door, HoldBy::Pause}),
                         [](const testing::TestParamInfo<OutsideCase>& info) { return info.param.name; });

// A section whose stop is deferred reaches to the program's end: a stop made in it ends
// the run at the end, which is then no completed run and counts no part; on the module
// and in demo mode.
class StopDeferredToTheEndTest : public StopDuringHoldTest, public testing::WithParamInterface<bool> {};

TEST_P(StopDeferredToTheEndTest, CountsNoPart)
{
    ASSERT_NO_FATAL_FAILURE(Begin(GetParam()));
    MachineState& state = *ActiveMachineState.load();
    const double parts = state.GetVar(919);
    ASSERT_NO_FATAL_FAILURE(
        StartAndHold("%\nS1000 M3\nG0 Z50\nG0 X0 Y0\nG1 Z10 F600\nM53 P0\nG1 X30 F600\nM5\nM30\n", HoldBy::Pause));
    frame->StopButton();
    Command(FeedResumeCommand);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    EXPECT_NEAR(Position()[0], CutEndX, 1e-3);
    EXPECT_NE(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_FALSE(Messages("Completed at: "));
    EXPECT_EQ(state.GetVar(919), parts) << "no part counted";
}

INSTANTIATE_TEST_SUITE_P(OnTheModuleAndInDemoMode, StopDeferredToTheEndTest, testing::Bool());

// The program is asked to end while a stop waits on the held machine for the section's end:
// nobody is there to resume, so the machine is stopped where it stands: the spindle off, no
// cut on, none of the stop macro's lift, and the run ends stopped at its line. On the
// module and in demo mode.
class StandingStopTest : public StopDuringHoldTest, public testing::WithParamInterface<bool> {};

TEST_P(StandingStopTest, AStopWaitingOnTheHeldMachineIsMadeWhereItStands)
{
    ASSERT_NO_FATAL_FAILURE(Begin(GetParam()));
    ASSERT_NO_FATAL_FAILURE(StartAndHold(CutProgram(true), HoldBy::Pause));
    const AxisVector held = Position();
    EXPECT_FALSE(frame->IsStopWaitingOnHold());
    frame->StopButton();
    ASSERT_TRUE(frame->IsStopWaitingOnHold());
    frame->StopWhereItStands();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    EXPECT_LT((Position() - held).Length(), 1e-6) << "no cut on, no lift";
    EXPECT_FALSE(SpindleOn());
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_FALSE(Messages("Completed at: "));
    EXPECT_FALSE(Messages("PrgStop Macro retract Z"));
    EXPECT_EQ(LogCount("Execute stop macro left out"), 1);
    EXPECT_TRUE(Messages("the machine is stopped where it stands"));
}

INSTANTIATE_TEST_SUITE_P(OnTheModuleAndInDemoMode, StandingStopTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Module" : "Demo"; });

// F- to 0 % holds the cut at the override the operator ran at: a stop gives that back (87
// %, not 100 %). F+ to 1 % lets the machine move again and the hold is over: a stop after it
// leaves the operator's override in force, on the window and on the machine, for this run
// and the next. On the module and in demo mode.
class OverrideHoldTest : public StopDuringHoldTest, public testing::WithParamInterface<bool> {
protected:
    // 87 % set, and run at a while before the steps down (the clock of the override's
    // changes moves only here: a busy computer's pause between two F- steps does not make
    // the value between them one the operator ran at).
    void RunAt87()
    {
        frame->GetManualControl().SetClock([this] { return now_; });
        frame->SetFeedOverride(87.0);
        now_ += ManualControl::SettledFeedTime;
    }
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

TEST_P(OverrideHoldTest, AStopGivesBackTheOverrideRanAtBeforeTheStepsDown)
{
    ASSERT_NO_FATAL_FAILURE(Begin(GetParam()));
    RunAt87();
    ASSERT_NO_FATAL_FAILURE(StartAndHold(CutProgram(false), HoldBy::FeedMinus));
    frame->StopButton();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    EXPECT_NEAR(Position()[2], SafeZ, 1e-3) << "the stop macro lifted the tool";
    EXPECT_EQ(frame->GetFeedOverride(), 87.0);
    EXPECT_DOUBLE_EQ(Machine().GetFeedOverride(), 87.0);
}

TEST_P(OverrideHoldTest, AHoldLeftWithFPlusIsOver)
{
    ASSERT_NO_FATAL_FAILURE(Begin(GetParam()));
    RunAt87();
    ASSERT_NO_FATAL_FAILURE(StartAndHold(CutProgram(false), HoldBy::FeedMinus));
    Command(FeedPlusCommand);
    ASSERT_EQ(frame->GetFeedOverride(), 1.0);
    const AxisVector held = Position();
    ASSERT_TRUE(PumpUntil([&] { return (Position() - held).Length() > 0.01; }, std::chrono::seconds(20)))
        << "the machine moves again";
    // The operator goes on at 40 % (the stop's lift would crawl at 1 %).
    frame->SetFeedOverride(40.0);
    Command(StopCommand);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    EXPECT_FALSE(SpindleOn());
    EXPECT_EQ(frame->GetFeedOverride(), 40.0) << "no stale hold gave back another override";
    EXPECT_DOUBLE_EQ(Machine().GetFeedOverride(), 40.0);
}

INSTANTIATE_TEST_SUITE_P(OnTheModuleAndInDemoMode, OverrideHoldTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Module" : "Demo"; });

// The safety door opened in a section whose stop is deferred (M53 P0 .. M53 P1) while its
// cut runs, in door modes 1 and 2, on the module: the machine stops there by itself, the
// spindle off at the module and nothing lifted, and the run ends naming the door, stopped
// at its line (in door mode 1 the window's outputs-off, sent behind the machine's back,
// left the module waiting in the cut: a run only the e-stop ended). With the door closed
// again, Start goes on from the line: the resume macro starts the spindle before the tool
// goes down into the work.
class DoorInSectionFrameTest : public StopDuringHoldTest, public testing::WithParamInterface<int> {};

TEST_P(DoorInSectionFrameTest, TheDoorStopsTheSectionAndStartGoesOnWithTheSpindle)
{
    // The door switch on the module's input bit 3 (pin 13).
    constexpr int DoorBit = 3;
    TheGeneralConfig.SafetyDoorMode = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin(true));
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, 13, false, "door"));
    frame->LoadNcFile(root_.Write("cut.nc", CutProgram(true)).string(), "");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << root_.Read("log.txt");
    frame->StartButton();
    ASSERT_TRUE(PumpUntil([&] { return Position()[0] > 3.0; }, std::chrono::seconds(20))) << root_.Read("log.txt");
    ASSERT_TRUE(SpindleOn());

    module_->Emulator().SetInput(DoorBit, true);
    const AxisVector at = Position();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
    const AxisVector end = Position();
    // 10 mm/s: the door seen within a poll of the machine and the window's, and the stop.
    EXPECT_LT(end[0] - at[0], 2.0) << "the cut went on with the door open";
    EXPECT_NEAR(end[2], CutZ, 1e-3) << "lifted with the door open";
    EXPECT_FALSE(SpindleOn());
    EXPECT_TRUE(Messages("safety door is open line "));
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
    EXPECT_FALSE(Messages("Completed at: "));

    module_->Emulator().SetInput(DoorBit, false);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetRunControl().GetShownEStopState() == RunControl::EStopReady; }));
    frame->StartButton();
    // The resume lifts to the safe level, moves across and plunges: every look while the
    // tool is below the safe level after the lift finds the spindle on.
    bool lifted = false;
    bool plunged = false;
    bool withoutSpindle = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const AxisVector now = Position();
            if (now[2] > SafeZ - 1e-3) lifted = true;
            if (lifted && now[2] < SafeZ - 0.5 && now[0] < CutEndX - 1e-3) {
                plunged = true;
                if (!SpindleOn()) withoutSpindle = true;
            }
            return Idle();
        },
        std::chrono::seconds(60)))
        << root_.Read("log.txt");
    EXPECT_TRUE(plunged) << "the resume went down to the cut";
    EXPECT_FALSE(withoutSpindle) << "the tool went down into the work with the spindle off";
    EXPECT_NEAR(Position()[1], 50.0, 1e-3) << "the program ran to its end";
}

INSTANTIATE_TEST_SUITE_P(DoorModes, DoorInSectionFrameTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });
