// The trajectory settings of a job: the drum's three sizes, the tool selection's entries,
// and what OK stores, including which switches survive a restart.
#include "machine/TrajectorySettings.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "machine/ToolTable.h"

#include "TempDir.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The strings expected below carry at most nine decimals, lose their trailing zeros and keep at
// least one decimal: 100 gives "100.0", 100 times pi gives "314.159265359".
std::string Shown(double value) { return DoubleToString(value, 9, true); }

// A fresh data root with the parameter files open and the configuration as at load.
class TrajectorySettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        OpenParameterFiles();
    }
    // GoogleTest calls this before it destroys the fixture, so the files are closed while the data
    // root still exists. The tool table is a global that Reset leaves alone; without the Clear its
    // records would reach the next test.
    void TearDown() override
    {
        Reset();
        GlobalToolTable.Clear();
    }
    static void Reset()
    {
        CloseParameterFiles();
        TheGeneralConfig = GeneralConfig();
        TheMachineConfig = MachineConfig();
    }
    // As a restart: the files closed and opened again, the settings read from them.
    static void Restart()
    {
        // Reset first puts the defaults back in memory, so a setting checked after a restart must
        // have come from the files.
        Reset();
        OpenParameterFiles();
        TheGeneralConfig.Load(ParameterTableFile, true);
        GlobalToolTable.Read(ToolTableFile);
    }

    TempDataRoot root;
};

} // namespace

TEST(DrumSizeTest, EachSizeGivesTheOtherTwo)
{
    struct Case {
        const char* name;
        DrumSize size;
        const char* diameter;
        const char* radius;
        const char* circumference;
    };
    // From a circumference of 10 the diameter is 10 / pi = 3.183098862 and the radius half of
    // that; from a radius of 0.1 the circumference is 0.2 pi = 0.628318531.
    const std::vector<Case> cases = {
        {"diameter 100", DrumSize::FromDiameter(100), "100.0", "50.0", "314.159265359"},
        {"circumference 10", DrumSize::FromCircumference(10), "3.183098862", "1.591549431", "10.0"},
        {"radius 0.1", DrumSize::FromRadius(0.1), "0.2", "0.1", "0.628318531"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(c.size.diameter), c.diameter) << c.name;
        EXPECT_EQ(Shown(c.size.radius), c.radius) << c.name;
        EXPECT_EQ(Shown(c.size.circumference), c.circumference) << c.name;
    }
}

TEST(ToolSelectionEntryTest, TextShowsTheSwitchedReplacements)
{
    // The F value 1199.5 is shown as 1200 and the S value 18000.4 as 18000. A replacement that is
    // off leaves its place empty but keeps the separating blank, hence the two blanks at the end
    // when both are off.
    const ToolRecord tool = Tool(3, 0, "E6", 1199.5, 18000.4);
    struct Case {
        bool f;
        bool s;
        const char* text;
    };
    for (const Case& c : {Case{false, false, "T3 E6  "}, Case{true, false, "T3 E6 F=1200 "},
                          Case{false, true, "T3 E6  S=18000"}, Case{true, true, "T3 E6 F=1200 S=18000"}})
        EXPECT_EQ(FormatToolSelectionEntry(tool, c.f, c.s), c.text) << c.f << c.s;
    // A name holding "%s" has to appear unchanged, which would fail if the name were ever used as
    // a format string.
    EXPECT_EQ(FormatToolSelectionEntry(Tool(12, 0, "50%s"), false, false), "T12 50%s  ");
}

TEST(DrumAxisNoteTest, NamesTheMappingOnlyWhileActiveWithATurningAxis)
{
    // Index 0 gives the letter A and takes over Y, index 1 gives B and takes over X; -1 stands for
    // no turning axis.
    EXPECT_EQ(DrumAxisNote(true, 0), "(Y is mapped to A)");
    EXPECT_EQ(DrumAxisNote(true, 1), "(X is mapped to B)");
    EXPECT_EQ(DrumAxisNote(true, -1), "");
    EXPECT_EQ(DrumAxisNote(false, 0), "");
}

