// The settings and information commands of the real window on the shipped mill in demo
// mode: GUI-Settings shows the power button after Save and its editor reaches "Edit
// NC-File", its reset brings the homing confirmation back; "Edit NC-File" on a program
// that cannot be read opens no editor; "Logfile options..." filters the log; About shows
// the version and the owner; each command checks its right itself.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/AboutDialog.h"
#include "dialogsgui/GUISettings.h"
#include "dialogsgui/LogDialog.h"
#include "runctlgui/CoordDisplay.h"
#include "runctlgui/TextDisplay.h"

#include "ArgvRecorder.h"
#include "DialogOperator.h"
#include "UserFrameFixture.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/notebook.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace FrameIds;

namespace {

// ProcessEvent runs the handler before it returns, so a modal dialog opened by the command has
// come and gone by the next line of a test. The DialogOperator that works the dialog must
// therefore exist, with its steps set, before this call. The event goes straight to the frame and
// doesn't pass through the menu item.
void SendSettingsCommand(wxWindow* frame, wxWindowID id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(command);
}

// The cast is to a reference, so a dialog of another type throws std::bad_cast instead of yielding
// a null pointer.
GUISettings& GuiSettingsOf(wxDialog& d)
{
    return dynamic_cast<GUISettings&>(d);
}

// These tests write to the global TheGuiParameters, directly or by saving a dialog, so the fixture
// copies it before each test and puts it back afterwards.
class SettingsDialogsFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        RunInDemoMode();
        // Copied last, so that the copy includes whatever the base setup and the switch to demo
        // mode do to the parameters.
        saved_ = TheGuiParameters;
    }
    void TearDown() override
    {
        // googletest calls TearDown after a failed ASSERT too, so a test that ends early still
        // hands the old parameters on.
        TheGuiParameters = saved_;
        MillFrameTest::TearDown();
    }
    // This has to be the last step of a list, as the click on OK ends the dialog that further
    // steps would need.
    static DialogOperator::Step SaveSettings()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); });
    }
    // A mouse click can only reach controls on the visible notebook page, so this step goes before
    // any click on a control of that page.
    static DialogOperator::Step SettingsPage(int page)
    {
        return DialogOperator::Do([page](wxDialog& d) { GuiSettingsOf(d).GetNotebook()->SetSelection(page); });
    }
    // The lines the log file gained since `from` bytes.
    std::string LogSince(size_t from)
    {
        // Pending log output has to reach log.txt first, or the newest lines could be missing from
        // what is read.
        wxLog::FlushActive();
        const std::string log = root_.Read("log.txt");
        // substr throws when its start lies beyond the end; a log that has not grown, or is
        // shorter than `from`, gives an empty string.
        return log.size() > from ? log.substr(from) : std::string();
    }

    static std::string GuiSettingsOnDisk()
    {
        // Binary mode keeps the "\r\n" line ends that the tests search for. A file that can't be
        // opened reads as an empty string, so those searches fail.
        std::ifstream in(std::filesystem::path(GetParameterDir()) / "GuiSettings.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    GuiParameters saved_;
};

} // namespace

