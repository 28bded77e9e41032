/*
 * Drives ThcState with tables of operations and checks its activity, its enable state and two
 * flags of the machine state view. Each Script gives the view's starting enable bit, the steps and
 * the state expected at the end. RunStep turns a step into one ThcState call and compares the
 * returned bool where there is one. The scripts share the fixture's RealState, so its flags are
 * reset before a new ThcState is attached to it. The last test runs ThcState without a view.
 */
#include "machine/ThcState.h"

#include "machine/MachineState.h"

#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class ThcOp { Begin, End, TorchOn, TorchOff, Enable, Disable, TakeChanged };

struct Step {
    ThcOp op;
    // For TorchOn, Enable and Disable true means that this call switched activity, so a repeated
    // call expects false. TakeChanged reports a switch once and then false.
    bool result = false; // of the operations that return one
};

struct Script {
    const char* name;
    bool enableBit; // the view's ThcEnableFlag at the start
    std::vector<Step> steps;
    // Afterwards:
    bool active;
    // ThcState's own enable, which can differ from the view's bit: after TorchOff in a run it is
    // false while enableBit2 is still true.
    bool enabled;
    bool torchBit;
    bool enableBit2;
};

// Runs the step; true when its result matches (operations without one always match).
bool RunStep(ThcState& thc, const Step& step)
{
    switch (step.op) {
    case ThcOp::Begin: thc.BeginProgram(); return true;
    case ThcOp::End: thc.EndProgram(); return true;
    case ThcOp::TorchOn: return thc.TorchOn() == step.result;
    case ThcOp::TorchOff: thc.TorchOff(); return true;
    case ThcOp::Enable: return thc.SetEnable(true) == step.result;
    case ThcOp::Disable: return thc.SetEnable(false) == step.result;
    case ThcOp::TakeChanged: return thc.TakeChanged() == step.result;
    }
    // Reached only by a value that is no enumerator; it fails the step.
    return false;
}

// GoogleTest does not let TEST and TEST_F share a suite name, so this fixture leaves ThcStateTest
// to the plain test below.
class ThcStateViewTest : public MachineStateTest {};

} // namespace

// Torch-height control is active only while a program runs, the torch burns and control
// is enabled. Each script runs on a fresh state and a view with the given enable bit.
TEST_F(ThcStateViewTest, TransitionsFollowTheRunTheTorchAndTheEnable)
{
    using O = ThcOp;
    const Script scripts[] = {
        {"torch outside a run sets the torch bit only", true,
         {{O::TorchOn, false}, {O::TakeChanged, false}}, false, false, true, true},
        {"torch in a run with the enable bit activates once", true,
         {{O::Begin}, {O::TorchOn, true}, {O::TorchOn, false}, {O::TakeChanged, true}, {O::TakeChanged, false}},
         true, true, true, true},
        {"torch in a run without the enable bit stays passive", false,
         {{O::Begin}, {O::TorchOn, false}, {O::TakeChanged, false}}, false, false, true, false},
        {"enable while the torch burns activates", false,
         {{O::Begin}, {O::TorchOn, false}, {O::Enable, true}, {O::Enable, false}}, true, true, true, true},
        {"disable while active deactivates once", true,
         {{O::Begin}, {O::TorchOn, true}, {O::Disable, true}, {O::Disable, false}}, false, false, true, false},
        {"enable before the torch only arms", false,
         {{O::Begin}, {O::Enable, false}, {O::TorchOn, true}}, true, true, true, true},
        {"enable outside a run changes the bit, never activity", false,
         {{O::TorchOn, false}, {O::Enable, false}}, false, true, true, true},
        {"torch off ends activity and, in a run, the enable", true,
         {{O::Begin}, {O::TorchOn, true}, {O::TorchOff}, {O::TakeChanged, true}}, false, false, false, true},
        {"end of the run takes the enable from the view", true,
         {{O::Begin}, {O::TorchOn, true}, {O::End}}, false, true, true, true},
        {"end of the run without the enable bit", false,
         {{O::Begin}, {O::End}}, false, false, false, false},
        {"a new run starts disabled", true,
         {{O::End}, {O::Begin}}, false, false, false, true},
        {"after the run the torch does not activate", true,
         {{O::Begin}, {O::End}, {O::TorchOn, false}}, false, true, true, true},
    };
    for (const Script& s : scripts) {
        ThcState thc;
        // RealState outlives the iteration, so the torch bit of the previous script must go before
        // this script's enable bit is set.
        RealState->SetFlags(0);
        RealState->SetFlag(ThcEnableFlag, s.enableBit);
        thc.SetMachineState(RealState);
        for (size_t i = 0; i < s.steps.size(); ++i) EXPECT_TRUE(RunStep(thc, s.steps[i])) << s.name << ", step " << i;
        EXPECT_EQ(thc.IsActive(), s.active) << s.name;
        EXPECT_EQ(thc.IsEnabled(), s.enabled) << s.name;
        EXPECT_EQ(RealState->TestFlag(TorchOnFlag), s.torchBit) << s.name;
        EXPECT_EQ(RealState->TestFlag(ThcEnableFlag), s.enableBit2) << s.name;
    }
}

TEST(ThcStateTest, HoldIsAPlainSwitchAndNoViewIsNoFault)
{
    ThcState thc;
    thc.SetHold(true);
    EXPECT_TRUE(thc.GetHold());
    thc.SetHold(false);
    EXPECT_FALSE(thc.GetHold());

    thc.BeginProgram();
    EXPECT_FALSE(thc.TorchOn());
    // Without a view the torch does not count as burning, so enabling in a run is remembered but
    // activates nothing.
    EXPECT_FALSE(thc.SetEnable(true));
    EXPECT_TRUE(thc.IsEnabled());
    thc.EndProgram();
    EXPECT_FALSE(thc.IsEnabled());
}
