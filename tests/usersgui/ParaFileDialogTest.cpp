// The parameter export and import dialog in a real window, answered with real keys and
// clicks: the import form follows the package named in its file field (Enter checks it),
// "select all" clears and ticks, the export in demo mode offers no module addresses, a
// package goes out and comes back through the dialog byte for byte, and "Create icon"
// writes a launcher that a desktop reads back and accepts.
#include "usersgui/ParaFileDialog.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "platform/Process.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "LauncherReadBack.h"
#include "PackageFixture.h"
#include "ScopedEnv.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

using Finder = DialogOperator::Finder;
using Clock = std::chrono::steady_clock;

ParaFileDialog& Form(wxDialog& d) { return dynamic_cast<ParaFileDialog&>(d); }
const Finder FileField = [](wxDialog& d) -> wxWindow* { return Form(d).GetFileField(); };
const Finder OkButton = [](wxDialog& d) -> wxWindow* { return Form(d).GetOkButton(); };
const Finder SelectAllBox = [](wxDialog& d) -> wxWindow* { return Form(d).GetSelectAllBox(); };

// The captions of the ticked part boxes, and of the enabled ones.
std::set<std::string> TickedBoxes(wxDialog& d)
{
    std::set<std::string> ticked;
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i)
        if (Form(d).GetPartBox(i)->GetValue()) ticked.insert(Form(d).GetPartBox(i)->GetLabel().utf8_string());
    return ticked;
}
std::set<std::string> EnabledBoxes(wxDialog& d)
{
    std::set<std::string> enabled;
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i)
        if (Form(d).GetPartBox(i)->IsEnabled()) enabled.insert(Form(d).GetPartBox(i)->GetLabel().utf8_string());
    return enabled;
}
std::set<std::string> Every()
{
    std::set<std::string> all;
    for (const auto& box : PackagePartBoxes::Boxes()) all.insert(box.caption);
    return all;
}

// Presses Return in the field until `done` holds (the key goes again after a second
// without effect: the first keys after a dialog opens may be lost).
DialogOperator::Step EnterIn(Finder field, std::function<bool(wxDialog&)> done)
{
    auto last = std::make_shared<Clock::time_point>();
    return {[=](wxDialog& d) {
        if (done(d)) return true;
        if (!DialogOperator::FocusForKeys(field(d)) || Clock::now() - *last < std::chrono::seconds(1)) return false;
        *last = Clock::now();
        wxUIActionSimulator().Char(WXK_RETURN);
        return false;
    }};
}

// Types the path into the file field and presses Return there until the form shows the
// check's outcome.
void TypePath(DialogOperator& op, const std::string& path, std::function<bool(wxDialog&)> checked)
{
    op.steps.push_back(DialogOperator::Type(FileField, wxString::FromUTF8(path)));
    op.steps.push_back(EnterIn(FileField, std::move(checked)));
}

DialogOperator::Step Check(std::function<void(wxDialog&)> check)
{
    return DialogOperator::Do(std::move(check));
}

class ParaFileDialogTest : public PackageTest {
protected:
    void TearDown() override
    {
        TheGuiParameters = GuiParameters();
        PackageTest::TearDown();
    }
    std::string PackagePath(const std::string& name) const { return (packages_.Path() / name).string(); }
    static fs::path Artefacts() { return fs::path(CORVANTO_BUILD_DIR) / "artefacts"; }

    TempDir packages_;
};

} // namespace

