// The configuration's change object on a fresh data root with a connected module: Apply stores the values, commits
// the working copies and writes the three files; a file that cannot be written is told to
// the operator by name while the records keep the new values; Discard leaves the language
// and the signal mapping as Open found them.
#include "config/ConfigAxisOptions.h"
#include "config/ConfigChange.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/TarvikModule.h"

#include "MachineStateFixture.h"
#include "ScriptedPrompter.h"
#include "ScopedEnv.h"
#include "TestCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Drives the configuration's change object through Open, edits, and Apply or Discard, then checks
// both the live global records and the text files under the test's own root. SetUp resets the
// shared globals and diverts operator messages into a static list, so a test can compare what
// Apply returns with what the operator was told. Within a test, edits go into the change object's
// pages while the globals show whether they are live yet. Some tests open several change objects
// in turn, and the later ones start from the globals the earlier ones left. TearDown puts the
// globals back because they outlive the test.
class ConfigChangeTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        // The record is replaced before DemoMode is set below; the other way round, the fresh
        // record would overwrite the mode. Clearing the signals before adding the defaults
        // likewise drops whatever an earlier test assigned.
        TheGeneralConfig = GeneralConfig();
        TheIoMapping.ClearSignals();
        TheIoMapping.AddDefaultSignals();
        // A connected module: the mapping writes its tables (and the module list).
        TheGeneralConfig.DemoMode = 2;
        TheIoMapping.AddModule(std::make_unique<TarvikModule>());
        ASSERT_TRUE(TheIoMapping.AssignInput(1, IoPin(IoPin::LogicNet, 1), true, ""));
        // The list is static and still holds what earlier tests recorded, so it is emptied before
        // the hook goes in. The tests count its entries exactly.
        messages.clear();
        previous_ = SetOperatorMessageBox(&Record);
    }
    void TearDown() override
    {
        // Gives back the box that SetUp displaced, so later tests do not report into this
        // fixture's list.
        SetOperatorMessageBox(previous_);
        // The loaded catalogue is global, and the language test ends with the German one active.
        // Without this reload its translations would reach the tests that follow.
        LoadLanguageCatalog("");
        TheIoMapping.ClearSignals();
        TheIoMapping.DeleteModules();
        // Added last, because ClearSignals would take the default signals away again.
        TheIoMapping.AddDefaultSignals();
        TheGeneralConfig = GeneralConfig();
        TheGuiParameters.FullBackupDone = false;
        TheGuiParameters.ClearDontAnoyFlags();
        MachineStateTest::TearDown();
    }
    // A static member, so its address can be installed without a fixture object; the list it fills
    // has to be static for the same reason.
    static void Record(const OperatorMessage& m) { messages.push_back(m); }
    static inline std::vector<OperatorMessage> messages;

private:
    OperatorMessageBox previous_ = nullptr;
};

IoPin Net(int n) { return IoPin(IoPin::LogicNet, n); }

// The assignment dialog confirmed once with these values.
class ConfirmingEditor final : public SignalEditor {
public:
    ConfirmingEditor(int number, IoPin pin, std::string name) : number_(number), pin_(pin), name_(std::move(name)) {}
    // The first call fills in the values and confirms. Each later call returns false, like Cancel,
    // so a refused assignment that is shown again ends there instead of being offered the same
    // values without end.
    bool EditInput(bool, int& number, IoPin& pin, std::string& name, bool& invert) override
    {
        if (used_) return false;
        used_ = true;
        number = number_;
        pin = pin_;
        name = name_;
        invert = false;
        return true;
    }
    // Just the input side is played; an output dialog is answered as cancelled.
    bool EditOutput(bool, int&, IoPin&, std::string&, int) override { return false; }
    void SetScaling(bool, double, double, int, int) override {}
    void GetScaling(double&, double&, int&, int&) const override {}
    bool IsAnalog() const override { return false; }
    // A refusal fails the test that uses this editor, with the caption and text as explanation,
    // but does not stop it.
    void Refuse(const std::string& caption, const std::string& text) override
    {
        ADD_FAILURE() << caption << ": " << text;
    }

private:
    int number_;
    IoPin pin_;
    std::string name_;
    bool used_ = false;
};

} // namespace

