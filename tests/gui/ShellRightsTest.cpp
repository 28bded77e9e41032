// The main window's modal sections, rights and small commands in a real window: menu
// items and page controls follow the logged-in user, the soft-limit switch locks, a
// refused page leaves the window on a page the user may see, nested dialogs pause the
// hotkeys once, losing the activation stops a jog, the on-screen keyboard starts once
// and the manuals open through the desktop's opener.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/KeyEventFilter.h"
#include "core/Folders.h"
#include "core/GuiParameters.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/RunControl.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"
#include "FakeDesktop.h"
#include "FrameFixture.h"
#include "UserFrameFixture.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/toolbar.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace FrameIds;

namespace {

class ShellTest : public UserFrameTest {
protected:
    bool MenuEnabled(wxWindowID id) const { return frame->GetKeptMenuBar()->IsEnabled(id); }
    wxCheckBox* SoftLimitBox(wxWindowID id) const { return dynamic_cast<wxCheckBox*>(frame->FindWindow(id)); }
    void SelectPage(int page)
    {
        frame->GetNotebook()->SetSelection(static_cast<size_t>(page));
        PumpPending();
    }
    void Command(wxWindowID id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
    }
    std::string Log() const { return root_.Read("log.txt"); }
};

// The hotkey table as the modal sections see it.
class CountingHotkeys : public KeyCommandTarget {
public:
    bool IsEnabled() const override { return enabled; }
    void Enable(bool on) override
    {
        enabled = on;
        (on ? resumed : paused)++;
    }
    bool DispatchEvent(wxKeyEvent&) override { return false; }
    bool enabled = true;
    int paused = 0;
    int resumed = 0;
};

} // namespace

TEST_F(ShellTest, MenuItemsAndPageControlsFollowTheLoggedInUser)
{
    // The Default User at start: the File menu, offsets and the manuals, not the machine.
    EXPECT_TRUE(MenuEnabled(ID_MENU_OPEN_NC));
    EXPECT_TRUE(MenuEnabled(ID_MENU_LANGUAGE));
    EXPECT_TRUE(MenuEnabled(ID_MENU_USER_MANUAL));
    EXPECT_TRUE(MenuEnabled(ID_MENU_QUIT));
    EXPECT_TRUE(frame->FindWindow(ID_CHOICE2)->IsEnabled());

    // A user with only the Help menu and nothing special.
    LogInWith({SECURITY::MenuHelp});
    EXPECT_FALSE(MenuEnabled(ID_MENU_OPEN_NC));
    EXPECT_FALSE(MenuEnabled(ID_MENU_LANGUAGE));
    EXPECT_FALSE(MenuEnabled(ID_MENU_QUIT));
    EXPECT_TRUE(MenuEnabled(ID_MENU_USER_MANUAL));
    EXPECT_TRUE(MenuEnabled(ID_MENU_REFERENCE_MANUAL));
    for (wxWindowID id : {ID_CHOICE2, ID_CHOICE3, ID_CHOICE4, ID_BITMAPBUTTON40, ID_BITMAPBUTTON41, ID_BITMAPBUTTON25,
                          ID_BITMAPBUTTON42})
        EXPECT_FALSE(frame->FindWindow(id)->IsEnabled()) << frame->FindWindow(id)->GetName();
    EXPECT_FALSE(frame->GetGuiHandler().IsEnabled(23)) << "the offset buttons by their own right";
    EXPECT_TRUE(messages.empty()) << "enabling asks silently";

    // The superuser: everything that this version offers, but never what it lacks, and
    // Quit stays off while the power button stands in its place.
    TheGuiParameters.PowerButtonShow = true;
    users_->SetCurrentUser(kUserSuperuser);
    EXPECT_TRUE(MenuEnabled(ID_MENU_OPEN_NC));
    EXPECT_TRUE(frame->FindWindow(ID_CHOICE2)->IsEnabled());
    EXPECT_FALSE(MenuEnabled(ID_MENU_QUIT));
    EXPECT_TRUE(MenuEnabled(ID_MENU_ABOUT));
    EXPECT_TRUE(MenuEnabled(ID_MENU_SUPPORT_REQUEST));
    EXPECT_FALSE(MenuEnabled(ID_MENU_UPDATE)) << "no newer release was found";
    EXPECT_TRUE(MenuEnabled(ID_MENU_CAMERAS));
    EXPECT_TRUE(MenuEnabled(ID_MENU_USERS));
}

