// Hotkeys in the running window, on the simulated machine: a held function key pressed on
// the X server jogs until it is let go, a machine input starts the loaded program, the
// function buttons show and run their commands, keys typed into a text field stay there
// (Escape and the function keys excepted), a held jog stops when a dialog opens or the
// window loses the keyboard, the stop key stops a run wherever the focus stands (the Start
// button that started it among them), and the Hotkeys command's assignment dialog saves or
// restores the table.
#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "dialogsgui/HotKeyDialog.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "machine/BackEnd.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "users/UserManagement.h"

#include "ControlEvents.h"
#include "DialogOperator.h"
#include "FrameFixture.h"
#include "KeyboardHands.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

using namespace FrameIds;
using std::chrono::milliseconds;

namespace {

// Commands of the hotkey table.
constexpr int JogXPlus = 0;
constexpr int FeedHold = 48;
constexpr int ToggleStart = 54;

HotKeyDialog& Dialog(wxDialog& d) { return dynamic_cast<HotKeyDialog&>(d); }

const DialogOperator::Finder Actions = [](wxDialog& d) -> wxWindow* { return Dialog(d).GetActionList(); };
const DialogOperator::Finder Save = [](wxDialog& d) { return d.FindWindow(wxID_OK); };

DialogOperator::Step SelectAction(int n)
{
    return DialogOperator::Do([n](wxDialog& d) { SelectListLine(Dialog(d).GetActionList(), n); });
}

DialogOperator::Step Press(std::function<wxWindow*(wxDialog&)> button)
{
    return DialogOperator::Do([button](wxDialog& d) { PressButton(button(d)); });
}

// A user input with no pin: the simulated machine reads it as its invert flag.
constexpr int StartInput = 150;

class HotkeysFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        // As the application: the table exists before the window, which takes it over.
        TheHotkeys = new Hotkeys();
        Corvanto2FrameTest::SetUp();
        MarkHomed();
        ASSERT_EQ(TheHotkeys->GetFrame() != nullptr, true);
        wxEvtHandler::AddFilter(&keyFilter_);
        SetLogPriority(7);
        SetLogCategoryMask(0x10);
    }
    void TearDown() override
    {
        wxEvtHandler::RemoveFilter(&keyFilter_);
        Corvanto2FrameTest::TearDown();
        EXPECT_EQ(TheHotkeys, nullptr) << "the table goes with the window";
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
    static double X() { return ActiveBackEnd.load()->GetCurrentPosition()[0]; }
    static bool Busy() { return ActiveBackEnd.load()->IsBusy(); }
    // Waits until the jog has ended and the machine stands.
    void ExpectStopped()
    {
        ASSERT_TRUE(PumpUntil([&] { return !Busy(); })) << "the jog stops";
        EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
        const double stopped = X();
        PumpUntil([] { return false; }, milliseconds(100));
        EXPECT_DOUBLE_EQ(X(), stopped) << "no further motion";
    }
    // Keyboard keys jog while the jog page is shown.
    void ShowJogPage()
    {
        frame->GetNotebook()->SetSelection(Corvanto2Frame::PageJogSetup);
        PumpPending();
    }

    AppKeyFilter keyFilter_;
};

// The same window with the user management: an ordinary user without rights is current.
class HotkeyRightsTest : public HotkeysFrameTest {
protected:
    void SetUp() override
    {
        users_ = std::make_unique<UserManagement>();
        TheUserManagement = users_.get();
        HotkeysFrameTest::SetUp();
        users_->RemoveRightsOfUser(kUserDefault);
        users_->SetCurrentUser(kUserDefault);
    }
    void TearDown() override
    {
        HotkeysFrameTest::TearDown();
        TheUserManagement = nullptr;
        users_.reset();
    }

    std::unique_ptr<UserManagement> users_;
};

} // namespace

