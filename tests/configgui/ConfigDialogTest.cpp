// "Corvanto2 Configuration" answered with real clicks and keys: what Cancel asks and what
// it leaves, what counts as a change, Save on a set the program wrote (the files stay byte
// for byte, or equal their golden file after a change, and read back as the records), and
// stored values that no control stands for.
#include "ConfigDialogFixture.h"

#include "core/MachineTypes.h"

#include "RunAsOrdinaryUser.h"

#include <map>

namespace fs = std::filesystem;

namespace {

// Every file of the folder with its bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] =
            ConfigDialogTest::ReadFile(entry.path());
    return files;
}

// The keys a record writes, as a list of lines: two records are equal when they write the
// same lines.
std::vector<std::string> KeysOf(const fs::path& scratch, const std::function<void(ParaFile&)>& save)
{
    fs::remove(scratch);
    ParaFile file(ParaFile::KeyFile);
    EXPECT_TRUE(file.Create(scratch.string()));
    save(file);
    std::vector<std::string> lines;
    for (size_t i = 0; i < file.GetLineCount(); ++i) lines.emplace_back(file.GetLine(i));
    file.Close();
    fs::remove(scratch);
    return lines;
}

// Both lists of keys are equal; the lines that differ are named.
void ExpectSameKeys(const std::vector<std::string>& read, const std::vector<std::string>& held)
{
    EXPECT_EQ(read.size(), held.size());
    for (size_t i = 0; i < std::min(read.size(), held.size()); ++i) EXPECT_EQ(read[i], held[i]);
}

const ConfigDialogTest::Pick SaveButton = [](auto& c) { return c.save; };
const ConfigDialogTest::Pick CancelButton = [](auto& c) { return c.cancel; };

} // namespace

TEST_F(ConfigDialogTest, CancelAsksOnlyAfterAChangeAndYesLeavesEveryFile)
{
    TheGeneralConfig.StopOnError = false;
    const auto filesBefore = FilesOf(root_.Path());
    {
        // Opened and cancelled at once: no question.
        ConfigDialog dialog(nullptr);
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick(On(CancelButton))};
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(op.boxes.empty());
    }
    {
        // A ticked box: No keeps the dialog with the change, Yes closes it.
        ConfigDialog dialog(nullptr);
        DialogOperator op;
        op.boxAnswers = {wxID_NO, wxID_YES};
        op.steps = {
            Tick([](auto& c) { return c.stopOnError; }, true),
            DialogOperator::Click(On(CancelButton), [&](wxDialog&) { return op.boxes.size() == 1; }),
            Check([](wxDialog& d) {
                EXPECT_TRUE(d.IsShown());
                EXPECT_TRUE(C(d).stopOnError->GetValue());
            }),
            DialogOperator::ClosingClick(On(CancelButton)),
        };
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(op.steps.empty());
        ASSERT_EQ(op.boxes.size(), 2u);
        EXPECT_EQ(op.boxes[0].message, "Configuration was modified\nAre you sure you want to discard the changes?");
        EXPECT_EQ(op.boxes[0].caption, "Save Configuration");
    }
    EXPECT_FALSE(TheGeneralConfig.StopOnError);
    EXPECT_EQ(FilesOf(root_.Path()), filesBefore);
    {
        // The close box and Escape ask once each.
        ConfigDialog dialog(nullptr);
        DialogOperator op;
        op.boxAnswers = {wxID_NO, wxID_YES};
        op.steps = {
            TypeOnce([](auto& c) { return c.description; }, "left bay"),
            DialogOperator::Do([](wxDialog& d) { d.Close(); }),
            Check([&](wxDialog& d) {
                EXPECT_EQ(op.boxes.size(), 1u);
                EXPECT_TRUE(d.IsShown());
            }),
            DialogOperator::ClosingKey(On([](auto& c) { return c.description; }), WXK_ESCAPE),
        };
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(op.boxes.size(), 2u);
    }
    EXPECT_EQ(TheGeneralConfig.MachineDescr.Get(), "");
}

