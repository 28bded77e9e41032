/*
 * Keeps the operator commands in a numbered vector, finds the one that holds a given key and runs
 * its callback on the frame. Keyboard keys, pendant keys and on-screen buttons go through FindKey
 * straight to RunCommand, while a changed machine input is queued by PollSignals and reaches
 * RunCommand later through DispatchHardKey. AddKey takes a key away from its old command before
 * adding it to a new one, so the first match FindKey returns is unambiguous. SetFrame has to come
 * before dispatch, since RunCommand does nothing without a frame. RunCommand and Enable share
 * heldJog_, which tells whether a jog must be stopped.
 */
#include "input/Hotkeys.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "input/HardKeyEvent.h"
#include "io/IoMapping.h"
#include "io/Signal.h"
#include "io/ZemtModule.h"
#include "machine/BackEnd.h"
#include "runctl/MacroTable.h"
#include "runctl/RunControl.h"


Hotkeys* TheHotkeys = nullptr;

Hotkeys::Hotkeys() { BuildTable(); }

Hotkeys::~Hotkeys() = default;

// A command's number is its position in Commands, so the order of these calls fixes the numbers
// that FirstJog, LastJog and the saved files refer to.
void Hotkeys::AddCommand(const std::string& name, HotkeyCallback callback, bool moving, bool handwheel,
                         int macroIndex)
{
    HotkeyCommand command;
    command.Name = Translate(name);
    command.Callback = std::move(callback);
    command.MacroIndex = macroIndex;
    command.HandwheelFlag = handwheel;
    command.MovingFlag = moving;
    Commands.push_back(std::move(command));
}

const std::string& Hotkeys::GetCommandName(int n) const
{
    // The method returns a reference, so an out-of-range number needs an empty string that
    // outlives the call.
    static const std::string none;
    return n >= 0 && n < GetCommandCount() ? Commands[static_cast<size_t>(n)].Name : none;
}

bool Hotkeys::IsMovingCommand(int n) const
{
    return n >= 0 && n < GetCommandCount() && Commands[static_cast<size_t>(n)].MovingFlag;
}

bool Hotkeys::IsHandwheelCommand(int n) const
{
    return n >= 0 && n < GetCommandCount() && Commands[static_cast<size_t>(n)].HandwheelFlag;
}

// ---- Assignments ----------------------------------------------------------------------

bool Hotkeys::FindKey(const HotkeyKey& key, int& command, int& position) const
{
    // The two outputs are written only on a match, so callers go by the return value or preset
    // them.
    for (size_t n = 0; n < Commands.size(); ++n) {
        const std::vector<HotkeyKey>& keys = Commands[n].Keys;
        for (size_t j = 0; j < keys.size(); ++j)
            if (keys[j].Matches(key)) {
                command = static_cast<int>(n);
                position = static_cast<int>(j);
                return true;
            }
    }
    return false;
}

int Hotkeys::FindButtonCommand(int button) const
{
    int command = -1;
    int position = -1;
    return FindKey(HotkeyKey::Button(button), command, position) ? command : -1;
}

std::string Hotkeys::GetCommandLabel(int n) const
{
    if (n < 0 || n >= GetCommandCount()) return {};
    const HotkeyCommand& command = Commands[static_cast<size_t>(n)];
    return command.MacroIndex < 0 ? command.Name : GetUserMacroName(command.MacroIndex);
}

int Hotkeys::GetMacroIndex(int n) const
{
    return n >= 0 && n < GetCommandCount() ? Commands[static_cast<size_t>(n)].MacroIndex : -1;
}

bool Hotkeys::HasKeys(int n) const
{
    return n >= 0 && n < GetCommandCount() && !Commands[static_cast<size_t>(n)].Keys.empty();
}

bool Hotkeys::GetKey(int n, int j, HotkeyKey& key) const
{
    if (n < 0 || n >= GetCommandCount()) return false;
    const std::vector<HotkeyKey>& keys = Commands[static_cast<size_t>(n)].Keys;
    if (j < 0 || j >= static_cast<int>(keys.size())) return false;
    key = keys[static_cast<size_t>(j)];
    return true;
}

