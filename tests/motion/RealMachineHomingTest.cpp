// Homing and probing of the real machine, end to end against an emulated Tarvik with
// switches on its axes: Y is a gantry on motors 1 and 5, each motor with its own switches
// at both ends (the second motor's half a unit further out), X has one switch at its lower
// end, Z one that is already active where the machine starts, and the edge probe sits on
// Z. The emulator's switches are fixed in counts, so every homing starts from counts 0.

#include "RealMachineLinkFixture.h"

#include "core/ErrorText.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "driver/src/ModuleFrames.h"
#include "interpreter/Condition.h"
#include "io/IoMapping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int Count(double units)
{
    return static_cast<int>(units * 400.0 + (units < 0 ? -0.5 : 0.5));
}

// Signals: home switch 30 + motor; the edge probe.
constexpr int HomeSignal = 30;
constexpr int ProbeSignal = 9;
constexpr int GantryMotor = 5;

// Where the switches are (units) and their input bits with the pins that read them.
constexpr double Y1Lower = -5.0;
constexpr double Y2Lower = -5.5;
constexpr double Y1Upper = 5.0;
constexpr double Y2Upper = 5.5;
constexpr double XLower = -3.0;
constexpr double ZActiveUpTo = 1.0;
constexpr double ProbeAt = -4.0;
struct SwitchPin {
    int bit;
    int pin;
};
constexpr SwitchPin Y1LowerPin{9, 31};
constexpr SwitchPin Y2LowerPin{12, 35};
constexpr SwitchPin Y1UpperPin{16, 22};
constexpr SwitchPin Y2UpperPin{17, 23};
constexpr SwitchPin XLowerPin{8, 30};
constexpr SwitchPin ZPin{10, 32};
constexpr SwitchPin ProbePin{11, 33};
// The "homing completed" output.
constexpr int HomedPin = 25;

// Homing parameters of the axes that move.
constexpr double RefOffset = 1.0;
constexpr double SlaveOffset = 2.0;
constexpr double HomePosition = 3.0;
constexpr double MinPosition = -20.0;
constexpr double MaxPosition = 30.0;
// A switching point is found to within a step of the inching at 1 unit/s.
constexpr int SwitchTolerance = 4;

} // namespace