TEST_F(ConfigChangeTest, ApplyStoresTheValuesCommitsTheCopiesAndWritesTheFiles)
{
    TheMachineConfig.SafeZLevel = 5;
    RealState->SetVar(500, 42.5);
    // The signal is live before Open, so Apply has no edit to make here and only has to write it;
    // its name is looked for in the mapping file below.
    ASSERT_TRUE(TheIoMapping.AssignInput(150, Net(3), false, "door closed"));
    ConfigChange change;
    change.Open();
    change.general.machineType.Select(5);
    // The line break is expected in the file as a backslash and an n, which keeps the entry on one
    // line.
    change.general.description = "Table 2\nleft";
    change.safety.safeZLevel = 25;
    // This choice is expected as the number 3, both in the live record and in the file.
    change.safety.door = ConfigSafetyValues::DoorStopSlowJog;
    change.safety.reducedSpeed = 800;
    // The pair is the tick and the hours; ticked with 250, it is expected as MaintOpHours=250.0.
    change.maintenance.intervals[ConfigMaintenanceValues::MaintHours] = {true, 250};
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 5) << "nothing is live before Apply";

    // Apply returns the files it could not write, so an empty list means that all were written.
    EXPECT_TRUE(change.Apply().empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TheGeneralConfig.MachineType, 5);
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 25);
    EXPECT_EQ(TheGeneralConfig.SafetyDoorMode, 3);
    const std::string parameters = root_.Read("ParameterTable.txt");
    // Each complete entry includes its line end, so MachineType=5 cannot match a value such as 55.
    // Whole numbers in floating-point fields carry one decimal: 25 is written as 25.0, while the
    // integer MachineType stays 5. For Axis#0 only the key's presence is checked.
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
    // The folder is renamed to a sibling rather than deleted, so its contents are still there for
    // the second save at the end.
    const fs::path away = folder.string() + ".away";
    fs::rename(folder, away);
    const std::vector<std::string> failed = change.Apply();
    // Put back before the first ASSERT, because a fatal failure returns at once and would leave
    // the folder under the other name.
    fs::rename(away, folder);

    ASSERT_EQ(failed.size(), 3u);
    ASSERT_EQ(messages.size(), 3u);
    // The loop compares by index, so the order is part of the check: mapping, parameters,
    // variables, the same in the returned list and in the messages.
    const char* const names[] = {"MappingTable.txt", "ParameterTable.txt", "VariableTable.txt"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // Only the last path component is compared, since the folder belongs to the test run.
        EXPECT_EQ(fs::path(failed[i]).filename(), names[i]);
        EXPECT_NE(messages[i].text.find(names[i]), std::string::npos) << messages[i].text;
    }
    EXPECT_EQ(TheGeneralConfig.MachineType, 5) << "the values stay in memory";
    // The files still count as modified after the failed save; a cleared flag would make the
    // unsaved values look written.
    EXPECT_TRUE(ParameterTableFile.IsModified());
    EXPECT_TRUE(MappingTableFile.IsModified());
    // A later save writes what the failed one could not.
    ASSERT_TRUE(ParameterTableFile.Write());
    EXPECT_NE(root_.Read("ParameterTable.txt").find("MachineType=5\r\n"), std::string::npos);
}

TEST_F(ConfigChangeTest, DiscardPutsTheMappingAndTheLanguageBack)
{
    TempDir resources;
    // The catalogue's file name without its extension is the name the language list shows, hence
    // "Deutsch" below.
    BuildTestCatalog(resources.Path() / "lang/Deutsch.mo", {{"Save", "Speichern"}});
    // Set before the change object looks for catalogues, and kept until the end of the test
    // because the second change needs it too.
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
    ASSERT_TRUE(TheIoMapping.AssignInput(150, Net(3), false, "door closed"));
    // Kept to compare the whole file afterwards: choosing a language loads its catalogue at once,
    // but Discard must not leave a trace of it on disk.
    const std::string fileBefore = root_.Read("ParameterTable.txt");

    ConfigChange change;
    change.Open();
    ASSERT_EQ(change.general.languages, std::vector<std::string>{"Deutsch"});
    // The argument is an index into the languages list, whose single entry was checked just above.
    change.SelectLanguage(0);
    EXPECT_EQ(Translate("Save"), "Speichern") << "the catalog is loaded at once";
    EXPECT_TRUE(change.IsLanguageChanged());
    // The I/O page changes the live mapping.
    TheIoMapping.UnassignInput(150);
    ASSERT_TRUE(TheIoMapping.AssignOutput(300, Net(4), "lamp"));

    change.Discard();
    EXPECT_EQ(Translate("Save"), "Save");
    EXPECT_EQ(TheGeneralConfig.Language.Get(), "");
    // Both directions are covered: the input removed after Open returns with its name, and the
    // output added after Open is gone. The ASSERT guards the dereference on the next line.
    ASSERT_NE(TheIoMapping.GetInput(150), nullptr);
    EXPECT_EQ(TheIoMapping.GetInput(150)->name, "door closed");
    EXPECT_EQ(TheIoMapping.GetOutput(300), nullptr);
    EXPECT_EQ(root_.Read("ParameterTable.txt"), fileBefore);

    // Chosen and saved, the language stays.
    ConfigChange saved;
    // The first change has been discarded, so this one opens on the restored language and mapping.
    saved.Open();
    saved.SelectLanguage(0);
    saved.Apply();
    EXPECT_EQ(TheGeneralConfig.Language.Get(), "Deutsch");
    EXPECT_EQ(Translate("Save"), "Speichern");
}

