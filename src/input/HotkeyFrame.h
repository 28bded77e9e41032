#pragma once

// What the hotkey commands act on: the main window's operations that a key, a machine
// input, a pendant key or an on-screen function button can run, and the module
// handwheel's buttons. The main window implements HotkeyFrame (each operation checks the
// right of the control that offers it); the handwheel logic implements HandWheelButtons.
// Hotkeys calls both on the GUI thread only.

#include <memory>

class HardKeyEvent;

// Which edge of a key, input or button a command is run for.
enum class KeyEdge { Pressed, Released };

class HotkeyFrame {
public:
    virtual ~HotkeyFrame() = default;

    // Jogging: axis (-1: none, nothing moves), direction 1 plus / 0 minus, jog-speed
    // index (-1: the selected speed), second axis (-1: none) and its direction.
    virtual void Hotkey_JogStart(int axis, int direction, int speedIndex, int axis2, int direction2) = 0;
    virtual void Hotkey_JogStop() = 0;
    virtual void FeedHold() = 0;
    virtual void FeedResume() = 0;
    // 3, 4, 7 or 8: spindle CW, CCW, mist, flood.
    virtual void ToggleOutput(int kind) = 0;
    virtual void ToggleStart() = 0;
    virtual void DoRewind() = 0;
    virtual void IncreaseFeedOverride() = 0;
    virtual void DecreaseFeedOverride() = 0;
    virtual void DoMdi() = 0;
    // Axis 0..8, -1 for all.
    virtual void ResetAxis(int axis) = 0;
    virtual void IncreaseJogFeed() = 0;
    virtual void DecreaseJogFeed() = 0;
    virtual void HomeAxes(int axis) = 0;
    virtual void SetJogSpeed(int n) = 0;
    // -1: the next one, cycling.
    virtual void SelectJogSpeed(int n) = 0;
    virtual void SelectJogStep(int n) = 0;
    // Axis 0..2 starts the move; -1 stops a running manual move.
    virtual void MoveAxisToZero(int axis) = 0;
    virtual void MoveToZero() = 0;
    virtual void MoveToPark() = 0;
    virtual void StartButton() = 0;
    virtual void StopButton() = 0;
    // n = 1..20.
    virtual void RunUserMacro(int n) = 0;
    virtual void ToggleThc() = 0;
    virtual void SetThcEnabled(bool on) = 0;
    virtual void IncreaseThcAdjust() = 0;
    virtual void DecreaseThcAdjust() = 0;
    // 1: to the camera cross-hair, 0: back.
    virtual void MoveToCamera(int toCamera) = 0;
    virtual void SetOffsetToCamera() = 0;
    virtual void IncreaseSpindleOverride() = 0;
    virtual void DecreaseSpindleOverride() = 0;
    // 0 G53, 1..6 G54..G59.
    virtual void SelectOffset(int offset) = 0;
    // Unlocks the door when no manual action runs; the running action's kind.
    virtual int GetManualMoveState() = 0;
    // Ends a handwheel jog before a command that moves the machine.
    virtual void LeaveHandwheelMode() = 0;
    // Whether a keyboard key may jog now: only while the window shows its jog page (the
    // arrow keys move the focus or the text cursor elsewhere).
    virtual bool KeyboardJogsHere() = 0;
    // Queues the event to the window's event handler, which takes it over; the command
    // runs when the event loop delivers it (OnHardKeyEvent).
    virtual void QueueHardKeyEvent(std::unique_ptr<HardKeyEvent> event) = 0;
};

// The buttons of the handwheel module, as the handwheel logic takes them.
class HandWheelButtons {
public:
    virtual ~HandWheelButtons() = default;
    virtual void OnDoorButton() = 0;
    virtual void OnCoolantButton() = 0;
    virtual void OnAxisButton() = 0;
    virtual void OnZeroButton() = 0;
    virtual void OnSpeedButton() = 0;
    virtual void OnStartButton() = 0;
    virtual void OnFeedButton() = 0;
    virtual void OnSpindleButton() = 0;
    virtual void OnEnableButton(bool held) = 0;
    virtual void OnPanicButton() = 0;
    virtual void OnOriginButton() = 0;
    virtual void OnParkButton() = 0;
    virtual void OnMeasureButton() = 0;
    virtual void OnHomeButton() = 0;
    // Follows Hotkeys::Enable (false while modal dialogs are open).
    virtual void SetEnabled(bool on) = 0;
};
