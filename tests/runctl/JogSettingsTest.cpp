// The jog speed and step positions against the lists they select in: the rows with and
// without a rapid row, cycling and wrapping, the "Set jogspeed" rows, positions outside the
// tables, the custom step, the jog speed steps up to the cap, and the XY pad's quarter
// turns.
#include "runctl/JogSettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

JogSettings Make(std::array<double, 5> speeds, bool rapid, std::array<double, 5> steps = {1, 0.1, 0.01, 0, 0})
{
    JogSettings jog;
    jog.SetTables(speeds, steps, rapid);
    jog.SetSpeedCap(120.0); // cap 80 per second
    return jog;
}

} // namespace

TEST(JogSettings, SpeedPositionsAndRowsWithAndWithoutRapid)
{
    // Count 3: with rapid the rows are rapid, [2], [1], [0]; without, [2], [1], [0].
    const struct {
        bool rapid;
        int position;
        int row;
        double perSecond;
    } cases[] = {
        {true, 3, 0, 0.0},         {true, 2, 1, 3000 / 60.0},  {true, 0, 3, 600 / 60.0},
        {false, 2, 0, 3000 / 60.0}, {false, 1, 1, 1200 / 60.0}, {false, 0, 2, 600 / 60.0},
    };
    for (const auto& c : cases) {
        JogSettings jog = Make({600, 1200, 3000, 0, 0}, c.rapid);
        EXPECT_EQ(jog.SelectSpeed(c.position), c.row) << c.rapid << " " << c.position;
        EXPECT_DOUBLE_EQ(jog.GetSpeed(), c.perSecond);
        EXPECT_EQ(jog.SpeedPositionOfRow(c.row), c.position) << "the list's row leads back to the position";
        EXPECT_EQ(jog.IsRapid(), c.perSecond == 0.0);
    }
}

TEST(JogSettings, CyclingRunsDownTheListAndWrapsToTheTop)
{
    JogSettings rapid = Make({600, 1200, 3000, 0, 0}, true);
    rapid.SelectSpeed(0);
    EXPECT_EQ(rapid.SelectSpeed(-1), 0) << "from position 0 to the rapid row";
    EXPECT_EQ(rapid.GetSpeedPosition(), 3);
    EXPECT_EQ(rapid.SelectSpeed(-1), 1);
    EXPECT_EQ(rapid.GetSpeedPosition(), 2);

    JogSettings plain = Make({600, 1200, 3000, 0, 0}, false);
    plain.SelectSpeed(0);
    EXPECT_EQ(plain.SelectSpeed(-1), 0) << "without rapid the top row is the highest speed";
    EXPECT_EQ(plain.GetSpeedPosition(), 2);
}

TEST(JogSettings, PositionsOutsideTheTablesStayWithinThem)
{
    JogSettings jog = Make({600, 1200, 3000, 0, 0}, false);
    // A position restored from an older, longer table selects the last one.
    EXPECT_EQ(jog.SelectSpeed(7), 0);
    EXPECT_EQ(jog.GetSpeedPosition(), 2);
    EXPECT_DOUBLE_EQ(jog.GetSpeed(), 50.0);
    // A speed position of a hotkey beyond the table: the fallback, never a table read.
    EXPECT_DOUBLE_EQ(jog.SpeedValue(4, 7.5), 7.5);
    EXPECT_DOUBLE_EQ(jog.SpeedValue(-2, 7.5), 7.5);
    EXPECT_DOUBLE_EQ(Make({600, 1200, 3000, 0, 0}, true).SpeedValue(4, 7.5), 0.0) << "rapid";
    // A cycle from a stored position beyond the list starts at the top.
    jog.SetPositions(9, 9);
    EXPECT_EQ(jog.SelectSpeed(-1), 0);
    EXPECT_EQ(jog.SelectStep(-1), 0) << "step position beyond the list wraps to continuous";
    EXPECT_DOUBLE_EQ(jog.GetStep(), 0.0);
    // An empty speed table changes nothing.
    JogSettings empty = Make({0, 0, 0, 0, 0}, false);
    const double before = empty.GetSpeed();
    EXPECT_EQ(empty.SelectSpeed(-1), -1);
    EXPECT_EQ(empty.SelectSpeed(0), -1);
    EXPECT_DOUBLE_EQ(empty.GetSpeed(), before);
    // A table with a hole: the rows and the speeds are the same entries.
    JogSettings holes = Make({600, 0, 3000, 0, 0}, false);
    EXPECT_EQ(holes.GetSpeedCount(), 2);
    EXPECT_DOUBLE_EQ(holes.SpeedOfRow(0), 3000);
    holes.SelectSpeed(1);
    EXPECT_DOUBLE_EQ(holes.GetSpeed(), 50.0);
}