TEST_F(ConfigChangeTest, TheBackupAdviceComesBackUntilAFullBackupIsMade)
{
    // The first two flags are the state before the call, and afterwardsOff is the expected state
    // of the advice. The switch is undone only in the row where it is off and no backup was made;
    // with a backup made it is respected.
    struct Case {
        const char* name;
        bool backupDone, switchedOff, afterwardsOff;
    };
    const Case cases[] = {
        {"no backup yet: switched on again", false, true, false},
        {"backup made: stays off", true, true, true},
        {"never switched off", false, false, false},
    };
    // Both inputs are set again in each pass, so no row depends on the result of the one before.
    // KeepBackupAdvice is static and needs no opened change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheGuiParameters.FullBackupDone = c.backupDone;
        TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, c.switchedOff);
        ConfigChange::KeepBackupAdvice();
        EXPECT_EQ(TheGuiParameters.GetDontAnoyFlag(BackupSettingsMsgId), c.afterwardsOff);
    }
}

TEST_F(ConfigChangeTest, VariablesAreWrittenInTheirListedRangeAndTheClockRunsOn)
{
    RealState->SetVar(100, 1.5);
    RealState->SetVar(951, -20);
    SetVarName(100, "clamp");
    // showAll is static and outlives each change object, so it is set before Open and put back at
    // the end. While it is false, 951 is listed and 100 is not.
    ConfigVariableValues::showAll = false;
    {
        ConfigChange change;
        change.Open();
        // The values start at variable 100, so 951 sits at index 851.
        EXPECT_EQ(change.variables.values[951 - 100], -20);
        change.variables.StoreValue(951, "-35.5");
        change.variables.StoreValue(100, "7"); // not listed: not written
        change.Apply();
    }
    EXPECT_EQ(RealState->GetVar(951), -35.5);
    // The 7 typed for the unlisted variable was dropped, and the live 1.5 stayed.
    EXPECT_EQ(RealState->GetVar(100), 1.5);
    EXPECT_NE(root_.Read("VariableTable.txt").find("#951=-35.5\r\n"), std::string::npos);

    ConfigVariableValues::showAll = true;
    {
        ConfigChange change;
        change.Open();
        // Three sources of text: the operator's own name for 100, a built-in description for 951,
        // and a dash where there is neither.
        EXPECT_EQ(change.variables.DescriptionText(100), "clamp");
        EXPECT_EQ(change.variables.DescriptionText(951), "tool length probe lower Z-limit");
        EXPECT_EQ(change.variables.DescriptionText(990), "-");
        change.variables.StoreName(100, "clamp\r\nheight\nleft");
        change.variables.StoreName(990, "no name here");
        // Time passes while the dialog is open.
        SetVarTimer(5'000'000);
        change.Apply();
    }
    // Each line break became one blank, whether it was written as two characters or as one, so the
    // name fits on a single line.
    EXPECT_EQ(GetVarName(100), "clamp height left");
    // Compared with "at least" because the clock goes on counting between the call that sets it
    // and this check.
    EXPECT_GE(GetVarTimer(), 5'000'000) << "the clock is not set back to its value at opening";
    EXPECT_EQ(root_.Read("VariableTable.txt").find("#929="), std::string::npos) << "the run time is computed";
    {
        // Typed, both are written.
        ConfigChange change;
        change.Open();
        change.variables.StoreValue(999, "1000");
        // Neither was typed in the previous block, where the clock kept its time and 929 was left
        // out of the file. A typed value is what makes the difference.
        change.variables.StoreValue(929, "12");
        change.Apply();
    }
    // The 1000 typed for variable 999 has set the clock back from five million. An exact
    // comparison would fail because the clock runs on.
    EXPECT_LT(GetVarTimer(), 5'000'000);
    EXPECT_NE(root_.Read("VariableTable.txt").find("#929=12.0\r\n"), std::string::npos);
    ConfigVariableValues::showAll = false;
}

