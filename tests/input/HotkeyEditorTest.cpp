// The rules of the hotkey assignment dialog without a window: the names of taught keys,
// the lines of the assignment list and the input signals' view, and the teaching and
// clearing roads with the refusals and questions they bring up.
#include "input/HotkeyEditor.h"

#include "input/Hotkeys.h"

#include "core/ParaFile.h"
#include "io/IoMapping.h"
#include "io/TarvikModule.h"

#include "IoTestFixtures.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Command numbers of the table.
constexpr int JogXPlus = 0;
constexpr int FeedHold = 48;
constexpr int ToggleM3 = 50;
constexpr int HandwheelPanic = 88;
constexpr int StartProgram = 96;
constexpr int OffsetG54 = 133;
constexpr int F5 = 344;

// The operator at the dialog's message boxes.
class ScriptedUi : public HotkeyEditorUi {
public:
    // Refusals are recorded and not judged here; a test compares the list with the texts it
    // expects.
    void ShowRefusal(const std::string& text) override { refusals.push_back(text); }
    // Answers are taken from the front, one per question. A question without a prepared answer
    // fails the test and counts as No, so a surprising prompt cannot change the table unnoticed.
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<bool> answers;
    std::vector<std::string> refusals;
    std::vector<std::string> questions;
};

class HotkeyEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The temporary data root is a member and therefore exists before SetUp runs. TearDown
        // closes the files again before the members, and with them the root, are destroyed.
        OpenParameterFiles();
        ASSERT_TRUE(logFile.IsOpen());
    }
    void TearDown() override
    {
        CloseParameterFiles();
        // The I/O mapping is global and outlives the fixture. Dropping the modules and putting the
        // default signals back keeps pins and names assigned by one test out of the next, which
        // may rely on inputs such as 3, 4 and 9.
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }
    std::vector<std::string> Lines(int command) const { return editor.DescribeAssignments(command); }
    bool LogHas(const std::string& text) const { return root.Read("log.txt").find(text) != std::string::npos; }

    // The order of these members matters: the log file takes its path from root, and the editor is
    // built from table and ui. Members are constructed top down and destroyed bottom up, so the
    // editor goes before what it was given.
    TempDataRoot root;
    ScopedLogFile logFile{root.Path(), 7, 0x10};
    Hotkeys table;
    ScriptedUi ui;
    HotkeyEditor editor{table, ui};
};

using Texts = std::vector<std::string>;

} // namespace

