// Each shipped machine set on the emulated module, as its package sets the machine up
// (machine parameters, macros, tools and variables): a cut is held with Pause (the feed
// override at 0 %) and then stopped. What is read is the module itself: its step counters
// (the hold takes effect within the set's own stopping distance from where the override
// reached the module, the module stands while it is held, and the stop leaves the cut's
// axes where they held) and its outputs (every tool output off once the run has ended:
// the spindle, the hot wire, the knife's valve, the torch, the laser's enable and power).

#include "RealMachineLinkFixture.h"

#include "core/Folders.h"
#include "io/IoMapping.h"
#include "users/ParameterPackage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace {

// What a set's cut is and what its tool switches.
struct SetCut {
    const char* package;    // the set's package in the build's resources, without ".ini"
    const char* program;    // the cut, in machine coordinates from the origin
    double feed;            // of the cut (units/min), below every moving axis's speed
    std::vector<int> tools; // output signals of the tool (besides the PWM)
    bool pwm;               // the tool's power is the PWM output
    bool plasma;            // a module with torch-height control; the plate and the arc found
    bool lifts;             // the cut stands below the safe level: the stop lifts the tool
    // The tool burns where it stands (a torch, a beam): a hold longer than the cut's pierce
    // delay ends the cut by itself.
    bool burns = pwm || plasma;
};

std::ostream& operator<<(std::ostream& out, const SetCut& cut) { return out << cut.package; }

// The knife's valve (the knife macros' output), on a pin of its own.
constexpr int KnifeValve = 100;
constexpr int KnifeValvePin = 25;
// The plasma macros' inputs: the floating head's switch and the arc-OK signal, on the
// module's input bits 2 and 3, both found.
constexpr int PlateProbe = 56;
constexpr int PlateBit = 2;
constexpr int ArcOk = 57;
constexpr int ArcBit = 3;

const SetCut Cuts[] = {
    {"3-axis mill", "G0 Z-30\nS1000 M3\nG1 X150 F600\nM5\n", 600, {SafetySignal::SpindleForwardOut}, false, false,
     true},
    {"4-axis mill with rotary A", "G0 Z-30\nS1000 M3\nG1 X150 F600\nM5\n", 600, {SafetySignal::SpindleForwardOut},
     false, false, true},
    {"Gantry mill", "G0 Z-30\nS1000 M3\nG1 X150 Y20 F600\nM5\n", 600, {SafetySignal::SpindleForwardOut}, false, false,
     true},
    {"Hot-wire foam cutter", "G0 X10 Y10 U10 V10\nM3\nG1 X200 Y60 U220 V50 F300\nM5\n", 300,
     {SafetySignal::SpindleForwardOut}, false, false, false},
    {"Knife cutter", "T1 M6\nG1 Z-1 F300\nG1 X300 F1200\nM15\n", 1200, {KnifeValve}, false, false, false},
    {"Laser engraver", "T1 M6\nS500 M3\nG1 X300 F1200\nM5\n", 1200, {SafetySignal::SpindleForwardOut}, true, false,
     false},
    {"Plasma cutter", "T1 M6\nG0 Z-20\nM3\nG1 X300 F1200\nM5\n", 1200, {SafetySignal::SpindleForwardOut}, false, true,
     true},
};

} // namespace

