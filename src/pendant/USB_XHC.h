#pragma once

// The XHC HB04 handwheel (10CE:EB70): a wheel with an axis and override selector, a key
// pad and an LCD. Wheel detents in an axis position go straight to the active back end;
// in the override positions they change the feed or spindle override (half a percent a
// detent); keys become pendant key codes for the hotkey table; the "half" key asks the
// main window to halve the selected axis' work coordinate (RC_HALVE_EVENT). The LCD shows
// work and machine coordinates, overrides, feed, spindle speed and the step.
//
// Reports are decoded on the reader thread (mode 2: the first top-level collection gives
// input, the second takes the display's feature reports). UpdateDisplay and ClearDisplay
// run on the GUI thread and read the overrides, the selector, the announcement and the
// step, each atomic.

#include "pendant/PendantBase.h"
#include "core/Coordinates.h"

#include <array>
#include <functional>

// The main window's wheel jog parameters (step out, speed out, axis, wheel mode): false
// for a mode it does not know. Called on the reader thread.
using WheelJogParameters = std::function<bool(double& step, double& speed, int axis, int mode)>;

class USB_XHC : public PendantBase {
public:
    static constexpr std::size_t ReportLength = 6;
    static constexpr std::size_t DisplayLength = 42;
    // Selector codes.
    static constexpr int SelectorOff = 0;
    static constexpr int SelectorX = 17;
    static constexpr int SelectorY = 18;
    static constexpr int SelectorZ = 19;
    static constexpr int SelectorSpindle = 20;
    static constexpr int SelectorFeed = 21;
    static constexpr int SelectorA = 24;

    USB_XHC(wxEvtHandler* mainWindow, WheelJogParameters wheelJog = {},
            const PendantReaderFactory& makeReader = MakeHidReader);
    ~USB_XHC() override;

    bool UpdateDisplay() override;
    bool ClearDisplay() override;

    // The 42-byte display block for the machine as it stands (GUI thread).
    std::array<std::uint8_t, DisplayLength> ComposeDisplay() const;

protected:
    void ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) override;

private:
    static constexpr int KeyCount = 18;

    void DecodeKeys(int key);
    void HalveWorkCoordinate(int axis);

    const WheelJogParameters wheelJog_;
    std::atomic<int> selector_{SelectorOff};
    int axisIndex_ = 0;
    std::uint32_t counter_ = 0;
    int wheelMode_ = 0;
    std::atomic<double> spindleOverride_{100.0};
    std::atomic<double> feedOverride_{100.0};
    std::array<bool, KeyCount> pressed_{};
};