TEST(HotkeyKeyNameTest, NamesKeysByCharacterThenByKeyCode)
{
    struct Case {
        const char* what;
        int code;
        int unicode;
        const char* name;
    };
    // A character from 1 to 255 wins and is put in quotes, whatever the key code; otherwise the
    // code decides. Keypad digits count up from 324, so 331 is numpad_7, and function keys from
    // 340, so 344 is F5. 0xE4 is 228 and still a character, written as two UTF-8 bytes, whereas
    // 0x20AC is 8364 and falls back to code 0, which has no name.
    const Case cases[] = {
        {"a letter", 65, 'A', "\"A\""},
        {"Shift+F5: no character", F5, 0, "F5"},
        {"F1", 340, 0, "F1"},
        {"F12", 351, 0, "F12"},
        {"F13 has no name", 352, 0, "?"},
        {"keypad 7 without a character", 331, 0, "numpad_7"},
        {"keypad 7 with its character", 331, '7', "\"7\""},
        {"keypad 0", 324, 0, "numpad_0"},
        {"keypad 9", 333, 0, "numpad_9"},
        {"a Latin-1 character in UTF-8", 0, 0xE4, "\"\xC3\xA4\""},
        {"a character beyond 255 goes by its code", 0, 0x20AC, "?"},
        {"Backspace without a character", 8, 0, "back"},
        {"Backspace with its character", 8, 8, "\"\b\""},
        {"Tab", 9, 0, "tab"},
        {"Return", 13, 0, "return"},
        {"Escape", 27, 0, "escape"},
        {"Delete", 127, 0, "delete"},
        {"Pause", 310, 0, "pause"},
        {"End", 312, 0, "end"},
        {"Home", 313, 0, "home"},
        {"left", 314, 0, "left"},
        {"up", 315, 0, "up"},
        {"right", 316, 0, "right"},
        {"down", 317, 0, "down"},
        {"Print", 319, 0, "print"},
        {"Insert", 322, 0, "insert"},
        {"Scroll Lock", 365, 0, "scroll"},
        {"Page Up", 366, 0, "page up"},
        {"Page Down", 367, 0, "page down"},
        {"keypad multiply", 387, 0, "numpad*"},
        {"keypad add", 388, 0, "numpad+"},
        {"keypad separator has no name", 389, 0, "?"},
        {"keypad subtract", 390, 0, "numpad-"},
        {"keypad decimal", 391, 0, "numpad."},
        {"keypad divide", 392, 0, "numpad/"},
        {"the keypad's other multiply", 334, 0, "?"},
        {"Shift itself", 306, 0, "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(HotkeyKeyName(c.code, c.unicode), c.name) << c.what;
}

TEST_F(HotkeyEditorTest, AssignmentLinesAndTheInputView)
{
    // Input 4 on pin 12 of a module with an alias; input 9 without a pin; 1500 none.
    TarvikModule& tarvik = AddPinModel<TarvikModule>(TheIoMapping, "00:1A:2B:3C:4D:01");
    TheIoMapping.GetNameCache().SetAlias(tarvik.GetMac(), "Mill");
    ASSERT_TRUE(TheIoMapping.AssignInputPin(4, 12, false, ""));
    // The expected pin text is taken from the mapping's own formatter, so the test does not depend
    // on how a pin is written. It must not be empty, or the comparisons below would prove little.
    const std::string pin = GetPinText(TheIoMapping.GetInput(4)->pin);
    ASSERT_FALSE(pin.empty());

    ASSERT_TRUE(table.AddKey(StartProgram, HotkeyKey::Keyboard(F5, 4, "F5")));
    ASSERT_TRUE(table.AddKey(StartProgram, HotkeyKey::Signal(4)));
    ASSERT_TRUE(table.AddKey(StartProgram, HotkeyKey::Signal(9)));
    ASSERT_TRUE(table.AddKey(StartProgram, HotkeyKey::Signal(1500)));
    ASSERT_TRUE(table.AddKey(StartProgram, HotkeyKey::Remote(17)));
    ASSERT_TRUE(table.AddKey(StartProgram, HotkeyKey::Button(2)));
    // Lines come in the order the keys were added. An input reads as name, module and pin; input 9
    // has no pin, so its module part is blank and its pin part is 0. Number 1500 is unknown to the
    // mapping and falls back to the bare number.
    EXPECT_EQ(Lines(StartProgram), (Texts{"Keyboard: F5 (344, 4)", "tool length probe on Mill:" + pin,
                                          "3D/edge probe on :0", "Hardware Signal: 1500", "USB-Remote: 17",
                                          "Function Button: 2"}));
    EXPECT_TRUE(Lines(JogXPlus).empty());

    HotkeySignalView view;
    ASSERT_TRUE(HotkeyEditor::FindSignal(4, view));
    EXPECT_EQ(view.number, 4);
    EXPECT_EQ(view.name, "tool length probe");
    EXPECT_EQ(view.module, "Mill");
    EXPECT_EQ(view.pin, pin);
    // The same view is filled again on purpose: "Mill" and the pin text from input 4 must be
    // overwritten, not left standing. The list line for this input ends in 0, but the view leaves
    // the pin blank.
    ASSERT_TRUE(HotkeyEditor::FindSignal(9, view));
    EXPECT_EQ(view.module, "") << "no module without a pin";
    EXPECT_EQ(view.pin, "") << "no pin text for an unassigned pin";
    EXPECT_FALSE(HotkeyEditor::FindSignal(1500, view));
    EXPECT_EQ(view.number, 9) << "a missing signal changes nothing";

    // Only inputs with a pin are offered, in number order.
    ASSERT_TRUE(TheIoMapping.AssignInputPin(150, 13, false, "door"));
    // Input 9 exists but has no pin and is left out. The label joins the number and the signal
    // name, so the name "door" given to input 150 appears as "#I150 door".
    EXPECT_EQ(HotkeyEditor::PickableInputs(),
              (std::vector<std::pair<int, std::string>>{{4, "#I4 tool length probe"}, {150, "#I150 door"}}));
    TheIoMapping.DeleteModules();
    EXPECT_TRUE(HotkeyEditor::PickableInputs().empty());
}

TEST_F(HotkeyEditorTest, TeachingAFreeTriggerAddsItWithoutAQuestion)
{
    EXPECT_TRUE(editor.TeachKeyboard(FeedHold, HotkeyKey::Keyboard(F5, 4, "F5")));
    EXPECT_TRUE(editor.TeachRemote(FeedHold, 17));
    // Input 3 has to be known to the mapping, or TeachSignal would return false as it does for
    // 1500 below. It needs no pin, though: its line reads "alarm 2 on :0".
    ASSERT_TRUE(TheIoMapping.GetInput(3));
    EXPECT_TRUE(editor.TeachSignal(FeedHold, 3));
    EXPECT_TRUE(editor.TeachButton(FeedHold, 1));
    EXPECT_EQ(Lines(FeedHold),
              (Texts{"Keyboard: F5 (344, 4)", "USB-Remote: 17", "alarm 2 on :0", "Function Button: 1"}));
    EXPECT_EQ(table.FindButtonCommand(1), FeedHold);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(ui.refusals.empty());
    EXPECT_TRUE(LogHas("Hotkey-Assign: RemCode=17"));
    EXPECT_TRUE(LogHas("Hotkey-Assign: SetSignal"));
    // An input the mapping does not know is not taught.
    EXPECT_FALSE(editor.TeachSignal(FeedHold, 1500));
}

TEST_F(HotkeyEditorTest, ATriggerHeldElsewhereMovesOnlyWhenTheOperatorAgrees)
{
    struct Case {
        const char* what;
        HotkeyKey key;
        const char* question;
    };
    const Case cases[] = {
        {"keyboard", HotkeyKey::Keyboard(F5, 4, "F5"), "This key is already assigned to: Jog X+.\nDo you want to assign anyway?"},
        {"pendant key", HotkeyKey::Remote(17), "This key is already assigned to: Jog X+.\nDo you want to assign anyway?"},
        {"input", HotkeyKey::Signal(3), "This input is already assigned to: Jog X+.\nDo you want to assign anyway?"},
        {"function button", HotkeyKey::Button(3), "This button is already assigned to: Jog X+.\nDo you want to assign anyway?"},
    };
    // Sends a key to the teaching method of its type, so one loop covers the four kinds. A signal
    // carries its number in SigNum; pendant keys and function buttons carry theirs in Key.
    const auto teach = [&](int action, const HotkeyKey& key) {
        switch (key.Type) {
        case TypeKeyboard: return editor.TeachKeyboard(action, key);
        case TypeRemote: return editor.TeachRemote(action, key.Key);
        case TypeSignal: return editor.TeachSignal(action, key.SigNum);
        default: return editor.TeachButton(action, key.Key);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table.ClearAll();
        ui.questions.clear();
        // The key goes straight into the table, past the editor's checks. The function button case
        // needs this, because TeachButton refuses a moving command such as Jog X+.
        ASSERT_TRUE(table.AddKey(JogXPlus, c.key));
        // Gives Toggle M3 a line of its own, so that the moved trigger can be seen to land behind
        // it.
        ASSERT_TRUE(table.AddKey(ToggleM3, HotkeyKey::Button(2)));
        // No: nothing changes.
        ui.answers = {false};
        EXPECT_FALSE(teach(ToggleM3, c.key));
        EXPECT_EQ(ui.questions, Texts{c.question});
        EXPECT_TRUE(table.HasKeys(JogXPlus));
        EXPECT_EQ(Lines(ToggleM3).size(), 1u);
        // Yes: the trigger leaves Jog X+ and becomes Toggle M3's last line.
        ui.answers = {true};
        EXPECT_TRUE(teach(ToggleM3, c.key));
        // The trigger was Jog X+'s only key, so an action without keys shows that it was moved and
        // not copied.
        EXPECT_FALSE(table.HasKeys(JogXPlus));
        ASSERT_EQ(Lines(ToggleM3).size(), 2u);
        EXPECT_EQ(Lines(ToggleM3)[1], editor.DescribeKey(c.key));
    }
    // The log is searched once after the loop, as it gathers the entries of the cases. The action
    // number 0 is Jog X+, the former holder.
    EXPECT_TRUE(LogHas("Hotkey-Assign: Was assigned to: actnum=0, Signum=0"));
    EXPECT_TRUE(LogHas("Hotkey-Assign: Client pressed NO to reassign"));
}

TEST_F(HotkeyEditorTest, TheActionItselfHoldingTheKeyIsAskedWithItsOwnLabelAndYesMovesItLast)
{
    ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Keyboard(F5, 4, "F5")));
    ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Remote(9)));
    ui.answers = {true};
    // Yes takes the key out and appends it again: F5, remote 9 becomes remote 9, F5. The list
    // stays at two lines, so teaching a key twice makes no duplicate.
    EXPECT_TRUE(editor.TeachKeyboard(FeedHold, HotkeyKey::Keyboard(F5, 4, "F5")));
    EXPECT_EQ(ui.questions, Texts{"This key is already assigned to: Feed hold.\nDo you want to assign anyway?"});
    EXPECT_EQ(Lines(FeedHold), (Texts{"USB-Remote: 9", "Keyboard: F5 (344, 4)"}));
}

TEST_F(HotkeyEditorTest, RefusalsLeaveTheTableAlone)
{
    ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Button(1)));
    struct Case {
        const char* what;
        std::function<bool()> act;
        const char* refusal;
    };
    // The actions are stored as callables and run in the loop, after the old refusals are cleared.
    // That way one call is matched with exactly one message, and a second message from the same
    // call would fail the comparison.
    const Case cases[] = {
        {"keyboard Teach without an action", [&] { return editor.CheckKeyTeach(HotkeyEditor::NoAction); },
         "Please select an action and a signal, first."},
        {"pendant key without an action", [&] { return editor.CheckRemoteTeach(HotkeyEditor::NoAction); },
         "Please select an action before assign a signal."},
        {"pendant key for a handwheel command", [&] { return editor.CheckRemoteTeach(HandwheelPanic); },
         "This type of actions you can't assign."},
        {"Pick signal without an action", [&] { return editor.CheckPickSignal(HotkeyEditor::NoAction); },
         "Please select an action, first."},
        {"function button without an action", [&] { return editor.TeachButton(HotkeyEditor::NoAction, 2); },
         "Please select an action, first."},
        {"function button for a moving command", [&] { return editor.TeachButton(JogXPlus, 2); },
         "The selected action is a moving command.\nThis type of actions can not be assigned to a function button."},
        {"Clear signal without an action", [&] { return editor.ClearAssignment(HotkeyEditor::NoAction, 0); },
         "Please select an action and a signal, first."},
        {"Clear signal without a line", [&] { return editor.ClearAssignment(FeedHold, -1); },
         "Please select an action and a signal, first."},
        {"Clear all signals without an action", [&] { return editor.ClearAction(HotkeyEditor::NoAction); },
         "Please select an action, first."},
    };
    for (const Case& c : cases) {
        ui.refusals.clear();
        EXPECT_FALSE(c.act()) << c.what;
        EXPECT_EQ(ui.refusals, Texts{c.refusal}) << c.what;
    }
    // The button added at the start is still there, although two of the refused calls named Feed
    // hold or another button, and Jog X+ gained nothing.
    EXPECT_EQ(Lines(FeedHold), Texts{"Function Button: 1"});
    EXPECT_EQ(Lines(JogXPlus), Texts{});
    EXPECT_TRUE(ui.questions.empty());
    // Allowed: a handwheel command takes keys, the others take pendant keys.
    EXPECT_TRUE(editor.CheckKeyTeach(HandwheelPanic));
    EXPECT_TRUE(editor.CheckRemoteTeach(OffsetG54));
    // The action number is logged even when the check then refuses: -1 belongs to the call without
    // an action, 133 to the allowed one for OffsetG54.
    EXPECT_TRUE(LogHas("Hotkey-Assign: Get-Up Key Action=-1"));
    EXPECT_TRUE(LogHas("Hotkey-Assign: Get-Up Key Action=133"));
}

