// "Hotkey Configuration" in a real window: what it shows at the start, a key taught with
// real keys (Shift alone, then Shift+F5), pendant keys taught through a pendant's events
// (only a press after "Teach"), an input picked from the offered list, the function
// buttons, and the registration with the pendant from construction to destruction.
#include "dialogsgui/HotKeyDialog.h"

#include "core/ParaFile.h"
#include "coregui/NumberValidator.h"
#include "input/Hotkeys.h"
#include "input/RCEvent.h"
#include "input/USB_HandWheel.h"
#include "io/IoMapping.h"
#include "io/TarvikModule.h"

#include "ControlEvents.h"
#include "DialogOperator.h"
#include "GuiPump.h"
#include "IoTestFixtures.h"
#include "ScopedLogFile.h"
#include "TempDir.h"
#include "ToolkitComplaints.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The same number names a command in the key table and its line in the action list, so the tests
// use these constants for both. That holds only while the list stays in table order, unsorted.
constexpr int JogXPlus = 0;
constexpr int FeedHold = 48;
constexpr int ToggleM3 = 50;
constexpr int HandwheelPanic = 88;
constexpr int OffsetG59 = 138;
constexpr const char* SelectFirst = "Please select an action and a signal, first.";

// A pendant as its driver keeps its handlers (1-based numbers), posting as its reader
// thread does: a clone to every enabled handler.
class FakePendant : public USB_HandWheel {
public:
    // A handler is entered as not enabled and receives nothing until EnableEventHandler is called
    // for it, so the dialog has to take both steps.
    struct Entry {
        wxEvtHandler* handler;
        bool enabled;
    };
    std::vector<Entry> handlers;
    bool connected = false;

    int AddEventHandler(wxEvtHandler* handler) override
    {
        handlers.push_back({handler, false});
        // The new entry is the last one, so the size of the list is its number counted from 1: the
        // first handler added gets 1.
        return static_cast<int>(handlers.size());
    }
    bool RemoveEventHandlerAt(int index) override
    {
        // Numbers run from 1 to the size of the list, hence the "- 1" when erasing. 0 and anything
        // beyond the end are refused with false. After a removal the later handlers move down by
        // one number.
        if (index < 1 || index > static_cast<int>(handlers.size())) return false;
        handlers.erase(handlers.begin() + index - 1);
        return true;
    }
    bool RemoveEventHandler(wxEvtHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end(); ++it)
            if (it->handler == handler) {
                // Erasing makes the iterator unusable, so the function returns at once. If a
                // handler had been entered twice, only its first entry would go.
                handlers.erase(it);
                return true;
            }
        return false;
    }
    void EnableEventHandler(bool enable, wxEvtHandler* handler) override
    {
        for (Entry& entry : handlers)
            if (entry.handler == handler) {
                entry.enabled = enable;
                return;
            }
    }
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }
    bool IsWheelActive() const override { return false; }
    bool IsConnected() const override { return connected; }
    int Init() override { return 1; }
    int GetDeviceClass() const override { return PendantRemoteControl; }
    void SetStepSize(double) override {}

    void Post(const RCEvent& event)
    {
        // wxQueueEvent takes over the event it is given, so each handler needs a clone of its own.
        // The handler doesn't run here but later, when the event loop turns, which is why the
        // tests pump events after each post.
        for (const Entry& entry : handlers)
            if (entry.handler && entry.enabled) wxQueueEvent(entry.handler, event.Clone());
    }
    // The mask says what kind of change the event reports. It is a plain key unless the caller
    // asks for another kind, as the derived key below does.
    void PostKey(int code, bool pressed, int mask = RCKey)
    {
        RCEvent event(RCEventType, RC_DATA_EVENT);
        event.SetChangeMask(mask).SetKeyCode(code).SetKeyPressed(pressed);
        Post(event);
    }
    void PostStatus(bool on)
    {
        RCEvent event(RCEventType, RC_STATUS_EVENT);
        event.SetConnected(on);
        Post(event);
    }
};