class RealMachineHomingTest : public RealMachineLinkTest {
protected:
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        EXPECT_TRUE(TheIoMapping.AssignOutputPin(SafetySignal::HomedOut, HomedPin, ""));
        SetRecordWatcher([this](const DecodedCommand& record) {
            if (record.code == LinkCmd::FeedOverride && record.word[0] == 0 && !cleared) ++holds;
            if (record.code == LinkCmd::ClearBuffer) cleared = true;
            // The output word and the PWM duty resynchronised after the clear.
            if (record.code == LinkCmd::OutputSync || record.code == LinkCmd::Pwm) lastSyncRef = record.refNum;
            if (record.code == LinkCmd::Positions && lastSyncRef >= 0 && firstRefAfterSync < 0)
                firstRefAfterSync = record.refNum;
        });
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 2, 0, 0, 0}, AxisLayoutSettings{});
        TheMachineConfig.HomingOrder = 0;
        TheMachineConfig.GantryHomeMode = false;
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.HomeSwitchMode = 0;
            axis.HomePosition = HomePosition;
            axis.RefVelocity = 10.0;
            axis.RefInching = 1.0;
            axis.RefTolerance = 2.0;
            axis.RefOffset = RefOffset;
            axis.SlaveOffset = SlaveOffset;
            axis.MinPosition = MinPosition;
            axis.MaxPosition = MaxPosition;
        }
        TheMachineConfig.CheckLimits();
    }
    void TearDown() override
    {
        TheMessageList = nullptr;
        RealMachineLinkTest::TearDown();
    }

    void ConnectModule(const EmulatorConfig& config) override
    {
        EmulatorConfig withSwitches = config;
        withSwitches.switches = {
            {1, Count(Y1Lower), false, Y1LowerPin.bit},          {GantryMotor, Count(Y2Lower), false, Y2LowerPin.bit},
            {1, Count(Y1Upper), true, Y1UpperPin.bit},           {GantryMotor, Count(Y2Upper), true, Y2UpperPin.bit},
            {0, Count(XLower), false, XLowerPin.bit},            {2, Count(ZActiveUpTo), false, ZPin.bit},
            {2, Count(ProbeAt), false, ProbePin.bit},
        };
        RealMachineLinkTest::ConnectModule(withSwitches);
    }

    static void MapInput(int signal, SwitchPin pin) { ASSERT_TRUE(TheIoMapping.AssignInputPin(signal, pin.pin, false, "")); }

    // Sends the home command and waits until homing has ended.
    bool Home(int mask)
    {
        ClearRecords();
        machine->HomeAxes(mask);
        return WaitUntil([&] { return !machine->IsBusy(); }, 60000);
    }

    std::int32_t Counter(int motor) { return Emulator().GetSnapshot().counters[motor]; }

    // A knife cutter: the knife on C (motor 5, or none), a knife tool in use.
    static void MakeKnifeCutter(bool withC = true)
    {
        TheGeneralConfig.MachineType = MachineTypeKnifeCutter;
        AxisLayoutSettings settings;
        settings.machineType = MachineTypeKnifeCutter;
        TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, withC ? 6 : 0, 0, 0, 0}, settings);
        TheGeneralConfig.TanStopAngle = 90.0;
        SetTangentialTool(true);
    }
    // A move of X straight to the planner, as the interpreter hands it over (which would
    // take the knife flag from its tool table), with its wait for the machine at the end
    // and again after a stop.
    static std::function<void(LinkedRealMachine&)> MoveX(double x)
    {
        return [x](LinkedRealMachine& m) {
            AxisVector target;
            target[AxisX] = x;
            try {
                m.AddLine(target, 20.0, false, nullptr, false);
                m.WaitIdle();
            } catch (const Error_t&) {
                m.WaitIdle();
                throw;
            }
        };
    }

    MessageLines messages;
    // Holds of the feed before the module's buffer was first cleared.
    std::atomic<int> holds{0};
    std::atomic<bool> cleared{false};
    std::atomic<int> lastSyncRef{-1};
    std::atomic<int> firstRefAfterSync{-1};
};

// ---- Homing a gantry in every switch mode ---------------------------------------------------

struct GantryCase {
    int mode;
    bool individual;
};

class RealMachineGantryHomingTest : public RealMachineHomingTest, public ::testing::WithParamInterface<GantryCase> {};

// Every axis homed (X and Z only declared): the gantry's motors end at their own switching
// points plus their own offsets (squared), then both counters give the end position.
TEST_P(RealMachineGantryHomingTest, EndsHomedSquaredWithTheCountersAtTheEndPosition)
{
    const GantryCase param = GetParam();
    AxisParams& y = TheMachineConfig.Axes[AxisY];
    y.HomeSwitchMode = param.mode;
    TheMachineConfig.GantryHomeMode = param.individual;
    const bool lower = param.mode == 1 || param.mode == 3;
    MapInput(HomeSignal + 1, lower ? Y1LowerPin : Y1UpperPin);
    MapInput(HomeSignal + GantryMotor, lower ? Y2LowerPin : Y2UpperPin);
    ASSERT_TRUE(machine->InitInOut());

    ASSERT_TRUE(Home(-1));

    const double end = param.mode == 1 ? MinPosition : param.mode == 2 ? MaxPosition : HomePosition;
    EXPECT_EQ(Counter(1), Count(end));
    EXPECT_EQ(Counter(GantryMotor), Count(end));
    EXPECT_EQ(Counter(0), Count(HomePosition)) << "declared axes are set without moving";
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisY], end, 1e-9);
    EXPECT_EQ(machine->GetHomedAxes(), TheAxisAssignment.GetAxisMask());
    EXPECT_TRUE(RealState->TestFlag(HomedFlag));
    EXPECT_TRUE(machine->GetOutput(SafetySignal::HomedOut));

    const std::vector<AxisIntVector> points = StreamedPoints();
    if (param.mode == 0) {
        EXPECT_TRUE(points.empty()) << "mode 0 only declares";
        return;
    }
    ASSERT_FALSE(points.empty());
    // Squared: each motor stood its own offset inside its own switch before the counters
    // were set.
    const int inward = lower ? 1 : -1;
    const AxisIntVector& last = points.back();
    EXPECT_NEAR(last[1], Count(lower ? Y1Lower : Y1Upper) + inward * Count(RefOffset), SwitchTolerance);
    EXPECT_NEAR(last[GantryMotor], Count(lower ? Y2Lower : Y2Upper) + inward * Count(SlaveOffset), SwitchTolerance);
    EXPECT_TRUE(messages.Has("Homing offset (master)= ", MessageLines::Start));
    EXPECT_FALSE(messages.Has("Home switch not reached", MessageLines::Whole));
}

