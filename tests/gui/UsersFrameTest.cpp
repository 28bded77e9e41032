// The user accounts in the running window: "Login..." as the Administrator opens the menus
// and pages of its rights and names it in the status bar; "User..." copies the Default
// User and takes "Jog Axis Z" from the copy, after which the copy, logged in, is refused a
// Z jog by the button, by its hotkey and by a pendant's key, each with the rights message,
// while X jogs; Cancel in "User..." leaves Users.txt as it was; "Logout..." leaves no
// interaction and no user dialog.
#include "pendant/HidTransport.h"
#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "input/Hotkeys.h"
#include "input/RCEvent.h"
#include "machine/BackEnd.h"
#include "users/UserManagement.h"
#include "usersgui/UserDialog.h"
#include "widgets/wxCheckTree.h"

#include "DialogOperator.h"
#include "FakeHidTransport.h"
#include "FrameFixture.h"
#include "UserDialogSteps.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>

using namespace FrameIds;
using std::chrono::milliseconds;

namespace {

// Commands of the hotkey table.
constexpr int JogXPlusCommand = 0;
constexpr int JogZPlus = 4;
constexpr int JogZMinus = 5;
// The pendant's key that the test assigns to "Jog Z-".
constexpr int PendantKey = 21;

using UserDialogSteps::Choose;
using UserDialogSteps::ClickBox;

UserDialog& Users(wxDialog& d) { return UserDialogSteps::Of(d); }

// Fixture for the user accounts: it owns the user management and the fake HID transport and
// publishes both, with the hotkey table, through globals and an install call before the window is
// built. The tests then act as the operator would: Command() opens dialogs that a DialogOperator
// answers, and key, pendant and mouse helpers feed input. Results are read from users_, the status
// bar, messages, the log and Users.txt.
class UsersFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        // As the application: the hotkey table and the user management exist before the
        // window.
        TheHotkeys = new Hotkeys();
        // This has to come before the base SetUp, so that the window finds the fake in place of
        // real devices from its first moment.
        HidTransport::Install(transport_);
        Corvanto2FrameTest::SetUp();
        MarkHomed();
    }
    void TearDown() override
    {
        // The base goes first, while the hotkey table and the user management still exist, because
        // the window may use both as it closes. Only then are they taken down.
        Corvanto2FrameTest::TearDown();
        HidTransport::Install(nullptr);
        delete TheHotkeys;
        TheHotkeys = nullptr;
        // The global is cleared before its owner frees the object, so it never points at a deleted
        // user management.
        TheUserManagement = nullptr;
        users_.reset();
    }
    // Runs within the base SetUp, before the window is built. The user management is therefore
    // ready when the window first asks for rights, and the base's own configuration is done before
    // it is made.
    void ConfigureMachine() override
    {
        Corvanto2FrameTest::ConfigureMachine();
        users_ = std::make_unique<UserManagement>();
        TheUserManagement = users_.get();
    }
    bool MenuEnabled(wxWindowID id) const { return frame->GetKeptMenuBar()->IsEnabled(id); }
    std::string UserField() const { return frame->GetStatusBar()->GetStatusText(1).utf8_string(); }
    // The event is handled before ProcessWindowEvent returns, so a modal dialog it opens is also
    // closed by then; a DialogOperator with its steps must stand before the call. The event goes
    // straight to the frame, which means a command runs even when its menu item is disabled.
    void Command(wxWindowID id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
        PumpPending();
    }
    // "Login..." for the user of this name, with the password typed.
    void LogInThroughTheMenu(const std::string& name, const wxString& password = {})
    {
        DialogOperator op;
        const DialogOperator::Finder field = [](wxDialog& d) { return d.FindWindow("ID_TEXTCTRL2"); };
        op.steps = {DialogOperator::Do([name](wxDialog& d) {
                        auto* choice = dynamic_cast<wxChoice*>(d.FindWindow("ID_CHOICE1"));
                        // FindString gives wxNOT_FOUND for an unknown name, which leaves nothing
                        // selected. SetSelection sends no choice event, so the dialog has to read
                        // the selection itself.
                        choice->SetSelection(choice->FindString(wxString::FromUTF8(name)));
                    })};
        // Without a password the typing step is left out, and Return in the untouched field closes
        // the dialog.
        if (!password.empty()) op.steps.push_back(DialogOperator::Type(field, password));
        op.steps.push_back(DialogOperator::ClosingKey(field, WXK_RETURN));
        Command(ID_MENU_LOGIN);
        EXPECT_EQ(op.opened, 1);
        // Steps left over would mean that the dialog closed early or that a control was not found.
        EXPECT_TRUE(op.steps.empty());
    }
    // Counted from 0: 0 is X and 2 is Z.
    static double Axis(int n) { return ActiveBackEnd.load()->GetCurrentPosition()[n]; }
    static bool Busy() { return ActiveBackEnd.load()->IsBusy(); }
    // A remote control is plugged in and found: the window takes its events.
    void PlugInRemoteControl()
    {
        // The device must be in the transport before detection looks for it. A failing ASSERT here
        // ends only this helper, not the test that called it.
        transport_->AddDevice(FakeHidTransport::Entry("/dev/hidraw-rc", 0x015C, 0x0100, 0));
        frame->DetectRemoteControls();
        ASSERT_NE(frame->GetPendant(), nullptr);
    }
    // A pendant's key pressed and released, as its reader posts it.
    void PendantKeyPress(int code)
    {
        // The release follows at once, so a jog that wrongly started would not be left running
        // into the next check.
        for (const bool pressed : {true, false}) {
            RCEvent event(RCEventType, RC_DATA_EVENT);
            event.SetChangeMask(RCKey).SetKeyCode(code).SetKeyPressed(pressed);
            frame->GetEventHandler()->ProcessEvent(event);
        }
    }
    // A mouse press on the jog button, with the mouse over it, as a click delivers it.
    void PressJogButton(wxWindowID id)
    {
        wxWindow* button = frame->FindWindow(id);
        const wxRect r = button->GetScreenRect();
        // The pointer is really moved, as the handmade events below do not move it, and the loop
        // is pumped until it has arrived over the button.
        wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        PumpUntil([&] { return r.Contains(wxGetMousePosition()); });
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(button);
        // Handed directly to the button's handler, which the refusal test needs: there the Z
        // button is disabled, and an ordinary click would not reach it.
        button->GetEventHandler()->ProcessEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(up);
    }

    std::unique_ptr<UserManagement> users_;
    // Shared with the transport layer between Install(transport_) and Install(nullptr); tests add
    // devices through this pointer while the window runs.
    std::shared_ptr<FakeHidTransport> transport_ = std::make_shared<FakeHidTransport>();
};

} // namespace