TEST_F(ConfigChangeTest, TheKeepoutBoxIsCheckedWhenActivatedAndAgainAtSave)
{
    // X: lower 10 above upper 5, both entered.
    TheGeneralConfig.AtcKeepoutMin = Point3D(10, -50, -20);
    TheGeneralConfig.AtcKeepoutMax = Point3D(5, 50, 0);
    // One bit for each of the six bounds, so 0x3F ticks them all. The X pair has the two lowest
    // bits: once it is refused, 0x3C is left.
    TheGeneralConfig.AtcKeepoutMask = 0x3F;
    using V = ConfigVariableValues;
    {
        ConfigChange change;
        change.Open();
        V& v = change.variables;
        EXPECT_EQ(v.keepout[V::LowerX].text, "10.0");
        EXPECT_TRUE(v.keepout[V::LowerX].enabled);
        // X fails with 10 above 5, so both of its bounds are unticked and show the soft limits,
        // while the Y pair from -50 to 50 stays as it was.
        EXPECT_FALSE(v.Activate());
        EXPECT_FALSE(v.keepoutActive);
        EXPECT_FALSE(v.keepout[V::LowerX].ticked);
        EXPECT_FALSE(v.keepout[V::UpperX].ticked);
        EXPECT_EQ(v.keepout[V::LowerX].text, "-100.0") << "the soft limits";
        EXPECT_EQ(v.keepout[V::UpperX].text, "500.0");
        EXPECT_TRUE(v.keepout[V::LowerY].ticked) << "Y was valid";
        // Ticked again, the entered value comes back.
        v.keepout[V::LowerX].ticked = true;
        // Rebuilds the shown texts from the ticks. The entered 10 was kept aside while the box
        // showed the soft limit, so ticking brings it back.
        v.ShowKeepout();
        EXPECT_EQ(v.keepout[V::LowerX].text, "10.0");
        // Lower equal to upper passes.
        v.keepout[V::UpperX].ticked = true;
        v.ShowKeepout();
        // Typed after ShowKeepout, which rewrites the text of the boxes. Both X bounds are now 10.
        v.keepout[V::UpperX].text = "10";
        EXPECT_TRUE(v.Activate());
    }
    {
        // Activated in the file with an inverted box: refused at Save with the message.
        TheGeneralConfig.AtcHasKeepout = true;
        // The first change was never applied, so the records still hold the inverted X pair when
        // this one opens.
        ConfigChange change;
        change.Open();
        change.Apply();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "ATC Keepout Area");
        EXPECT_FALSE(TheGeneralConfig.AtcHasKeepout);
        // Saving goes on after the message with the corrected box: keepout off, the X bits cleared
        // and the soft limits stored for X, while Y keeps its own -50.
        EXPECT_EQ(TheGeneralConfig.AtcKeepoutMask, 0x3C);
        EXPECT_EQ(TheGeneralConfig.AtcKeepoutMin.Get().x, -100.0);
        EXPECT_EQ(TheGeneralConfig.AtcKeepoutMax.Get().x, 500.0);
        EXPECT_EQ(TheGeneralConfig.AtcKeepoutMin.Get().y, -50.0);
    }
}

TEST_F(ConfigChangeTest, TheAssignmentFollowsTheMachineTypeChosenAndTheAxisOptionsSurviveSave)
{
    // A mill without Z, custom: U and V take the free logical axes from 2 on.
    TheMachineConfig.AxisConfig = 6;
    TheAxisAssignment.Build({1, 2, 7, 8}, GetAxisLayoutSettings());
    // The starting point matters: U is on axis 2 here and moves to 3 with the new type. Record 3,
    // given 30 below, belongs to V until then.
    ASSERT_EQ(TheAxisAssignment.GetAxisOfId(7), 2);
    TheMachineConfig.Axes[3].MaxVelocity = 30;
    ConfigChange change;
    change.Open();
    // The foam cutter: its "4 Axis XYUV", U and V from axis 3 on.
    change.assign.SetMachineType(4);
    change.general.machineType.Select(4);
    ASSERT_FALSE(change.assign.IsCustom());
    // Asked of the change's own axes; the live assignment is checked after Apply.
    EXPECT_EQ(change.axes.GetAxisOfId(7), 3);
    AxisForm form;
    change.axesPage.Show(2, form); // X Y U V: row 2 is U
    // Row and axis differ here, 2 against 3. A page that used the row as the index would show the
    // wrong record instead of the 30 set above.
    EXPECT_EQ(change.axesPage.GetShownAxis(), 3);
    EXPECT_EQ(form.text[FieldMaxVelocity], "30.0");
    form.text[FieldMaxVelocity] = "40";
    ScriptedPrompter prompter;
    change.axesPage.TakeBack(form, prompter);

    // The homing option saved for a motor in the axis options.
    ConfigAxisOptions options;
    options.SetAxis(1, TheModbus, TheMachineConfig);
    options.homingOption = 2;
    // The working copy is handed in along with the live record. Apply later stores that copy, so
    // an option put into the live record alone would be overwritten by the old value.
    EXPECT_TRUE(options.Store(TheModbus, TheMachineConfig, change.machine).empty());
    EXPECT_NE(root_.Read("ParameterTable.txt").find("AbsEncType=2\r\n"), std::string::npos) << "saved at once";

    change.Apply();
    EXPECT_EQ(TheAxisAssignment.GetAxisOfId(7), 3);
    EXPECT_EQ(TheMachineConfig.Axes[3].MaxVelocity, 40.0) << "the record of U itself";
    EXPECT_EQ(TheMachineConfig.AbsEncType, 2) << "kept by the configuration's Save";
    EXPECT_NE(root_.Read("ParameterTable.txt").find("AbsEncType=2\r\n"), std::string::npos);
}