INSTANTIATE_TEST_SUITE_P(Modes, RealMachineGantryHomingTest,
                         ::testing::Values(GantryCase{0, false}, GantryCase{1, false}, GantryCase{2, false},
                                           GantryCase{3, false}, GantryCase{4, false}, GantryCase{1, true},
                                           GantryCase{2, true}),
                         [](const ::testing::TestParamInfo<GantryCase>& info) {
                             return "Mode" + std::to_string(info.param.mode) +
                                    (info.param.individual ? "Individual" : "Interlocked");
                         });

// ---- Single axes ----------------------------------------------------------------------------

// Z starts on its switch: it is moved off it (upwards, against the approach) first, then
// approached, left slowly and set.
TEST_F(RealMachineHomingTest, AnActiveSwitchIsClearedBeforeTheApproach)
{
    TheMachineConfig.Axes[AxisZ].HomeSwitchMode = 1;
    MapInput(HomeSignal + 2, ZPin);
    ASSERT_TRUE(machine->InitInOut());
    ASSERT_TRUE(Emulator().GetSnapshot().inputs & (1u << ZPin.bit)) << "Z starts on its switch";

    ASSERT_TRUE(Home(1 << AxisZ));

    const std::vector<AxisIntVector> points = StreamedPoints();
    ASSERT_FALSE(points.empty());
    EXPECT_GT(points.front()[2], 0) << "the first move leaves the switch upwards";
    const auto lowest = std::min_element(points.begin(), points.end(),
                                         [](const AxisIntVector& a, const AxisIntVector& b) { return a[2] < b[2]; });
    EXPECT_LE((*lowest)[2], Count(ZActiveUpTo)) << "then the switch is approached again";
    EXPECT_NEAR(points.back()[2], Count(ZActiveUpTo) + Count(RefOffset), SwitchTolerance);
    EXPECT_EQ(Counter(2), Count(MinPosition));
    EXPECT_EQ(machine->GetHomedAxes(), 1u << AxisZ);
    EXPECT_FALSE(RealState->TestFlag(HomedFlag)) << "not every axis is homed";
    EXPECT_TRUE(messages.Has("Homing axis Z", MessageLines::Whole));
    EXPECT_TRUE(messages.Has("Homing offset = ", MessageLines::Start));
}

