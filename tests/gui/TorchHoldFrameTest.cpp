// The laser engraver's beam in the real window, against the emulated module and in demo
// mode, with the shipped set's macros: Pause in a cut puts the beam out at once (the
// laser's pierce delay is none) and the run stays held; the feed resumed (Shift+Pause)
// lights it again where the head stands, through the resume macro, and the program goes on
// to its end: one completed run, one part, nothing cut with the beam off. In MDI, Stop
// (Esc) leaves no beam on, and says nothing of a door.
#include "app/ParameterStartup.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "motion/SafetyHost.h"
#include "motion/ToolAtStandstill.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "users/ParameterPackage.h"

#include "ModuleFrameFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// Hotkey commands, as the shipped keys run them: Pause, Shift+Pause, Esc.
constexpr int FeedHoldCmd = 48;
constexpr int FeedResumeCmd = 49;
constexpr int StopCmd = 97;
constexpr int BeamPin = 24;
// The part counter.
constexpr int PartsVariable = 919;

} // namespace

class TorchHoldFrameTest : public ModuleFrameTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TheHotkeys = new Hotkeys();
        ModuleFrameTest::SetUp();
        // The laser engraver's macros and its beam (the spindle output and M3).
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(GetResourceSubDir("defaults") + "/Laser engraver.ini", PartMacros));
        TheGeneralConfig.MachineType = MachineTypeLaser;
        TheGeneralConfig.SpindleOff = true;
        TheGeneralConfig.MaxS = 1000.0;
        onModule_ = GetParam();
        if (onModule_) {
            ASSERT_NO_FATAL_FAILURE(Connect());
            ASSERT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::SpindleForwardOut, BeamPin, "laser"));
            ASSERT_TRUE(PumpUntil([&] { return !Machine().IsBusy(); }, std::chrono::seconds(30)));
        }
        MarkHomed();
    }
    void TearDown() override
    {
        ModuleFrameTest::TearDown();
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    void Command(int command) { TheHotkeys->DispatchHardKey(command, KeyEdge::Pressed); }
    bool Idle() { return !Machine().IsBusy() && !frame->GetExecState().IsRunning(); }
    double X()
    {
        if (!onModule_) return Machine().GetCurrentPosition()[0];
        return module_->Emulator().GetSnapshot().counters[0] / (4.0 * TheMachineConfig.Axes[0].Resolution);
    }
    // The beam as the machine has it: the module's output, the simulated machine's speed.
    bool BeamOn()
    {
        if (!onModule_) return Machine().GetSpindleSpeed() != 0.0;
        const OutputSignal* output = TheIoMapping.GetOutput(SafetySignal::SpindleForwardOut);
        const IoModuleBase* module = output->modules[0];
        const int bit = module->GetOutputBit(output->pins[0].GetPinNumber() - module->GetFirstPin());
        return ((ModuleOutputs() >> bit) & 1u) != 0;
    }
    bool StandsStill()
    {
        double last = X();
        int same = 0;
        return PumpUntil(
            [&] {
                const double now = X();
                same = now == last ? same + 1 : 0;
                last = now;
                return same >= 10;
            },
            std::chrono::seconds(10));
    }

    // How many lines of the operator message list hold the text.
    int MessageCount(const std::string& part)
    {
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        int n = 0;
        for (long row = 0; list && row < MessageList::kMaxLines; ++row)
            if (list->GetLineText(row).utf8_string().find(part) != std::string::npos) ++n;
        return n;
    }

    bool onModule_ = false;
};

TEST_P(TorchHoldFrameTest, PauseOutsTheBeamAndTheResumeLightsItWhereTheHeadStandsAndGoesOn)
{
    MachineState& state = *ActiveMachineState.load();
    const double parts = state.GetVar(PartsVariable);
    frame->LoadNcFile(root_.Write("cut.nc", "%\nG17 G21 G90\nS500 M3\nG1 X30 F600\nG1 Y20\nM5\nM30\n").string(), "");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << root_.Read("log.txt");
    frame->StartButton();
    ASSERT_TRUE(PumpUntil([&] { return X() > 3.0 && BeamOn(); }, std::chrono::seconds(20))) << root_.Read("log.txt");
    Command(FeedHoldCmd);
    ASSERT_TRUE(StandsStill());
    const double held = X();
    ASSERT_TRUE(PumpUntil([&] { return !BeamOn(); }, std::chrono::seconds(10))) << "the beam goes out in the hold";
    EXPECT_TRUE(Messages(ToolOutText(true)));
    EXPECT_TRUE(Machine().IsBusy()) << "the run stays held";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Running);

    // Resumed: the beam comes on again where the head stands, before it moves on.
    Command(FeedResumeCmd);
    bool movedDark = false;
    bool litAgain = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (BeamOn()) litAgain = true;
            if (X() > held + 0.01 && X() < 30.0 - 0.01 && !litAgain) movedDark = true;
            return Idle() && frame->GetExecState().GetFlags() != PrgExecState::Stopped;
        },
        std::chrono::seconds(60)))
        << root_.Read("log.txt");
    EXPECT_TRUE(litAgain);
    EXPECT_FALSE(movedDark) << "the head moved on with the beam off";
    EXPECT_NEAR(X(), 30.0, 1e-3) << "the program went on to its end";
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << "rewound by its M30";
    EXPECT_TRUE(Messages("Completed at: "));
    EXPECT_FALSE(Messages("Stopped at: "));
    EXPECT_EQ(state.GetVar(PartsVariable), parts + 1.0) << "one part";
    EXPECT_FALSE(BeamOn());
}

TEST_P(TorchHoldFrameTest, StopInMdiLeavesNoBeamOnAndSpeaksOfNoDoor)
{
    // A program stopped by the door before: its end named the door.
    constexpr int DoorBit = 3;
    if (onModule_) {
        TheGeneralConfig.SafetyDoorMode = 2;
        ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, 13, false, "door"));
        frame->LoadNcFile(root_.Write("cut.nc", "%\nG17 G21 G90\nS500 M3\nG1 X30 F600\nM5\nM30\n").string(), "");
        frame->StartButton();
        ASSERT_TRUE(PumpUntil([&] { return X() > 3.0; }, std::chrono::seconds(20))) << root_.Read("log.txt");
        module_->Emulator().SetInput(DoorBit, true);
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << root_.Read("log.txt");
        ASSERT_EQ(MessageCount("safety door is open"), 1) << root_.Read("log.txt");
        module_->Emulator().SetInput(DoorBit, false);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetRunControl().GetShownEStopState() == RunControl::EStopReady; }));
    }
    const int doorLines = MessageCount("safety door is open");
    frame->RunMdiCommand("S500 M3 G1 X60 F300");
    ASSERT_TRUE(PumpUntil([&] { return X() > 3.0 && BeamOn(); }, std::chrono::seconds(20))) << root_.Read("log.txt");
    Command(StopCmd);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20))) << root_.Read("log.txt");
    ASSERT_TRUE(StandsStill());
    EXPECT_FALSE(BeamOn()) << "the beam stays on after the stop";
    EXPECT_EQ(MessageCount("safety door is open"), doorLines) << "the stop of the MDI line spoke of a door";
}

INSTANTIATE_TEST_SUITE_P(OnTheModuleAndInDemoMode, TorchHoldFrameTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Module" : "Demo"; });
