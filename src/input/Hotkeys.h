#pragma once

// The hotkey table: the fixed, numbered list of the 139 operator commands that a keyboard
// key, a machine input signal, a pendant key or an on-screen function button can run,
// each with its assignments (HotkeyKey), the reading and writing of the assignments
// (Hotkeys.txt, the older layout in GuiSettings.txt, the "Hotkeys" section of a parameter
// package), and the dispatch of the four kinds of input to the commands.
//
// The application creates the one table before the main window and publishes it as
// TheHotkeys; the main window hands itself over (SetFrame) while it is built and deletes
// the table in its destructor. Roads in: the application's key filter (DispatchKey), the
// main window's 40 ms poll (PollSignals, which queues a HardKeyEvent per input change) and
// its handler of those events (DispatchHardKey), its pendant event handler
// (DispatchRemoteKey) and its on-screen function buttons (DispatchButton). Each runs the
// command's callback with the main window and the edge (pressed or released).
//
// Everything here runs on the GUI thread and takes no lock. AddKey may ask the operator
// (a key already assigned elsewhere), also while a file is read.

#include "input/HotkeyFrame.h"
#include "input/HotkeyKey.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ParaFile;
class Hotkeys;
class ZemtModule;

// What a command does for an edge.
using HotkeyCallback = std::function<void(HotkeyFrame& frame, Hotkeys& table, KeyEdge edge)>;

struct HotkeyCommand {
    std::string Name;          // translated when the table was built
    HotkeyCallback Callback;
    int MacroIndex = -1;       // 0..19 for "User macro 1".."User macro 20"
    bool HandwheelFlag = false; // one of the handwheel module's buttons
    bool MovingFlag = false;    // moves the machine
    std::vector<HotkeyKey> Keys;
};

class Hotkeys {
public:
    // Command numbers the table and its callers name.
    static constexpr int CommandCount = 139;
    static constexpr int FirstJog = 0;
    static constexpr int LastJog = 47;
    static constexpr int FileVersion = 3;
    // Commands of the older layout of the file (the first ones of today's table).
    static constexpr int OldLayoutCommands = 119;
    // Kinds of the older layout's "HK_SignalType" bit set.
    static constexpr int OldKeyboard = 2;
    static constexpr int OldSignal = 4;
    static constexpr int OldRemote = 8;
    static constexpr int OldButton = 16;

    // Makes the handwheel logic for the handwheel module that owns an input.
    using HandWheelFactory = std::function<std::unique_ptr<HandWheelButtons>(HotkeyFrame* frame, ZemtModule& module)>;

    // Builds the table (every command without assignments); enabled, no frame, no wheel.
    Hotkeys();
    virtual ~Hotkeys();
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    void SetFrame(HotkeyFrame* frame) { Frame = frame; }
    HotkeyFrame* GetFrame() const { return Frame; }
    // Translates the name and appends a command without assignments.
    void AddCommand(const std::string& name, HotkeyCallback callback, bool moving, bool handwheel, int macroIndex);
    int GetCommandCount() const { return static_cast<int>(Commands.size()); }
    const std::string& GetCommandName(int n) const;
    bool IsMovingCommand(int n) const;
    bool IsHandwheelCommand(int n) const;

    // ---- Assignments ---------------------------------------------------------------
    // The first matching assignment (commands in table order, each list in order).
    bool FindKey(const HotkeyKey& key, int& command, int& position) const;
    // The command holding on-screen button `button`, or -1.
    int FindButtonCommand(int button) const;
    // Empty out of range; the user macro's own name for a user-macro command.
    std::string GetCommandLabel(int n) const;
    int GetMacroIndex(int n) const;
    bool HasKeys(int n) const;
    bool GetKey(int n, int j, HotkeyKey& key) const;
    // Adds the key to command n. A key held by another command moves there when the
    // operator agrees ("Re-assign hotkeys"); false when refused or n is out of range.
    bool AddKey(int n, const HotkeyKey& key);
    void RemoveKeyAt(int n, int j);
    void ClearCommand(int n);
    void ClearAll();
    void RemoveKind(int type);
    // Creates the handwheel logic once an input of the handwheel module is assigned to a
    // handwheel command (through the installed factory).
    void CreateHandWheel(int signal);
    // The road by which the handwheel logic is made; none: no handwheel logic exists.
    void SetHandWheelFactory(HandWheelFactory factory) { wheelFactory_ = std::move(factory); }

    // ---- Files ---------------------------------------------------------------------
    // Reads assignments; buttonsOnly reads only the on-screen buttons.
    void ReadFile(bool buttonsOnly, ParaFile& file);
    // Writes every assignment (version 3); clear empties the file first. False when the
    // file could not be saved (it stays marked modified).
    [[nodiscard]] bool WriteFile(bool clear, ParaFile& file);

    // ---- Dispatch ------------------------------------------------------------------
    // A keyboard key event: code and modifier mask; true when a command ran. A jog key
    // runs nothing while the window does not offer jogging (its release stops a held jog).
    bool DispatchKey(int code, int mod, KeyEdge edge);
    // Reads every assigned input (0..2047) and queues a HardKeyEvent per change. The first
    // reading of an assignment, and every reading after the active machine or the module
    // list changed, only takes the state as it is: an input active from the start is no
    // press.
    void PollSignals();
    // Runs the command of a queued input change (numbers outside the table: nothing).
    void DispatchHardKey(int command, KeyEdge edge);
    bool DispatchRemoteKey(int code, bool pressed);
    bool DispatchButton(int button, bool pressed);
    // Hotkey processing on or off (modal sections); the handwheel follows. Switching off
    // stops a jog that a held key, input or pendant key started: its release would not
    // come through any more.
    void Enable(bool on);
    bool IsEnabled() const { return Enabled; }
    HandWheelButtons* GetHandWheel() const { return Wheel.get(); }
    // A jog that a held key, input or pendant key started runs (its release not seen).
    bool IsHeldJogRunning() const { return heldJog_; }

private:
    void BuildTable();
    // The common step: leaves the handwheel mode for a moving command, then runs it.
    void RunCommand(int n, KeyEdge edge);
    bool DispatchAssigned(const HotkeyKey& key, KeyEdge edge);
    void ReadVersion3(bool buttonsOnly, ParaFile& file);
    void ReadOldLayout(bool buttonsOnly, ParaFile& file);

    std::unique_ptr<HandWheelButtons> Wheel;
    std::vector<HotkeyCommand> Commands;
    HotkeyFrame* Frame = nullptr;
    bool Enabled = true;
    bool heldJog_ = false;
    HandWheelFactory wheelFactory_;
    // The machine and the module list the last poll read.
    const void* polledBackEnd_ = nullptr;
    unsigned polledModules_ = 0;
};

// The one table (null before the application makes it and after the window goes).
extern Hotkeys* TheHotkeys;

// Writes TheHotkeys into Hotkeys.txt (HotkeysFile) in place of what it held; false when
// there is no table or the file could not be saved.
[[nodiscard]] bool SaveHotkeysFile();
