// The interpreter asks the machine it drives about its stop, not the active one: the
// window's active machine (the real one, say) may stand in a deferred or standing stop
// while the interpreter drives another (the simulated one, a test's). Its start macro
// runs through, and its end macro too.
#include "InterpreterFixture.h"

#include "TestBackEnd.h"

#include <atomic>

namespace {

// A machine that is only a flags word: the active one, in a stop of its own.
class StoppedMachine : public BackEnd {
public:
    explicit StoppedMachine(std::uint32_t flags) { SetFlags(flags); }
};

TEST_F(InterpreterTest, TheRunAsksTheMachineItDrivesNotTheActiveOne)
{
    WriteMacro("PrgStart.txt", "%\nSimulation\n#171=1\n");
    WriteMacro("PrgEnd.txt", "%\nSimulation\n#172=1\n");
    WriteMacro("PrgStop.txt", "%\nSimulation\n#173=1\n");
    const std::string path = WriteProgram("%\nG0 X1\nG0 X2\nM30\n");
    StoppedMachine active(BackEnd::stateBusy | BackEnd::stateBreak | BackEnd::stateDeferredBreak |
                          BackEnd::stateStopStanding);
    ActiveBackEnd = &active;
    TestBackEnd machine;
    machine.SetMachineState(SimState);
    std::atomic<int32_t> code{1};
    machine.SetRunBody([&](TestBackEnd& m, const std::string*) {
        GCodeParser parser;
        parser.NewMainText(path);
        parser.AttachMachine(&m, SimState);
        parser.Rewind();
        parser.ExecuteProgram("%");
        code = parser.GetErrorCode();
    });
    ASSERT_TRUE(machine.Start());
    machine.RunProgram();
    EXPECT_TRUE(machine.WaitUntilIdle());
    ActiveBackEnd = nullptr;
    EXPECT_EQ(code.load(), 0) << "the run went through";
    EXPECT_EQ(SimState->GetVar(171), 1.0) << "the start macro ran";
    EXPECT_EQ(SimState->GetVar(172), 1.0) << "the end macro ran";
    EXPECT_EQ(SimState->GetVar(173), 0.0) << "no stop macro ran";
}

} // namespace
