// The Jogspeed page's rules without a window: the two tables kept compact and ascending,
// the hotkey speeds kept in order and inside their choices, the handwheel boxes shown and
// read back, and the sliders.
#include "config/ConfigJogValues.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"

#include <gtest/gtest.h>

namespace {

using Table = ConfigJogValues::Table;
using JogV = ConfigJogValues;

} // namespace

TEST(JogRulesTest, TheTablesStayCompactAndAscending)
{
    struct Case {
        const char* name;
        Table table;
        double added;
        bool changed;
        Table after;
    };
    const Case cases[] = {
        {"1500 between 1000 and 2000", {1000, 2000}, 1500, true, {1000, 1500, 2000}},
        {"a duplicate changes nothing", {1000, 2000}, 2000, false, {1000, 2000}},
        {"below all", {1000, 2000}, 10, true, {10, 1000, 2000}},
        {"above all", {1000, 2000}, 3000, true, {1000, 2000, 3000}},
        {"into the last slot", {1, 2, 3, 4}, 5, true, {1, 2, 3, 4, 5}},
        {"a full table takes nothing", {1, 2, 3, 4, 5}, 0.5, false, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table = c.table;
        EXPECT_EQ(JogV::Insert(table, c.added), c.changed);
        EXPECT_EQ(table, c.after);
    }
    Table three{100, 200, 300};
    JogV::Remove(three, 1);
    EXPECT_EQ(three, (Table{100, 300, 0, 0, 0}));

    double value = 0;
    for (const char* refused : {"-5", "0", "1500 mm/min", "", "abc"}) EXPECT_FALSE(JogV::ParseEntry(refused, value)) << refused;
    ASSERT_TRUE(JogV::ParseEntry("1500", value));
    EXPECT_EQ(value, 1500);

    // The rows, rapid at the end of the speeds and "continuous" at the end of the steps.
    JogV jog;
    jog.speeds = {1000, 1500, 2000};
    jog.steps = {0.01, 0.1};
    jog.rapid = true;
    EXPECT_EQ(jog.SpeedRows(), (std::vector<std::string>{"1000.0 mm/min", "1500.0 mm/min", "2000.0 mm/min", "rapid"}));
    EXPECT_EQ(jog.StepRows(), (std::vector<std::string>{"0.01 mm", "0.1 mm", "continuous"}));
    EXPECT_EQ(jog.SpeedEntries(true), (std::vector<std::string>{"1000.0 \u00B0/min", "1500.0 \u00B0/min", "2000.0 \u00B0/min", "rapid"}));
    EXPECT_EQ(jog.StepEntries(false), (std::vector<std::string>{"0.01 mm", "0.1 mm"}));

    // A table edited by hand with a gap is taken compact, in its order.
    MachineConfig machine;
    GeneralConfig general;
    machine.JogSpeed[0] = 500;
    machine.JogSpeed[2] = 3000;
    jog.Load(general, machine);
    EXPECT_EQ(jog.speeds, (Table{500, 3000, 0, 0, 0}));
}

TEST(JogRulesTest, HotkeySpeedsStayOrderedAndInsideTheirChoices)
{
    JogV jog;
    jog.speeds = {100, 200, 300};
    jog.rapid = false;
    jog.hotkeys = {2, 0, 1, 1};
    // A slow speed above the fast one raises the fast one; a fast one below the slow one
    // lowers the slow one.
    jog.ChooseHotkey(JogV::SlowLin, 2);
    EXPECT_EQ(jog.hotkeys[JogV::FastLin], 2);
    jog.ChooseHotkey(JogV::FastRot, 0);
    EXPECT_EQ(jog.hotkeys[JogV::SlowRot], 0);
    // Unticking rapid while a hotkey stands on it moves it to the last speed.
    jog.rapid = true;
    jog.hotkeys[JogV::FastLin] = 3;
    jog.rapid = false;
    jog.CheckHotkeySpeeds();
    EXPECT_EQ(jog.hotkeys[JogV::FastLin], 2);
    // Without any speed the choices are empty and -1 is stored.
    jog.speeds = {};
    jog.CheckHotkeySpeeds();
    MachineConfig machine;
    GeneralConfig general;
    jog.Store(general, machine);
    EXPECT_EQ(machine.JogFastLin, -1);
    EXPECT_EQ(machine.JogSlowRot, -1);
}

TEST(JogRulesTest, HandwheelBoxesAndSliders)
{
    MachineConfig machine;
    GeneralConfig general;
    machine.JogSpeed[0] = 1000;
    machine.JogSpeed[1] = 2000;
    machine.JogSpeed[2] = 3000;
    machine.WheelLinSpeed1 = 7;
    machine.WheelLinSpeed1v = 750;
    machine.WheelRotSpeed2 = 1;
    machine.WheelRotSpeed2v = 99;
    machine.WheelAccFactor = 52;
    machine.WheelFilterTime = 125;
    machine.WheelVelMode = true;
    JogV jog;
    jog.Load(general, machine);

    // Index 7 of three speeds shows the free value, and is saved as -1 with it.
    const JogV::WheelBoxView linear = jog.ShowWheel(JogV::LinFastSpeed);
    EXPECT_EQ(linear.selection, -1);
    EXPECT_EQ(linear.text, "750.0");
    jog.wheel[JogV::LinFastSpeed] = JogV::ReadWheelBox(linear.selection, linear.text, jog.wheel[JogV::LinFastSpeed]);
    EXPECT_EQ(jog.ShowWheel(JogV::RotSlowSpeed).selection, 1);
    EXPECT_EQ(jog.ShowWheel(JogV::RotSlowSpeed).entries[1], "2000.0 \u00B0/min");

    struct Case {
        const char* name;
        int selection;
        const char* text;
        JogV::WheelSetting read;
    };
    const JogV::WheelSetting stored{2, 42};
    const Case cases[] = {
        {"an entry keeps the free value", 1, "", {1, 42}},
        {"typed with a unit", -1, "2500 mm/min", {-1, 2500}},
        {"no number", -1, "abc", {-1, 1}},
        {"empty", -1, "", {-1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JogV::ReadWheelBox(c.selection, c.text, stored), c.read);
    }

    EXPECT_EQ(jog.accSlider, 10);
    EXPECT_EQ(JogV::AccLabel(jog.accSlider), "50 %");
    EXPECT_EQ(jog.filterSlider, 13);
    EXPECT_EQ(JogV::FilterLabel(jog.filterSlider), "130 ms");
    EXPECT_EQ(JogV::AccSliderOf(500), JogV::AccSliderMax);
    jog.Store(general, machine);
    EXPECT_EQ(machine.WheelAccFactor, 50.0);
    EXPECT_EQ(machine.WheelFilterTime, 130);
    EXPECT_FALSE(machine.WheelVelMode) << "position mode is stored";
    EXPECT_EQ(machine.WheelLinSpeed1, -1);
    EXPECT_EQ(machine.WheelLinSpeed1v, 750.0);
    EXPECT_EQ(machine.WheelRotSpeed2, 1);
}
