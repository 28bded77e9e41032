// The main window's parameter packages and run-time counters: File > Export settings with
// every part on a machine with a module sets the full-backup flag, after which the
// configuration's backup advice, once switched off, stays off; File > Import settings of a
// package of tools and offsets offers just those, and OK brings the tools, the offsets and
// the preview into the window and shows the tool notice, while Cancel changes no file; both
// commands check their rights themselves; a demo run advances both times, and the reset
// of the user time needs its right.
#include "app/FrameIds.h"
#include "configgui/ConfigDialog.h"
#include "coregui/DontAnoyMsgBox.h"
#include "input/Hotkeys.h"
#include "machine/ToolTable.h"
#include "users/MachineTimer.h"
#include "users/ParameterPackage.h"
#include "users/UserManagement.h"
#include "usersgui/ParaFileDialog.h"
#include "view3d/GCodeGrafic.h"
#include "view3d/ToolPathBuilder.h"

#include "DialogOperator.h"
#include "NoticeSteps.h"
#include "FrameFixture.h"
#include "ModuleFrameFixture.h"
#include "UserFrameFixture.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {


ParaFileDialog& Form(wxDialog& d) { return dynamic_cast<ParaFileDialog&>(d); }
const DialogOperator::Finder OkButton = [](wxDialog& d) -> wxWindow* { return Form(d).GetOkButton(); };

void Command(wxWindow* frame, wxWindowID id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    frame->ProcessWindowEvent(command);
}

std::set<std::string> TickedBoxes(wxDialog& d)
{
    std::set<std::string> ticked;
    for (size_t i = 0; i < PackagePartBoxes::Count; ++i)
        if (Form(d).GetPartBox(i)->GetValue()) ticked.insert(PackagePartBoxes::Boxes()[i].caption);
    return ticked;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return files;
}

// Saves the machine configuration; the backup advice, when it comes, is answered with OK
// after ticking "Don't display this message again".
DialogOperator::Step SaveConfiguration()
{
    return DialogOperator::ClosingClick(
        [](wxDialog& d) -> wxWindow* { return dynamic_cast<ConfigDialog&>(d).GetControls().save; });
}

// With the hotkey table, which the application makes before the window and the window
// takes over: a full export carries it.
class PackagesModuleFrameTest : public ModuleFrameTest {
protected:
    void SetUp() override
    {
        TheHotkeys = new Hotkeys();
        ModuleFrameTest::SetUp();
    }
    void TearDown() override
    {
        ModuleFrameTest::TearDown();
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
};

} // namespace

TEST_F(PackagesModuleFrameTest, ExportingEveryPartSetsTheFullBackupFlagAndTheAdviceStaysOff)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    TempDir packages;
    const std::string path = (packages.Path() / "full.ini").string();
    TheGuiParameters.ExportParaPath = path;
    ASSERT_FALSE(TheGuiParameters.FullBackupDone);
    {
        DialogOperator op;
        op.onOpen = [](wxDialog& d) {
            EXPECT_EQ(d.GetTitle(), "Export Parameters");
            std::set<std::string> every;
            for (const auto& box : PackagePartBoxes::Boxes()) every.insert(box.caption);
            EXPECT_EQ(TickedBoxes(d), every) << "the module addresses among them";
            EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_CHECKED);
        };
        op.steps = {DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshot(&d, "export")); }),
                    DialogOperator::ClosingClick(OkButton)};
        Command(frame, ID_MENU_EXPORT_SETTINGS);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.opened, 1);
    }
    EXPECT_TRUE(TheGuiParameters.FullBackupDone);
    EXPECT_EQ(LogCount("UserAction: MenuExport"), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("ControllerAdr=" + FormatMac(ModuleMac)), std::string::npos) << "with the module's address";
    EXPECT_EQ(frame->GetModalDepth(), 0);

    // The first Save after it advises the backup; switched off there, it stays off.
    {
        DialogOperator op;
        op.steps = {SaveConfiguration(), AnswerNotice(true)};
        Command(frame, ID_MENU_MACHINE);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.opened, 2);
    }
    {
        DialogOperator op;
        op.steps = {SaveConfiguration()};
        Command(frame, ID_MENU_MACHINE);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.opened, 1) << "no advice after a full backup";
    }
}