TEST_F(ParaFileDialogTest, TheImportFormFollowsThePackageInItsFileField)
{
    const std::string small =
        packages_.Write("tools.ini", "[ToolList]\r\nT1=x\r\n[Offsets]\r\nG54X=1\r\n").string();
    const std::string full = PackagePath("full.ini");
    // Every part, the module addresses (two modules in its I/O mapping) and an icon.
    WriteFile(full, ReadFile(TestDataPath("users/AllParts.ini")) + "[Icons]\r\nFilename=a.png\r\nFilesize=0\r\n");
    TheGuiParameters.ExportParaPath = small;

    ParaFileDialog dialog(nullptr);
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Import Parameters");
        EXPECT_EQ(Form(d).GetOkButton()->GetLabel(), "Open");
        EXPECT_TRUE(Form(d).GetRestoreButton()->IsShown());
        EXPECT_EQ(Form(d).GetDefaultsButton()->GetLabel(), "Defaults...");
        EXPECT_FALSE(Form(d).GetCreateIconButton()->IsShown());
        EXPECT_EQ(Form(d).GetFileField()->GetValue().utf8_string(), small);
    };
    op.steps.push_back(Check([](wxDialog& d) {
        // Exactly the package's two parts, "select all" undetermined.
        EXPECT_EQ(TickedBoxes(d), (std::set<std::string>{"Tool list", "Offset positions"}));
        EXPECT_EQ(EnabledBoxes(d), (std::set<std::string>{"Tool list", "Offset positions"}));
        EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_UNDETERMINED);
        EXPECT_TRUE(Form(d).GetOkButton()->IsEnabled());
        EXPECT_TRUE(SaveScreenshotIn(&d, Artefacts()));
    }));
    // A package of every part with module addresses: every box ticked, "select all" too.
    TypePath(op, full, [](wxDialog& d) { return TickedBoxes(d) == Every(); });
    op.steps.push_back(Check([](wxDialog& d) {
        EXPECT_EQ(EnabledBoxes(d), Every());
        EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_CHECKED);
    }));
    // "select all" clears every box, a second click ticks them again.
    op.steps.push_back(DialogOperator::Click(SelectAllBox, [](wxDialog& d) { return TickedBoxes(d).empty(); }));
    op.steps.push_back(Check([](wxDialog& d) {
        EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_UNCHECKED);
        EXPECT_EQ(Form(d).GetSelectedParts(), 0);
    }));
    op.steps.push_back(DialogOperator::Click(SelectAllBox, [](wxDialog& d) { return TickedBoxes(d) == Every(); }));
    // A box clicked away makes "select all" undetermined.
    op.steps.push_back(DialogOperator::Click([](wxDialog& d) -> wxWindow* { return Form(d).GetPartBox(1); },
                                             [](wxDialog& d) { return !Form(d).GetPartBox(1)->GetValue(); }));
    op.steps.push_back(Check([](wxDialog& d) {
        EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_UNDETERMINED);
        EXPECT_EQ(Form(d).GetSelectedParts(), AllParameterParts & ~PartToolList);
    }));
    // A file that does not exist leaves the boxes and disables OK.
    TypePath(op, PackagePath("missing.ini"), [](wxDialog& d) { return !Form(d).GetOkButton()->IsEnabled(); });
    op.steps.push_back(Check([](wxDialog& d) { EXPECT_EQ(Form(d).GetSelectedParts(), AllParameterParts & ~PartToolList); }));
    op.steps.push_back(DialogOperator::ClosingKey(FileField, WXK_ESCAPE));
    EXPECT_FALSE(dialog.RunImport());
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(dialog.GetImport().GetImportedParts(), 0);
    EXPECT_TRUE(op.boxes.empty());
}

TEST_F(ParaFileDialogTest, InDemoModeTheExportOffersNoModuleAddressesAndNeedsAFolderThatExists)
{
    LoadTableFixtures();
    TheGeneralConfig.DemoMode = 1;
    TheGuiParameters.ExportParaPath = PackagePath("no such folder/backup.ini");
    const std::string target = PackagePath("backup.ini");

    ParaFileDialog dialog(nullptr);
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Export Parameters");
        EXPECT_EQ(Form(d).GetOkButton()->GetLabel(), "Save");
        EXPECT_EQ(Form(d).GetDefaultsButton()->GetLabel(), "Backup...");
        EXPECT_FALSE(Form(d).GetRestoreButton()->IsShown());
        EXPECT_TRUE(Form(d).GetCreateIconButton()->IsShown());
        EXPECT_EQ(Form(d).GetIconNameField()->GetValue(), "myConfig");
        // The simulated machine has no module addresses to give.
        auto others = Every();
        others.erase("Module addresses");
        EXPECT_EQ(TickedBoxes(d), others);
        EXPECT_EQ(EnabledBoxes(d), others);
        EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_UNDETERMINED);
        EXPECT_FALSE(Form(d).GetOkButton()->IsEnabled()) << "the folder does not exist";
    };
    op.steps.push_back(Check([](wxDialog& d) { EXPECT_TRUE(SaveScreenshotIn(&d, Artefacts())); }));
    TypePath(op, target, [](wxDialog& d) { return Form(d).GetOkButton()->IsEnabled(); });
    op.steps.push_back(DialogOperator::ClosingClick(OkButton));
    EXPECT_TRUE(dialog.RunExport(AllParameterParts));
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(TheGuiParameters.ExportParaPath, target);
    EXPECT_EQ(OfferedPackageParts(target), AllParameterParts & ~ModuleAddresses & ~PartMacros & ~PartIcons)
        << "no macro or icon files here";
    EXPECT_FALSE(TheGuiParameters.FullBackupDone) << "without module addresses it is no full backup";
}