// The order "X+Y simultanously": with X and Y selected both approach together first, then
// each runs its own passes; with X alone Y does not move.
TEST_F(RealMachineHomingTest, XAndYApproachTogetherOnlyWhenBothAreSelected)
{
    TheMachineConfig.HomingOrder = 4;
    TheMachineConfig.Axes[AxisX].HomeSwitchMode = 3; // X ends at HomePosition, above its switch
    TheMachineConfig.Axes[AxisY].HomeSwitchMode = 1;
    MapInput(HomeSignal + 0, XLowerPin);
    MapInput(HomeSignal + 1, Y1LowerPin);
    MapInput(HomeSignal + GantryMotor, Y2LowerPin);
    ASSERT_TRUE(machine->InitInOut());

    ASSERT_TRUE(Home(1 << AxisX));
    const std::vector<AxisIntVector> alone = StreamedPoints();
    ASSERT_FALSE(alone.empty());
    for (const AxisIntVector& point : alone) ASSERT_EQ(point[1], 0) << "X alone: Y stays";
    EXPECT_EQ(Counter(0), Count(HomePosition));
    EXPECT_EQ(machine->GetHomedAxes(), 1u << AxisX);

    ASSERT_TRUE(Home((1 << AxisX) | (1 << AxisY)));
    const std::vector<AxisIntVector> together = StreamedPoints();
    ASSERT_FALSE(together.empty());
    EXPECT_LT(together.front()[0], Count(HomePosition));
    EXPECT_LT(together.front()[1], 0) << "Y goes with X's first move";
    EXPECT_EQ(Counter(0), Count(HomePosition));
    EXPECT_EQ(Counter(1), Count(MinPosition));
    EXPECT_EQ(Counter(GantryMotor), Count(MinPosition));
    EXPECT_EQ(machine->GetHomedAxes(), (1u << AxisX) | (1u << AxisY));
}

// Without moving: an excluded axis in a homing of all axes, and every axis named by the
// program's homing command with R. Each is set at its end position and counts as homed.
TEST_F(RealMachineHomingTest, ExcludedAndDeclaredAxesAreSetWithoutMoving)
{
    TheMachineConfig.Axes[AxisZ].HomeSwitchMode = 1;
    TheMachineConfig.Axes[AxisZ].HomeExclude = true;
    MapInput(HomeSignal + 2, ZPin);
    ASSERT_TRUE(machine->InitInOut());

    ASSERT_TRUE(Home(-1));
    EXPECT_TRUE(StreamedPoints().empty());
    EXPECT_EQ(Counter(2), Count(MinPosition));
    EXPECT_EQ(machine->GetHomedAxes(), TheAxisAssignment.GetAxisMask());
    EXPECT_TRUE(RealState->TestFlag(HomedFlag));

    machine->SetHomedAxes(0);
    TheMachineConfig.Axes[AxisY].HomeSwitchMode = 2;
    ClearRecords();
    ASSERT_TRUE(RunToEnd("%\nG74 Y0 R1\nM30\n"));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_TRUE(StreamedPoints().empty());
    EXPECT_EQ(Counter(1), Count(MaxPosition));
    EXPECT_EQ(Counter(GantryMotor), Count(MaxPosition));
    EXPECT_EQ(machine->GetHomedAxes(), 1u << AxisY);
}

// A stop during homing ends it at that axis with the stop's message; the work offset the
// view had comes back and the axis is not homed.
TEST_F(RealMachineHomingTest, AStopDuringHomingRestoresTheWorkOffset)
{
    TheMachineConfig.Axes[AxisY].HomeSwitchMode = 1;
    // Slowly: the stop must come before the switch, however late a busy computer lets the
    // test's thread see the axis move and the machine's thread take the stop. From -1 to
    // the switch at -5 that leaves 40 s of machine time (4 s at the test's time scale); at
    // the usual speed it was 40 ms.
    TheMachineConfig.Axes[AxisY].RefVelocity = 0.1;
    MapInput(HomeSignal + 1, Y1LowerPin);
    MapInput(HomeSignal + GantryMotor, Y2LowerPin);
    RealState->SetCurrOffsetFromFile(1);
    ASSERT_TRUE(machine->InitInOut());

    ClearRecords();
    machine->HomeAxes(1 << AxisY);
    ASSERT_TRUE(WaitUntil([&] { return Counter(1) < Count(-1.0); }, 20000));
    machine->StopJog();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }, 20000));

    EXPECT_TRUE(messages.Has(GetErrorText(Error_t(UserBreakError)), MessageLines::Whole));
    EXPECT_EQ(RealState->GetCurrTransNum(), 1);
    EXPECT_EQ(machine->GetHomedAxes(), 0u);
    const auto snapshot = Emulator().GetSnapshot();
    EXPECT_GT(snapshot.counters[1], Count(Y1Lower)) << "stopped before the switch";
    EXPECT_EQ(snapshot.positionsBuffered, 0);
}