TEST_F(HotkeysFrameTest, HoldingF5JogsXUntilItIsReleased)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(TheHotkeys->AddKey(0, HotkeyKey::Keyboard(WXK_F5, 0, "F5")));
    ShowJogPage();
    ASSERT_TRUE(FocusOnScreen(frame));
    const int startsBefore = LogCount("Hotkey_JogStart");
    const double start = X();

    ASSERT_TRUE(XDo({"keydown", "F5"}));
    ASSERT_TRUE(PumpUntil([&] { return Busy() && X() > start + 0.01; })) << "the held key jogs X+";
    // Held long enough for the key to repeat: still the one jog.
    PumpUntil([] { return false; }, milliseconds(700));
    EXPECT_TRUE(Busy());
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualJog);
    ASSERT_TRUE(XDo({"keyup", "F5"}));
    ExpectStopped();
    EXPECT_GT(X(), start + 0.01);
    EXPECT_EQ(LogCount("Hotkey_JogStart") - startsBefore, 1);
    EXPECT_EQ(LogCount("DispatchEvent ### CHAR_HOOK"), 1);
    EXPECT_EQ(LogCount("DispatchEvent ### KEY_UP"), 1);
    EXPECT_GT(LogCount("Filterevent same type"), 0) << "the key repeated while held";
}

TEST_F(HotkeysFrameTest, AnInputOnStartProgramStartsTheLoadedProgram)
{
    const std::string program = root_.Write("input.nc", "%\nG1 X2 F6000\nM2\n").string();
    frame->LoadNcFile(program, "");
    ASSERT_TRUE(TheHotkeys->AddKey(96, HotkeyKey::Signal(StartInput)));
    // Inactive: the polls queue nothing.
    PumpUntil([] { return false; }, milliseconds(150));
    EXPECT_FALSE(Busy());

    ASSERT_TRUE(TheIoMapping.AssignInputPin(StartInput, 0, true, "test start"));
    ASSERT_TRUE(ActiveBackEnd.load()->GetInput(StartInput));
    // The run ends on the machine, then the poll marks the program completed.
    ASSERT_TRUE(PumpUntil([&] { return RunEnded() && frame->GetExecState().GetFlags() == PrgExecState::Completed; },
                          std::chrono::seconds(10)))
        << "the program ran";
    EXPECT_NEAR(X(), 2.0, 1e-9);
    EXPECT_EQ(LogCount("UserAction: StartButton"), 1) << "one press, one start";
    TheIoMapping.GetInput(StartInput)->invert = false;
}

// "Toggle Start" passes the homing question of the Start command: Cancel starts nothing,
// "No homing" starts.
TEST_F(HotkeysFrameTest, ToggleStartOnAnUnhomedMachineAsksForHomingFirst)
{
    const std::string program = root_.Write("toggle.nc", "%\nG1 X2 F6000\nM2\n").string();
    frame->LoadNcFile(program, "");
    ActiveMachineState.load()->ClearFlag(ManualControl::FlagHomed);
    ASSERT_TRUE(LightTurnsYellow());
    DialogOperator op;
    op.boxAnswers = {wxID_CANCEL, wxID_NO};
    const auto toggleStart = [] {
        TheHotkeys->DispatchHardKey(ToggleStart, KeyEdge::Pressed);
        TheHotkeys->DispatchHardKey(ToggleStart, KeyEdge::Released);
    };
    toggleStart();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Homing recommended");
    EXPECT_FALSE(frame->GetExecState().IsRunning());
    PumpUntil([] { return false; }, milliseconds(100));
    EXPECT_FALSE(Busy());

    toggleStart();
    ASSERT_EQ(op.boxes.size(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return RunEnded() && frame->GetExecState().GetFlags() == PrgExecState::Completed; },
                          std::chrono::seconds(10)));
    EXPECT_NEAR(X(), 2.0, 1e-9);
}

TEST_F(HotkeysFrameTest, FunctionButtonsShowTheirCommandAndRunIt)
{
    // Button 2 on "Start program", as the assignment dialog would have saved it.
    ASSERT_TRUE(TheHotkeys->AddKey(96, HotkeyKey::Button(2)));
    ASSERT_TRUE(TheHotkeys->WriteFile(true, HotkeysFile));
    TheHotkeys->ClearAll();
    frame->LoadHotkeys();
    wxWindow* f1 = frame->FindWindow(ID_BITMAPBUTTON58);
    wxWindow* f2 = frame->FindWindow(ID_BITMAPBUTTON57);
    ASSERT_TRUE(f1 && f2);
    EXPECT_FALSE(f1->IsShown());
    EXPECT_TRUE(f2->IsShown());
    EXPECT_EQ(f2->GetToolTipText(), "Start program");

    const std::string program = root_.Write("button.nc", "%\nG1 X1 F6000\nM2\n").string();
    frame->LoadNcFile(program, "");
    wxCommandEvent click(wxEVT_BUTTON, ID_BITMAPBUTTON57);
    click.SetEventObject(f2);
    f2->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(PumpUntil(RunEnded, std::chrono::seconds(10)));
    EXPECT_NEAR(X(), 1.0, 1e-9);
}

