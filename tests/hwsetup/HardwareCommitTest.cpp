// "Save" and Cancel of the controller hardware dialog: what reaches the general settings,
// the module registry and the two files, when the emergency-stop test runs, the board
// change notice, and that every way that does not commit leaves "DemoMode" and
// "ControllerAdr" (and both files) as they were.

#include "hwsetup/HardwareCommit.h"

#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "io/ModuleIdentity.h"

#include "ModuleRecords.h"
#include "OperatorMessageRecorder.h"
#include "ParaFileFixture.h"
#include "RunAsOrdinaryUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers as the test sets it and counts the calls, so a test can tell a step that was skipped
// from one that ran and passed.
class FakeCommitHost : public HardwareCommitHost {
public:
    bool RunEstopTest() override
    {
        ++tests;
        return testPasses;
    }
    void WarnTypeChange() override { ++warnings; }
    int OpenModules() override
    {
        ++opens;
        return openResult;
    }
    bool testPasses = true;
    // The number of modules opened. The default lets a commit go on; 0 stands for modules that do
    // not open and stops it.
    int openResult = 2;
    int tests = 0;
    int warnings = 0;
    int opens = 0;
};

// The record holds a plain array, which can't be passed by value. std::to_array makes the
// std::array that the address is built from.
MacAddress MacOf(const ModuleInfoRecord& record) { return MacAddress(std::to_array(record.mac)); }

// The number given to each record ends its address, so all five are different modules. The two
// Lonvek2 share a type and differ only in address, which makes a change of primary without a
// change of board possible.
const ModuleInfoRecord CommitTarvik = MakeRecord("Tarvik", 1);
const ModuleInfoRecord CommitLonvek = MakeRecord("Lonvek", 2);
const ModuleInfoRecord CommitLonvek2 = MakeRecord("Lonvek2", 3, "Sw V1.42", 0, "Hw V1.10");
const ModuleInfoRecord CommitLonvek2b = MakeRecord("Lonvek2", 4, "Sw V1.42", 0, "Hw V1.10");
const ModuleInfoRecord CommitZemt3 = MakeRecord("NetZemt3", 5, "Sw V1.34");

class HardwareCommitTest : public ParameterFolderTest {
protected:
    // The machine as configured: `primary` (and `more`) in the mapping file, "DemoMode" 2.
    void Configure(const ModuleInfoRecord* primary, std::initializer_list<ModuleInfoRecord> more = {})
    {
        // Settings, tables and module registry are globals shared by all tests of the process, so
        // each one is put into a known state here first.
        TheGeneralConfig = GeneralConfig();
        // Both files are written empty before they are opened, so nothing from an earlier
        // configuration is read in.
        WriteParameterFile("ParameterTable.txt", "");
        WriteParameterFile("MappingTable.txt", "");
        ASSERT_TRUE(ParameterTableFile.Open("ParameterTable.txt"));
        ASSERT_TRUE(MappingTableFile.Open("MappingTable.txt"));
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        if (primary) {
            // The start state describes the same primary as the settings and the registry below. A
            // commit compares the new choice with it, so the three must agree.
            start_.valid = true;
            start_.primaryMac = MacOf(*primary);
            // The kind is kept beside the address because the board change notice depends on the
            // type, and an address alone does not tell it.
            start_.primaryKind = GetModuleKind(*primary);
            // Bit 0 is the demo bit. With 2 it is clear while the value is not zero, so the tests
            // can tell an added bit (3) from a plain demo setting (1).
            TheGeneralConfig.DemoMode = 2;
            TheGeneralConfig.ControllerAdr = start_.primaryMac.ToText();
            // The primary goes in ahead of the others, in the same order as the in-use list handed
            // to Save.
            Add(*primary);
            for (const ModuleInfoRecord& record : more) Add(record);
        } else {
            TheGeneralConfig.DemoMode = 1;
        }
        // Save puts the values into the open table and Write brings the table to disk. Both are
        // needed before the file can be read back below.
        TheGeneralConfig.Save(ParameterTableFile, true);
        ASSERT_TRUE(ParameterTableFile.Write());
        MappingTableFile.ClearLines();
        ASSERT_TRUE(TheIoMapping.WriteMapping(MappingTableFile, true));
        // Read back from disk after both writes, so the comparison later is with the full text of
        // the files and not with what the tables hold in memory.
        parameterBefore_ = ReadParameterFile("ParameterTable.txt");
        mappingBefore_ = ReadParameterFile("MappingTable.txt");
        demoBefore_ = TheGeneralConfig.DemoMode.Get();
        adrBefore_ = TheGeneralConfig.ControllerAdr.Get();
    }
    static void Add(const ModuleInfoRecord& record)
    {
        // The address is all a module needs here. The registry takes over ownership, so a new
        // object is made for each record.
        auto module = std::make_unique<IoModule>();
        module->SetMac(MacOf(record));
        TheIoMapping.AddModule(std::move(module));
    }
    HardwareCommitResult Save(std::initializer_list<ModuleInfoRecord> inUse, bool demoTicked = false, bool valid = true)
    {
        // `saved` is what tells "Save" from Cancel, and a HardwareOutcome left at its defaults
        // counts as Cancel. The first record in `inUse` is the new primary.
        HardwareOutcome choice;
        choice.saved = true;
        choice.valid = valid;
        choice.demoTicked = demoTicked;
        choice.inUse.assign(inUse.begin(), inUse.end());
        return CommitHardwareSelection(start_, choice, host_);
    }
    void ExpectUntouched()
    {
        // Memory and disk are checked separately: a value put back in the settings but already
        // written to the file, or the other way round, would fail.
        EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), demoBefore_);
        EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), adrBefore_);
        EXPECT_EQ(ReadParameterFile("ParameterTable.txt"), parameterBefore_);
        EXPECT_EQ(ReadParameterFile("MappingTable.txt"), mappingBefore_);
    }
    void TearDown() override
    {
        // The globals outlive the fixture, so modules, settings and open tables of this test must
        // not reach the next one.
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        TheGeneralConfig = GeneralConfig();
        ParameterTableFile.Close();
        MappingTableFile.Close();
    }

    // Stays at its defaults, that is not valid, when Configure gets no primary.
    HardwareStart start_;
    FakeCommitHost host_;
    std::string parameterBefore_;
    std::string mappingBefore_;
    int demoBefore_ = 0;
    std::string adrBefore_;
};

