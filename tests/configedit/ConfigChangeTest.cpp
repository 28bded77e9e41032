// The configuration's change object on a fresh data root with a connected module: Apply stores the values, commits
// the working copies and writes the three files; a file that cannot be written is told to
// the operator by name while the records keep the new values; Discard leaves the language
// and the signal mapping as Open found them.
#include "configedit/ConfigChange.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/TarvikModule.h"

#include "MachineStateFixture.h"
#include "ScopedEnv.h"
#include "TestCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs the configuration's change object through its whole cycle: Open takes the current state,
// the test edits the copies or the live mapping, and Apply or Discard ends it. Results are read
// from the live records, from the files under the fixture's data root and from the operator
// messages caught by Record. The general record, the I/O mapping, the language catalog and the
// message box are shared by the whole process, so SetUp puts them into a known state and TearDown
// resets them.
class ConfigChangeTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        TheIoMapping.ClearSignals();
        TheIoMapping.AddDefaultSignals();
        // A connected module: the mapping writes its tables (and the module list).
        TheGeneralConfig.DemoMode = 2;
        TheIoMapping.AddModule(std::make_unique<TarvikModule>());
        ASSERT_TRUE(TheIoMapping.AssignInput(1, IoPin(IoPin::LogicNet, 1), true, ""));
        // The list is static and outlives a test; the three messages of the failed save would
        // otherwise still be there for the next one.
        messages.clear();
        // The previous message box is kept so that TearDown can put it back; without that, later
        // tests would go on reporting to this class.
        previous_ = SetOperatorMessageBox(&Record);
    }
    void TearDown() override
    {
        SetOperatorMessageBox(previous_);
        // A test may end with a translated catalog loaded, as the discard test does, and later
        // tests compare untranslated texts.
        LoadLanguageCatalog("");
        TheIoMapping.ClearSignals();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        TheGeneralConfig = GeneralConfig();
        TheGuiParameters.FullBackupDone = false;
        TheGuiParameters.ClearDontAnoyFlags();
        // The base fixture is set up first and torn down last, so the clean-up above still runs
        // within its lifetime.
        MachineStateTest::TearDown();
    }
    // Static, so that its address is a plain function pointer without an object; the list it fills
    // must then be static too.
    static void Record(const OperatorMessage& m) { messages.push_back(m); }
    static inline std::vector<OperatorMessage> messages;

private:
    OperatorMessageBox previous_ = nullptr;
};

IoPin Net(int n) { return IoPin(IoPin::LogicNet, n); }

} // namespace

TEST_F(ConfigChangeTest, ApplyStoresTheValuesCommitsTheCopiesAndWritesTheFiles)
{
    TheMachineConfig.SafeZLevel = 5;
    RealState->SetVar(500, 42.5);
    ASSERT_TRUE(TheIoMapping.AssignInput(150, Net(3), false, "door closed"));
    ConfigChange change;
    change.Open();
    change.general.machineType.Select(5);
    // The line break is written to the file as a backslash and an n, which keeps the description
    // on one line of the table.
    change.general.description = "Table 2\nleft";
    change.safety.safeZLevel = 25;
    change.safety.door = ConfigSafetyValues::DoorStopSlowJog;
    change.safety.reducedSpeed = 800;
    change.maintenance.intervals[ConfigMaintenanceValues::MaintHours] = {true, 250};
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 5) << "nothing is live before Apply";

    // Apply returns the paths of the files it could not write, so an empty list means that all
    // were saved.
    EXPECT_TRUE(change.Apply().empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TheGeneralConfig.MachineType, 5);
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 25);
    EXPECT_EQ(TheGeneralConfig.SafetyDoorMode, 3);
    const std::string parameters = root_.Read("ParameterTable.txt");
    // The line ends are part of the search so that "MachineType=5" cannot match a longer number
    // such as 50. The axis entry is only checked for its beginning.
    for (const char* line : {"MachineType=5\r\n", "MachineDescr=Table 2\\nleft\r\n", "SafeZLevel=25.0\r\n",
                             "SafetyDoorMode=3\r\n", "ReducedSpeed=800.0\r\n", "MaintOpHours=250.0\r\n", "Axis#0="})
        EXPECT_NE(parameters.find(line), std::string::npos) << line;
    EXPECT_NE(root_.Read("MappingTable.txt").find("door closed"), std::string::npos);
    EXPECT_NE(root_.Read("VariableTable.txt").find("#500=42.5\r\n"), std::string::npos);
    EXPECT_FALSE(ParameterTableFile.IsModified());
}

