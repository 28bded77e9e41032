#include "motion/Simulation.h"

#include "interpreter/Condition.h"
#include "io/IoMapping.h"
#include "io/SignalNames.h"

#include "SimulationFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The GUI reads position, line, speeds and flags and changes the overrides while the
// worker moves: every value it sees is whole (a position lies on the path, never half
// updated) and the run is not disturbed.
TEST_F(SimulationTest, TheGuiReadsWholeValuesWhileTheWorkerMoves)
{
    clock.realMs = 0;
    runner.body = [](Simulation& m, const std::string*) {
        for (int i = 1; i <= 20; ++i) {
            m.SetLine(i);
            m.AddLine(X(2.0 * i, 4.0 * i), 40.0, false, nullptr, false);
            m.AddCmd(CommandWord('M', i % 2 ? 3 : 5));
        }
    };
    machine->RunProgram();
    int reads = 0;
    std::int32_t lastLine = 0;
    double lastX = 0.0;
    while (machine->IsBusy() || reads == 0) {
        const AxisVector p = machine->GetCurrentPosition();
        EXPECT_NEAR(p[1], 2.0 * p[0], 1e-9);
        EXPECT_GE(p[0], lastX);
        lastX = p[0];
        const std::int32_t line = machine->GetCursor();
        EXPECT_GE(line, lastLine);
        lastLine = line;
        EXPECT_LE(machine->GetFeed(), 40.0 * 60.0);
        EXPECT_GE(machine->GetCurrentFeed(), 0.0);
        (void)machine->GetSpindleSpeed();
        (void)machine->GetFlags();
        machine->SetFeedOverride(reads % 2 ? 100.0 : 120.0);
        machine->SetSpindleOverride(90.0);
        machine->SetOutput(5, reads % 2 == 0);
        (void)machine->GetOutput(5);
        ++reads;
        std::this_thread::yield();
    }
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::stateComplete) != 0; }));
    ExpectNear(machine->GetCurrentPosition(), X(40, 80), 1e-12);
    EXPECT_EQ(machine->GetCursor(), 20);
}

// Commands from the GUI meet the worker's motion: a jog stopped at once, a break while a
// run moves and a quit in the destructor while the worker is busy.
TEST_F(SimulationTest, CommandsMeetTheMotionOnTheWorkerThread)
{
    clock.realMs = 1;
    machine->JogAxis(0, true, 0.0, 10.0, false);
    machine->StopJog();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));

    // Held from its eleventh tick on, the motion is still under way when the break and
    // then the quit come.
    clock.HoldFrom(11);
    runner.body = [](Simulation& m, const std::string*) { m.AddLine(X(50, 50), 10.0, false, nullptr, false); };
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 10; }));
    machine->Break(false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_NE(machine->GetFlags() & BackEnd::stateBreak, 0u);

    const int ticks = clock.ticks;
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > ticks; }));
    EXPECT_TRUE(machine->IsBusy());
    machine.reset(); // quits the running worker
}

// The GUI answers a run that pauses again and again: while paused it reads the machine and
// sends commands that must be ignored, then resumes; the last pause it breaks.
TEST_F(SimulationTest, APausedRunTakesResumeAndBreakFromTheGuiThread)
{
    runner.body = [](Simulation& m, const std::string*) {
        for (int i = 1; i <= 4; ++i) {
            m.SetLine(i);
            m.AddCmd(CommandWord('M', 0));
            m.AddLine(X(i), 100.0, false, nullptr, false);
        }
    };
    machine->RunProgram();
    for (int pause = 1; pause <= 4; ++pause) {
        ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
        EXPECT_FALSE(machine->IsBusy());
        EXPECT_EQ(machine->GetCursor(), pause);
        ExpectNear(machine->GetCurrentPosition(), X(pause - 1), 1e-12);
        machine->JogAxis(1, true, 1.0, 10.0, false);
        machine->RunText("G0 Y1");
        if (pause < 4)
            machine->Resume();
        else
            machine->Break(false);
    }
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy() && runner.lastError == UserBreakError; }));
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete | BackEnd::statePause),
              BackEnd::stateBreak);
    ExpectNear(machine->GetCurrentPosition(), X(3), 1e-12);
    EXPECT_EQ(runner.runs, 1);
}

// A program's conditions read the signals on the worker while the GUI thread assigns and
// removes them in the mapping tables and switches an output: the worker never uses a
// signal that is being removed, and a signal left alone reads the same throughout.
TEST_F(SimulationTest, ConditionsReadTheSignalsWhileTheGuiChangesTheMapping)
{
    constexpr int MinimumRounds = 200;
    const ActiveMachineScope active(machine.get());
    ASSERT_TRUE(TheIoMapping.AssignInput(121, IoPin(IoPin::LogicNet, 4), true, "steady"));
    Condition changing;
    changing.AddSignalTerm(ConditionInput, 120, true);
    changing.AddSignalTerm(ConditionOutput, 150, true);
    changing.AddOperator(OperatorOr);
    Condition steady;
    steady.AddSignalTerm(ConditionInput, 121, true);
    steady.AddSignalTerm(ConditionInput, EmergencyStopInput, false);
    steady.AddOperator(OperatorAnd);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> steadyMisses{0};
    runner.body = [&](Simulation& m, const std::string*) {
        while (!stop.load()) {
            (void)changing.Evaluate(*SimState);
            if (!steady.Evaluate(*SimState)) steadyMisses.fetch_add(1);
            m.Poll(0);
            reads.fetch_add(1);
        }
    };
    machine->RunProgram();

    const IoPin lamp(IoPin::LogicNet, 5);
    for (int edits = 0; edits < MinimumRounds || reads.load() < MinimumRounds; ++edits) {
        TheIoMapping.AssignInput(120, IoPin(IoPin::LogicNet, 3), edits % 2 == 0, "part present");
        TheIoMapping.AssignOutput(150, lamp, "lamp");
        machine->SetOutput(150, edits % 3 == 0);
        (void)machine->GetOutput(150);
        (void)machine->GetInput(120);
        TheIoMapping.UnassignInput(120);
        TheIoMapping.UnassignOutput(150, lamp);
    }
    stop = true;
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::stateComplete) != 0; }));
    EXPECT_EQ(steadyMisses.load(), 0);
    EXPECT_EQ(TheIoMapping.GetInput(120), nullptr);
    EXPECT_EQ(TheIoMapping.GetOutput(150), nullptr);
}
