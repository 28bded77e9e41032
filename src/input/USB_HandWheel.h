#pragma once

// The USB pendants (handwheels and remote controls) as the main window drives them: one
// abstract base for the five drivers (USB_Analoge_RC, USB_RemoteControl, USB_XHC,
// USB_XHC04B, VAZIREVUR), and the small fixed answers that set them apart
// (PendantQueries): what kind of pendant a driver is, whether its axis selector stands in
// an active position, what a new jog step does to it, and whether it has a display to
// update or clear. The main window derives the wheel jog step and speed itself unless a
// handwheel's jog event carries its own, tells the pendant the step, refreshes and finally
// clears its display, and at shut-down warns when a handwheel's rotary switch is not off.
//
// The drivers decode their reports on their HID reader thread, which writes the selector
// code and the jog-announced flag; the queries run on the GUI thread. Each is one word
// replaced whole, held atomic: no lock.

#include <atomic>

class wxEvtHandler;

// GetDeviceClass.
enum PendantClass { PendantRemoteControl = 2, PendantHandwheel = 3 };

class USB_HandWheel {
public:
    virtual ~USB_HandWheel() = default;

    // The handlers that receive the driver's RCEvents, each with an enabled flag (the main
    // window disables its entry while a modal dialog is open). AddEventHandler appends the
    // handler disabled and returns the number of entries; RemoveEventHandlerAt takes a
    // 1-based index (false below 1 or above the count); RemoveEventHandler and
    // EnableEventHandler act on the handler's first entry (false / nothing when absent).
    virtual int AddEventHandler(wxEvtHandler* handler) = 0;
    virtual bool RemoveEventHandlerAt(int index) = 0;
    virtual bool RemoveEventHandler(wxEvtHandler* handler) = 0;
    virtual void EnableEventHandler(bool enable, wxEvtHandler* handler) = 0;
    // Shows machine state on the pendant / blanks its display; true on success.
    virtual bool UpdateDisplay() = 0;
    virtual bool ClearDisplay() = 0;
    // The axis selector stands in an active position.
    virtual bool IsWheelActive() const = 0;
    virtual bool IsConnected() const = 0;
    // Finds and opens the device: 1 on success, 0 otherwise.
    virtual int Init() = 0;
    virtual int GetDeviceClass() const = 0;
    // The jog step the main window chose for the wheel.
    virtual void SetStepSize(double step) = 0;
};

// The query answers of each driver, and the reader-thread state they read.
class PendantQueries {
public:
    enum Kind { AnalogeRC, RemoteControl, XHC, XHC04B, Vazirevur };
    // Selector codes of the off position.
    static constexpr int XhcSelectorOff = 0;
    static constexpr int Xhc04bSelectorOff = 6;

    explicit PendantQueries(Kind kind) : kind_(kind) {}

    Kind GetKind() const { return kind_; }
    int GetDeviceClass() const;
    // Remote controls: never. USB_XHC: the selector is not off (feed and spindle count as
    // active); USB_XHC04B: likewise with its own off code; VAZIREVUR: from the announced
    // start of a wheel jog until its announced end.
    bool IsWheelActive() const;
    // Only USB_XHC keeps the step, which its display shows; the others ignore it.
    void SetStepSize(double step);
    double GetShownStep() const { return shownStep_.load(); }
    // The driver has its own display update / clear (otherwise they do nothing).
    bool HasDisplayUpdate() const { return kind_ != Vazirevur; }
    bool HasDisplayClear() const { return kind_ == XHC || kind_ == XHC04B; }

    // Reader thread: the selector code of the last report; the wheel jog announced (true)
    // or ended (false).
    void SetSelectorCode(int code) { selector_.store(code); }
    void SetJogAnnounced(bool on) { jogAnnounced_.store(on); }

private:
    const Kind kind_;
    std::atomic<int> selector_{0};
    std::atomic<bool> jogAnnounced_{false};
    std::atomic<double> shownStep_{0.0};
};

// At shut-down: a handwheel whose selector is not off would move on the next start.
bool NeedsRotarySwitchWarning(const USB_HandWheel& pendant);