// A path typed into the file field is checked as it is typed: Save comes on without
// Return or "...". The chooser of "..." opens in the user's documents when the field names
// no folder, never in the program's working folder.
TEST_F(ParaFileDialogTest, ATypedPathEnablesSaveAndTheChooserOpensInTheUsersFolder)
{
    LoadTableFixtures();
    TheGuiParameters.ExportParaPath.clear();
    const std::string target = PackagePath("typed.ini");
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    wxString chooserFolder = "(not opened)";

    ParaFileDialog dialog(nullptr);
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        if (auto* form = dynamic_cast<ParaFileDialog*>(&d)) {
            EXPECT_FALSE(form->GetOkButton()->IsEnabled()) << "no file named yet";
        }
    };
    // "..." with an empty field: the chooser is looked at and closed.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        wxButton* browse = Form(d).GetBrowseButton();
        wxCommandEvent click(wxEVT_BUTTON, browse->GetId());
        click.SetEventObject(browse);
        browse->GetEventHandler()->QueueEvent(click.Clone());
    }));
    op.steps.push_back({[&](wxDialog& d) {
                            auto* chooser = dynamic_cast<wxFileDialog*>(&d);
                            if (!chooser) return false;
                            chooserFolder = chooser->GetDirectory();
                            chooser->EndModal(wxID_CANCEL);
                            return true;
                        },
                        true});
    op.steps.push_back(DialogOperator::Type(FileField, wxString::FromUTF8(target)));
    op.steps.push_back({[](wxDialog& d) { return Form(d).GetOkButton()->IsEnabled(); }});
    op.steps.push_back(DialogOperator::ClosingClick(OkButton));
    EXPECT_TRUE(dialog.RunExport(AllParameterParts));
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(chooserFolder, documents);
    EXPECT_NE(chooserFolder, wxGetCwd());
    EXPECT_EQ(TheGuiParameters.ExportParaPath, target);
    EXPECT_TRUE(fs::exists(target));
}

// Out with every part, into another installation through the dialog, and out again: the
// same bytes.
TEST_F(ParaFileDialogTest, APackageComesBackThroughTheDialogByteForByte)
{
    LoadTableFixtures();
    WriteFile(MacroFolder() / "M6.txt", "(tool change)\nM5\n[not a section]\n");
    WriteFile(IconFolder() / "User01.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Outside demo mode, with a module at hand.
    TheGeneralConfig.DemoMode = 2;
    const std::string path = PackagePath("machine.ini");
    // The field holds the last package path.
    TheGuiParameters.ExportParaPath = path;
    const auto save = [&] {
        ParaFileDialog dialog(nullptr);
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            EXPECT_EQ(TickedBoxes(d), Every());
            EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_CHECKED);
            EXPECT_EQ(Form(d).GetFileField()->GetValue().utf8_string(), path);
        };
        op.steps.push_back(DialogOperator::ClosingClick(OkButton));
        EXPECT_TRUE(dialog.RunExport(AllParameterParts));
        EXPECT_TRUE(op.steps.empty());
    };
    save();
    EXPECT_TRUE(TheGuiParameters.FullBackupDone);
    const std::string first = ReadFile(path);
    ASSERT_NE(first.find("[Macros]\r\nFilename=M6.txt"), std::string::npos);
    ASSERT_NE(first.find("[Icons]\r\nFilename=User01.png"), std::string::npos);

    MoveToEmptyRoot();
    TheGeneralConfig.DemoMode = 2;
    {
        ParaFileDialog dialog(nullptr);
        dialog.SetTakesGuiSettings(true);
        DialogOperator op;
        // The connected modules give way to the package's.
        op.boxAnswers = {wxID_YES};
        TypePath(op, path, [](wxDialog& d) { return TickedBoxes(d) == Every(); });
        op.steps.push_back(DialogOperator::ClosingClick(OkButton));
        ASSERT_TRUE(dialog.RunImport());
        EXPECT_TRUE(op.steps.empty());
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].caption, "Import Parameters");
        EXPECT_EQ(dialog.GetImport().GetImportedParts(), AllParameterParts) << Joined(dialog.GetImport().GetProblems());
        EXPECT_TRUE(dialog.NeedsReconnect());
    }
    EXPECT_EQ(ReadFile(MacroFolder() / "M6.txt"), "(tool change)\nM5\n[not a section]\n");
    save();
    EXPECT_EQ(ReadFile(path), first);
}

