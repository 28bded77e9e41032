#include "motion/RealMachine.h"

#include "RealMachineFixture.h"

#include <gtest/gtest.h>

#include "io/TarvikModule.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint32_t Busy = BackEnd::stateBusy;
constexpr std::uint32_t BreakBit = BackEnd::stateBreak;
constexpr std::uint32_t Paused = BackEnd::statePause;
constexpr std::uint32_t Finished = BackEnd::stateComplete;
constexpr std::uint32_t ErrorBit = BackEnd::stateError;
constexpr std::uint32_t Deferred = BackEnd::stateDeferredBreak;
constexpr std::uint32_t Wheel = BackEnd::stateHandWheel;

CommandWord M(int number, int p = 0)
{
    CommandWord word('M', number);
    word.subCode = static_cast<std::uint8_t>(p);
    return word;
}

// ---- Command x state ------------------------------------------------------------------

TEST_F(RealMachineTest, ARunRepliesWhenItStartsAndEndsFinished)
{
    RunUntilGate();
    EXPECT_EQ(Flags() & (Busy | Finished), Busy) << "the sender was released while the run goes on";
    gate = true;
    WaitForIdle();
    EXPECT_EQ(Flags() & (Busy | BreakBit | Finished | ErrorBit), Finished);
}

TEST_F(RealMachineTest, ARunOrManualMotionWhileBusyIsIgnoredAndTheRunGoesOn)
{
    RunUntilGate();
    machine->RunProgram();
    machine->JogAxis(0, true, 1.0, 10.0, false);
    machine->DirectMove(AxisVector(), 10.0, 10.0, true);
    machine->HomeAxes(1);
    machine->HandWheelJog(true, 0, 0.1, 0.0, false);
    // The wheel's stop belongs to a wheel jog; it does not end the run.
    machine->HandWheelJog(false, 0, 0.0, 0.0, true);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(Flags() & (Busy | BreakBit), Busy);
    EXPECT_TRUE(messages.Lines().empty()) << "ignored without a message";
    gate = true;
    WaitForIdle();
    EXPECT_NE(Flags() & Finished, 0u);
}

TEST_F(RealMachineTest, BreakWhileIdleEndsTheMotionAndChangesNothingElse)
{
    machine->Break(false);
    machine->StopJog();
    EXPECT_EQ(machine->endMotions, 2);
    EXPECT_EQ(Flags(), 0u);
}

TEST_F(RealMachineTest, BreakWhileARunPollsStopsItWithTheUserBreak)
{
    RunUntilGate();
    machine->Break(true);
    WaitForIdle();
    EXPECT_EQ(script.lastError, UserBreakError);
    EXPECT_EQ(Flags() & (Busy | BreakBit | Finished | ErrorBit | Deferred), BreakBit);

    // The break stays until the next activity starts...
    RunUntilGate();
    EXPECT_EQ(Flags() & (Busy | BreakBit), Busy);
    machine->Break(false);
    WaitForIdle();
    // ... or the interpreter resets it for the stop macro.
    EXPECT_NE(Flags() & BreakBit, 0u);
    machine->ResetRunFlags();
    EXPECT_EQ(Flags() & BreakBit, 0u);
}

// The pause of M0: Resume continues the run; a stop ends the pause loop with the user
// break. Resume without a pause does nothing.
TEST_F(RealMachineTest, PauseAtM0EndsByResumeOrByBreak)
{
    script.body = [](RealMachine& m, const std::string*) {
        m.SetLine(7);
        m.AddCmd(M(0));
        m.SetLine(8);
        m.AddCmd(M(1));
    };
    machine->Resume();
    EXPECT_EQ(Flags(), 0u) << "resume without a pause";
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return (Flags() & Paused) != 0; }));
    EXPECT_EQ(Flags() & Busy, 0u) << "a paused run is not busy";
    EXPECT_EQ(machine->endMotions, 1) << "the pause ends the motion";
    machine->RunProgram();
    EXPECT_EQ(script.runs, 1) << "no run inside the paused one";
    machine->HandWheelJog(false, 0, 0.0, 0.0, true);
    EXPECT_EQ(machine->endMotions, 1) << "a wheel stop leaves the pause alone";
    EXPECT_NE(Flags() & Paused, 0u);
    machine->Resume();
    ASSERT_TRUE(WaitUntil([&] { return (Flags() & Paused) != 0 && machine->GetLine() == 8; }));
    machine->Break(false);
    WaitForIdle();
    EXPECT_EQ(Flags() & (Paused | Busy | BreakBit | Finished), BreakBit);
    EXPECT_EQ(script.lastError, UserBreakError);
}