TEST_F(ShellTest, SoftLimitSwitchIsLockedWithoutTheRightAndBackOnOnTheProgramPage)
{
    MachineState* machine = ActiveMachineState.load();
    // The Default User may switch them off: a box unticked switches the limits off.
    ASSERT_TRUE(SoftLimitBox(ID_CHECKBOX1)->IsEnabled());
    SelectPage(Corvanto2Frame::PageJogSetup);
    SoftLimitBox(ID_CHECKBOX1)->SetValue(false);
    wxCommandEvent untick(wxEVT_CHECKBOX, ID_CHECKBOX1);
    untick.SetInt(0);
    SoftLimitBox(ID_CHECKBOX1)->ProcessWindowEvent(untick);
    EXPECT_FALSE(machine->GetSoftLimitsOn());
    EXPECT_FALSE(SoftLimitBox(ID_CHECKBOX2)->GetValue()) << "both boxes show the state";
    SelectPage(Corvanto2Frame::PageProgram);
    EXPECT_TRUE(machine->GetSoftLimitsOn()) << "the program page switches them on again";
    EXPECT_TRUE(SoftLimitBox(ID_CHECKBOX2)->GetValue());

    // Enforced by the configuration, or the right missing: locked on.
    for (const bool enforced : {true, false}) {
        TheGeneralConfig.EnforceSoftLimits = enforced;
        if (!enforced) LogInWith({SECURITY::Screen});
        frame->RefreshUserRights(false);
        for (wxWindowID id : {ID_CHECKBOX1, ID_CHECKBOX2}) {
            EXPECT_FALSE(SoftLimitBox(id)->IsEnabled()) << enforced;
            EXPECT_TRUE(SoftLimitBox(id)->GetValue()) << enforced;
        }
        SoftLimitBox(ID_CHECKBOX2)->ProcessWindowEvent(untick);
        EXPECT_TRUE(machine->GetSoftLimitsOn()) << "unticking is impossible, enforced " << enforced;
    }
    EXPECT_NE(Log().find("UserAction: SoftLimits"), std::string::npos);
}

TEST_F(ShellTest, RefusedPageKeepsTheWindowOnAPageTheUserMaySee)
{
    wxNotebook* notebook = frame->GetNotebook();
    LogInWith({SECURITY::ScreenSetup, SECURITY::ScreenCustom});
    SelectPage(Corvanto2Frame::PageJogSetup);
    ASSERT_EQ(notebook->GetSelection(), Corvanto2Frame::PageJogSetup);

    // The Diagnostics tab without its right: asked once, back to Jog/Setup, its tool on.
    SelectPage(Corvanto2Frame::PageDiagnostics);
    EXPECT_EQ(notebook->GetSelection(), Corvanto2Frame::PageJogSetup);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);
    EXPECT_EQ(messages[0].caption, "User management");
    EXPECT_TRUE(frame->GetPageToolBar()->GetToolState(ID_TOOL_JOG));
    EXPECT_FALSE(frame->GetPageToolBar()->GetToolState(ID_TOOL_DIAG));

    // The page shown was taken away too (another user): no ping-pong between two refused
    // pages, the window lands on "Program" after one question.
    LogInWith({});
    messages.clear();
    wxCommandEvent diag(wxEVT_MENU, ID_TOOL_DIAG);
    frame->ProcessWindowEvent(diag);
    PumpPending();
    EXPECT_EQ(notebook->GetSelection(), Corvanto2Frame::PageProgram);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(frame->GetPageToolBar()->GetToolState(ID_TOOL_HOME));
}

TEST_F(ShellTest, NestedSectionsPauseTheHotkeysOnce)
{
    CountingHotkeys hotkeys;
    frame->SetHotkeyTable(&hotkeys);
    frame->SuspendInputDevices();
    frame->SuspendInputDevices();
    EXPECT_FALSE(hotkeys.enabled);
    frame->ResumeInputDevices();
    EXPECT_FALSE(hotkeys.enabled) << "the inner section closes, the outer is still open";
    frame->ResumeInputDevices();
    EXPECT_TRUE(hotkeys.enabled);
    EXPECT_EQ(hotkeys.paused, 1);
    EXPECT_EQ(hotkeys.resumed, 1);
    EXPECT_EQ(frame->GetModalDepth(), 0);
    frame->SetHotkeyTable(nullptr);
}

TEST_F(ShellTest, LosingTheActivationStopsAJog)
{
    frame->Hotkey_JogStart(0, 1, -1, -1, 0);
    ASSERT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualJog);
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->IsBusy(); }));
    wxActivateEvent gained(wxEVT_ACTIVATE, true);
    frame->ProcessWindowEvent(gained);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualJog) << "activation changes nothing";
    wxActivateEvent lost(wxEVT_ACTIVATE, false);
    frame->ProcessWindowEvent(lost);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    EXPECT_TRUE(PumpUntil([] { return !ActiveBackEnd.load()->IsBusy(); }));
}