TEST_F(UsersFrameTest, LoginAsAdministratorOpensItsMenusAndNamesItInTheStatusBar)
{
    EXPECT_EQ(UserField(), "User: Default User");
    EXPECT_TRUE(MenuEnabled(ID_MENU_LOGIN));
    EXPECT_TRUE(MenuEnabled(ID_MENU_LOGOUT));
    EXPECT_TRUE(MenuEnabled(ID_MENU_USERS));
    for (wxWindowID id : {ID_MENU_HOTKEYS, ID_MENU_MACROS, ID_MENU_AXIS_SCALE})
        EXPECT_FALSE(MenuEnabled(id)) << "not the Default User's";

    LogInThroughTheMenu("Administrator");
    EXPECT_EQ(users_->GetUserId(), kUserAdministrator);
    EXPECT_EQ(UserField(), "User: Administrator (Admin)");
    for (wxWindowID id : {ID_MENU_HOTKEYS, ID_MENU_MACROS, ID_MENU_AXIS_SCALE, ID_MENU_USERS})
        EXPECT_TRUE(MenuEnabled(id));
    EXPECT_TRUE(frame->FindWindow(ID_CHOICE2)->IsEnabled());
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageDiagnostics);
    PumpPending();
    // Read after the pending events, so that a page change the window takes back would be noticed.
    EXPECT_EQ(frame->GetNotebook()->GetSelection(), Corvanto2Frame::PageDiagnostics);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(LogCount("UserAction: Login"), 1);
    EXPECT_TRUE(SaveScreenshot(frame));
    int last = 0;
    // The login is stored at once, not first at the program's end.
    ASSERT_TRUE(GetParaInt(UsersFile, "LastUser", last));
    EXPECT_EQ(last, kUserAdministrator);
}

