#pragma once

// The logic of the handwheel module (a ZemtModule of the hardware link): its wheel, its
// buttons, its indicator LEDs and, by module variant, either its three-line text display
// or its two override knobs and jog-speed selector. The wheel counter, the knobs and the
// display travel through the active back end (ActiveBackEnd); the buttons are machine
// inputs assigned to the fourteen "Handwheel ..." hotkey commands, which call the
// handlers below (HandWheelButtons). The wheel works in modes: jogging one axis, feed or
// spindle override by the wheel, and a start confirmation that waits for the enable
// button.
//
// The hotkey table makes the one HandWheel (Hotkeys::CreateHandWheel, through the factory
// the main window installs) and keeps it; the main window drives it through
// HandWheelFrame, calls Poll every 40 ms after the hotkey input poll, ResetMode before its
// own actions, OnProgramStart after a start, and Shutdown when it closes. While it exists
// the general setting HandwheelType is 1 (0 after it goes).
//
// The display texts are 48 characters, three lines of 16, one byte per character in the
// module's 8-bit character set (the degree sign of a rotary axis is byte 0xB0).
//
// GUI thread only; everything it shares with other threads lies behind the back end.

#include "input/HotkeyFrame.h"

#include "core/Coordinates.h"

#include <array>
#include <string>

class ZemtModule;

// What the handwheel needs of the main window. Each manual action checks the right of the
// control that offers it, as it does for every other road.
class HandWheelFrame {
public:
    virtual ~HandWheelFrame() = default;
    // On: makes the wheel jog the running manual action when none runs and the homing
    // check passes; off: ends it when it is the running one. True when it switched.
    virtual bool HandwheelMode(bool on) = 0;
    // Step (per detent) and speed of the wheel jog of a logical axis (0..8) in wheel
    // mode 0 or 1; false for another mode.
    virtual bool GetWheelJogParameters(double& step, double& speed, int axis, int mode) = 0;
    // True when the machine counts as homed or homing is not required (may ask).
    virtual bool CheckHoming() = 0;
    // Unlocks the door when no manual action runs; the running action's kind.
    virtual int GetManualMoveState() = 0;
    virtual double GetFeedOverride() = 0;
    virtual double GetSpindleOverride() = 0;
    // Limited to 0..150 by the window.
    virtual void SetFeedOverride(double percent) = 0;
    virtual void SetSpindleOverride(double percent) = 0;
    virtual double GetDisplayedFeed() = 0;
    virtual double GetDisplayedSpindleSpeed() = 0;
    // All nine axes in work coordinates.
    virtual void GetWorkPosition(AxisVector& position) = 0;
    // Work zero of axis 0..8 at the current position.
    virtual void ResetAxis(int axis) = 0;
    virtual bool IsStartEnabled() = 0;
    virtual void StartButton() = 0;
    virtual void StopButton() = 0;
    virtual void MoveToZero() = 0;
    virtual void MoveToPark() = 0;
    // n = 1..20.
    virtual void RunUserMacro(int n) = 0;
    // -1: all axes.
    virtual void HomeAxes(int axis) = 0;
    // 8: flood coolant on or off.
    virtual void ToggleOutput(int kind) = 0;
    // Entry n of the jog-speed list.
    virtual void SelectJogSpeed(int n) = 0;
};

class HandWheel : public HandWheelButtons {
public:
    // Modes (values as stored in Mode).
    static constexpr int ModeIdle = 0;
    static constexpr int ModeJog = 1;
    static constexpr int ModeConfirmStart = 2;
    static constexpr int ModeFeed = 4;
    static constexpr int ModeSpindle = 5;
    static constexpr int ModeConfirmStartFeed = 6;
    static constexpr int ModeConfirmStartSpindle = 7;

    // The indicator outputs (machine output signals).
    static constexpr int StartLed = 60;
    static constexpr int FirstAxisLed = 61; // 61..66: slots 0..5
    static constexpr int SpeedLed = 67;
    static constexpr int FeedLed = 68;
    static constexpr int SpindleLed = 69;
    static constexpr int EnableLed = 74;