bool Hotkeys::AddKey(int n, const HotkeyKey& key)
{
    if (n < 0 || n >= GetCommandCount()) return false;
    int m = -1;
    int j = -1;
    if (FindKey(key, m, j)) {
        // The command already holds this key, which counts as success without a second entry.
        if (m == n) return true;
        const std::string text = RunControl::FillConversions(
            Translate("This hotkey is already being used by %s(%d).\nDo you want to clear the existing assignment and "
                      "assign to this function?\nNew function(%d): %s"),
            {Commands[static_cast<size_t>(m)].Name, std::to_string(m), std::to_string(n),
             Commands[static_cast<size_t>(n)].Name});
        // The question comes before any change, so a refusal leaves both commands as they were.
        if (!AskOperator({Translate("Re-assign hotkeys"), text})) return false;
        RemoveKeyAt(m, j);
    }
    Commands[static_cast<size_t>(n)].Keys.push_back(key);
    // Keys of the other types carry SigNum -1, which CreateHandWheel rejects as below FirstSignal,
    // so only an input assignment gets further there.
    if (Commands[static_cast<size_t>(n)].HandwheelFlag) CreateHandWheel(key.SigNum);
    return true;
}

void Hotkeys::RemoveKeyAt(int n, int j)
{
    if (n < 0 || n >= GetCommandCount()) return;
    std::vector<HotkeyKey>& keys = Commands[static_cast<size_t>(n)].Keys;
    if (j < 0 || j >= static_cast<int>(keys.size())) return;
    // Later keys move down by one: after removing position 0 of three, the former position 1 is at
    // 0. Removing several by position therefore has to run from the highest down.
    keys.erase(keys.begin() + j);
}

void Hotkeys::ClearCommand(int n)
{
    if (n >= 0 && n < GetCommandCount()) Commands[static_cast<size_t>(n)].Keys.clear();
}

void Hotkeys::ClearAll()
{
    for (int n = 0; n < GetCommandCount(); ++n) ClearCommand(n);
}

void Hotkeys::RemoveKind(int type)
{
    for (HotkeyCommand& command : Commands)
        std::erase_if(command.Keys, [type](const HotkeyKey& key) { return key.Type == type; });
}

void Hotkeys::CreateHandWheel(int signal)
{
    if (Wheel || signal < FirstSignal || signal > LastSignal) return;
    const InputSignal* input = TheIoMapping.GetInput(signal);
    if (!input) return;
    // The cast gives null for a module of another kind, and the assignment then stands without a
    // handwheel.
    auto* module = dynamic_cast<ZemtModule*>(input->module);
    if (!module) return;
    if (!wheelFactory_) {
        LogMessage(LogUserInfo, "CreateHandWheel: input %d is on the handwheel module, no handwheel logic", signal);
        return;
    }
    // The factory receives the Frame pointer held at this moment; a later SetFrame does not hand
    // the new one to an existing wheel.
    Wheel = wheelFactory_(Frame, *module);
}

// ---- Dispatch -------------------------------------------------------------------------

void Hotkeys::RunCommand(int n, KeyEdge edge)
{
    if (n < 0 || n >= GetCommandCount() || !Frame) return;
    HotkeyCommand& command = Commands[static_cast<size_t>(n)];
    if (command.MovingFlag) Frame->LeaveHandwheelMode();
    // A press of command 5 sets the flag and its release clears it; command 48 leaves it alone. It
    // is set before the callback, which gets this table and can ask IsHeldJogRunning.
    if (n >= FirstJog && n <= LastJog) heldJog_ = edge == KeyEdge::Pressed;
    if (command.Callback) command.Callback(*Frame, *this, edge);
}