TEST(JogSettings, SetJogSpeedRowsKeepTheCyclePosition)
{
    JogSettings jog = Make({600, 1200, 3000, 0, 0}, false);
    jog.SelectSpeed(0);
    EXPECT_EQ(jog.SetSpeedRow(2), 1) << "Set jogspeed 2: row 1";
    EXPECT_DOUBLE_EQ(jog.GetSpeed(), 1200 / 60.0);
    EXPECT_EQ(jog.GetSpeedPosition(), 0);
    EXPECT_EQ(jog.SetSpeedRow(0), -1) << "Jog rapid needs the rapid row";
    EXPECT_EQ(jog.SetSpeedRow(4), -1) << "beyond the count";
    EXPECT_DOUBLE_EQ(jog.GetSpeed(), 1200 / 60.0);

    JogSettings rapid = Make({600, 1200, 3000, 0, 0}, true);
    EXPECT_EQ(rapid.SetSpeedRow(0), 0);
    EXPECT_TRUE(rapid.IsRapid());
    EXPECT_EQ(rapid.SetSpeedRow(1), 1);
    EXPECT_DOUBLE_EQ(rapid.GetSpeed(), 50.0);
}

TEST(JogSettings, StepsCycleWrapAndTakeACustomValue)
{
    JogSettings jog = Make({600, 0, 0, 0, 0}, false, {1, 0.1, 0.01, 0, 0});
    EXPECT_EQ(jog.SelectStep(1), 1);
    EXPECT_DOUBLE_EQ(jog.GetStep(), 0.01) << "row 1 is the highest table entry";
    EXPECT_DOUBLE_EQ(jog.StepOfRow(3), 1.0);
    jog.SelectStep(3);
    EXPECT_EQ(jog.SelectStep(-1), 0) << "Cycle jogstep at the last step wraps to continuous";
    EXPECT_DOUBLE_EQ(jog.GetStep(), 0.0);

    jog.SelectStep(2);
    EXPECT_TRUE(jog.ApplyCustomStep("0.25"));
    EXPECT_TRUE(jog.IsCustomStep());
    EXPECT_DOUBLE_EQ(jog.GetStep(), 0.25);
    EXPECT_TRUE(jog.ApplyCustomStep("0")) << "0 is a continuous custom jog";
    EXPECT_DOUBLE_EQ(jog.GetStep(), 0.0);
    EXPECT_EQ(jog.GetStepPosition(), 0);
    EXPECT_TRUE(jog.IsCustomStep());
    jog.SelectStep(2);
    // Nothing usable, or beyond 0 .. 1000: the list step returns, no other step is made of it.
    EXPECT_TRUE(jog.ApplyCustomStep("1000"));
    jog.SelectStep(2);
    for (const char* text : {"", "abc", "1e999", "1000.5", "99999", "-5"}) {
        EXPECT_FALSE(jog.ApplyCustomStep(text)) << text;
        EXPECT_FALSE(jog.IsCustomStep());
        EXPECT_DOUBLE_EQ(jog.GetStep(), 0.1) << "the list step returns";
    }
}