TEST_F(ConfigChangeTest, ASignalAssignedInDemoModeWithoutAModuleIsWhatTheNextStartReads)
{
    // A machine without a configured module, in demo mode as the hardware dialog stores it.
    // Its mapping names a pin of the demo module and one of an extension that is not there.
    root_.Write("MappingTable.txt", "NumInputs=2\r\n"
                                    "inSignal_00=1\r\ninName_00=emergency stop\r\ninHasRange_00=0\r\n"
                                    "inSigType_00=2\r\ninPin_00=-1\r\ninInvert_00=1\r\n"
                                    "inSignal_01=2\r\ninName_01=probe\r\ninHasRange_01=0\r\n"
                                    "inSigType_01=1\r\ninPin_01=60\r\ninInvert_01=0\r\n"
                                    "NumOutputs=1\r\n"
                                    "outSignal_00=3\r\noutName_00=spindle\r\noutHasRange_00=0\r\n"
                                    "outSigType_00=1\r\noutPin_00=1\r\noutSafetyLevel_00=0\r\n");
    // The start's connection, finding no module.
    const auto start = [] {
        // Replaces the mode and the module that SetUp prepared. An ASSERT that fails in here
        // leaves only the lambda, not the test.
        TheGeneralConfig.DemoMode = 1;
        TheIoMapping.ClearSignals();
        TheIoMapping.DeleteModules();
        ASSERT_TRUE(MappingTableFile.Open("MappingTable.txt"));
        EXPECT_TRUE(ReadSessionMapping(TheIoMapping, MappingTableFile));
    };
    start();
    ASSERT_NE(TheIoMapping.GetOutput(3), nullptr);
    EXPECT_TRUE(TheIoMapping.GetOutput(3)->pins[0].IsAssigned()) << "the demo module's pin is taken";

    ConfigChange change;
    change.Open();
    ConfirmingEditor editor(150, IoPin(IoPin::ModulePin, 22), "clamp closed");
    // The signal page works on the live mapping, which is why the input exists before Apply.
    change.signals.AddInput(editor);
    ASSERT_NE(TheIoMapping.GetInput(150), nullptr) << "it works for the session";
    EXPECT_TRUE(change.Apply().empty());
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(messages.empty()) << messages[0].text;

    Restart();
    // Clears the signals and reads the file again, so input 150 can only come from what Apply
    // wrote.
    start();
    const InputSignal* clamp = TheIoMapping.GetInput(150);
    ASSERT_NE(clamp, nullptr) << root_.Read("MappingTable.txt");
    EXPECT_EQ(clamp->pin.GetPinNumber(), 22);
    EXPECT_EQ(clamp->name, "clamp closed");
    // What the operator left alone is as it was, the extension's pin too.
    ASSERT_NE(TheIoMapping.GetOutput(3), nullptr);
    EXPECT_EQ(TheIoMapping.GetOutput(3)->pins[0].GetPinNumber(), 1);
    const std::string text = root_.Read("MappingTable.txt");
    // Four keys are matched as one piece, so the probe's entry must come back with its values and
    // their order unchanged, although no module present offers pin 60.
    EXPECT_NE(text.find("inName_01=probe\r\ninHasRange_01=0\r\ninSigType_01=1\r\ninPin_01=60\r\n"), std::string::npos)
        << text;
}
