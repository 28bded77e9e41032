#include "motion/RealMachine.h"

#include "RealMachineFixture.h"

#include <gtest/gtest.h>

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
    machine->Resume();
    ASSERT_TRUE(WaitUntil([&] { return (Flags() & Paused) != 0 && machine->GetLine() == 8; }));
    machine->Break(false);
    WaitForIdle();
    EXPECT_EQ(Flags() & (Paused | Busy | BreakBit | Finished), BreakBit);
    EXPECT_EQ(script.lastError, UserBreakError);
}

TEST_F(RealMachineTest, BreakUnderM53IsDeferredToTheNextM53P0)
{
    std::atomic<bool> passedM53P0{false};
    RunUntilGate([](RealMachine& m) { m.AddCmd(M(53, 1)); },
                 [&](RealMachine& m) {
                     m.Poll(m.GetLine());
                     m.AddCmd(M(53, 0));
                     passedM53P0 = true;
                 });
    ASSERT_TRUE(RealState->TestFlag(DeferredBreakMode));
    machine->Break(false);
    EXPECT_EQ(Flags() & (Busy | BreakBit | Deferred), Busy | Deferred) << "the program goes on";
    gate = true;
    WaitForIdle();
    EXPECT_FALSE(passedM53P0) << "M53 P0 carried out the deferred stop";
    EXPECT_EQ(script.lastError, UserBreakError);
    EXPECT_EQ(Flags() & (Deferred | BreakBit | Finished), BreakBit);
}

TEST_F(RealMachineTest, BreakInAStartOrEndMacroIsDeferred)
{
    for (const int mode : {ExecModeStartMacro, ExecModeEndMacro}) {
        RunUntilGate([mode](RealMachine& m) { m.SetExecMode(mode); });
        machine->Break(false);
        EXPECT_EQ(Flags() & (Busy | BreakBit | Deferred), Busy | Deferred) << mode;
        gate = true;
        WaitForIdle();
        EXPECT_EQ(Flags() & (Deferred | BreakBit), 0u) << "the end of the run drops it";
        machine->SetExecMode(ExecModeProgram);
    }
}

TEST_F(RealMachineTest, BreakDuringAHandWheelJogStopsOnlyTheJog)
{
    machine->MarkHandWheelJog();
    machine->Break(false);
    EXPECT_EQ(Flags() & (Wheel | Busy | BreakBit), 0u);
    EXPECT_EQ(machine->endMotions, 0);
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

TEST_F(RealMachineTest, PollIoIsSentOnlyOverAnOperativeLink)
{
    machine->PollIo();
    EXPECT_EQ(machine->GetState(), 0) << "nothing ran";
    machine->operative = true;
    machine->PollIo(); // reaches the worker, which has no module to poll
    EXPECT_EQ(Flags(), 0u);
}

TEST_F(RealMachineTest, OutputsForcedAndSetGoThroughTheWorker)
{
    machine->SetOutput(5, true);
    machine->ForceOutput(6, false);
    const auto outputs = machine->Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], std::make_tuple(5, true, false));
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