TEST_F(HotkeysFrameTest, EscapeAndFunctionKeysLeaveATextFieldLettersDoNot)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(TheHotkeys->AddKey(48, HotkeyKey::Keyboard(WXK_F6, 0, "F6")));       // Feed hold
    ASSERT_TRUE(TheHotkeys->AddKey(49, HotkeyKey::Keyboard(WXK_ESCAPE, 0, "esc")));  // Feed resume
    ASSERT_TRUE(TheHotkeys->AddKey(56, HotkeyKey::Keyboard('J', 0, "J")));           // Increment FeedOverride
    wxTextCtrl* field = FocusMdiField(*frame);
    ASSERT_TRUE(field);
    const double before = frame->GetFeedOverride();
    ASSERT_GT(before, 0.0);

    ASSERT_TRUE(XDo({"key", "j"}));
    ASSERT_TRUE(PumpUntil([&] { return field->GetValue().Lower().Contains("j"); })) << "the letter is typed";
    EXPECT_EQ(frame->GetFeedOverride(), before) << "and runs no command";
    ASSERT_TRUE(XDo({"key", "F6"}));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetFeedOverride() == 0.0; })) << "F6 holds the feed";
    ASSERT_TRUE(XDo({"key", "Escape"}));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetFeedOverride() == before; })) << "Escape resumes it";
    EXPECT_FALSE(field->GetValue().Lower().Contains("jj"));
}

// A held key's release may never come: the jog it started stops when a dialog opens or
// another window takes the keyboard. A jog key of a slot without an axis moves nothing.
TEST_F(HotkeysFrameTest, AHeldJogStopsWhenADialogOpensOrTheWindowLosesTheKeyboard)
{
    ASSERT_TRUE(TheHotkeys->AddKey(0, HotkeyKey::Keyboard(WXK_F5, 0, "F5")));
    ShowJogPage();
    const double start = X();
    ASSERT_TRUE(TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Pressed));
    ASSERT_TRUE(PumpUntil([&] { return Busy() && X() > start + 0.01; }));
    frame->SuspendInputDevices();
    ExpectStopped();
    frame->ResumeInputDevices();

    ASSERT_TRUE(TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Pressed));
    ASSERT_TRUE(PumpUntil([&] { return Busy(); }));
    wxActivateEvent away(wxEVT_ACTIVATE, false);
    frame->GetEventHandler()->ProcessEvent(away);
    ExpectStopped();
    TheHotkeys->DispatchKey(WXK_F5, 0, KeyEdge::Released);

    // "Jog 6+": this machine's handwheel slot 5 has no axis.
    TheHotkeys->DispatchHardKey(10, KeyEdge::Pressed);
    PumpUntil([] { return false; }, milliseconds(100));
    EXPECT_FALSE(Busy());
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    TheHotkeys->DispatchHardKey(10, KeyEdge::Released);
}

// A key reaches a manual action only with the right of the control that offers it; the
// refusal is shown and logged with the right's number, and nothing changes.
TEST_F(HotkeyRightsTest, AHotkeyWithoutTheRightOfItsControlIsRefusedAndLogged)
{
    const std::string program = root_.Write("rights.nc", "%\nG1 X1 F6000\nM2\n").string();
    frame->LoadNcFile(program, "");
    const int offsetBefore = ActiveMachineState.load()->GetCurrTransNum();
    const struct {
        int command;
        int right;
    } rows[] = {
        {96, SECURITY::ActionExecuteProg},     {54, SECURITY::ActionExecuteProg},
        {56, SECURITY::ActionOverrideFeed},    {48, SECURITY::ActionOverrideFeed},
        {116, SECURITY::ActionOverrideSpindle}, {63, SECURITY::ActionOverrideJogSpeed},
        {70, SECURITY::ActionOverrideJogSpeed}, {134, SECURITY::SpecialChangeOffsets},
        {0, SECURITY::ActionJogX},             {68, SECURITY::ActionHoming},
        {50, SECURITY::ActionOutputsSpindleCW}, {95, SECURITY::SpecialMoveToPark},
        {61, SECURITY::SpecialChangeOffsets},  {58, SECURITY::SpecialOpenMDI},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(TheHotkeys->GetCommandName(row.command));
        messages.clear();
        const std::string refusal = "Right " + std::to_string(row.right) + " refused";
        const int before = LogCount(refusal);
        TheHotkeys->DispatchHardKey(row.command, KeyEdge::Pressed);
        TheHotkeys->DispatchHardKey(row.command, KeyEdge::Released);
        EXPECT_EQ(LogCount(refusal) - before, 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "User management");
    }
    PumpUntil([] { return false; }, milliseconds(100));
    EXPECT_FALSE(Busy());
    EXPECT_EQ(frame->GetExecState().GetFlags() & PrgExecState::Completed, 0);
    EXPECT_EQ(frame->GetFeedOverride(), 100.0);
    EXPECT_EQ(frame->GetSpindleOverride(), 100.0);
    EXPECT_EQ(ActiveMachineState.load()->GetCurrTransNum(), offsetBefore);
}