// The section is the machine's own: its stop is deferred whichever view the window shows
// (the machine's own, the demo machine's, or none while the hardware is being set up).
TEST_F(RealMachineTest, BreakUnderM53IsDeferredToTheNextM53P0)
{
    for (MachineState* shown : {RealState, SimState, static_cast<MachineState*>(nullptr)}) {
        SCOPED_TRACE(shown == RealState ? "its own view shown" : shown ? "the demo machine's view shown" : "no view");
        std::atomic<bool> passedM53P0{false};
        RunUntilGate([](RealMachine& m) { m.AddCmd(M(53, 1)); },
                     [&](RealMachine& m) {
                         m.Poll(m.GetLine());
                         m.AddCmd(M(53, 0));
                         passedM53P0 = true;
                     });
        ASSERT_TRUE(RealState->TestFlag(DeferredBreakMode));
        ActiveMachineState = shown;
        machine->Break(false);
        EXPECT_EQ(Flags() & (Busy | BreakBit | Deferred), Busy | Deferred) << "the program goes on";
        gate = true;
        WaitForIdle();
        ActiveMachineState = RealState;
        EXPECT_FALSE(passedM53P0) << "M53 P0 carried out the deferred stop";
        EXPECT_EQ(script.lastError, UserBreakError);
        EXPECT_EQ(Flags() & (Deferred | BreakBit | Finished), BreakBit);
        RealState->SetFlag(DeferredBreakMode, false);
    }
}

// The stop or end macro, run for a stop already in force, finishes; a stop during the start
// or resume macro, which brings the tool to the work, breaks it at once.
TEST_F(RealMachineTest, BreakInTheEndMacroIsDeferredAndBreaksTheStartMacro)
{
    RunUntilGate([](RealMachine& m) { m.SetExecMode(ExecModeEndMacro); });
    machine->Break(false);
    EXPECT_EQ(Flags() & (Busy | BreakBit | Deferred), Busy | Deferred);
    gate = true;
    WaitForIdle();
    EXPECT_EQ(Flags() & (Deferred | BreakBit), 0u) << "the end of the run drops it";
    machine->SetExecMode(ExecModeProgram);

    RunUntilGate([](RealMachine& m) { m.SetExecMode(ExecModeStartMacro); });
    machine->Break(false);
    // The break unwinds the run at once (it may be over already).
    EXPECT_EQ(Flags() & (BreakBit | Deferred), BreakBit);
    WaitForIdle();
    gate = true;
    EXPECT_EQ(script.lastError, UserBreakError) << "the macro ended where it stood";
    machine->SetExecMode(ExecModeProgram);
}

TEST_F(RealMachineTest, BreakDuringAHandWheelJogStopsOnlyTheJog)
{
    machine->MarkHandWheelJog();
    machine->Break(false);
    EXPECT_EQ(Flags() & (Wheel | Busy | BreakBit), 0u);
    // Stopping the handwheel jog ends its motion (the end-of-motion timer starts).
    EXPECT_EQ(machine->endMotions, 1);
}

TEST_F(RealMachineTest, UnknownCommandTypesAreRepliedWithoutEffect)
{
    for (const std::int32_t type : {0, 18, -3}) {
        WorkCmd cmd(type);
        EXPECT_TRUE(machine->SendCmd(cmd));
    }
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(script.runs, 0);
}

// Without an operative link a manual motion starts as an activity, is refused with the
// link error shown to the operator, and leaves the machine idle for the next command.
TEST_F(RealMachineTest, ManualMotionWithoutALinkIsRefusedWithTheLinkError)
{
    machine->JogAxis(0, true, 1.0, 10.0, false);
    ASSERT_TRUE(WaitUntil([&] { return !messages.Lines().empty(); }));
    WaitForIdle();
    EXPECT_EQ(messages.Lines().front(), "network communication error");
    machine->HomeAxes(3);
    machine->DirectMove(AxisVector(), 5.0, 10.0, false);
    machine->HandWheelJog(true, 1, 0.1, 0.0, false);
    ASSERT_TRUE(WaitUntil([&] { return messages.Lines().size() == 4; }));
    WaitForIdle();
    EXPECT_EQ(Flags() & Busy, 0u);
}

