#pragma once

// The pictures built into the program for the main window: the 27 jog arrows (32 x 32)
// that the jog page's direction buttons and the axis symbol take, and the ten macro icons
// (64 x 64) that stand for user macros without an icon file of their own. They are drawn
// as SVG in the program and rendered when the window is built. GUI thread.

#include <wx/bitmap.h>

#include <string>

// Indices of the jog-arrow list.
enum JogArrow {
    JogArrowUp = 0,
    JogArrowDown,
    JogArrowLeft,
    JogArrowRight,
    JogArrowCcw,
    JogArrowCw,
    JogArrowWarning,
    JogArrowUpLeft,
    JogArrowUpRight,
    JogArrowDownRight,
    JogArrowDownLeft,
    JogAxisCross0, // X right, Y up; 12 to 14 turn it by a quarter each
    JogAxisCross1,
    JogAxisCross2,
    JogAxisCross3,
    JogArrowUpPlus,
    JogArrowDownPlus,
    JogArrowLeftPlus,
    JogArrowRightPlus,
    JogArrowUpMinus,
    JogArrowDownMinus,
    JogArrowLeftMinus,
    JogArrowRightMinus,
    JogArrowCcwPlus,
    JogArrowCwPlus,
    JogArrowCcwMinus,
    JogArrowCwMinus,
    JogArrowCount
};

inline constexpr int JogArrowSize = 32;
inline constexpr int MacroIconSize = 64;
inline constexpr int MacroIconCount = 10;

// The SVG text of a picture; empty for an index out of range.
std::string JogArrowSvg(int index);
std::string MacroIconSvg(int index);

// The pictures rendered at their size (an invalid bitmap for an index out of range).
wxBitmap MakeJogArrow(int index);
wxBitmap MakeMacroIcon(int index);