TEST(EStopStateTest, PriorityTable)
{
    struct Row {
        const char* name;
        SafetyReading reading;
        int doorMode;
        int code;
        std::uint32_t word;
    };
    auto ready = [] {
        SafetyReading r;
        r.operative = true;
        r.circuitOk = true;
        return r;
    };
    auto with = [&](auto change) {
        SafetyReading r = ready();
        change(r);
        return r;
    };
    const Row rows[] = {
        {"not operative", SafetyReading{}, 0, 2, AlarmNotOperative},
        {"not operative beats e-stop", with([](SafetyReading& r) { r.operative = false, r.stoppedByEstop = true; }), 0,
         2, AlarmNotOperative},
        {"all clear", ready(), 0, 0, AlarmNone},
        {"e-stop", with([](SafetyReading& r) { r.stoppedByEstop = true; }), 0, 1, AlarmEStop},
        {"e-stop beats #941", with([](SafetyReading& r) { r.stoppedByEstop = r.var941 = true; }), 0, 1,
         AlarmEStop | AlarmVar941},
        {"#941", with([](SafetyReading& r) { r.var941 = true; }), 0, 8, AlarmVar941},
        {"#941 beats maintenance", with([](SafetyReading& r) { r.var941 = r.maintenance = true; }), 0, 8,
         AlarmVar941 | AlarmMaintenance},
        {"maintenance alone is clear", with([](SafetyReading& r) { r.maintenance = true; }), 0, 0, AlarmNone},
        {"maintenance with door", with([](SafetyReading& r) { r.maintenance = r.doorOpen = true; }), 1, 6,
         AlarmDoor | AlarmMaintenance},
        {"door beats alarm", with([](SafetyReading& r) { r.doorOpen = r.alarmInput = true; }), 2, 5,
         AlarmDoor | AlarmInputOn},
        {"door mode 3: alarm first", with([](SafetyReading& r) { r.doorOpen = r.alarmInput = true; }), 3, 3,
         AlarmDoor | AlarmInputOn},
        {"alarm beats circuit", with([](SafetyReading& r) { r.alarmInput = true, r.circuitOk = false; }), 0, 3,
         AlarmInputOn | AlarmCircuit},
        {"circuit", with([](SafetyReading& r) { r.circuitOk = false; }), 0, 4, AlarmCircuit},
        {"door mode 3: circuit before door", with([](SafetyReading& r) { r.doorOpen = true, r.circuitOk = false; }),
         3, 4, AlarmDoor | AlarmCircuit},
        {"door mode 3 alone", with([](SafetyReading& r) { r.doorOpen = true; }), 3, 5, AlarmDoor},
    };
    for (const Row& row : rows) {
        std::uint32_t word = 0xDEAD;
        EXPECT_EQ(EvaluateEStopState(row.reading, row.doorMode, word), row.code) << row.name;
        EXPECT_EQ(word, row.word) << row.name;
    }
}

TEST_F(RealMachineTest, EStopStateReadsTheActiveViewAndKeepsTheAlarmWord)
{
    EXPECT_EQ(machine->GetEStopState(), 2);
    EXPECT_EQ(machine->GetState(), static_cast<int>(AlarmNotOperative));
    machine->operative = true;
    machine->reading.circuitOk = true;
    EXPECT_EQ(machine->GetEStopState(), 0);
    RealState->SetVar(941, 1.0);
    EXPECT_EQ(machine->GetEStopState(), 8);
    EXPECT_EQ(machine->GetState(), static_cast<int>(AlarmVar941));
}

TEST_F(RealMachineTest, AStallClearsTheHomedFlagAndSwitchesTheHomedOutputOffOnce)
{
    RealState->SetFlag(HomedFlag);
    machine->stall = true;
    machine->GetEStopState();
    EXPECT_FALSE(RealState->TestFlag(HomedFlag));
    ASSERT_EQ(machine->Outputs().size(), 1u);
    EXPECT_EQ(machine->Outputs()[0], std::make_tuple(RealMachine::HomedOutput, false, false));
    RealState->SetFlag(HomedFlag);
    machine->GetEStopState();
    EXPECT_TRUE(RealState->TestFlag(HomedFlag)) << "the report was taken";
}

// Motion enable asks for the e-stop state on the worker thread: a stall found there
// switches the output directly instead of sending the worker a command it would wait for
// itself.
TEST_F(RealMachineTest, AStallFoundOnTheWorkerDoesNotWaitForTheWorker)
{
    machine->stall = true;
    script.body = [](RealMachine& m, const std::string*) { m.GetEStopState(); };
    machine->RunProgram();
    WaitForIdle();
    ASSERT_EQ(machine->Outputs().size(), 1u);
    EXPECT_EQ(machine->Outputs()[0], std::make_tuple(RealMachine::HomedOutput, false, false));
}

} // namespace