TEST_F(RealMachineTest, AProgramLineWithoutALinkEndsTheRunWithTheLinkError)
{
    script.body = [](RealMachine& m, const std::string*) {
        m.SetLine(3);
        m.AddLine(Vec(10, 0, 0), 20.0, false, nullptr, false);
    };
    machine->RunProgram();
    WaitForIdle();
    EXPECT_EQ(script.lastError, NetworkError);
    EXPECT_EQ(Flags() & (ErrorBit | Finished), ErrorBit | Finished);
}

TEST_F(RealMachineTest, ATextRunGetsItsOwnCopyOfTheText)
{
    std::string text = "G0 X1";
    machine->RunText(text);
    text = "overwritten";
    WaitForIdle();
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_EQ(script.Texts()[0], "G0 X1");
}

// An exception that is not an error of the run ends the run as an error; the worker goes
// on taking commands.
TEST_F(RealMachineTest, AnInternalErrorEndsTheRunAndTheWorkerGoesOn)
{
    script.body = [](RealMachine&, const std::string*) { throw std::runtime_error("broken"); };
    machine->RunProgram();
    WaitForIdle();
    EXPECT_EQ(Flags() & (Busy | ErrorBit), ErrorBit);
    script.body = nullptr;
    machine->RunProgram();
    WaitForIdle();
    EXPECT_EQ(script.runs, 2);
    EXPECT_EQ(Flags() & (ErrorBit | Finished), Finished);
}

TEST_F(RealMachineTest, OverridesAreKeptWhileIdle)
{
    machine->SetFeedOverride(40.0);
    EXPECT_DOUBLE_EQ(machine->GetFeedOverride(), 40.0);
    machine->SetSpindleOverride(120.0);
    EXPECT_DOUBLE_EQ(machine->GetSpindleOverride(), 120.0) << "the override in effect";
    EXPECT_TRUE(machine->DriverFailed());
}

// The I/O poll is sent only while the safety state machine is operative; the worker then
// polls and counts the end-of-motion timer that a Break while idle started. Operative
// without a module, the poll is a failed driver call: the link is taken down (and the
// safety state machine not stepped), so the next poll is not sent.
TEST_F(RealMachineTest, PollIoIsSentOnlyOverAnOperativeLinkAndCountsTheEndOfMotion)
{
    machine->Break(false);
    EXPECT_EQ(machine->NoMotionTime(), 1);
    machine->PollIo();
    EXPECT_EQ(machine->NoMotionTime(), 1) << "not operative: nothing sent";
    machine->safety.SetMode(SafetyPlc::ModeOperative);
    machine->PollIo();
    EXPECT_EQ(machine->NoMotionTime(), 2);
    EXPECT_FALSE(machine->safety.IsOperative()) << "no module: the poll failed";
    EXPECT_TRUE(machine->DriverFailed());
    machine->PollIo();
    EXPECT_EQ(machine->NoMotionTime(), 2);
    EXPECT_EQ(machine->safety.GetState(), SafetyPlc::StateIdle);
    EXPECT_EQ(machine->safety.GetDoorState(), SafetyPlc::DoorSafe) << "no module: no step";
    EXPECT_EQ(Flags(), 0u);
}

// The door, the execution mode and the maintenance switch reach the safety logic.
TEST_F(RealMachineTest, UnlockDoorExecModeAndMaintenanceReachTheSafetyLogic)
{
    machine->safety.SetDoorState(SafetyPlc::DoorLocked);
    machine->UnlockDoor();
    EXPECT_EQ(machine->safety.GetDoorState(), SafetyPlc::DoorUnlocked);
    ASSERT_EQ(machine->Outputs().size(), 1u);
    EXPECT_EQ(machine->Outputs()[0], std::make_tuple(SafetySignal::UnlockDoorOut, true, false));

    machine->SetExecMode(3);
    EXPECT_TRUE(machine->safety.TestFlag(SafetyPlc::FlagExecMode3));
    machine->SetExecMode(1);
    EXPECT_FALSE(machine->safety.TestFlag(SafetyPlc::FlagExecMode3));

    EXPECT_EQ(machine->GetSafetyStatus(), NetworkError);
    machine->safety.SetMode(SafetyPlc::ModeOperative);
    machine->safety.SetDoorState(SafetyPlc::DoorLimited);
    EXPECT_TRUE(machine->CheckSafetyState());
    machine->SetMaintenanceMode(true);
    EXPECT_TRUE(machine->safety.TestFlag(SafetyPlc::FlagMaintenance));
    machine->SetMaintenanceMode(false);
    EXPECT_FALSE(machine->safety.TestFlag(SafetyPlc::FlagMaintenance));
}

