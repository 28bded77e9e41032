#pragma once

// What the five USB pendant drivers share: the list of event handlers and the delivery of
// RCEvents to the enabled ones, the connect event, the life cycle with the HID reader
// (Init with the device's ids, the callbacks forgotten and the reader joined before the
// driver goes), the hand-over of wheel detents to the active back end and the announced
// end of a wheel jog. Each driver derives from it, keeps its decoder state in its own
// object and decodes its reports in ReportReceived (and WheelReportReceived).
//
// Threads: the constructor, Init, the handler-list operations, the displays, the queries
// and the destructor run on the GUI thread; the decoders, their event posts, the back-end
// calls and the wait for the end of a wheel jog on the reader thread. The handler list is
// under a lock (the hotkey dialog edits it while the reader walks it); a decoder's state
// that a display reads is atomic. A derived destructor calls DestroyMe first, so that no
// report reaches a half-destroyed driver.

#include "pendant/PendantReader.h"
#include "input/RCEvent.h"
#include "input/USB_HandWheel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class BackEnd;

// The device a driver looks for and the texts its Init and destructor log.
struct PendantIdentity {
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* initText;
    const char* failedText;
    const char* okText;
    // Logged when the reader has been ended; none for most drivers.
    const char* readerEndedText;
};

class PendantBase : public USB_HandWheel {
public:
    // How long the reader waits for the back end to end a wheel jog (AnnounceWheelStop)
    // before it goes on and logs it.
    static constexpr std::chrono::milliseconds WheelStopLimit{5000};
    static constexpr std::chrono::milliseconds WheelStopPoll{10};

    ~PendantBase() override;
    PendantBase(const PendantBase&) = delete;
    PendantBase& operator=(const PendantBase&) = delete;

    int AddEventHandler(wxEvtHandler* handler) override;
    bool RemoveEventHandlerAt(int index) override;
    bool RemoveEventHandler(wxEvtHandler* handler) override;
    void EnableEventHandler(bool enable, wxEvtHandler* handler) override;
    bool IsWheelActive() const override { return queries_.IsWheelActive(); }
    bool IsConnected() const override;
    int Init() override;
    int GetDeviceClass() const override { return queries_.GetDeviceClass(); }
    void SetStepSize(double step) override { queries_.SetStepSize(step); }

protected:
    // Registers the main window in the handler list, disabled. The derived constructor
    // sets its decoder state and then calls StartReader.
    PendantBase(wxEvtHandler* mainWindow, PendantQueries::Kind kind, const PendantIdentity& identity);

    // Makes the reader with this driver's callbacks (WheelReportReceived only in mode 3).
    void StartReader(const PendantReaderFactory& makeReader, int mode);
    // Forgets the reader's callbacks and ends the reader (joins its thread); idempotent.
    void DestroyMe();

    // Reader thread.
    virtual void ReportReceived(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp) = 0;
    virtual void WheelReportReceived(const std::uint8_t*, std::size_t, std::uint32_t) {}
    // The connect event (id 2) with the state to the enabled handlers.
    virtual void ConnectChanged(int state);
    // After a successful Init (GUI thread).
    virtual void AfterInit() {}

    // A clone of the event to every enabled handler.
    void Post(const RCEvent& event);
    // A clone to the main window only, while its entry is enabled.
    void PostToMainWindow(const RCEvent& event);
    // Posts the end of the wheel jog (axis -1), forgets the announcement and waits until
    // the back end's wheel jog has ended (at most WheelStopLimit).
    void AnnounceWheelStop();
    // BackEnd::SetHandWheelPos on the active back end; nothing without one.
    static void SetHandWheelPos(std::uint32_t counter, std::uint32_t timeStamp);
    static bool IsHandWheelJogActive();

    wxEvtHandler* MainWindow() const { return mainWindow_; }
    bool IsAnnounced() const { return announced_.load(); }
    void SetAnnounced(bool on);

    // The display's feature reports; false when the reader is not connected or refused.
    bool SendFeature(const std::uint8_t* data, std::size_t length);

    PendantQueries queries_;

private:
    struct HandlerEntry {
        wxEvtHandler* handler;
        bool enabled;
    };

    const PendantIdentity identity_;
    wxEvtHandler* const mainWindow_;
    mutable std::mutex handlersLock_;
    std::vector<HandlerEntry> handlers_;
    std::unique_ptr<PendantReader> reader_;
    bool initialised_ = false;
    std::atomic<bool> announced_{false};
};
