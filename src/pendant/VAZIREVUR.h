#pragma once

// The "WinPC-NC FB" handwheel (04D8:0666), which has no display. Its first USB interface
// reports the axis selector, the mode and speed selectors and nine keys; the second the
// handwheel and two override wheels. Wheel detents with an axis selected go straight to
// the active back end and announce a wheel jog with its velocity and step; a wheel report
// without detents ends a running wheel jog; the override wheels change the overrides by 3
// percent a detent; keys become pendant key codes.
//
// Both interfaces are decoded on the one reader thread (mode 3). The wheel interface is
// ignored while the main window's events are disabled (before it kept the pendant and
// while a modal dialog is open): EnableEventHandler on the GUI thread sets that flag,
// which is atomic.

#include "pendant/PendantBase.h"

#include <array>

class VAZIREVUR : public PendantBase {
public:
    static constexpr std::size_t ReportLength = 9;

    VAZIREVUR(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader = MakeHidReader);
    ~VAZIREVUR() override;

    void EnableEventHandler(bool enable, wxEvtHandler* handler) override;
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }

    // The wheel jog of the selected axis at the speed and mode selectors; nothing when no
    // axis is selected.
    void ComputeWheelJog(double& velocity, double& step) const;

protected:
    void ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) override;
    void WheelReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) override;

private:
    static constexpr int KeyCount = 9;

    void SendFeedOverride();
    void SendSpindleOverride();

    std::atomic<bool> enabled_{false};
    int axisIndex_ = 0;
    int lastAxis_ = 0;
    bool stepMode_ = false;
    bool lastStepMode_ = false;
    int speed_ = 0;
    int lastSpeed_ = 0;
    std::uint32_t counter_ = 0;
    double feedOverride_ = 100.0;
    double spindleOverride_ = 100.0;
    // Each key's bit as last reported, and the code its press posted (its release posts
    // the same code).
    std::array<bool, KeyCount> keyBits_{};
    std::array<int, KeyCount> pressedCode_{};
};