std::vector<std::string> Lines(wxListBox* list)
{
    std::vector<std::string> lines;
    // Converted to UTF-8 so that the lines compare with plain string literals whatever the locale.
    for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetString(i).utf8_string());
    return lines;
}

using Texts = std::vector<std::string>;

class HotKeyDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        OpenParameterFiles();
        // Stops the test here if the log can't be written, since some of the checks below look for
        // lines in it.
        ASSERT_TRUE(logFile.IsOpen());
        frame = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(400, 300));
        frame->Show();
    }
    void TearDown() override
    {
        // The dialog goes first: it is a child of the frame, and the frame would otherwise delete
        // it while the unique_ptr still owns it.
        dialog.reset();
        // Destroy only marks a top-level window for deletion, which happens later in the event
        // loop. Pumping until the list of windows is empty keeps the frame from reaching into the
        // next test.
        frame->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        CloseParameterFiles();
        // The mapping is shared by the whole program. Modules and pins added by a test are removed
        // and the default signals put back, so that the next test finds it as this one did.
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }
    // The dialog shown (not modally: the test drives it) with the keyboard on its list.
    void Open(USB_HandWheel* pendant = nullptr)
    {
        // The dialog gets the address of the fixture's table, so a taught key can be checked in
        // the table without saving. A pendant passed in must outlive the dialog, which takes
        // itself off the pendant's list when it is destroyed.
        dialog = std::make_unique<HotKeyDialog>(frame, pendant, &table);
        dialog->Show();
        dialog->Raise();
        PumpPending();
    }
    bool FocusOnDialog()
    {
        const wxRect r = dialog->GetActionList()->GetScreenRect();
        wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        // The window system may grant the focus late or not at first, so it is asked for again at
        // each turn until the list has it. Simulated keys go to the window with the focus, so the
        // tests assert the result before they press any.
        return PumpUntil([&] {
            dialog->GetActionList()->SetFocus();
            return wxWindow::FindFocus() == dialog->GetActionList();
        });
    }
    Texts Assigned() const { return Lines(dialog->GetAssignmentList()); }
    bool LogHas(const std::string& text) const { return root.Read("log.txt").find(text) != std::string::npos; }

    // The order of the members matters: the log file is created inside the data root, so the root
    // must be built before it and destroyed after it. In the same way the table is declared before
    // the dialog that points to it.
    TempDataRoot root;
    ScopedLogFile logFile{root.Path(), 7, 0x10};
    Hotkeys table;
    wxFrame* frame = nullptr;
    std::unique_ptr<HotKeyDialog> dialog;
    // The dialog isn't shown modally, but its message boxes and choice lists are, and they would
    // block the test. The operator answers them, so answers and steps have to be set before the
    // action that opens a box.
    DialogOperator op;
};

} // namespace

