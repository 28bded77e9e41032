#include "motion/RealMachine.h"
#include "motion/TraceBuffer.h"

#include "RealMachineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The GUI thread operates a running program the way the operator does (overrides,
// break, resume at pauses) and reads the machine all the while; another thread writes
// the handwheel text and switches maintenance mode; the worker asks for the e-stop state
// as motion enable does and polls its I/O in the pauses. Every
// value read is whole and the run ends as the commands say.
TEST_F(RealMachineTest, TheGuiOperatesAndReadsWhileTheWorkerRuns)
{
    machine->safety.SetMode(SafetyPlc::ModeOperative);
    script.body = [](RealMachine& m, const std::string*) {
        for (int i = 1; i <= 40; ++i) {
            m.SetLine(i);
            m.Poll(i);
            (void)m.GetEStopState();
            if (i % 10 == 0) m.AddCmd(CommandWord('M', 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::atomic<bool> done{false};
    std::thread pendant([&] {
        int i = 0;
        while (!done) {
            machine->SetHandWheelText("X " + std::to_string(i++));
            machine->SetHandWheelLeds(static_cast<std::uint32_t>(i));
            machine->SetMaintenanceMode((i & 1) != 0);
            std::this_thread::yield();
        }
    });

    machine->RunProgram();
    int resumes = 0;
    std::int32_t lastLine = 0;
    while (machine->IsBusy() || (machine->GetFlags() & BackEnd::statePause)) {
        machine->SetFeedOverride(resumes % 2 ? 80.0 : 100.0);
        machine->SetSpindleOverride(90.0);
        EXPECT_GE(machine->GetFeedOverride(), 80.0);
        (void)machine->GetSpindleOverride();
        (void)machine->GetCurrentPosition();
        (void)machine->GetFeed();
        (void)machine->GetAnalogFeedback();
        (void)machine->GetEStopState();
        (void)machine->GetState();
        (void)machine->TakeTravelDistance();
        std::string text;
        machine->TakeHandWheelText(text);
        const std::int32_t line = machine->GetLine();
        EXPECT_GE(line, lastLine);
        lastLine = line;
        if (machine->GetFlags() & BackEnd::statePause) {
            machine->Resume();
            ++resumes;
        }
        std::this_thread::yield();
    }
    done = true;
    pendant.join();
    EXPECT_EQ(resumes, 4);
    EXPECT_NE(machine->GetFlags() & BackEnd::stateComplete, 0u);
    EXPECT_EQ(machine->GetLine(), 40);
}

TEST_F(RealMachineTest, ABreakFromTheGuiMeetsAPollingRun)
{
    for (int round = 0; round < 20; ++round) {
        RunUntilGate();
        machine->Break(false);
        WaitForIdle();
        EXPECT_NE(machine->GetFlags() & BackEnd::stateBreak, 0u);
    }
    RunUntilGate();
    machine.reset(); // quits the worker inside the running program
}

// The position stream writes trace entries while the position poll reads them on another
// thread: the lines in effect only go forward and every queued change takes effect once.
TEST_F(RealMachineTest, TraceBufferWriterAndReaderOnTwoThreads)
{
    constexpr int Entries = 3000;
    TraceBuffer buffer(400, 0);
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 1; i <= Entries; ++i) {
            // Never more than the module's buffer ahead of the reader.
            while (i - RealState->GetCurrLine() > 400) std::this_thread::yield();
            CommandWord word('#', 1);
            word.argument = i;
            buffer.Write(static_cast<std::uint16_t>(i), i, i * 0.5, StateChange::NewCopy(word));
            written = i;
        }
    });
    std::int32_t last = 0;
    while (last < Entries) {
        double value = 0.0;
        buffer.Read(static_cast<std::uint16_t>(written.load()), value);
        const std::int32_t line = RealState->GetCurrLine();
        EXPECT_GE(line, last);
        last = line;
        std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_DOUBLE_EQ(RealState->GetVar(1), Entries);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);
}

} // namespace