// On a knife cutter homing switches the knife filter off and back on, and the first move
// afterwards starts from the counters homing set. A knife cutter without an axis C has no
// knife filter, before homing or after.
TEST_F(RealMachineHomingTest, AKnifeCutterMovesOnFromTheCountersHomingSet)
{
    for (const bool withC : {true, false}) {
        SCOPED_TRACE(withC ? "with C" : "without C");
        MakeKnifeCutter(withC);
        ASSERT_TRUE(machine->InitInOut());
        ASSERT_EQ(machine->Planner().State().tangentialOn, withC);
        ASSERT_TRUE(Home(1 << AxisX));
        EXPECT_EQ(machine->Planner().State().tangentialOn, withC);
        ASSERT_EQ(Counter(0), Count(HomePosition));

        ClearRecords();
        runner.body = MoveX(HomePosition + 2.0);
        ASSERT_TRUE(RunToEnd(""));
        EXPECT_EQ(runner.lastError, 0);
        std::int32_t previous = Count(HomePosition);
        for (const AxisIntVector& point : StreamedPoints()) {
            ASSERT_GE(point[0], previous) << "straight on from the homed position";
            previous = point[0];
        }
        EXPECT_EQ(Counter(0), Count(HomePosition + 2.0));
        machine->ShutdownInOut();
        runner.body = nullptr;
    }
}

// A switch that is never met ends homing at that axis; an unknown switch mode is refused
// for its axis, which stays not homed and does not move, while the others go on.
TEST_F(RealMachineHomingTest, FailuresLeaveTheirAxisNotHomed)
{
    TheMachineConfig.Axes[AxisZ].HomeSwitchMode = 7;
    TheMachineConfig.Axes[AxisA].HomeSwitchMode = 1; // no switch mapped: never reached
    ASSERT_TRUE(machine->InitInOut());

    ASSERT_TRUE(Home(-1));

    EXPECT_TRUE(messages.Has("Homing axis Z refused: unknown home switch mode 7", MessageLines::Whole));
    EXPECT_TRUE(messages.Has("Home switch not reached", MessageLines::Whole));
    const std::uint32_t homed = machine->GetHomedAxes();
    EXPECT_FALSE(homed & (1u << AxisZ));
    EXPECT_FALSE(homed & (1u << AxisA));
    EXPECT_TRUE(homed & (1u << AxisX)) << "X comes before Z and A in the order";
    EXPECT_EQ(Counter(2), 0);
    EXPECT_FALSE(RealState->TestFlag(HomedFlag));
    EXPECT_FALSE(machine->IsBusy());
}

// ---- A move the module drops ---------------------------------------------------------------