TEST_F(SettingsDialogsFrameTest, GuiSettingsSaveShowsThePowerButtonAndCancelLeavesIt)
{
    wxWindow* power = frame->FindWindow(ID_BITMAPBUTTON62);
    // Without a hidden button at the start, the check after Save would prove nothing.
    ASSERT_FALSE(power->IsShown());
    DialogOperator op;
    op.onOpen = [](wxDialog& d) { EXPECT_EQ(d.GetTitle(), "GUI-Settings"); };
    op.steps = {SettingsPage(3),
                DialogOperator::Click([](wxDialog& d) -> wxWindow* { return GuiSettingsOf(d).GetPowerButtonBox(); },
                                      [](wxDialog& d) { return GuiSettingsOf(d).GetPowerButtonBox()->GetValue(); }),
                SaveSettings()};
    SendSettingsCommand(frame, ID_MENU_GUI_SETTINGS);
    // Steps left over would mean that the dialog closed, or never opened, before the list was
    // worked through.
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(power->IsShown());
    EXPECT_NE(GuiSettingsOnDisk().find("PowerButtonShow=1\r\n"), std::string::npos);
    EXPECT_EQ(frame->GetCloseState(), Corvanto2Frame::CloseOpen);
    EXPECT_FALSE(frame->GetKeptMenuBar()->IsEnabled(ID_MENU_QUIT)) << "the power button ends the program now";

    // Cancel after unticking changes nothing.
    DialogOperator cancel;
    cancel.steps = {SettingsPage(3), DialogOperator::Do([](wxDialog& d) {
                        // SetValue sends no checkbox event, so only the box itself changes before
                        // Cancel.
                        GuiSettingsOf(d).GetPowerButtonBox()->SetValue(false);
                    }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
    SendSettingsCommand(frame, ID_MENU_GUI_SETTINGS);
    EXPECT_TRUE(power->IsShown());
    EXPECT_TRUE(TheGuiParameters.PowerButtonShow);
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

TEST_F(SettingsDialogsFrameTest, TheExternalEditorOfTheSettingsGetsTheProgramAsOneArgument)
{
    // The blank in the editor's name and the blanks, quotes and $HOME in the program's name would
    // be split or expanded if the command were put together as plain shell text.
    ArgvRecorder editor(root_, "my editor");
    const std::string path = Load("it's a \"quoted\" part $HOME.nc", "%\nG0 X1\nM30\n");
    DialogOperator op;
    op.steps = {SettingsPage(3),
                DialogOperator::Click([](wxDialog& d) -> wxWindow* { return GuiSettingsOf(d).GetExternalEditorBox(); },
                                      [](wxDialog& d) { return GuiSettingsOf(d).GetExternalEditorBox()->GetValue(); }),
                // As "Select Editor" leaves it.
                DialogOperator::Do([&editor](wxDialog& d) {
                    GuiSettingsOf(d).GetEditorPathField()->ChangeValue(editor.Program().string());
                }),
                SaveSettings()};
    SendSettingsCommand(frame, ID_MENU_GUI_SETTINGS);
    ASSERT_TRUE(op.steps.empty());

    // A fresh operator starts its count of opened dialogs anew, apart from the settings dialog
    // above.
    DialogOperator none;
    frame->OnEditProgramButton();
    EXPECT_EQ(none.opened, 0) << "no built-in editor";
    ASSERT_TRUE(editor.WasRun());
    // Comparing the whole list checks the number of arguments as well as the text: one argument,
    // equal to the path character for character.
    EXPECT_EQ(editor.Arguments(), std::vector<std::string>{path});
}

TEST_F(SettingsDialogsFrameTest, AProgramThatCannotBeReadOpensNoEditorAndStaysAsItWas)
{
    TheGuiParameters.ExternerEditor = false;
    const std::string text = "%\nG0 X5\nM30\n";
    const std::string path = Load("locked.nc", text);
    // Locked only after Load, which has to read the file itself.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // Root reads every file: the reading goes as another user.
    const bool root = geteuid() == 0;
    // On Linux, setfsuid changes the identity for file access of the calling thread only, and
    // leaving 0 also drops root's power to override file modes.
    if (root) setfsuid(65534);
    // The result is kept and checked only after the identity is back; an ASSERT in between could
    // leave the test as the other user.
    const bool written = frame->EditNcFile(path, false);
    if (root) setfsuid(0);
    EXPECT_FALSE(written);
    EXPECT_EQ(op.opened, 0) << "no editor opened";
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "The file " + path + " could not be read.");
    // Reading the file back needs the permissions again.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(root_.Read("locked.nc"), text);
    EXPECT_EQ(frame->GetCodeList()->GetLineCount(), 3) << "the loaded program shows again";
}

TEST_F(SettingsDialogsFrameTest, ResettingDontShowAgainBringsTheHomingConfirmationBack)
{
    TheGuiParameters.SetDontAnoyFlag(HomeSingleAxisMsgId, true);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // The dialog is left with Cancel, so the reset has to take effect at once and not through
    // Save.
    op.steps = {SettingsPage(3), DialogOperator::Do([](wxDialog& d) { GuiSettingsOf(d).OnResetDontAnoyFlags(); }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
    SendSettingsCommand(frame, ID_MENU_GUI_SETTINGS);
    ASSERT_TRUE(op.steps.empty());

    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageDiagnostics);
    wxBitmapButton* homeZ = frame->GetCoordDisplay(Corvanto2Frame::PageDiagnostics)->GetRowButton(2);
    DialogOperator homing;
    std::string asked;
    homing.onOpen = [&](wxDialog& d) { asked = d.GetTitle().utf8_string(); };
    // Cancel answers the confirmation, so the test doesn't go on to home the axis.
    homing.steps = {DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
    ASSERT_TRUE(Click(homeZ));
    // Unlike a command sent with ProcessEvent, the mouse click is waited for by pumping events
    // until the dialog has opened and its step is done.
    ASSERT_TRUE(PumpUntil([&] { return homing.opened > 0 && homing.steps.empty(); }));
    EXPECT_EQ(asked, "Homing");
}

TEST_F(SettingsDialogsFrameTest, LogfileOptionsWithOnlyTrajectoryPlanning)
{
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        // The stored filter: user actions, "(4) Messages".
        EXPECT_EQ(dynamic_cast<LogDialog&>(d).GetCategoryMask(), 0x10);
        EXPECT_EQ(dynamic_cast<LogDialog&>(d).GetPriority(), 3);
    };
    op.steps = {DialogOperator::Do([](wxDialog& d) {
                    wxCheckListBox* list = dynamic_cast<LogDialog&>(d).GetCategoryList();
                    // Unticking entry 0 and ticking entry 2 turns the mask from 0x10 into 0x800,
                    // which the settings file holds in decimal as 2048.
                    list->Check(0, false);
                    list->Check(2, true);
                    dynamic_cast<LogDialog&>(d).GetPriorityChoice()->SetSelection(7);
                }),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    SendSettingsCommand(frame, ID_MENU_LOGFILE_OPTIONS);
    ASSERT_TRUE(op.steps.empty());
    EXPECT_EQ(TheGuiParameters.LogMask, 0x800);
    EXPECT_EQ(TheGuiParameters.LogLevel, 7);
    EXPECT_NE(GuiSettingsOnDisk().find("LogMask=2048\r\n"), std::string::npos);

    wxLog::FlushActive();
    // The size is taken after a flush, so that earlier lines still pending don't count as added.
    const size_t from = root_.Read("log.txt").size();
    // Against the mask 0x800, 0x13 and 0x43 share no bit and are dropped, while 0x807 does and is
    // written. 0x8013 shares none either, yet has to appear.
    LogMessage(0x13, "a user action line");
    LogMessage(0x807, "a trajectory line");
    LogMessage(0x8013, "a line that passes always");
    LogMessage(0x43, "a position line");
    const std::string added = LogSince(from);
    EXPECT_EQ(added.find("a user action line"), std::string::npos) << added;
    EXPECT_EQ(added.find("a position line"), std::string::npos) << added;
    EXPECT_NE(added.find("a trajectory line"), std::string::npos) << added;
    EXPECT_NE(added.find("a line that passes always"), std::string::npos) << added;
}

TEST_F(SettingsDialogsFrameTest, AboutShowsTheVersionAndTheOwner)
{
    // The owner's data must be stored before the command, since onOpen compares the fields as soon
    // as the dialog is up.
    SetParaText(DealerFile, "CustomerName", "Hanna Berg");
    SetParaText(DealerFile, "CustomerAddress", "Mill Lane 4");
    SetParaText(DealerFile, "CustomerEmail", "hanna@berg.example");
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        auto& about = dynamic_cast<AboutDialog&>(d);
        EXPECT_EQ(about.GetUserNameField()->GetValue(), "Hanna Berg");
        EXPECT_EQ(about.GetAddressField()->GetValue(), "Mill Lane 4");
        EXPECT_EQ(about.GetEmailField()->GetValue(), "hanna@berg.example");
        EXPECT_EQ(about.GetVersionField()->GetValue(), ProgramVersion);
    };
    op.steps = {DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d); }), DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    SendSettingsCommand(frame, ID_MENU_ABOUT);
    EXPECT_EQ(op.opened, 1);
    EXPECT_TRUE(op.steps.empty());
}

namespace {

// Adds nothing to its base; it gives the rights tests a suite name of their own.
class SettingsRightsFrameTest : public UserFrameTest {};

} // namespace

TEST_F(SettingsRightsFrameTest, EachCommandChecksItsRight)
{
    LogInWith({});
    DialogOperator op;
    // Emptied after the login, so that the count below covers only the three refusals.
    messages.clear();
    for (wxWindowID id : {ID_MENU_GUI_SETTINGS, ID_MENU_LOGFILE_OPTIONS, ID_MENU_ABOUT})
        SendSettingsCommand(frame, id);
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& message : messages) EXPECT_EQ(message.text, NoRights);

    // With this single right About opens and leaves no message, so the refusal above came from the
    // missing right.
    LogInWith({SECURITY::MenuHelpAbout});
    messages.clear();
    op.steps = {DialogOperator::ClosingKey(nullptr, WXK_ESCAPE)};
    SendSettingsCommand(frame, ID_MENU_ABOUT);
    EXPECT_EQ(op.opened, 1);
    EXPECT_TRUE(messages.empty());
}