TEST_F(HotKeyDialogTest, ListsEveryCommandWithItsMarkAndStartsWithNothingSelected)
{
    // Entered before the dialog opens, so the mark on "Feed hold" must come from reading the table
    // at the start.
    ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Keyboard(WXK_F5, 0, "F5")));
    Open();
    EXPECT_EQ(dialog->GetTitle(), "Hotkey Configuration");
    wxCheckListBox* actions = dialog->GetActionList();
    // Command numbers start at 0 and "Offset G59" is the last with 138, which makes 139 lines.
    ASSERT_EQ(actions->GetCount(), 139u);
    EXPECT_EQ(actions->GetString(JogXPlus), "Jog X+");
    EXPECT_EQ(actions->GetString(OffsetG59), "Offset G59");
    EXPECT_EQ(actions->GetString(98), "User defined macro #1") << "user macros show their macro's name";
    EXPECT_EQ(dialog->GetSelectedAction(), -1);
    EXPECT_TRUE(actions->IsChecked(FeedHold));
    EXPECT_FALSE(actions->IsChecked(JogXPlus));
    EXPECT_TRUE(Assigned().empty());
    wxNotebook* book = dialog->GetNotebook();
    ASSERT_EQ(book->GetPageCount(), 4u);
    EXPECT_EQ(book->GetPageText(0), "Keyboard");
    EXPECT_EQ(book->GetPageText(1), "Hardware");
    EXPECT_EQ(book->GetPageText(2), "USB Remote Control");
    EXPECT_EQ(book->GetPageText(3), "Function buttons");
    EXPECT_EQ(dialog->GetKeyCodeField()->GetValue(), "0");
    EXPECT_FALSE(dialog->GetCharacterField()->IsEnabled());
    EXPECT_FALSE(dialog->GetSignalNameField()->IsEnabled());
    EXPECT_FALSE(dialog->GetRemoteTeachButton()->IsEnabled()) << "no pendant";
    EXPECT_EQ(dialog->GetRemoteStatus()->GetLabel(), "disconnected");
    EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "Save");

    // A click on a check box puts the mark back.
    for (int line : {FeedHold, JogXPlus}) {
        const bool before = actions->IsChecked(line);
        // Repeats what a real click does: the list first changes the mark and then sends the
        // event. Check alone sends none, so the event is made by hand, and the dialog's handler
        // has to set the mark back to what the table says. The loop tries one marked and one
        // unmarked line.
        actions->Check(line, !before);
        wxCommandEvent click(wxEVT_CHECKLISTBOX, actions->GetId());
        click.SetEventObject(actions);
        click.SetInt(line);
        actions->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(actions->IsChecked(line), before) << line;
    }

    // Selecting Feed hold shows its key, on the Keyboard page.
    book->ChangeSelection(HotKeyDialog::PageButtons);
    SelectListLine(actions, FeedHold);
    // The numbers in brackets are the key code and the modifiers: 344 is WXK_F5, and 0 means no
    // modifier.
    EXPECT_EQ(Assigned(), Texts{"Keyboard: F5 (344, 0)"});
    EXPECT_EQ(dialog->GetAssignmentList()->GetSelection(), 0);
    EXPECT_EQ(dialog->GetKeyCodeField()->GetValue(), "344");
    EXPECT_EQ(dialog->GetCharacterField()->GetValue(), "F5");
    EXPECT_EQ(book->GetSelection(), HotKeyDialog::PageKeyboard);
}

