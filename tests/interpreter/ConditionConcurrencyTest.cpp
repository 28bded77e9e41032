#include "TestReader.h"

#include "TempDir.h"
#include "core/MachineConfig.h"
#include "interpreter/Condition.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A machine whose probe input the test switches from its own thread.
class ProbeMachine : public BackEnd {
public:
    bool GetInput(int signal) override { return signal == 7 && probe.load(); }

    std::atomic<bool> probe{false};
};

// An UNTIL condition travels to the machine's thread, which evaluates it while the move
// runs; the inputs and variables it reads change on other threads meanwhile.
TEST(ConditionConcurrencyTest, TheMachineThreadSeesItsConditionBecomeTrue)
{
    TempDataRoot root;
    AllAxes axes;
    TheMachineConfig.PositionTolerance = 1e-4;
    MachineState view("Real");
    ProbeMachine machine;
    ActiveBackEnd = &machine;

    Condition condition;
    TestReader reader("#I7=1 | #5>=3", &view);
    ReadCondition(reader, condition);

    for (const bool byInput : {true, false}) {
        machine.probe = false;
        view.SetVar(5, 0.0);
        std::atomic<long> evaluations{0};
        std::thread worker([&] {
            while (!condition.Evaluate(view)) evaluations.fetch_add(1);
        });
        while (evaluations.load() < 100) std::this_thread::yield();
        if (byInput)
            machine.probe = true;
        else
            view.SetVar(5, 3.0);
        worker.join();
        EXPECT_TRUE(condition.Evaluate(view));
    }
    ActiveBackEnd = nullptr;
    TheMachineConfig = MachineConfig();
}

} // namespace
