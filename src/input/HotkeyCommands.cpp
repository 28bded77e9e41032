// The hotkey table's commands: their names in table order, their flags, and what each
// does on the press and the release of its key.
#include "input/Hotkeys.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"

#include <array>

namespace {

// The names as the table lists them (the catalog translates them), misspellings included.
constexpr std::array<const char*, Hotkeys::CommandCount> Names = {
    "Jog X+", "Jog X-", "Jog Y+", "Jog Y-", "Jog Z+", "Jog Z-",
    "Jog 4+", "Jog 4-", "Jog 5+", "Jog 5-", "Jog 6+", "Jog 6-",
    "Jog X+Y+", "Jog X-Y+", "Jog X+Y-", "Jog X-Y-", "Jog X+ slow", "Jog X- slow",
    "Jog Y+ slow", "Jog Y- slow", "Jog Z+ slow", "Jog Z- slow", "Jog 4+ slow", "Jog 4- slow",
    "Jog 5+ slow", "Jog 5- slow", "Jog 6+ slow", "Jog 6- slow", "Jog X+Y+ slow", "Jog X-Y+ slow",
    "Jog X+Y- slow", "Jog X-Y- slow", "Jog X+ fast", "Jog X- fast", "Jog Y+ fast", "Jog Y- fast",
    "Jog Z+ fast", "Jog Z- fast", "Jog 4+ fast", "Jog 4- fast", "Jog 5+ fast", "Jog 5- fast",
    "Jog 6+ fast", "Jog 6- fast", "Jog X+Y+ fast", "Jog X-Y+ fast", "Jog X+Y- fast", "Jog X-Y- fast",
    "Feed hold", "Feed resume", "Toggle M3", "Toggle M4", "Toggle M7", "Toggle M8",
    "Toggle Start", "Rewind", "Increment FeedOverride", "Decrement FeedOverride", "Open MDI", "Reset X",
    "Reset Y", "Reset Z", "Reset all", "Increment JogFeed", "Decrement JogFeed", "Reset 4",
    "Reset 5", "Reset 6", "Home all", "Jog rapid", "Set jogspeed 1", "Set jogspeed 2",
    "Set jogspeed 3", "Set jogspeed 4", "Jog continous", "Set jogstep 1", "Set jogstep 2", "Set jogstep 3",
    "Set jogstep 4", "Handwheel door", "Handwheel coolant", "Handwheel axis", "Handwheel zero", "Handwheel speed",
    "Handwheel start", "Handwheel feed", "Handwheel spindle", "Handwheel enable", "Handwheel panic", "Cycle jogspeed",
    "Cycle jogstep", "Move X to zero", "Move Y to zero", "Move Z to zero", "Move to zero position",
    "Move to park position", "Start program", "Stop program", "User macro 1", "User macro 2", "User macro 3",
    "User macro 4", "User macro 5", "User macro 6", "User macro 7", "User macro 8", "User macro 9",
    "User macro 10", "THC toggle", "THC off", "THC (automatic) on", "THC adjust+", "THC adjust-",
    "Move to Camera crosshair", "Move Camera back", "Offset to crosshair", "Increment Spindle", "Decrement Spindle",
    "Handwheel origin", "Handwheel park", "User macro 11", "User macro 12", "User macro 13", "User macro 14",
    "User macro 15", "User macro 16", "User macro 17", "User macro 18", "User macro 19", "User macro 20",
    "Handwheel measure", "Handwheel home", "Offset G53", "Offset G54", "Offset G55", "Offset G56",
    "Offset G57", "Offset G58", "Offset G59",
};

// Each block of 16 jog commands: 12 single axes (X+, X-, Y+, .. 6-), then the diagonals.
constexpr int JogBlock = 16;
// Indexes 0 to 11 of a block are six slots with a plus and a minus command each; 12 to 15 are the
// diagonals.
constexpr int SingleJogs = 12;
// From this slot on, a jog takes its slow or fast speed from the rotary settings instead of the
// linear ones.
constexpr int RotarySlot = 3;  // slots 3, 4, 5 carry "4", "5", "6"
// The values equal the block number n / 16, which CallbackOf casts to this type, so they must
// follow the order of the blocks in Names.
enum JogSpeedKind { SelectedSpeed = 0, SlowSpeed = 1, FastSpeed = 2 };

// The numbers are positions in Names, so a command inserted in the middle would shift them here
// and in each function below. HotkeyEditor::TeachButton refuses a command with this flag: besides
// the jogs, for example 54 "Toggle Start", 91 to 96 from "Move X to zero" to "Start program", and
// 113 to 115 for the camera.
bool IsMoving(int n)
{
    return n <= Hotkeys::LastJog || n == 54 || n == 84 || (n >= 91 && n <= 96) || (n >= 113 && n <= 115) ||
           n == 118 || n == 119 || n == 130 || n == 131;
}

// Marks the fourteen "Handwheel ..." names, ten in one run and four further down the table.
// HotkeyEditor::CheckRemoteTeach refuses to assign these to a pendant key.
bool IsHandwheel(int n) { return (n >= 79 && n <= 88) || n == 118 || n == 119 || n == 130 || n == 131; }

// Zero-based macro index, or -1 for a command that runs no macro. The macros lie in two runs: 98
// to 107 give 0 to 9, and 120 to 129 give 10 to 19.
int MacroIndexOf(int n)
{
    if (n >= 98 && n <= 107) return n - 98;
    if (n >= 120 && n <= 129) return n - 120 + 10;
    return -1;
}

// The speed index of a jog of that kind, read from the configuration now (at the press).
int JogSpeedIndex(JogSpeedKind kind, bool rotary)
{
    // A plain jog gets -1, meaning that the configuration names no speed index for it.
    switch (kind) {
    case SlowSpeed: return rotary ? TheMachineConfig.JogSlowRot.Get() : TheMachineConfig.JogSlowLin.Get();
    case FastSpeed: return rotary ? TheMachineConfig.JogFastRot.Get() : TheMachineConfig.JogFastLin.Get();
    default: return -1;
    }
}

// A jog command: pressed starts, released stops.
HotkeyCallback JogCommand(int indexInBlock, JogSpeedKind kind)
{
    // Both values are captured by copy because the callback outlives this call. Command 23 arrives
    // as index 7 of the slow block: slot 3, direction 0, the rotary slow speed, which is "Jog 4-
    // slow".
    return [indexInBlock, kind](HotkeyFrame& frame, Hotkeys&, KeyEdge edge) {
        // The stop names no axis, so the release of a jog key takes the same path for single axes
        // and diagonals.
        if (edge == KeyEdge::Released) {
            frame.Hotkey_JogStop();
            return;
        }
        if (indexInBlock < SingleJogs) {
            // Plus and minus of one axis are neighbours, so halving gives the slot: indexes 4 and
            // 5 both give slot 2. The slot is turned into a logical axis at the press, so a
            // changed axis assignment needs no new table.
            const int slot = indexInBlock / 2;
            // Direction 1 is plus and 0 is minus; the even indexes are the plus commands.
            const int direction = indexInBlock % 2 == 0 ? 1 : 0;
            // A slot without an axis gives -1, for which nothing moves.
            frame.Hotkey_JogStart(TheAxisAssignment.GetHandwheelAxis(slot), direction,
                                  JogSpeedIndex(kind, slot >= RotarySlot), -1, 0);
            return;
        }
        // The diagonals: logical axes 0 and 1 as they stand, X+Y+, X-Y+, X+Y-, X-Y-.
        const int diagonal = indexInBlock - SingleJogs;
        // The lowest bit picks the sign of the first axis and the upper half the sign of the
        // second. Index 13 gives diagonal 1, so axis 0 goes minus and axis 1 plus, matching "Jog
        // X-Y+". One linear speed index serves both axes.
        frame.Hotkey_JogStart(0, diagonal % 2 == 0 ? 1 : 0, JogSpeedIndex(kind, false), 1, diagonal < 2 ? 1 : 0);
    };
}

// A command that acts on the press only.
HotkeyCallback OnPress(std::function<void(HotkeyFrame&)> action)
{
    // The release is dropped here, so a command that must also react to it, such as 87 or 91 to
    // 93, needs a callback of its own.
    return [action = std::move(action)](HotkeyFrame& frame, Hotkeys&, KeyEdge edge) {
        if (edge == KeyEdge::Pressed) action(frame);
    };
}

// A handwheel button: acts only while the handwheel logic exists.
HotkeyCallback WheelButton(void (HandWheelButtons::*button)())
{
    // Only the member pointer is stored. The handwheel object is looked up in the table at each
    // key edge, because it may be created or removed after the table was built.
    return [button](HotkeyFrame&, Hotkeys& table, KeyEdge edge) {
        HandWheelButtons* wheel = table.GetHandWheel();
        if (wheel && edge == KeyEdge::Pressed) (wheel->*button)();
    };
}

// Maps a command number to its action: the regular runs are computed from the number, the rest go
// through the switch. The numbers must agree with the positions in Names, since nothing else ties
// a label to its action.
HotkeyCallback CallbackOf(int n)
{
    // The remainder is the place in the block and the quotient the speed kind. Command 40 gives
    // index 8 and kind 2, hence slot 4, plus, fast: "Jog 5+ fast".
    if (n <= Hotkeys::LastJog)
        return JogCommand(n % JogBlock, static_cast<JogSpeedKind>(n / JogBlock));
    // RunUserMacro counts from 1, the index from 0: command 120 has index 10 and runs macro 11.
    if (const int macro = MacroIndexOf(n); macro >= 0)
        return OnPress([macro](HotkeyFrame& f) { f.RunUserMacro(macro + 1); });
    // "Offset G53" is 0 and "Offset G59" is 6.
    if (n >= 132 && n <= 138) return OnPress([n](HotkeyFrame& f) { f.SelectOffset(n - 132); });
    // "Jog rapid" is entry 0, and "Set jogspeed 1" to "Set jogspeed 4" are entries 1 to 4.
    if (n >= 69 && n <= 73) return OnPress([n](HotkeyFrame& f) { f.SetJogSpeed(n - 69); });
    // "Jog continous" is entry 0; the four jog steps follow as 1 to 4.
    if (n >= 74 && n <= 78) return OnPress([n](HotkeyFrame& f) { f.SelectJogStep(n - 74); });
    switch (n) {
    case 48: return OnPress([](HotkeyFrame& f) { f.FeedHold(); });
    case 49: return OnPress([](HotkeyFrame& f) { f.FeedResume(); });
    // The argument is the number in the command's name: 3, 4, 7 or 8 for M3, M4, M7 or M8.
    case 50: return OnPress([](HotkeyFrame& f) { f.ToggleOutput(3); });
    case 51: return OnPress([](HotkeyFrame& f) { f.ToggleOutput(4); });
    case 52: return OnPress([](HotkeyFrame& f) { f.ToggleOutput(7); });
    case 53: return OnPress([](HotkeyFrame& f) { f.ToggleOutput(8); });
    case 54: return OnPress([](HotkeyFrame& f) { f.ToggleStart(); });
    case 55: return OnPress([](HotkeyFrame& f) { f.DoRewind(); });
    case 56: return OnPress([](HotkeyFrame& f) { f.IncreaseFeedOverride(); });
    case 57: return OnPress([](HotkeyFrame& f) { f.DecreaseFeedOverride(); });
    case 58: return OnPress([](HotkeyFrame& f) { f.DoMdi(); });
    case 59: return OnPress([](HotkeyFrame& f) { f.ResetAxis(0); });
    case 60: return OnPress([](HotkeyFrame& f) { f.ResetAxis(1); });
    case 61: return OnPress([](HotkeyFrame& f) { f.ResetAxis(2); });
    // -1 stands for all axes, here and in HomeAxes below.
    case 62: return OnPress([](HotkeyFrame& f) { f.ResetAxis(-1); });
    case 63: return OnPress([](HotkeyFrame& f) { f.IncreaseJogFeed(); });
    case 64: return OnPress([](HotkeyFrame& f) { f.DecreaseJogFeed(); });
    // The axis resets are split in the table: 59 to 61 cover axes 0 to 2, and 65 to 67 cover 3 to
    // 5. They pass fixed axis numbers, while the jogs go through the axis assignment.
    case 65: return OnPress([](HotkeyFrame& f) { f.ResetAxis(3); });
    case 66: return OnPress([](HotkeyFrame& f) { f.ResetAxis(4); });
    case 67: return OnPress([](HotkeyFrame& f) { f.ResetAxis(5); });
    case 68: return OnPress([](HotkeyFrame& f) { f.HomeAxes(-1); });
    case 79:
        // Without the handwheel logic the door button still unlocks the door when idle.
        return [](HotkeyFrame& frame, Hotkeys& table, KeyEdge edge) {
            // Only the press counts; without this check the release would trigger the door action
            // a second time.
            if (edge != KeyEdge::Pressed) return;
            if (HandWheelButtons* wheel = table.GetHandWheel())
                wheel->OnDoorButton();
            else
                frame.GetManualMoveState();
        };
    case 80: return WheelButton(&HandWheelButtons::OnCoolantButton);
    case 81: return WheelButton(&HandWheelButtons::OnAxisButton);
    case 82: return WheelButton(&HandWheelButtons::OnZeroButton);
    case 83: return WheelButton(&HandWheelButtons::OnSpeedButton);
    case 84: return WheelButton(&HandWheelButtons::OnStartButton);
    case 85: return WheelButton(&HandWheelButtons::OnFeedButton);
    case 86: return WheelButton(&HandWheelButtons::OnSpindleButton);
    // The enable button is a held state, so both edges are passed on. WheelButton would swallow
    // the release and leave the handwheel believing that the button is still held.
    case 87:
        return [](HotkeyFrame&, Hotkeys& table, KeyEdge edge) {
            if (HandWheelButtons* wheel = table.GetHandWheel()) wheel->OnEnableButton(edge == KeyEdge::Pressed);
        };
    case 88: return WheelButton(&HandWheelButtons::OnPanicButton);
    // -1 asks for the next entry instead of a fixed one; the jog step below uses it the same way.
    case 89: return OnPress([](HotkeyFrame& f) { f.SelectJogSpeed(-1); });
    case 90: return OnPress([](HotkeyFrame& f) { f.SelectJogStep(-1); });
    case 91:
    case 92:
    case 93:
        // Held: the release stops the move.
        return [n](HotkeyFrame& frame, Hotkeys&, KeyEdge edge) {
            // Command 92 sends axis 1 on the press and -1 on the release, so -1 must keep its
            // meaning of stop.
            frame.MoveAxisToZero(edge == KeyEdge::Pressed ? n - 91 : -1);
        };
    case 94: return OnPress([](HotkeyFrame& f) { f.MoveToZero(); });
    case 95: return OnPress([](HotkeyFrame& f) { f.MoveToPark(); });
    case 96: return OnPress([](HotkeyFrame& f) { f.StartButton(); });
    case 97: return OnPress([](HotkeyFrame& f) { f.StopButton(); });
    case 108: return OnPress([](HotkeyFrame& f) { f.ToggleThc(); });
    case 109: return OnPress([](HotkeyFrame& f) { f.SetThcEnabled(false); });
    case 110: return OnPress([](HotkeyFrame& f) { f.SetThcEnabled(true); });
    case 111: return OnPress([](HotkeyFrame& f) { f.IncreaseThcAdjust(); });
    case 112: return OnPress([](HotkeyFrame& f) { f.DecreaseThcAdjust(); });
    // 1 moves to the camera crosshair, 0 moves back.
    case 113: return OnPress([](HotkeyFrame& f) { f.MoveToCamera(1); });
    case 114: return OnPress([](HotkeyFrame& f) { f.MoveToCamera(0); });
    case 115: return OnPress([](HotkeyFrame& f) { f.SetOffsetToCamera(); });
    case 116: return OnPress([](HotkeyFrame& f) { f.IncreaseSpindleOverride(); });
    case 117: return OnPress([](HotkeyFrame& f) { f.DecreaseSpindleOverride(); });
    case 118: return WheelButton(&HandWheelButtons::OnOriginButton);
    case 119: return WheelButton(&HandWheelButtons::OnParkButton);
    case 130: return WheelButton(&HandWheelButtons::OnMeasureButton);
    case 131: return WheelButton(&HandWheelButtons::OnHomeButton);
    // A number without a command gets an empty callback. A new name in the table therefore also
    // needs a case or a range here.
    default: return {};
    }
}

} // namespace

// Fills the table once in ascending order. AddCommand is given no number, so the order of the
// calls is what makes n the command's number.
void Hotkeys::BuildTable()
{
    Commands.reserve(CommandCount);
    for (int n = 0; n < CommandCount; ++n)
        AddCommand(Names[static_cast<std::size_t>(n)], CallbackOf(n), IsMoving(n), IsHandwheel(n), MacroIndexOf(n));
}