bool Hotkeys::DispatchKey(int code, int mod, KeyEdge edge)
{
    int n = -1;
    int position = -1;
    if (!FindKey(HotkeyKey::Keyboard(code, mod), n, position)) return false;
    // A jog key jogs only where the window offers jogging; elsewhere it goes its usual
    // way. Its release still stops a jog that runs, wherever the window stands by then.
    const bool jog = n >= FirstJog && n <= LastJog;
    if (jog && Frame && !Frame->KeyboardJogsHere() && !(edge == KeyEdge::Released && heldJog_)) return false;
    RunCommand(n, edge);
    LogMessage(LogUserInfo, edge == KeyEdge::Released ? "DispatchEvent ### KEY_UP" : "DispatchEvent ### CHAR_HOOK");
    return true;
}

void Hotkeys::PollSignals()
{
    // LastState is not refreshed while disabled, so the next enabled poll compares with the
    // reading from before.
    if (!Enabled) return;
    // The pointer is loaded once, so the whole pass reads the same machine.
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return;
    // Another machine, or modules that were connected anew, may read any input otherwise:
    // what they read first is how the operator finds them, as at the start.
    const unsigned modules = TheIoMapping.GetModuleListGeneration();
    // The comparison must come before the two assignments below, which would otherwise make it
    // false every time. On the first poll polledBackEnd_ is still null, so that pass only takes
    // readings.
    const bool anew = backEnd != polledBackEnd_ || modules != polledModules_;
    polledBackEnd_ = backEnd;
    polledModules_ = modules;
    for (size_t n = 0; n < Commands.size(); ++n)
        for (HotkeyKey& key : Commands[n].Keys) {
            if (key.Type != TypeSignal || key.SigNum < FirstSignal || key.SigNum > LastSignal) continue;
            const bool active = backEnd->GetInput(key.SigNum);
            // The first reading of an input is the state it had: only a change the operator
            // makes after it runs the command, so that nothing moves unasked.
            if (anew || !key.Polled) {
                key.Polled = true;
                key.LastState = active;
                continue;
            }
            if (active == key.LastState) continue;
            // The new state is stored before the frame is checked, so a change seen without a
            // frame is used up and not reported later.
            key.LastState = active;
            if (!Frame) continue;
            // Queuing keeps callbacks out of these loops, where a change to Commands or to a key
            // list would invalidate the iteration. The event carries the command number, not the
            // key.
            Frame->QueueHardKeyEvent(
                std::make_unique<HardKeyEvent>(active ? HardKeyPressedType : HardKeyReleasedType, static_cast<int>(n)));
        }
}

void Hotkeys::DispatchHardKey(int command, KeyEdge edge)
{
    // Hotkeys switched off after the event was queued: it still runs.
    RunCommand(command, edge);
}

// Common path of pendant keys and on-screen buttons. Unlike DispatchKey it does not ask
// KeyboardJogsHere, so a jog command reaches RunCommand whatever page the window shows.
bool Hotkeys::DispatchAssigned(const HotkeyKey& key, KeyEdge edge)
{
    int n = -1;
    int position = -1;
    if (!FindKey(key, n, position)) return false;
    RunCommand(n, edge);
    return true;
}

bool Hotkeys::DispatchRemoteKey(int code, bool pressed)
{
    return DispatchAssigned(HotkeyKey::Remote(code), pressed ? KeyEdge::Pressed : KeyEdge::Released);
}

bool Hotkeys::DispatchButton(int button, bool pressed)
{
    return DispatchAssigned(HotkeyKey::Button(button), pressed ? KeyEdge::Pressed : KeyEdge::Released);
}

void Hotkeys::Enable(bool on)
{
    Enabled = on;
    if (Wheel) Wheel->SetEnabled(on);
    // A held key's release goes to the dialog that opens now, or is lost: the jog it
    // started stops here.
    if (!on && heldJog_ && Frame) {
        // Clearing the flag first means a repeated Enable(false) does not send a second stop.
        heldJog_ = false;
        Frame->Hotkey_JogStop();
    }
}
