#pragma once

// One assignment of a hotkey command: a keyboard key, a machine input signal, a key of a
// USB pendant or remote control, or an on-screen function button. Copied by value; the
// hotkey table (Hotkeys) keeps each command's assignments in order of addition. Plain
// data, no thread rules of its own.

#include <string>

enum HotkeyType : int {
    TypeNone = 0,
    TypeKeyboard = 1,
    TypeSignal = 2,
    TypeRemote = 3,
    TypeButton = 4,
};

// Modifier mask of a keyboard key (the toolkit's).
inline constexpr int ModAlt = 1;
inline constexpr int ModControl = 2;
inline constexpr int ModShift = 4;
inline constexpr int ModMeta = 8;

// Machine input signals that an assignment may name.
inline constexpr int FirstSignal = 0;
inline constexpr int LastSignal = 2047;

struct HotkeyKey {
    int Type = TypeNone;
    std::string Char;    // keyboard: the text shown for the key; never matched
    int Code = 0;        // keyboard: the toolkit's key code
    int Mod = 0;         // keyboard: modifier mask
    int SigNum = -1;     // signal: input signal number; -1 for the other types
    bool LastState = false; // signal: the state the last poll saw
    bool Polled = false;    // signal: LastState holds a reading (the first is no change)
    int Key = 0;         // pendant: its key code; button: the button number

    static HotkeyKey Keyboard(int code, int mod, std::string text = {})
    {
        HotkeyKey k;
        k.Type = TypeKeyboard;
        k.Code = code;
        k.Mod = mod;
        k.Char = std::move(text);
        return k;
    }
    static HotkeyKey Signal(int signal)
    {
        HotkeyKey k;
        k.Type = TypeSignal;
        k.SigNum = signal;
        return k;
    }
    static HotkeyKey Remote(int key)
    {
        HotkeyKey k;
        k.Type = TypeRemote;
        k.Key = key;
        return k;
    }
    static HotkeyKey Button(int number)
    {
        HotkeyKey k;
        k.Type = TypeButton;
        k.Key = number;
        return k;
    }

    // The same key: equal type and, by type, code and modifiers, signal or key. Other
    // types never match.
    bool Matches(const HotkeyKey& other) const
    {
        if (Type != other.Type) return false;
        switch (Type) {
        case TypeKeyboard: return Code == other.Code && Mod == other.Mod;
        case TypeSignal: return SigNum == other.SigNum;
        case TypeRemote:
        case TypeButton: return Key == other.Key;
        default: return false;
        }
    }
};
