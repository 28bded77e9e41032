/*
 * Turns hotkey assignments into display text and applies the dialog's teach and clear requests to
 * the hotkey table. Teaching runs in steps: a check refuses an unsuitable action, FreeTrigger
 * looks for a present holder of the trigger and asks before removing it, and then the key is
 * added. The editor keeps no state beyond its references to the table and the dialog's interface,
 * so each call reads the current assignments. Signal names, modules and pins come from the shared
 * I/O mapping.
 */
#include "input/HotkeyEditor.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/Utf8.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "io/SignalNames.h"
#include "runctl/RunControl.h"

#include <array>

namespace {

// Characters that name a key by themselves.
constexpr int FirstNamedChar = 1;
// Characters above this limit are not shown as such; the key then gets a name by its key code, or
// "?".
constexpr int LastNamedChar = 255;

// Key codes of the toolkit with a name of their own.
struct NamedKey {
    int code;
    const char* name;
};
// Searched from front to back by HotkeyKeyName, after the numbered ranges below.
constexpr std::array<NamedKey, 22> NamedKeys = {{
    {8, "back"},      {9, "tab"},         {13, "return"},   {27, "escape"},   {127, "delete"},  {310, "pause"},
    {312, "end"},     {313, "home"},      {314, "left"},    {315, "up"},      {316, "right"},   {317, "down"},
    {319, "print"},   {322, "insert"},    {365, "scroll"},  {366, "page up"}, {367, "page down"},
    {387, "numpad*"}, {388, "numpad+"},   {390, "numpad-"}, {391, "numpad."}, {392, "numpad/"},
}};
// Keypad digits and function keys: numbered names.
constexpr int Numpad0 = 324;
constexpr int Numpad9 = 333;
constexpr int KeyF1 = 340;
constexpr int KeyF12 = 351;

// The pattern is translated before the values go in, because the catalog knows the text with its
// placeholders, not the finished line.
std::string Fill(const char* pattern, std::initializer_list<std::string> values)
{
    return RunControl::FillConversions(Translate(pattern), values);
}

} // namespace

std::string HotkeyKeyName(int keyCode, int unicodeChar)
{
    // The character wins over the key code. Character 233 becomes two UTF-8 bytes between the
    // quotes, so the name may have more bytes than visible characters.
    if (unicodeChar >= FirstNamedChar && unicodeChar <= LastNamedChar) {
        std::string name = "\"";
        AppendUtf8(name, static_cast<char32_t>(unicodeChar));
        return name + "\"";
    }
    // Code 331 gives "numpad_7".
    if (keyCode >= Numpad0 && keyCode <= Numpad9) return "numpad_" + std::to_string(keyCode - Numpad0);
    // Function keys count from 1, hence the added one: code 344 gives "F5".
    if (keyCode >= KeyF1 && keyCode <= KeyF12) return "F" + std::to_string(keyCode - KeyF1 + 1);
    for (const NamedKey& key : NamedKeys)
        if (key.code == keyCode) return key.name;
    return "?";
}

// ---- What the dialog shows -------------------------------------------------------------

namespace {

// An input without a module gives an empty alias instead of following a null pointer.
std::string ModuleAlias(const InputSignal& signal)
{
    return signal.module ? TheIoMapping.GetNameCache().GetAlias(signal.module->GetMac()) : std::string();
}

} // namespace

std::string HotkeyEditor::DescribeKey(const HotkeyKey& key) const
{
    switch (key.Type) {
    case TypeKeyboard:
        return Fill("Keyboard: %s (%d, %d)", {key.Char, std::to_string(key.Code), std::to_string(key.Mod)});
    case TypeSignal:
        // An assignment may name an input that the mapping does not have. It is then listed by its
        // bare number, so the operator can still see it and clear it.
        if (const InputSignal* signal = TheIoMapping.GetInput(key.SigNum))
            return Fill("%s on %s:%s", {GetInputSignalName(*signal, nullptr), ModuleAlias(*signal), GetPinText(signal->pin)});
        return Fill("Hardware Signal: %d", {std::to_string(key.SigNum)});
    case TypeRemote: return Fill("USB-Remote: %d", {std::to_string(key.Key)});
    case TypeButton: return Fill("Function Button: %d", {std::to_string(key.Key)});
    default: return {};
    }
}

std::vector<std::string> HotkeyEditor::DescribeAssignments(int command) const
{
    std::vector<std::string> lines;
    HotkeyKey key;
    // GetKey ends the loop by returning false past the last assignment. The index j is also the
    // line number that ClearAssignment expects, so no entry may be skipped or sorted here.
    for (int j = 0; table_.GetKey(command, j, key); ++j) lines.push_back(DescribeKey(key));
    return lines;
}

bool HotkeyEditor::FindSignal(int number, HotkeySignalView& view)
{
    const InputSignal* signal = TheIoMapping.GetInput(number);
    // On failure the view keeps what the caller had in it.
    if (!signal) return false;
    view.number = number;
    view.name = GetInputSignalName(*signal, nullptr);
    view.module = ModuleAlias(*signal);
    view.pin = signal->pin.IsAssigned() ? GetPinText(signal->pin) : std::string();
    return true;
}

std::vector<std::pair<int, std::string>> HotkeyEditor::PickableInputs()
{
    std::vector<std::pair<int, std::string>> inputs;
    // A null pointer starts the walk, and NextInput moves the pointer on in the loop condition, so
    // the continue below cannot stall it.
    for (InputSignal* signal = nullptr; TheIoMapping.NextInput(signal);) {
        if (!signal->pin.IsAssigned()) continue;
        inputs.emplace_back(signal->number,
                            Fill("#I%d %s", {std::to_string(signal->number), GetInputSignalName(*signal, nullptr)}));
    }
    return inputs;
}

// ---- Teaching --------------------------------------------------------------------------

bool HotkeyEditor::HasAction(int action) const { return action >= 0 && action < table_.GetCommandCount(); }

// Returns true when the trigger is free, either from the start or after the operator agreed to
// take it from its holder. A trigger held by the action being taught is treated the same way:
// asked about, removed and then added again by the caller.
bool HotkeyEditor::FreeTrigger(const HotkeyKey& key, const char* question, bool logRemote)
{
    int command = -1;
    int position = -1;
    if (!table_.FindKey(key, command, position)) return true;
    if (logRemote)
        LogMessage(LogUserDebug, "Hotkey-Assign: Was assigned to: actnum=%d, Signum=%d", command, position);
    if (!ui_.AskYesNo(Fill(question, {table_.GetCommandLabel(command)}))) {
        if (logRemote) LogMessage(LogUserDebug, "Hotkey-Assign: Client pressed NO to reassign");
        return false;
    }
    // The old assignment goes before the caller adds the new one, so that AddKey finds no holder
    // left.
    table_.RemoveKeyAt(command, position);
    return true;
}

bool HotkeyEditor::CheckKeyTeach(int action)
{
    if (HasAction(action)) return true;
    ui_.ShowRefusal(Translate("Please select an action and a signal, first."));
    return false;
}

bool HotkeyEditor::TeachKeyboard(int action, const HotkeyKey& key)
{
    // Refuses silently; the message to the operator comes from CheckKeyTeach.
    if (!HasAction(action)) return false;
    if (!FreeTrigger(key, "This key is already assigned to: %s.\nDo you want to assign anyway?", false)) return false;
    return table_.AddKey(action, key);
}

bool HotkeyEditor::CheckRemoteTeach(int action)
{
    // An action outside the table is logged as -1, whatever its value was.
    LogMessage(LogUserDebug, "Hotkey-Assign: Get-Up Key Action=%d", HasAction(action) ? action : NoAction);
    if (!HasAction(action)) {
        ui_.ShowRefusal(Translate("Please select an action before assign a signal."));
        return false;
    }
    if (table_.IsHandwheelCommand(action)) {
        ui_.ShowRefusal(Translate("This type of actions you can't assign."));
        return false;
    }
    return true;
}