TEST_F(HardwareCommitTest, SamePrimaryCommitsWithoutTheTest)
{
    Configure(&CommitTarvik);
    // An extension is added behind an unchanged first entry. What decides on the emergency-stop
    // test is the primary, not whether the list differs.
    const HardwareCommitResult result = Save({CommitTarvik, CommitZemt3});
    EXPECT_TRUE(result.committed);
    EXPECT_FALSE(result.primaryChanged);
    EXPECT_EQ(host_.tests, 0);
    EXPECT_EQ(TheIoMapping.GetModuleCount(), 2);
    EXPECT_NE(ReadParameterFile("MappingTable.txt").find("05"), std::string::npos);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 2);
}

TEST_F(HardwareCommitTest, NewPrimaryCommitsOnlyAfterThePassedTest)
{
    Configure(&CommitTarvik);
    // The old primary stays in use, only one place further down. Being first makes a module the
    // primary, so this counts as a change.
    const HardwareCommitResult result = Save({CommitLonvek, CommitTarvik});
    EXPECT_TRUE(result.committed);
    EXPECT_TRUE(result.primaryChanged);
    EXPECT_EQ(host_.tests, 1);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), MacOf(CommitLonvek).ToText());
    // The address must be in the file as well as in the settings, which shows that the commit
    // wrote the table to disk.
    EXPECT_NE(ReadParameterFile("ParameterTable.txt").find(MacOf(CommitLonvek).ToText()), std::string::npos);
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetMac().ToText(), MacOf(CommitLonvek).ToText());
}

TEST_F(HardwareCommitTest, FirstConfigurationIsANewPrimary)
{
    Configure(nullptr);
    // No valid start means there is no earlier primary to equal, so the test runs. There is no
    // earlier board to compare with either, so no notice is given.
    const HardwareCommitResult result = Save({CommitTarvik});
    EXPECT_TRUE(result.committed);
    EXPECT_TRUE(result.primaryChanged);
    EXPECT_EQ(host_.tests, 1);
    EXPECT_EQ(host_.warnings, 0);
}

TEST_F(HardwareCommitTest, DemoTickedWritesNoModuleAddresses)
{
    Configure(&CommitTarvik);
    EXPECT_TRUE(Save({CommitTarvik}, true).committed);
    // The demo bit is added to the value that was there: 2 | 1 = 3.
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 3);
    // The commit succeeds and the mapping file is written, but without a single module address.
    EXPECT_EQ(ReadParameterFile("MappingTable.txt").find("moduleAdr"), std::string::npos);
}