// The Hotkeys command: the dialog opens with the hotkeys paused, so that a key being
// taught runs nothing; "Save" writes Hotkeys.txt and relabels the function buttons; any
// other end puts the file's table back.
TEST_F(HotkeysFrameTest, HotkeysCommandSavesTheTaughtKeyAndCancelPutsTheFilesTableBack)
{
    // Shift+F5 jogs X: while the dialog teaches it, nothing may move.
    ASSERT_TRUE(TheHotkeys->AddKey(JogXPlus, HotkeyKey::Keyboard(WXK_F5, ModShift, "F5")));
    const double x = X();
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_HOTKEYS);
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Hotkey Configuration");
        EXPECT_FALSE(TheHotkeys->IsEnabled()) << "hotkeys pause while the dialog is open";
        EXPECT_EQ(frame->GetModalDepth(), 1);
    };
    op.steps = {
        SelectAction(FeedHold),
        DialogOperator::Do([](wxDialog& d) { ToggleTo(Dialog(d).GetKeyTeachButton(), true); }),
        DialogOperator::PressUntil([](wxDialog& d) { return Dialog(d).GetActionList(); }, WXK_F5,
                                   [](wxDialog&) { return TheHotkeys->HasKeys(FeedHold); }, wxMOD_SHIFT),
        DialogOperator::Do([](wxDialog& d) { Dialog(d).GetNotebook()->ChangeSelection(HotKeyDialog::PageButtons); }),
        Press([](wxDialog& d) { return Dialog(d).GetAssignButton(1); }),
        DialogOperator::ClosingClick(Save),
    };
    // Shift+F5 is Jog X+'s: moved to Feed hold.
    op.boxAnswers = {wxID_YES};
    frame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(op.opened, 1);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "This key is already assigned to: Jog X+.\nDo you want to assign anyway?");
    EXPECT_TRUE(TheHotkeys->IsEnabled());
    EXPECT_EQ(frame->GetModalDepth(), 0);
    EXPECT_EQ(X(), x) << "the taught key ran no jog";
    EXPECT_FALSE(Busy());

    const auto hotkeysText = [] {
        std::ifstream in(HotkeysFile.GetName(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string saved = hotkeysText();
    for (const char* line : {"HK_File_Version=3", "HK_Actnum_00=48", "HK_Type_00=1", "HK_Char_00=F5", "HK_Code_00=344",
                             "HK_Mod_00=4", "HK_Actnum_01=48", "HK_Type_01=4", "HK_Key_01=1"})
        EXPECT_NE(saved.find(line + std::string("\r\n")), std::string::npos) << line << " in\n" << saved;
    EXPECT_EQ(saved.find("HK_Actnum_02"), std::string::npos) << saved;
    wxWindow* f1 = frame->FindWindow(ID_BITMAPBUTTON58);
    ASSERT_TRUE(f1);
    EXPECT_TRUE(f1->IsShown());
    EXPECT_EQ(f1->GetToolTipText(), "Feed hold");

    // Every assignment of Feed hold cleared, then Escape: the file's table is back.
    op.boxes.clear();
    op.onOpen = nullptr;
    op.steps = {
        SelectAction(FeedHold),
        Press([](wxDialog& d) { return Dialog(d).GetClearAllSignalsButton(); }),
        DialogOperator::Do([](wxDialog&) { EXPECT_FALSE(TheHotkeys->HasKeys(FeedHold)); }),
        DialogOperator::ClosingKey(Actions, WXK_ESCAPE),
    };
    frame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(op.opened, 2);
    EXPECT_TRUE(op.boxes.empty());
    HotkeyKey key;
    ASSERT_TRUE(TheHotkeys->GetKey(FeedHold, 0, key));
    EXPECT_EQ(key.Code, WXK_F5);
    EXPECT_EQ(key.Mod, ModShift);
    EXPECT_EQ(TheHotkeys->FindButtonCommand(1), FeedHold);
    EXPECT_FALSE(TheHotkeys->HasKeys(JogXPlus));
    EXPECT_EQ(hotkeysText(), saved) << "Cancel writes nothing";
    EXPECT_TRUE(f1->IsShown());
    EXPECT_TRUE(TheHotkeys->IsEnabled());
    EXPECT_EQ(LogCount("UserAction: MenuHotkeys"), 2);
}

// A save that fails says so; the edits stay in use and the file stays marked for the next
// save.
TEST_F(HotkeysFrameTest, AFailedSaveOfTheHotkeysIsShownAndKeepsTheEdits)
{
    // A folder in the file's place: nothing can be renamed over it.
    const std::filesystem::path path = HotkeysFile.GetName();
    std::filesystem::remove(path);
    ASSERT_TRUE(std::filesystem::create_directory(path));
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_HOTKEYS);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    op.steps = {SelectAction(FeedHold), Press([](wxDialog& d) { return Dialog(d).GetAssignButton(1); }),
                DialogOperator::ClosingClick(Save)};
    frame->GetEventHandler()->ProcessEvent(menu);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "The file " + path.string() + " could not be saved.");
    EXPECT_EQ(TheHotkeys->FindButtonCommand(1), FeedHold);
    EXPECT_TRUE(HotkeysFile.IsModified());
    EXPECT_EQ(frame->FindWindow(ID_BITMAPBUTTON58)->GetToolTipText(), "Feed hold");
    EXPECT_TRUE(TheHotkeys->IsEnabled());
    std::filesystem::remove(path);
}