namespace {

// A window on the simulated machine with a loaded program, and a package of a tool and
// the work offset G54 (named "fixture plate", 50 mm along X) made on the same machine.
class ImportFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        if (HasFatalFailure()) return;
        ToolRecord drill;
        drill.numT = 7;
        drill.name = "drill 4.2";
        drill.dia1 = 4.2;
        drill.len1 = 40;
        GlobalToolTable.InsertOrReplace(drill);
        TheMachineConfig.WorkOffsets[0] = Axes({50, 0, 0});
        TheMachineConfig.OffsetComments[0] = std::string("fixture plate");
        package_ = (packages_.Path() / "tools.ini").string();
        ASSERT_TRUE(ExportParameters(package_, PartToolList | PartOffsets));
        // The machine as it stands before the import: no tools, G54 at zero.
        GlobalToolTable.Clear();
        TheMachineConfig.WorkOffsets[0] = AxisVector();
        TheMachineConfig.OffsetComments[0] = std::string();
        TheGuiParameters.ExportParaPath = package_;
        frame->LoadNcFile(root_.Write("part.nc", "%\nG54 G0 X0 Y0\nG1 X10 F600\nM30\n").string(), "");
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        GlobalToolTable.Clear();
    }
    double PathStartX() const
    {
        Point3D min, max;
        frame->GetView()->GetExtents(min, max);
        return min.x;
    }
    wxString G54Entry() const { return dynamic_cast<wxChoice*>(frame->FindWindow(ID_CHOICE2))->GetString(1); }

    TempDir packages_;
    std::string package_;
};

} // namespace

TEST_F(ImportFrameTest, ToolsAndOffsetsComeIntoTheWindowWithTheToolNotice)
{
    ASSERT_NEAR(PathStartX(), 0.0, 1e-6);
    ASSERT_EQ(frame->GetView()->GetBuilder().Tools().FindIndex(7), 0);
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        if (!dynamic_cast<ParaFileDialog*>(&d)) return;
        EXPECT_EQ(TickedBoxes(d), (std::set<std::string>{"Tool list", "Offset positions"}));
        EXPECT_EQ(Form(d).GetSelectAllBox()->Get3StateValue(), wxCHK_UNDETERMINED);
    };
    op.steps = {DialogOperator::ClosingClick(OkButton),
                // The notice of the new tool list.
                AnswerNotice(false, [](DontAnoyMsgBox& box) { EXPECT_TRUE(SaveScreenshot(&box, "notice")); })};
    std::string notice;
    op.onOpen = [&, check = op.onOpen](wxDialog& d) {
        check(d);
        if (auto* box = dynamic_cast<DontAnoyMsgBox*>(&d)) notice = box->GetTitle().utf8_string();
    };
    Command(frame, ID_MENU_IMPORT_SETTINGS);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2);
    EXPECT_EQ(notice, "Important information");
    // The tools in the 3D view's list, the offset's comment in the offset choices, the
    // preview built again at the new offset.
    const ViewToolList& tools = frame->GetView()->GetBuilder().Tools();
    ASSERT_GT(tools.FindIndex(7), 0);
    EXPECT_EQ(tools.At(tools.FindIndex(7)).name, "drill 4.2");
    EXPECT_EQ(G54Entry(), "G54 (fixture plate)");
    EXPECT_NEAR(PathStartX(), 50.0, 1e-6);
    EXPECT_FALSE(Messages("axis limit"));
    EXPECT_EQ(frame->GetModalDepth(), 0);
    SaveScreenshot(frame);
}

TEST_F(ImportFrameTest, CancelLeavesEveryFileAsItWas)
{
    // The machine timer's first tick stores its counters: before the snapshot, not within.
    frame->GetMachineTimer()->Tick(false);
    const auto before = FilesBelow(root_.Path());
    for (wxWindowID command : {ID_MENU_IMPORT_SETTINGS, ID_MENU_EXPORT_SETTINGS}) {
        DialogOperator op;
        op.steps = {DialogOperator::ClosingKey([](wxDialog& d) -> wxWindow* { return Form(d).GetFileField(); },
                                               WXK_ESCAPE)};
        Command(frame, command);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.opened, 1);
    }
    // (The log is the one file that grows.)
    auto after = FilesBelow(root_.Path());
    const std::string log = (root_.Path() / "log.txt").string();
    after.erase(log);
    auto expected = before;
    expected.erase(log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(frame->GetView()->GetBuilder().Tools().FindIndex(7), 0);
    EXPECT_NE(G54Entry(), "G54 (fixture plate)");
}