TEST_F(HotkeyEditorTest, ClearingOneAllOfAnActionAndAllOfAKind)
{
    // Rebuilds the same table before each part: four kinds of trigger on Feed hold and one more
    // key on Toggle M3. An ASSERT that fails in here leaves only this lambda, not the test.
    const auto fill = [&] {
        table.ClearAll();
        ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Keyboard(F5, 0, "F5")));
        ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Signal(3)));
        ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Remote(5)));
        ASSERT_TRUE(table.AddKey(FeedHold, HotkeyKey::Button(1)));
        // F5 + 1 is 345, the code of F6. This key on a second action shows whether a clearing call
        // stays within one action or reaches across the table.
        ASSERT_TRUE(table.AddKey(ToggleM3, HotkeyKey::Keyboard(F5 + 1, 0, "F6")));
    };
    fill();
    // The index counts the action's lines from 0, so 1 is the input signal between the keyboard
    // and the pendant key.
    EXPECT_TRUE(editor.ClearAssignment(FeedHold, 1));
    EXPECT_EQ(Lines(FeedHold), (Texts{"Keyboard: F5 (344, 0)", "USB-Remote: 5", "Function Button: 1"}));
    EXPECT_FALSE(editor.ClearButton(3)) << "a button nobody holds";
    EXPECT_TRUE(editor.ClearButton(1));
    // Of the four lines the signal went by index and the button by number, which leaves F5 and the
    // pendant key.
    EXPECT_EQ(Lines(FeedHold).size(), 2u);
    EXPECT_TRUE(editor.ClearAction(FeedHold));
    EXPECT_FALSE(table.HasKeys(FeedHold));
    EXPECT_TRUE(table.HasKeys(ToggleM3));

    // The field feedHold lists the lines that must remain after the kind is cleared, in their old
    // order.
    struct Case {
        int kind;
        const char* question;
        Texts feedHold;
    };
    const Case cases[] = {
        {TypeKeyboard, "You will clear all assignments for the whole keyboard.\nProceed anyway?",
         {"alarm 2 on :0", "USB-Remote: 5", "Function Button: 1"}},
        {TypeSignal, "You will clear all assignments for all hardware inputs.\nProceed anyway?",
         {"Keyboard: F5 (344, 0)", "USB-Remote: 5", "Function Button: 1"}},
        {TypeRemote, "You will clear all assignments for all remote devices.\nProceed anyway?",
         {"Keyboard: F5 (344, 0)", "alarm 2 on :0", "Function Button: 1"}},
    };
    for (const Case& c : cases) {
        fill();
        const Texts before = Lines(FeedHold);
        ui.questions.clear();
        // One answer for each of the two ClearKind calls: the first is declined and must leave the
        // lines as they were, the second goes through.
        ui.answers = {false, true};
        EXPECT_FALSE(editor.ClearKind(c.kind));
        EXPECT_EQ(Lines(FeedHold), before) << "No keeps everything";
        EXPECT_TRUE(editor.ClearKind(c.kind));
        EXPECT_EQ(ui.questions, (Texts{c.question, c.question}));
        EXPECT_EQ(Lines(FeedHold), c.feedHold);
        // Toggle M3 holds nothing but the F6 key, so it becomes empty when the keyboard is cleared
        // and keeps its key for signals and pendant keys.
        EXPECT_EQ(table.HasKeys(ToggleM3), c.kind != TypeKeyboard);
    }
}
