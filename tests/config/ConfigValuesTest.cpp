// The rules of the configuration pages' values, without a window: how stored numbers show
// and how they are saved (the safety encodings, the maintenance boxes, the drum
// projection, choices without an entry), which Special controls a machine type enables,
// the limit of the CV acceleration and the watch folder's separators.
#include "config/ConfigExtrasValues.h"
#include "config/ConfigGeneralValues.h"
#include "config/ConfigMaintenanceValues.h"
#include "config/ConfigSafetyValues.h"
#include "config/ConfigSpecialValues.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// Loads stored configuration records into the pages' value objects, changes some values as an
// operator would, stores them back and compares both the shown and the saved numbers. Many checks
// are rows of a table run through one loop, where SCOPED_TRACE names the failing row. The
// fixture's own general and machine records take the loads and stores, while the CV acceleration
// limit is read from the global machine record. The globals are therefore reset around each test.
// Special control states and static helpers are checked as plain functions of their arguments.
class ConfigValuesTest : public testing::Test {
protected:
    void SetUp() override
    {
        TheGeneralConfig = GeneralConfig();
        TheMachineConfig = MachineConfig();
    }
    void TearDown() override
    {
        TheGeneralConfig = GeneralConfig();
        TheMachineConfig = MachineConfig();
    }
    // gtest builds a new fixture object for each test, so these two records start at their
    // defaults every time and SetUp only has to reset the globals.
    GeneralConfig general;
    MachineConfig machine;
};

} // namespace

