#include "machine/JogTarget.h"

#include "core/MessageSink.h"
#include "machine/PathGeometry.h"
#include "machine/RecordingFrontEnd.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class MessageRecorder : public MessageSink {
public:
    void AddLine(const std::string& text) override { lines.push_back(text); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

// The views of the program on the small milling machine of the geometry tests: X, Y, Z
// travel 0..100 (X and Y at up to 100 units/s, Z at 50), 1000 steps per unit.
class JogTargetTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        GeometryConfig::Apply();
        stage_.SetMachineState(RealState);
        TheMessageList = &messages_;
    }

    void TearDown() override
    {
        TheMessageList = nullptr;
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    // G54 of the configuration's set, with an unequal scaling: X doubled. Straight program
    // lines stay straight here, but the machine takes it as bending them, so the target is
    // searched along the program line.
    static void SelectDistortedG54()
    {
        ASSERT_TRUE(ConfigNodes().Work(1).SetScaling(2.0, 1.0, 1.0, Point3D()));
        RealState->SetCurrOffsetFromFile(1);
        ASSERT_TRUE(RealState->GetCurrentTransformation().IsDistortedOrMapped());
    }

    AxisVector Jog(const AxisVector& from, const AxisVector& direction, double distance, bool snap = false,
                   double speed = 0.0)
    {
        speed_ = speed;
        return CalcJogTarget(stage_, from, direction, speed_, distance, snap);
    }

    static AxisVector ToProgram(const AxisVector& machine)
    {
        return RealState->GetCurrentTransformation().ToProgram(machine);
    }
    static AxisVector ToMachine(const AxisVector& program)
    {
        return RealState->GetCurrentTransformation().ToMachine(program);
    }

    RecordingFrontEnd stage_;
    MessageRecorder messages_;
    double speed_ = 0.0;
};

const AxisVector PlusX = Vec(1, 0);
const AxisVector MinusX = Vec(-1, 0);

} // namespace

// A step jog with snap ends on the next multiple of the step in the jog direction, in
// program coordinates; the same under a transformation that distorts.
TEST_F(JogTargetTest, SnappedStepsEndOnTheNextGridPointInTheJogDirection)
{
    struct Case {
        double x;
        AxisVector direction;
        bool snap;
        double target;
    };
    const Case cases[] = {
        {10.3, PlusX, true, 11},    {10.7, PlusX, true, 11},  {10.0, PlusX, true, 11},
        {10.3, MinusX, true, 10},   {10.7, MinusX, true, 10}, {10.0, MinusX, true, 9},
        {10.9999, PlusX, true, 12}, {10.3, PlusX, false, 11.3},
    };
    for (const bool distorted : {false, true}) {
        if (distorted) SelectDistortedG54();
        for (const Case& c : cases) {
            const AxisVector from = ToMachine(Vec(c.x, 20, 30));
            const AxisVector program = ToProgram(Jog(from, c.direction, 1.0, c.snap));
            EXPECT_NEAR(program[0], c.target, 1e-3) << "x " << c.x << (distorted ? " distorted" : "");
            EXPECT_NEAR(program[1], 20, 1e-9);
            EXPECT_NEAR(program[2], 30, 1e-9);
        }
    }

    // Two axes snapped together land on the grid point of both.
    const AxisVector program = ToProgram(Jog(ToMachine(Vec(10.3, 20.7, 30)), Vec(1, 1), 1.0, true));
    EXPECT_NEAR(program[0], 11, 1e-3);
    EXPECT_NEAR(program[1], 21, 1e-3);
    EXPECT_TRUE(messages_.lines.empty());
}

TEST_F(JogTargetTest, JogsStopAtTheFirstSoftLimitMet)
{
    // Continuous, plain coordinates: exactly at the limit.
    AxisVector target = Jog(Vec(40, 20, 30), PlusX, 0.0);
    EXPECT_EQ(target[0], 100.0);
    EXPECT_EQ(target[1], 20.0);

    // A step of 5 from 2 below the upper limit moves 2; a long step from a little below
    // moves that little (the machine is not at the limit).
    target = Jog(Vec(98, 20, 30), PlusX, 5.0);
    EXPECT_DOUBLE_EQ(target[0], 100.0);
    target = Jog(Vec(99.95, 20, 30), PlusX, 100.0);
    EXPECT_DOUBLE_EQ(target[0], 100.0);

    // Under the distorting scaling the search along the program line stops within the
    // tolerance of the limit (machine X 100, program X 50), and from the limit it does not
    // move any more.
    SelectDistortedG54();
    target = Jog(ToMachine(Vec(10, 20, 30)), PlusX, 0.0);
    EXPECT_LE(target[0], 100.0 + GeometryConfig::Tol);
    EXPECT_GE(target[0], 100.0 - 0.002);
    EXPECT_NEAR(target[1], 20, 1e-9);
    EXPECT_TRUE(IsWithinSoftLimits(*RealState, target));
    EXPECT_TRUE(messages_.lines.empty());

    const AxisVector stuck = Jog(target, PlusX, 0.0);
    EXPECT_TRUE(stuck == target);
    ASSERT_EQ(messages_.lines.size(), 1u);
    EXPECT_EQ(messages_.lines[0], "Position is at/behind upper(2) soft limit of axis X = 100.0");
}

