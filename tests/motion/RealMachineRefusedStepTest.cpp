// A step a shipped macro cannot carry out ends the run as failed, with the macro's own
// reason, on the emulated module: the gantry mill's tool change whose length sensor never
// switches, the plasma cutter's M3 that finds no plate. The run names the macro and the
// reason; nothing of the program runs after it; the tool of before stays, the torch is
// off at the module.

#include "ShippedSetLinkFixture.h"

#include "interpreter/InterpreterErrors.h"
#include "machine/ToolTable.h"

#include <atomic>
#include <string>

class RealMachineRefusedStepTest : public ShippedSetLinkTest {
protected:
    // Runs the program as the window runs its loaded one, until the machine is idle again.
    void RunToItsEnd(const std::string& program)
    {
        LoadTheProgram(program);
        machine->RunProgram();
    }
    // The run ended failed in `file`, with `reason` told in the message list.
    void EndsFailedIn(const std::string& file, const std::string& reason, MessageLines& messages)
    {
        ASSERT_TRUE(WaitManualIdle(60000)) << Told();
        EXPECT_EQ(runner.lastError.load(), InterpreterError::SubprogramFailed) << Told();
        EXPECT_EQ(mainParser.GetEndState(), GCodeParser::EndStopped);
        EXPECT_EQ(mainParser.GetFileFailure().code, InterpreterError::ExitWithReason) << Told();
        EXPECT_EQ(mainParser.GetFileFailure().file, file);
        EXPECT_TRUE(messages.Has("Error in subprogram/macro: " + file)) << Told();
        EXPECT_TRUE(messages.Has(reason)) << Told();
        EXPECT_FALSE(messages.Has("jump label not found")) << Told();
    }
};

class RealMachineRefusedToolChangeTest : public RealMachineRefusedStepTest {
protected:
    // The lowest Z the module reached (machine coordinates).
    double LowestZ() const
    {
        return lowestZ_.load() / (4.0 * TheMachineConfig.Axes[static_cast<size_t>(AxisZ)].Resolution);
    }
    void WatchZ()
    {
        const int motor = TheAxisAssignment.GetSlaveMotor(AxisZ);
        Emulator().SetCycleObserver([this, motor](int64_t, const int32_t* counters, uint8_t) {
            if (counters[motor] < lowestZ_.load()) lowestZ_ = counters[motor];
        });
    }
    std::atomic<int32_t> lowestZ_{0};
};

// The gantry mill measures the new tool at its sensor (#951..#958): here the sensor's
// input never switches. The probing move is given a higher feed than the set's 200 mm/min,
// so that its 120 mm take 3.6 s rather than 36.
TEST_P(RealMachineRefusedToolChangeTest, ASensorThatNeverSwitchesEndsTheRunNamingIt)
{
    MessageLines messages;
    RealState->SetVar(956, 2000.0);
    RealState->SetVar(920, 1.0);
    RealState->SetVar(950, 1.0);
    RealState->SetVar(940, 1.0);
    ToolRecord before;
    ASSERT_TRUE(GlobalToolTable.GetTool(before, 2, ToolRecord::AnyPlace));
    WatchZ();
    RunToItsEnd("T2 M6\nG0 X100 Y100\n");
    // The question of the manual change: the operator confirms the tool.
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }, 60000))
        << "the question is asked" << Told();
    machine->Resume();
    ASSERT_NO_FATAL_FAILURE(
        EndsFailedIn("M66.txt", "Tool change aborted: the tool length sensor did not switch", messages));
    // The program went no further than the sensor (the stop macro lifts Z there): no X100.
    Counters end;
    ASSERT_TRUE(StandsStill(end));
    const AxisVector at = PositionOf(end);
    EXPECT_NEAR(at[AxisX], RealState->GetVar(952), 0.01);
    EXPECT_NEAR(at[AxisY], RealState->GetVar(953), 0.01);
    EXPECT_NEAR(LowestZ(), RealState->GetVar(955), 0.01) << "the probing move went down to its end";
    // The tool of before stays, the new tool's length untouched.
    EXPECT_EQ(RealState->GetVar(920), 1.0);
    ToolRecord after;
    ASSERT_TRUE(GlobalToolTable.GetTool(after, 2, ToolRecord::AnyPlace));
    EXPECT_EQ(after.len1, before.len1);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineRefusedToolChangeTest, ::testing::Values(Cuts[2]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

// The plasma cutter's M3 on the module with the torch-height control: the floating head's
// switch never closes (the torch goes down to the lowest Z of the travel and is never
// fired), or the plate is found and the arc never comes (the torch is fired and put out
// again after 3 s). The cut does not start; the torch is off at the module.
struct RefusedTorch {
    bool plate;
    bool arc;
    const char* reason;
};

class RealMachineRefusedTorchTest : public RealMachineRefusedStepTest {
protected:
    void WatchTheTorch()
    {
        const int torch = OutputBit(GetParam().tools.front());
        SetRecordWatcher([this, torch](const DecodedCommand& record) {
            if ((record.code == LinkCmd::OutputSync && ((record.word[0] >> torch) & 1u) != 0) ||
                ((record.code == LinkCmd::SetOutput || record.code == LinkCmd::UBufOutput) && record.output == torch &&
                 record.state != 0))
                fired_ = true;
        });
    }
    std::atomic<bool> fired_{false};
};

TEST_P(RealMachineRefusedTorchTest, NoPlateOrNoArcEndsTheRunNamingItWithTheTorchOff)
{
    const RefusedTorch cases[] = {
        {false, true, "Plasma: the torch did not find the plate"},
        {true, false, "Plasma: no arc within 3 s, the torch is off"},
    };
    RealState->SetSoftLimitsOn(true);
    WatchTheTorch();
    for (const RefusedTorch& c : cases) {
        SCOPED_TRACE(c.reason);
        MessageLines messages;
        Emulator().SetInput(PlateBit, c.plate);
        Emulator().SetInput(ArcBit, c.arc);
        fired_ = false;
        RunToItsEnd(GetParam().program);
        ASSERT_NO_FATAL_FAILURE(EndsFailedIn("M3.txt", c.reason, messages));
        Counters end;
        ASSERT_TRUE(StandsStill(end));
        EXPECT_LT(PositionOf(end)[AxisX], 1.0) << "the cut did not start";
        EXPECT_EQ(fired_.load(), c.plate) << "the torch fired only over the plate";
        ExpectToolOff();
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineRefusedTorchTest, ::testing::Values(Cuts[6]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });
