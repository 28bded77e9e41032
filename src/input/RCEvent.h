#pragma once

// The message by which a USB pendant (handwheel or remote control) reports to the GUI
// thread: its driver fills one on its HID reader thread whenever a key, an override, the
// jog axis, the step, the jog velocity or the connection changed, and queues a clone to
// every registered and enabled handler (the main window, the open hotkey dialog). Wheel
// movements in an axis position do not travel as events. The fields are plain values
// copied whole with the event, so no lock guards them.

#include <wx/event.h>

// The event type of every pendant event, made once at program load.
extern const wxEventType RCEventType;

// Event ids. RC_HALVE_EVENT goes to the main window alone: the handwheel's "half" key
// asks it to halve the work coordinate of Axis (on the GUI thread, with the guards and the
// right of an axis reset).
enum RCEventId { RC_DATA_EVENT = 1, RC_STATUS_EVENT = 2, RC_HALVE_EVENT = 3 };

// Bits of ChangeMask.
enum RCChange : int {
    RCKey = 0x01,            // KeyCode, KeyPressed
    RCFeedOverride = 0x02,   // FeedOverride
    RCSpindleOverride = 0x04, // SpindleOverride
    RCJogVelocity = 0x08,    // JogVelocity
    RCStepSize = 0x10,       // StepSize
    RCDerivedKey = 0x20,     // KeyCode, KeyPressed: a key derived from another control
    RCWheelCount = 0x40,     // WheelCount
    RCJogAxis = 0x80,        // Axis, Counter (and with Counter -1 StepSize, JogVelocity)
};

class RCEvent : public wxThreadEvent {
public:
    RCEvent(wxEventType type = RCEventType, int id = RC_DATA_EVENT);
    RCEvent(const RCEvent& other) = default;

    wxEvent* Clone() const override { return new RCEvent(*this); }

    RCEvent& SetValue(const int& value) { Value_ = value; return *this; }
    int GetValue() const { return Value_; }
    RCEvent& SetWheelCount(const int& count) { WheelCount_ = count; return *this; }
    int GetWheelCount() const { return WheelCount_; }
    RCEvent& SetAxis(const int& axis) { Axis_ = axis; return *this; }
    int GetAxis() const { return Axis_; }
    RCEvent& SetCounter(const int& counter) { Counter_ = counter; return *this; }
    int GetCounter() const { return Counter_; }
    RCEvent& SetChangeMask(const int& mask) { ChangeMask_ = mask; return *this; }
    int GetChangeMask() const { return ChangeMask_; }
    RCEvent& SetKeyCode(const int& code) { KeyCode_ = code; return *this; }
    int GetKeyCode() const { return KeyCode_; }
    RCEvent& SetKeyPressed(const bool& pressed) { KeyPressed_ = pressed; return *this; }
    bool IsKeyPressed() const { return KeyPressed_; }
    RCEvent& SetFeedOverride(const double& percent) { FeedOverride_ = percent; return *this; }
    double GetFeedOverride() const { return FeedOverride_; }
    RCEvent& SetSpindleOverride(const double& percent) { SpindleOverride_ = percent; return *this; }
    double GetSpindleOverride() const { return SpindleOverride_; }
    RCEvent& SetJogVelocity(const double& velocity) { JogVelocity_ = velocity; return *this; }
    double GetJogVelocity() const { return JogVelocity_; }
    RCEvent& SetStepSize(const double& step) { StepSize_ = step; return *this; }
    double GetStepSize() const { return StepSize_; }
    RCEvent& SetConnected(const bool& connected) { Connected_ = connected; return *this; }
    bool IsConnected() const { return Connected_; }

    // The event reports a key change (bit 0x01 or 0x20).
    bool HasKey() const { return (ChangeMask_ & (RCKey | RCDerivedKey)) != 0; }

private:
    int Value_ = 0;           // spare; copied with the event
    int WheelCount_ = 0;      // wheel detents outside an axis position
    int Axis_ = -1;           // logical axis for wheel jogging; -1 none
    int Counter_ = 0;         // wheel jog mode index 0 or 1, or -1: StepSize/JogVelocity as carried
    int ChangeMask_ = 0;
    int KeyCode_ = 0;         // the pendant's own key number
    bool KeyPressed_ = false;
    double FeedOverride_ = 100.0;
    double SpindleOverride_ = 100.0;
    double JogVelocity_ = 0.0;
    double StepSize_ = 0.0;
    bool Connected_ = false;  // RC_STATUS_EVENT only
};