TEST_F(HotKeyDialogTest, ShiftAloneShowsTheModifierAndShiftF5IsTaught)
{
    Open();
    // Without an action "Teach" is refused. (The list gets the keyboard only afterwards:
    // taking it selects its first line.)
    op.boxAnswers = {wxID_OK};
    ToggleTo(dialog->GetKeyTeachButton(), true);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, SelectFirst);
    EXPECT_EQ(op.boxes[0].caption, "Message");

    SelectListLine(dialog->GetActionList(), FeedHold);
    ToggleTo(dialog->GetKeyTeachButton(), true);
    ASSERT_TRUE(FocusOnDialog());
    wxUIActionSimulator sim;
    // Shift stays down from here until F5 has been released, so the dialog first sees the modifier
    // alone and then the combination, as with a real hand on the keyboard.
    sim.KeyDown(WXK_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return dialog->GetModifierBox(0)->GetValue(); })) << "Shift shows";
    EXPECT_TRUE(dialog->GetKeyTeachButton()->GetValue()) << "Shift alone teaches nothing";
    EXPECT_FALSE(table.HasKeys(FeedHold));
    sim.KeyDown(WXK_F5, wxMOD_SHIFT);
    sim.KeyUp(WXK_F5, wxMOD_SHIFT);
    // Shift is released last and must be released at all, or it would still count as held for the
    // keys that follow.
    sim.KeyUp(WXK_SHIFT);
    // Simulated keys travel through the window system and arrive some time later, so the test
    // waits for the table to change instead of checking at once.
    ASSERT_TRUE(PumpUntil([&] { return table.HasKeys(FeedHold); }));
    PumpPending();
    HotkeyKey key;
    ASSERT_TRUE(table.GetKey(FeedHold, 0, key));
    EXPECT_EQ(key.Type, TypeKeyboard);
    EXPECT_EQ(key.Code, WXK_F5);
    EXPECT_EQ(key.Mod, ModShift);
    EXPECT_EQ(key.Char, "F5");
    // The same key code as F5 alone, but with 4 for Shift where the plain key shows 0.
    EXPECT_EQ(Assigned(), Texts{"Keyboard: F5 (344, 4)"});
    EXPECT_FALSE(dialog->GetKeyTeachButton()->GetValue()) << "Teach pops up";
    EXPECT_EQ(dialog->GetKeyCodeField()->GetValue(), "344");
    EXPECT_EQ(dialog->GetCharacterField()->GetValue(), "F5");
    EXPECT_TRUE(dialog->GetModifierBox(0)->GetValue());
    EXPECT_FALSE(dialog->GetModifierBox(1)->GetValue());
    EXPECT_TRUE(dialog->GetActionList()->IsChecked(FeedHold));

    // The same key for Toggle M3, refused: the fields keep showing it, the table stays.
    SelectListLine(dialog->GetActionList(), ToggleM3);
    ToggleTo(dialog->GetKeyTeachButton(), true);
    ASSERT_TRUE(FocusOnDialog());
    op.boxAnswers = {wxID_NO};
    sim.Char(WXK_F5, wxMOD_SHIFT);
    // The boxes are counted over the whole test: one for the refused "Teach" at the start and one
    // for this question.
    ASSERT_TRUE(PumpUntil([&] { return op.boxes.size() == 2; }));
    EXPECT_EQ(op.boxes[1].message, "This key is already assigned to: Feed hold.\nDo you want to assign anyway?");
    EXPECT_EQ(op.boxes[1].caption, "");
    EXPECT_TRUE(table.HasKeys(FeedHold));
    EXPECT_FALSE(table.HasKeys(ToggleM3));
    EXPECT_EQ(dialog->GetKeyCodeField()->GetValue(), "344");
}

TEST_F(HotKeyDialogTest, APendantKeyIsTaughtByThePressAfterTeach)
{
    FakePendant pendant;
    // Set before the dialog opens, because the first status text and the state of "Teach" are
    // taken from IsConnected and not from an event.
    pendant.connected = true;
    Open(&pendant);
    ASSERT_EQ(pendant.handlers.size(), 1u);
    EXPECT_EQ(pendant.handlers[0].handler, dialog.get());
    EXPECT_TRUE(pendant.handlers[0].enabled);
    wxToggleButton* teach = dialog->GetRemoteTeachButton();
    EXPECT_TRUE(teach->IsEnabled());
    EXPECT_EQ(dialog->GetRemoteStatus()->GetLabel(), "connected");

    SelectListLine(dialog->GetActionList(), ToggleM3);
    // Without "Teach" a key is only logged.
    pendant.PostKey(17, true);
    PumpPending();
    // The log line proves that the key reached the dialog. An unchanged table alone could also
    // mean that the event never arrived.
    EXPECT_TRUE(LogHas("Hotkey-Assign: Hint>>Teachbutton not pressed"));
    // A release ends teaching and teaches nothing; the press after it is not taught.
    teach->SetValue(true);
    pendant.PostKey(17, false);
    // Waits until the release has been handled. Posting the press earlier would not prove that the
    // button had already popped up when the press came.
    ASSERT_TRUE(PumpUntil([&] { return !teach->GetValue(); }));
    pendant.PostKey(17, true);
    PumpPending();
    EXPECT_FALSE(table.HasKeys(ToggleM3));
    // "Teach", then a press (a derived key): taught.
    teach->SetValue(true);
    // Derived keys can be taught like plain ones; here 23 arrives with the derived mask and ends
    // up in the table as an ordinary pendant key.
    pendant.PostKey(23, true, RCDerivedKey);
    ASSERT_TRUE(PumpUntil([&] { return table.HasKeys(ToggleM3); }));
    EXPECT_EQ(Assigned(), Texts{"USB-Remote: 23"});
    EXPECT_EQ(dialog->GetRemoteCodeField()->GetValue(), "23");
    EXPECT_FALSE(teach->GetValue());
    // A handwheel command is refused.
    SelectListLine(dialog->GetActionList(), HandwheelPanic);
    op.boxAnswers = {wxID_OK};
    teach->SetValue(true);
    pendant.PostKey(24, true);
    ASSERT_TRUE(PumpUntil([&] { return op.boxes.size() == 1; }));
    EXPECT_EQ(op.boxes[0].message, "This type of actions you can't assign.");
    EXPECT_FALSE(table.HasKeys(HandwheelPanic));

    // The pendant goes and comes back: "Teach" follows it.
    pendant.PostStatus(false);
    // The status events alone steer the button here: the pendant's own "connected" flag stays true
    // throughout.
    ASSERT_TRUE(PumpUntil([&] { return !teach->IsEnabled(); }));
    EXPECT_EQ(dialog->GetRemoteStatus()->GetLabel(), "disconnected");
    pendant.PostStatus(true);
    ASSERT_TRUE(PumpUntil([&] { return teach->IsEnabled(); }));
    EXPECT_EQ(dialog->GetRemoteStatus()->GetLabel(), "connected");
    EXPECT_TRUE(LogHas("Hotkey-Assign: RC_STATUS_EVENT=0"));

    // The pendant is a local variable and would be gone before TearDown destroys the dialog.
    // Destroying the dialog here lets it leave the list while the pendant still exists.
    dialog.reset();
    EXPECT_TRUE(pendant.handlers.empty()) << "the dialog leaves the pendant's list";
}

