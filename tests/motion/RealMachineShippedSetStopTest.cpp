// Each shipped machine set on the emulated module, as its package sets the machine up
// (machine parameters, macros, tools and variables): a cut is held with Pause (the feed
// override at 0 %) and then stopped. What is read is the module itself: its step counters
// (the hold takes effect within the set's own stopping distance from where the override
// reached the module, the module stands while it is held, and the stop leaves the cut's
// axes where they held) and its outputs (every tool output off once the run has ended:
// the spindle, the hot wire, the knife's valve, the torch, the laser's enable and power).

#include "ShippedSetLinkFixture.h"

#include <algorithm>
#include <filesystem>

class RealMachineShippedSetStopTest : public ShippedSetLinkTest {};

TEST_P(RealMachineShippedSetStopTest, PauseHoldsAtOnceAndStopEndsWithTheToolOff)
{
    MessageLines messages;
    Counters held;
    ASSERT_NO_FATAL_FAILURE(CutAndHold(held));
    // The hold took effect within the set's stopping distance of where the override
    // reached the module, in the cut.
    EXPECT_LE(RunOn(held), StoppingDistance(GetParam().feed)) << "the module ran on after the override reached it";
    if (!GetParam().burns) {
        EXPECT_GT(Emulator().GetSnapshot().positionsBuffered, 0) << "the hold stands in the cut, not at its end";
    }

    machine->Break(false);
    ASSERT_TRUE(EndsAsTheWindowEndsIt()) << "the stopped run ends";
    Counters end;
    ASSERT_TRUE(StandsStill(end));
    const AxisVector heldAt = PositionOf(held);
    const AxisVector endAt = PositionOf(end);
    for (const int axis : {AxisX, AxisY})
        EXPECT_NEAR(endAt[axis], heldAt[axis], 0.02) << "axis " << axis << ": the stop leaves the cut where it held";
    ExpectToolOff();
}

// Stop without a hold: the stop's own hold takes effect as Pause's does, also when the
// override is raised while the stop is caught (an F+, a hold the window gives back), and
// the run ends there with the tool off.
TEST_P(RealMachineShippedSetStopTest, StopWithoutAHoldStopsAtOnceWithTheToolOff)
{
    MessageLines messages;
    ASSERT_NO_FATAL_FAILURE(Cut());
    machine->Break(false);
    ASSERT_TRUE(EndsAsTheWindowEndsIt()) << "the stopped run ends";
    Counters end;
    ASSERT_TRUE(StandsStill(end));
    EXPECT_LE(RunOn(end), StoppingDistance(GetParam().feed)) << "the module ran on after the stop reached it";
    ExpectToolOff();
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineShippedSetStopTest, ::testing::ValuesIn(Cuts),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

// Every set the build ships has its cut above: a set added without one would go untested.
TEST(ShippedSetCutsTest, EveryShippedSetHasItsCut)
{
    std::vector<std::string> shipped;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANTO_SHIPPED_SETS))
        if (entry.path().extension() == ".ini") shipped.push_back(entry.path().stem().string());
    ASSERT_FALSE(shipped.empty()) << CORVANTO_SHIPPED_SETS;
    for (const std::string& name : shipped)
        EXPECT_TRUE(
            std::any_of(std::begin(Cuts), std::end(Cuts), [&](const SetCut& cut) { return name == cut.package; }))
            << "no cut for the shipped set \"" << name << "\"";
}

// The safety door opened while a cut is held, where the door must be closed for any motion
// (door mode 2, and mode 1 whose window stops the run too): the run ends naming the door,
// with the tool off at the module, and the stop's lift is left out with the door open (the
// operator is told); nothing moves. On each set whose hold stands until it is stopped (a
// torch or a beam ends its held cut by itself).
class RealMachineDoorHoldTest : public RealMachineShippedSetStopTest {
protected:
    void OpenTheDoorInAHold(int doorMode)
    {
        constexpr int DoorBit = 2;
        MessageLines messages;
        TheGeneralConfig.SafetyDoorMode = doorMode;
        ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, FirstInputPin + DoorBit, false, "door"));
        Counters held;
        ASSERT_NO_FATAL_FAILURE(CutAndHold(held));

        Emulator().SetInput(DoorBit, true);
        // The window stops a run whose door opens (at once in mode 2, by its stop of the
        // outputs in mode 1).
        ASSERT_TRUE(WaitUntil([&] {
            PollFresh();
            return machine->GetEStopState() == SafetyPlc::EStopDoorOpen || !machine->IsBusy();
        }));
        machine->Break(false);
        ASSERT_TRUE(EndsAsTheWindowEndsIt()) << "the run ends";
        Counters end;
        ASSERT_TRUE(StandsStill(end));
        EXPECT_EQ(end, held) << "nothing moved with the door open";
        EXPECT_EQ(runner.lastError.load(), -106) << "the run ends naming the door";
        ExpectToolOff();
        // Told where the stop would have lifted the tool, and only there.
        const std::vector<std::string> lines = messages.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "The safety door is open: the tool is not lifted at the end of the run."),
                  GetParam().lifts ? 1 : 0);
        Emulator().SetInput(DoorBit, false);
    }
};

TEST_P(RealMachineDoorHoldTest, NothingMovesWithTheDoorOpenAndTheRunEndsNamingIt)
{
    OpenTheDoorInAHold(2);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineDoorHoldTest, ::testing::Values(Cuts[0], Cuts[1], Cuts[2], Cuts[3], Cuts[4]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

// Door mode 1 wants the door closed for any motion as mode 2 does.
class RealMachineDoorModeOneHoldTest : public RealMachineDoorHoldTest {};

TEST_P(RealMachineDoorModeOneHoldTest, NothingMovesWithTheDoorOpenAndTheRunEndsNamingIt)
{
    OpenTheDoorInAHold(1);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineDoorModeOneHoldTest, ::testing::Values(Cuts[0]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

