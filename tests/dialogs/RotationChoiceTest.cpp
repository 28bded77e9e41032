// The rotation dialog's rules: the steps with their one wrap, "Reset" and its mark, the
// gauges' whole degrees, the axis choice, and the commands of a confirmed rotation.
#include "dialogs/RotationChoice.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::array<bool, 3> AllRotary{true, true, true};
constexpr std::array<double, 3> AtZero{0.0, 0.0, 0.0};

class RotationChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { RotationChoice::ResetStored(); }
    void TearDown() override { RotationChoice::ResetStored(); }
};

} // namespace

TEST_F(RotationChoiceTest, WorkpieceStepsWrapOnce)
{
    struct Case {
        const char* name;
        double start;
        std::vector<double> steps;
        double end;
    };
    const Case cases[] = {
        {"350 + 15", 350, {15}, 5},
        {"0 - 15", 0, {-15}, 345},
        {"four times +90", 0, {90, 90, 90, 90}, 0},
        {"-400 + 15 once", -400, {15}, -25},
        {"-400 + 15 twice", -400, {15, 15}, 350},
        {"fractions stay", 12.5, {-90}, 282.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RotationChoice::SetAngle(c.start);
        RotationChoice choice(AllRotary, AtZero);
        EXPECT_FALSE(choice.IsAngleChanged()) << "setting the angle marks nothing";
        for (double step : c.steps) choice.StepWorkpiece(step);
        EXPECT_DOUBLE_EQ(RotationChoice::GetAngle(), c.end);
        EXPECT_TRUE(choice.IsAngleChanged());
    }
}

TEST_F(RotationChoiceTest, ResetMarksOnlyARealChange)
{
    RotationChoice::SetAngle(30);
    RotationChoice fromThirty(AllRotary, AtZero);
    fromThirty.ResetWorkpiece();
    EXPECT_EQ(RotationChoice::GetAngle(), 0.0);
    EXPECT_TRUE(fromThirty.IsAngleChanged()) << "the caller cancels the rotation";

    RotationChoice fromZero(AllRotary, AtZero);
    fromZero.StepWorkpiece(90);
    fromZero.StepWorkpiece(-90);
    fromZero.ResetWorkpiece();
    EXPECT_FALSE(fromZero.IsAngleChanged());

    RotationChoice::SetAngle(std::numeric_limits<double>::quiet_NaN());
    RotationChoice notANumber(AllRotary, AtZero);
    notANumber.ResetWorkpiece();
    EXPECT_TRUE(notANumber.IsAngleChanged());
    EXPECT_EQ(RotationChoice::GetAngle(), 0.0);
}

TEST_F(RotationChoiceTest, GaugesTruncateTheWorkpieceAndRoundTheAxis)
{
    RotationChoice::SetAngle(12.7);
    RotationChoice choice(AllRotary, {12.7, 0.0, 0.0});
    EXPECT_EQ(choice.GetWorkpieceGaugeValue(), 12);
    EXPECT_EQ(choice.GetAxisGaugeValue(), 13);
    RotationChoice::SetAngle(-14.9);
    EXPECT_EQ(choice.GetWorkpieceGaugeValue(), -14);
    RotationChoice half(AllRotary, {14.5, 0.0, 0.0});
    EXPECT_EQ(half.GetAxisGaugeValue(), 15);
}

TEST_F(RotationChoiceTest, AxisChoiceFollowsTheMachinesAxes)
{
    // A and C, no B: picking C changes C only.
    RotationChoice ac({true, false, true}, {10.0, 0.0, 20.0});
    EXPECT_EQ(ac.GetAxisLetters(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(ac.GetLetterSelection(), 0);
    ac.SelectAxisLetter("C");
    EXPECT_EQ(RotationChoice::GetSelectedAxis(), 2);
    ac.StepAxis(-15);
    EXPECT_TRUE(ac.IsAxisChanged(6));
    EXPECT_FALSE(ac.IsAxisChanged(4));
    EXPECT_EQ(ac.GetValue(6), 5.0);
    EXPECT_EQ(ac.GetValue(4), 10.0);

    // A stored B that the machine lacks opens on the first axis, which is stored.
    RotationChoice::ResetStored();
    RotationChoice withB(AllRotary, AtZero);
    withB.SelectAxisLetter("B");
    RotationChoice noB({true, false, true}, AtZero);
    EXPECT_EQ(noB.GetLetterSelection(), 0);
    EXPECT_EQ(RotationChoice::GetSelectedAxis(), 0);
    // Still present: it opens on it again.
    withB.SelectAxisLetter("C");
    RotationChoice again({true, false, true}, AtZero);
    EXPECT_EQ(again.GetLetterSelection(), 1);

    // Several axes in one opening keep their angles and marks.
    RotationChoice both(AllRotary, AtZero);
    both.SelectAxisLetter("A");
    both.StepAxis(90);
    both.SelectAxisLetter("B");
    both.StepAxis(90);
    both.StepAxis(90);
    EXPECT_EQ(both.GetValue(4), 90.0);
    EXPECT_EQ(both.GetValue(5), 180.0);
    EXPECT_TRUE(both.IsAxisChanged(4) && both.IsAxisChanged(5));
    EXPECT_FALSE(both.IsAxisChanged(6));
    EXPECT_FALSE(both.IsAxisChanged(3)) << "ids outside 4..6";

    // No rotary axis: an empty choice, steps change nothing, the stored axis is A.
    RotationChoice none({false, false, false}, AtZero);
    EXPECT_FALSE(none.HasAxes());
    EXPECT_EQ(none.GetLetterSelection(), -1);
    none.StepAxis(15);
    EXPECT_FALSE(none.IsAxisChanged(4));
    EXPECT_EQ(RotationChoice::GetSelectedAxis(), 0);
}

TEST(RotationCommand, AnglesBecomeG68OrG69)
{
    struct Case {
        double angle;
        const char* command;
    };
    const Case cases[] = {
        {0.005, "G69"}, {-0.01, "G69"}, {0.0, "G69"}, {-30.0, "G17 G68 R-30.0"}, {12.5, "G17 G68 R12.5"},
        {45.0, "G17 G68 R45.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(RotationCommand(c.angle), c.command) << c.angle;
}