TEST_F(HotKeyDialogTest, AnInputIsPickedFromTheInputsWithAPin)
{
    Open();
    SelectListLine(dialog->GetActionList(), ToggleM3);
    const DialogOperator::Finder ok = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    // Keeps one entry for each opening of the choice dialog, so its size also tells how often the
    // dialog was opened.
    std::vector<Texts> offered;
    op.onOpen = [&](wxDialog& d) {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(&d);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->GetTitle(), "Hardware Hotkey");
        Texts lines;
        // The choice dialog gives no access to its list box, so the list is searched for among its
        // children.
        for (wxWindow* child : choice->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child)) lines = Lines(list);
        offered.push_back(lines);
    };
    // No input has a pin: the list is empty and OK assigns nothing. The empty list keeps
    // room for its scroll bar: the toolkit has nothing to complain about.
    op.steps = {DialogOperator::ClosingClick(ok)};
    // The toolkit writes its complaints to the standard error stream. The capture spans just this
    // one button press, and fetching the text ends it.
    testing::internal::CaptureStderr();
    PressButton(dialog->GetPickSignalButton());
    EXPECT_EQ(ToolkitComplaints(testing::internal::GetCapturedStderr()), "");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].empty());
    EXPECT_FALSE(table.HasKeys(ToggleM3));

    // Input 4 on a pin of a module called "Mill", and user input 1500.
    TarvikModule& tarvik = AddPinModel<TarvikModule>(TheIoMapping, "00:1A:2B:3C:4D:01");
    TheIoMapping.GetNameCache().SetAlias(tarvik.GetMac(), "Mill");
    // Input 4 gets no name of its own here and appears below under "tool length probe", while 1500
    // appears under the name "door" given to it.
    ASSERT_TRUE(TheIoMapping.AssignInputPin(4, 12, false, ""));
    ASSERT_TRUE(TheIoMapping.AssignInputPin(1500, 13, false, "door"));
    const std::string pin = GetPinText(TheIoMapping.GetInput(4)->pin);
    // Kept as a separate constant because the operator uses up its steps; each use assigns a fresh
    // copy.
    const std::deque<DialogOperator::Step> pickFirst = {
        DialogOperator::Do([](wxDialog& d) { dynamic_cast<wxSingleChoiceDialog&>(d).SetSelection(0); }),
        DialogOperator::ClosingClick(ok)};
    op.steps = pickFirst;
    PressButton(dialog->GetPickSignalButton());
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], (Texts{"#I4 tool length probe", "#I1500 door"}));
    EXPECT_EQ(Assigned(), Texts{"tool length probe on Mill:" + pin});
    EXPECT_EQ(dialog->GetSignalNumberField()->GetValue(), "4");
    EXPECT_EQ(dialog->GetSignalNameField()->GetValue(), "tool length probe");
    EXPECT_EQ(dialog->GetModuleField()->GetValue(), "Mill");
    EXPECT_EQ(dialog->GetSignalPinField()->GetValue(), wxString::FromUTF8(pin));
    // The number field keeps any input number as shown when it loses the keyboard.
    dialog->GetSignalNumberField()->ChangeValue("1500");
    auto* range = dynamic_cast<NumberValidator*>(dialog->GetSignalNumberField()->GetValidator());
    ASSERT_NE(range, nullptr);
    // Called directly in place of a real loss of focus. The text must come back unchanged, so the
    // validator's range has to reach at least to 1500.
    range->TidyText();
    EXPECT_EQ(dialog->GetSignalNumberField()->GetValue(), "1500");

    // Selecting the action again turns to the Hardware page with the fields filled.
    dialog->GetNotebook()->ChangeSelection(HotKeyDialog::PageButtons);
    SelectListLine(dialog->GetActionList(), FeedHold);
    // "Feed hold" has no key yet, so the field is emptied and doesn't go on showing the input of
    // the action selected before.
    EXPECT_EQ(dialog->GetSignalNumberField()->GetValue(), "");
    SelectListLine(dialog->GetActionList(), ToggleM3);
    EXPECT_EQ(dialog->GetNotebook()->GetSelection(), HotKeyDialog::PageHardware);
    EXPECT_EQ(dialog->GetModuleField()->GetValue(), "Mill");

    // The same input for Feed hold: asked, and Yes moves it.
    SelectListLine(dialog->GetActionList(), FeedHold);
    op.boxAnswers = {wxID_YES};
    op.steps = pickFirst;
    PressButton(dialog->GetPickSignalButton());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "This input is already assigned to: Toggle M3.\nDo you want to assign anyway?");
    // An input belongs to one command at a time: answering Yes takes it from "Toggle M3" before
    // "Feed hold" has it.
    EXPECT_FALSE(table.HasKeys(ToggleM3));
    EXPECT_TRUE(table.HasKeys(FeedHold));

    // Without an action "Pick signal" is refused.
    dialog->GetActionList()->SetSelection(wxNOT_FOUND);
    op.boxAnswers = {wxID_OK};
    PressButton(dialog->GetPickSignalButton());
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[1].message, "Please select an action, first.");
    // Still three: the empty list, the first pick and the moved input. The refusal comes before
    // the choice dialog is opened.
    EXPECT_EQ(offered.size(), 3u);
}

