#pragma once

// The XHC WHB04B-6 handwheel (10CE:EB93): a wheel, an axis selector for six axes, a
// step/speed selector, a key pad with an Fn key and a display of three coordinates and
// the two overrides. Wheel detents in an axis position go straight to the active back
// end and announce a wheel jog with its velocity and step; keys become pendant key codes;
// Fn with keys 4 to 7 changes the overrides by a tenth.
//
// Reports are decoded on the reader thread (mode 2); UpdateDisplay and ClearDisplay run
// on the GUI thread and read the overrides, the step mode and the axis index, each atomic.

#include "pendant/PendantBase.h"

#include <array>

class USB_XHC04B : public PendantBase {
public:
    static constexpr std::size_t ReportLength = 8;
    static constexpr std::size_t DisplayLength = 21;
    static constexpr int AxisSelectorOff = 6;
    static constexpr int FnKey = 12;

    USB_XHC04B(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader = MakeHidReader);
    ~USB_XHC04B() override;

    bool UpdateDisplay() override;
    bool ClearDisplay() override;

    // The 21-byte display block for the machine as it stands (GUI thread).
    std::array<std::uint8_t, DisplayLength> ComposeDisplay() const;
    // The wheel jog of the selected axis at the step selector's position; nothing when no
    // axis is selected.
    void ComputeWheelJog(double& velocity, double& step) const;

protected:
    void ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) override;
    void AfterInit() override { ClearDisplay(); }

private:
    void DecodeKeys(const std::uint8_t* report);

    int axisSelector_ = 0;
    std::atomic<int> axisIndex_{0};
    int stepSelector_ = 0;
    std::atomic<bool> stepMode_{false};
    std::uint32_t counter_ = 0;
    bool fnCombination_ = false;
    // The key held and the code its press posted, which its release posts again.
    int pendingKey_ = 0;
    int pendingCode_ = 0;
    std::atomic<double> feedOverride_{100.0};
    std::atomic<double> spindleOverride_{100.0};
};
