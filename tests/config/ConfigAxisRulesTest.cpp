// The axis pages' rules without a window: the motors of each machine type's configurations
// with their gantry slaves, what a motor row's Type choice offers, and how the Axes Config
// page shows an axis and takes it back with its questions and notices.
#include "config/ConfigAssignValues.h"
#include "config/ConfigAxesValues.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"

#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Axis ids start at 1 because 0 means "no axis" in a motor list.
constexpr int X = 1, Y = 2, Z = 3, A = 4, B = 5, C = 6, U = 7, V = 8, W = 9;
// One bit for each axis id in a set of names. Bit(0) is the "-" entry, Bit(X) is 2 and Bit(W) is
// 512.
constexpr std::uint32_t Bit(int id) { return 1u << id; }

// Lists the motors' axes from the first motor on; the rest stay 0, so comparing with the result
// also checks that the later motors are free. The list must not be longer than MotorAxisIds.
MotorAxisIds Ids(std::initializer_list<int> ids)
{
    MotorAxisIds motors{};
    size_t m = 0;
    for (int id : ids) motors[m++] = id;
    return motors;
}

} // namespace

TEST(AssignAxesRulesTest, MotorIdsByMachineTypeConfigurationAndGantry)
{
    // `gantry` is the number asked for, `gantryInEffect` the one reported back. They agree in each
    // row of this table; the fallback to 0 is tested after the loop.
    struct Case {
        const char* name;
        int type, configuration, gantry;
        MotorAxisIds ids;
        int gantryInEffect;
    };
    // A slave stands directly behind its master and moves the later axes up: X Y Z with a double Y
    // becomes X Y Y Z, with Z on the fourth motor. The gantry numbers here add up as X 1, Y 2 and
    // Z 4, so 5 doubles X and Z and 6 doubles Y and Z.
    const Case cases[] = {
        {"mill 3 Axis XYZ, none", MachineTypeMilling, 0, 0, Ids({X, Y, Z}), 0},
        {"mill 3 Axis XYZ, double Y", MachineTypeMilling, 0, 2, Ids({X, Y, Y, Z}), 2},
        {"mill 4 Axis XYZA, double XY", MachineTypeMilling, 1, 3, Ids({X, X, Y, Y, Z, A}), 3},
        {"mill 5 Axis XYZBC, double YZ", MachineTypeMilling, 5, 6, Ids({X, Y, Y, Z, Z, B, C}), 6},
        {"mill Custom: no motors from the table", MachineTypeMilling, 6, 0, Ids({}), 0},
        {"laser 2 Axis XY, double X", MachineTypeLaser, 0, 1, Ids({X, X, Y}), 1},
        {"plasma 3 Axis XYZ, double XZ", MachineTypePlasma, 1, 5, Ids({X, X, Y, Z, Z}), 5},
        {"knife 3 Axis XYC, double Y", MachineTypeKnifeCutter, 0, 2, Ids({X, Y, Y, C}), 2},
        {"foam 4 Axis XYUV", MachineTypeFoamCutter, 0, 0, Ids({X, Y, U, V}), 0},
        {"a configuration the type does not have", MachineTypeFoamCutter, 5, 0, Ids({}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TableMotorIds table = GetTableMotorIds(c.type, c.configuration, c.gantry);
        EXPECT_EQ(table.ids, c.ids);
        EXPECT_EQ(table.gantry, c.gantryInEffect);
    }

    // "double XY" without free motors: no slaves, and the gantry falls back to "none".
    const MotorAxisIds full = Ids({X, Y, Z, A, B, C, U, V, W});
    // The flags tell which axes get a slave; the 3 is the gantry number to report if that
    // succeeds. All nine motors are taken here, so 0 comes back instead.
    const TableMotorIds noRoom = WithGantrySlaves(full, GantryX | GantryY, 3);
    EXPECT_EQ(noRoom.ids, full);
    EXPECT_EQ(noRoom.gantry, 0);
    // One free motor serves X, but not Y after it: nothing of it stays.
    const MotorAxisIds oneFree = Ids({X, Y, Z, A, B, C, U, V});
    // Eight motors are taken and one is free. Slaves are given to all the requested axes or to
    // none, so the list must come back unchanged, without a lone second X.
    const TableMotorIds half = WithGantrySlaves(oneFree, GantryX | GantryY, 3);
    EXPECT_EQ(half.ids, oneFree);
    EXPECT_EQ(half.gantry, 0);

    // The page builds the working assignment from the stored configuration and gantry.
    GeneralConfig general;
    MachineConfig machine;
    machine.AxisConfig = 1;
    machine.GantryConfig = 3;
    AxisAssignment axes;
    ConfigAssignValues v;
    // Load also writes: `axes` goes in empty and comes out with the motors of configuration 1 and
    // gantry 3, the same X X Y Y Z A as in the table above.
    v.Load(general, machine, axes, MachineTypeMilling);
    EXPECT_EQ(axes.GetMotorAxisIds(), Ids({X, X, Y, Y, Z, A}));
    // Motors count from 0. In X X Y Y Z A motor 0 is paired with motor 1, the second X.
    EXPECT_EQ(axes.GetMasterMotor(0), 1) << "X has a second motor";
    // A gantry number the configuration's list does not have keeps the motors as loaded.
    machine.GantryConfig = 9;
    // Differs from the X Y Z A of configuration 1 and from the assignment built before, so a
    // rebuild from the table would show.
    const MotorAxisIds loaded = Ids({X, Y, Z, U});
    axes.Build(loaded, AxisLayoutSettings{});
    v.Load(general, machine, axes, MachineTypeMilling);
    EXPECT_EQ(axes.GetMotorAxisIds(), loaded);
    // The unknown number survives loading and storing; it is not replaced by 0.
    EXPECT_EQ(v.gantry.Store(), 9);
}

TEST(AssignAxesRulesTest, TheTypeChoiceOffersItsNamesPerType)
{
    GeneralConfig general;
    MachineConfig machine;
    machine.AxisConfig = 6; // "Custom" of the milling machine
    AxisAssignment axes;
    // Motors 0 to 5 hold X to C, and motor 6 is the first free one. The cases below count on both.
    axes.Build(Ids({X, Y, Z, A, B, C}), AxisLayoutSettings{});
    ConfigAssignValues v;
    v.Load(general, machine, axes, MachineTypeMilling);
    ASSERT_TRUE(v.IsCustom());

    // Shown: the motor's own axis, "-" and the free axes X..W.
    EXPECT_EQ(v.ShowRow(6), (MotorRowView{MotorDisabled, Bit(0) | Bit(U) | Bit(V) | Bit(W), 0, true}));
    // X is in use, but by this very motor, so it stays in its own list beside the free axes.
    EXPECT_EQ(v.ShowRow(0), (MotorRowView{MotorLinear, Bit(0) | Bit(X) | Bit(U) | Bit(V) | Bit(W), X, true}));
    EXPECT_EQ(v.ShowRow(4).type, MotorRotary);

    struct Case {
        const char* name;
        int motor, type;
        std::uint32_t names;
        int id;
    };
    // The names a slave may choose from: the axes that have a motor, and "-".
    const std::uint32_t used = Bit(0) | Bit(X) | Bit(Y) | Bit(Z) | Bit(A) | Bit(B) | Bit(C);
    // All cases start from the same assignment. The disabled X does not turn up as free in the
    // following "Linear on A" case, and U is still offered after a case has selected it.
    const Case cases[] = {
        {"Rotary with A, B and C all held gives no axis", 6, MotorRotary, Bit(0), 0},
        {"Linear on a free motor: the first free linear axis", 6, MotorLinear, Bit(0) | Bit(U) | Bit(V) | Bit(W), U},
        {"Slave to: the assigned axes, the lowest first", 6, MotorSlave, used, X},
        {"(disabled) on X: none, with X and the free axes listed", 0, MotorDisabled,
         Bit(0) | Bit(X) | Bit(U) | Bit(V) | Bit(W), 0},
        {"Linear on A: A is no linear axis", 3, MotorLinear, Bit(0) | Bit(U) | Bit(V) | Bit(W), U},
        {"Rotary on A keeps A", 3, MotorRotary, Bit(0) | Bit(A), A},
        {"Slave to on row 1 selects its own axis", 0, MotorSlave, used, X},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns what the row would show and leaves the assignment alone; SetMotorIds further
        // down is what changes it.
        const MotorRowView row = v.ChooseType(c.motor, c.type);
        EXPECT_EQ(row.type, c.type);
        EXPECT_EQ(row.names, c.names);
        EXPECT_EQ(row.id, c.id);
    }

    // Row 1 chose "Slave to": read back it still drives X alone and shows "Linear".
    std::array<int, ConfigAssignValues::NumMotorRows> rows{X, Y, Z, A, B, C, 0, 0};
    v.SetMotorIds(rows);
    EXPECT_EQ(v.ShowRow(0).type, MotorLinear);
    // Row 7 as the slave of X: a gantry axis.
    rows[6] = X;
    v.SetMotorIds(rows);
    EXPECT_EQ(v.ShowRow(6).type, MotorSlave);
    // The partner need not be the neighbouring motor: motor 0 is now paired with motor 6.
    EXPECT_EQ(axes.GetMasterMotor(0), 6);
    // X appears once although two motors drive it, and the "-" bit is left out because it is no
    // axis.
    EXPECT_EQ(v.GetAxisSelectorMask(), used & ~Bit(0));

    // A table configuration: each row shows only its own axis, fixed.
    v.SelectConfiguration(0);
    // Picking a table configuration replaces the working assignment: A, B, C and the second X
    // motor are gone at once.
    EXPECT_FALSE(v.IsCustom());
    EXPECT_EQ(axes.GetMotorAxisIds(), Ids({X, Y, Z}));
    EXPECT_EQ(v.ShowRow(1), (MotorRowView{MotorLinear, Bit(Y), Y, false}));
    EXPECT_EQ(v.ShowRow(5), (MotorRowView{MotorDisabled, Bit(0), 0, false}));
}

namespace {

// `page` works on `machine` through `assign`, so the order is Load, Attach, then Show. Show fills
// `form` and settles which axis a later TakeBack writes to.
class AxesPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        machine.AxisConfig = 0; // X Y Z
        assign.Load(general, machine, axes, MachineTypeMilling);
        page.Attach(machine, assign);
        // Values that trigger no prompt by themselves: 1000 steps/mm at 100 mm/s is 100 kHz, the
        // ramp 100 / 1000 takes 0.1 s, and the homing velocity lies below the maximum. A case
        // changes only what it is about.
        AxisParams& x = machine.Axes[0];
        x.Resolution = 1000;
        x.MaxVelocity = 100;
        x.RefVelocity = 10;
        x.StopAcceler = 2000;
        x.WorkAcceler = 1000;
        x.MinPosition = 0;
        x.MaxPosition = 500;
        x.HomeSwitchMode = 3;
        x.HomePosition = 20;
        x.RefTolerance = 1;
        page.Show(0, form);
    }
    // The form changed, then taken back.
    void TakeBack(const std::function<void(AxisForm&)>& change)
    {
        // Edits a copy, so `form` keeps what Show put there and a later call starts from the shown
        // state again.
        AxisForm edited = form;
        change(edited);
        page.TakeBack(edited, prompter);
    }
    // Inside the fixture's tests this hides the constant X; there X() means the stored parameters
    // of the first axis.
    const AxisParams& X() const { return machine.Axes[0]; }

    GeneralConfig general;
    MachineConfig machine;
    AxisAssignment axes;
    ConfigAssignValues assign;
    ConfigAxesValues page;
    AxisForm form;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(AxesPageTest, ShownPerSecondOrPerMinuteAndTakenBackPerSecond)
{
    EXPECT_EQ(form.text[FieldMaxVelocity], "100.0");
    EXPECT_EQ(form.text[FieldHomePosition], "20.0") << "inside min.: the switch position itself";
    page.perMinute = true;
    // The switch to minutes reaches the texts with the next Show: 100 per second becomes 6000 and
    // 10 becomes 600.
    page.Show(0, form);
    EXPECT_EQ(form.text[FieldMaxVelocity], "6000.0");
    EXPECT_EQ(form.text[FieldRefVelocity], "600.0");
    // The limits scale with the unit too: 100000 per second times 60, and 1000 times 60 for the
    // homing velocity.
    EXPECT_EQ(ConfigAxesValues::Range(FieldMaxVelocity, page.Factor()).maximum, 6000000);
    EXPECT_EQ(ConfigAxesValues::Range(FieldRefVelocity, page.Factor()).maximum, 60000);
    TakeBack([](AxisForm& f) { f.text[FieldMaxVelocity] = "3000"; });
    // 3000 per minute divided by 60. The homing velocity of 10 still lies below it, so no question
    // comes up.
    EXPECT_EQ(X().MaxVelocity, 50.0);
    EXPECT_TRUE(prompter.prompts.empty());

    // A value is stored as it was shown.
    page.perMinute = false;
    // A third has no finite decimal form. The field shows nine decimals and the stored number is
    // read from that text, so taking the form back unedited already rounds the value.
    machine.Axes[0].MaxVelocity = 100.0 / 3;
    page.Show(0, form);
    TakeBack([](AxisForm&) {});
    EXPECT_EQ(X().MaxVelocity, 33.333333333);

    const AxisUnitTexts rotary = ConfigAxesValues::Units(true, true);
    EXPECT_EQ(rotary.resolution, "steps/^0");
    EXPECT_EQ(rotary.velocity, "^0/min");
    // Acceleration stays per second squared even when velocities are shown per minute.
    EXPECT_EQ(rotary.acceleration, "^0/s^2");
}

TEST_F(AxesPageTest, TakeBackAsksTellsAndCorrects)
{
    // `answers` feeds the yes/no questions in order; a case that only brings a notice leaves it
    // empty. `said` also fixes the number of prompts, so an extra one fails the case.
    struct Case {
        const char* name;
        std::function<void(AxisForm&)> change;
        std::deque<bool> answers;
        std::function<void(const AxisParams&)> stored;
        std::vector<std::string> said; // a part of each prompt, in order
    };
    const Case cases[] = {
        {"Q1 Yes limits the homing velocity", [](AxisForm& f) {
             f.text[FieldMaxVelocity] = "40";
             f.text[FieldRefVelocity] = "50";
         },
         {true}, [](const AxisParams& a) { EXPECT_EQ(a.RefVelocity, 40.0); }, {"homing velocity"}},
        {"Q1 No keeps it", [](AxisForm& f) {
             f.text[FieldMaxVelocity] = "40";
             f.text[FieldRefVelocity] = "50";
         },
         {false}, [](const AxisParams& a) { EXPECT_EQ(a.RefVelocity, 50.0); }, {"homing velocity"}},
        {"Q3 Yes swaps the limits and clamps the switch", [](AxisForm& f) {
             // The limits are swapped to 10 and 500 first, then the switch position 700 is clamped
             // to the new maximum of 500.
             f.text[FieldMinPosition] = "500";
             f.text[FieldMaxPosition] = "10";
             f.text[FieldHomePosition] = "700";
         },
         {true},
         [](const AxisParams& a) {
             EXPECT_EQ(a.MinPosition, 10.0);
             EXPECT_EQ(a.MaxPosition, 500.0);
             EXPECT_EQ(a.HomePosition, 500.0);
         },
         {"swap"}},
        {"N1 at 1000 steps/mm and 2000 mm/s", [](AxisForm& f) {
             // 1000 steps/mm at 2000 mm/s would be 2 MHz; 1.6 MHz allows 1600 mm/s. The raised
             // acceleration keeps the ramp at 0.8 s; with the fixture's 1000 it would take 1.6 s
             // and bring the ramp notice as well.
             f.text[FieldMaxVelocity] = "2000";
             f.text[FieldWorkAcceler] = "2000";
         },
         {}, [](const AxisParams& a) { EXPECT_EQ(a.MaxVelocity, 1600.0); }, {"1.6MHz"}},
        {"exactly 1.6 MHz passes", [](AxisForm& f) {
             f.text[FieldMaxVelocity] = "1600";
             f.text[FieldWorkAcceler] = "2000";
         },
         {}, [](const AxisParams& a) { EXPECT_EQ(a.MaxVelocity, 1600.0); }, {}},
        {"N2 at 200 mm/s and 100 mm/s^2", [](AxisForm& f) {
             // 200 mm/s at 100 mm/s^2 takes 2 s. The limit of 1.5 s allows 1.5 * 100 = 150, and
             // the step rate of 20 kHz is far from its own limit.
             f.text[FieldResolution] = "100";
             f.text[FieldMaxVelocity] = "200";
             f.text[FieldWorkAcceler] = "100";
         },
         {}, [](const AxisParams& a) { EXPECT_EQ(a.MaxVelocity, 150.0); }, {"1.5 seconds"}},
        {"a ramp of exactly 1.5 s passes", [](AxisForm& f) {
             f.text[FieldMaxVelocity] = "150";
             f.text[FieldWorkAcceler] = "100";
         },
         {}, [](const AxisParams& a) { EXPECT_EQ(a.MaxVelocity, 150.0); }, {}},
        {"an empty work acceleration keeps the old one",
         [](AxisForm& f) { f.text[FieldWorkAcceler] = ""; }, {},
         [](const AxisParams& a) {
             // The refused field does not stop the others, and the velocity is checked against the
             // old acceleration of 1000.
             EXPECT_EQ(a.WorkAcceler, 1000.0);
             EXPECT_EQ(a.MaxVelocity, 100.0);
         },
         {"\"work Acceleration\" must be greater than 0"}},
        {"a calculator's OVFL keeps the resolution", [](AxisForm& f) { f.text[FieldResolution] = "OVFL"; }, {},
         [](const AxisParams& a) { EXPECT_EQ(a.Resolution, 1000.0); }, {"\"Resolution\" must be greater than 0"}},
        {"a single motor leaves the slave's direction alone", [](AxisForm& f) {
             f.slaveInverted = true;
             f.dirInverted = true;
         },
         {}, [](const AxisParams& a) {
             EXPECT_TRUE(a.DirInverted);
             EXPECT_FALSE(a.SlaveInverted);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp sets only some of the fields, so the axis is reset first; otherwise a DirInverted
        // stored by one case would leak into the next. SetUp then fills the values and shows the
        // form anew.
        machine.Axes[0] = AxisParams();
        SetUp();
        // SetUp does not touch the prompter, so prompts of the previous case would be counted
        // here.
        prompter.prompts.clear();
        prompter.answers = c.answers;
        TakeBack(c.change);
        c.stored(X());
        // The sizes must match before the loop indexes both lists. A mismatch ends the whole test,
        // not just this case.
        ASSERT_EQ(prompter.prompts.size(), c.said.size());
        for (size_t i = 0; i < c.said.size(); ++i) {
            EXPECT_NE(prompter.prompts[i].text.find(c.said[i]), std::string::npos) << prompter.prompts[i].text;
            EXPECT_EQ(prompter.prompts[i].caption, "Axis Configuration");
        }
    }
}

TEST_F(AxesPageTest, TheHomeSwitchTheInchingFieldAndNoAxisShown)
{
    // "outside max.": the disabled field shows the maximum, and a negative offset reads 0.
    form.homeSwitchMode = 2;
    form.text[FieldRefOffset] = "-5";
    page.ShowHomeSwitch(form);
    EXPECT_EQ(form.text[FieldHomePosition], "500.0");
    EXPECT_FALSE(form.enabled[FieldHomePosition]);
    EXPECT_EQ(form.text[FieldRefOffset], "0.0");
    EXPECT_EQ(form.offsetMinimum, 0.0);
    // Edits `form` directly, not a copy, since the steps of this test build on each other. The
    // disabled field is taken back too: its 500 replaces the stored 20.
    page.TakeBack(form, prompter);
    EXPECT_EQ(X().HomePosition, 500.0);
    // "none": empty, and 0 clamped into the travel is stored.
    form.homeSwitchMode = 0;
    page.ShowHomeSwitch(form);
    EXPECT_EQ(form.text[FieldHomePosition], "");
    page.TakeBack(form, prompter);
    EXPECT_EQ(X().HomePosition, 0.0);

    // No inching velocity: the box off, the field at a tenth of the homing velocity;
    // ticked it shows 0.0.
    EXPECT_FALSE(form.inching);
    // A tenth of the homing velocity of 10.
    EXPECT_EQ(form.text[FieldInching], "1.0");
    page.InchingClicked(form, true);
    EXPECT_EQ(form.text[FieldInching], "0.0");
    EXPECT_TRUE(form.enabled[FieldInching]);
    EXPECT_FALSE(form.enabled[FieldBacklash]) << "backlash compensation is off";

    // With no axis ever shown nothing is written.
    MachineConfig untouched;
    // A marker value: if TakeBack wrote anything, the "0" texts below would put it at risk.
    untouched.Axes[0].Resolution = 7;
    AxisAssignment none;
    ConfigAssignValues custom;
    // A custom configuration takes its motors from the assignment, and `none` was not built, so
    // there is no axis to show.
    untouched.AxisConfig = 6;
    custom.Load(general, untouched, none, MachineTypeMilling);
    ConfigAxesValues empty;
    empty.Attach(untouched, custom);
    AxisForm blank;
    EXPECT_EQ(empty.Show(3, blank), 0);
    // The -1 is what marks that no axis is shown; TakeBack must then leave the machine alone.
    EXPECT_EQ(empty.GetShownAxis(), -1);
    blank.text.fill("0");
    empty.TakeBack(blank, prompter);
    EXPECT_EQ(untouched.Axes[0].Resolution, 7.0);
}