TEST_F(ConfigValuesTest, SafetyNumbersOpenAsTheirButtonsAndAreSavedAsShown)
{
    // A row holds the four stored numbers, what the page shows after Load, and the four numbers
    // after an untouched Store. Where saved differs from stored, merely opening and saving the
    // page normalises the record: HomeAfterStop 5 shows as ticked with "always" and comes back as
    // 2.
    struct Case {
        const char* name;
        int homeAfterStop, redundantCircuit, doorMode, warnHomeMode; // stored
        bool ticked, always;                                          // shown
        int door;
        bool speedEditable;
        int savedHome, savedCircuit, savedDoor, savedWarn;
    };
    // Numbers with a meaning of their own pass through unchanged (door modes 0 to 3, circuit 0 and
    // 1, warn home mode 0 to 2). Those outside fall back to 0, as door mode 4 and circuit 2 do.
    const Case cases[] = {
        {"home after stop 5 opens as always", 5, 0, 0, 0, true, true, 0, false, 2, 0, 0, 0},
        {"home after stop 1: only while moving", 1, 1, 2, 1, true, false, 2, false, 1, 1, 2, 1},
        {"redundant circuit 2 is no circuit", 0, 2, 0, 2, false, false, 0, false, 0, 0, 0, 2},
        {"door mode 4 is no door", 0, 0, 4, 0, false, false, 0, false, 0, 0, 0, 0},
        {"door mode -1 is no door", 0, 0, -1, 0, false, false, 0, false, 0, 0, 0, 0},
        {"warn home mode -1 warns at power-up", 0, 0, 0, -1, false, false, 0, false, 0, 0, 0, 0},
        {"door mode 1 survives an untouched save", 0, 0, 1, 0, false, false, 1, false, 0, 0, 1, 0},
        {"door mode 3 edits the reduced speed", 0, 0, 3, 0, false, false, 3, true, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four fields are set again for every row, because general outlives the loop body and
        // still holds what the previous row's Store wrote.
        general.HomeAfterStop = c.homeAfterStop;
        general.RedundantCircuit = c.redundantCircuit;
        general.SafetyDoorMode = c.doorMode;
        general.WarnHomeMode = c.warnHomeMode;
        ConfigSafetyValues v;
        v.Load(general, machine);
        EXPECT_EQ(v.homeAfterStop, c.ticked);
        EXPECT_EQ(v.homeAfterStopAlways, c.always);
        EXPECT_EQ(v.door, c.door);
        // Of the four door choices, only 3 makes the reduced speed editable; 0, 1 and 2 leave it
        // locked.
        EXPECT_EQ(v.IsReducedSpeedEnabled(), c.speedEditable);
        v.Store(general, machine);
        EXPECT_EQ(general.HomeAfterStop, c.savedHome);
        EXPECT_EQ(general.RedundantCircuit, c.savedCircuit);
        EXPECT_EQ(general.SafetyDoorMode, c.savedDoor);
        EXPECT_EQ(general.WarnHomeMode, c.savedWarn);
    }

    // Unticked, "always" stays chosen but 0 is saved.
    general.HomeAfterStop = 2;
    ConfigSafetyValues v;
    v.Load(general, machine);
    // Loading 2 sets both flags. With only the tick cleared, Store has to let the tick win over
    // the choice, or 2 would be written again.
    v.homeAfterStop = false;
    v.Store(general, machine);
    EXPECT_EQ(general.HomeAfterStop, 0);
    EXPECT_TRUE(v.homeAfterStopAlways);

    // Slow jogging at the door puts 1000 into a field of 0 or less, and keeps 500.
    EXPECT_EQ(ConfigSafetyValues::SlowJogSpeed(0.0), 1000.0) << "an empty field reads 0";
    EXPECT_EQ(ConfigSafetyValues::SlowJogSpeed(-5.0), 1000.0);
    // A result that tests false means the field is left alone; otherwise the result is the number
    // to put into it.
    EXPECT_FALSE(ConfigSafetyValues::SlowJogSpeed(500.0));
}

TEST_F(ConfigValuesTest, TheSafeZLevelAndTheRunFromBoxGoToTheMachineRecord)
{
    machine.SafeZLevel = 12.5;
    machine.RunFromRapid = true;
    ConfigSafetyValues v;
    v.Load(general, machine);
    EXPECT_EQ(v.safeZLevel, 12.5);
    EXPECT_TRUE(v.runFromRapid);
    // Both new values differ from the loaded ones, so a Store that skipped a field would leave
    // 12.5 or true behind. The negative number also shows that the level is not clamped at 0.
    v.safeZLevel = -3.25;
    v.runFromRapid = false;
    v.Store(general, machine);
    EXPECT_EQ(machine.SafeZLevel, -3.25);
    EXPECT_FALSE(machine.RunFromRapid);
}

TEST_F(ConfigValuesTest, AMaintenanceBoxDecidesWhatIsStored)
{
    using V = ConfigMaintenanceValues;
    general.MaintOpHours = 500;
    general.MaintTotDays = 0;
    general.LubeDistM = 1000;
    general.LubePulsSecs = 0;
    {
        V v;
        v.Load(general);
        // The tick has no number of its own in the record. Load derives it from the interval: 500
        // opens ticked, 0 opens unticked.
        EXPECT_TRUE(v.intervals[V::MaintHours].ticked);
        EXPECT_EQ(v.intervals[V::MaintHours].value, 500);
        EXPECT_FALSE(v.intervals[V::MaintDays].ticked);
        EXPECT_EQ(v.intervals[V::MaintDays].value, 0);
        EXPECT_FALSE(v.pdfTicked);
    }
    // Pointers to members, indexed by V::Interval, let one loop read the record field that belongs
    // to each row. Their order must follow the enum, or a row would be compared with another
    // interval's field. Too few entries would still compile and leave null pointers at the end, so
    // extend this list together with the enum.
    const std::array<SharedValue<double> GeneralConfig::*, V::NumIntervals> fields{
        &GeneralConfig::MaintOpHours, &GeneralConfig::MaintTotDays, &GeneralConfig::LubeOpMins,
        &GeneralConfig::LubeTotMins, &GeneralConfig::LubeDistM};
    struct Case {
        const char* name;
        V::Interval interval;
        // Plays the operator's actions on the loaded values, between Load and Store.
        std::function<void(V&)> operate;
        double stored;
    };
    const Case cases[] = {
        {"200 typed without Enter, box unticked, stores 0", V::MaintDays,
         [](V& v) { v.intervals[V::MaintDays].value = 200; }, 0},
        {"Enter first ticks the box, 200 is stored", V::MaintDays,
         [](V& v) {
             // Typing and Enter are two separate steps. The value alone does not tick the box, as
             // the row above shows; TickedByEntry supplies the tick that Enter brings, true for
             // 200 and false for 0.
             v.intervals[V::MaintDays].value = 200;
             v.intervals[V::MaintDays].ticked = V::TickedByEntry(200.0);
         },
         200},
        {"a ticked 0 stores 0 and reopens unticked", V::LubeOperating,
         [](V& v) { v.intervals[V::LubeOperating] = {true, 0}; }, 0},
        {"0 and Enter unticks", V::MaintHours,
         [](V& v) {
             v.intervals[V::MaintHours].value = 0;
             v.intervals[V::MaintHours].ticked = V::TickedByEntry(0.0);
         },
         0},
        {"an unticked distance stores 0", V::LubeDistance, [](V& v) { v.intervals[V::LubeDistance].ticked = false; },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows save into the same record: the second leaves 200 days and the fourth 0
        // hours. Resetting these fields gives each row the same start, and the distance row needs
        // 1000 there to prove that unticking stores 0.
        general.MaintOpHours = 500;
        general.MaintTotDays = 0;
        general.LubeDistM = 1000;
        V v;
        v.Load(general);
        c.operate(v);
        v.Store(general);
        EXPECT_EQ((general.*fields[c.interval]).Get(), c.stored);
        // A second object loaded from the saved record shows what the operator meets at the next
        // opening. Since only the number is saved, a box ticked with 0 cannot come back ticked.
        V reopened;
        reopened.Load(general);
        EXPECT_EQ(reopened.intervals[c.interval].ticked, c.stored > 0);
    }
    {
        // The pulse has no box: stored whatever the boxes say, 0 included.
        V v;
        v.Load(general);
        // Clearing every tick makes the five intervals store 0, so a pulse that wrongly depended
        // on one of them would be lost here.
        for (auto& entry : v.intervals) entry.ticked = false;
        v.pulseSeconds = 2.5;
        v.Store(general);
        EXPECT_EQ(general.LubePulsSecs, 2.5);
        v.pulseSeconds = 0;
        v.Store(general);
        EXPECT_EQ(general.LubePulsSecs, 0);
    }

    // The document: ticked with an empty name stores nothing, a name and Enter ticks.
    V v;
    v.Load(general);
    v.pdfTicked = true;
    v.Store(general);
    EXPECT_EQ(general.MaintPdfName.Get(), "");
    v.pdfName = "/home/operator/service.pdf";
    EXPECT_TRUE(V::TickedByEntry(v.pdfName));
    // Unticking empties the name in the record but not in the open page. That is why ticking again
    // below stores the same path without typing it anew.
    v.pdfTicked = false;
    v.Store(general);
    EXPECT_EQ(general.MaintPdfName.Get(), "") << "unticked";
    v.pdfTicked = true;
    v.Store(general);
    EXPECT_EQ(general.MaintPdfName.Get(), "/home/operator/service.pdf");
    // The flag is set in the record after v was loaded, so a Store that wrote back a copy taken by
    // Load could overwrite it.
    general.MaintDsiplayPdf = true;
    v.Store(general);
    EXPECT_TRUE(general.MaintDsiplayPdf) << "the page never changes it";
}

// The drum controls need type 0, 1 or 5. A position field also needs the matching projection: X
// onto B enables drumPosX, Y onto A enables drumPosY, and no turning axis enables neither. The
// voltage limits need both type 5 and useLimits, so the first milling row keeps them off although
// useLimits is true.
TEST(SpecialControlStatesTest, TheMachineTypeEnablesItsGroups)
{
    using D = DrumProjection;
    struct Case {
        const char* name;
        int type;
        D drum;
        bool useLimits;
        SpecialControlStates expected;
    };
    // drum, drumPosX, drumPosY, laser, wire, thc, thcLimits, knife
    const Case cases[] = {
        {"milling, X onto B", 0, D::XOntoB, true, {true, true, false, false, false, false, false, false}},
        {"milling, no turning axis", 0, D::None, false, {true, false, false, false, false, false, false, false}},
        {"laser, Y onto A", 1, D::YOntoA, false, {true, false, true, true, false, false, false, false}},
        {"voice coil: the bias only", 2, D::XOntoB, false, {false, false, false, true, false, false, false, false}},
        {"knife cutter: the knife only", 3, D::XOntoB, true, {false, false, false, false, false, false, false, true}},
        {"foam cutter: the wire only", 4, D::YOntoA, false, {false, false, false, false, true, false, false, false}},
        {"plasma with min/max voltage", 5, D::None, true, {true, false, false, false, false, true, true, false}},
        {"plasma with the arc-good signal", 5, D::YOntoA, false, {true, false, true, false, false, true, false, false}},
        {"water jet: nothing", 6, D::XOntoB, true, {}},
        {"a type without an entry: nothing", 9, D::XOntoB, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpecialControlStates s = GetSpecialControlStates(c.type, c.drum, c.useLimits);
        // The fields are compared one by one so that a failure names the control concerned.
        EXPECT_EQ(s.drum, c.expected.drum);
        EXPECT_EQ(s.drumPosX, c.expected.drumPosX);
        EXPECT_EQ(s.drumPosY, c.expected.drumPosY);
        EXPECT_EQ(s.laser, c.expected.laser);
        EXPECT_EQ(s.wire, c.expected.wire);
        EXPECT_EQ(s.thc, c.expected.thc);
        EXPECT_EQ(s.thcLimits, c.expected.thcLimits);
        EXPECT_EQ(s.knife, c.expected.knife);
    }
}

TEST_F(ConfigValuesTest, TheDrumAxisAndTheVoltagesAreSavedAsShown)
{
    // Only 0 and 1 name a projection. Any other number tried here shows as None, and None is saved
    // as -1, so a stored 2 does not survive an untouched save.
    struct Case {
        const char* name;
        int stored;
        DrumProjection shown;
        int saved;
    };
    const Case cases[] = {
        {"0 projects Y onto A", 0, DrumProjection::YOntoA, 0},
        {"1 projects X onto B", 1, DrumProjection::XOntoB, 1},
        {"2 opens as no turning axis and saves -1", 2, DrumProjection::None, -1},
        {"-1 is no turning axis", -1, DrumProjection::None, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.DrumAxis = c.stored;
        ConfigSpecialValues v;
        v.Load(general, machine);
        EXPECT_EQ(v.drum, c.shown);
        v.Store(general, machine);
        EXPECT_EQ(machine.DrumAxis, c.saved);
    }

    // The record corrects the voltages when it is saved: a maximum below the minimum.
    ConfigSpecialValues v;
    v.Load(general, machine);
    v.thcMinVolt = 120;
    v.thcMaxVolt = 100;
    v.drumPosX = 1.5;
    v.drumPosZ = -20;
    v.Store(general, machine);
    // Store takes the voltages as typed and CheckLimits settles the conflict by raising the
    // maximum: 120 and 100 become 120 and 120. The minimum is the one that stays.
    general.CheckLimits();
    EXPECT_EQ(general.ThcMinVolt, 120);
    EXPECT_EQ(general.ThcMaxVolt, 120);
    // One Store fills two records: the voltages go to general, the drum position to machine.
    EXPECT_EQ(machine.DrumPos.Get().x, 1.5);
    EXPECT_EQ(machine.DrumPos.Get().z, -20);
}

TEST_F(ConfigValuesTest, TheCvAccelerationIsBoundByTheSmallestStopAcceleration)
{
    // The saved machine: the smallest XYZ work acceleration 600, stop acceleration 500.
    const double work[] = {800, 600, 700};
    const double stop[] = {900, 500, 1000};
    for (size_t axis = 0; axis < 3; ++axis) {
        // The axes go into the global record because Load receives only the general one. Both
        // minima lie on axis 1, work 600 and stop 500, so the limit is 500.
        TheMachineConfig.Axes[axis].WorkAcceler = work[axis];
        TheMachineConfig.Axes[axis].StopAcceler = stop[axis];
    }
    struct Case {
        const char* name;
        bool limited;
        double stored;
        double shown;
    };
    const Case cases[] = {
        {"unticked shows the work acceleration, limited by the stop's", false, 3000, 500},
        {"ticked within the limit keeps its value", true, 450, 450},
        {"ticked above the limit is brought down at loading", true, 3000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        general.CvAccLimited = c.limited;
        general.CvAcceler = c.stored;
        ConfigExtrasValues v;
        v.Load(general);
        EXPECT_EQ(v.cvAcceler, c.shown);
        v.Store(general);
        // Store writes the number shown even when the box is unticked: the first row's 3000 is
        // replaced by min(600, 500) = 500.
        EXPECT_EQ(general.CvAcceler, c.shown) << "the value shown is stored";
        EXPECT_EQ(general.CvAccLimited, c.limited);
    }
    // The smallest work acceleration below the stop's shows as it is.
    TheMachineConfig.Axes[1].WorkAcceler = 400;
    general.CvAccLimited = false;
    ConfigExtrasValues v;
    v.Load(general);
    // The smallest work acceleration is now min(800, 400, 700) = 400, below the unchanged stop
    // limit of 500, so the limit has no effect.
    EXPECT_EQ(v.cvAcceler, 400);

    // A click replaces a value above the limit, nothing else.
    EXPECT_EQ(ConfigExtrasValues::LimitCvAcceleration(501), 500.0);
    EXPECT_FALSE(ConfigExtrasValues::LimitCvAcceleration(500));
    EXPECT_FALSE(ConfigExtrasValues::LimitCvAcceleration(0)) << "no number reads 0";
}

TEST_F(ConfigValuesTest, ANumberWithoutAnEntryShowsNoneAndIsKept)
{
    general.MachineType = 9;
    general.MistNozzles = 7;
    // The field names cross over: RestoreTransformation2 feeds the restoreTransformation choice,
    // and RestoreTransformation feeds restoreSurfaceMapping.
    general.RestoreTransformation2 = 3;
    general.RestoreTransformation = 1;
    general.ThcAutoMode = -1;
    ConfigGeneralValues g;
    g.Load(general, {});
    ConfigExtrasValues x;
    x.Load(general);
    ConfigSpecialValues s;
    s.Load(general, machine);
    // A selection of -1 means that no entry matches. The choice must still remember the stored
    // number, because saving the selection itself would turn machine type 9 into -1.
    EXPECT_EQ(g.machineType.GetSelection(), -1);
    EXPECT_EQ(x.mistNozzles.GetSelection(), -1);
    EXPECT_EQ(g.restoreTransformation.GetSelection(), -1);
    EXPECT_EQ(g.restoreSurfaceMapping.GetSelection(), 1);
    EXPECT_EQ(s.thcAutoMode.GetSelection(), -1);
    g.Store(general);
    x.Store(general);
    s.Store(general, machine);
    EXPECT_EQ(general.MachineType, 9);
    EXPECT_EQ(general.MistNozzles, 7);
    EXPECT_EQ(general.RestoreTransformation2, 3);
    EXPECT_EQ(general.ThcAutoMode, -1);

    // An entry the operator picks is stored.
    g.machineType.Select(5);
    x.mistNozzles.Select(2);
    g.Store(general);
    x.Store(general);
    EXPECT_EQ(general.MachineType, 5);
    EXPECT_EQ(general.MistNozzles, 2);
}

TEST_F(ConfigValuesTest, TheLanguageIsFoundWithoutRegardToCaseAndKeptWithoutAChoice)
{
    general.Language = "deutsch";
    ConfigGeneralValues g;
    g.Load(general, {"Francais", "Deutsch"});
    // The language is an index into the list given to Load; "deutsch" matches the second entry,
    // hence 1.
    EXPECT_EQ(g.language, 1);
    g.Store(general);
    EXPECT_EQ(general.Language.Get(), "Deutsch") << "the catalog's own name";

    general.Language = "";
    g.Load(general, {"Francais", "Deutsch"});
    EXPECT_EQ(g.language, -1) << "the built-in texts have no entry";
    g.Store(general);
    EXPECT_EQ(general.Language.Get(), "");
    g.Load(general, {});
    // The record changes after Load, so this also shows that Store writes nothing without a
    // choice, not even an older copy of the name.
    general.Language = "Italiano";
    g.Store(general);
    EXPECT_EQ(general.Language.Get(), "Italiano") << "an empty list never changes it";
}

TEST_F(ConfigValuesTest, TheWatchFolderTakesBothSeparatorsAndIsStoredWithSlashes)
{
    general.WatchFileDir = "C:\\jobs\\incoming\\";
    ConfigGeneralValues g;
    g.Load(general, {});
    EXPECT_EQ(g.watchFolder, "C:/jobs/incoming/");
    g.Store(general);
    EXPECT_EQ(general.WatchFileDir.Get(), "C:/jobs/incoming/");

    // A folder picked in the chooser ends in exactly one slash: it is added when missing and not
    // doubled when present. Backslashes are turned as well.
    EXPECT_EQ(ConfigGeneralValues::WatchFolderOfChoice("/home/operator/nc"), "/home/operator/nc/");
    EXPECT_EQ(ConfigGeneralValues::WatchFolderOfChoice("/home/operator/nc/"), "/home/operator/nc/");
    EXPECT_EQ(ConfigGeneralValues::WatchFolderOfChoice("D:\\spool"), "D:/spool/");
    // The chooser starts in the configured folder if there is one, otherwise in the last folder
    // used.
    EXPECT_EQ(ConfigGeneralValues::WatchChooserStart("", "/home/operator/last"), "/home/operator/last");
    EXPECT_EQ(ConfigGeneralValues::WatchChooserStart("/srv/nc/", "/home/operator/last"), "/srv/nc/");

    // Inches and the two restore choices as the operator picks them.
    g.displayUnits.Select(1);
    // The two choices get different numbers, 1 and 2, so that swapped record fields would be
    // noticed.
    g.restoreTransformation.Select(1);
    g.restoreSurfaceMapping.Select(2);
    g.Store(general);
    EXPECT_TRUE(general.DisplayInch);
    EXPECT_EQ(general.RestoreTransformation2, 1);
    EXPECT_EQ(general.RestoreTransformation, 2);
}