// In real time, so that the test can act while one step of homing runs.
// The gantry's offset move (both motors from the second switching point towards their
// offsets) stops by itself in the module, as a module that took a velocity 0 would: its
// entries wait for a velocity and the module reports that it stopped by itself until its
// buffer is cleared. Homing must not count that axis as homed.
TEST_F(RealMachineHomingTest, AMoveTheModuleStoppedFailsTheAxis)
{
    TheMachineConfig.Axes[AxisY].HomeSwitchMode = 1;
    MapInput(HomeSignal + 1, Y1LowerPin);
    MapInput(HomeSignal + GantryMotor, Y2LowerPin);
    ASSERT_TRUE(machine->InitInOut());

    // The offset move runs once the first motor, having gone to the second switching point
    // (the lower one), rises above where the precision inching could take it.
    bool belowSecond = false;
    Emulator().SetSelfStopTrigger([&](const std::int32_t* counters) {
        if (counters[1] < Count(Y2Lower + 0.05)) belowSecond = true;
        return belowSecond && counters[1] > Count(Y2Lower + 0.2);
    });
    std::atomic<bool> stoppedByItself{false};
    Emulator().SetCycleObserver([&](std::int64_t, const std::int32_t*, std::uint8_t flags) {
        if (flags & ModuleFlagSelfStop) stoppedByItself = true;
    });
    ASSERT_TRUE(Home(1 << AxisY));
    Emulator().SetCycleObserver(nullptr);
    Emulator().SetSelfStopTrigger(nullptr);

    ASSERT_TRUE(stoppedByItself.load()) << "the module reported that it stopped by itself";
    EXPECT_TRUE(
        messages.Has("Homing axis Y failed: the module stopped a move by itself, which was lost", MessageLines::Whole));
    EXPECT_EQ(machine->GetHomedAxes() & (1u << AxisY), 0u);
    EXPECT_FALSE(RealState->TestFlag(HomedFlag));
    EXPECT_NE(Counter(1), Count(MinPosition)) << "the counters were not set";
}

// ---- The shipped machine sets --------------------------------------------------------------

// Each shipped set's axes homed on switches of the emulated module, a few millimetres from
// where the machine starts in each axis's homing direction (one per motor of a doubled
// axis): every axis ends homed at its end position, and the set is read without a notice.
class RealMachineShippedSetHomingTest : public RealMachineHomingTest, public ::testing::WithParamInterface<const char*> {
protected:
    static constexpr double SwitchDistance = 3.0;
    // Free input pins with their module input bits, one per switched motor.
    static constexpr SwitchPin FreePins[] = {{8, 30}, {9, 31}, {10, 32}, {11, 33}, {12, 35}};

    void SetUp() override
    {
        ReadSet();
        RealMachineHomingTest::SetUp();
        TheAxisAssignment.Build(motorIds_, layout_);
        for (int axis = 0; axis < NumAxes; ++axis)
            TheMachineConfig.Axes[static_cast<size_t>(axis)] = set_.Axes[static_cast<size_t>(axis)];
        TheMachineConfig.HomingOrder = set_.HomingOrder.Get();
        TheMachineConfig.GantryHomeMode = set_.GantryHomeMode.Get();
        TheMachineConfig.CheckLimits();
        int next = 0;
        for (const SwitchedMotor& motor : switched_) MapInput(HomeSignal + motor.motor, FreePins[next++]);
    }

    void ConnectModule(const EmulatorConfig& config) override
    {
        EmulatorConfig withSwitches = config;
        int next = 0;
        for (const SwitchedMotor& motor : switched_) {
            const int steps = RoundToInt(motor.direction * SwitchDistance * motor.countsPerUnit);
            withSwitches.switches.push_back({motor.motor, steps, motor.direction > 0, FreePins[next++].bit});
        }
        RealMachineLinkTest::ConnectModule(withSwitches);
    }

    // The set's machine parameters, the motors of its axes and those that home on a switch.
    void ReadSet()
    {
        ParaFile package(ParaFile::SectionReader);
        const std::string path = std::string(CORVANTO_SHIPPED_SETS) + "/" + GetParam() + ".ini";
        ASSERT_TRUE(package.OpenPath(path)) << path;
        for (std::string name = package.NextSection(); !name.empty(); name = package.NextSection()) {
            if (name != "MachineParameters") continue;
            notices_ = set_.LoadAxes(package);
            std::string type;
            std::string axisConfig;
            std::string gantry;
            package.GetValue("MachineType", type);
            package.GetValue("AxisConfig", axisConfig);
            package.GetValue("GantryConfig", gantry);
            layout_.machineType = std::atoi(type.c_str());
            motorIds_ = GetConfigMotorIds(layout_.machineType, std::atoi(axisConfig.c_str()));
            ASSERT_TRUE(AddGantrySlaves(motorIds_, std::atoi(gantry.c_str())));
        }
        AxisAssignment assignment;
        assignment.Build(motorIds_, layout_);
        for (int motor = 0; motor < NumMotors; ++motor) {
            const int index = assignment.GetMotorAxis(motor);
            if (index < 0 || index >= NumAxes) continue;
            const AxisParams& axis = set_.Axes[static_cast<size_t>(index)];
            if (axis.HomeSwitchMode != 1 && axis.HomeSwitchMode != 2) continue;
            // The module counts four steps per resolution step (as the fixture's 100 give 400).
            switched_.push_back({motor, index, axis.HomeSwitchMode == 2 ? 1 : -1, axis.Resolution * 4.0});
        }
        ASSERT_LE(switched_.size(), std::size(FreePins));
    }