TEST_F(JogTargetTest, AJogFromASoftLimitDoesNotMoveAndSaysWhy)
{
    struct Case {
        AxisVector from;
        AxisVector direction;
        double distance;
        bool inch;
        const char* message;
    };
    const Case cases[] = {
        {Vec(100 - 0.0005, 20, 30), PlusX, 1.0, false, "Position is at/behind upper(2) soft limit of axis X = 100.0"},
        {Vec(100, 20, 30), PlusX, 0.0, false, "Position is at/behind upper(2) soft limit of axis X = 100.0"},
        {Vec(100, 20, 30), PlusX, 0.0, true, "Position is at/behind upper(2) soft limit of axis X = 3.937"},
        {Vec(50, 0, 30), Vec(0, -1), 2.0, false, "Position is at/behind lower(2) soft limit of axis Y = 0.0"},
        {Vec(50, 20, -0.1), Vec(0, 0, -1), 0.0, false, "Position is at/behind lower(2) soft limit of axis Z = 0.0"},
    };
    for (const Case& c : cases) {
        TheGeneralConfig.DisplayInch = c.inch;
        messages_.lines.clear();
        EXPECT_TRUE(Jog(c.from, c.direction, c.distance) == c.from) << c.message;
        EXPECT_EQ(messages_.lines, std::vector<std::string>{c.message});
    }
}

TEST_F(JogTargetTest, TheSpeedIsLimitedToWhatTheMovingAxesAllow)
{
    struct Case {
        AxisVector direction;
        double requested;
        double expected;
    };
    const Case cases[] = {
        {PlusX, 0.0, 100.0},
        {PlusX, -5.0, 100.0},
        {PlusX, 1e6, 100.0},
        {PlusX, 25.0, 25.0},
        {Vec(0, 0, 1), 0.0, 50.0},
        {Vec(1, 1), 0.0, 100.0 * std::sqrt(2.0)},
        {Vec(1, 0, 1), 500.0, 50.0 * std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        Jog(Vec(50, 50, 50), c.direction, 1.0, false, c.requested);
        EXPECT_NEAR(speed_, c.expected, 1e-9) << c.requested;
    }
}

// A program-X jog on a rotated coordinate system moves X and Y of the machine together
// and ends exactly where the first of them meets its limit.
TEST_F(JogTargetTest, OnARotatedSystemTheJogFollowsTheProgramAxis)
{
    ConfigNodes().Work(1).AddRotation(2, 30.0, Point3D());
    RealState->SetCurrOffsetFromFile(1);

    const AxisVector step = Jog(Vec(20, 20, 30), PlusX, 10.0);
    EXPECT_NEAR(step[0], 20 + 10 * std::cos(30 * DegToRad), 1e-9);
    EXPECT_NEAR(step[1], 20 + 10 * std::sin(30 * DegToRad), 1e-9);

    const AxisVector end = Jog(Vec(20, 20, 30), PlusX, 0.0);
    EXPECT_NEAR(end[0], 100.0, 1e-9); // X reaches its limit first
    EXPECT_LT(end[1], 100.0);
    EXPECT_NEAR((end[1] - 20) / (end[0] - 20), std::tan(30 * DegToRad), 1e-9);
}

TEST_F(JogTargetTest, WithSoftLimitsOffNothingLimitsTheJog)
{
    RealState->SetSoftLimitsOn(false);
    EXPECT_DOUBLE_EQ(Jog(Vec(99, 20, 30), PlusX, 5.0)[0], 104.0);
    // Continuous: an hour of travel at full speed.
    EXPECT_DOUBLE_EQ(Jog(Vec(99, 20, 30), PlusX, 0.0)[0], 99.0 + 100.0 * 3600.0);
    SelectDistortedG54();
    EXPECT_NEAR(ToProgram(Jog(ToMachine(Vec(49, 20, 30)), PlusX, 5.0))[0], 54.0, 1e-9);
    EXPECT_TRUE(messages_.lines.empty());
}

// Under a distorting transformation the search also stops in front of the tool changer's
// keep-out box, silently: the caller ends such a jog.
TEST_F(JogTargetTest, TheSearchStopsInFrontOfTheKeepoutBox)
{
    GeometryConfig::SetKeepout();
    SelectDistortedG54();
    // Machine (30, 30, 90) straight down onto the box top at Z 60.
    const AxisVector target = Jog(ToMachine(Vec(15, 30, 90)), Vec(0, 0, -1), 0.0);
    EXPECT_NEAR(target[0], 30.0, 1e-9);
    EXPECT_GE(target[2], 60.0 - GeometryConfig::Tol);
    EXPECT_LE(target[2], 60.0 + 0.002);
    EXPECT_TRUE(messages_.lines.empty());
}

TEST_F(JogTargetTest, AStageWithoutAViewDoesNotMove)
{
    RecordingFrontEnd unattached;
    double speed = 10.0;
    AssertCapture asserts;
    EXPECT_TRUE(CalcJogTarget(unattached, Vec(1, 2, 3), PlusX, speed, 1.0, false) == Vec(1, 2, 3));
    EXPECT_EQ(asserts.Count(), 1u);
}