// Does not test for handwheel commands again, so CheckRemoteTeach must have accepted the action
// first.
bool HotkeyEditor::TeachRemote(int action, int keyCode)
{
    if (!HasAction(action)) return false;
    LogMessage(LogUserDebug, "Hotkey-Assign: RemCode=%d", keyCode);
    const HotkeyKey key = HotkeyKey::Remote(keyCode);
    if (!FreeTrigger(key, "This key is already assigned to: %s.\nDo you want to assign anyway?", true)) return false;
    const bool added = table_.AddKey(action, key);
    LogMessage(LogUserDebug, "Hotkey-Assign: SetSignal");
    return added;
}

bool HotkeyEditor::CheckPickSignal(int action)
{
    if (HasAction(action)) return true;
    ui_.ShowRefusal(Translate("Please select an action, first."));
    return false;
}

bool HotkeyEditor::TeachSignal(int action, int signal)
{
    // The number must exist in the I/O mapping at this moment; an unknown one is rejected without
    // a message.
    if (!HasAction(action) || !TheIoMapping.GetInput(signal)) return false;
    const HotkeyKey key = HotkeyKey::Signal(signal);
    if (!FreeTrigger(key, "This input is already assigned to: %s.\nDo you want to assign anyway?", false)) return false;
    return table_.AddKey(action, key);
}

bool HotkeyEditor::TeachButton(int action, int button)
{
    if (!HasAction(action)) {
        ui_.ShowRefusal(Translate("Please select an action, first."));
        return false;
    }
    // Unlike the other teaching calls, this one makes its refusals itself and needs no check
    // beforehand. The flag comes from IsMoving in the command table.
    if (table_.IsMovingCommand(action)) {
        ui_.ShowRefusal(Translate("The selected action is a moving command.\nThis type of actions can not be assigned "
                                  "to a function button."));
        return false;
    }
    const HotkeyKey key = HotkeyKey::Button(button);
    if (!FreeTrigger(key, "This button is already assigned to: %s.\nDo you want to assign anyway?", false)) return false;
    return table_.AddKey(action, key);
}

// ---- Clearing --------------------------------------------------------------------------

bool HotkeyEditor::ClearButton(int button)
{
    int command = -1;
    int position = -1;
    // The button is looked up over all commands, so the caller need not know which one holds it.
    if (!table_.FindKey(HotkeyKey::Button(button), command, position)) return false;
    table_.RemoveKeyAt(command, position);
    return true;
}

bool HotkeyEditor::ClearAssignment(int action, int line)
{
    HotkeyKey key;
    // GetKey serves as the range check for the line; the key it fills in is not used further.
    if (!HasAction(action) || !table_.GetKey(action, line, key)) {
        ui_.ShowRefusal(Translate("Please select an action and a signal, first."));
        return false;
    }
    table_.RemoveKeyAt(action, line);
    return true;
}

bool HotkeyEditor::ClearAction(int action)
{
    if (!HasAction(action)) {
        ui_.ShowRefusal(Translate("Please select an action, first."));
        return false;
    }
    table_.ClearCommand(action);
    return true;
}

// Function buttons have no bulk clearing: TypeButton falls to the default and returns false before
// any question.
bool HotkeyEditor::ClearKind(int kind)
{
    const char* question = nullptr;
    switch (kind) {
    case TypeKeyboard: question = "You will clear all assignments for the whole keyboard.\nProceed anyway?"; break;
    case TypeSignal: question = "You will clear all assignments for all hardware inputs.\nProceed anyway?"; break;
    case TypeRemote: question = "You will clear all assignments for all remote devices.\nProceed anyway?"; break;
    default: return false;
    }
    // The table stays unchanged when the operator answers No.
    if (!ui_.AskYesNo(Translate(question))) return false;
    table_.RemoveKind(kind);
    return true;
}