TEST_F(ShellTest, KeyboardToolStartsTheConfiguredProgramOnce)
{
    TempDir bin;
    ArgvRecorder keyboard(bin, "keyboard");
    // A program that cannot start is told to the operator, and tried again at the next
    // press.
    TheGuiParameters.OnScreenKeyboard = (bin.Path() / "missing").string();
    CloseFrame();
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    messages.clear();
    Command(ID_TOOL_KEYB);
    EXPECT_NE(Log().find("on-screen keyboard \"" + TheGuiParameters.OnScreenKeyboard + "\" not started"),
              std::string::npos);
    ASSERT_EQ(messages.size(), 1u) << "the operator is told";
    EXPECT_EQ(messages[0].caption, "On-screen keyboard");
    EXPECT_NE(messages[0].text.find("\"" + TheGuiParameters.OnScreenKeyboard +
                                    "\" could not be started: the program is not installed"),
              std::string::npos)
        << messages[0].text;
    Command(ID_TOOL_KEYB);
    EXPECT_EQ(messages.size(), 2u) << "tried again";

    TheGuiParameters.OnScreenKeyboard = keyboard.Program().string();
    CloseFrame();
    frame = new Corvanto2Frame(nullptr);
    frame->Show();
    EXPECT_TRUE(frame->GetPageToolBar()->GetToolEnabled(ID_TOOL_KEYB));
    Command(ID_TOOL_KEYB);
    ASSERT_TRUE(keyboard.WaitForRun());
    EXPECT_TRUE(keyboard.Arguments().empty());
    // Once started it is not started again, even after it was closed: with the program
    // gone, a second start would fail and say so in the log.
    std::filesystem::remove(keyboard.Program());
    Command(ID_TOOL_KEYB);
    EXPECT_EQ(Log().find("on-screen keyboard \"" + keyboard.Program().string() + "\" not started"), std::string::npos);
}

TEST_F(ShellTest, ManualsOpenThroughTheDesktopOrSayWhyNot)
{
    const std::filesystem::path help = GetHelpDir();
    std::filesystem::create_directories(help);
    const std::filesystem::path manual = help / "Corvanto2_UserManualEnglish.pdf";
    std::ofstream(manual) << "%PDF-1.4\n";
    {
        FakeDesktop desktop;
        Command(ID_MENU_USER_MANUAL);
        ASSERT_TRUE(desktop.Opener().WaitForRun());
        EXPECT_EQ(desktop.Opener().Arguments(), std::vector<std::string>{manual.string()});
        EXPECT_NE(Log().find("Open PDF: " + manual.string()), std::string::npos);
    }
    {
        // The reference manual is the one the program ships: a PDF written for it.
        FakeDesktop desktop;
        Command(ID_MENU_REFERENCE_MANUAL);
        ASSERT_TRUE(desktop.Opener().WaitForRun());
        const std::string shipped = GetResourceSubDir("Help") + "/Corvanto2_ReferenceManualEnglish.pdf";
        EXPECT_EQ(desktop.Opener().Arguments(), std::vector<std::string>{shipped});
        std::ifstream pdf(shipped, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(pdf), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.rfind("%PDF-1.", 0), 0u);
        // Its title, in the document's metadata.
        EXPECT_NE(bytes.find("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Corvanto2 Reference Manual: G-code and "
                             "macros</rdf:li>"),
                  std::string::npos);
    }
    // Without the right, the command refuses aloud.
    LogInWith({});
    Command(ID_MENU_USER_MANUAL);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);
}

TEST_F(ShellTest, HotkeyRewindIsAsAvailableAsItsButton)
{
    const auto rewinds = [&] {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find("UserAction: Rewind"); at != std::string::npos; at = log.find("UserAction: Rewind", at + 1))
            ++n;
        return n;
    };
    frame->GetGuiHandler().SetEnabled(6, false);
    frame->DoRewind();
    EXPECT_EQ(rewinds(), 0);
    frame->GetGuiHandler().SetEnabled(6, true);
    frame->DoRewind();
    EXPECT_EQ(rewinds(), 1);
}

TEST_F(ShellTest, DoubleClickOnAStatusPictureReconnectsOnlyWhereItMay)
{
    const auto attempts = [&] {
        const std::string log = Log();
        int n = 0;
        const std::string line = "ConnectHardware: demo mode";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    // Demo mode as configured: with nothing configured the hardware dialog would come first.
    TheGeneralConfig.DemoMode = 1;
    frame->InitMachine();
    ASSERT_EQ(attempts(), 1);
    wxWindow* picture = frame->FindWindow(ID_STATICBITMAP5);
    ASSERT_TRUE(picture);
    const auto doubleClick = [&] {
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetEventObject(picture);
        picture->ProcessWindowEvent(click);
        PumpPending();
    };
    // Demo mode reconnects only when the configuration's demo mode is exactly 1.
    TheGeneralConfig.DemoMode = 3;
    doubleClick();
    EXPECT_EQ(attempts(), 1);
    TheGeneralConfig.DemoMode = 1;
    doubleClick();
    EXPECT_EQ(attempts(), 2);
    // Disconnected hardware reconnects whatever the demo mode; an emergency stop does not.
    TheGeneralConfig.DemoMode = 3;
    frame->GetRunControl().SetShownEStopState(RunControl::EStopDisconnected);
    doubleClick();
    EXPECT_EQ(attempts(), 3);
    frame->GetRunControl().SetShownEStopState(RunControl::EStopActive);
    doubleClick();
    EXPECT_EQ(attempts(), 3);
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.size() == 1; })) << "the progress dialog is gone";
}