class RealMachineShippedSetStopTest : public RealMachineLinkTest, public ::testing::WithParamInterface<SetCut> {
protected:
    EmulatedKind ModuleKind() const override
    {
        return GetParam().plasma ? EmulatedKind::TarvikThc : EmulatedKind::Tarvik;
    }
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        // The set as a first start takes it from its package, into a fresh configuration: an
        // axis the set leaves out keeps no value of the fixture's.
        for (AxisParams& axis : TheMachineConfig.Axes) axis = AxisParams();
        ParameterImport import;
        const std::string path = std::string(CORVANTO_SHIPPED_SETS) + "/" + GetParam().package + ".ini";
        ASSERT_TRUE(import.ImportParameters(path, PartMachineParameters | PartMacros | PartToolList |
                                                      PartUserVariables))
            << path;
        EXPECT_TRUE(import.GetProblems().empty()) << import.GetProblems().front();
        TheMachineConfig.CheckLimits();
        RealState->SetSoftLimitsOn(false);
        // The letters' values the window gives a fresh machine.
        RealState->SetLetterVar('F', TheGeneralConfig.DefaultFeed.Get());
        RealState->SetLetterVar('S', TheGeneralConfig.DefaultRPM.Get());
        ASSERT_TRUE(TheIoMapping.AssignOutputPin(KnifeValve, KnifeValvePin, "knife valve"));
        if (GetParam().plasma) {
            ASSERT_TRUE(TheIoMapping.AssignInputPin(PlateProbe, FirstInputPin + PlateBit, false, ""));
            ASSERT_TRUE(TheIoMapping.AssignInputPin(ArcOk, FirstInputPin + ArcBit, false, ""));
            Emulator().SetInput(PlateBit, true);
            Emulator().SetInput(ArcBit, true);
        }
        // The module's counters as the cut's override reaches it: where the hold began.
        Emulator().SetCycleObserver([this](int64_t, const int32_t* counters, uint8_t) {
            std::lock_guard lock(countersLock_);
            std::copy(counters, counters + MotionUnit::MaxAxes, lastCounters_.begin());
        });
        SetRecordWatcher([this](const DecodedCommand& record) {
            if (record.code != LinkCmd::FeedOverride || record.word[0] != 0) return;
            std::lock_guard lock(countersLock_);
            if (!holdFrom_) holdFrom_ = lastCounters_;
        });
        ASSERT_TRUE(machine->InitInOut());
        // The machine the programs' and macros' input and output words read.
        ActiveBackEnd = machine.get();
    }
    void TearDown() override
    {
        ActiveBackEnd = nullptr;
        Emulator().SetCycleObserver(nullptr);
        SetRecordWatcher(nullptr);
        RealMachineLinkTest::TearDown();
        TheGeneralConfig = GeneralConfig();
    }

    using Counters = std::array<int32_t, MotionUnit::MaxAxes>;
    Counters ModuleCounters()
    {
        const auto snapshot = Emulator().GetSnapshot();
        Counters counters;
        std::copy(std::begin(snapshot.counters), std::end(snapshot.counters), counters.begin());
        return counters;
    }
    // The machine position of the module's counters: each axis from its first motor.
    static AxisVector PositionOf(const Counters& counters)
    {
        AxisVector at;
        for (int axis = 0; axis < NumAxes; ++axis) {
            const int motor = TheAxisAssignment.GetSlaveMotor(axis);
            if (motor < 0 || motor >= MotionUnit::MaxAxes) continue;
            at[axis] = counters[static_cast<size_t>(motor)] /
                       (4.0 * TheMachineConfig.Axes[static_cast<size_t>(axis)].Resolution);
        }
        return at;
    }
    // The machine position the module stands at: the same counters over a few of its cycles
    // (each poll on a status it sent after the one before).
    bool StandsStill(Counters& at)
    {
        at = ModuleCounters();
        int same = 0;
        return WaitUntil(
            [&] {
                PollFresh();
                const Counters now = ModuleCounters();
                same = now == at ? same + 1 : 0;
                at = now;
                return same >= 20;
            },
            20000);
    }
    bool ModuleOutput(int signal)
    {
        return ((Emulator().GetSnapshot().outputs >> OutputBit(signal)) & 1u) != 0;
    }
    // The set's stopping distance from the cut's feed with the slowest acceleration of its
    // axes, and what the module moves in the two cycles the override may come into.
    static double StoppingDistance(double feedPerMinute)
    {
        double slowest = 1e9;
        for (int axis = 0; axis < NumAxes; ++axis)
            if (TheAxisAssignment.HasAxis(axis))
                slowest = std::min(slowest, TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler.Get());
        const double v = feedPerMinute / 60.0;
        return v * v / (2.0 * slowest) + 2.0 * v * 0.005;
    }

    // Runs the set's cut until the tool is on at the module and the machine well into the
    // cut.
    void Cut()
    {
        const SetCut& cut = GetParam();
        machine->RunText(std::string("%\nG17 G21 G90\n") + cut.program + "M30\n");
        ASSERT_TRUE(WaitUntil(
            [&] {
                return PositionOf(ModuleCounters())[AxisX] > 20.0 &&
                       std::all_of(cut.tools.begin(), cut.tools.end(), [&](int s) { return ModuleOutput(s); });
            },
            30000))
            << "X " << PositionOf(ModuleCounters())[AxisX] << ", error " << runner.lastError.load() << " line "
            << runner.lastErrorLine.load() << Told();
        ASSERT_TRUE(machine->IsBusy());
        if (cut.pwm) {
            ASSERT_NE(Emulator().GetSnapshot().pwmDuty, 0);
        }
        std::lock_guard lock(countersLock_);
        holdFrom_.reset();
    }
    // Cut, then Pause, and the module stands: where it stands.
    void CutAndHold(Counters& held)
    {
        ASSERT_NO_FATAL_FAILURE(Cut());
        holding_ = true;
        machine->SetFeedOverride(0.0);
        ASSERT_TRUE(StandsStill(held)) << "the hold holds";
    }
    // How far the module ran along the cut from where the override of 0 % (Pause's, or the
    // stop's own hold) reached it to where it stands. Z is left out: no set cuts along it,
    // and the stop's lift or the torch's height control move it.
    double RunOn(const Counters& standing)
    {
        std::optional<Counters> from;
        {
            std::lock_guard lock(countersLock_);
            from = holdFrom_;
        }
        EXPECT_TRUE(from.has_value()) << "the override reached the module";
        if (!from) return 1e9;
        AxisVector run = PositionOf(standing) - PositionOf(*from);
        run[AxisZ] = 0.0;
        return run.Length();
    }
    // What the operator was told, for a failure's report.
    static std::string Told()
    {
        std::string text;
        if (auto* lines = dynamic_cast<MessageLines*>(TheMessageList.load()))
            for (const std::string& line : lines->Lines()) text += "\n  " + line;
        return text;
    }
    // The window gives the override from before the hold back once the run stops (the
    // stop macro moves at it), and the run ends.
    bool EndsAsTheWindowEndsIt()
    {
        const auto stopping = [&] {
            return (machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateStopping)) != 0 || !machine->IsBusy();
        };
        if (!WaitUntil(stopping, 30000)) return false;
        machine->SetFeedOverride(100.0);
        return WaitManualIdle(30000);
    }
    // Every tool output of the set off at the module and in the program, its PWM too.
    void ExpectToolOff()
    {
        for (const int signal : GetParam().tools) {
            EXPECT_FALSE(ModuleOutput(signal)) << "tool output " << signal;
            EXPECT_FALSE(machine->GetOutput(signal)) << "the program shows " << signal;
        }
        EXPECT_EQ(Emulator().GetSnapshot().pwmDuty, 0) << "the PWM";
    }

    std::mutex countersLock_;
    Counters lastCounters_{};
    std::optional<Counters> holdFrom_;
    // Pause has been given.
    std::atomic<bool> holding_{false};
};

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

