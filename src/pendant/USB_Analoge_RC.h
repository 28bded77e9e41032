#pragma once

// The analogue remote control (04D8:ED16): two override potentiometers, a two-axis
// joystick, a speed selector, twelve buttons and a three-line text display. The joystick
// jogs the selected pair of axes through pendant key codes (in the stepped mode; in the
// proportional mode it does nothing here); the potentiometers set the overrides; buttons
// become pendant key codes (shifted by 100 while the shift key is held); the display shows
// the pair's positions, both overrides, the tool and the work offset.
//
// Reports are decoded on the reader thread (mode 1). UpdateDisplay runs on the GUI thread
// and reads the overrides, the pair, the proportional mode and the shift key, each
// atomic; the display record and its counter belong to the GUI thread.

#include "pendant/PendantBase.h"

#include <array>
#include <vector>

class USB_Analoge_RC : public PendantBase {
public:
    static constexpr std::size_t ReportLength = 9;
    static constexpr std::size_t RecordLength = 52;
    static constexpr std::size_t DisplayReportLength = 53;
    using Record = std::array<std::uint8_t, RecordLength>;

    USB_Analoge_RC(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader = MakeHidReader);
    ~USB_Analoge_RC() override;

    // Composes the record and sends it when it changed, or every 150th unchanged call.
    bool UpdateDisplay() override;
    bool ClearDisplay() override { return false; }

    // The display record for the machine as it stands (GUI thread).
    Record ComposeDisplay() const;
    // The 53-byte report of the record; false when the reader is not connected.
    bool SendDisplay(const Record& record);

    // The configured axes the joystick pairs walk through: logical axis and address letter.
    struct RcAxis {
        int axis;
        char letter;
    };
    const std::vector<RcAxis>& GetAxisList() const { return axes_; }

protected:
    void ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) override;

private:
    static constexpr int KeyCount = 12;

    void UpdateJogSettings();
    void DecodeKeys(const std::uint8_t* report);

    std::vector<RcAxis> axes_;
    // Reader thread.
    std::array<std::uint8_t, ReportLength> last_;
    std::atomic<int> pairIndex_{0};
    int lastJoystickCode_ = 0;
    std::atomic<bool> proportional_{true};
    double velocityA_ = 0.0;
    double velocityB_ = 0.0;
    double step_ = 0.0;
    double lastVelocity_ = 0.0;
    double lastStep_ = 0.0;
    std::atomic<double> feedOverride_{0.0};
    std::atomic<double> spindleOverride_{0.0};
    std::array<bool, KeyCount> pressed_{};
    // The code each key's press posted; its release posts the same.
    std::array<int, KeyCount> pressedCode_{};
    std::atomic<bool> shift_{false};

    // GUI thread.
    Record lastSent_{};
    int unchangedCalls_ = 0;
};
