#pragma once

// The main window as the hotkey table sees it (HotkeyFrame): each command reaches the
// window's own operation, and a manual action first passes the right of the on-screen
// control that offers it (a refusal is shown and logged), so that a key, an input, a
// pendant key and the control are held to the same right. Also the key target of the
// application's key filter and of the window's modal sections (HotkeyTableTarget), which
// reaches the table through TheHotkeys while it exists. GUI thread only.

#include "app/KeyEventFilter.h"
#include "input/HotkeyFrame.h"

class Corvanto2Frame;

// The key filter's target: the hotkey table while one exists.
class HotkeyTableTarget : public KeyCommandTarget {
public:
    bool IsEnabled() const override;
    void Enable(bool on) override;
    // Key-down (the top-level key hook) runs the press, key-up the release.
    bool DispatchEvent(wxKeyEvent& event) override;
};

class FrameHotkeyHost : public HotkeyFrame {
public:
    explicit FrameHotkeyHost(Corvanto2Frame& frame) : f_(frame) {}

    void Hotkey_JogStart(int axis, int direction, int speedIndex, int axis2, int direction2) override;
    void Hotkey_JogStop() override;
    void FeedHold() override;
    void FeedResume() override;
    void ToggleOutput(int kind) override;
    void ToggleStart() override;
    void DoRewind() override;
    void IncreaseFeedOverride() override;
    void DecreaseFeedOverride() override;
    void DoMdi() override;
    void ResetAxis(int axis) override;
    void IncreaseJogFeed() override;
    void DecreaseJogFeed() override;
    void HomeAxes(int axis) override;
    void SetJogSpeed(int n) override;
    void SelectJogSpeed(int n) override;
    void SelectJogStep(int n) override;
    void MoveAxisToZero(int axis) override;
    void MoveToZero() override;
    void MoveToPark() override;
    void StartButton() override;
    void StopButton() override;
    void RunUserMacro(int n) override;
    void ToggleThc() override;
    void SetThcEnabled(bool on) override;
    void IncreaseThcAdjust() override;
    void DecreaseThcAdjust() override;
    void MoveToCamera(int toCamera) override;
    void SetOffsetToCamera() override;
    void IncreaseSpindleOverride() override;
    void DecreaseSpindleOverride() override;
    void SelectOffset(int offset) override;
    int GetManualMoveState() override;
    void LeaveHandwheelMode() override;
    bool KeyboardJogsHere() override;
    void QueueHardKeyEvent(std::unique_ptr<HardKeyEvent> event) override;

    HotkeyTableTarget& GetKeyTarget() { return keys_; }

private:
    Corvanto2Frame& f_;
    HotkeyTableTarget keys_;
};