TEST_F(UsersFrameTest, ACopyWithoutJogZIsRefusedZByButtonHotkeyAndPendantWhileXJogs)
{
    LogInThroughTheMenu("Administrator");
    {
        DialogOperator op;
        // The list holds five users at first, so a count of 6 shows that the copy has arrived and
        // can be chosen by name. The box is cleared on the copy, not on the Default User.
        op.steps = {
            Choose("Default User"),
            DialogOperator::Click([](wxDialog& d) -> wxWindow* { return Users(d).GetCopyButton(); },
                                  [](wxDialog& d) { return Users(d).GetUserList()->GetCount() == 6; }),
            Choose("Default User (Copy)"),
            ClickBox(SECURITY::ActionJogZ, false),
            DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
        };
        Command(ID_MENU_USERS);
        EXPECT_EQ(op.opened, 1) << "an ordinary user's copy asks no password";
        EXPECT_TRUE(op.steps.empty());
    }
    // A copy is appended, so the last user is the new one.
    const int copy = users_->Users().back().id;
    EXPECT_FALSE(users_->HasRightForUser(SECURITY::ActionJogZ, copy));

    LogInThroughTheMenu("Default User (Copy)");
    ASSERT_EQ(users_->GetUserId(), copy);
    EXPECT_EQ(UserField(), "User: Default User (Copy)");
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
    // The button must be on the screen before PressJogButton can aim at its screen rectangle.
    ASSERT_TRUE(PumpUntil([&] { return frame->FindWindow(ID_JOGZUP)->IsShownOnScreen(); }));
    EXPECT_FALSE(frame->FindWindow(ID_JOGZUP)->IsEnabled());
    EXPECT_FALSE(frame->FindWindow(ID_JOGZDOWN)->IsEnabled());
    EXPECT_TRUE(frame->FindWindow(ID_JOGXUP)->IsEnabled());

    PlugInRemoteControl();
    ASSERT_TRUE(TheHotkeys->AddKey(JogZPlus, HotkeyKey::Keyboard(WXK_F7, 0, "F7")));
    ASSERT_TRUE(TheHotkeys->AddKey(JogZMinus, HotkeyKey::Remote(PendantKey)));
    ASSERT_TRUE(TheHotkeys->AddKey(JogXPlusCommand, HotkeyKey::Keyboard(WXK_F5, 0, "F5")));
    const double z = Axis(2);
    // Three ways to ask for a Z jog. Each must end in the same refusal, whichever part of the
    // window takes the input.
    const struct {
        const char* road;
        std::function<void()> press;
    } roads[] = {
        {"button", [&] { PressJogButton(ID_JOGZUP); }},
        {"hotkey", [&] {
             TheHotkeys->DispatchKey(WXK_F7, 0, KeyEdge::Pressed);
             TheHotkeys->DispatchKey(WXK_F7, 0, KeyEdge::Released);
         }},
        {"pendant", [&] { PendantKeyPress(PendantKey); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        messages.clear();
        road.press();
        // The condition is never true, so this pumps events for the full 100 ms, time for a second
        // message or an unwanted movement to show.
        PumpUntil([] { return false; }, milliseconds(100));
        // Exactly one: the press is refused aloud, and the release adds no second message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "User management");
        EXPECT_EQ(messages[0].text, NoRights);
        EXPECT_FALSE(Busy());
        EXPECT_EQ(Axis(2), z);
    }
    // messages is cleared on each round but the log adds up, so three roads give three lines.
    EXPECT_EQ(LogCount("Right 11010300 refused for user " + std::to_string(copy)), 3);

    // X jogs.
    messages.clear();
    const double x = Axis(0);
    TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Pressed);
    // The key stays down while waiting, since its release ends the jog.
    ASSERT_TRUE(PumpUntil([&] { return Axis(0) > x + 0.01; })) << "the hotkey jogs X+";
    TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Released);
    EXPECT_TRUE(PumpUntil([&] { return !Busy(); }));
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsersFrameTest, CancelInTheUserDialogLeavesUsersTxtAsItWas)
{
    LogInThroughTheMenu("Administrator");
    ASSERT_TRUE(users_->CopyUser(2));
    const std::string before = root_.Read("Users.txt");
    // Makes sure the copy is already in the file: numbering starts at 0, so the sixth user is
    // User_05. Otherwise the comparison below would say nothing about the copy's rights.
    ASSERT_NE(before.find("User_05="), std::string::npos);
    DialogOperator op;
    // One right is taken and another given, so a change kept in either direction would alter the
    // file.
    op.steps = {
        Choose("Default User (Copy)"),
        ClickBox(SECURITY::ActionJogZ, false),
        ClickBox(SECURITY::Maintenance, true),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
    };
    Command(ID_MENU_USERS);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(root_.Read("Users.txt"), before);
    EXPECT_TRUE(users_->HasRightForUser(SECURITY::Actions, users_->Users().back().id));
}

TEST_F(UsersFrameTest, LogoutLeavesNoInteractionAndNoUserDialog)
{
    LogInThroughTheMenu("Administrator");
    Command(ID_MENU_LOGOUT);
    EXPECT_EQ(users_->GetUserId(), kUserLoggedOut);
    EXPECT_EQ(UserField(), "User logged out");
    EXPECT_EQ(LogCount("UserAction: Logout"), 1);
    // Goes through the whole catalogue, so an action right added later is covered without changing
    // this test.
    for (const RightRecord& right : users_->Catalogue())
        if (right.group == SECURITY::ACTIONGROUP) {
            EXPECT_FALSE(CheckUserRight(right.GetId(), true)) << right.key;
        }
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
    PumpPending();
    for (wxWindowID id : {ID_JOGXUP, ID_JOGYUP, ID_JOGZUP}) EXPECT_FALSE(frame->FindWindow(id)->IsEnabled());
    EXPECT_FALSE(MenuEnabled(ID_MENU_USERS));
    EXPECT_TRUE(MenuEnabled(ID_MENU_LOGIN));

    // A hotkey is refused aloud; so is the user dialog, whose menu item is off.
    ASSERT_TRUE(TheHotkeys->AddKey(JogXPlusCommand, HotkeyKey::Keyboard(WXK_F5, 0, "F5")));
    messages.clear();
    TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Pressed);
    TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Released);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);
    messages.clear();
    // Has no steps; it is here to count dialogs, and none may open.
    DialogOperator op;
    Command(ID_MENU_USERS);
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoRights);
    int last = 0;
    ASSERT_TRUE(GetParaInt(UsersFile, "LastUser", last));
    EXPECT_EQ(last, kUserLoggedOut);
}