TEST(JogSettings, JogSpeedStepsStopAtTheCapOrRapid)
{
    JogSettings rapid = Make({600, 0, 0, 0, 0}, true);
    rapid.SelectSpeed(0);
    for (int i = 0; i < 100 && rapid.GetSpeed() != 0.0; ++i) rapid.IncreaseSpeed();
    EXPECT_TRUE(rapid.IsRapid()) << "just below the cap the next step is rapid";
    rapid.IncreaseSpeed();
    EXPECT_TRUE(rapid.IsRapid());
    rapid.DecreaseSpeed();
    EXPECT_DOUBLE_EQ(rapid.GetSpeed(), 80.0) << "from rapid down to the cap";

    JogSettings plain = Make({600, 0, 0, 0, 0}, false);
    plain.SelectSpeed(0);
    for (int i = 0; i < 100; ++i) plain.IncreaseSpeed();
    EXPECT_DOUBLE_EQ(plain.GetSpeed(), 80.0);
    for (int i = 0; i < 200; ++i) plain.DecreaseSpeed();
    EXPECT_DOUBLE_EQ(plain.GetSpeed(), JogSettings::MinJogSpeed);

    // A pendant: at the cap with rapid selects rapid; below it drops the rapid row.
    JogSettings pendant = Make({600, 0, 0, 0, 0}, true);
    EXPECT_FALSE(pendant.SetFeed(90.0));
    EXPECT_TRUE(pendant.IsRapid());
    EXPECT_TRUE(pendant.SetFeed(0.001));
    EXPECT_FALSE(pendant.HasRapid());
    EXPECT_DOUBLE_EQ(pendant.GetSpeed(), JogSettings::MinJogSpeed);
    EXPECT_FALSE(pendant.SetFeed(500.0));
    EXPECT_DOUBLE_EQ(pendant.GetSpeed(), 80.0);
}

// The speed of the last run comes back as it was, whatever position the list shows; it
// keeps the rapid row and stays within the cap.
TEST(JogSettings, ASpeedKeptFromTheLastRunIsTakenBackAsItWas)
{
    JogSettings jog = Make({600, 1200, 0, 0, 0}, true);
    jog.SelectSpeed(0);
    jog.IncreaseSpeed();
    const double stepped = jog.GetSpeed();
    jog.SelectSpeed(0); // a new start selects the kept position first
    EXPECT_TRUE(jog.RestoreSpeed(stepped));
    EXPECT_DOUBLE_EQ(jog.GetSpeed(), stepped);
    EXPECT_TRUE(jog.HasRapid());
    EXPECT_TRUE(jog.RestoreSpeed(0.0));
    EXPECT_TRUE(jog.IsRapid());
    EXPECT_TRUE(jog.RestoreSpeed(500.0));
    EXPECT_DOUBLE_EQ(jog.GetSpeed(), 80.0) << "limited to the cap";

    JogSettings plain = Make({600, 0, 0, 0, 0}, false);
    plain.SelectSpeed(0);
    for (double broken : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(plain.RestoreSpeed(broken)) << broken;
        EXPECT_DOUBLE_EQ(plain.GetSpeed(), 10.0) << broken;
    }
}

TEST(JogSettings, TheXyPadTurnsByQuarterTurns)
{
    // OrientXY 1: X+ (0) jogs Y- (6); Y+ (2) jogs X+ (0); X+Y+ (1) jogs X+Y- (7).
    EXPECT_EQ(JogSettings::TurnCompassCode(0, 1), 6);
    EXPECT_EQ(JogSettings::TurnCompassCode(2, 1), 0);
    EXPECT_EQ(JogSettings::TurnCompassCode(1, 1), 7);
    EXPECT_EQ(JogSettings::TurnCompassCode(0, 2), 4);
    EXPECT_EQ(JogSettings::TurnCompassCode(5, 0), 5);
    const int code = JogSettings::TurnCompassCode(0, 1);
    EXPECT_EQ(JogSettings::CompassX(code), 0);
    EXPECT_EQ(JogSettings::CompassY(code), -1);
    EXPECT_EQ(JogSettings::CompassX(3), -1);
    EXPECT_EQ(JogSettings::CompassY(3), 1);
}