TEST_F(ParaFileDialogTest, CreateIconWritesAPackageAndALauncherThatStartsTheProgramWithIt)
{
    LoadTableFixtures();
    TempDir home;
    ScopedEnv homeEnv("HOME", home.Path().string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", (home.Path() / "config").string());
    TheGuiParameters.ExportParaPath = PackagePath("backup.ini");
    const Finder nameField = [](wxDialog& d) -> wxWindow* { return Form(d).GetIconNameField(); };
    const Finder createIcon = [](wxDialog& d) -> wxWindow* { return Form(d).GetCreateIconButton(); };

    ParaFileDialog dialog(nullptr);
    DialogOperator op;
    // A name of nothing usable: the warning, then the request for a name.
    op.boxAnswers = {wxID_YES, wxID_OK, wxID_YES, wxID_OK};
    op.steps.push_back(DialogOperator::Type(nameField, "../.."));
    op.steps.push_back(DialogOperator::Click(createIcon, [&op](wxDialog&) { return op.boxes.size() >= 2; }));
    op.steps.push_back(Check([](wxDialog& d) {
        EXPECT_EQ(Form(d).GetIconNameField()->GetValue(), "");
        EXPECT_EQ(wxWindow::FindFocus(), Form(d).GetIconNameField());
    }));
    // Only the tool list and the offsets in the icon.
    op.steps.push_back(DialogOperator::Click(SelectAllBox, [](wxDialog& d) { return TickedBoxes(d).empty(); }));
    for (size_t box : {1, 2})
        op.steps.push_back(DialogOperator::Click([box](wxDialog& d) -> wxWindow* { return Form(d).GetPartBox(box); },
                                                 [box](wxDialog& d) { return Form(d).GetPartBox(box)->GetValue(); }));
    op.steps.push_back(DialogOperator::Type(nameField, "my config"));
    op.steps.push_back(DialogOperator::Click(createIcon, [&op](wxDialog&) { return op.boxes.size() >= 4; }));
    op.steps.push_back(Check([](wxDialog& d) { EXPECT_EQ(Form(d).GetIconNameField()->GetValue(), "my_config"); }));
    op.steps.push_back(DialogOperator::ClosingKey(FileField, WXK_ESCAPE));
    EXPECT_FALSE(dialog.RunExport(AllParameterParts)) << "the icon is no export";
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 4u);
    EXPECT_EQ(op.boxes[0].caption, "Desktop-Icon warning");
    EXPECT_EQ(op.boxes[1].message, "Please provide a name for the icon");
    EXPECT_EQ(op.boxes[3].caption, "Save Desktop Icon");
    EXPECT_EQ(op.boxes[3].message, "Icon file created successfully");
    EXPECT_FALSE(fs::exists(PackagePath("backup.ini")));

    const std::string package = (ParameterFolder() / "my_config.ini").string();
    EXPECT_EQ(OfferedPackageParts(package), PartToolList | PartOffsets);
    const std::string launcher = (home.Path() / "Desktop" / "my_config.desktop").string();
    const LauncherCommand command = ReadLauncherBack(launcher);
    ASSERT_TRUE(command.ok) << home.Read("Desktop/my_config.desktop");
    EXPECT_EQ(command.name, "my_config");
    EXPECT_EQ(command.argv, (std::vector<std::string>{GetExecutablePath(), package}));
    EXPECT_EQ(command.workingDir, GetProgramDir());
    const ProcessOutput check = RunProcess({"desktop-file-validate", launcher}, std::chrono::seconds(30));
    ASSERT_EQ(check.startError, 0) << "desktop-file-validate (desktop-file-utils) is needed for this test";
    EXPECT_EQ(check.exitCode, 0) << check.output;
}