TEST_F(HardwareCommitTest, FailedOrCancelledTestLeavesEverythingAsBefore)
{
    Configure(&CommitTarvik, {CommitZemt3});
    host_.testPasses = false;
    // The demo box is ticked as well, so a demo bit that got through in spite of the failed test
    // would show as 3 instead of 2.
    const HardwareCommitResult result = Save({CommitLonvek, CommitTarvik}, true);
    EXPECT_FALSE(result.committed);
    // The change of primary is reported even though nothing was committed, so a caller has to look
    // at both fields.
    EXPECT_TRUE(result.primaryChanged);
    ExpectUntouched();
    // The configured modules stand again, from the mapping file.
    ASSERT_EQ(TheIoMapping.GetModuleCount(), 2);
    // The list given to Save had the Lonvek first. Finding the Tarvik here shows that the
    // selection was taken out of the registry again.
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetMac().ToText(), MacOf(CommitTarvik).ToText());
}

TEST_F(HardwareCommitTest, ModulesThatDoNotOpenLeaveTheSettingsAsBefore)
{
    Configure(&CommitTarvik);
    host_.openResult = 0;
    EXPECT_FALSE(Save({CommitLonvek}).committed);
    // Opening comes before the emergency-stop test. When no module opens, the operator is never
    // asked to run it.
    EXPECT_EQ(host_.tests, 0);
    ExpectUntouched();
}

// A data folder the operator may not write: "Save" is not committed, each table that could
// not be saved is told once with the reason, and both stay marked for the next save. Cancel
// tells its own failed save of the general settings.
TEST_F(HardwareCommitTest, ASaveTheFolderRefusesIsToldAndNotCommitted)
{
    Configure(&CommitTarvik);
    OperatorMessageRecorder recorder;
    // The table each message names; every one is a box with the reason.
    const auto toldTables = [&] {
        // The recorder keeps every message since it was made, so each call of this lambda returns
        // the whole list again, not just what is new.
        std::vector<std::string> tables;
        for (const OperatorMessageRecorder::Entry& told : recorder.Taken()) {
            EXPECT_TRUE(told.box);
            EXPECT_EQ(told.caption, "System error!");
            // `rfind` with position 0 looks at the start of the text only, so this asks whether
            // the message begins with these words.
            EXPECT_EQ(told.text.rfind("Could not write Parameterfile.\n", 0), 0u) << told.text;
            EXPECT_NE(told.text.find(": Permission denied"), std::string::npos) << told.text;
            for (const char* table : {"MappingTable.txt", "ParameterTable.txt"})
                if (told.text.find(ParameterPath(table).string() + ": ") != std::string::npos) tables.push_back(table);
        }
        // Sorted, because the order in which the two tables are saved is not part of the rule.
        std::sort(tables.begin(), tables.end());
        return tables;
    };
    {
        // Read-only alone is not enough, since the superuser may write anyway, so the test also
        // runs as an ordinary user. The folder comes first and the user second; they are undone in
        // reverse order, so the rights are back before the folder is opened up again.
        const ReadOnlyFolder folder(ParameterPath("ParameterTable.txt").parent_path());
        const RunAsOrdinaryUser user;
        EXPECT_FALSE(Save({CommitTarvik, CommitZemt3}).committed);
        EXPECT_EQ(toldTables(), (std::vector<std::string>{"MappingTable.txt", "ParameterTable.txt"}));
        // The changes are still in memory and marked, so the next save tries them again.
        EXPECT_TRUE(MappingTableFile.IsModified());
        EXPECT_TRUE(ParameterTableFile.IsModified());

        // A default outcome is a Cancel. It saves the general settings only, which adds one more
        // "ParameterTable.txt" to the two messages already told.
        EXPECT_FALSE(CommitHardwareSelection(start_, HardwareOutcome{}, host_).committed);
        EXPECT_EQ(toldTables(),
                  (std::vector<std::string>{"MappingTable.txt", "ParameterTable.txt", "ParameterTable.txt"}));
    }
    EXPECT_EQ(ReadParameterFile("MappingTable.txt"), mappingBefore_);
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt"), parameterBefore_);
}