namespace {

// The window with the user management and a user of the test's rights.
class CountersFrameTest : public UserFrameTest {
protected:
    std::string Field(wxWindowID id) const
    {
        return dynamic_cast<wxTextCtrl*>(frame->FindWindow(id))->GetValue().utf8_string();
    }
    void ClickReset()
    {
        wxCommandEvent click(wxEVT_BUTTON, ID_BITMAPBUTTON40);
        click.SetEventObject(frame->FindWindow(ID_BITMAPBUTTON40));
        frame->FindWindow(ID_BITMAPBUTTON40)->GetEventHandler()->ProcessEvent(click);
    }
};

} // namespace

TEST_F(CountersFrameTest, ExportAndImportCheckTheirRightsThemselves)
{
    // Neither right: the commands, however they come, open nothing.
    LogInWith({SECURITY::MenuHelp});
    EXPECT_FALSE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_EXPORT_SETTINGS));
    EXPECT_FALSE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_IMPORT_SETTINGS));
    {
        DialogOperator op;
        messages.clear();
        Command(frame, ID_MENU_EXPORT_SETTINGS);
        Command(frame, ID_MENU_IMPORT_SETTINGS);
        EXPECT_EQ(op.opened, 0);
        ASSERT_EQ(messages.size(), 2u);
        for (const auto& message : messages) EXPECT_EQ(message.text, NoRights);
    }
    // Only the import's right (10010500): the import opens, the export does not.
    LogInWith({10010500});
    EXPECT_TRUE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_IMPORT_SETTINGS));
    EXPECT_FALSE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_EXPORT_SETTINGS));
    {
        DialogOperator op;
        messages.clear();
        op.onOpen = [](wxDialog& d) { EXPECT_EQ(d.GetTitle(), "Import Parameters"); };
        op.steps = {DialogOperator::ClosingKey(nullptr, WXK_ESCAPE)};
        Command(frame, ID_MENU_IMPORT_SETTINGS);
        Command(frame, ID_MENU_EXPORT_SETTINGS);
        EXPECT_EQ(op.opened, 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, NoRights);
    }
    // And the export's (10010600).
    LogInWith({10010600});
    {
        DialogOperator op;
        op.onOpen = [](wxDialog& d) { EXPECT_EQ(d.GetTitle(), "Export Parameters"); };
        op.steps = {DialogOperator::ClosingKey(nullptr, WXK_ESCAPE)};
        Command(frame, ID_MENU_EXPORT_SETTINGS);
        EXPECT_EQ(op.opened, 1);
    }
}

TEST_F(CountersFrameTest, ADemoRunAdvancesBothTimesAndTheUserTimeResetNeedsItsRight)
{
    LogInWith({SECURITY::MenuHelp});
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON40)->IsEnabled());
    // A run of 20 s on the simulated machine, until the 1 s timer has counted two seconds.
    ActiveBackEnd.load()->RunText("G1 X20 F60");
    ASSERT_TRUE(PumpUntil([&] { return Field(ID_TEXTCTRL2) >= "000-00:00:02  "; }, std::chrono::seconds(30)))
        << Field(ID_TEXTCTRL2);
    ActiveBackEnd.load()->Break(true);
    ASSERT_TRUE(PumpUntil([] { return !ActiveBackEnd.load()->IsBusy(); }));
    const std::string total = frame->GetMachineTimer()->GetTotalRunTime();
    EXPECT_GE(total, "000-00:00:02  ");
    EXPECT_EQ(frame->GetMachineTimer()->GetUserRunTime(), total);
    // Both fields are wide enough for the whole time, seconds included, also with
    // four-digit days.
    for (wxWindowID id : {ID_TEXTCTRL2, ID_TEXTCTRL3}) {
        auto* field = dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
        EXPECT_GT(field->GetSize().x, field->GetTextExtent("1000-00:00:00  ").x) << id;
    }

    // Without the right the reset is refused, however the click comes.
    messages.clear();
    ClickReset();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);
    EXPECT_EQ(frame->GetMachineTimer()->GetUserRunTime(), total);

    // With "Reset Timer" (13040000) the button is enabled and the field shows 0 at once;
    // the total stays.
    LogInWith({13040000});
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON40)->IsEnabled());
    ClickReset();
    EXPECT_EQ(Field(ID_TEXTCTRL2), "000-00:00:00  ");
    EXPECT_EQ(frame->GetMachineTimer()->GetUserRunTime(), "000-00:00:00  ");
    EXPECT_EQ(frame->GetMachineTimer()->GetTotalRunTime(), total);
    EXPECT_GE(LogCount("User Runtimer cleared"), 1);
}