    struct SwitchedMotor {
        int motor;
        int axis;
        int direction;
        double countsPerUnit;
    };
    MachineConfig set_;
    MotorAxisIds motorIds_{};
    AxisLayoutSettings layout_;
    std::vector<SwitchedMotor> switched_;
    std::vector<std::string> notices_;
};

TEST_P(RealMachineShippedSetHomingTest, EveryAxisWithASwitchHomesToItsEndPosition)
{
    EXPECT_TRUE(notices_.empty()) << notices_.front();
    ASSERT_FALSE(switched_.empty()) << "the set has home switches";
    ASSERT_TRUE(machine->InitInOut());
    for (const SwitchedMotor& motor : switched_)
        ASSERT_EQ(machine->Planner().State().countsPerUnit[static_cast<size_t>(motor.motor)], motor.countsPerUnit);

    ASSERT_TRUE(Home(-1));

    EXPECT_FALSE(messages.Has("Error clearing home switch", MessageLines::Whole));
    EXPECT_FALSE(messages.Has("Home switch not reached", MessageLines::Whole));
    EXPECT_EQ(machine->GetHomedAxes(), TheAxisAssignment.GetAxisMask());
    EXPECT_TRUE(RealState->TestFlag(HomedFlag));
    const AxisVector position = machine->GetCurrentPosition();
    for (const SwitchedMotor& motor : switched_) {
        const AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(motor.axis)];
        EXPECT_EQ(position[motor.axis], motor.direction > 0 ? params.MaxPosition.Get() : params.MinPosition.Get())
            << motor.axis;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineShippedSetHomingTest,
                         ::testing::Values("3-axis mill", "4-axis mill with rotary A", "Gantry mill", "Laser engraver",
                                           "Plasma cutter", "Knife cutter", "Hot-wire foam cutter"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::to_string(info.index); });

// ---- Probing --------------------------------------------------------------------------------

// A probing line stops where its input fires; one whose condition holds at the start does
// not move. Either way the machine is resynchronised with where it stands, and the next
// move starts from there.
TEST_F(RealMachineHomingTest, AProbeStopsOnItsInputAndAMetConditionDoesNotMove)
{
    MapInput(ProbeSignal, ProbePin);
    ASSERT_TRUE(machine->InitInOut());
    Condition probe;
    probe.AddSignalTerm(0, ProbeSignal, true);
    AxisVector afterFirst;
    AxisVector afterSecond;
    std::int32_t standingAt = 0;
    runner.body = [&](LinkedRealMachine& m) {
        AxisVector target;
        target[AxisZ] = -10.0;
        m.MoveToProbe(target, 5.0, &probe);
        afterFirst = m.GetCurrentPosition();
        standingAt = Counter(2);
        m.MoveToProbe(target, 5.0, &probe);
        afterSecond = m.GetCurrentPosition();
    };
    ASSERT_TRUE(RunToEnd(""));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_NEAR(standingAt, Count(ProbeAt), 12) << "within a cycle's step of the switch";
    EXPECT_NEAR(afterFirst[AxisZ], standingAt / CountsPerUnit, 1e-9);
    EXPECT_TRUE(afterSecond.Equals(afterFirst)) << "the condition held: nothing moved";
    EXPECT_EQ(Counter(2), standingAt);

    runner.body = nullptr;
    ASSERT_TRUE(RunToEnd("%\nG1 Z0 F600\nM30\n"));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_EQ(Counter(2), 0);
    EXPECT_EQ(Emulator().GetSnapshot().positionsBuffered, 0);
}