TEST_F(HardwareCommitTest, SaveWithoutAValidListRunsInDemoMode)
{
    Configure(&CommitTarvik);
    // "Save" was pressed, but the list is not valid. This is not a commit, yet unlike a failed
    // test it does change the settings.
    EXPECT_FALSE(Save({CommitZemt3}, true, false).committed);
    // Plain demo mode: the 2 from before is gone, so this is not the 3 that a ticked box gives
    // with a valid list.
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 1);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "");
    EXPECT_EQ(TheIoMapping.GetModuleCount(), 0);
    // The registry is empty now, but the file still lists the configured modules.
    EXPECT_EQ(ReadParameterFile("MappingTable.txt"), mappingBefore_);
}

TEST_F(HardwareCommitTest, CancelRestoresTheConfiguredModules)
{
    Configure(&CommitTarvik, {CommitZemt3});
    // Empties the registry, so the two modules counted below can only have come back through the
    // commit.
    TheIoMapping.DeleteModules();
    HardwareOutcome cancel;
    // A selection made before Cancel. `saved` stays false, so the Lonvek must not turn up
    // anywhere.
    cancel.inUse = {CommitLonvek};
    EXPECT_FALSE(CommitHardwareSelection(start_, cancel, host_).committed);
    EXPECT_EQ(TheIoMapping.GetModuleCount(), 2);
    // The restored modules are opened again, once.
    EXPECT_EQ(host_.opens, 1);
    ExpectUntouched();
}

TEST_F(HardwareCommitTest, CancelWithoutAValidStartSetsDemo)
{
    Configure(nullptr);
    // Changed in memory only; the file written by Configure keeps its 1.
    TheGeneralConfig.DemoMode = 0;
    HardwareCommitResult result = CommitHardwareSelection(start_, HardwareOutcome{}, host_);
    EXPECT_FALSE(result.committed);
    // "DemoMode" as before "Save" (1 in the file), with the demo bit.
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 1);
}

TEST_F(HardwareCommitTest, ChangeOfBoardGenerationWarns)
{
    struct Case {
        const ModuleInfoRecord* before;
        const ModuleInfoRecord* after;
        int warnings;
    };
    // The notice comes when exactly one of the two primaries is a Lonvek2, whichever way round.
    // Changing from one Lonvek2 to another changes the primary but not the board, and neither does
    // Tarvik to Lonvek, so both stay without it.
    for (const Case& c : {Case{&CommitLonvek2, &CommitTarvik, 1}, Case{&CommitTarvik, &CommitLonvek2, 1}, Case{&CommitLonvek2, &CommitLonvek2b, 0},
                          Case{&CommitTarvik, &CommitLonvek, 0}, Case{&CommitLonvek2, &CommitLonvek2, 0}}) {
        Configure(c.before);
        // One fixture serves all the cases, so the counters go back to 0. Otherwise the second
        // case would report two warnings where one is expected.
        host_ = FakeCommitHost();
        EXPECT_TRUE(Save({*c.after}).committed);
        EXPECT_EQ(host_.warnings, c.warnings) << c.before->name << " -> " << c.after->name;
    }
}

TEST_F(HardwareCommitTest, TheOverrideWordStandsInTheFileOnlyWhenSet)
{
    Configure(&CommitTarvik);
    // The word of old is no text of the file.
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt").find("EstopOverride"), std::string::npos);
    TheGeneralConfig.EstopOverride = std::string("Dingo-42");
    TheGeneralConfig.Save(ParameterTableFile, true);
    ASSERT_TRUE(ParameterTableFile.Write());
    EXPECT_NE(ReadParameterFile("ParameterTable.txt").find("EstopOverride=Dingo-42"), std::string::npos);
    // The settings go back to their defaults before loading, so the value checked below must come
    // from the table.
    TheGeneralConfig = GeneralConfig();
    TheGeneralConfig.Load(ParameterTableFile, true);
    EXPECT_EQ(TheGeneralConfig.EstopOverride.Get(), "Dingo-42");
    // Cleared, it goes from the file again.
    TheGeneralConfig.EstopOverride = std::string();
    // Saving an empty word has to take the whole line out. A line "EstopOverride=" left behind
    // would still be found by the last check.
    TheGeneralConfig.Save(ParameterTableFile, true);
    ASSERT_TRUE(ParameterTableFile.Write());
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt").find("EstopOverride"), std::string::npos);
}

} // namespace