TEST_F(HotKeyDialogTest, FunctionButtonsAreAssignedMovedAndCleared)
{
    Open();
    dialog->GetNotebook()->ChangeSelection(HotKeyDialog::PageButtons);
    SelectListLine(dialog->GetActionList(), JogXPlus);
    op.boxAnswers = {wxID_OK};
    PressButton(dialog->GetAssignButton(2));
    ASSERT_EQ(op.boxes.size(), 1u);
    // Refused by the kind of command: a jog moves an axis, so it gets no function button even
    // though the button is free.
    EXPECT_EQ(op.boxes[0].message,
              "The selected action is a moving command.\nThis type of actions can not be assigned to a function button.");
    EXPECT_FALSE(table.HasKeys(JogXPlus));

    SelectListLine(dialog->GetActionList(), FeedHold);
    PressButton(dialog->GetAssignButton(2));
    EXPECT_EQ(Assigned(), Texts{"Function Button: 2"});
    SelectListLine(dialog->GetActionList(), ToggleM3);
    op.boxAnswers = {wxID_YES};
    PressButton(dialog->GetAssignButton(2));
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[1].message, "This button is already assigned to: Feed hold.\nDo you want to assign anyway?");
    // Button 2 now leads to the new command only. The old one has lost its last key, so its mark
    // goes as well.
    EXPECT_EQ(table.FindButtonCommand(2), ToggleM3);
    EXPECT_FALSE(dialog->GetActionList()->IsChecked(FeedHold));
    PressButton(dialog->GetClearButton(3));  // holds nothing
    EXPECT_EQ(table.FindButtonCommand(2), ToggleM3);
    dialog->GetActionList()->SetSelection(wxNOT_FOUND);
    PressButton(dialog->GetClearButton(2));  // needs no selection
    // -1 means that no command holds the button. Clearing goes by the button's number, so it finds
    // "Toggle M3" although no action is selected.
    EXPECT_EQ(table.FindButtonCommand(2), -1);
    EXPECT_FALSE(dialog->GetActionList()->IsChecked(ToggleM3));
    EXPECT_EQ(op.boxes.size(), 2u) << "clearing asks nothing";
}