TEST_F(TrajectorySettingsTest, LoadMakesOneEntryPerToolNumberFromItsFirstRecord)
{
    GlobalToolTable.InsertOrReplace(Tool(2, 1, "two", 700, 9000));
    GlobalToolTable.InsertOrReplace(Tool(2, 5, "two spare"));
    GlobalToolTable.InsertOrReplace(Tool(4, 0, "four"));
    // Only the F switch of T2 is set, so its entry shows F=700 but not the 9000 stored for S.
    GlobalToolTable.SetOverrideF(2, true);
    // Here true marks the tool as excluded, so the entry is loaded with included false.
    GlobalToolTable.SetOverrideEnabled(4, true);

    TrajectoryChange change;
    change.Load(GlobalToolTable);
    ASSERT_EQ(change.entries.size(), 2u);
    EXPECT_EQ(change.entries[0].Text(), "T2 two F=700 ");
    EXPECT_TRUE(change.entries[0].included);
    EXPECT_FALSE(change.entries[1].included) << "an excluded tool is unticked";
    EXPECT_FALSE(change.AllIncluded());

    TrajectoryChange empty;
    empty.Load(ToolTable());
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_TRUE(empty.AllIncluded()) << "an empty selection counts as all selected";
}

TEST_F(TrajectorySettingsTest, ApplyStoresSettingsAndToolsAndOnlyPermanentSwitchesSurviveARestart)
{
    GlobalToolTable.InsertOrReplace(Tool(2, 1, "two", 700, 9000));
    GlobalToolTable.InsertOrReplace(Tool(2, 5, "two spare", 100, 100));
    GlobalToolTable.InsertOrReplace(Tool(4, 0, "four"));
    TheMachineConfig.DrumAxis = 0;

    struct Case {
        const char* name;
        bool permanent;
        bool switchesAfterRestart;
    };
    // Both rounds work on the same files and tool table. The job-only round comes first and leaves
    // the switches off after its restart, so the permanent round cannot pass on leftovers.
    for (const Case& c : {Case{"only for this job", false, false}, Case{"apply permanently", true, true}}) {
        TrajectoryChange change;
        change.Load(GlobalToolTable);
        change.tolerance = 0.05;
        change.cvDefault = true;
        change.replaceFby = 500;
        change.replaceSby = 12000;
        change.doReplaceF = true;
        change.doReplaceS = true;
        change.permanent = c.permanent;
        change.drumActive = true;
        change.drumDiameter = 80;
        change.entries[0].included = false;
        // Entry 0 is T2: F off, S on, with 650 and 15000 as the new values. Both values reach the
        // table, even that of F, whose switch is off.
        change.SetToolOverride(0, false, true, 650, 15000);
        ASSERT_TRUE(change.Apply(GlobalToolTable)) << c.name;

        // At once: the configuration, the first record of T2 and its switches.
        EXPECT_TRUE(TheGeneralConfig.DoReplaceF) << c.name;
        EXPECT_EQ(TheGeneralConfig.TrajectTol.Get(), 0.05) << c.name;
        EXPECT_TRUE(TheMachineConfig.DrumEngraving) << c.name;
        EXPECT_TRUE(GlobalToolTable.GetOverrideEnabled(2)) << c.name;
        EXPECT_TRUE(GlobalToolTable.GetOverrideS(2)) << c.name;
        EXPECT_FALSE(GlobalToolTable.GetOverrideF(2)) << c.name;
        EXPECT_EQ(GlobalToolTable.GetAt(0).defaultF, 650) << c.name;
        EXPECT_EQ(GlobalToolTable.GetAt(1).defaultF, 100) << c.name << ": the second place keeps its value";

        Restart();
        EXPECT_EQ(TheGeneralConfig.DoReplaceF.Get(), c.switchesAfterRestart) << c.name;
        EXPECT_EQ(TheGeneralConfig.DoReplaceS.Get(), c.switchesAfterRestart) << c.name;
        EXPECT_EQ(TheGeneralConfig.ReplaceFby.Get(), 500) << c.name << ": the value is kept either way";
        EXPECT_EQ(TheGeneralConfig.ReplacePerm.Get(), c.permanent) << c.name;
        EXPECT_EQ(TheGeneralConfig.DefaultRotDia.Get(), 80) << c.name;
        // The tools' replacement switches are stored; the exclusion is not.
        EXPECT_TRUE(GlobalToolTable.GetOverrideS(2)) << c.name;
        EXPECT_FALSE(GlobalToolTable.GetOverrideEnabled(2)) << c.name;
        EXPECT_EQ(GlobalToolTable.GetAt(0).defaultS, 15000) << c.name;
    }
}