TEST_F(RealMachineTest, OutputsForcedAndSetGoThroughTheWorker)
{
    // (Output 5 is the PWM: its command goes to the PWM, not to the output step.)
    machine->SetOutput(3, true);
    machine->SetOutput(5, true);
    machine->ForceOutput(6, false);
    const auto outputs = machine->Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], std::make_tuple(3, true, false));
    EXPECT_EQ(outputs[1], std::make_tuple(6, false, true));
}

TEST_F(RealMachineTest, DirectQueriesReadTheExecutingView)
{
    RealState->SetLetterVar('S', 1200.0);
    EXPECT_DOUBLE_EQ(machine->GetSpindleSpeed(), 0.0);
    RealState->SetFlag(SpindleCwFlag);
    EXPECT_DOUBLE_EQ(machine->GetSpindleSpeed(), 1200.0);
    RealState->ClearFlag(SpindleCwFlag);
    RealState->SetFlag(SpindleCcwFlag);
    EXPECT_DOUBLE_EQ(machine->GetSpindleSpeed(), -1200.0);
    RealState->SetCurrLine(42);
    EXPECT_EQ(machine->GetCursor(), 42);
    EXPECT_EQ(machine->GetExecLevel(), ExecLevelReal);

    machine->SetHandWheelText("X 1.000");
    std::string text;
    EXPECT_TRUE(machine->TakeHandWheelText(text));
    EXPECT_EQ(text, "X 1.000");
    EXPECT_FALSE(machine->TakeHandWheelText(text));
    machine->SetHandWheelLeds(3);
    EXPECT_TRUE(machine->TakeHandWheelText(text));
    EXPECT_EQ(machine->GetHandWheelValue(6), 0);
    EXPECT_DOUBLE_EQ(machine->TakeTravelDistance(), 0.0);
}

// ---- E-stop state ---------------------------------------------------------------------

TEST_F(RealMachineTest, EStopStateReadsTheActiveViewAndKeepsTheAlarmWord)
{
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopLinkDown);
    EXPECT_EQ(machine->GetState(), static_cast<int>(SafetyPlc::AlarmLinkDown));
    machine->safety.SetMode(SafetyPlc::ModeOperative);
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopCircuit) << "no poll has seen the circuit yet";
    RealState->SetVar(SafetyPlc::LockVariable, 1.0);
    EXPECT_EQ(machine->GetEStopState(), SafetyPlc::EStopLocked);
    EXPECT_EQ(machine->GetState(), static_cast<int>(SafetyPlc::AlarmLocked | SafetyPlc::AlarmCircuit));
}

// A stop may cost steps (homing after any stop): the e-stop state then clears the homed
// flag and switches the homed output off once. Asked on the worker (as motion enable
// asks) the output is written directly; asked on the GUI thread it goes to the worker as
// a command.
TEST_F(RealMachineTest, AStallClearsTheHomedFlagAndSwitchesTheHomedOutputOffOnce)
{
    TheGeneralConfig.HomeAfterStop = 2;
    TarvikModule module;
    machine->safety.SetMode(SafetyPlc::ModeOperative);
    for (const bool onWorker : {true, false}) {
        RealState->SetFlag(HomedFlag);
        std::atomic<int> code{-1};
        script.body = [&](RealMachine& m, const std::string*) {
            m.safety.SetState(SafetyPlc::StateIdle);
            m.safety.Update(m, &module, 0, 0x4); // the module reports a stop: halting
            if (onWorker) code = m.GetEStopState();
        };
        machine->RunProgram();
        WaitForIdle();
        const std::size_t before = machine->Outputs().size();
        if (!onWorker) code = machine->GetEStopState();
        EXPECT_NE(code, -1);
        EXPECT_FALSE(RealState->TestFlag(HomedFlag)) << onWorker;
        const auto outputs = machine->Outputs();
        const auto homedOff = std::make_tuple(SafetySignal::HomedOut, false, false);
        EXPECT_EQ(std::count(outputs.begin(), outputs.end(), homedOff), 1) << onWorker;
        if (!onWorker) {
            ASSERT_EQ(outputs.size(), before + 1);
            EXPECT_EQ(outputs.back(), homedOff) << "carried out by the worker";
        }
        RealState->SetFlag(HomedFlag);
        machine->GetEStopState();
        EXPECT_TRUE(RealState->TestFlag(HomedFlag)) << "the report was taken";
        machine->ClearOutputs();
    }
}

} // namespace