// A torch or a beam held in its cut burns one spot: once the module has stood with it on
// for the cut's pierce delay (the tool's, #926: 0.5 s for the plasma cutter's first cut,
// none for the laser's beam), it goes off at the module and the run ends as after a lost
// arc, with the operator told, resumable from its line. Nothing moves on meanwhile.
class RealMachineTorchHoldTest : public RealMachineShippedSetStopTest {
protected:
    void SetUp() override
    {
        RealMachineShippedSetStopTest::SetUp();
        // The module's cycle at which its counters last changed, and at which the machine
        // sent the tool's output off.
        Emulator().SetCycleObserver([this](int64_t now, const int32_t* counters, uint8_t) {
            cycle_ = now;
            // The cut's axes X and Y: the torch's height control moves Z meanwhile.
            Counters c{};
            for (const int axis : {AxisX, AxisY}) {
                const int motor = TheAxisAssignment.GetSlaveMotor(axis);
                c[static_cast<size_t>(motor)] = counters[motor];
            }
            if (c != previous_) stillSince_ = now;
            previous_ = c;
        });
        toolBit_ = OutputBit(GetParam().tools.front());
        SetRecordWatcher([this](const DecodedCommand& record) {
            const bool off = (record.code == LinkCmd::OutputSync && ((record.word[0] >> toolBit_) & 1u) == 0) ||
                             ((record.code == LinkCmd::SetOutput || record.code == LinkCmd::UBufOutput) &&
                              record.output == toolBit_ && record.state == 0);
            if (off && offAt_ < 0 && holding_) offAt_ = cycle_.load();
        });
    }

    std::atomic<int64_t> cycle_{0};
    std::atomic<int64_t> stillSince_{0};
    std::atomic<int64_t> offAt_{-1};
    Counters previous_{};
    int toolBit_ = 0;
};

TEST_P(RealMachineTorchHoldTest, TheToolGoesOffAfterItsPierceDelayAndTheCutEnds)
{
    MessageLines messages;
    const double pierceDelay = GetParam().plasma ? 0.5 : 0.0;

    Counters held;
    ASSERT_NO_FATAL_FAILURE(CutAndHold(held));
    ASSERT_TRUE(EndsAsTheWindowEndsIt()) << "the held cut ends by itself";
    ASSERT_GE(offAt_.load(), 0) << "the tool's output went off";
    // The module's last steps of its ramp down come cycles apart: each starts the pierce
    // delay anew. A beam without a delay may go off within those last steps.
    const double stood = static_cast<double>(offAt_ - stillSince_) * 0.005;
    if (pierceDelay > 0.0) EXPECT_GE(stood, pierceDelay - 0.005) << "the tool stayed on for its pierce delay";
    EXPECT_EQ(runner.lastError.load(), -107) << "ended as after a lost arc";
    Counters end;
    ASSERT_TRUE(StandsStill(end));
    for (const int axis : {AxisX, AxisY})
        EXPECT_NEAR(PositionOf(end)[axis], PositionOf(held)[axis], 0.02) << "axis " << axis << ": no cut on";
    ExpectToolOff();
    const std::vector<std::string> lines = messages.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The torch or beam stood in the feed hold longer than its pierce delay: it is off, and the "
                        "cut ends as after a lost arc."),
              lines.end());
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineTorchHoldTest, ::testing::Values(Cuts[5], Cuts[6]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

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