    // The handwheel values of the back end, by index.
    static constexpr int WheelCounterValue = 0;
    static constexpr int FeedKnobValue = 3;
    static constexpr int SpindleKnobValue = 4;
    static constexpr int SpeedSelectorValue = 5;

    static constexpr int SlotCount = 6;
    static constexpr int CountsPerDetent = 4;
    static constexpr int KnobCentre = 500;
    static constexpr int KnobDeadBand = 5;
    // Polls of one blink period (15 polls, 600 ms) and the half of it.
    static constexpr int BlinkLast = 14;
    static constexpr int BlinkHalf = 7;
    static constexpr int LineLength = 16;
    static constexpr int TextLength = 48;
    // The display control word before the first text.
    static constexpr unsigned DisplayOnWord = 0x7FFF;
    // The flood coolant of ToggleOutput, and the user macro of the measure button.
    static constexpr int CoolantFlood = 8;
    static constexpr int MeasureMacro = 1;

    // Fills the slots from the configuration and sets HandwheelType to 1.
    HandWheel(HandWheelFrame* frame, ZemtModule* module);
    // Sets HandwheelType to 0.
    ~HandWheel() override;
    HandWheel(const HandWheel&) = delete;
    HandWheel& operator=(const HandWheel&) = delete;

    // The 40 ms poll.
    void Poll();
    // Back to ModeIdle (keepOverride: not from ModeFeed or ModeSpindle); a running wheel
    // jog goes on. The next poll sends the display again.
    void ResetMode(bool keepOverride);
    void SetEnabled(bool on) override;
    // ResetMode, the display's control word 0 and an empty text (the window closes).
    void Shutdown();
    // After a program start, when WheelFovrOnStart is set: the feed override mode.
    void OnProgramStart();

    // The fourteen buttons.
    void OnAxisButton() override;
    void OnSpeedButton() override;
    void OnZeroButton() override;
    void OnFeedButton() override;
    void OnSpindleButton() override;
    void OnStartButton() override;
    void OnEnableButton(bool pressed) override;
    void OnPanicButton() override;
    void OnDoorButton() override;
    void OnCoolantButton() override;
    void OnOriginButton() override;
    void OnParkButton() override;
    void OnMeasureButton() override;
    void OnHomeButton() override;

    // For the window and the tests.
    int GetMode() const { return Mode; }
    int GetSlot() const { return Slot; }
    int GetSlotAxis(int slot) const;
    bool IsJogActive() const { return JogActive; }

    // The display texts (48 characters).
    std::string FormatPositions();
    std::string FormatOverrides();
    static std::string FormatStartPrompt();

private:
    // The enable gate: with WheelEnaAlways the enable button must be held, else no wheel
    // jog may run.
    bool PassesGate() const;
    // With WheelEnaAlways a handler first ends the running wheel jog.
    void JogPause();
    bool HasSlotAxis() const { return SlotAxis[0] >= 0; }
    void EnterJogMode();
    void StartWheelJog();
    void StopWheelJog();
    void ClearModeOutputs();
    // Feed (true) or spindle override mode on or off, or combined with a start
    // confirmation.
    void ToggleOverrideMode(bool feed);
    int ReadDetents();
    void SyncCounter();
    void PollKnobs();
    // Steps the override by the wheel's detents.
    void StepOverride(bool feed);
    void SetIndicator(int signal, bool on);
    bool IsKnobModule() const;
    static bool IsConfirmMode(int mode);

    HandWheelFrame* Frame;
    ZemtModule* Module;
    int Mode = ModeIdle;
    int Slot = 0;
    std::array<int, SlotCount> SlotAxis;
    std::array<char, SlotCount> SlotLetter;
    std::array<std::string, SlotCount> SlotUnit;
    int CounterBase = 0;
    int Tick = 0;
    int LastFeedKnob = KnobCentre;
    int LastSpindleKnob = KnobCentre;
    int LastSpeedSelector = 0;
    int LastFeedPercent = 100;
    int LastSpindlePercent = 100;
    bool SpeedToggle = false;
    bool JogActive = false;
    bool MachineBusy = false;
    bool Enabled = true;
    bool EnableHeld = false;
    bool KnobsPrimed = false;
    double JogSpeed = 0.0;
    double JogStep = 0.0;
    std::string LastText;
};