// Modal, as the main window shows it: keys that are not taught keep their normal effect.
TEST_F(HotKeyDialogTest, EscapeNotTaughtClosesTheDialogAsCancelled)
{
    const DialogOperator::Finder actions = [](wxDialog& d) -> wxWindow* {
        return dynamic_cast<HotKeyDialog&>(d).GetActionList();
    };
    const DialogOperator::Finder keyCode = [](wxDialog& d) -> wxWindow* {
        return dynamic_cast<HotKeyDialog&>(d).GetKeyCodeField();
    };
    // Used in both parts below. It looks up the button on the dialog then open, so the same step
    // serves two different dialogs.
    const DialogOperator::Step teachDown =
        DialogOperator::Do([](wxDialog& d) { ToggleTo(dynamic_cast<HotKeyDialog&>(d).GetKeyTeachButton(), true); });

    // "Teach" without an action: refused, and Escape afterwards cancels.
    {
        // Lives on the stack in its own block, so it is destroyed before the second dialog is
        // built. The fixture's own dialog pointer stays empty in this test.
        HotKeyDialog modal(frame, nullptr, &table);
        op.boxAnswers = {wxID_OK};
        // The refused "Teach" must have ended teaching. If it were still on, Escape would be taken
        // as a key to teach and the dialog would stay open.
        op.steps = {teachDown, DialogOperator::ClosingKey(keyCode, WXK_ESCAPE)};
        EXPECT_EQ(modal.ShowModal(), wxID_CANCEL);
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, SelectFirst);
    }
    // Escape held by Jog X+ taught for Feed hold and refused: it closes the dialog.
    ASSERT_TRUE(table.AddKey(JogXPlus, HotkeyKey::Keyboard(WXK_ESCAPE, 0, "escape")));
    {
        HotKeyDialog modal(frame, nullptr, &table);
        op.boxAnswers = {wxID_NO};
        op.steps = {DialogOperator::Do([](wxDialog& d) {
                        SelectListLine(dynamic_cast<HotKeyDialog&>(d).GetActionList(), FeedHold);
                    }),
                    teachDown, DialogOperator::ClosingKey(actions, WXK_ESCAPE)};
        // One press of Escape does two things: it raises the question about "Jog X+", and after
        // the No it still closes the dialog. A refused key is therefore not swallowed.
        EXPECT_EQ(modal.ShowModal(), wxID_CANCEL);
        ASSERT_EQ(op.boxes.size(), 2u);
        EXPECT_EQ(op.boxes[1].message, "This key is already assigned to: Jog X+.\nDo you want to assign anyway?");
        EXPECT_TRUE(table.HasKeys(JogXPlus));
        // The refusal changes neither side: "Jog X+" keeps Escape and "Feed hold" gets nothing.
        EXPECT_FALSE(table.HasKeys(FeedHold));
    }
}