// A probing move that reaches its target without the input firing ends normally; the
// relative form then reports that its condition did not fire.
TEST_F(RealMachineHomingTest, AProbingMoveWithoutTheInputReachesItsTarget)
{
    MapInput(ProbeSignal, ProbePin);
    ASSERT_TRUE(machine->InitInOut());
    bool fired = true;
    runner.body = [&](LinkedRealMachine& m) {
        fired = m.MoveToProbeRelative(AxisZ, -2.0, 5.0, StopCondition(ProbeSignal, false, false));
    };
    ASSERT_TRUE(RunToEnd(""));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_FALSE(fired);
    EXPECT_EQ(Counter(2), Count(-2.0));
}

// ---- A break while positions are buffered ---------------------------------------------------

// The module is held once and stops with positions left; the buffer is then cleared and
// the reference numbers, the trace buffer, the knife filter and the positions follow the
// point reached, so the next program starts there and runs cleanly: on a knife cutter
// (knife on C, motor 5) no position the filter held from before the stop comes out later.
class RealMachineBreakTest : public RealMachineHomingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RealMachineBreakTest, ABreakWithPositionsBufferedHoldsOnceAndResynchronises)
{
    const bool knife = GetParam();
    if (knife) MakeKnifeCutter();
    ASSERT_TRUE(machine->InitInOut());
    runner.body = MoveX(25.0);
    // The module holds the move 5 mm in, positions still buffered, until the break is
    // under way: however late the test looks, it finds them there.
    const std::int32_t at = Count(5.0);
    Emulator().SetHoldTrigger([at](const std::int32_t* counters) { return counters[0] > at; });
    machine->RunText("");
    ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().motionHeld; }, 20000));
    ASSERT_GT(Emulator().GetSnapshot().positionsBuffered, 0);
    lastSyncRef = -1;
    holds = 0;
    cleared = false;
    firstRefAfterSync = -1;
    machine->Break(false);
    Emulator().ReleaseHold();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }, 20000));

    EXPECT_EQ(runner.lastError, UserBreakError);
    EXPECT_EQ(holds.load(), 1) << "the feed is held once while positions wait";
    EXPECT_TRUE(cleared.load());
    EXPECT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().feedOverride != 0; }, 5000))
        << "the operator's override comes back";
    const auto snapshot = Emulator().GetSnapshot();
    EXPECT_EQ(snapshot.positionsBuffered, 0) << "the rest of the buffer is dropped";
    EXPECT_LT(snapshot.counters[0], Count(25.0));
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], snapshot.counters[0] / CountsPerUnit, 1e-9);
    ASSERT_NE(machine->GetTraceBuffer(), nullptr);
    EXPECT_TRUE(machine->GetTraceBuffer()->IsEmpty());
    ASSERT_GE(lastSyncRef.load(), 0) << "the numbering restarts at the output sync";

    ClearRecords();
    runner.body = MoveX(0.0);
    ASSERT_TRUE(RunToEnd(""));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_EQ(firstRefAfterSync.load(), (lastSyncRef.load() + 1) & 0xFFFF) << "the next positions follow it";
    EXPECT_EQ(Counter(0), 0);
    EXPECT_EQ(machine->GetModuleWord(), 0);
    const std::vector<AxisIntVector> back = StreamedPoints();
    ASSERT_FALSE(back.empty());
    std::int32_t previous = snapshot.counters[0];
    for (const AxisIntVector& point : back) {
        ASSERT_LE(point[0], previous) << "the way back starts where the machine stopped";
        previous = point[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, RealMachineBreakTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("KnifeCutter") : std::string("Mill");
                         });