TEST_F(ConfigDialogTest, WhatCancelAsksAbout)
{
    // On a laser engraver, so that its bias can be edited.
    TheGeneralConfig.MachineType = MachineTypeLaser;
    struct Case {
        const char* name;
        int page;
        std::function<DialogOperator::Step()> change;
        bool asks;
    };
    const Case cases[] = {
        {"PWM inverted", ConfigDialog::PageExtras, [] { return Tick([](auto& c) { return c.invertPwm; }, true); },
         false},
        {"a jog S-curve field", ConfigDialog::PageExtras,
         [] { return Type([](auto& c) { return c.sCurveTime.GetCtrl(); }, "12"); }, false},
        {"the run-from box", ConfigDialog::PageSafety,
         [] { return Tick([](auto& c) { return c.runFromRapid; }, true); }, false},
        {"the laser's bias", ConfigDialog::PageSpecial,
         [] { return Type([](auto& c) { return c.laserBias.GetCtrl(); }, "7"); }, false},
        {"the update channel", ConfigDialog::PageGeneral,
         [] { return Choose([](auto& c) { return c.updateType; }, 1); }, false},
        {"the display units", ConfigDialog::PageGeneral,
         [] { return Choose([](auto& c) { return c.displayUnits; }, 1); }, false},
        {"the description typed", ConfigDialog::PageGeneral,
         [] { return TypeOnce([](auto& c) { return c.description; }, "x"); }, true},
        {"the default feed typed", ConfigDialog::PageExtras,
         [] { return Type([](auto& c) { return c.defaultFeed.GetCtrl(); }, "1500"); }, true},
        {"the drum radio buttons", ConfigDialog::PageSpecial,
         [] { return Select([](auto& c) { return c.drumNone; }); }, true},
        {"the brake delay typed", ConfigDialog::PageSafety,
         [] { return Type([](auto& c) { return c.brakeDelay.GetCtrl(); }, "1"); }, true},
        {"the lubrication pulse typed", ConfigDialog::PageMaintenance,
         [] { return Type([](auto& c) { return c.pulse.GetCtrl(); }, "3"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigDialog dialog(nullptr);
        DialogOperator op;
        if (c.asks) op.boxAnswers = {wxID_YES};
        op.steps = {ShowPage(c.page), c.change(), DialogOperator::ClosingClick(On(CancelButton))};
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.boxes.size(), c.asks ? 1u : 0u);
    }
}

TEST_F(ConfigDialogTest, SaveWithoutAChangeLeavesTheFilesOfASavedSetByteForByte)
{
    LoadSet("configgui/mill");
    const auto filesBefore = FilesOf(root_.Path());
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.steps = {DialogOperator::ClosingClick(On(SaveButton))};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(messages.empty());
    const auto filesAfter = FilesOf(root_.Path());
    for (const char* name : {"ParameterTable.txt", "MappingTable.txt", "VariableTable.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(filesBefore.count(name), 1u);
        EXPECT_EQ(filesAfter.at(name), filesBefore.at(name));
    }
}

// A value beyond its field's range, typed on a page that is then left for another: Save
// names it with its caption and range, turns back to its page with the value selected, and
// the dialog stays; mended, it is saved.
TEST_F(ConfigDialogTest, SaveNamesAValueBeyondItsRangeOnItsPage)
{
    LoadSet("configgui/mill");
    const Pick safeZ = [](auto& c) { return c.safeZLevel.GetCtrl(); };
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    int shownPage = -1;
    wxString selected;
    op.steps = {ShowPage(ConfigDialog::PageSafety),
                TypeOnce(safeZ, "1000"),
                ShowPage(ConfigDialog::PageGeneral),
                DialogOperator::Click(On(SaveButton), [&op](wxDialog&) { return !op.boxes.empty(); }),
                DialogOperator::Do([&](wxDialog& d) {
                    shownPage = C(d).notebook->GetSelection();
                    selected = C(d).safeZLevel.GetCtrl()->GetStringSelection();
                }),
                DialogOperator::Enter(On(safeZ), "50"),
                ClickSave()};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message,
              "Z axis safety level: 1000.0 is outside the range -999.999 to 999.999. Please enter a value in that "
              "range.");
    EXPECT_EQ(shownPage, ConfigDialog::PageSafety);
    EXPECT_EQ(selected, "1000.0");
    EXPECT_EQ(TheMachineConfig.SafeZLevel.Get(), 50.0);
}

// A field whose value must be given, emptied by keys: Save names it with its caption and
// range as it names a value beyond the range, turns to its page, the field shown empty,
// and the dialog stays; cancelled then, no file and no record has changed. Read as 0, the
// safety level would make a stop lift to the work's zero.
TEST_F(ConfigDialogTest, SaveNamesAnEmptiedFieldWhoseValueMustBeGivenAndStoresNothing)
{
    LoadSet("configgui/mill");
    const auto filesBefore = FilesOf(root_.Path());
    const double level = TheMachineConfig.SafeZLevel.Get();
    const double feed = TheGeneralConfig.DefaultFeed.Get();
    struct Case {
        const char* name;
        int page;
        Pick field;
        std::vector<DialogOperator::Step> before;
        const char* named;
    };
    const Case cases[] = {
        {"the safety level", ConfigDialog::PageSafety, [](auto& c) { return c.safeZLevel.GetCtrl(); }, {},
         "Z axis safety level: No value is given. Please enter a value from -999.999 to 999.999."},
        {"the slow jog speed at the door", ConfigDialog::PageSafety,
         [](auto& c) { return c.reducedSpeed.GetCtrl(); },
         {Select([](auto& c) { return c.door[ConfigSafetyValues::DoorStopSlowJog]; })},
         "reduce Speed to: No value is given. Please enter a value from 0.0 to 2000.0."},
        {"the default feed, whose range leaves out 0", ConfigDialog::PageExtras,
         [](auto& c) { return c.defaultFeed.GetCtrl(); }, {},
         "Default Feed rate: No value is given. Please enter a value from 1.0 to 60000.0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigDialog dialog(nullptr);
        DialogOperator op;
        op.boxAnswers = {wxID_OK, wxID_YES};
        int shownPage = -1;
        wxString shown = "?";
        bool stayed = false;
        op.steps = {ShowPage(c.page)};
        op.steps.insert(op.steps.end(), c.before.begin(), c.before.end());
        op.steps.push_back(Type(c.field, ""));
        op.steps.push_back(ShowPage(ConfigDialog::PageGeneral));
        op.steps.push_back(DialogOperator::Click(On(SaveButton), [&op](wxDialog&) { return !op.boxes.empty(); }));
        op.steps.push_back(Check([&](wxDialog& d) {
            shownPage = C(d).notebook->GetSelection();
            shown = static_cast<wxTextCtrl*>(c.field(C(d)))->GetValue();
            stayed = d.IsModal();
        }));
        op.steps.push_back(Picture("config-empty-" + std::to_string(&c - cases)));
        op.steps.push_back(DialogOperator::ClosingClick(On(CancelButton)));
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(op.steps.empty());
        ASSERT_EQ(op.boxes.size(), 2u) << "the refusal, then the question before the changes go";
        EXPECT_EQ(op.boxes[0].message, c.named);
        EXPECT_EQ(shownPage, c.page);
        EXPECT_EQ(shown, "");
        EXPECT_TRUE(stayed);
    }
    EXPECT_EQ(FilesOf(root_.Path()), filesBefore);
    EXPECT_EQ(TheMachineConfig.SafeZLevel.Get(), level);
    EXPECT_EQ(TheGeneralConfig.DefaultFeed.Get(), feed);
}

// A field of the shown axis emptied, or typed beyond its range: choosing another axis or
// velocity unit names it as Save does and keeps the axis shown, so that no 0 and no value
// beyond the range goes into the axis's record on the way.
TEST_F(ConfigDialogTest, AnotherAxisOrUnitIsRefusedWhileAnAxisFieldCannotBeTaken)
{
    LoadSet("configgui/mill");
    const Pick velocity = [](auto& c) { return c.axisFields[FieldMaxVelocity].GetCtrl(); };
    // The operator picks another entry once, as a click on it does (a refused pick is not
    // tried again).
    const auto pick = [](std::function<wxChoice*(const ConfigDialog::Controls&)> choice, int entry) {
        return DialogOperator::Do([=](wxDialog& d) {
            wxChoice* c = choice(C(d));
            c->SetSelection(entry);
            wxCommandEvent event(wxEVT_CHOICE, c->GetId());
            event.SetInt(entry);
            event.SetEventObject(c);
            c->GetEventHandler()->ProcessEvent(event);
        });
    };
    const auto axis = [](const ConfigDialog::Controls& c) { return c.selectAxis; };
    const auto unit = [](const ConfigDialog::Controls& c) { return c.velocityUnit; };
    const double stored = TheMachineConfig.Axes[0].MaxVelocity.Get();
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK, wxID_OK};
    std::vector<int> shownAxis;
    std::vector<int> shownUnit;
    const auto note = Check([&](wxDialog& d) {
        shownAxis.push_back(C(d).selectAxis->GetSelection());
        shownUnit.push_back(C(d).velocityUnit->GetSelection());
    });
    op.steps = {ShowPage(ConfigDialog::PageAxesConfig),
                Check([](wxDialog& d) { ASSERT_EQ(C(d).selectAxis->GetSelection(), 0); }),
                Type(velocity, ""),
                pick(axis, 1),
                note,
                pick(unit, 1),
                note,
                Type(velocity, "1000000"),
                pick(axis, 1),
                note,
                Type(velocity, "250"),
                pick(axis, 1),
                note,
                ClickSave()};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 3u);
    EXPECT_EQ(op.boxes[0].message, "max. Velocity: No value is given. Please enter a value from 0.001 to 100000.0.");
    EXPECT_EQ(op.boxes[1].message, op.boxes[0].message);
    EXPECT_EQ(op.boxes[2].message,
              "max. Velocity: 1000000 is outside the range 0.001 to 100000.0. Please enter a value in that range.");
    EXPECT_EQ(shownAxis, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(shownUnit, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_NE(stored, 250.0);
    EXPECT_EQ(TheMachineConfig.Axes[0].MaxVelocity.Get(), 250.0);
}

// Save on a data folder the operator may not write: each table is told unsaved, and no box
// says that the new language has been changed.
TEST_F(ConfigDialogTest, ALanguageTheFolderRefusesIsToldAndNotCalledChanged)
{
    LoadSet("configgui/mill");
    ASSERT_FALSE(FindLanguageCatalogs().empty()) << "the build's language catalogs are missing";
    const std::string before = root_.Read("ParameterTable.txt");
    {
        const ReadOnlyFolder folder(root_.Path());
        const RunAsOrdinaryUser user;
        if (!LoadLanguageCatalog(FindLanguageCatalogs().front()))
            GTEST_SKIP() << "an ordinary user cannot read the build's catalogs";
        LoadLanguageCatalog("");
        ConfigDialog dialog(nullptr);
        DialogOperator op;
        op.steps = {ShowPage(ConfigDialog::PageGeneral), Choose([](auto& c) { return c.language; }, 0),
                    DialogOperator::ClosingClick(On(SaveButton))};
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(op.boxes.empty()) << "a box says: " << (op.boxes.empty() ? "" : op.boxes[0].message);
    }
    std::vector<std::string> told;
    for (const OperatorMessage& m : messages)
        for (const char* table : {"MappingTable.txt", "ParameterTable.txt", "VariableTable.txt"})
            if (m.text.find((root_.Path() / table).string() + ": ") != std::string::npos) told.push_back(table);
    EXPECT_EQ(told, (std::vector<std::string>{"MappingTable.txt", "ParameterTable.txt", "VariableTable.txt"}));
    EXPECT_EQ(TheGeneralConfig.Language.Get(), FindLanguageCatalogs().front());
    EXPECT_TRUE(ParameterTableFile.IsModified());
    EXPECT_EQ(root_.Read("ParameterTable.txt"), before);
}

TEST_F(ConfigDialogTest, PlasmaADescriptionAndSlowJoggingAtTheDoorGiveTheGoldenFile)
{
    LoadSet("configgui/mill");
    ASSERT_EQ(TheGeneralConfig.ReducedSpeed, 0.0);
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.steps = {
        Choose([](auto& c) { return c.machineType; }, MachineTypePlasma),
        TypeOnce([](auto& c) { return c.description; }, "Plasma table, bay 3"),
        ShowPage(ConfigDialog::PageSafety),
        Select([](auto& c) { return c.door[ConfigSafetyValues::DoorStopSlowJog]; }),
        Check([](wxDialog& d) {
            EXPECT_EQ(C(d).reducedSpeed.GetCtrl()->GetValue(), "1000.0");
            EXPECT_TRUE(C(d).reducedSpeed.GetCtrl()->IsEnabled());
        }),
        Picture("safety"),
        DialogOperator::ClosingClick(On(SaveButton)),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(root_.Read("ParameterTable.txt"),
              WithThisVersion(ReadFile(TestDataPath("configgui/mill-plasma.ParameterTable.txt"))));

    // The loader reads back what the records hold.
    ParaFile saved(ParaFile::KeyFile);
    ASSERT_TRUE(saved.Open("ParameterTable.txt"));
    GeneralConfig general;
    general.Load(saved, true);
    MachineConfig machine;
    machine.LoadAxes(saved);
    // The compensation matrix is the machine views' (a fresh record has no nodes for it).
    const auto withoutMatrix = [](std::vector<std::string> keys) {
        std::erase_if(keys, [](const std::string& key) { return key.rfind("G53Trans", 0) == 0; });
        return keys;
    };
    AxisAssignment axes;
    ASSERT_TRUE(axes.Load(saved, GetAxisLayoutSettings()));
    const fs::path scratch = root_.Path() / "scratch.txt";
    ExpectSameKeys(KeysOf(scratch, [&](ParaFile& f) { general.Save(f, true); }),
                   KeysOf(scratch, [&](ParaFile& f) { TheGeneralConfig.Save(f, true); }));
    ExpectSameKeys(KeysOf(scratch, [&](ParaFile& f) { machine.SaveAxes(f); }),
                   withoutMatrix(KeysOf(scratch, [&](ParaFile& f) { TheMachineConfig.SaveAxes(f); })));
    ExpectSameKeys(KeysOf(scratch, [&](ParaFile& f) { axes.Save(f); }),
                   KeysOf(scratch, [&](ParaFile& f) { TheAxisAssignment.Save(f); }));
    EXPECT_EQ(general.MachineType, MachineTypePlasma);
    EXPECT_EQ(general.MachineDescr.Get(), "Plasma table, bay 3");
    EXPECT_EQ(general.SafetyDoorMode, 3);
    EXPECT_EQ(general.ReducedSpeed, 1000.0);
}

TEST_F(ConfigDialogTest, NumbersWithoutAnEntryOpenWithoutAnAssertionAndAreSavedUnchanged)
{
    LoadSet("configgui/mill");
    TheGeneralConfig.MachineType = 9;
    TheGeneralConfig.MistNozzles = 7;
    TheGeneralConfig.ThcAutoMode = 3;
    TheMachineConfig.DrumAxis = 2;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.steps = {
        Check([](wxDialog& d) {
            EXPECT_EQ(C(d).machineType->GetSelection(), wxNOT_FOUND);
            EXPECT_EQ(C(d).mistNozzles->GetSelection(), wxNOT_FOUND);
            EXPECT_EQ(C(d).thcAutoMode->GetSelection(), wxNOT_FOUND);
            EXPECT_TRUE(C(d).drumNone->GetValue());
        }),
        DialogOperator::ClosingClick(On(SaveButton)),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    const std::string file = root_.Read("ParameterTable.txt");
    for (const char* line : {"MachineType=9\r\n", "MistNozzles=7\r\n", "ThcAutoMode=3\r\n", "DrumAxis=-1\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}