// The stop key acts wherever the focus stands in the window: on the Start button that
// started the run (it is disabled by then), in the code list and in the 3D view. An arrow
// typed into a text field stays there and jogs nothing.
TEST_F(HotkeysFrameTest, EscapeStopsARunWhereverTheFocusStands)
{
    if (!HasXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(TheHotkeys->AddKey(97, HotkeyKey::Keyboard(WXK_ESCAPE, 0, "esc")));  // Stop program
    ASSERT_TRUE(TheHotkeys->AddKey(JogXPlus, HotkeyKey::Keyboard(WXK_RIGHT, 0, "right")));
    // A dwell: the machine is busy until stopped.
    const std::string program = root_.Write("dwell.nc", "%\nG4 P30\nM2\n").string();
    ASSERT_TRUE(PumpUntil([&] { return FocusOnScreen(frame); }));
    wxWindow* start = frame->FindWindow(ID_BITMAPBUTTON4);
    ASSERT_TRUE(start);

    struct Case {
        const char* where;
        std::function<void()> focus;
    };
    const Case cases[] = {
        {"the Start button clicked", [] {}},
        {"the code list", [&] { frame->GetCodeList()->SetFocus(); }},
        {"the 3D view", [&] { frame->GetView()->SetFocus(); }},
    };
    for (const Case& c : cases) {
        // Each run from the program's start.
        frame->LoadNcFile(program, "");
        ASSERT_TRUE(PumpUntil([&] { return start->IsEnabled() && !Busy(); })) << c.where;
        const int stops = LogCount("DispatchEvent ### CHAR_HOOK");
        ASSERT_TRUE(MouseClick(start)) << c.where;
        ASSERT_TRUE(PumpUntil([&] { return Busy(); })) << c.where << ": the run starts";
        c.focus();
        PumpPending();
        ASSERT_TRUE(XDo({"key", "Escape"})) << c.where;
        EXPECT_TRUE(PumpUntil([&] { return !Busy() && !frame->GetExecState().IsRunning(); }, std::chrono::seconds(10)))
            << c.where << ": Escape stops the run";
        EXPECT_GT(LogCount("DispatchEvent ### CHAR_HOOK"), stops) << c.where;
    }

    // An arrow in a text field moves its cursor, not the machine.
    ASSERT_TRUE(FocusMdiField(*frame));
    const int jogs = LogCount("Hotkey_JogStart");
    ASSERT_TRUE(XDo({"key", "Right"}));
    PumpUntil([] { return false; }, milliseconds(300));
    EXPECT_EQ(LogCount("Hotkey_JogStart"), jogs) << "no jog from a text field";
    EXPECT_FALSE(Busy());
}
