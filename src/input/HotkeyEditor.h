#pragma once

// The rules of the hotkey assignment dialog (HotKeyDialog) over the hotkey table: the
// names of taught keyboard keys, the lines that list a command's assignments, the view of
// an input signal and the inputs offered for picking, and the teaching and clearing of
// assignments with their refusals and questions. The dialog holds the widgets and calls
// these; it shows the refusals and asks the questions through the HotkeyEditorUi it
// installs, so that a headless test can answer them.
//
// Every teaching road removes a trigger that another command (or the action itself)
// holds, after the operator agreed, before it adds the trigger: the table's own
// re-assignment question never comes up while teaching.
//
// GUI thread only, like the table (no lock). Texts are translated when built.

#include "input/HotkeyKey.h"

#include <string>
#include <utility>
#include <vector>

class Hotkeys;

// The toolkit's key codes that the teaching treats apart: a lone Shift, Alt or Ctrl only
// shows the modifiers held.
inline constexpr int KeyCodeShift = 306;
inline constexpr int KeyCodeAlt = 307;
inline constexpr int KeyCodeControl = 308;

// The name of a keyboard key: its character in double quotes when the character lies in
// 1..255, else a name by the toolkit's key code ("F5", "numpad_7", "page up"), "?" for a
// key without one. The name only labels the assignment; code and modifiers identify it.
std::string HotkeyKeyName(int keyCode, int unicodeChar);

// An input signal as the "Hardware" page shows it.
struct HotkeySignalView {
    int number = -1;
    std::string name;   // the signal's name in the current language
    std::string module; // the alias of the signal's module, empty without one
    std::string pin;    // the pin text when the pin is assigned, else empty
};

// How the dialog tells the operator.
class HotkeyEditorUi {
public:
    // A refusal: the default caption and an OK button.
    virtual void ShowRefusal(const std::string& text) = 0;
    // A question with an empty caption, Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;

protected:
    ~HotkeyEditorUi() = default;
};

class HotkeyEditor {
public:
    // No action is selected.
    static constexpr int NoAction = -1;

    HotkeyEditor(Hotkeys& table, HotkeyEditorUi& ui) : table_(table), ui_(ui) {}

    // ---- What the dialog shows ---------------------------------------------------------
    // The line of one assignment in the assignment list.
    std::string DescribeKey(const HotkeyKey& key) const;
    // The lines of every assignment of the command, in list order.
    std::vector<std::string> DescribeAssignments(int command) const;
    // The input signal of that number; false when the I/O mapping has none.
    static bool FindSignal(int number, HotkeySignalView& view);
    // The inputs with an assigned pin, in number order: number and choice text.
    static std::vector<std::pair<int, std::string>> PickableInputs();

    // ---- Teaching ----------------------------------------------------------------------
    // The keyboard "Teach" was pressed or released: refused without an action.
    bool CheckKeyTeach(int action);
    // A key taught for the action (the trigger's question when another command or the
    // action itself holds it). True when the table took it.
    bool TeachKeyboard(int action, const HotkeyKey& key);
    // A pendant key press: refused without an action and for a handwheel command. True
    // when the operator may teach it; the dialog then shows the code and calls
    // TeachRemote.
    bool CheckRemoteTeach(int action);
    bool TeachRemote(int action, int keyCode);
    // The picked input signal (refused without an action by CheckPickSignal).
    bool CheckPickSignal(int action);
    bool TeachSignal(int action, int signal);
    // Function button 1..3: refused without an action and for a held (moving) command.
    bool TeachButton(int action, int button);

    // ---- Clearing ----------------------------------------------------------------------
    // Removes the function button's assignment; false when none holds it.
    bool ClearButton(int button);
    // Removes the assignment at that line of the action; refused without both.
    bool ClearAssignment(int action, int line);
    // Removes every assignment of the action; refused without one.
    bool ClearAction(int action);
    // Removes every assignment of that kind (keyboard, input, pendant) after the question.
    bool ClearKind(int kind);

private:
    // Frees the trigger when a command holds it and the operator agrees (true), or keeps
    // it (false). The question is a translated pattern with the holder's label.
    bool FreeTrigger(const HotkeyKey& key, const char* question, bool logRemote);
    bool HasAction(int action) const;

    Hotkeys& table_;
    HotkeyEditorUi& ui_;
};
