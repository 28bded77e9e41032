#pragma once

// The remote control with display (015C:0100): potentiometers for feed override, spindle
// override and jog speed, a five-position step selector, twelve buttons, a four-way
// direction pad, status LEDs and a display of three lines of 16 characters. The
// potentiometers and the selector become override, jog velocity and step events; buttons
// and directions become pendant key codes, switched through three pages; the display and
// LEDs show positions, overrides, jog speed, tool, work offset, spindle and coolant.
//
// Reports are decoded on the reader thread (mode 1). UpdateDisplay runs on the GUI thread
// and reads the overrides, the jog velocity and the page, each atomic; the display cache
// and the LED state belong to the GUI thread.

#include "pendant/PendantBase.h"

#include <array>
#include <string>

class USB_RemoteControl : public PendantBase {
public:
    static constexpr std::size_t ReportLength = 8;
    static constexpr std::size_t OutputLength = 18;
    static constexpr std::size_t LineLength = 16;
    // Commands of the output reports.
    static constexpr std::uint8_t CommandKeepAlive = 0;
    static constexpr std::uint8_t CommandLeds = 5;

    USB_RemoteControl(wxEvtHandler* mainWindow, const PendantReaderFactory& makeReader = MakeHidReader);
    ~USB_RemoteControl() override;

    bool UpdateDisplay() override;
    bool ClearDisplay() override { return false; }

    // Shows the text on line 1..3 (blank-padded) when it differs from what the line shows;
    // nothing for another line or a text longer than 16 characters.
    void SetDisplayLine(const std::string& text, int line);
    // The LEDs of the machine-state flag word; the unchanged word again every 150th call.
    void SendLeds(std::uint32_t flags);
    // The three lines for the machine as it stands (GUI thread).
    std::array<std::string, 3> ComposeLines() const;

protected:
    void ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) override;

private:
    static constexpr int KeyCount = 12;

    void DecodeKeys(const std::uint8_t* report);
    bool SendReport(std::array<std::uint8_t, OutputLength>& report);
    void PostKey(int mask, int code, bool pressed);

    // Reader thread.
    std::array<std::uint8_t, 5> last_;
    std::array<bool, KeyCount> pressed_{};
    int heldDirections_ = 0;
    std::atomic<double> feedOverride_{0.0};
    std::atomic<double> spindleOverride_{0.0};
    std::atomic<double> jogVelocity_{0.0};
    std::atomic<int> page_{0};

    // GUI thread.
    std::array<std::string, 3> lines_;
    std::uint32_t ledWord_ = 0xFFFFFFFF;
    int ledCalls_ = 0;
};
