/*
 * Checks what a stage gets from FrontEnd itself and how the recording stage used by other tests
 * behaves. BareStage leaves the required operations empty, so its answers come from the base
 * class. The recording stage is tested in two roles: as a log, whose calls are turned into text
 * and compared in order, and as a stage that applies motions and commands to the machine state it
 * was given.
 */
#include "machine/FrontEnd.h"

#include "machine/RecordingFrontEnd.h"

#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stage with nothing but the three operations every stage must implement.
class BareStage : public FrontEnd {
public:
    void AddLine(const AxisVector&, double, bool, Condition*, bool) override {}
    void AddArc(const AxisVector&, const Point3D&, double, int, bool) override {}
    void AddCmd(const CommandWord&) override {}
};

using Op = RecordingFrontEnd::Op;

class FrontEndTest : public MachineStateTest {};

} // namespace

TEST_F(FrontEndTest, AStageWithoutOverridesKeepsLineAndViewOnly)
{
    BareStage stage;
    EXPECT_EQ(stage.GetExecLevel(), ExecLevelPreview);
    EXPECT_EQ(stage.GetExecMode(), ExecModeProgram);
    EXPECT_TRUE(stage.GetPosition() == AxisVector());
    EXPECT_EQ(stage.GetLine(), 0);
    EXPECT_EQ(stage.GetMachineState(), nullptr);

    // The base ignores the mode: it still answers ExecModeProgram afterwards, so a stage that must
    // know its macro phase has to override both methods.
    stage.SetExecMode(ExecModeEndMacro);
    EXPECT_EQ(stage.GetExecMode(), ExecModeProgram);
    stage.SetLine(12);
    EXPECT_EQ(stage.GetLine(), 12);

    // The torch-height state works on the same view.
    stage.SetMachineState(SimState);
    EXPECT_EQ(stage.GetMachineState(), SimState);
    // Needs the SetMachineState call above, because the torch flag is set in that view.
    stage.thc.TorchOn();
    EXPECT_TRUE(SimState->TestFlag(TorchOnFlag));
}

TEST_F(FrontEndTest, TheRecordingStageWritesDownEveryCallWithItsArguments)
{
    RecordingFrontEnd stage(ExecLevelSimulated);
    EXPECT_EQ(stage.GetExecLevel(), ExecLevelSimulated);
    stage.SetMachineState(SimState);
    stage.SetExecMode(ExecModeStartMacro);
    EXPECT_EQ(stage.GetExecMode(), ExecModeStartMacro);
    stage.StartProgram("part.nc");
    stage.SetLine(7);
    stage.SetMotionStart(Point3D(1, 2, 3), 2, 5);
    stage.AddArc(Axes({4, 0, 0}), Point3D(2, 0, 0), 120.0, 2, true);
    stage.AddLine(Axes({4, 5}), -1, true, nullptr, false);
    // The spindle speed travels in argument; the number after the letter stays -1, which is why
    // the log shows S-1 together with arg=8000.0.
    CommandWord spindle('S', -1);
    spindle.argument = 8000;
    stage.AddCmd(spindle);
    stage.SetViewFlag(true);
    stage.BeginRadiusComp();
    stage.AddProgrammedLine(Axes({1}));
    stage.AddProgrammedArc(Axes({2}), Point3D(1, 1, 0), 1, false);
    stage.EndRadiusComp();
    stage.SetMaxRpm(24000);
    stage.WaitIdle();
    stage.ResetRunFlags();
    stage.EndProgram();

    // The N prefix is the line in force when the call was logged. Calls before SetLine show N0,
    // while SetLine itself already shows the new 7. The order matters, since the whole list is
    // compared at once.
    const std::vector<std::string> expected = {
        "N0 SetMachineState Sim",
        "N0 SetExecMode 1",
        "N0 StartProgram part.nc",
        "N7 SetLine 7",
        "N7 SetMotionStart start=(1.0,2.0,3.0) G2 tag=5",
        "N7 AddArc X4.0 Y0.0 Z0.0 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0 centre=(2.0,0.0,0.0) F120.0 plane=2 cw=1",
        "N7 AddLine X4.0 Y5.0 Z0.0 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0 F-1.0 rapid=1 keepC=0",
        "N7 AddCmd S-1 sub=0 arg=8000.0 e1=0.0 e2=0.0",
        "N7 SetViewFlag flag=1",
        "N7 BeginRadiusComp",
        "N7 AddProgrammedLine X1.0 Y0.0 Z0.0 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0",
        "N7 AddProgrammedArc X2.0 Y0.0 Z0.0 A0.0 B0.0 C0.0 U0.0 V0.0 W0.0 centre=(1.0,1.0,0.0) plane=1 cw=0",
        "N7 EndRadiusComp",
        "N7 SetMaxRpm 24000.0",
        "N7 WaitIdle",
        "N7 ResetRunFlags",
        "N7 EndProgram",
    };
    std::vector<std::string> described;
    for (const auto& call : stage.Calls()) described.push_back(RecordingFrontEnd::Describe(call));
    EXPECT_EQ(described, expected);

    // Just one entry is expected although AddProgrammedLine was called too: programmed contour
    // lines are recorded as an operation of their own.
    const auto lines = stage.CallsOf(Op::AddLine);
    ASSERT_EQ(lines.size(), 1u);
    // The typed fields are checked besides the text, because other tests read them directly.
    EXPECT_EQ(lines[0].value, -1);
    EXPECT_TRUE(lines[0].flag);
    EXPECT_FALSE(lines[0].keepC);
    stage.ClearCalls();
    EXPECT_TRUE(stage.Calls().empty());
}

// As an immediate stage it applies the command words at once, tags the view with the
// line of each motion and command, and leaves the view at the last target.
TEST_F(FrontEndTest, TheRecordingStageExecutesAtOnce)
{
    RecordingFrontEnd stage;
    stage.SetMachineState(SimState);
    // The offset of 10 in X and 20 in Y makes machine and program coordinates differ, so a mix-up
    // of the two would show in the positions below.
    SimState->SetCurrOffsetFromFile(1);
    SimState->SetCurrOffsetVec(Axes({10, 20}));

    stage.SetLine(12);
    stage.AddCmd(CommandWord('M', 3));
    // Setting the line on the stage is not enough to prove the tagging; the view must carry 12
    // after the command and 13 after the motion.
    EXPECT_EQ(SimState->GetCurrLine(), 12);
    EXPECT_TRUE(SimState->TestFlag(SpindleCwFlag));

    stage.SetLine(13);
    stage.AddLine(Axes({1, 2, 3}), 100, false, nullptr, true);
    EXPECT_EQ(SimState->GetCurrLine(), 13);
    // The stage answers in machine coordinates, the target plus the offset: 1 + 10, 2 + 20 and 3 +
    // 0. The view below answers the same point in program coordinates, 1, 2, 3.
    ExpectNear(stage.GetPosition(), Axes({11, 22, 3}), 1e-12);
    stage.WaitIdle();
    ExpectNear(SimState->GetPosition(), Axes({1, 2, 3}), 1e-12);
}