TEST_F(ConfigChangeTest, AFileThatCannotBeWrittenIsToldByNameAndTheValuesStay)
{
    RealState->SetVar(500, 1);
    ConfigChange change;
    change.Open();
    change.general.machineType.Select(5);
    // The parameter folder is gone at Save: no file can be written.
    const fs::path folder = root_.Path();
    // The new name lies beside the folder, so the rename stays within one file system.
    const fs::path away = folder.string() + ".away";
    fs::rename(folder, away);
    const std::vector<std::string> failed = change.Apply();
    // The folder is put back before the first assertion: a failing ASSERT leaves the test at once,
    // and the fixture's clean-up would then not find it.
    fs::rename(away, folder);

    ASSERT_EQ(failed.size(), 3u);
    ASSERT_EQ(messages.size(), 3u);
    const char* const names[] = {"MappingTable.txt", "ParameterTable.txt", "VariableTable.txt"};
    // The failed paths and the messages come in the same order, mapping, parameters, variables, so
    // one index pairs them.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(fs::path(failed[i]).filename(), names[i]);
        EXPECT_NE(messages[i].text.find(names[i]), std::string::npos) << messages[i].text;
    }
    EXPECT_EQ(TheGeneralConfig.MachineType, 5) << "the values stay in memory";
    // A failed write must leave the file marked as modified, since that mark is what tells that
    // the values in memory are not saved yet.
    EXPECT_TRUE(ParameterTableFile.IsModified());
    EXPECT_TRUE(MappingTableFile.IsModified());
    // A later save writes what the failed one could not.
    ASSERT_TRUE(ParameterTableFile.Write());
    EXPECT_NE(root_.Read("ParameterTable.txt").find("MachineType=5\r\n"), std::string::npos);
}

TEST_F(ConfigChangeTest, DiscardPutsTheMappingAndTheLanguageBack)
{
    TempDir resources;
    BuildTestCatalog(resources.Path() / "lang/Deutsch.mo", {{"Save", "Speichern"}});
    // Set before Open, which builds the language list from the catalogs found there. Being
    // declared after the folder, the variable is restored before the folder is deleted.
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
    ASSERT_TRUE(TheIoMapping.AssignInput(150, Net(3), false, "door closed"));
    // Kept for comparison at the end: Discard must not write the parameter file.
    const std::string fileBefore = root_.Read("ParameterTable.txt");

    ConfigChange change;
    change.Open();
    ASSERT_EQ(change.general.languages, std::vector<std::string>{"Deutsch"});
    change.SelectLanguage(0);
    EXPECT_EQ(Translate("Save"), "Speichern") << "the catalog is loaded at once";
    EXPECT_TRUE(change.IsLanguageChanged());
    // The I/O page changes the live mapping.
    TheIoMapping.UnassignInput(150);
    // One assignment is removed and another added, so Discard has to bring back the first and also
    // drop the second; merely re-adding missing signals would not be enough.
    ASSERT_TRUE(TheIoMapping.AssignOutput(300, Net(4), "lamp"));

    change.Discard();
    EXPECT_EQ(Translate("Save"), "Save");
    EXPECT_EQ(TheGeneralConfig.Language.Get(), "");
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(TheIoMapping.GetInput(150), nullptr);
    EXPECT_EQ(TheIoMapping.GetInput(150)->name, "door closed");
    EXPECT_EQ(TheIoMapping.GetOutput(300), nullptr);
    EXPECT_EQ(root_.Read("ParameterTable.txt"), fileBefore);

    // Chosen and saved, the language stays.
    ConfigChange saved;
    saved.Open();
    saved.SelectLanguage(0);
    saved.Apply();
    EXPECT_EQ(TheGeneralConfig.Language.Get(), "Deutsch");
    EXPECT_EQ(Translate("Save"), "Speichern");
}

TEST_F(ConfigChangeTest, TheBackupAdviceComesBackUntilAFullBackupIsMade)
{
    struct Case {
        const char* name;
        bool backupDone, switchedOff, afterwardsOff;
    };
    // The advice stays off only if it was switched off and a full backup exists. Without a backup
    // the flag is cleared again, as in the first row.
    const Case cases[] = {
        {"no backup yet: switched on again", false, true, false},
        {"backup made: stays off", true, true, true},
        {"never switched off", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheGuiParameters.FullBackupDone = c.backupDone;
        TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, c.switchedOff);
        ConfigChange::KeepBackupAdvice();
        EXPECT_EQ(TheGuiParameters.GetDontAnoyFlag(BackupSettingsMsgId), c.afterwardsOff);
    }
}
