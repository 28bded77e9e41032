#include "motion/InterpreterRunner.h"
#include "motion/Simulation.h"

#include "interpreter/GCodeParser.h"
#include "io/IoMapping.h"

#include "SimulationFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The simulated machine running G-code through the interpreter on its worker thread, as
// in demo mode: the main interpreter holds the loaded program, texts run on their own.
class SimulationProgramTest : public SimulationTest {
protected:
    void SetUp() override
    {
        SimulationTest::SetUp();
        machine.reset();
        interpreterRunner = std::make_unique<InterpreterRunner>(&mainParser);
        machine = std::make_unique<Simulation>(interpreterRunner.get(), &clock);
        clock.worker = machine.get();
        machine->SetMachineState(SimState);
        ASSERT_TRUE(machine->Start());
    }
    void TearDown() override
    {
        machine.reset();
        SimulationTest::TearDown();
    }
    void Load(const std::string& program)
    {
        mainParser.NewMainText(root_.Write("program.nc", program).string());
        mainParser.AttachMachine(machine.get(), SimState);
        mainParser.Rewind();
    }
    bool WaitForEnd()
    {
        return WaitUntil([&] { return (machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateBreak)) != 0; });
    }

    GCodeParser mainParser;
    std::unique_ptr<InterpreterRunner> interpreterRunner;
};

} // namespace

TEST_F(SimulationProgramTest, AProgramRunsInRealTimeTicksAndShowsItsLines)
{
    Load("%\nG1 X100 F1500\nG1 X50 Y10\n");
    std::vector<int> firstLine;
    std::vector<int> secondLine;
    clock.onTick = [&] {
        (machine->GetCurrentPosition()[1] == 0.0 ? firstLine : secondLine).push_back(machine->GetCursor());
    };
    machine->RunProgram();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateError | BackEnd::stateBreak),
              BackEnd::stateComplete);
    // 100 units at 25 units/s, then 51 units in 204 ticks.
    ASSERT_EQ(firstLine.size(), 400u + 1u);
    EXPECT_EQ(secondLine.size(), 203u);
    EXPECT_EQ(firstLine.front(), 2);
    EXPECT_EQ(secondLine.front(), 3);
    ExpectNear(machine->GetCurrentPosition(), Vec(50, 10), 1e-9);
    EXPECT_EQ(machine->GetCursor(), 3);
}

TEST_F(SimulationProgramTest, ABreakUnwindsTheInterpreterAndIsNoError)
{
    Load("%\nG1 X100 F600\nG1 X0\n");
    clock.HoldFrom(11);
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 10; }));
    machine->Break(false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateError | BackEnd::stateBreak),
              BackEnd::stateBreak);
    EXPECT_LT(machine->GetCurrentPosition()[0], 100.0);
    EXPECT_EQ(mainParser.GetErrorCode(), UserBreakError);
}

TEST_F(SimulationProgramTest, TextsRunOnTheirOwnInterpreterAndTheirErrorsShow)
{
    struct Case {
        const char* text;
        std::uint32_t flags;
        double x;
    };
    for (const Case c : {Case{"G1 X10 F600", BackEnd::stateComplete, 10.0},
                         Case{"G1 X20 F600 Q", BackEnd::stateComplete | BackEnd::stateError, 10.0}}) {
        SCOPED_TRACE(c.text);
        machine->RunText(c.text);
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        EXPECT_EQ(machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateError), c.flags);
        EXPECT_NEAR(machine->GetCurrentPosition()[0], c.x, 1e-9);
    }
}

TEST_F(SimulationProgramTest, M0PausesTheProgramUntilResumeOrBreak)
{
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resume" : "break");
        machine->DirectMove(AxisVector(), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        Load("%\nG1 X1 F600\nM0\nG1 X2\n");
        machine->RunProgram();
        ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
        EXPECT_FALSE(machine->IsBusy());
        EXPECT_EQ(machine->GetCursor(), 3);
        ExpectNear(machine->GetCurrentPosition(), X(1), 1e-9);

        if (resume)
            machine->Resume();
        else
            machine->Break(false);
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        const std::uint32_t ends = BackEnd::stateComplete | BackEnd::stateBreak | BackEnd::statePause;
        EXPECT_EQ(machine->GetFlags() & ends, resume ? BackEnd::stateComplete : BackEnd::stateBreak);
        ExpectNear(machine->GetCurrentPosition(), X(resume ? 2 : 1), 1e-9);
        EXPECT_EQ(mainParser.GetErrorCode(), resume ? 0 : UserBreakError);
    }
}

TEST_F(SimulationProgramTest, ABreakDeferredByM53EndsTheRunAtTheSectionsEnd)
{
    ActiveBackEnd = machine.get();
    root_.Write("sub.nc", "%\nSimulation\nG1 Y1\n");
    Load("%\nM53 P0\nG1 X5 F600\nM53 P1\nCALL \"sub.nc\"\nG1 X20\n");
    // Held, the line is still under way when the break comes, and the run has not ended
    // yet when the flags are read.
    clock.HoldFrom(6);
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 5; }));
    // The section is the machine's own, whichever view the window shows meanwhile.
    ActiveMachineState = RealState;
    machine->Break(false);
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateDeferredBreak | BackEnd::stateBreak), BackEnd::stateDeferredBreak);
    clock.Release();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    ActiveBackEnd = nullptr;
    // The line under way ran; the stop came at the section's end, as on the real machine:
    // neither the subprogram nor the rest ran.
    ExpectNear(machine->GetCurrentPosition(), X(5), 1e-9);
    EXPECT_EQ(mainParser.GetErrorCode(), UserBreakError);
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete | BackEnd::stateDeferredBreak |
                                     BackEnd::stateError),
              BackEnd::stateBreak);
}

// A demo run's conditions read the simulated signals: IF branches on an input's invert
// flag and on an output the GUI switched, and an input that does not exist reads off
// without failing the run. A probing move's or a dwell's UNTIL is not watched by the
// simulated machine (it has no probe), so the move and the dwell run to their end and the
// program goes on.
TEST_F(SimulationProgramTest, ConditionsOnSignalsReadTheSimulatedInputsAndOutputs)
{
    enum class Input { Inverted, Plain, Missing };
    struct Case {
        const char* what;
        Input input;
        double x;
    };
    const ActiveMachineScope active(machine.get());
    machine->SetOutput(12, true);
    for (const Case c : {
             Case{"inverted input", Input::Inverted, 10},
             Case{"plain input", Input::Plain, 20},
             Case{"input that does not exist", Input::Missing, 20},
         }) {
        SCOPED_TRACE(c.what);
        machine->DirectMove(AxisVector(), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        TheIoMapping.UnassignInput(120);
        if (c.input != Input::Missing) {
            ASSERT_TRUE(TheIoMapping.AssignInput(120, IoPin(IoPin::LogicNet, 3), c.input == Input::Inverted,
                                                 "part present"));
        }
        ASSERT_EQ(TheIoMapping.GetInput(120) != nullptr, c.input != Input::Missing);
        Load("%\nIF #I120=1 THEN\nG1 X10 F600\nELSE\nG1 X20 F600\nENDIF\n"
             "G1 Y5 UNTIL #I120=1\nG4 P0.05 UNTIL #I120=0\nIF #O12=1 THEN\nG1 Z1\nENDIF\n");
        machine->RunProgram();
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        EXPECT_EQ(machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateError | BackEnd::stateBreak),
                  BackEnd::stateComplete);
        EXPECT_EQ(mainParser.GetErrorCode(), 0);
        ExpectNear(machine->GetCurrentPosition(), Vec(c.x, 5, 1), 1e-9);
    }
}
