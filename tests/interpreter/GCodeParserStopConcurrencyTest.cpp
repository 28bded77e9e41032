#include "InterpreterFixture.h"

#include "TestBackEnd.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

struct StopOutcome {
    int32_t endState = -1;
    int32_t code = 0;
    int32_t line = 0;
    std::string message;
};

// A loop that never moves and never waits for the machine: only the interpreter's own
// poll can notice a stop.
class StopTest : public InterpreterTest, public testing::WithParamInterface<bool> {
protected:
    StopOutcome RunLoopAndBreak(const std::string& program)
    {
        const std::string path = WriteProgram(program);
        const bool hookSet = GetParam();
        TestBackEnd machine;
        machine.SetMachineState(SimState);
        std::mutex lock;
        StopOutcome outcome;
        std::atomic<bool> running{false};
        machine.SetRunBody([&](TestBackEnd& m, const std::string*) {
            GCodeParser parser;
            parser.NewMainText(path);
            parser.AttachMachine(&m, SimState);
            parser.Rewind();
            // The run control hands the back end over as the hook; without it the
            // interpreter polls the machine it drives.
            if (hookSet) parser.SetProgressUpdate(&m);
            running = true;
            StopOutcome result;
            result.endState = parser.ExecuteProgram("%");
            result.code = parser.GetErrorCode();
            int32_t column = 0;
            int32_t length = 0;
            parser.GetErrorPosition(result.line, column, length);
            result.message = parser.GetMessage();
            std::lock_guard guard(lock);
            outcome = result;
        });
        EXPECT_TRUE(machine.Start());
        machine.RunProgram();
        for (int i = 0; i < 5000 && !running; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(running.load());
        machine.Break(true);
        EXPECT_TRUE(machine.WaitUntilIdle());
        std::lock_guard guard(lock);
        return outcome;
    }
};

TEST_P(StopTest, EndlessLoopWithoutMotionEndsOnABreak)
{
    WriteMacro("PrgStop.txt", "%\nSimulation\n#170=1\n");
    const StopOutcome outcome = RunLoopAndBreak("%\n#1=#1+1\nREWIND\n");
    EXPECT_EQ(outcome.endState, GCodeParser::EndStopped);
    EXPECT_EQ(outcome.code, -100);
    // The line the machine was executing: the last one that sent it something.
    EXPECT_EQ(outcome.line, 2);
    EXPECT_NE(outcome.message.find(" line 2 column "), std::string::npos) << outcome.message;
    // The stop macro still ran.
    EXPECT_EQ(SimState->GetVar(170), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Hook, StopTest, testing::Bool());

} // namespace
