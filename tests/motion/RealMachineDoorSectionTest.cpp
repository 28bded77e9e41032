// The safety door where it must be closed for any motion (door modes 1 and 2), opened in
// the parts of a run that defer a stop: a section (M53 P0 .. M53 P1) and the manual tool
// change, which runs as one. A section defers the operator's stop; it does not switch off
// a safety input. The door acts there as in the rest of the run, on every shipped set:
// the module stops, every tool output goes off at it, nothing lifts while the door is
// open, and the run ends naming the door, resumable from its line. The machine does it
// by itself: the window's poll may stand meanwhile (the tool change's question is shown).

#include "ShippedSetLinkFixture.h"

#include <algorithm>
#include <string>

namespace {

// The door switch on the module's input bit 0 (the plasma cutter's plate and arc take 2
// and 3).
constexpr int DoorSectionBit = 0;
// Where the module holds the section's cut while the door opens (X, mm).
constexpr double DoorHoldX = 25.0;
constexpr char DoorText[] = "The safety door is open: the tool is not lifted at the end of the run.";

// The set's cut with its cutting line inside a section whose stop is deferred.
std::string InSection(const std::string& program)
{
    const size_t cut = program.find("G1 X");
    const size_t end = program.find('\n', cut);
    return program.substr(0, cut) + "M53 P0\n" + program.substr(cut, end + 1 - cut) + "M53 P1\n" +
           program.substr(end + 1);
}

} // namespace

class RealMachineDoorSectionTest : public ShippedSetLinkTest {
protected:
    void SetUpDoor(int doorMode)
    {
        TheGeneralConfig.SafetyDoorMode = doorMode;
        ASSERT_TRUE(
            TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, FirstInputPin + DoorSectionBit, false, "door"));
    }
    // The run ends by itself once the door opened (no stop from the window), and the
    // module stands: where.
    void EndsByTheDoor(Counters& end)
    {
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }, 30000))
            << "the run ends by itself, line " << runner.lastErrorLine.load() << Told();
        ASSERT_TRUE(StandsStill(end));
        EXPECT_EQ(runner.lastError.load(), MotionEnable::DoorOpenError) << "the run ends naming the door" << Told();
        ExpectToolOff();
    }
    // The way of the module from `from` to `to` along the cut's axes; and how far Z rose.
    static double Along(const Counters& from, const Counters& to)
    {
        AxisVector run = PositionOf(to) - PositionOf(from);
        run[AxisZ] = 0.0;
        return run.Length();
    }
    static double Rise(const Counters& from, const Counters& to)
    {
        return PositionOf(to)[AxisZ] - PositionOf(from)[AxisZ];
    }
    // The door opened in the section's cut: under way there (the module holds the motion
    // at X 25, still reporting it under way, until the machine stops or clears it), or
    // held there by Pause.
    void OpenTheDoorInTheSection(int doorMode, bool held)
    {
        MessageLines messages;
        ASSERT_NO_FATAL_FAILURE(SetUpDoor(doorMode));
        if (!held) HoldTheModuleAtX(DoorHoldX);
        ASSERT_NO_FATAL_FAILURE(Cut(InSection(GetParam().program)));
        Counters at;
        if (held) {
            holding_ = true;
            machine->SetFeedOverride(0.0);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return PositionOf(ModuleCounters())[AxisX] >= DoorHoldX; }, 30000));
        }
        ASSERT_TRUE(StandsStill(at));
        Emulator().SetInput(DoorSectionBit, true);
        // A held run gets back the override it ran at once it ends, as the window gives it.
        if (held) {
            ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy() || (machine->GetFlags() & BackEnd::stateBreak); },
                                  30000))
                << Told();
            machine->SetFeedOverride(100.0);
        }
        // The test's hold of the module would keep a machine that does not stop the motion
        // from going on: once the run has ended, the module is free again.
        Counters end;
        ASSERT_NO_FATAL_FAILURE(EndsByTheDoor(end));
        Emulator().ReleaseHold();
        ASSERT_TRUE(StandsStill(end));
        EXPECT_LE(Along(at, end), 0.01) << "the cut went on with the door open";
        // The torch's height control may move Z a little; the stop's lift would be 10 mm
        // and more.
        EXPECT_LT(Rise(at, end), 0.5) << "lifted with the door open";
        const std::vector<std::string> lines = messages.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), DoorText), GetParam().lifts ? 1 : 0) << Told();
        Emulator().SetInput(DoorSectionBit, false);
    }
};

TEST_P(RealMachineDoorSectionTest, TheDoorStopsTheSectionsCutInDoorModeTwo)
{
    OpenTheDoorInTheSection(2, false);
}

TEST_P(RealMachineDoorSectionTest, TheDoorStopsTheSectionsCutInDoorModeOne)
{
    OpenTheDoorInTheSection(1, false);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineDoorSectionTest, ::testing::ValuesIn(Cuts),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

// Held in the section, the door opens: nothing moves, the tool goes off, the run ends. On
// each set whose hold stands until it is stopped.
class RealMachineDoorHeldSectionTest : public RealMachineDoorSectionTest {};

TEST_P(RealMachineDoorHeldSectionTest, TheDoorEndsTheHeldSectionInDoorModeTwo)
{
    OpenTheDoorInTheSection(2, true);
}

TEST_P(RealMachineDoorHeldSectionTest, TheDoorEndsTheHeldSectionInDoorModeOne)
{
    OpenTheDoorInTheSection(1, true);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineDoorHeldSectionTest,
                         ::testing::Values(Cuts[0], Cuts[1], Cuts[2], Cuts[3], Cuts[4]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

// The gantry mill's manual tool change runs as a section: lift, spindle off, park, then
// the question for the new tool, then the way to the tool sensor and the measuring move.
// The door opened at the question ends the run there, whenever the operator answers it:
// nothing drives to the sensor or probes with the door open.
class RealMachineDoorToolChangeTest : public RealMachineDoorSectionTest {};

TEST_P(RealMachineDoorToolChangeTest, TheDoorOpenedAtTheToolChangesQuestionEndsTheRun)
{
    MessageLines messages;
    ASSERT_NO_FATAL_FAILURE(SetUpDoor(2));
    machine->RunText("%\nG17 G21 G90\nG0 Z-30\nS1000 M3\nG1 X150 Y20 F600\nT2 M6\nG1 X100 F600\nM5\nM30\n");
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }, 60000))
        << "the question is asked" << Told();
    Counters asked;
    ASSERT_TRUE(StandsStill(asked));
    Emulator().SetInput(DoorSectionBit, true);
    ASSERT_TRUE(WaitUntil([&] { return !(machine->GetFlags() & (BackEnd::statePause | BackEnd::stateBusy)); }, 30000))
        << "the run ends while the question stands" << Told();
    // The operator confirms the tool afterwards: the question is over, nothing follows.
    machine->Resume();
    Counters end;
    ASSERT_NO_FATAL_FAILURE(EndsByTheDoor(end));
    EXPECT_EQ(end, asked) << "moved with the door open";
    Emulator().SetInput(DoorSectionBit, false);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineDoorToolChangeTest, ::testing::Values(Cuts[2]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });
