// The real machine's compensation stages, headless: the machine is not started and has
// no module; each cycle's step vectors and delayed velocities go to a recording sink as
// the position stream would send them.

#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/StateChange.h"
#include "motion/RealMachine.h"

#include "GeometryConfig.h"
#include "LongScrewMap.h"
#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double CountsPerUnit = 4000.0; // 4 x Resolution 1000
constexpr std::int32_t CountsPerDegree = 4000;
constexpr std::int32_t FullTurnCounts = 360 * CountsPerDegree;
constexpr int KnifeMotor = 3; // motor 3 drives C in the knife layout

class CompensatedMachine : public RealMachine {
public:
    CompensatedMachine() : RealMachine(nullptr) {}
    using RealMachine::actPos_;
    using RealMachine::backlashDirMask_;
    using RealMachine::backlashSteps_;
    using RealMachine::modulePos_;
    using RealMachine::motorPos_;
    using RealMachine::screwMapOn_;
    using RealMachine::tangDelay_;
    using RealMachine::tangTurnOffset_;
};

// What one cycle handed on, in order: a delayed velocity or a step vector.
struct Event {
    bool isVelocity = false;
    double velocity = 0.0;
    AxisIntVector steps;
};

class CycleRecorder : public RealMachine::CycleSink {
public:
    void SendDelayedVelocity(double velocity) override { events.push_back({true, velocity, {}}); }
    bool SendSteps(const AxisIntVector& steps) override
    {
        events.push_back({false, 0.0, steps});
        return true;
    }
    std::vector<AxisIntVector> Steps() const
    {
        std::vector<AxisIntVector> steps;
        for (const Event& e : events)
            if (!e.isVelocity) steps.push_back(e.steps);
        return steps;
    }
    std::vector<Event> events;
};

class RealMachineCompensationTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        Apply();
        StateChange::Init();
        SetTangentialTool(false);
        for (SpindleMapping& map : AxisMappings) map.Reset();
        ActiveMachineState = RealState;
        machine = std::make_unique<CompensatedMachine>();
    }
    void TearDown() override
    {
        machine.reset();
        for (SpindleMapping& map : AxisMappings) map.Reset();
        SetTangentialTool(false);
        TheMachineConfig.BacklashEna = 0;
        for (AxisParams& params : TheMachineConfig.Axes) params.Backlash = 0.0;
        StateChange::Init();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    // A fresh machine on the path tests' configuration, for the next row of a table.
    void NewMachine()
    {
        machine.reset();
        for (SpindleMapping& map : AxisMappings) map.Reset();
        SetTangentialTool(false);
        TheMachineConfig.BacklashEna = 0;
        for (AxisParams& params : TheMachineConfig.Axes) params.Backlash = 0.0;
        Apply();
        RealState->SetBacklashSigns(0);
        sink.events.clear();
        machine = std::make_unique<CompensatedMachine>();
    }
    // The configuration changed: the machine takes its constants again.
    void Reload() { machine->Planner().Velocity().InitMachineValues(); }

    // One cycle at `position` (by axis), its motor steps as the stream makes them.
    void Cycle(const AxisVector& position, int mode = PositionNormal, double velocity = 0.0)
    {
        AxisIntVector steps;
        for (int motor = 0; motor < NumMotors; ++motor) {
            const int axis = TheAxisAssignment.GetMotorAxis(motor);
            if (axis < 0) continue;
            machine->motorPos_[motor] = position[axis];
            steps[motor] = RoundToInt(machine->Planner().State().countsPerUnit[static_cast<std::size_t>(motor)] *
                                      position[axis]);
        }
        machine->CompensateCycle(steps, position, velocity, mode, sink);
    }
    static AxisVector At(double x, double z = 0.0, double c = 0.0)
    {
        AxisVector p;
        p[AxisX] = x;
        p[AxisZ] = z;
        p[AxisC] = c;
        return p;
    }
    // The motor's offset in the last step vector sent, against the plain steps of `x`.
    std::int32_t LastOffset(int motor, double x) const
    {
        return sink.events.back().steps[motor] - RoundToInt(CountsPerUnit * x);
    }

    void SetBacklash(int enable, double x, double z = 0.0)
    {
        TheMachineConfig.BacklashEna = enable;
        TheMachineConfig.Axes[AxisX].Backlash = x;
        TheMachineConfig.Axes[AxisZ].Backlash = z;
    }

    // A knife cutter: X Y Z on motors 0..2, C on motor 3, the knife limits 360 deg/s and
    // 3600 deg/s2 with a stop angle of 90 degrees (filters of 20 and 50 cycles).
    void SetKnife()
    {
        SetMachine(MachineTypeKnifeCutter, {1, 2, 3, 6});
        SetAxis(AxisC, 360.0, 3600.0, -100000.0, 100000.0, 30.0);
        TheGeneralConfig.TanStopAngle = 90.0;
        Reload();
    }

    CycleRecorder sink;
    std::unique_ptr<CompensatedMachine> machine;
};

} // namespace

TEST_F(RealMachineCompensationTest, BacklashSignChangesOnlyBeyondOneStepAndRampsOverTheFilter)
{
    // Half of 1.0 is 2000 steps; filters of 5 and 5 cycles.
    SetBacklash(1, 1.0);
    machine->InitCompensation();
    ASSERT_TRUE(machine->Planner().State().backlashOn);
    EXPECT_EQ(machine->backlashSteps_[0], 2000);

    for (int i = 1; i <= 10; ++i) Cycle(At(0.001 * i));
    EXPECT_EQ(LastOffset(0, 0.01), 2000) << "moving on: the positive offset";
    // Back and forth by less than one step (0.00025) is no change of direction.
    for (const double x : {0.0098, 0.01, 0.0098, 0.0099, 0.01}) {
        Cycle(At(x));
        EXPECT_EQ(LastOffset(0, x), 2000) << "at " << x;
    }
    EXPECT_EQ(machine->backlashDirMask_, 0u);
    EXPECT_EQ(RealState->GetBacklashSigns(), 0u);

    // More than a step back: the offset turns negative, spread over the filter's cycles,
    // one step vector per cycle; the view's sign word follows (no trace buffer: at once).
    sink.events.clear();
    Cycle(At(0.0095));
    EXPECT_EQ(machine->backlashDirMask_, 1u);
    EXPECT_EQ(RealState->GetBacklashSigns(), 1u);
    std::int32_t previous = LastOffset(0, 0.0095);
    EXPECT_LT(previous, 2000);
    EXPECT_GT(previous, -2000);
    int cycles = 1;
    while (LastOffset(0, 0.0095) != -2000 && cycles < 100) {
        Cycle(At(0.0095));
        EXPECT_LE(LastOffset(0, 0.0095), previous) << "the offset only falls";
        previous = LastOffset(0, 0.0095);
        ++cycles;
    }
    EXPECT_EQ(sink.Steps().size(), static_cast<std::size_t>(cycles));
    EXPECT_EQ(cycles, 9) << "two averages of 5 cycles";
    // The ramp is done: a further cycle keeps the negative offset.
    Cycle(At(0.0095));
    EXPECT_EQ(LastOffset(0, 0.0095), -2000);
}

TEST_F(RealMachineCompensationTest, EndOfMotionSendsUntilTheBacklashFilterHasSettled)
{
    SetBacklash(1, 1.0);
    machine->InitCompensation();
    Cycle(At(1.0));
    Cycle(At(0.5)); // direction change in a normal cycle: one vector
    ASSERT_EQ(sink.Steps().size(), 2u);
    sink.events.clear();
    Cycle(At(0.5), PositionOptional);
    const std::vector<AxisIntVector> sent = sink.Steps();
    ASSERT_EQ(sent.size(), 9u) << "the rest of the 9-cycle ramp, then until the filter has settled";
    EXPECT_EQ(sent.back()[0], RoundToInt(CountsPerUnit * 0.5) - 2000);
    EXPECT_EQ(sent[sent.size() - 2][0], sent.back()[0]) << "the last cycle only confirms the settled filter";
}

TEST_F(RealMachineCompensationTest, ZWithBacklashEna2IsPositiveAtStandstill)
{
    struct Case {
        int enable;
        bool negativeAtStandstill;
    };
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        NewMachine();
        SetBacklash(c.enable, 0.0, 1.0);
        machine->InitCompensation();
        Cycle(At(0.0, 1.0));
        Cycle(At(0.0, 0.5)); // down
        EXPECT_EQ(machine->backlashDirMask_, 1u << AxisZ) << "BacklashEna " << c.enable;
        Cycle(At(0.0, 0.5)); // standstill
        EXPECT_EQ(machine->backlashDirMask_ != 0, c.negativeAtStandstill) << "BacklashEna " << c.enable;
    }
}

// Both motors of a gantry axis take the axis's direction (were the decision made per motor
// against the axis's one turning point, the second motor would never change).
TEST_F(RealMachineCompensationTest, GantryMotorsChangeDirectionTogether)
{
    SetMachine(MachineTypeMilling, {1, 2, 3, 1});
    Reload();
    SetBacklash(1, 1.0);
    machine->InitCompensation();
    EXPECT_EQ(machine->backlashSteps_[3], 2000);
    Cycle(At(1.0));
    Cycle(At(0.5));
    EXPECT_EQ(machine->backlashDirMask_, (1u << 0) | (1u << 3));
    for (int i = 0; i < 10; ++i) Cycle(At(0.5));
    EXPECT_EQ(LastOffset(0, 0.5), -2000);
    EXPECT_EQ(LastOffset(3, 0.5), -2000);
    Cycle(At(1.0));
    EXPECT_EQ(machine->backlashDirMask_, 0u);
}

TEST_F(RealMachineCompensationTest, BacklashThatNeedsNoFilterSwitchesItselfOff)
{
    SetBacklash(1, 0.0, 0.0);
    machine->InitCompensation();
    EXPECT_FALSE(machine->Planner().State().backlashOn);
    Cycle(At(1.0));
    Cycle(At(0.5));
    EXPECT_EQ(LastOffset(0, 0.5), 0);
    EXPECT_EQ(sink.Steps().size(), 2u);
}

// The counter set for a position and the position read back from that counter agree, in
// both directions, with the plain backlash and with a lead-screw map that carries it.
TEST_F(RealMachineCompensationTest, ForwardAndReverseCompensationRoundTrip)
{
    struct Case {
        const char* what;
        int enable;
        bool map;
        // The motor position that puts the axis at x.
        double (*nominal)(double x, bool backward);
    };
    const Case cases[] = {
        {"plain backlash", 1, false, [](double x, bool backward) { return x + (backward ? -0.5 : 0.5); }},
        {"lead-screw map carrying the backlash", 3, true,
         [](double x, bool backward) { return (x - 0.01 - (backward ? 0.05 : 0.0)) / 1.002; }},
    };
    for (const Case& c : cases) {
        NewMachine();
        SetBacklash(c.enable, 1.0);
        if (c.map) MapLongScrew(AxisMappings[0]);
        machine->InitCompensation();
        EXPECT_EQ(machine->screwMapOn_, c.map) << c.what;
        EXPECT_TRUE(machine->Planner().State().backlashOn) << c.what << ": a filter is sized";
        if (c.map) {
            EXPECT_EQ(machine->backlashSteps_[0], 0) << c.what << ": the table carries the backlash";
        }
        for (const std::uint32_t dir : {0u, 1u}) {
            machine->backlashDirMask_ = dir;
            RealState->SetBacklashSigns(dir);
            for (const double x : {5.0, 37.5, 80.0}) {
                const std::string what = std::string(c.what) + (dir ? " backward" : " forward") + " at " +
                                         std::to_string(x);
                AxisIntVector counters;
                counters[0] = machine->PositionToCounter(AxisX, 0, x);
                EXPECT_NEAR(counters[0], CountsPerUnit * c.nominal(x, dir != 0), 1.0) << what;
                AxisVector back;
                machine->ReverseCompensation(counters, back);
                EXPECT_NEAR(back[AxisX], x, 1.0 / CountsPerUnit) << what;
                if (c.map) {
                    machine->motorPos_[0] = x;
                    EXPECT_NEAR(machine->GetForwardCompensation(dir)[0], counters[0] - RoundToInt(CountsPerUnit * x),
                                1.0)
                        << what;
                }
            }
        }
    }
}

TEST_F(RealMachineCompensationTest, ScrewMapOffsetsRampWhenTheDirectionChanges)
{
    SetBacklash(3, 0.0);
    MapLongScrew(AxisMappings[0]);
    machine->InitCompensation();
    ASSERT_TRUE(machine->Planner().State().backlashOn);
    Cycle(At(50.0));
    Cycle(At(40.0));
    for (int i = 0; i < 20; ++i) Cycle(At(40.0));
    machine->motorPos_[0] = 40.0;
    EXPECT_EQ(LastOffset(0, 40.0), machine->GetForwardCompensation(1)[0]);
    EXPECT_NE(machine->GetForwardCompensation(1)[0], machine->GetForwardCompensation(0)[0]);
}

TEST_F(RealMachineCompensationTest, KnifeTurnsTheShortWayAndOtherAxesPassWithoutATool)
{
    SetKnife();
    machine->InitTangentialFilter();
    ASSERT_TRUE(machine->Planner().State().tangentialOn);
    EXPECT_EQ(machine->tangDelay_, 35);

    Cycle(At(1.0, 0.0, 350.0));
    ASSERT_EQ(sink.Steps().size(), 1u) << "no tool, no filter: sent at once";
    EXPECT_EQ(sink.Steps().back()[KnifeMotor], -10 * CountsPerDegree) << "350 degrees is -10";
    EXPECT_EQ(sink.Steps().back()[0], RoundToInt(CountsPerUnit)) << "X is not delayed";
    Cycle(At(1.0, 0.0, 20.0)); // 350 -> 20: 30 degrees on
    EXPECT_EQ(sink.Steps().back()[KnifeMotor], 20 * CountsPerDegree);
}

TEST_F(RealMachineCompensationTest, KnifeFilterDelaysThePathAndItsVelocity)
{
    SetKnife();
    machine->InitTangentialFilter();
    SetTangentialTool(true);
    constexpr int Cycles = 100;
    for (int k = 0; k < Cycles; ++k) Cycle(At(0.01 * (k + 1)), PositionNormal, k < 50 ? 2.0 : 3.0);
    // While the filter fills nothing is sent; then each cycle's X comes out 35 cycles late.
    std::vector<AxisIntVector> sent = sink.Steps();
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(Cycles - 35));
    for (std::size_t j = 0; j < sent.size(); ++j)
        ASSERT_EQ(sent[j][0], RoundToInt(CountsPerUnit * 0.01 * static_cast<double>(j + 1))) << "vector " << j;
    // The velocity travels with its positions: 2 before the first vector, 3 with the
    // position of cycle 50.
    ASSERT_TRUE(sink.events.front().isVelocity);
    EXPECT_EQ(sink.events.front().velocity, 2.0);
    std::size_t vectorsBefore = 0;
    for (const Event& e : sink.events) {
        if (!e.isVelocity) {
            ++vectorsBefore;
            continue;
        }
        if (e.velocity == 3.0) {
            EXPECT_EQ(vectorsBefore, 50u);
        }
    }
    // The end of the motion flushes the filter: the last vector is the target.
    sink.events.clear();
    Cycle(At(0.01 * Cycles), PositionOptional, 3.0);
    sent = sink.Steps();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()[0], RoundToInt(CountsPerUnit * 0.01 * Cycles));
    EXPECT_GE(sent.size(), 35u);
}

TEST_F(RealMachineCompensationTest, FilteredKnifeTurnLosesNoSteps)
{
    SetKnife();
    machine->InitTangentialFilter();
    SetTangentialTool(true);
    Cycle(At(0.0, 0.0, 350.0));
    ASSERT_EQ(sink.Steps().size(), 1u) << "the knife moves at once: its output is not zero";
    EXPECT_LT(sink.Steps().back()[KnifeMotor], 0) << "turning the short way";
    EXPECT_GT(sink.Steps().back()[KnifeMotor], -10 * CountsPerDegree) << "smoothed";
    Cycle(At(0.0, 0.0, 350.0), PositionOptional);
    EXPECT_EQ(sink.Steps().back()[KnifeMotor], -10 * CountsPerDegree);
}

// The counter of the knife read after homing or a stop, or at connection, may lie turns
// away: the program sees it within one turn (with the counter's sign) and the turns go
// into the offset; the module's count goes on from where it is.
TEST_F(RealMachineCompensationTest, KnifeCounterFarOutsideOneTurnKeepsItsTurnsInTheOffset)
{
    struct Case {
        const char* what;
        bool atConnection;
        std::int32_t counter;
        std::int32_t turns;
        double angle;
    };
    const Case cases[] = {
        {"reset, three turns on", false, 3 * FullTurnCounts + 5 * CountsPerDegree, 3 * FullTurnCounts, 5.0},
        {"reset, negative", false, -(2 * FullTurnCounts + 30 * CountsPerDegree), -2 * FullTurnCounts, -30.0},
        {"connection, three turns on", true, 3 * FullTurnCounts + 5 * CountsPerDegree, 3 * FullTurnCounts, 5.0},
        {"connection, negative", true, -(2 * FullTurnCounts + 30 * CountsPerDegree), -2 * FullTurnCounts, -30.0},
    };
    for (const Case& c : cases) {
        NewMachine();
        SetKnife();
        AxisIntVector counters;
        counters[KnifeMotor] = c.counter;
        if (c.atConnection) {
            machine->modulePos_ = counters;
            machine->InitTangentialFilter();
        } else {
            machine->InitTangentialFilter();
            machine->modulePos_ = counters;
            machine->ResetTangential();
        }
        EXPECT_EQ(machine->tangTurnOffset_, c.turns) << c.what;
        Cycle(At(0.0, 0.0, c.angle));
        EXPECT_EQ(sink.Steps().back()[KnifeMotor], c.counter) << c.what << ": no move";
        Cycle(At(0.0, 0.0, c.angle + 10.0));
        EXPECT_EQ(sink.Steps().back()[KnifeMotor], c.counter + 10 * CountsPerDegree) << c.what;
    }
}

TEST_F(RealMachineCompensationTest, KnifeFilterIsOnlySetUpForAKnifeCutterWithAnAxisC)
{
    machine->InitTangentialFilter();
    EXPECT_FALSE(machine->Planner().State().tangentialOn) << "milling machine";
    SetMachine(MachineTypeKnifeCutter, {1, 2, 3});
    Reload();
    machine->InitTangentialFilter();
    EXPECT_FALSE(machine->Planner().State().tangentialOn) << "no motor drives C";
    Cycle(At(1.0));
    EXPECT_EQ(sink.Steps().back()[0], RoundToInt(CountsPerUnit));
}
